// monster_definitions.cpp: the 'mons' kind: its default record, its dependencies and the load-time derivations,
// among them the behaviour bits a skittish definition keeps in spare terrain-cost slots.

#include "units/monster_definitions.h"

#include <algorithm>

#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "units/units_private.h"

namespace vesk {

namespace {

// Starts from a zeroed record, so a field not named here is 0. It runs during static
// initialisation, before main, to fill the constant below.
monster_attack_definition make_default_monster_attack_definition()
{
    monster_attack_definition attack = {};
    // NONE is the empty reference: resolve_unit_kind_reference returns NONE for it without
    // reporting a failure.
    attack.projectile_tag = tag(NONE);
    attack.minimum_range = 512;
    attack.maximum_range = 512;
    for (monster_attack_sequence &sequence : attack.sequences) {
        sequence.flags = _sequence_normal_flag;
        sequence.sequence_index = NONE;
    }
    attack.repetitions = 1;
    attack.initial_velocity_lower_bound = 25;
    attack.recovery_time = 30;
    attack.recovery_time_experience_delta = 3;
    return attack;
}

// Must stay above default_monster_definition. Globals in one source file are initialised from top
// to bottom, and the monster default copies this record into its attack slots; in the other order
// it would copy zeroes.
const monster_attack_definition default_monster_attack_definition = make_default_monster_attack_definition();

// Terrain costs are not set here and so stay 0, which terrain_impassability does not count as
// costly.
monster_definition make_default_monster_definition()
{
    monster_definition definition = {};
    definition.collection_tag = tag(NONE);
    definition.object_tag = tag(NONE);
    definition.map_action_tag = tag(NONE);
    for (file_tag *group :
        {&definition.exploding_projectile_group_tag, &definition.melee_impact_projectile_group_tag,
            &definition.dying_projectile_group_tag, &definition.blocked_impact_projectile_group_tag,
            &definition.absorbed_impact_projectile_group_tag, &definition.local_projectile_group_tag,
            &definition.spelling_string_list_tag, &definition.names_string_list_tag, &definition.flavor_string_list_tag,
            &definition.special_ability_string_list_tag, &definition.ammunition_projectile_tag}) {
        *group = tag(NONE);
    }
    // These three references use 0 for empty. Step 12 of the post-process resolves them with
    // zero_is_none set, so 0 there means no reference instead of a tag to look up.
    definition.burning_death_projectile_group_tag = 0;
    definition.exit_projectile_group_tag = 0;
    definition.initial_artifacts_projectile_group_tag = 0;
    definition.entrance_projectile_group_tag = tag(-2);
    for (int16_t &sequence : definition.sequence_indexes) sequence = NONE;
    // Only a modifier of 0 makes a terrain impassable in terrain_impassability, so with 255
    // everywhere the default unit is barred from no terrain.
    for (uint8_t &modifier : definition.movement_modifiers) modifier = 255;
    for (file_tag &sound : definition.sound_tags) sound = tag(NONE);
    for (int8_t &type : definition.sound_types) type = NONE;
    // Fills every attack slot, not just those in use, because step 13 of the post-process scans
    // the whole array whatever number_of_attacks says.
    for (monster_attack_definition &attack : definition.attacks) attack = default_monster_attack_definition;
    definition.pathfinding_radius = 51;
    definition.warning_distance = 1024;
    definition.critical_distance = 6144;
    definition.healing_fraction = 204;
    definition.activation_distance = 2048;
    definition.turning_speed = 546;
    definition.base_movement_speed = 25;
    definition.left_handed_fraction = 32768;
    definition.size = _size_man;
    definition.desired_projectile_volume = NONE;
    definition.attack_frequency_lower_bound = 30;
    definition.hard_death_system_shock = 32768;
    definition.flinch_system_shock = 6553;
    definition.experience_point_value = 1;
    definition.cost = 1;
    definition.maximum_artifacts_carried = NONE;
    return definition;
}

// Its address goes into monster_definitions below and is handed out by
// get_default_monster_definition, so this one constant serves both.
const monster_definition default_monster_definition = make_default_monster_definition();

// Bits of a terrain-cost slot moved to other bit positions: pairs of (from, to).
template <size_t n> uint32_t moved_bits(uint8_t slot, const int (&pairs)[n][2])
{
    // A slot bit that no pair names is dropped, and the result holds only target positions.
    uint32_t bits = 0;
    for (const auto &pair : pairs) {
        if (slot & (1u << pair[0])) bits |= 1u << pair[1];
    }
    return bits;
}

// Step 9 of the post-process: a skittish definition's extra data in terrain-cost slots 4, 6 and 7.
void decode_terrain_cost_extra_data(monster_definition *definition)
{
    // As a signed cost this byte is -1, a genuine negative cost that terrain_impassability counts
    // as costly. A slot holding it is therefore taken as terrain data and not decoded as flags.
    constexpr int8_t SKIPPED_SLOT = int8_t(0xFF);
    // A definition that ignores terrain costs has no need of -1 as a cost, so for it 0xFF is
    // decoded like any other byte, with all eight bits set.
    bool always_read = definition->flags & _monster_ignores_terrain_costs_for_impassability_flag;
    auto readable = [&](int slot) { return always_read || definition->terrain_costs[slot] != SKIPPED_SLOT; };
    if (readable(6)) {
        uint8_t slot = uint8_t(definition->terrain_costs[6]);
        // The low seven bits land unchanged in bits 0 to 6 of hack_flags. Bit 7 is handled
        // separately below.
        uint16_t bits = uint16_t(slot & 0x7F);
        // Without a running sequence the charge bit is dropped from the slot's bits before they
        // are merged.
        if (definition->sequence_indexes[_monster_sequence_running] == NONE)
            bits &= ~_monster_hack_unit_can_charge_flag;
        // The top bit does two things: it overrides the visibility type stored in the record and
        // sets the matching flag. A slot of 0x81 gives long range visibility plus bit 0.
        if (slot & 0x80) {
            definition->visibility_type = _monster_visibility_long_range;
            bits |= _monster_hack_has_long_range_eyesight_flag;
        }
        // Merged with OR, because step 8 may already have set a bit in hack_flags.
        definition->hack_flags |= bits;
    }
    // Slot 7 supplies the high byte: 0x05 becomes 0x0500. The cast to uint8_t comes first so that
    // a negative cost is not sign-extended before the shift.
    if (readable(7)) definition->hack_flags |= uint16_t(uint8_t(definition->terrain_costs[7]) << 8);
    if (readable(4)) {
        // Worked case: a slot of 0x84 has bits 7 and 2 set, which move to bits 2 and 3 and give
        // 0x0C. Bits 4 to 6 of the slot are ignored.
        constexpr int pairs[][2] = {{0, 0}, {1, 1}, {7, 2}, {2, 3}, {3, 4}};
        definition->more_hack_flags |= uint8_t(moved_bits(uint8_t(definition->terrain_costs[4]), pairs));
    }
    // Clears the slots so that step 11 does not take flag bytes of 0x80 and up for negative costs.
    // The test is on the merged flags, so a bit set in step 8 is enough to clear both slots, even
    // one skipped as -1.
    if (definition->hack_flags) definition->terrain_costs[6] = definition->terrain_costs[7] = 0;
    if (definition->more_hack_flags) {
        // Under rules above GAMEPLAY_VERSION_151 only a positive slot 4 is cleared. A slot of
        // 0x81, which is -127, then yields its flags and also stays a negative cost that can bar
        // the terrain; under older rules it becomes 0.
        if (!gameplay_version_above(GAMEPLAY_VERSION_151) || definition->terrain_costs[4] > 0)
            definition->terrain_costs[4] = 0;
    }
}

// Builds a mask with bit t set when terrain t is barred to the unit. The rule depends on the
// gameplay version, so the same record can give different masks under different versions, and
// changing an older branch would change how games under those rules play out.
uint16_t terrain_impassability(const monster_definition *definition)
{
    bool respects_costs = !(definition->flags & _monster_ignores_terrain_costs_for_impassability_flag);
    uint16_t flags = 0;
    for (int t = 0; t < NUMBER_OF_TERRAIN_TYPES_PER_MONSTER; ++t) {
        bool costly = definition->terrain_costs[t] < 0;
        bool still = definition->movement_modifiers[t] == 0;
        bool impassable;
        // Newest rule: a negative cost counts only if the definition respects costs, while a zero
        // movement modifier bars the terrain regardless.
        if (gameplay_version_above(GAMEPLAY_VERSION_170)) impassable = (respects_costs && costly) || still;
        else if (gameplay_version_above(GAMEPLAY_VERSION_130)) impassable = costly || still;
        else impassable = costly;
        // The mask is 16 bits wide, so a terrain index above 15 would be lost in the cast. A
        // barred terrain 3 adds 0x0008.
        if (impassable) flags |= uint16_t(1u << t);
    }
    return flags;
}

} // namespace

// Turns a tag into an index, and keeps an absent reference apart from a broken one. Both return
// NONE, but only a failed lookup clears *resolved. The flag is never set to true here, so the
// caller must start it at true and can then make many calls before testing it once.
int16_t resolve_unit_kind_reference(tag group, file_tag subgroup, bool *resolved, bool zero_is_none)
{
    if (subgroup == tag(NONE) || (zero_is_none && subgroup == 0)) return NONE;
    definition_globals *kind = find_definition_globals(group);
    // A kind that is not registered, or whose count is NONE, also gives NONE without counting as a
    // failure.
    if (!kind || kind->count == NONE) return NONE;
    // A string list is text, read by its own loader: it has no stored record to swap.
    int16_t index = group == STRING_LIST_GROUP_TAG ? string_list_tag_to_string_index(subgroup)
                                                   : try_definition_tag_to_index(kind, subgroup, true, false);
    if (index == NONE) *resolved = false;
    return index;
}

// The entries are positional and must follow the field order of definition_globals. They tie the
// kind to its dependency and post-process procedures, its default record and its byte-swap data.
definition_globals monster_definitions = {"monster", MONSTER_DEFINITION_GROUP_TAG, MONSTER_DEFINITION_VERSION_NUMBER,
    MAXIMUM_MONSTER_DEFINITIONS_PER_MAP, MONSTER_DEFINITION_SIZE, monster_definition_dependencies,
    postprocess_monster_definition, nullptr, &default_monster_definition, monster_definition_bs_data,
    DEFINITION_GLOBALS_VERSION_CODE};

// Started once per process; the tests start the units again for each of their fixtures.
void initialize_monster_definitions()
{
    if (!monster_definitions.definitions) initialize_definitions(&monster_definitions);
}

void initialize_monster_definitions_for_new_map()
{
    initialize_definitions_for_new_map(&monster_definitions);
}

void dispose_monster_definitions_from_old_map()
{
    dispose_definitions_from_old_map(&monster_definitions);
}

// Reports each tag with the address of its index field. It covers fewer references than step 12 of
// the post-process resolves: sounds and ammunition, for example, are not reported here.
void monster_definition_dependencies(definition_globals *, int32_t, void *data,
    report_definition_dependency_proc report)
{
    auto *definition = static_cast<monster_definition *>(data);
    report(COLLECTION_GROUP_TAG, definition->collection_tag, &definition->collection_index, 0);
    report(OBJECT_GROUP_TAG, definition->object_tag, &definition->object_type, 0);
    // Does not rely on the post-process having checked the count. An out-of-range value is
    // clamped, so the loop cannot run past the attack array or below zero.
    int16_t attacks = std::clamp<int16_t>(definition->number_of_attacks, 0, MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER);
    for (int16_t i = 0; i < attacks; ++i) {
        monster_attack_definition *attack = &definition->attacks[i];
        report(PROJECTILE_GROUP_TAG, attack->projectile_tag, &attack->projectile_type, 0);
        // Step 4 of the post-process zeroes more_hack_flags, so a bit set here before that step is
        // lost.
        if (attack->maximum_range >= FLYING_ATTACK_RANGE)
            definition->more_hack_flags |= _monster_more_hack_can_target_flying_flag;
    }
    report(PROJECTILE_GROUP_GROUP_TAG, definition->exploding_projectile_group_tag,
        &definition->exploding_projectile_group_type, _dependency_optional_flag);
    report(PROJECTILE_GROUP_GROUP_TAG, definition->dying_projectile_group_tag, &definition->dying_projectile_group_type,
        _dependency_optional_flag);
    report(PROJECTILE_GROUP_GROUP_TAG, definition->melee_impact_projectile_group_tag,
        &definition->melee_impact_projectile_group_type, _dependency_optional_flag);
    report(PROJECTILE_GROUP_GROUP_TAG, definition->burning_death_projectile_group_tag,
        &definition->burning_death_projectile_group_type, _dependency_optional_flag);
    report(STRING_LIST_GROUP_TAG, definition->spelling_string_list_tag, &definition->spelling_string_list_index,
        _dependency_optional_flag);
    report(STRING_LIST_GROUP_TAG, definition->names_string_list_tag, &definition->names_string_list_index,
        _dependency_optional_flag);
    report(STRING_LIST_GROUP_TAG, definition->flavor_string_list_tag, &definition->flavor_string_list_index,
        _dependency_optional_flag);
}

// Checks and completes one loaded record in place; false means the record is unusable. The order
// of the steps matters: attacks are swapped before they are read, flag words are cleared before
// steps 8 and 9 add to them, and step 9 must come before steps 10 and 11, which use its results. A
// failure leaves the record partly changed, and an option set in step 2 stays set.
bool postprocess_monster_definition(definition_globals *, int16_t, int32_t, void *data)
{
    auto *definition = static_cast<monster_definition *>(data);
    // A copy taken before step 2 can add the captains option, so that bit may be missing from it.
    // The later tests on it are for other options.
    const uint32_t O = game_.option_flags;
    // Counts that index the record are checked before anything reads through them.
    if (definition->number_of_attacks < 0 || definition->number_of_attacks > MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER
        || definition->visibility_type < NONE || definition->visibility_type > _monster_visibility_long_range) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "monster has %d attacks (0 to %d) and visibility %d",
            int(definition->number_of_attacks), MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER,
            int(definition->visibility_type));
        return false;
    }
    // 1.
    bool resolved = true;
    definition->collection_index = resolve_unit_kind_reference(COLLECTION_GROUP_TAG, definition->collection_tag,
        &resolved);
    definition->object_type = resolve_unit_kind_reference(OBJECT_GROUP_TAG, definition->object_tag, &resolved);
    // Both references are required. An empty one does not clear resolved, so the indexes
    // themselves are tested.
    if (definition->collection_index == NONE || definition->object_type == NONE) return false;
    definition->next_name_string_index = NONE;
    // 2.
    if (definition->flags & _monster_is_captain_flag) game_.option_flags |= _game_option_has_captains_flag;
    // 3.
    byte_swap_data("monster attack", definition->attacks, MONSTER_ATTACK_DEFINITION_SIZE,
        MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER, monster_attack_definition_bs_data);
    // 4.
    definition->hack_flags = 0;
    // Both words are derived at load. Steps 8 and 9 only OR bits in, so any value stored in the
    // record would otherwise survive.
    definition->more_hack_flags = 0;
    // 5.
    if (game_.type == _game_type_networked && !(O & _game_option_cooperative_flag)
        && definition->monster_class != _monster_class_harmless
        && definition->monster_class != _monster_class_ambient_life) {
        definition->flags &= ~_monster_does_not_respect_visibility_flag;
    }
    // 6.
    if (definition->flags & _monster_carries_multiple_artifacts_flag) {
        definition->maximum_artifacts_carried = std::min(definition->maximum_artifacts_carried,
            MAXIMUM_ARTIFACTS_CARRIED);
        // Afterwards a definition that still has the flag has a positive capacity no larger than
        // MAXIMUM_ARTIFACTS_CARRIED.
        if (definition->maximum_artifacts_carried <= 0) definition->flags &= ~_monster_carries_multiple_artifacts_flag;
    }
    // 7.
    if (definition->use_attack_frequency && definition->attack_frequency_lower_bound <= 0
        && definition->attack_frequency_delta <= 0) {
        // With neither a positive lower bound nor a positive delta there is no interval to use, so
        // the feature is switched off.
        definition->use_attack_frequency = false;
    } else {
        // Also reached when attack frequency is not in use. The delta is raised to at least the
        // lower bound: the default bound of 30 with a delta of 0 gives a delta of 30.
        definition->attack_frequency_delta = std::max(definition->attack_frequency_delta,
            definition->attack_frequency_lower_bound);
    }
    // 8.
    bool first_rules = O & _game_option_uses_krv_flag;
    if (first_rules && definition->monster_class == _monster_class_missile) {
        definition->more_hack_flags |= _monster_more_hack_shift_click_targets_group_flag
            | _monster_more_hack_walks_around_blockage_flag;
    }
    if (first_rules || (O & _game_option_uses_anticlump_flag)) {
        // A reference, so the changes below write straight into the record.
        short_world_distance &radius = definition->pathfinding_radius;
        if (definition->monster_class != _monster_class_melee) {
            // Widens small radii by a third in integer arithmetic: the default 51 becomes 68 and
            // 99 becomes 132, while 100 and above stay as they are.
            if (radius <= 99) radius = short_world_distance(radius + radius / 3);
        } else if (radius <= 99) {
            // The two melee cases are one else-if chain tested on the original radius. A radius of
            // 80 becomes 162 and stops there, 120 becomes 200, and 155 or more is unchanged.
            radius = 162;
        } else if (radius <= 154) {
            radius = 200;
        }
        if (first_rules) {
            // Takes off a tenth, rounded down: the default 25 becomes 23, and a speed below 10
            // does not change.
            definition->base_movement_speed = short_world_distance(
                definition->base_movement_speed - definition->base_movement_speed / 10);
        }
        definition->more_hack_flags |= _monster_more_hack_walks_around_blockage_flag
            | _monster_more_hack_responds_to_enemies_flag;
        definition->hack_flags |= _monster_hack_chases_enemy_during_recovery_flag;
    }
    // 9.
    if (definition->flags & _monster_is_skittish_flag) decode_terrain_cost_extra_data(definition);
    // 10.
    const int16_t collection = definition->collection_index;
    // The idle sequence is the reference whose collision rectangle the others are matched to in
    // steps 10 and 13. If it is NONE, no matching takes place.
    const int16_t idle = definition->sequence_indexes[_monster_sequence_idle];
    // Read only after step 9, since the bit comes from the decoded terrain-cost slots. Taken
    // earlier it would still be clear from step 4.
    const bool resizable = definition->hack_flags & _monster_hack_resizable_selection_box_flag;
    for (int16_t i = 0; i < definition->number_of_attacks; ++i) {
        monster_attack_definition *attack = &definition->attacks[i];
        attack->projectile_type = resolve_unit_kind_reference(PROJECTILE_GROUP_TAG, attack->projectile_tag, &resolved);
        // An empty projectile reference passes, because only a failed lookup clears resolved.
        if (!resolved) return false;
        for (const monster_attack_sequence &sequence : attack->sequences) {
            if (!verify_sequence_index(collection, sequence.sequence_index)) return false;
            // With a resizable box, attack sequences keep their own rectangles. Otherwise each is
            // matched to idle, so the unit's box does not change as it attacks.
            if (!resizable && sequence.sequence_index != NONE && idle != NONE)
                equalize_sequence_collision_rectangles(collection, idle, sequence.sequence_index);
        }
    }
    // 11.
    definition->terrain_impassability_flags = terrain_impassability(definition);
    // 12.
    const struct {
        tag group;
        file_tag *subgroup;
        int16_t *index;
        // True where 0 as well as NONE means no reference. In the other rows a tag of 0 is looked
        // up, and a failed lookup rejects the record.
        bool zero_is_none;
    } references[] = {
        {PROJECTILE_GROUP_GROUP_TAG, &definition->exploding_projectile_group_tag,
            &definition->exploding_projectile_group_type, false},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->dying_projectile_group_tag, &definition->dying_projectile_group_type,
            false},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->burning_death_projectile_group_tag,
            &definition->burning_death_projectile_group_type, true},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->melee_impact_projectile_group_tag,
            &definition->melee_impact_projectile_group_type, false},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->absorbed_impact_projectile_group_tag,
            &definition->absorbed_impact_projectile_group_type, false},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->blocked_impact_projectile_group_tag,
            &definition->blocked_impact_projectile_group_type, false},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->entrance_projectile_group_tag,
            &definition->entrance_projectile_group_type, true},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->exit_projectile_group_tag, &definition->exit_projectile_group_type,
            true},
        {PROJECTILE_GROUP_GROUP_TAG, &definition->initial_artifacts_projectile_group_tag,
            &definition->initial_artifacts_projectile_group_type, true},
        {PROJECTILE_GROUP_TAG, &definition->ammunition_projectile_tag, &definition->ammunition_projectile_type, false},
        {STRING_LIST_GROUP_TAG, &definition->spelling_string_list_tag, &definition->spelling_string_list_index, false},
        {STRING_LIST_GROUP_TAG, &definition->special_ability_string_list_tag,
            &definition->special_ability_string_list_index, true},
        {STRING_LIST_GROUP_TAG, &definition->names_string_list_tag, &definition->names_string_list_index, false},
        {STRING_LIST_GROUP_TAG, &definition->flavor_string_list_tag, &definition->flavor_string_list_index, false},
        {LOCAL_PROJECTILE_GROUP_GROUP_TAG, &definition->local_projectile_group_tag,
            &definition->local_projectile_group_type, true},
    };
    // Failures accumulate in resolved and are tested once after the sounds, so the remaining
    // indexes are still filled in after one lookup fails.
    for (const auto &reference : references) {
        *reference.index = resolve_unit_kind_reference(reference.group, *reference.subgroup, &resolved,
            reference.zero_is_none);
    }
    for (int i = 0; i < MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SOUNDS; ++i)
        definition->sound_indexes[i] = resolve_unit_kind_reference(SOUND_GROUP_TAG, definition->sound_tags[i],
            &resolved);
    if (!resolved) return false;
    // 13. With a resizable box the taunt keeps its own rectangle, and so does each slot whose number (not its
    // sequence) some attack sequence names.
    for (int16_t j = 0; j < NUMBER_OF_MONSTER_DEFINITION_SEQUENCES; ++j) {
        // Every slot is verified before this step changes a rectangle, so a bad sequence in a late
        // slot does not leave the earlier ones already matched.
        if (!verify_sequence_index(collection, definition->sequence_indexes[j])) return false;
    }
    // Slot 0 has been verified above but is left out of the matching.
    for (int16_t j = 1; j < NUMBER_OF_MONSTER_DEFINITION_SEQUENCES; ++j) {
        int16_t sequence = definition->sequence_indexes[j];
        if (sequence == NONE || idle == NONE) continue;
        if (resizable) {
            if (j == _monster_sequence_taunting) continue;
            bool named_by_attack = false;
            // Looks at the whole attack array, including entries beyond number_of_attacks, which
            // is possible because step 3 swapped them all.
            for (const monster_attack_definition &attack : definition->attacks) {
                // An attack sequence with index 5 exempts slot 5, whatever sequence that slot
                // holds.
                for (const monster_attack_sequence &attack_sequence : attack.sequences)
                    named_by_attack = named_by_attack || attack_sequence.sequence_index == j;
            }
            if (named_by_attack) continue;
        }
        equalize_sequence_collision_rectangles(collection, idle, sequence);
    }
    return true;
}

// Returns the address of the shared constant, which lasts as long as the process and must not be
// freed.
const monster_definition *get_default_monster_definition()
{
    return &default_monster_definition;
}

const monster_attack_definition *get_default_monster_attack_definition()
{
    return &default_monster_attack_definition;
}

// The record is not consulted: the answer is NONE for every definition.
int32_t get_monster_definition_tag_header_user_data(const monster_definition *)
{
    return NONE;
}

// Returns null for an index below 0 or not below the current count, so callers must test the
// result before using it. The pointer refers to the loaded record itself, and a write through it
// affects everyone who uses that definition.
monster_definition *get_monster_definition(int16_t definition_index)
{
    // Checked quietly: an index from a unit or a film may name no loaded definition, which is no fault here.
    if (definition_index < 0 || definition_index >= monster_definitions.count) return nullptr;
    return static_cast<monster_definition *>(try_and_get_definition(&monster_definitions, definition_index));
}

} // namespace vesk
