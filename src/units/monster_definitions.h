// monster_definitions.h: monster definitions ('mons'): a kind of creature: its sprites, movement, attacks, sounds
// and death effects, with the behaviour bits decoded from spare terrain-cost slots when it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

// Version 1. A change of either record changes MONSTER_DEFINITION_VERSION_NUMBER, its code tables and the 'mons'
// writer of tools/content together; the attack record is also part of 'arti'.
inline constexpr tag MONSTER_DEFINITION_GROUP_TAG = make_tag("mons");
inline constexpr int32_t MONSTER_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_MONSTER_DEFINITIONS_PER_MAP = 256;
// Both record sizes are asserted against sizeof further down. The attack size is counted four
// times inside the monster size, 4 * 64 = 256 of the 1024 bytes, so a wider attack record moves
// each field after attacks.
inline constexpr int16_t MONSTER_DEFINITION_SIZE = 1024;
inline constexpr int16_t MONSTER_ATTACK_DEFINITION_SIZE = 64;
inline constexpr int MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER = 4;
inline constexpr int MAXIMUM_NUMBER_OF_SEQUENCES_PER_MONSTER_ATTACK = 4;
// The enumeration names 19 sequences, 0 to 18, while sequence_indexes has 26 slots. Slots 19 to 25
// are spare, so a new sequence can take one without changing the record's size.
inline constexpr int NUMBER_OF_MONSTER_DEFINITION_SEQUENCES = 19;
inline constexpr int MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SEQUENCES = 26;
// This counts the sound numbers, 0 to 15, and not the slots of a record, which has room for only
// 10. An array in the record must be looped over with the maximum below; using 16 would run past
// its end.
inline constexpr int NUMBER_OF_MONSTER_DEFINITION_SOUNDS = 16;
inline constexpr int MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SOUNDS = 10;
// With 16 terrain types, one bit for each fits exactly in the uint16_t
// terrain_impassability_flags. A seventeenth type would need a wider field there as well as longer
// cost and modifier arrays.
inline constexpr int NUMBER_OF_TERRAIN_TYPES_PER_MONSTER = 16;
inline constexpr int NUMBER_OF_MONSTER_EFFECT_MODIFIERS = 16;
inline constexpr int16_t MAXIMUM_ARTIFACTS_CARRIED = 9;
// The range from which an attack can reach flying units.
inline constexpr short_world_distance FLYING_ATTACK_RANGE = 3072;

// Bit positions, not masks: they serve as shift counts for the _flag values below. The flags field
// is read from the stored record, so inserting or reordering a name would change what existing
// definitions mean.
enum : int16_t {
    _monster_translates_continuously_bit,
    _monster_holds_with_clear_shot_bit,
    _monster_floats_bit,
    _monster_flies_bit,
    _monster_allows_projectiles_to_pass_through_bit,
    _monster_experience_proportional_to_damage_bit,
    _monster_is_anti_missile_unit_bit,
    _monster_is_anti_missile_target_bit,
    _monster_turns_to_stone_when_killed_bit,
    _monster_concentrates_on_single_attacker_bit,
    _monster_is_undead_bit,
    _monster_cannot_be_autotargeted_bit,
    _monster_is_giant_sized_bit,
    _monster_does_not_respect_visibility_bit,
    _monster_is_not_solid_bit,
    _monster_leaves_contrail_bit,
    _monster_invisible_on_overhead_map_bit,
    _monster_cannot_be_healed_bit,
    _monster_does_not_drop_ammo_when_dying_bit,
    _monster_is_inanimate_object_bit,
    _monster_is_skittish_bit,
    _monster_carries_multiple_artifacts_bit,
    _monster_has_burning_death_bit,
    _monster_can_be_propelled_bit,
    _monster_raise_to_flying_height_bit,
    _monster_targetable_if_ambient_bit,
    _monster_boosted_by_captain_bit,
    _monster_is_captain_bit,
    _monster_always_uses_entrance_projectile_group_bit,
    _monster_can_extend_charge_duration_bit,
    _monster_ignores_terrain_costs_for_impassability_bit,
    _monster_has_limited_charge_duration_bit,
    NUMBER_OF_MONSTER_DEFINITION_FLAGS
};
// Masks to test against monster_definition::flags. For example _monster_flies_bit is 3, so its
// flag is 1 << 3 = 8; testing with the bit number 3 would instead look at bits 0 and 1.
enum : uint32_t {
    _monster_translates_continuously_flag = uint32_t(1u << _monster_translates_continuously_bit),
    _monster_holds_with_clear_shot_flag = uint32_t(1u << _monster_holds_with_clear_shot_bit),
    _monster_floats_flag = uint32_t(1u << _monster_floats_bit),
    _monster_flies_flag = uint32_t(1u << _monster_flies_bit),
    _monster_allows_projectiles_to_pass_through_flag = uint32_t(1u << _monster_allows_projectiles_to_pass_through_bit),
    _monster_experience_proportional_to_damage_flag = uint32_t(1u << _monster_experience_proportional_to_damage_bit),
    _monster_is_anti_missile_unit_flag = uint32_t(1u << _monster_is_anti_missile_unit_bit),
    _monster_is_anti_missile_target_flag = uint32_t(1u << _monster_is_anti_missile_target_bit),
    _monster_turns_to_stone_when_killed_flag = uint32_t(1u << _monster_turns_to_stone_when_killed_bit),
    _monster_concentrates_on_single_attacker_flag = uint32_t(1u << _monster_concentrates_on_single_attacker_bit),
    _monster_is_undead_flag = uint32_t(1u << _monster_is_undead_bit),
    _monster_cannot_be_autotargeted_flag = uint32_t(1u << _monster_cannot_be_autotargeted_bit),
    _monster_is_giant_sized_flag = uint32_t(1u << _monster_is_giant_sized_bit),
    _monster_does_not_respect_visibility_flag = uint32_t(1u << _monster_does_not_respect_visibility_bit),
    _monster_is_not_solid_flag = uint32_t(1u << _monster_is_not_solid_bit),
    _monster_leaves_contrail_flag = uint32_t(1u << _monster_leaves_contrail_bit),
    _monster_invisible_on_overhead_map_flag = uint32_t(1u << _monster_invisible_on_overhead_map_bit),
    _monster_cannot_be_healed_flag = uint32_t(1u << _monster_cannot_be_healed_bit),
    _monster_does_not_drop_ammo_when_dying_flag = uint32_t(1u << _monster_does_not_drop_ammo_when_dying_bit),
    _monster_is_inanimate_object_flag = uint32_t(1u << _monster_is_inanimate_object_bit),
    _monster_is_skittish_flag = uint32_t(1u << _monster_is_skittish_bit),
    _monster_carries_multiple_artifacts_flag = uint32_t(1u << _monster_carries_multiple_artifacts_bit),
    _monster_has_burning_death_flag = uint32_t(1u << _monster_has_burning_death_bit),
    _monster_can_be_propelled_flag = uint32_t(1u << _monster_can_be_propelled_bit),
    _monster_raise_to_flying_height_flag = uint32_t(1u << _monster_raise_to_flying_height_bit),
    _monster_targetable_if_ambient_flag = uint32_t(1u << _monster_targetable_if_ambient_bit),
    _monster_boosted_by_captain_flag = uint32_t(1u << _monster_boosted_by_captain_bit),
    _monster_is_captain_flag = uint32_t(1u << _monster_is_captain_bit),
    _monster_always_uses_entrance_projectile_group_flag = uint32_t(
        1u << _monster_always_uses_entrance_projectile_group_bit),
    _monster_can_extend_charge_duration_flag = uint32_t(1u << _monster_can_extend_charge_duration_bit),
    _monster_ignores_terrain_costs_for_impassability_flag = uint32_t(
        1u << _monster_ignores_terrain_costs_for_impassability_bit),
    // Bit 31, the top of the word. The shift starts from 1u and the type is unsigned because the
    // value, 2147483648, does not fit in an int32_t.
    _monster_has_limited_charge_duration_flag = uint32_t(1u << _monster_has_limited_charge_duration_bit),
};
// Positions within hack_flags, a field worked out at load time and not taken from the stored
// bytes. They number a separate word, so position 0 here has nothing to do with position 0 of the
// main flags.
enum : int16_t {
    _monster_hack_doesnt_close_on_target_bit,
    _monster_hack_resizable_selection_box_bit,
    _monster_hack_unit_can_charge_bit,
    _monster_hack_turns_in_a_curve_bit,
    _monster_hack_enemies_cant_see_mana_bit,
    _monster_hack_mana_isnt_shown_bit,
    _monster_hack_mixes_missile_and_melee_behaviour_bit,
    _monster_hack_has_long_range_eyesight_bit,
    _monster_hack_double_click_selects_monster_type_bit,
    _monster_hack_missile_attack_ignores_height_bit,
    _monster_hack_doesnt_flinch_when_healed_bit,
    _monster_hack_chases_enemy_during_recovery_bit,
    _monster_hack_walks_on_water_bit,
    _monster_hack_doesnt_auto_target_bit,
    _monster_hack_extra_aggressive_missile_bit,
    _monster_hack_increased_chance_to_block_bit,
    NUMBER_OF_MONSTER_HACK_FLAGS
};
// Masks for hack_flags. They fill all 16 bits, the last being 1 << 15 = 32768. The uint16_t cast
// would turn a seventeenth flag, 65536, into 0 without a complaint, which the count asserted below
// guards against.
enum : uint16_t {
    _monster_hack_doesnt_close_on_target_flag = uint16_t(1u << _monster_hack_doesnt_close_on_target_bit),
    _monster_hack_resizable_selection_box_flag = uint16_t(1u << _monster_hack_resizable_selection_box_bit),
    _monster_hack_unit_can_charge_flag = uint16_t(1u << _monster_hack_unit_can_charge_bit),
    _monster_hack_turns_in_a_curve_flag = uint16_t(1u << _monster_hack_turns_in_a_curve_bit),
    _monster_hack_enemies_cant_see_mana_flag = uint16_t(1u << _monster_hack_enemies_cant_see_mana_bit),
    _monster_hack_mana_isnt_shown_flag = uint16_t(1u << _monster_hack_mana_isnt_shown_bit),
    _monster_hack_mixes_missile_and_melee_behaviour_flag = uint16_t(
        1u << _monster_hack_mixes_missile_and_melee_behaviour_bit),
    _monster_hack_has_long_range_eyesight_flag = uint16_t(1u << _monster_hack_has_long_range_eyesight_bit),
    _monster_hack_double_click_selects_monster_type_flag = uint16_t(
        1u << _monster_hack_double_click_selects_monster_type_bit),
    _monster_hack_missile_attack_ignores_height_flag = uint16_t(1u << _monster_hack_missile_attack_ignores_height_bit),
    _monster_hack_doesnt_flinch_when_healed_flag = uint16_t(1u << _monster_hack_doesnt_flinch_when_healed_bit),
    _monster_hack_chases_enemy_during_recovery_flag = uint16_t(1u << _monster_hack_chases_enemy_during_recovery_bit),
    _monster_hack_walks_on_water_flag = uint16_t(1u << _monster_hack_walks_on_water_bit),
    _monster_hack_doesnt_auto_target_flag = uint16_t(1u << _monster_hack_doesnt_auto_target_bit),
    _monster_hack_extra_aggressive_missile_flag = uint16_t(1u << _monster_hack_extra_aggressive_missile_bit),
    _monster_hack_increased_chance_to_block_flag = uint16_t(1u << _monster_hack_increased_chance_to_block_bit),
};
// Positions within more_hack_flags, which is a single byte. Six are taken, so positions 6 and 7
// are still free; anything beyond them would need a wider field.
enum : int16_t {
    _monster_more_hack_moves_to_shoot_uphill_bit,
    _monster_more_hack_shift_click_targets_group_bit,
    _monster_more_hack_can_target_flying_bit,
    _monster_more_hack_walks_around_blockage_bit,
    _monster_more_hack_chases_intelligently_bit,
    _monster_more_hack_responds_to_enemies_bit,
    NUMBER_OF_MONSTER_MORE_HACK_FLAGS
};
enum : uint8_t {
    _monster_more_hack_moves_to_shoot_uphill_flag = uint8_t(1u << _monster_more_hack_moves_to_shoot_uphill_bit),
    _monster_more_hack_shift_click_targets_group_flag = uint8_t(1u << _monster_more_hack_shift_click_targets_group_bit),
    _monster_more_hack_can_target_flying_flag = uint8_t(1u << _monster_more_hack_can_target_flying_bit),
    _monster_more_hack_walks_around_blockage_flag = uint8_t(1u << _monster_more_hack_walks_around_blockage_bit),
    _monster_more_hack_chases_intelligently_flag = uint8_t(1u << _monster_more_hack_chases_intelligently_bit),
    _monster_more_hack_responds_to_enemies_flag = uint8_t(1u << _monster_more_hack_responds_to_enemies_bit),
};
// Positions within the flags of one attack, not of the monster. All 16 are in use; the further
// attack bits have their own enumeration and go into the attack's extra_flags.
enum : int16_t {
    _monster_attack_is_indirect_bit,
    _monster_attack_does_not_require_solution_bit,
    _monster_attack_aimed_at_targets_feet_bit,
    _monster_attack_leads_target_bit,
    _monster_attack_uses_ammunition_bit,
    _monster_attack_uses_carried_projectile_bit,
    _monster_attack_is_reflexive_bit,
    _monster_attack_is_special_ability_bit,
    _monster_attack_cannot_be_aborted_bit,
    _monster_attack_is_primary_bit,
    _monster_attack_avoids_friendly_units_bit,
    // This and the next are two independent bits, so the field can hold both, either or neither.
    // The vs_flying and vs_undead pairs in the extra flags are laid out the same way.
    _monster_attack_vs_giant_sized_bit,
    _monster_attack_prohibited_vs_giant_sized_bit,
    _monster_attack_is_fixed_pitch_bit,
    _monster_attack_dont_try_to_shoot_over_nearby_units_bit,
    _monster_attack_lob_to_hit_lower_nearby_units_bit,
    NUMBER_OF_MONSTER_ATTACK_FLAGS
};
enum : uint16_t {
    _monster_attack_is_indirect_flag = uint16_t(1u << _monster_attack_is_indirect_bit),
    _monster_attack_does_not_require_solution_flag = uint16_t(1u << _monster_attack_does_not_require_solution_bit),
    _monster_attack_aimed_at_targets_feet_flag = uint16_t(1u << _monster_attack_aimed_at_targets_feet_bit),
    _monster_attack_leads_target_flag = uint16_t(1u << _monster_attack_leads_target_bit),
    _monster_attack_uses_ammunition_flag = uint16_t(1u << _monster_attack_uses_ammunition_bit),
    _monster_attack_uses_carried_projectile_flag = uint16_t(1u << _monster_attack_uses_carried_projectile_bit),
    _monster_attack_is_reflexive_flag = uint16_t(1u << _monster_attack_is_reflexive_bit),
    _monster_attack_is_special_ability_flag = uint16_t(1u << _monster_attack_is_special_ability_bit),
    _monster_attack_cannot_be_aborted_flag = uint16_t(1u << _monster_attack_cannot_be_aborted_bit),
    _monster_attack_is_primary_flag = uint16_t(1u << _monster_attack_is_primary_bit),
    _monster_attack_avoids_friendly_units_flag = uint16_t(1u << _monster_attack_avoids_friendly_units_bit),
    _monster_attack_vs_giant_sized_flag = uint16_t(1u << _monster_attack_vs_giant_sized_bit),
    _monster_attack_prohibited_vs_giant_sized_flag = uint16_t(1u << _monster_attack_prohibited_vs_giant_sized_bit),
    _monster_attack_is_fixed_pitch_flag = uint16_t(1u << _monster_attack_is_fixed_pitch_bit),
    _monster_attack_dont_try_to_shoot_over_nearby_units_flag = uint16_t(
        1u << _monster_attack_dont_try_to_shoot_over_nearby_units_bit),
    _monster_attack_lob_to_hit_lower_nearby_units_flag = uint16_t(
        1u << _monster_attack_lob_to_hit_lower_nearby_units_bit),
};
// A second set that starts again from 0, for monster_attack_definition::extra_flags. These are
// stored in the record too, so their order must stay as it is.
enum : int16_t {
    _monster_attack_can_be_used_against_friendlies_extra_bit,
    _monster_attack_gives_projectile_to_target_extra_bit,
    _monster_attack_player_can_interrupt_extra_bit,
    _monster_attack_vs_flying_extra_bit,
    _monster_attack_prohibited_vs_flying_extra_bit,
    _monster_attack_does_not_require_recovery_time_extra_bit,
    _monster_attack_vs_undead_extra_bit,
    _monster_attack_prohibited_vs_undead_extra_bit,
    NUMBER_OF_MONSTER_ATTACK_EXTRA_FLAGS
};
// Use these only with the attack's extra_flags. The two sets overlap in value:
// _monster_attack_vs_flying_extra_flag is 1 << 3 = 8, and in the attack's flags the same 8 is
// _monster_attack_leads_target_flag. The compiler will not catch a mix-up, as both fields are
// uint16_t.
enum : uint16_t {
    _monster_attack_can_be_used_against_friendlies_extra_flag = uint16_t(
        1u << _monster_attack_can_be_used_against_friendlies_extra_bit),
    _monster_attack_gives_projectile_to_target_extra_flag = uint16_t(
        1u << _monster_attack_gives_projectile_to_target_extra_bit),
    _monster_attack_player_can_interrupt_extra_flag = uint16_t(1u << _monster_attack_player_can_interrupt_extra_bit),
    _monster_attack_vs_flying_extra_flag = uint16_t(1u << _monster_attack_vs_flying_extra_bit),
    _monster_attack_prohibited_vs_flying_extra_flag = uint16_t(1u << _monster_attack_prohibited_vs_flying_extra_bit),
    _monster_attack_does_not_require_recovery_time_extra_flag = uint16_t(
        1u << _monster_attack_does_not_require_recovery_time_extra_bit),
    _monster_attack_vs_undead_extra_flag = uint16_t(1u << _monster_attack_vs_undead_extra_bit),
    _monster_attack_prohibited_vs_undead_extra_flag = uint16_t(1u << _monster_attack_prohibited_vs_undead_extra_bit),
};

// These counts match the widths of the fields that hold the masks: 32 bits in flags and 16 in
// hack_flags. Adding a name to either list stops the build here, since there is no bit left for
// it.
static_assert(NUMBER_OF_MONSTER_DEFINITION_FLAGS == 32 && NUMBER_OF_MONSTER_HACK_FLAGS == 16);
// Six of the eight bits of more_hack_flags are used and all sixteen of an attack's flags, so only
// the first of these two counts can grow within its field.
static_assert(NUMBER_OF_MONSTER_MORE_HACK_FLAGS == 6 && NUMBER_OF_MONSTER_ATTACK_FLAGS == 16);
// Half of the attack's 16-bit extra_flags is in use; eight more positions would fit.
static_assert(NUMBER_OF_MONSTER_ATTACK_EXTRA_FLAGS == 8);

// The definition's own extra_flags.
enum : int16_t { _monster_extra_hide_owner_name_bit, _monster_extra_dont_autoequip_initial_artifacts_bit };
// Masks 1 and 2 for monster_definition::extra_flags, a 32-bit field. The attack record has a
// 16-bit field of the same name with other meanings, so check which record is at hand before
// testing.
enum : uint32_t {
    _monster_extra_hide_owner_name_flag = 1u << _monster_extra_hide_owner_name_bit,
    _monster_extra_dont_autoequip_initial_artifacts_flag = 1u << _monster_extra_dont_autoequip_initial_artifacts_bit,
};

// An attack sequence's flags.
enum : int16_t { _sequence_normal_bit, _sequence_declinated_bit, _sequence_elevated_bit };
// The masks are 1, 2 and 4, so one sequence can carry several: normal and elevated together are 1
// | 4 = 5. Test with &, not with ==.
enum : uint16_t {
    _sequence_normal_flag = 1u << _sequence_normal_bit,
    _sequence_declinated_flag = 1u << _sequence_declinated_bit,
    _sequence_elevated_flag = 1u << _sequence_elevated_bit,
};

// Subscripts into monster_definition::sequence_indexes. The array is stored in the record, so a
// number can't be reused or moved without changing which animation existing definitions show. The
// placeholder holds slot 2, which keeps pausing_for_obstacle at 3 and the rest in place.
enum : int16_t {
    _monster_sequence_idle,
    _monster_sequence_moving,
    _monster_sequence_placeholder,
    _monster_sequence_pausing_for_obstacle,
    _monster_sequence_turning,
    _monster_sequence_blocking,
    _monster_sequence_taking_damage,
    _monster_sequence_picking_up_object,
    _monster_sequence_head_shots,
    _monster_sequence_celebration,
    _monster_sequence_transition_to_secondary_idle,
    _monster_sequence_secondary_idle,
    _monster_sequence_transition_to_primary_idle,
    _monster_sequence_running,
    _monster_sequence_ammunition_icon,
    _monster_sequence_holding_for_attack,
    _monster_sequence_taunting,
    _monster_sequence_gliding,
    _monster_sequence_propelled,
};
// Slots 0, 1, 4, 10 and 11.
inline constexpr uint32_t PRELOADED_MONSTER_SEQUENCES = 3091;
// Ties the literal to the names: 1 + 2 + 16 + 1024 + 2048 = 3091, one bit for each slot number. If
// the sequence enumeration is renumbered, the build stops here instead of the wrong sequences
// being marked.
static_assert(PRELOADED_MONSTER_SEQUENCES
    == (1u << _monster_sequence_idle | 1u << _monster_sequence_moving | 1u << _monster_sequence_turning
        | 1u << _monster_sequence_transition_to_secondary_idle | 1u << _monster_sequence_secondary_idle));

// Kinds of sound, 0 to 15. They are not subscripts into the record's sound arrays, which end at
// slot 9: _monster_sound_caused_enemy_death is 13 and would lie outside them.
enum : int16_t {
    _monster_sound_attack_order,
    _monster_sound_multiple_attack_order,
    // The reserved entries keep the numbers after them fixed. Removing this one would pull
    // _monster_sound_move_order down from 3 to 2.
    _monster_sound_reserved2,
    _monster_sound_move_order,
    _monster_sound_multiple_move_order,
    _monster_sound_selection,
    _monster_sound_multiple_selection,
    _monster_sound_hit_friendly_unit,
    _monster_sound_hit_by_friendly_unit,
    _monster_sound_attack_obstructed_by_friendly_unit,
    _monster_sound_reserved10,
    _monster_sound_attack_enemy_with_friendly_units_nearby,
    _monster_sound_reserved12,
    _monster_sound_caused_enemy_death,
    _monster_sound_caused_friendly_death,
    _monster_sound_caused_death_of_enemy_undead,
};

// The values in this and the next three enumerations are alternatives, not bits: a field holds one
// of them and is compared with ==.
enum : int16_t { _size_small, _size_man, _size_giant };
enum : int16_t {
    _monster_class_melee,
    _monster_class_missile,
    _monster_class_suicide,
    _monster_class_special,
    _monster_class_harmless,
    _monster_class_ambient_life,
    _monster_class_invisible_observer,
};
enum : int16_t { _monster_allegiance_light, _monster_allegiance_dark };
// Long range is 3 and 2 has no name, so the three names do not form a gapless range. A table
// indexed by visibility_type needs four entries, and a switch should allow for 2.
enum : int16_t { _monster_visibility_nearsighted, _monster_visibility_farsighted, _monster_visibility_long_range = 3 };

// One of up to four animations of an attack, 8 bytes with no padding. Its layout is repeated by
// the inner array of monster_attack_definition_bs_data, so the two must change together.
struct monster_attack_sequence {
    uint16_t flags; // _sequence_..._flag
    int16_t sequence_index;
    fixed_fraction skip_fraction;
    // Fills the record out to 8 bytes; the swap table passes over these two bytes unswapped.
    int16_t unused;
};
static_assert(sizeof(monster_attack_sequence) == 8);

// One attack, 64 bytes: 12 before sequences, 32 for the four sequences, 18 for the nine 2-byte
// fields from repetitions to extra_flags, and 2 for projectile_type. There is no room left, so a
// new field has to replace something or change the size.
struct monster_attack_definition {
    uint16_t flags; // _monster_attack_..._flag
    fixed_fraction miss_fraction;
    file_tag projectile_tag;
    short_world_distance minimum_range;
    short_world_distance maximum_range;
    monster_attack_sequence sequences[MAXIMUM_NUMBER_OF_SEQUENCES_PER_MONSTER_ATTACK];
    int16_t repetitions;
    short_world_distance initial_velocity_lower_bound;
    short_world_distance initial_velocity_delta;
    short_world_distance initial_velocity_error;
    int16_t recovery_time;
    int16_t recovery_time_experience_delta;
    short_world_distance velocity_improvement_with_experience;
    short_fixed mana_cost;
    uint16_t extra_flags;    // _monster_attack_..._extra_flag
    // A runtime value kept inside the stored record. It is worked out from other data, so the
    // byte-swap table leaves its two bytes as they are; don't rely on what a file holds here.
    int16_t projectile_type; // derived
};
static_assert(sizeof(monster_attack_definition) == MONSTER_ATTACK_DEFINITION_SIZE);
// Follows the fields of the attack in order. _2byte and _4byte swap one value, a plain number
// passes over that many bytes, and an array code is followed by its repeat count. The lone 2
// inside the sequence array is its unused field, the one at the end is projectile_type.
inline constexpr byte_swap_code monster_attack_definition_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte,
    _2byte, _2byte, _begin_bs_array, MAXIMUM_NUMBER_OF_SEQUENCES_PER_MONSTER_ATTACK, _2byte, _2byte, _2byte, 2,
    _end_bs_array, _begin_bs_array, 9, _2byte, _end_bs_array, 2, _end_bs_array};
// Catches a table that covers too few or too many bytes: 12 + 4 * 8 + 9 * 2 + 2 = 64. It sees only
// codes and a size, so a _2byte and a _4byte exchanged by mistake still add up; compare the order
// by hand after moving a field.
static_assert(byte_swap_codes_measure(monster_attack_definition_bs_data, sizeof(monster_attack_definition)));

// The record as it lies in the file and in memory. Stored fields come first, with a few derived
// ones among them; from offset 968 on everything is derived. Fields are arranged so that no
// padding arises, and the offsets asserted below hold them in place.
struct monster_definition {
    uint32_t flags; // _monster_..._flag
    file_tag collection_tag;
    int16_t sequence_indexes[MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SEQUENCES];
    file_tag burning_death_projectile_group_tag;
    // Takes bytes 64 and 65. The swap table's first 4 covers it and the two single-byte experience
    // fields after it, none of which is swapped.
    int16_t burning_death_projectile_group_type; // derived
    uint8_t experience_kill_bonus;
    uint8_t experience_bonus_radius;
    fixed_fraction propelled_system_shock;
    fixed_fraction damage_to_propulsion;
    // Not every slot has to be a terrain cost: the spare ones carry the behaviour bits from which
    // hack_flags and more_hack_flags are decoded. Code that treats all 16 as costs has to know
    // which slots are spare.
    int8_t terrain_costs[NUMBER_OF_TERRAIN_TYPES_PER_MONSTER]; // negative: impassable; see the skittish extra data
    // One bit for each of the 16 terrain types. Unlike the other derived fields, this one has a
    // swap entry, as a plain _2byte between the two 16-byte arrays.
    uint16_t terrain_impassability_flags;                      // derived
    short_world_distance pathfinding_radius;
    // The mark for impassable differs from the array above: here it is 0, there it is any negative
    // number. A test written for one must not be copied to the other.
    uint8_t movement_modifiers[NUMBER_OF_TERRAIN_TYPES_PER_MONSTER]; // 0: impassable
    fixed_fraction absorbed_fraction;
    short_world_distance warning_distance;
    short_world_distance critical_distance;
    short_fixed healing_fraction;
    int16_t initial_ammunition_lower_bound;
    int16_t initial_ammunition_delta;
    short_world_distance activation_distance;
    int16_t unused1;
    angle turning_speed;
    short_world_distance base_movement_speed;
    fixed_fraction left_handed_fraction;
    int16_t size; // _size_...
    file_tag object_tag;
    // How many of the four entries of attacks are in use. It has to stay within 0 to 4, because a
    // loop up to a larger count would run on into map_action_tag and the fields after it.
    int16_t number_of_attacks;
    int16_t desired_projectile_volume;
    // Stored in place, 256 bytes from offset 140 to 395. The definition's swap table passes over
    // the whole block, so each entry has to be swapped with the attack's own table.
    monster_attack_definition attacks[MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER];
    file_tag map_action_tag;
    int16_t attack_frequency_lower_bound;
    int16_t attack_frequency_delta;
    file_tag exploding_projectile_group_tag;
    // Filled in at load time, so the swap table passes over it and the file's bytes here carry no
    // meaning for it.
    uint16_t hack_flags; // derived: _monster_hack_..._flag
    int16_t maximum_ammunition_count;
    fixed_fraction hard_death_system_shock;
    fixed_fraction flinch_system_shock;
    file_tag melee_impact_projectile_group_tag;
    file_tag dying_projectile_group_tag;
    file_tag spelling_string_list_tag;
    file_tag names_string_list_tag;
    file_tag flavor_string_list_tag;
    // This byte and more_hack_flags share one 2-byte unit at offset 436 and are skipped together,
    // as single bytes have no order to swap. Widening either would shift monster_class and
    // everything behind it.
    uint8_t use_attack_frequency;
    uint8_t more_hack_flags; // derived: _monster_more_hack_..._flag
    int16_t monster_class;
    int16_t monster_allegiance;
    int16_t experience_point_value;
    // Ten 4-byte tags, offsets 444 to 483. sound_types and the derived sound_indexes have the same
    // length, so one slot number from 0 to 9 is valid in all three.
    file_tag sound_tags[MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SOUNDS];
    file_tag blocked_impact_projectile_group_tag;
    file_tag absorbed_impact_projectile_group_tag;
    file_tag ammunition_projectile_tag;
    int16_t visibility_type;
    int16_t combined_power;
    short_world_distance longest_range;
    int16_t cost;
    // Signed bytes, wide enough for the sound numbers 0 to 15. The ten of them are the plain 10 in
    // the swap table.
    int8_t sound_types[MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SOUNDS];
    int16_t enemy_experience_kill_bonus;
    file_tag entrance_projectile_group_tag;
    file_tag local_projectile_group_tag;
    file_tag special_ability_string_list_tag;
    file_tag exit_projectile_group_tag;
    short_fixed maximum_mana;
    short_fixed mana_recharge_rate;
    fixed_fraction berserk_system_shock;
    fixed_fraction berserk_vitality;
    int16_t maximum_artifacts_carried;
    int16_t unused2;
    file_tag initial_artifacts_projectile_group_tag;
    uint32_t extra_flags; // _monster_extra_..._flag
    // Room for new stored fields, offsets 552 to 967. A field added here must shorten this array
    // by its own size, and split the 416 in the swap table, so that the derived part stays at 968.
    byte unused3[416];
    // Derived.
    int16_t next_name_string_index;
    int16_t ammunition_projectile_type;
    int16_t sound_indexes[MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SOUNDS];
    int16_t spelling_string_list_index;
    int16_t names_string_list_index;
    int16_t flavor_string_list_index;
    int16_t special_ability_string_list_index;
    int16_t exploding_projectile_group_type;
    int16_t melee_impact_projectile_group_type;
    int16_t dying_projectile_group_type;
    int16_t blocked_impact_projectile_group_type;
    int16_t absorbed_impact_projectile_group_type;
    int16_t entrance_projectile_group_type;
    int16_t exit_projectile_group_type;
    int16_t local_projectile_group_type;
    int16_t collection_index;
    int16_t object_type;
    int16_t initial_artifacts_projectile_group_type;
    // Brings the derived part to 56 bytes and the whole record to 1024.
    int16_t unused4;
};
// The size alone would not notice two fields that changed places, so the asserts below also pin
// offsets at the joints between groups of fields. A failing one shows roughly where the layout has
// moved.
static_assert(sizeof(monster_definition) == MONSTER_DEFINITION_SIZE);
// 4 bytes of flags, 4 of collection_tag and 26 * 2 of sequence_indexes give 60.
static_assert(offsetof(monster_definition, burning_death_projectile_group_tag) == 60);
static_assert(offsetof(monster_definition, terrain_costs) == 72 && offsetof(monster_definition, attacks) == 140);
// 140 + 4 * 64 = 396, so this fails if the attack record or the number of attacks changes.
static_assert(offsetof(monster_definition, map_action_tag) == 396 && offsetof(monster_definition, sound_tags) == 444);
static_assert(offsetof(monster_definition, visibility_type) == 496 && offsetof(monster_definition, extra_flags) == 548);
// 552 + 416 = 968: the stored part and its spare room must end exactly here.
static_assert(offsetof(monster_definition, next_name_string_index) == 968);
// 24 derived values of 2 bytes come before it, 968 + 48 = 1016; four more, this one included,
// complete the record.
static_assert(offsetof(monster_definition, collection_index) == 1016);
// Follows monster_definition field by field, by the same rules as the attack's table. The plain
// numbers are single bytes, derived or unused fields, except for 256, which is the attacks block.
// A field that changes width or place needs the same change here, or the values behind it are
// swapped at the wrong offsets.
inline constexpr byte_swap_code monster_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _begin_bs_array,
    MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SEQUENCES, _2byte, _end_bs_array, _4byte, 4, _2byte, _2byte, 16, _2byte,
    _2byte, 16, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, 2, _2byte, _2byte, _2byte, _2byte, _4byte,
    _2byte, _2byte, 256, _4byte, _2byte, _2byte, _4byte, 2, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte,
    _4byte, 2, _2byte, _2byte, _2byte, _begin_bs_array, MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SOUNDS, _4byte,
    _end_bs_array, _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, 10, _2byte, _4byte, _4byte, _4byte, _4byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, 416, 56, _end_bs_array};
static_assert(byte_swap_codes_measure(monster_definition_bs_data, sizeof(monster_definition)));

extern definition_globals monster_definitions;

void initialize_monster_definitions();
void initialize_monster_definitions_for_new_map();
void dispose_monster_definitions_from_old_map();

// The kind's hooks.
void monster_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_monster_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
// Both defaults are handed out as pointers to const. Code that wants a variation has to copy the
// record and change the copy.
const monster_definition *get_default_monster_definition();
const monster_attack_definition *get_default_monster_attack_definition();
int32_t get_monster_definition_tag_header_user_data(const monster_definition *definition);

// A loaded definition; null for NONE, an index outside the map's or a map without definitions.
monster_definition *get_monster_definition(int16_t definition_index);

} // namespace vesk
