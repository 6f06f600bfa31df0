// projectile_definitions.h: projectile ('proj') and projectile group ('prgr') definitions: how everything that
// flies, falls, lies about or bursts looks and behaves, and which projectiles burst out together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "units/damage.h"

namespace vesk {

// Lays out the fixed-size projectile and projectile group records as they are stored, together
// with the codes that swap their bytes and the callbacks and getters of both kinds. A record holds
// tags that name other definitions and, beside them, run-time indexes that postprocessing fills
// from those tags; game code should follow the indexes only after that step has succeeded. The
// static assertions tie struct, size and swap codes together, so a change to one that upsets the
// layout stops the build. Enum values index arrays or are kept in records, so their order is part
// of the format.
inline constexpr tag PROJECTILE_DEFINITION_GROUP_TAG = PROJECTILE_GROUP_TAG;
inline constexpr tag PROJECTILE_GROUP_DEFINITION_GROUP_TAG = PROJECTILE_GROUP_GROUP_TAG;

// ---- projectile definitions ('proj'), 256 bytes, version 1. A change of the record changes the version, the code
// table below and the 'proj' writer of tools/content together.

inline constexpr int32_t PROJECTILE_DEFINITION_VERSION_NUMBER = 1;
// Indexes of this kind travel as int16_t with NONE for nothing, so the limit has to stay within
// the positive range of that type.
inline constexpr int16_t MAXIMUM_PROJECTILE_DEFINITIONS_PER_MAP = 1024;
inline constexpr int16_t PROJECTILE_DEFINITION_SIZE = 256;

// The bits fill the 32-bit flags word exactly, from 0 to 31. One more would need a shift by 32,
// which is undefined for a 32-bit value. Stored records hold these positions, so inserting or
// reordering a bit changes the meaning of existing data.
enum : uint32_t {
    _projectile_uses_owner_color_table_index_bit,
    _projectile_is_guided_bit,
    _projectile_is_bloody_do_not_draw_bit,
    _projectile_detonates_when_animation_loops_bit,
    _projectile_detonates_when_transfer_loops_bit,
    _projectile_detonates_at_rest_bit,
    _projectile_affected_by_wind_bit,
    _projectile_animates_at_rest_bit,
    _projectile_becomes_dormant_at_rest_bit,
    _projectile_can_animate_backwards_bit,
    _projectile_contrail_frequency_reset_after_bouncing_bit,
    _projectile_can_be_mirrored_bit,
    _projectile_is_promoted_at_end_of_lifespan_bit,
    _projectile_is_melee_attack_bit,
    _projectile_cannot_be_accelerated_bit,
    _projectile_bloodies_landscape_bit,
    _projectile_is_on_fire_bit,
    _projectile_remains_after_detonation_bit,
    _projectile_passes_through_target_bit,
    _projectile_cannot_be_mirrored_vertically_bit,
    _projectile_floats_bit,
    _projectile_is_media_surface_effect_bit,
    _projectile_damage_proportional_to_mana_bit,
    _projectile_only_destroyed_by_lifespan_bit,
    _projectile_is_lightning_bit,
    _projectile_chooses_nearby_target_bit,
    _projectile_continually_detonates_bit,
    _projectile_makes_owner_monster_visible_bit,
    _projectile_can_set_landscape_on_fire_bit,
    _projectile_centered_on_target_bit,
    _projectile_marks_target_has_having_been_chosen_bit,
    _projectile_definition_detonates_immediately_bit,
    NUMBER_OF_PROJECTILE_DEFINITION_FLAGS
};

// Masks for testing flags, each made from its bit number: _projectile_is_melee_attack_bit is 13,
// so its mask is 8192. The unsigned 1u matters for bit 31, which does not fit a signed int.
enum : uint32_t {
    _projectile_uses_owner_color_table_index_flag = 1u << _projectile_uses_owner_color_table_index_bit,
    _projectile_is_guided_flag = 1u << _projectile_is_guided_bit,
    _projectile_is_bloody_do_not_draw_flag = 1u << _projectile_is_bloody_do_not_draw_bit,
    _projectile_detonates_when_animation_loops_flag = 1u << _projectile_detonates_when_animation_loops_bit,
    _projectile_detonates_when_transfer_loops_flag = 1u << _projectile_detonates_when_transfer_loops_bit,
    _projectile_detonates_at_rest_flag = 1u << _projectile_detonates_at_rest_bit,
    _projectile_affected_by_wind_flag = 1u << _projectile_affected_by_wind_bit,
    _projectile_animates_at_rest_flag = 1u << _projectile_animates_at_rest_bit,
    _projectile_becomes_dormant_at_rest_flag = 1u << _projectile_becomes_dormant_at_rest_bit,
    _projectile_can_animate_backwards_flag = 1u << _projectile_can_animate_backwards_bit,
    _projectile_contrail_frequency_reset_after_bouncing_flag = 1u
        << _projectile_contrail_frequency_reset_after_bouncing_bit,
    _projectile_can_be_mirrored_flag = 1u << _projectile_can_be_mirrored_bit,
    _projectile_is_promoted_at_end_of_lifespan_flag = 1u << _projectile_is_promoted_at_end_of_lifespan_bit,
    _projectile_is_melee_attack_flag = 1u << _projectile_is_melee_attack_bit,
    _projectile_cannot_be_accelerated_flag = 1u << _projectile_cannot_be_accelerated_bit,
    _projectile_bloodies_landscape_flag = 1u << _projectile_bloodies_landscape_bit,
    _projectile_is_on_fire_flag = 1u << _projectile_is_on_fire_bit,
    _projectile_remains_after_detonation_flag = 1u << _projectile_remains_after_detonation_bit,
    _projectile_passes_through_target_flag = 1u << _projectile_passes_through_target_bit,
    _projectile_cannot_be_mirrored_vertically_flag = 1u << _projectile_cannot_be_mirrored_vertically_bit,
    _projectile_floats_flag = 1u << _projectile_floats_bit,
    _projectile_is_media_surface_effect_flag = 1u << _projectile_is_media_surface_effect_bit,
    _projectile_damage_proportional_to_mana_flag = 1u << _projectile_damage_proportional_to_mana_bit,
    _projectile_only_destroyed_by_lifespan_flag = 1u << _projectile_only_destroyed_by_lifespan_bit,
    _projectile_is_lightning_flag = 1u << _projectile_is_lightning_bit,
    _projectile_chooses_nearby_target_flag = 1u << _projectile_chooses_nearby_target_bit,
    _projectile_continually_detonates_flag = 1u << _projectile_continually_detonates_bit,
    _projectile_makes_owner_monster_visible_flag = 1u << _projectile_makes_owner_monster_visible_bit,
    _projectile_can_set_landscape_on_fire_flag = 1u << _projectile_can_set_landscape_on_fire_bit,
    _projectile_centered_on_target_flag = 1u << _projectile_centered_on_target_bit,
    _projectile_marks_target_has_having_been_chosen_flag = 1u << _projectile_marks_target_has_having_been_chosen_bit,
    _projectile_definition_detonates_immediately_flag = 1u << _projectile_definition_detonates_immediately_bit,
};

// Positions in sequence_indexes. The record stores the sequences in this order, and the number of
// them sets the size of the array, so a fourth would move every later field.
enum : int16_t {
    _projectile_sequence_in_flight,
    _projectile_sequence_detonation_stain,
    _projectile_sequence_bounce_stain,
    NUMBER_OF_PROJECTILE_DEFINITION_SEQUENCES
};

// Two sounds are defined, but the record has room for four tags and four indexes. A third can be
// added without changing the layout; postprocessing loops up to the defined number and would pick
// it up.
enum : int16_t {
    _projectile_sound_flight,
    _projectile_sound_rebound,
    NUMBER_OF_PROJECTILE_DEFINITION_SOUNDS,
    MAXIMUM_NUMBER_OF_PROJECTILE_DEFINITION_SOUNDS = 4,
};

enum : int16_t { _small_splash_or_rebound, _medium_splash_or_rebound, _large_splash_or_rebound };
// The default record is zeroed, so a projectile that says nothing about its volume is
// _volume_unwieldy.
enum : int16_t { _volume_unwieldy, _volume_small, _volume_large, NUMBER_OF_PROJECTILE_VOLUMES };

// The default record holds NONE here, not _projectile_class_unknown, which is 0. Code that uses
// the class as an array index has to rule out NONE first.
enum : int16_t {
    _projectile_class_unknown,
    _projectile_class_head,
    _projectile_class_arm,
    _projectile_class_leg,
    _projectile_class_torso,
    _projectile_class_bloody_chunk,
    _projectile_class_lethal_object,
    _projectile_class_nonlethal_object,
    _projectile_class_explosive_object,
    _projectile_class_potentially_explosive_object,
    _projectile_class_item,
    NUMBER_OF_PROJECTILE_CLASSES
};
// Explosives are always caught by explosions, and a group that detonates explosives sets them off at once.
inline bool projectile_class_is_explosive(int16_t projectile_class)
{
    return projectile_class == _projectile_class_explosive_object
        || projectile_class == _projectile_class_potentially_explosive_object;
}

// Stored fields come first and run-time fields last, 256 bytes in all. The order keeps each 4-byte
// field on a 4-byte boundary, so the compiler adds no padding and the struct can be laid straight
// over the stored bytes.
struct projectile_definition {
    uint32_t flags;
    file_tag collection_tag;
    // Three 2-byte sequences and the effect type after them make 8 bytes, which puts the next tag
    // at offset 16.
    int16_t sequence_indexes[NUMBER_OF_PROJECTILE_DEFINITION_SEQUENCES];
    int16_t splash_or_rebound_effect_type;
    file_tag detonation_projectile_group_tag;
    file_tag contrail_projectile_tag;
    int16_t ticks_between_contrails;
    int16_t maximum_contrail_count;
    file_tag object_tag;
    short_fixed inertia_lower_bound;
    short_fixed inertia_delta;
    int16_t random_initial_velocity;
    int16_t volume;
    int16_t tracking_priority;
    fixed_fraction promotion_on_detonation_fraction;
    fixed_fraction detonation_frequency;
    fixed_fraction media_detonation_frequency;
    short_world_distance detonation_velocity;
    int16_t projectile_class;
    file_tag lightning_tag;
    // Keeps sound_tags at offset 60. The swap codes count these two values, so they cannot be
    // dropped alone.
    int16_t unused[2];
    file_tag sound_tags[MAXIMUM_NUMBER_OF_PROJECTILE_DEFINITION_SOUNDS];
    short_fixed animation_rate_lower_bound;
    short_fixed animation_rate_delta;
    int16_t lifespan_lower_bound;
    int16_t lifespan_delta;
    fixed_fraction initial_contrail_frequency;
    fixed_fraction final_contrail_frequency;
    fixed_fraction contrail_frequency_delta;
    angle guided_turning_speed;
    file_tag promoted_projectile_tag;
    file_tag promotion_projectile_group_tag;
    short_world_distance maximum_safe_acceleration;
    fixed_fraction acceleration_detonation_fraction;
    // Starts at offset 104 and takes 16 bytes, swapped as eight 2-byte values. A change to
    // damage_definition therefore changes this record as well. Postprocessing adds the long range
    // flag inside it.
    damage_definition damage;
    file_tag artifact_tag;
    file_tag target_detonation_projectile_group_tag;
    file_tag geometry_tag;
    int16_t delay_lower_bound;
    int16_t delay_delta;
    file_tag local_projectile_group_tag;
    int16_t nearby_target_radius;
    int16_t exclude_nearby_target_radius;
    // The last stored field that is swapped. Unlike the other tags of this record it has no
    // run-time index, and its default is 0.
    file_tag promotion_unit_tag;
    // Spare room: 74 bytes here, and with the two single bytes below 76. A new field can take
    // space from it without moving the run-time part, but needs its own swap code if it is wider
    // than a byte.
    int16_t unused3[37];
    int8_t unused3c;
    // A single byte has no byte order, so it can sit in the unswapped tail although it is not a
    // run-time field.
    int8_t use_accel;
    // Run time, not swapped.
    int16_t local_projectile_group_type;
    // NONE when the tag is 0 or NONE. A tag that is named but missing refuses the record.
    int16_t geometry_index;
    int16_t target_detonation_projectile_group_type;
    // Written only when _projectile_is_lightning_flag is set, so test the flag before reading it,
    // and expect NONE even then.
    int16_t lightning_index;
    // NONE can also mean that the program does not run the artifact kind, even though the record
    // names an artifact.
    int16_t artifact_index;
    int16_t detonation_projectile_group_type;
    int16_t contrail_projectile_type;
    int16_t promotion_projectile_group_type;
    int16_t promoted_projectile_type;
    // Parallel to sound_tags; only the first two entries are filled.
    int16_t sound_indexes[MAXIMUM_NUMBER_OF_PROJECTILE_DEFINITION_SOUNDS];
    // When this is NONE, all three sequence indexes are NONE too.
    int16_t collection_index;
    // Filled only when a collection was found and the projectile does not take its owner's color
    // table.
    int16_t color_table_index;
    // Never NONE in a record that passed postprocessing, because a projectile without an object is
    // refused.
    int16_t object_type;
};
static_assert(sizeof(projectile_definition) == PROJECTILE_DEFINITION_SIZE);
// The offsets pin points along the record. The total size alone would not notice two shifts that
// cancel out, such as a field removed in one place and added in another.
static_assert(offsetof(projectile_definition, damage) == 104);
static_assert(offsetof(projectile_definition, promotion_unit_tag) == 144);
static_assert(offsetof(projectile_definition, use_accel) == 223);
static_assert(offsetof(projectile_definition, sound_indexes) == 242);
// The codes follow the struct field by field; a plain number is a run of bytes left as they are,
// and the number after _begin_bs_array is a repeat count. The closing 108 covers 76 bytes of spare
// room and single bytes plus 32 bytes of run-time indexes, and 148 + 108 = 256.
inline constexpr byte_swap_code projectile_definition_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte,
    _2byte, _2byte, _2byte, _2byte,             // flags, collection, sequences, splash
    _4byte, _4byte, _2byte, _2byte, _4byte,     // detonation group, contrail, contrail counts, object
    _begin_bs_array, 10, _2byte, _end_bs_array, // inertia .. class
    _4byte, _2byte, _2byte,                     // lightning, unused
    _begin_bs_array, MAXIMUM_NUMBER_OF_PROJECTILE_DEFINITION_SOUNDS, _4byte, _end_bs_array, _begin_bs_array, 8, _2byte,
    _end_bs_array,                                                          // animation rate .. guided turning speed
    _4byte, _4byte, _2byte, _2byte,                                         // promotions, acceleration
    _begin_bs_array, 8, _2byte, _end_bs_array,                              // damage
    _4byte, _4byte, _4byte, _2byte, _2byte, _4byte, _2byte, _2byte, _4byte, // artifact .. promotion unit
    108, _end_bs_array};
// Catches codes that do not cover the record. Field widths still need checking by eye: two _2byte
// codes and one _4byte span the same four bytes but swap them differently.
static_assert(byte_swap_codes_measure(projectile_definition_byte_swapping_data, sizeof(projectile_definition)));

// ---- projectile group definitions ('prgr'), 512 bytes, version 1. A change of the record changes the version, the
// code table below and the 'prgr' writer of tools/content together.

inline constexpr int32_t PROJECTILE_GROUP_DEFINITION_VERSION_NUMBER = 1;
// Group indexes are int16_t as well, with NONE for no group.
inline constexpr int16_t MAXIMUM_PROJECTILE_GROUP_DEFINITIONS_PER_MAP = 768;
inline constexpr int16_t PROJECTILE_GROUP_DEFINITION_SIZE = 512;
// The largest number that fits: 32 bytes of header and 15 parts of 32 bytes make 512. A sixteenth
// part would need a larger record.
inline constexpr int16_t MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP = 15;
// The group's flags word is stored and swapped, but no bit of it has a meaning yet.
inline constexpr uint32_t NUMBER_OF_PROJECTILE_GROUP_DEFINITION_FLAGS = 0;

enum : uint32_t {
    _projectile_group_part_is_central_bit,
    _projectile_group_part_is_on_ground_bit,
    NUMBER_OF_PROJECTILE_GROUP_PART_DEFINITION_FLAGS
};
enum : uint32_t {
    _projectile_group_part_is_central_flag = 1u << _projectile_group_part_is_central_bit,
    _projectile_group_part_is_on_ground_flag = 1u << _projectile_group_part_is_on_ground_bit,
};

// One line of a burst: a projectile, how many of it and where. The size of 32 bytes is multiplied
// by 15 in the group, so any growth here is felt fifteen times there.
struct projectile_group_part_definition {
    file_tag projectile_tag;
    uint32_t flags;
    int16_t count_lower_bound;
    int16_t count_delta;
    short_fixed position_lower_bound;
    short_fixed position_delta;
    // Four bytes passed over without swapping, kept so that the fields after them stay in place.
    int16_t obsolete[2];
    fixed_fraction appearing_fraction;
    int16_t unused;
    // May be 0 or NONE for nothing. A tag that cannot be found is treated in the same way, unlike
    // projectile_tag, which every part in use must resolve.
    file_tag fail_projectile_tag;
    int16_t fail_projectile_type; // run time
    int16_t projectile_type;      // run time
};
static_assert(sizeof(projectile_group_part_definition) == 32);

// A 32-byte header followed by the parts. The run-time indexes sit in the header, before the
// parts, not at the end as in a projectile.
struct projectile_group_definition {
    uint32_t flags;
    // From 0 to 15 once postprocessing has accepted the group; before that it can hold anything,
    // so clamp or check it before walking parts.
    int16_t number_of_parts;
    int16_t pad;
    file_tag mesh_effect_tag;
    file_tag sound_tag;
    file_tag local_projectile_group_tag;
    int16_t unused[3];
    // Run time, not swapped.
    int16_t local_projectile_group_type;
    int16_t mesh_effect_type;
    // NONE for a group without a sound.
    int16_t sound_index;
    // Always stored in full; entries from number_of_parts on are not resolved, so their indexes
    // must not be used.
    projectile_group_part_definition parts[MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP];
};
static_assert(sizeof(projectile_group_definition) == PROJECTILE_GROUP_DEFINITION_SIZE);
static_assert(offsetof(projectile_group_definition, parts) == 32);
// The 2 skips pad, and the 12 skips the unused values and the three run-time indexes, 6 bytes
// each. Within a part, the 4 skips obsolete. The last two codes of a part do swap its run-time
// indexes, which does no harm because postprocessing overwrites them in every part in use.
inline constexpr byte_swap_code projectile_group_definition_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte,
    2, _4byte, _4byte, _4byte, 12, _begin_bs_array, MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP, _4byte, _4byte,
    _2byte, _2byte, _2byte, _2byte, 4, _2byte, _2byte, _4byte, _2byte, _2byte, _end_bs_array, _end_bs_array};
static_assert(
    byte_swap_codes_measure(projectile_group_definition_byte_swapping_data, sizeof(projectile_group_definition)));

// ---- the kinds, registered by initialize_projectiles

extern definition_globals projectile_definitions;
extern definition_globals projectile_group_definitions;

// Callbacks for the two kinds, stored in their definition_globals, so the signatures have to match
// the types of those members. The record comes as an untyped pointer and must belong to the kind
// that is passed with it.
void projectile_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
void projectile_group_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
// False means that the record must not be used: a required reference is missing, or one that was
// named could not be found. The record is changed in place either way.
bool postprocess_projectile_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
bool postprocess_projectile_group_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);

// Pointers to shared constants that are never null and not to be freed; copy one to start a new
// record.
const projectile_definition *get_default_projectile_definition();
const projectile_group_definition *get_default_projectile_group_definition();
const projectile_group_part_definition *get_default_projectile_group_part_definition();
int32_t get_projectile_definition_tag_header_user_data(const projectile_definition *definition);
int32_t get_projectile_group_definition_tag_header_user_data(const projectile_group_definition *definition);

// Loaded definitions by index, or null.
projectile_definition *get_projectile_definition(int16_t type);
// The pointer leads into the loaded definitions, so the caller does not own it. Check for null
// even when the index is not NONE.
projectile_group_definition *get_projectile_group_definition(int16_t type);

// Preloads the in-flight sequence of every loaded projectile, in index order, until the cache has to purge.
void preload_projectile_sequences();

} // namespace vesk
