// artifact_definitions.h: artifact definitions ('arti'): magic items a unit can carry, which may override the
// holder's attack, kind, colours and effect modifiers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "units/monster_definitions.h"

namespace vesk {

// Version 1. A change of the record changes ARTIFACT_DEFINITION_VERSION_NUMBER, its code table and the 'arti' writer
// of tools/content together.
inline constexpr tag ARTIFACT_DEFINITION_GROUP_TAG = make_tag("arti");
inline constexpr int32_t ARTIFACT_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_ARTIFACT_DEFINITIONS_PER_MAP = 256;
inline constexpr int16_t ARTIFACT_DEFINITION_SIZE = 168;
// The record stores four sequence slots, but only slot 0, the inventory sequence, has a name here;
// the post-process verifies that one.
inline constexpr int MAXIMUM_NUMBER_OF_ARTIFACT_SEQUENCES = 4;
inline constexpr int MAXIMUM_NUMBER_OF_ARTIFACT_PROJECTILES = 4;

// Bit positions within the stored flags word. Records on disk hold these positions, so inserting
// or reordering an entry would change what existing artifacts mean; a new one goes just before
// NUMBER_OF_ARTIFACT_FLAGS.
enum : int16_t {
    _artifact_overrides_owner_attack_bit,
    _artifact_vanishes_after_last_charge_bit,
    _artifact_overrides_owner_monster_bit,
    _artifact_keeps_charge_bit,
    _artifact_restrict_overrides_bit,
    _artifact_cannot_be_holstered_bit,
    _artifact_cannot_be_discarded_bit,
    _artifact_has_timed_expiry_bit,
    _artifact_restricted_by_collection_bit,
    _artifact_use_original_death_bit,
    _artifact_dont_drop_on_death_bit,
    _artifact_display_charges_as_percent_bit,
    _artifact_always_slow_when_held_bit,
    _artifact_overrides_monster_yaw_bit,
    _artifact_override_monster_doesnt_use_charges_bit,
    _artifact_override_attack_hides_other_monster_attacks_bit,
    _artifact_does_not_override_monster_effect_modifiers_bit,
    _artifact_projectile_pickup_adds_charges_bit,
    _artifact_charges_drop_as_ammo_bit,
    _artifact_overrides_monster_collection_bit,
    _artifact_overrides_monster_permanently_bit,
    NUMBER_OF_ARTIFACT_FLAGS
};
// Masks made from the positions above, with an unsigned 1 to match the flags field. Restriction by
// collection, for instance, is bit 8 and gives 256, and the collection override is bit 19 and
// gives 524288.
enum : uint32_t {
    _artifact_overrides_owner_attack_flag = uint32_t(1u << _artifact_overrides_owner_attack_bit),
    _artifact_vanishes_after_last_charge_flag = uint32_t(1u << _artifact_vanishes_after_last_charge_bit),
    _artifact_overrides_owner_monster_flag = uint32_t(1u << _artifact_overrides_owner_monster_bit),
    _artifact_keeps_charge_flag = uint32_t(1u << _artifact_keeps_charge_bit),
    _artifact_restrict_overrides_flag = uint32_t(1u << _artifact_restrict_overrides_bit),
    _artifact_cannot_be_holstered_flag = uint32_t(1u << _artifact_cannot_be_holstered_bit),
    _artifact_cannot_be_discarded_flag = uint32_t(1u << _artifact_cannot_be_discarded_bit),
    _artifact_has_timed_expiry_flag = uint32_t(1u << _artifact_has_timed_expiry_bit),
    _artifact_restricted_by_collection_flag = uint32_t(1u << _artifact_restricted_by_collection_bit),
    _artifact_use_original_death_flag = uint32_t(1u << _artifact_use_original_death_bit),
    _artifact_dont_drop_on_death_flag = uint32_t(1u << _artifact_dont_drop_on_death_bit),
    _artifact_display_charges_as_percent_flag = uint32_t(1u << _artifact_display_charges_as_percent_bit),
    _artifact_always_slow_when_held_flag = uint32_t(1u << _artifact_always_slow_when_held_bit),
    _artifact_overrides_monster_yaw_flag = uint32_t(1u << _artifact_overrides_monster_yaw_bit),
    _artifact_override_monster_doesnt_use_charges_flag = uint32_t(
        1u << _artifact_override_monster_doesnt_use_charges_bit),
    _artifact_override_attack_hides_other_monster_attacks_flag = uint32_t(
        1u << _artifact_override_attack_hides_other_monster_attacks_bit),
    _artifact_does_not_override_monster_effect_modifiers_flag = uint32_t(
        1u << _artifact_does_not_override_monster_effect_modifiers_bit),
    _artifact_projectile_pickup_adds_charges_flag = uint32_t(1u << _artifact_projectile_pickup_adds_charges_bit),
    _artifact_charges_drop_as_ammo_flag = uint32_t(1u << _artifact_charges_drop_as_ammo_bit),
    _artifact_overrides_monster_collection_flag = uint32_t(1u << _artifact_overrides_monster_collection_bit),
    _artifact_overrides_monster_permanently_flag = uint32_t(1u << _artifact_overrides_monster_permanently_bit),
};

// Stops the build when a flag is added or removed without a look at the stored format. With 21 in
// use, 11 bits of the 32-bit word remain.
static_assert(NUMBER_OF_ARTIFACT_FLAGS == 21);

enum : int16_t { _artifact_sequence_inventory };
enum : int16_t { _artifact_projectile_tag };

// The record as it is stored, with room left in it for the values worked out at load. Field order
// and sizes are therefore part of the file format, and the derived fields are overwritten whatever
// the file held.
struct artifact_definition {
    uint32_t flags; // _artifact_..._flag
    file_tag monster_restriction_tag;
    int16_t maximum_charges; // NONE: unlimited
    int16_t initial_charges_lower_bound;
    int16_t initial_charges_delta;
    // NONE unless the record is restricted, names a tag, and the gameplay version is above 151.
    int16_t monster_restriction_type; // derived
    file_tag collection_tag;
    int16_t sequence_indexes[MAXIMUM_NUMBER_OF_ARTIFACT_SEQUENCES];
    file_tag projectile_tags[MAXIMUM_NUMBER_OF_ARTIFACT_PROJECTILES];
    uint32_t bonus_monster_flags;
    // Filled from override_tag, either directly or through a unit definition's monster; NONE when
    // there is no override or it was not found.
    int16_t monster_override_type; // derived
    // A value of zero or less makes the post-process clear the timed-expiry flag.
    int16_t expiry_timer;          // seconds
    short_fixed bonus_effect_modifiers[NUMBER_OF_MONSTER_EFFECT_MODIFIERS];
    monster_attack_definition override_attack; // swapped by the post-process
    file_tag special_ability_string_list_tag;
    // Names a unit definition when the collection override flag is set, else a monster definition.
    file_tag override_tag;
    // Derived.
    int16_t collection_index;
    int16_t special_ability_string_list_index;
    // All NONE unless charges are added by projectile pickup and the gameplay version is above
    // 172.
    int16_t projectile_types[MAXIMUM_NUMBER_OF_ARTIFACT_PROJECTILES];
};
static_assert(sizeof(artifact_definition) == ARTIFACT_DEFINITION_SIZE);
// Pins two offsets as well as the total: two mistakes that cancel out would keep the size at 168
// but move these fields.
static_assert(
    offsetof(artifact_definition, override_attack) == 84 && offsetof(artifact_definition, override_tag) == 152);
// Plain numbers here are byte counts passed over unswapped. The 2 is monster_override_type, the 12
// covers the derived fields at the end (2 + 2 + 4 * 2), and the attack is passed over whole
// because the post-process swaps it with its own table.
inline constexpr byte_swap_code artifact_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte,
    _2byte, _2byte, _4byte, _begin_bs_array, MAXIMUM_NUMBER_OF_ARTIFACT_SEQUENCES, _2byte, _end_bs_array,
    _begin_bs_array, MAXIMUM_NUMBER_OF_ARTIFACT_PROJECTILES, _4byte, _end_bs_array, _4byte, 2, _2byte, _begin_bs_array,
    NUMBER_OF_MONSTER_EFFECT_MODIFIERS, _2byte, _end_bs_array, MONSTER_ATTACK_DEFINITION_SIZE, _4byte, _4byte, 12,
    _end_bs_array};
static_assert(byte_swap_codes_measure(artifact_definition_bs_data, sizeof(artifact_definition)));

extern definition_globals artifact_definitions;

void initialize_artifact_definitions();
void initialize_artifact_definitions_for_new_map();
void dispose_artifact_definitions_from_old_map();

void artifact_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
// Returns false when the collection, its inventory sequence or a required reference does not
// resolve. It swaps the nested attack in place, so a second run over the same record would swap it
// back.
bool postprocess_artifact_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
const artifact_definition *get_default_artifact_definition();
int32_t get_artifact_definition_tag_header_user_data(const artifact_definition *definition);
// A loaded definition; null for NONE or an index outside the map's.
artifact_definition *get_artifact_definition(int16_t definition_index);

} // namespace vesk
