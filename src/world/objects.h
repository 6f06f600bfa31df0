// objects.h: the object table: every visible thing on the map, linked into the list of the cell under it; its
// creation, shape animation, damage and movement, and the interpolated copies frames draw between ticks.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;
// mesh_cell is used here through pointers and definition_globals in an extern declaration, and
// neither use needs the full type. A source file that reads their members has to include the
// headers that define them.
struct definition_globals;
struct mesh_cell;

// Valid slots run from 0 to 8191, so every index fits the int16_t links and parameters used below
// and the negative values stay free for NONE.
inline constexpr int32_t MAXIMUM_OBJECTS_PER_MAP = 8192;
inline constexpr int32_t MAXIMUM_OBJECTS_PER_MAP_13 = 4096;
inline constexpr int16_t MAXIMUM_OBJECT_DEFINITIONS_PER_MAP = 256;
inline constexpr tag OBJECT_DEFINITION_GROUP_TAG = make_tag("obje");
inline constexpr int32_t OBJECT_DEFINITION_VERSION_NUMBER = 1;

// ---- object flags

enum : uint32_t {
    // The 32 bits from 0 to 31 fill a uint32_t completely, so NUMBER_OF_OBJECT_DATA_FLAGS is 32
    // and one more entry would need a shift past the width of the word. Further state has to go
    // into extra_flags. Inserting an entry in the middle renumbers all that follow and breaks the
    // two group masks, which are written as plain numbers.
    _object_animation_new_frame_bit,
    _object_animation_key_frame_bit,
    _object_animation_last_frame_bit,
    _object_animation_transfer_mode_finished_bit,
    _object_on_ground_bit,
    _object_on_media_bit,
    _object_partially_under_media_bit,
    _object_wholly_under_media_bit,
    _object_at_rest_bit,
    _object_is_invisible_bit,
    _object_is_solid_bit,
    _object_floats_on_land_bit,
    _object_floats_on_media_bit,
    _object_is_permeable_bit,
    _object_is_media_surface_effect_bit,
    _object_cannot_be_accelerated_bit,
    _object_is_selected_bit,
    _object_is_horizontally_mirrored_bit,
    _object_is_vertically_mirrored_bit,
    _object_animates_backwards_bit,
    _object_is_flag_bit,
    _object_has_no_shadow_bit,
    _object_must_be_included_in_explosions_bit,
    _object_pausing_for_obstacle_to_move_bit,
    _object_cannot_collide_with_mesh_bit,
    _object_was_chosen_to_take_damage_bit,
    _object_respects_monster_visibility_bit,
    _object_invisible_on_overhead_map_bit,
    _object_is_rendered_transparently_bit,
    _object_is_not_rendered_bit,
    _object_is_attack_highlighted_bit,
    _object_is_mouseover_highlighted_bit,
    NUMBER_OF_OBJECT_DATA_FLAGS
};

enum : uint32_t {
    _object_animation_new_frame_flag = 1u << _object_animation_new_frame_bit,
    _object_animation_key_frame_flag = 1u << _object_animation_key_frame_bit,
    _object_animation_last_frame_flag = 1u << _object_animation_last_frame_bit,
    _object_animation_transfer_mode_finished_flag = 1u << _object_animation_transfer_mode_finished_bit,
    _object_on_ground_flag = 1u << _object_on_ground_bit,
    _object_on_media_flag = 1u << _object_on_media_bit,
    _object_partially_under_media_flag = 1u << _object_partially_under_media_bit,
    _object_wholly_under_media_flag = 1u << _object_wholly_under_media_bit,
    _object_at_rest_flag = 1u << _object_at_rest_bit,
    _object_is_invisible_flag = 1u << _object_is_invisible_bit,
    _object_is_solid_flag = 1u << _object_is_solid_bit,
    _object_floats_on_land_flag = 1u << _object_floats_on_land_bit,
    _object_floats_on_media_flag = 1u << _object_floats_on_media_bit,
    _object_is_permeable_flag = 1u << _object_is_permeable_bit,
    _object_is_media_surface_effect_flag = 1u << _object_is_media_surface_effect_bit,
    _object_cannot_be_accelerated_flag = 1u << _object_cannot_be_accelerated_bit,
    _object_is_selected_flag = 1u << _object_is_selected_bit,
    _object_is_horizontally_mirrored_flag = 1u << _object_is_horizontally_mirrored_bit,
    _object_is_vertically_mirrored_flag = 1u << _object_is_vertically_mirrored_bit,
    _object_animates_backwards_flag = 1u << _object_animates_backwards_bit,
    _object_is_flag_flag = 1u << _object_is_flag_bit,
    _object_has_no_shadow_flag = 1u << _object_has_no_shadow_bit,
    _object_must_be_included_in_explosions_flag = 1u << _object_must_be_included_in_explosions_bit,
    _object_pausing_for_obstacle_to_move_flag = 1u << _object_pausing_for_obstacle_to_move_bit,
    _object_cannot_collide_with_mesh_flag = 1u << _object_cannot_collide_with_mesh_bit,
    _object_was_chosen_to_take_damage_flag = 1u << _object_was_chosen_to_take_damage_bit,
    _object_respects_monster_visibility_flag = 1u << _object_respects_monster_visibility_bit,
    _object_invisible_on_overhead_map_flag = 1u << _object_invisible_on_overhead_map_bit,
    _object_is_rendered_transparently_flag = 1u << _object_is_rendered_transparently_bit,
    _object_is_not_rendered_flag = 1u << _object_is_not_rendered_bit,
    _object_is_attack_highlighted_flag = 1u << _object_is_attack_highlighted_bit,
    _object_is_mouseover_highlighted_flag = 1u << _object_is_mouseover_highlighted_bit,

    // Bits 0 to 3, the four animation flags: 1 + 2 + 4 + 8 = 15. The mask lets them be tested or
    // cleared as one group.
    _object_animation_flags = 15,
    // Bits 4 to 8, from on-ground to at-rest: 16 + 32 + 64 + 128 + 256 = 496. Both masks must be
    // recomputed if the order of the bits changes.
    _object_movement_flags = 496,
};

enum : uint16_t {
    _object_is_being_carried_extra_flag = 1,
    NUMBER_OF_OBJECT_DATA_EXTRA_FLAGS = 1,
};

// The object record stores this in an int8_t, while new_object_data carries the owner as an
// int16_t, so a new owner type must stay within 127.
enum : int8_t {
    _object_is_garbage,
    _object_is_scenery,
    _object_is_monster,
    _object_is_projectile,
    _object_is_dormant_projectile,
    _object_is_special_projectile,
    _object_is_flag,
    _object_is_monster_placeholder,
    _object_is_local_projectile_group_placeholder,
    _object_is_sound_source_placeholder,
    _object_is_observer_placeholder,
    NUMBER_OF_OBJECT_OWNER_TYPES
};

enum : int8_t {
    _transfer_mode_none,
    _transfer_mode_transparent_fade_out,
    _transfer_mode_transparent_fade_in,
    _transfer_mode_shrink_out,
    _transfer_mode_shrink_in,
    _transfer_mode_transparent_appearing,
    _transfer_mode_transparent_disappearing,
    _transfer_mode_transparent_cycle,
    NUMBER_OF_TRANSFER_MODES
};

// The two ends of the uint8_t range in which an object keeps its tracking_priority.
enum : uint8_t { _not_important = 0, _extremely_important = 255 };

enum : uint8_t {
    // A dormant projectile's origin flags (dormant_proj_flags): the projectile's own, three bits lower.
    _dormant_projectile_originated_from_uncontrollable_monster_flag = 1,
    _dormant_projectile_originated_from_ambient_life_monster_flag = 2,
    _dormant_projectile_originated_from_monster_with_no_visibility_flag = 4,
};

// One slot of the object table, packed to 80 bytes. Many fields are a single byte, so collection,
// sequence and colour table indexes stop at 255, and frame, view and transfer values stop at 127.
// The wider int16_t values that callers pass must fit these limits.
struct object_data {
    // Tells apart two objects that have used the same slot at different times. Anyone who keeps an
    // object index over time should keep this too and ask object_exists, because the index alone
    // may by then name another object.
    int16_t identifier;
    short_fixed scale;
    uint32_t flags;
    world_location3d location;
    short_world_distance radius;
    short_world_distance height0, height1;
    int16_t owner_index;
    int8_t owner;
    int8_t animating_scenery_index;
    uint8_t shape_collection_index;
    uint8_t shape_sequence_index;
    uint8_t color_table_index;
    uint8_t color_table_permutation;
    int8_t shape_frame_index;
    int8_t shape_phase;
    int8_t shape_ticks_per_frame;
    int8_t shape_view_index;
    uint8_t tracking_priority;
    int8_t transfer_mode;
    int8_t transfer_phase, transfer_period;
    // The link to the next object in the same cell. The record holds no link back, so taking an
    // object out of the middle of a list means finding its predecessor from the head.
    int16_t next_object_index;
    int16_t parasitic_object_index;
    int16_t transparent_object_index;
    int8_t geometry_index;
    uint8_t dormant_proj_flags;
    int16_t state;
    int16_t type;
    short_fixed vitality, maximum_vitality;
    short_world_distance desired_height_above_ground;
    uint16_t extra_flags;
    int16_t expiry;
    int16_t original_owner_player_index;
    int16_t padding;
};
// These checks pin the layout: the size and two offsets. Reordering, widening or inserting a field
// before next_object_index stops the build. The first 42 bytes include 24 for the location, and
// the padding word at the end brings the total to 80.
static_assert(sizeof(object_data) == 80);
static_assert(offsetof(object_data, shape_collection_index) == 42);
static_assert(offsetof(object_data, next_object_index) == 54);

extern datum_globals object_data_globals;

// For callers that already hold the index of a live object. The parameter is an int32_t, so the
// int16_t links of the record can be passed without a cast.
inline object_data *get_object_data(int32_t index)
{
    return static_cast<object_data *>(get_datum(&object_data_globals, index));
}
// For an index that may no longer name an object: the result can be null and has to be tested
// before use.
inline object_data *try_and_get_object_data(int32_t index)
{
    return static_cast<object_data *>(try_and_get_datum(&object_data_globals, index));
}

// ---- creation

enum : uint16_t {
    _new_object_on_ground_flag = 1,
    _new_object_relative_to_ground_flag = 2,
};

// What the caller fills in for new_object. Owner, priority, collection and colour table are
// int16_t here but one byte wide in object_data, so a priority, for example, must lie between 0
// and 255 to be kept whole.
struct new_object_data {
    uint16_t flags;
    int16_t type;
    int16_t owner;
    int16_t owner_index;
    int16_t tracking_priority;
    short_fixed scale;
    world_location3d location;
    int16_t collection_index;
    int16_t color_table_index;
};

// ---- definitions ('obje')

enum : uint16_t {
    // These masks belong to the definition's 16-bit flags, not to an object's flags. Solid is 16
    // here, whereas _object_is_solid_flag is bit 10, or 1024, so one word can't be copied into or
    // tested against the other.
    _draw_selection_box_flag = 1,
    _draw_vitality_box_flag = 2,
    _maintains_constant_height_above_ground_flag = 4,
    _ignore_model_and_object_collisions_flag = 8,
    _object_definition_is_solid_flag = 16,
    _object_cannot_be_deflected_flag = 32,
    _object_ignores_area_of_effect_damage_flag = 64,
    _object_not_accelerated_by_damage_flag = 128,
    NUMBER_OF_OBJECT_DEFINITION_FLAGS = 8,
};

// Indexes into effect_modifiers. Nine are named, 0 to 8, and the array has 16 places, so seven
// more can be added without changing the size of the definition.
enum : int16_t {
    _effect_modifier_close_range_physical_damage,
    _effect_modifier_long_range_physical_damage,
    _effect_modifier_explosive_damage,
    _effect_modifier_electrical_damage,
    _effect_modifier_magical_damage,
    _effect_modifier_paralysis,
    _effect_modifier_stone,
    _effect_modifier_gas_damage,
    _effect_modifier_confusion,
    NUMBER_OF_EFFECT_MODIFIERS,
    MAXIMUM_NUMBER_OF_EFFECT_MODIFIERS = 16,
};

// The tag data of one object type, exactly 64 bytes: eight words make 16, the modifiers 32,
// minimum_damage 2 and the unused words 14. A new field should take its room from unused, and the
// swapping table below must change with it.
struct object_definition {
    uint16_t flags;
    short_world_distance gravity;
    short_fixed elasticity;
    short_world_distance terminal_velocity;
    short_fixed maximum_vitality;
    short_fixed maximum_vitality_delta;
    short_fixed scale_lower_bound;
    short_fixed scale_delta;
    short_fixed effect_modifiers[MAXIMUM_NUMBER_OF_EFFECT_MODIFIERS];
    short_fixed minimum_damage;
    int16_t unused[7];
};
inline constexpr int16_t OBJECT_DEFINITION_SIZE = 64;
static_assert(sizeof(object_definition) == OBJECT_DEFINITION_SIZE);
// Describes the record for byte swapping, field by field: eight 2-byte values, an inner array of
// 16 more, one for minimum_damage, and a bare 14 for the bytes of unused. That is 16 + 32 + 2 + 14
// = 64, which the following check compares with the size of the struct.
inline constexpr byte_swap_code object_definition_byte_swapping_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _begin_bs_array, MAXIMUM_NUMBER_OF_EFFECT_MODIFIERS, _2byte, _end_bs_array,
    _2byte, 14, _end_bs_array};
static_assert(byte_swap_codes_measure(object_definition_byte_swapping_data, sizeof(object_definition)));

extern definition_globals object_definitions;

const object_definition *get_default_object_definition();
int32_t get_object_definition_tag_header_user_data(const object_definition *definition);
// The definition of an object's type; the default record for a type that is not loaded.
const object_definition *get_object_definition(int16_t type);

// ---- lifecycle

void initialize_objects();
void initialize_objects_for_new_map();
void dispose_objects_from_old_map();

// ---- the table

int16_t new_object(new_object_data *data);
void delete_object(int16_t object_index);
int16_t duplicate_object(int32_t old_object_index);
void replace_object(int32_t old_object_index, int32_t new_object_index);
void add_parasitic_object(int32_t parent_object_index, int32_t parasitic_object_index);
void disconnect_object_from_cell(int32_t old_object_index, mesh_cell *cell, boolean update_parasites);
// Works as a pair with reconnect_object_to_mesh. An object stands in the list of the cell under
// it, so a move across a cell border must go with a relink, or a search of the new cell would not
// find it.
void disconnect_object_from_mesh(int16_t object_index);
void reconnect_object_to_mesh(int16_t object_index);
// The caller supplies both arrays, and object_indexes needs room for count entries.
int16_t object_identifiers_to_object_indexes(const int16_t *object_identifiers, int16_t *object_indexes, int16_t count);
// Whether the slot is in use and still holds the object of that identifier; NONE is no object.
bool object_exists(int16_t object_index, int16_t object_identifier);
// Where a vertical segment from 4096 down to -4096 through the point meets the model; -4096 when it misses.
int32_t get_model_height_under_point(int16_t model_index, world_distance x, world_distance y);
// The cell under an object's position.
mesh_cell *get_object_cell(const object_data *object);

// ---- shape and animation

enum : uint16_t {
    // Six independent bits, combined in the flags argument of set_object_shape.
    _random_sequence_frame_flag = 1,
    _random_sequence_phase_flag = 2,
    _random_transfer_mode_phase_flag = 4,
    _random_view_flag = 8,
    _loop_sequence_frame_flag = 16,
    _ignore_duplicate_sequences_flag = 32,
    NUMBER_OF_SET_OBJECT_SHAPE_FLAGS = 6,
};

enum : int16_t { _object_point, _object_center_point };
// Modes for get_object_sequence_ticks, while the enum above holds those for get_object_point. Both
// functions take the mode as a plain int32_t and both enums start at 0, so the compiler won't
// notice a value from the wrong one.
enum : int16_t { _object_ticks_until_key_frame, _object_ticks_until_last_frame, _object_ticks_until_next_frame };

void set_object_shape(int32_t object_index, int16_t sequence_index, int16_t animation_rate, int16_t transfer_mode,
    int16_t transfer_period, uint16_t flags, boolean use_native);
void animate_object(int32_t object_index);
world_point3d *get_object_key_point(int32_t object_index, int16_t sequence_index, int16_t frame_index, angle yaw,
    world_point3d *point);
int32_t get_object_sequence_ticks(int32_t object_index, int32_t mode);
world_point3d *get_object_point(int32_t mode, int32_t object_index, world_point3d *point);
void _play_object_sound(int32_t object_index, int16_t sound_index);

// ---- damage

struct damage_definition;

enum : uint32_t {
    // Separate bits, so one hit can report several results together: paralyzed and stunned give 1
    // + 8 = 9.
    _is_paralyzed_flag = 1,
    _was_absorbed_flag = 2,
    _is_confused_flag = 4,
    _is_stunned_flag = 8,
    _is_charmed_flag = 16,
};

bool damage_object(int16_t object_index, const damage_definition *definition, int32_t damage,
    fixed_fraction absorbed_fraction, uint32_t *flags, int32_t *new_damage);

} // namespace vesk
