// action_list_action_proc.cpp: "acli": switches lists of actions on and off, all of them, one, or each by a chance.

#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"

namespace vesk {

namespace {

// Runs one pass of a list action: it reads the identifiers to switch on, applies them, then does
// the same for those to switch off. Activation has three modes: a single entry (from a random
// start or from the first), each entry by its own chance, or all at once. Deactivation has only
// the last two. Since activation comes first, an action named in both lists is activated and then
// deactivated in the same pass. The succeeded flag in the result tells whether the pass switched
// something.
constexpr int32_t MAXIMUM_ACTION_IDENTIFIERS_PER_LIST = 32;

constexpr field_tag _action_list_field_name_activate_actions = make_tag("acti");
constexpr field_tag _action_list_field_name_random_flag = make_tag("rand");
constexpr field_tag _action_list_field_name_only_one_flag = make_tag("only");
constexpr field_tag _action_list_field_name_activate_chance = make_tag("acch");
constexpr field_tag _action_list_field_name_deactivate_actions = make_tag("deac");
constexpr field_tag _action_list_field_name_deactivate_chance = make_tag("dech");

// Whether the action has a chance parameter with one chance per list entry.
bool has_chance_per_entry(int16_t action_index, field_tag field_name, int32_t count)
{
    map_action_parameter parameter;
    // The counts must match exactly. Two chances for three entries count as no chances at all, and
    // all three entries are then switched without a roll.
    return get_map_action_parameter(&parameter, action_index, 0, field_name, _parameter_fixed)
        && parameter.count == count;
}

int32_t chance_at(int16_t action_index, field_tag field_name, int32_t position)
{
    int32_t chance = 0;
    get_indexed_long_integer_parameter(action_index, field_name, _parameter_fixed, &chance, position);
    return chance;
}

// A live action that can still be activated.
bool can_be_activated(int16_t target)
{
    if (target == NONE) return false;
    const map_action *action = get_map_action(target);
    // Both flags together rule an action out. One that has run but may repeat still passes, and so
    // does a once-only action that has not run yet.
    return action
        && !((action->flags & _map_action_has_been_activated_flag)
            && (action->flags & _map_action_activates_only_once_flag));
}

} // namespace

uint32_t action_list_action_proc(int16_t action_index)
{
    int16_t activations[MAXIMUM_ACTION_IDENTIFIERS_PER_LIST];
    int32_t activation_count = get_combined_map_action_parameter(action_index, _action_list_field_name_activate_actions,
        _parameter_action_identifier, activations, MAXIMUM_ACTION_IDENTIFIERS_PER_LIST);
    bool activated = false;
    bool activation_chances = has_chance_per_entry(action_index, _action_list_field_name_activate_chance,
        activation_count);
    int32_t roll = 0;

    if (activation_count > 0) {
        bool random = map_action_has_flag(action_index, _action_list_field_name_random_flag);
        if (random || map_action_has_flag(action_index, _action_list_field_name_only_one_flag)) {
            // The random flag wins when both flags are set, and only then is a number drawn here.
            // A draw of 70000 is masked to 4464, which with 5 entries starts at position 4.
            int32_t start = random ? int32_t((vesk_random() & 65535) % uint32_t(activation_count)) : 0;
            int32_t position = start;
            // Tries each entry at most once and wraps at the end: 4 entries from position 2 go 2,
            // 3, 0, 1. The test must come last, because position equals start on entry.
            do {
                int16_t target = action_identifier_to_action_index(activations[position]);
                if (can_be_activated(target)) {
                    if (!activation_chances) {
                        activate_map_action(target);
                        map_action_debug(action_index, "Activating single action");
                        activated = true;
                    } else {
                        int32_t chance = chance_at(action_index, _action_list_field_name_activate_chance, position);
                        // Only an entry that can be activated is rolled for. A failed roll moves
                        // on to the next entry, so the pass may end with none activated.
                        if (roll_map_action_chance(chance, &roll)) {
                            activate_map_action(target);
                            map_action_debug(action_index, "%d<%d, Activating single action", (int)roll,
                                (int)int16_t(chance >> 8));
                            activated = true;
                        }
                    }
                }
                position = (position + 1) % activation_count;
            } while (!activated && position != start);
        } else if (activation_chances) {
            for (int32_t position = 0; position < activation_count; ++position) {
                int32_t chance = chance_at(action_index, _action_list_field_name_activate_chance, position);
                // Here each entry is rolled on its own, before its identifier is resolved, and
                // can_be_activated is not consulted.
                if (!roll_map_action_chance(chance, &roll)) continue;
                int16_t target = action_identifier_to_action_index(activations[position]);
                activate_map_action(target);
                map_action_debug(action_index, "%d<%d, Activating action", (int)roll, (int)int16_t(chance >> 8));
                activated = activated || target != NONE;
            }
        } else {
            map_action_debug(action_index, "Activating all actions");
            call_function_with_action_identifiers(activate_map_action, activations, activation_count);
            activated = true;
        }
    }

    int16_t deactivations[MAXIMUM_ACTION_IDENTIFIERS_PER_LIST];
    int32_t deactivation_count = get_combined_map_action_parameter(action_index,
        _action_list_field_name_deactivate_actions, _parameter_action_identifier, deactivations,
        MAXIMUM_ACTION_IDENTIFIERS_PER_LIST);
    // With nothing to switch off, the result rests on the activation half alone.
    if (deactivation_count == 0) return activated ? uint32_t(_map_action_proc_succeeded_flag) : 0u;
    if (has_chance_per_entry(action_index, _action_list_field_name_deactivate_chance, deactivation_count)) {
        bool deactivated = false;
        for (int32_t position = 0; position < deactivation_count; ++position) {
            int32_t chance = chance_at(action_index, _action_list_field_name_deactivate_chance, position);
            if (!roll_map_action_chance(chance, &roll)) continue;
            int16_t target = action_identifier_to_action_index(deactivations[position]);
            deactivate_map_action(target);
            map_action_debug(action_index, "%d<%d, Deactivating action", (int)roll, (int)int16_t(chance >> 8));
            // An identifier that resolves to NONE does not count towards success, even when its
            // roll succeeded.
            deactivated = deactivated || target != NONE;
        }
        return activated || deactivated ? uint32_t(_map_action_proc_succeeded_flag) : 0u;
    }
    map_action_debug(action_index, "Deactivating all actions");
    call_function_with_action_identifiers(deactivate_map_action, deactivations, deactivation_count);
    return _map_action_proc_succeeded_flag;
}

} // namespace vesk
