// local_projectile_definitions.h: local physics ('phys') and local projectile group ('lpgr') definitions: the look
// and the motion of the presentation-only sprites of local projectile groups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "world/world.h"

namespace vesk {

// Lays out the stored records for local physics and local projectile groups, with the code tables
// that convert them between disk and host byte order. A physics record is a type followed by a
// fixed buffer, and the type decides which kind record the buffer is read as. A group record names
// its collection reference and physics by tag and ends in run-time indexes that postprocessing
// fills in. The static asserts tie each record to its size and its code table, so a changed field
// has to be matched in both. Callers load definitions through the registries, fetch them by index,
// check the type and only then take the typed view of the buffer.
struct marker_palette_entry;

inline constexpr tag LOCAL_PHYSICS_DEFINITION_GROUP_TAG = LOCAL_PHYSICS_GROUP_TAG;
inline constexpr tag LOCAL_PROJECTILE_GROUP_DEFINITION_GROUP_TAG = LOCAL_PROJECTILE_GROUP_GROUP_TAG;
inline constexpr int16_t MAXIMUM_LOCAL_PHYSICS_DEFINITIONS_PER_MAP = 128;
inline constexpr int16_t MAXIMUM_LOCAL_PROJECTILE_GROUP_DEFINITIONS_PER_MAP = 128;

// ---- local physics ('phys'), 64 bytes, version 1. A change of the record or of a kind record changes the version,
// the code tables below and the 'phys' writer of tools/content together.

inline constexpr int32_t LOCAL_PHYSICS_DEFINITION_VERSION_NUMBER = 1;
// The 64 bytes are the 2-byte type, 2 bytes of pad and the 60-byte buffer.
inline constexpr int16_t LOCAL_PHYSICS_DEFINITION_SIZE = 64;
// Counts 16-bit elements, not bytes: 30 of them make 60 bytes.
inline constexpr int SIZEOF_PHYSICS_BUFFER = 30;

// These values are stored in the type of a record and index the table of kinds in the source file.
// Reordering them would change the meaning of existing records; a new kind goes just before the
// count and needs a row in that table and a 60-byte record.
enum : int16_t {
    _linear,
    _cylindrical,
    _spherical_spring,
    _point_attractor,
    _converging,
    _explosive_gas,
    NUMBER_OF_LOCAL_PHYSICS_TYPES
};

// Masks for the flags at the start of each kind record. The same value means different things in
// different kinds, so the type must be checked before a flag is tested.
enum : uint32_t {
    _linear_projectiles_originate_within_bounds_flag = 1,
    _linear_projectiles_respect_group_yaw_flag = 2,
};
enum : uint32_t { _spherical_spring_random_time_offsets_flag = 1 };
enum : uint32_t { _point_attractor_maintain_minimum_height_above_mesh_flag = 1 };
enum : uint32_t { _converging_particles_diverge_flag = 1 };

// The kind record lives in the buffer, four bytes into the record, so the record keeps 4-byte alignment.
struct alignas(4) local_physics_definition {
    // Selects the kind record in the buffer and the code table that swaps it. The outer table
    // swaps this field first, because the buffer cannot be converted until it is readable.
    int16_t type;
    // Moves the buffer to offset 4, so the 4-byte fields of the kind records fall on 4-byte
    // boundaries.
    int16_t pad;
    int16_t buffer[SIZEOF_PHYSICS_BUFFER];
};
static_assert(sizeof(local_physics_definition) == LOCAL_PHYSICS_DEFINITION_SIZE);
static_assert(offsetof(local_physics_definition, buffer) == 4);
// Swaps the type alone and skips the other 62 bytes. The buffer's field widths depend on the kind,
// so byte_swap_local_physics_buffer converts it afterwards.
inline constexpr byte_swap_code local_physics_definition_byte_swapping_data[] = {_begin_bs_array, 1, _2byte, 62,
    _end_bs_array};
static_assert(byte_swap_codes_measure(local_physics_definition_byte_swapping_data, sizeof(local_physics_definition)));

// Flags take 4 bytes, the four vectors 48 and the unused tail 8, which makes 60.
struct linear_physics_definition {
    uint32_t flags;
    fixed_vector3d linear_acceleration;
    fixed_vector3d initial_linear_velocity_min;
    fixed_vector3d initial_linear_velocity_delta;
    fixed_vector3d random_acceleration;
    int16_t unused[4];
};
// The four 2-byte fields after the flags end at offset 12, so the fixed values that follow need no
// padding. The fields take 24 bytes and the tail 36.
struct cylindrical_physics_definition {
    uint32_t flags;
    angle angular_acceleration;
    angle initial_angular_velocity_min;
    angle initial_angular_velocity_delta;
    short_world_distance initial_z_deviation;
    fixed attraction_constant;
    fixed radial_velocity;
    fixed z_acceleration;
    int16_t unused[18];
};
// The two angles together fill 4 bytes, which puts the attraction constant at offset 8. The fields
// take 12 bytes and the tail 48.
struct spherical_spring_physics_definition {
    uint32_t flags;
    angle initial_angular_velocity_min;
    angle initial_angular_velocity_delta;
    fixed attraction_constant;
    int16_t unused[24];
};
// Four 4-byte fields and one 2-byte distance take 18 bytes, and the tail of 21 shorts takes the
// other 42.
struct point_attractor_physics_definition {
    uint32_t flags;
    fixed maximum_velocity;
    fixed radial_velocity; // not used by the motion
    fixed attraction_constant;
    short_world_distance minimum_height_above_mesh;
    int16_t unused[21];
};
// Flags and four angles take 12 bytes, leaving a tail of 48.
struct converging_physics_definition {
    uint32_t flags;
    angle initial_angular_velocity_min;
    angle initial_angular_velocity_delta;
    angle phi_min;
    angle phi_delta;
    int16_t unused[24];
};
// Seven 4-byte values, counting the vector as three, and the 2-byte drag take 30 bytes, and the
// tail takes the other 30.
struct explosive_gas_physics_definition {
    uint32_t flags;
    fixed starting_velocity_min;
    fixed starting_velocity_delta;
    fixed radial_acceleration;
    fixed_vector3d linear_acceleration;
    short_fixed drag;
    int16_t unused[15];
};
// Each kind record must fill the buffer exactly, neither more nor less. A field added to a kind
// therefore takes its bytes from the unused tail, and the code table's skip count shrinks by the
// same amount.
static_assert(sizeof(linear_physics_definition) == 2 * SIZEOF_PHYSICS_BUFFER);
static_assert(sizeof(cylindrical_physics_definition) == 2 * SIZEOF_PHYSICS_BUFFER);
static_assert(sizeof(spherical_spring_physics_definition) == 2 * SIZEOF_PHYSICS_BUFFER);
static_assert(sizeof(point_attractor_physics_definition) == 2 * SIZEOF_PHYSICS_BUFFER);
static_assert(sizeof(converging_physics_definition) == 2 * SIZEOF_PHYSICS_BUFFER);
static_assert(sizeof(explosive_gas_physics_definition) == 2 * SIZEOF_PHYSICS_BUFFER);

// The inner array repeats a 4-byte swap 12 times, once for each component of the four vectors. The
// plain number 8 skips the unused bytes.
inline constexpr byte_swap_code linear_physics_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _begin_bs_array, 12,
    _4byte, _end_bs_array, 8, _end_bs_array};
// The angles and the deviation are swapped as 2-byte values and the three fixed fields as 4-byte
// values. The last 36 bytes are skipped.
inline constexpr byte_swap_code cylindrical_physics_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    _2byte, _2byte, _4byte, _4byte, _4byte, 36, _end_bs_array};
inline constexpr byte_swap_code spherical_spring_physics_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte,
    _2byte, _4byte, 48, _end_bs_array};
inline constexpr byte_swap_code point_attractor_physics_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte,
    _4byte, _4byte, _2byte, 42, _end_bs_array};
inline constexpr byte_swap_code converging_physics_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    _2byte, _2byte, 48, _end_bs_array};
// The six 4-byte codes after the flags cover three single values and then the three components of
// the acceleration vector.
inline constexpr byte_swap_code explosive_gas_physics_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte,
    _4byte, _4byte, _4byte, _4byte, _4byte, _2byte, 30, _end_bs_array};
// Checks that a table accounts for the whole record. It is given only the codes and a size, so it
// cannot tell whether the widths match the fields: two 2-byte codes in place of one 4-byte code
// cover the same length. Compare the order and widths by hand when a record changes.
static_assert(byte_swap_codes_measure(linear_physics_byte_swapping_data, sizeof(linear_physics_definition)));
static_assert(byte_swap_codes_measure(cylindrical_physics_byte_swapping_data, sizeof(cylindrical_physics_definition)));
static_assert(
    byte_swap_codes_measure(spherical_spring_physics_byte_swapping_data, sizeof(spherical_spring_physics_definition)));
static_assert(
    byte_swap_codes_measure(point_attractor_physics_byte_swapping_data, sizeof(point_attractor_physics_definition)));
static_assert(byte_swap_codes_measure(converging_physics_byte_swapping_data, sizeof(converging_physics_definition)));
static_assert(
    byte_swap_codes_measure(explosive_gas_physics_byte_swapping_data, sizeof(explosive_gas_physics_definition)));

// The kind record of a physics definition, typed; the caller checks the kind first.
template <typename kind_record> inline kind_record *get_physics_kind_record(local_physics_definition *definition)
{
    // Rejects at compile time a type that does not fill the buffer. It cannot catch the wrong kind
    // of the right size, since the kind records share one size.
    static_assert(sizeof(kind_record) == sizeof(definition->buffer));
    // The result points into the definition itself, so writes through it change the record, and it
    // lasts no longer than the record. The fields read correctly only once the buffer is in host
    // order.
    return reinterpret_cast<kind_record *>(definition->buffer);
}
// The same view for a const definition, which keeps the kind record const as well.
template <typename kind_record>
inline const kind_record *get_physics_kind_record(const local_physics_definition *definition)
{
    static_assert(sizeof(kind_record) == sizeof(definition->buffer));
    return reinterpret_cast<const kind_record *>(definition->buffer);
}

// The code table of a physics kind, or null for a kind this version does not know.
const byte_swap_code *get_local_physics_kind_byte_swapping_data(int16_t type);
// Converts the buffer of a record between disk and host order by its kind; an unknown kind is left as it is.
void byte_swap_local_physics_buffer(local_physics_definition *definition);

// ---- local projectile groups ('lpgr'), 128 bytes, version 1. A change of the record changes the version, the code
// table below and the 'lpgr' writer of tools/content together.

inline constexpr int32_t LOCAL_PROJECTILE_GROUP_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t LOCAL_PROJECTILE_GROUP_DEFINITION_SIZE = 128;

// Positions in sequence_indexes. Loading a group checks the in-flight entry against its
// collection.
enum : int16_t { _group_sequence_in_flight, _group_sequence_stain, NUMBER_OF_LOCAL_PROJECTILE_GROUP_SEQUENCES };

// Values for transfer_mode, stored in the record, so their order is part of the format.
enum : int16_t {
    _transfer_mode_normal,
    _transfer_mode_fade_in_over_time,
    _transfer_mode_fade_in_over_animation,
    _transfer_mode_fade_out_over_time,
    _transfer_mode_fade_out_over_animation,
    NUMBER_OF_LOCAL_PROJECTILE_TRANSFER_MODES
};

// One byte wide to match visibility_type, which is why the group's code table has no swap for it.
enum : int8_t {
    _visible_to_everyone,
    _visible_to_owner_only,
    _visible_to_owner_team_only,
    _visible_to_owner_allies_only,
    _visible_to_owner_enemies_only,
    NUMBER_OF_LOCAL_PROJECTILE_GROUP_VISIBILITY_TYPES
};

// Bit positions in the flags of a group. They are stored in the record, so inserting one in the
// middle would shift the meaning of those after it; new ones go just before the count. There are
// 28, which leaves four free in the 32-bit field.
enum : uint32_t {
    _group_projectiles_never_get_recreated_bit,
    _group_projectiles_affected_by_wind_bit,
    _group_projectiles_deleted_when_it_hits_the_ground_bit,
    _group_projectiles_deleted_after_time_expires_bit,
    _group_projectiles_deleted_after_animation_completes_bit,
    _group_projectiles_does_not_animate_bit,
    _group_has_startup_transition_bit,
    _group_has_finite_duration_bit,
    _group_has_ending_transition_bit,
    _group_startup_transition_affects_transparency_bit,
    _group_startup_transition_affects_target_number_bit,
    _group_always_update_physics_bit,
    _group_particles_stay_relative_to_the_center_bit,
    _group_ending_transition_affects_transparency_bit,
    _group_ending_transition_affects_target_number_bit,
    _group_ending_transition_stop_creating_particles_bit,
    _group_delete_after_particles_are_gone_bit,
    _group_startup_transition_affects_horizontal_scale_bit,
    _group_startup_transition_affects_vertical_scale_bit,
    _group_ending_transition_affects_horizontal_scale_bit,
    _group_ending_transition_affects_vertical_scale_bit,
    _group_projectiles_are_created_symmetrically_bit,
    _group_projectiles_dont_respect_height_above_ground_bit,
    _group_projectiles_always_start_at_first_animation_frame_bit,
    _group_casts_reflections_bit,
    _group_is_media_surface_effect_bit,
    _group_update_per_tick_bit,
    _group_uses_owner_color_table_index_bit,
    NUMBER_OF_LOCAL_PROJECTILE_GROUP_DEFINITION_FLAGS
};

// The masks to test against flags, each built from its bit position. The finite duration bit is 7,
// for example, so its flag is 128. Passing a bit where a flag is expected compiles but tests the
// wrong bits.
enum : uint32_t {
    _group_projectiles_never_get_recreated_flag = 1u << _group_projectiles_never_get_recreated_bit,
    _group_projectiles_affected_by_wind_flag = 1u << _group_projectiles_affected_by_wind_bit,
    _group_projectiles_deleted_when_it_hits_the_ground_flag = 1u
        << _group_projectiles_deleted_when_it_hits_the_ground_bit,
    _group_projectiles_deleted_after_time_expires_flag = 1u << _group_projectiles_deleted_after_time_expires_bit,
    _group_projectiles_deleted_after_animation_completes_flag = 1u
        << _group_projectiles_deleted_after_animation_completes_bit,
    _group_projectiles_does_not_animate_flag = 1u << _group_projectiles_does_not_animate_bit,
    _group_has_startup_transition_flag = 1u << _group_has_startup_transition_bit,
    _group_has_finite_duration_flag = 1u << _group_has_finite_duration_bit,
    _group_has_ending_transition_flag = 1u << _group_has_ending_transition_bit,
    _group_startup_transition_affects_transparency_flag = 1u << _group_startup_transition_affects_transparency_bit,
    _group_startup_transition_affects_target_number_flag = 1u << _group_startup_transition_affects_target_number_bit,
    _group_always_update_physics_flag = 1u << _group_always_update_physics_bit,
    _group_particles_stay_relative_to_the_center_flag = 1u << _group_particles_stay_relative_to_the_center_bit,
    _group_ending_transition_affects_transparency_flag = 1u << _group_ending_transition_affects_transparency_bit,
    _group_ending_transition_affects_target_number_flag = 1u << _group_ending_transition_affects_target_number_bit,
    _group_ending_transition_stop_creating_particles_flag = 1u << _group_ending_transition_stop_creating_particles_bit,
    _group_delete_after_particles_are_gone_flag = 1u << _group_delete_after_particles_are_gone_bit,
    _group_startup_transition_affects_horizontal_scale_flag = 1u
        << _group_startup_transition_affects_horizontal_scale_bit,
    _group_startup_transition_affects_vertical_scale_flag = 1u << _group_startup_transition_affects_vertical_scale_bit,
    _group_ending_transition_affects_horizontal_scale_flag = 1u
        << _group_ending_transition_affects_horizontal_scale_bit,
    _group_ending_transition_affects_vertical_scale_flag = 1u << _group_ending_transition_affects_vertical_scale_bit,
    _group_projectiles_are_created_symmetrically_flag = 1u << _group_projectiles_are_created_symmetrically_bit,
    _group_projectiles_dont_respect_height_above_ground_flag = 1u
        << _group_projectiles_dont_respect_height_above_ground_bit,
    _group_projectiles_always_start_at_first_animation_frame_flag = 1u
        << _group_projectiles_always_start_at_first_animation_frame_bit,
    _group_casts_reflections_flag = 1u << _group_casts_reflections_bit,
    _group_is_media_surface_effect_flag = 1u << _group_is_media_surface_effect_bit,
    _group_update_per_tick_flag = 1u << _group_update_per_tick_bit,
    _group_uses_owner_color_table_index_flag = 1u << _group_uses_owner_color_table_index_bit,
};

// The fields are ordered so that the 4-byte ones fall on 4-byte offsets without padding: the eight
// shorts from sequence_indexes on run from 12 to 28, where the radius begins. Everything before
// the run-time indexes comes from the stored record.
struct local_projectile_group_definition {
    uint32_t flags;
    // Kept as tags in the stored record and resolved to indexes when the group is loaded. An
    // unresolved collection reference makes loading fail, while an unresolved physics tag does
    // not.
    file_tag collection_reference_tag;
    file_tag physics_tag;
    int16_t sequence_indexes[NUMBER_OF_LOCAL_PROJECTILE_GROUP_SEQUENCES];
    short_fixed scale_lower_bound;
    short_fixed scale_delta;
    short_fixed animation_rate_lower_bound;
    short_fixed animation_rate_delta;
    int16_t target_number_lower_bound;
    int16_t target_number_delta;
    world_distance radius_lower_bound;
    world_distance radius_delta;
    int32_t expiration_time_lower_bound;
    int32_t expiration_time_delta;
    int16_t transfer_mode;
    short_world_distance height_offset;
    int16_t startup_transition_time_lower_bound;
    int16_t startup_transition_time_delta;
    int16_t ending_transition_time_lower_bound;
    int16_t ending_transition_time_delta;
    int32_t duration_lower_bound;
    int32_t duration_delta;
    // These eight scales are the eight shorts that the code table swaps as one inner array, from
    // offset 64 to 80.
    short_fixed starting_hscale0, starting_hscale1;
    short_fixed starting_vscale0, starting_vscale1;
    short_fixed ending_hscale0, ending_hscale1;
    short_fixed ending_vscale0, ending_vscale1;
    int8_t visibility_type;
    // Fills the odd byte after visibility_type, so the unused shorts start at the even offset 82.
    int8_t unused_char;
    int16_t unused[19];
    // Run time, not swapped.
    int16_t collection_reference_index;
    // Copied from the collection reference during postprocessing, so the collection can be reached
    // without looking up the reference again.
    int16_t collection_index;
    // Postprocessing sets this to NONE whatever the stored record held.
    int16_t color_table_index;
    // An index for get_local_physics_definition. It is NONE when the group names no physics or its
    // tag does not resolve, so the lookup can give null for a valid group.
    int16_t physics_index;
};
static_assert(sizeof(local_projectile_group_definition) == LOCAL_PROJECTILE_GROUP_DEFINITION_SIZE);
// Offset 80 is where the swapped fields end, and offset 120 is where the run-time indexes begin. A
// field added without taking space from the unused shorts would move them and break the build.
static_assert(offsetof(local_projectile_group_definition, visibility_type) == 80);
static_assert(offsetof(local_projectile_group_definition, collection_reference_index) == 120);
// Follows the record in order: three 4-byte fields, eight shorts, four 4-byte fields, six shorts,
// two 4-byte fields and the eight scales bring it to offset 80. The rest is skipped: 2 for the
// single-byte fields, 38 for the unused shorts and 8 for the run-time indexes, which makes 128.
inline constexpr byte_swap_code local_projectile_group_definition_byte_swapping_data[] = {_begin_bs_array, 1, _4byte,
    _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _begin_bs_array, 8, _2byte, _end_bs_array, 2, 38, 8,
    _end_bs_array};
static_assert(byte_swap_codes_measure(local_projectile_group_definition_byte_swapping_data,
    sizeof(local_projectile_group_definition)));

// ---- the kinds, registered by initialize_local_projectiles

extern definition_globals local_physics_definitions;
extern definition_globals local_projectile_group_definitions;

// Sets up each registry only if it has no storage yet, so it can be called more than once.
void initialize_local_projectile_definitions();
void initialize_local_projectile_definitions_for_new_map();
void dispose_local_projectile_definitions_from_old_map();

// Finishes the byte swap by converting the buffer in place, so it must run exactly once on a
// record fresh from disk.
bool postprocess_local_physics_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
void local_projectile_group_definition_dependencies(definition_globals *definitions, int32_t tag_index,
    void *definition, report_definition_dependency_proc report);
// Fills in the run-time indexes. It returns false when the collection reference cannot be found or
// the in-flight sequence does not pass its check.
bool postprocess_local_projectile_group_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);

// Tool hooks.
const local_physics_definition *get_default_local_physics_definition();
const local_projectile_group_definition *get_default_local_projectile_group_definition();
// Both of these ignore the definition and return -1.
int32_t get_local_physics_definition_tag_header_user_data(const local_physics_definition *definition);
int32_t get_local_projectile_group_definition_tag_header_user_data(const local_projectile_group_definition *definition);

// A loaded group definition by index, or null.
local_projectile_group_definition *get_local_projectile_group_definition(int16_t type);
// Returns null for NONE, so a group without physics needs no separate test before the call. Check
// the type of the result before asking for its kind record.
local_physics_definition *get_local_physics_definition(int16_t type);

} // namespace vesk
