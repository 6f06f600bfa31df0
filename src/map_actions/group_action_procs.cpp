// group_action_procs.cpp: groups ("grou") run their state actions in turn; a guard state ("guar") holds a point and
// charges when enemies come near; a split-up state ("spup") shares the group's living units out among new groups.
//
// Everything a group remembers lives in its parameters: each run reads them, re-plans from the spatial groups built
// for this pass, and writes back. A state stops the states behind it only by writing a nonzero "subs" into its
// owner group.

#include <algorithm>
#include <cstring>

#include "map_actions/attack_ai.h"
#include "map_actions/band_action_procs.h"
#include "map_actions/map_actions_private.h"
#include "units/alliances.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {

namespace {

// Runs a group's state actions and turns their decisions into orders for monsters.
// group_action_proc hands its identifier to a state before triggering it, so the state can follow
// "owgr" back to the group's "subj" for its units. The guard state asks guard_rule_attacks for a
// verdict, orders an attack or triggers a guard action, and remembers the mode. The split-up state
// builds child groups and installs them as the owner's states through set_group_action_state.
// "subs" has two meanings: in a group a nonzero value ends the run, in a guard state it is the
// current mode.
constexpr action_tag GROUP_TAG = make_tag("grou");
constexpr field_tag _field_subjects = make_tag("subj");
constexpr field_tag _field_states = make_tag("stat");
constexpr field_tag _field_substate = make_tag("subs");
constexpr field_tag _field_owner_group = make_tag("owgr");
constexpr field_tag _field_guard_point = make_tag("poin");
constexpr field_tag _field_radii = make_tag("radi");
constexpr field_tag _field_state_actions = make_tag("acti");
constexpr field_tag _field_inhibitors = make_tag("inhi");
constexpr field_tag _field_reset = make_tag("rese");
constexpr field_tag _field_thresholds = make_tag("thre");
constexpr field_tag _field_setups = make_tag("setu");
constexpr field_tag _field_children = make_tag("chil");
constexpr field_tag _field_decision_point = make_tag("deci");
constexpr field_tag _field_count = make_tag("coun");
constexpr field_tag _field_initial_states = make_tag("init");

// The values 0 and 1 double as element numbers in the guard state's "acti" list, so they can't be
// renumbered alone. -1 matches neither mode, which makes the next guard run see a change and issue
// an order.
enum : int32_t { _substate_none = -1, _substate_guarding, _substate_attacking, NUMBER_OF_GUARD_GROUP_SUBSTATES };

constexpr int32_t MAXIMUM_LISTED_ACTIONS = 64;
constexpr int32_t MAXIMUM_THRESHOLDS = 64;

// The cap depends on the gameplay version, while the buffers filled under it are sized by
// MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND. The older limit must therefore not exceed that
// constant.
int32_t group_unit_limit()
{
    return gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND
                                                        : MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13;
}

// The caller picks the value for an absent field, which keeps "not stored" apart from a stored
// zero. Both readers of "subs" pass -1 for this reason.
int32_t read_integer_or(int16_t action_index, field_tag field_name, int32_t missing)
{
    int32_t value;
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, &value, 0) ? value
                                                                                                       : missing;
}

void write_integer(int16_t action_index, field_tag field_name, int32_t value)
{
    set_unique_map_action_parameter(action_index, field_name, _parameter_integer, 1, &value);
}

// NONE stands both for a missing parameter and for an identifier that no longer resolves to an
// action, so callers need one test for the two cases.
int16_t live_action_named(int16_t action_index, field_tag field_name, int32_t element = 0)
{
    int16_t identifier;
    if (!get_indexed_short_integer_parameter(action_index, field_name, _parameter_action_identifier, &identifier,
            element))
        return NONE;
    return action_identifier_to_action_index(identifier);
}

// The elements of the first parameter of that name and type, links followed; false when there is none.
bool read_elements(int16_t action_index, field_tag field_name, int16_t type, uint32_t flags, void *data,
    int32_t maximum, int32_t *count)
{
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, flags, field_name, type)) return false;
    const void *elements = extract_parameter_array_address(&parameter);
    // Elements past the caller's buffer are dropped without failing. An empty list succeeds with a
    // count of 0 and nothing copied; on failure *count keeps its old value, so callers must test
    // the result first.
    int32_t n = std::clamp<int32_t>(parameter.count, 0, maximum);
    if (n > 0 && !elements) return false;
    if (n > 0) memcpy(data, elements, size_t(get_parameter_size(type, n, false)));
    *count = n;
    return true;
}

const object_data *unit_object(int16_t monster_index)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    return monster ? try_and_get_object_data(monster->object_index) : nullptr;
}

} // namespace

// Measures from the guard point to the edge of the nearest hostile group and decides by bands:
// inside the inner radius it attacks, at or past the outer radius it doesn't, and between them it
// depends on the current mode and a random roll. *confirmed ends up equal to the result; the guard
// state uses it to repeat an attack order although its mode hasn't changed.
bool guard_rule_attacks(const world_point2d *point, int16_t team_index, world_distance inner_radius,
    world_distance outer_radius, bool was_attacking, bool *confirmed)
{
    *confirmed = false;
    const spatial_group *nearest = nullptr;
    world_distance smallest = 0;
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (group->team_index == team_index || teams_are_allied(team_index, group->team_index)) continue;
        // The edge distance goes negative when the guard point lies inside the group's radius. A
        // large group can thus count as nearer than a small one whose center is closer.
        const world_distance edge = distance2d(point, &group->center) - group->radius;
        if (!nearest || edge < smallest) {
            nearest = group;
            smallest = edge;
        }
    }
    if (!nearest || smallest >= outer_radius) return false;
    const int32_t excess = smallest - inner_radius;
    if (excess < 0) return *confirmed = true;
    // However wide the gap between the radii, an enemy this far past the inner radius is ignored,
    // even by a group that is already attacking.
    if (excess > MAXIMUM_PROXIMITY_TO_INNER_RADIUS - 1) return false;
    // A group already attacking skips the roll, so it doesn't flicker between attack and guard
    // while an enemy lingers between the radii.
    if (was_attacking) return *confirmed = true;
    // excess >= 0 and below outer - inner here, so the radii differ.
    const int32_t chance = 16384 + wrapping_quotient32(excess * 16384, inner_radius - outer_radius);
    return *confirmed = int32_t(vesk_random()) < chance;
}

uint32_t group_action_proc(int16_t action_index)
{
    // Clearing "subs" first undoes a stop left by the previous run or by set_group_action_state;
    // without it no state would be triggered again.
    write_integer(action_index, _field_substate, 0);
    // The loop walks a local copy, so a state that replaces the group's list while it runs doesn't
    // disturb the iteration.
    int16_t states[MAXIMUM_NUMBER_OF_GROUP_STATES];
    const int32_t count = get_combined_map_action_parameter(action_index, _field_states, _parameter_action_identifier,
        states, MAXIMUM_NUMBER_OF_GROUP_STATES);
    const int16_t identifier = get_map_action_identifier(action_index);
    for (int32_t k = 0; k < count; ++k) {
        // A missing "subs" reads as -1 and stops the run like any other nonzero value. The
        // split-up state relies on this test: installing the children writes -1 here, and the rest
        // of the old list is skipped.
        if (read_integer_or(action_index, _field_substate, _substate_none) != 0) continue;
        const int16_t state = action_identifier_to_action_index(states[k]);
        if (state == NONE) continue;
        // The owner must be written before the trigger, because the guard and split-up states give
        // up when "owgr" leads to no live action.
        set_unique_map_action_parameter(state, _field_owner_group, _parameter_action_identifier, 1, &identifier);
        trigger_map_action(state);
    }
    return 0;
}

// Replaces a group's states and puts them back to their starting condition. An action without the
// group tag is refused and left untouched; a negative count becomes an empty list, and entries
// past the maximum are dropped.
void set_group_action_state(int16_t group_action_index, const int16_t *action_identifiers, int32_t count)
{
    if (get_map_action_tag(group_action_index) != GROUP_TAG) {
        map_action_debug(group_action_index, "isn't a group action!");
        return;
    }
    int16_t states[MAXIMUM_NUMBER_OF_GROUP_STATES];
    count = std::clamp<int32_t>(count, 0, MAXIMUM_NUMBER_OF_GROUP_STATES);
    // A copy first: the list may lie in the parameter buffer, which the writes below move.
    if (count > 0) memcpy(states, action_identifiers, sizeof(int16_t) * size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        const int16_t state = action_identifier_to_action_index(states[k]);
        // Forgetting the mode makes a reused guard state act on its next run. Had it kept 0 from
        // earlier, it would find guarding unchanged and send its units no order.
        if (state != NONE) write_integer(state, _field_substate, _substate_none);
    }
    set_unique_map_action_parameter(group_action_index, _field_states, _parameter_action_identifier, int16_t(count),
        states);
    // When this is called from within the group's own run, the nonzero value keeps the remaining
    // old states from being triggered.
    write_integer(group_action_index, _field_substate, _substate_none);
}

// Works in stages: collect the group's units, choose a mode, leave early if nothing needs doing,
// then give the order and store the mode. The early exits differ in whether they store the mode,
// and that decides whether the next run tries the same change again.
uint32_t guard_group_action_proc(int16_t action_index)
{
    const int16_t owner = live_action_named(action_index, _field_owner_group);
    if (owner == NONE) {
        map_action_debug(action_index, "no subject list");
        return 0;
    }
    world_point2d guard_point;
    if (!get_indexed_world_point2d_parameter(action_index, _field_guard_point, &guard_point, 0)) {
        map_action_debug(action_index, "missing guard point");
        return 0;
    }
    int16_t identifiers[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int32_t identifier_count = std::max(0,
        get_combined_map_action_parameter(owner, _field_subjects, _parameter_monster_identifier, identifiers,
            group_unit_limit()));
    // Identifiers may outlive their monsters, so live_count can be smaller than identifier_count.
    // The difference is how losses are noticed below.
    const int32_t live_count = monster_identifiers_to_monster_indexes(identifiers, units, identifier_count);

    const int32_t old_substate = read_integer_or(action_index, _field_substate, _substate_none);
    int32_t new_substate = _substate_guarding;
    bool confirmed = false;
    if (live_count > 0) {
        // The first live unit's team stands for the whole group when hostile groups are picked
        // out.
        const int16_t team = try_and_get_monster_data(units[0])->owner_team_index;
        map_action_parameter radii;
        world_distance inner, outer;
        // Exactly two radii are required, inner then outer. Otherwise the mode stays at guarding,
        // which also calls an attacking group back.
        if (!get_map_action_parameter(&radii, action_index, 0, _field_radii, _parameter_world_distance)
            || radii.count != 2
            || !get_indexed_long_integer_parameter(action_index, _field_radii, _parameter_world_distance, &inner, 0)
            || !get_indexed_long_integer_parameter(action_index, _field_radii, _parameter_world_distance, &outer, 1)) {
            map_action_debug(action_index, "no guard radius");
        } else if (guard_rule_attacks(&guard_point, team, inner, outer, old_substate == _substate_attacking,
                       &confirmed)) {
            new_substate = _substate_attacking;
        }
    }
    // Guarding is ordered once, on the change of mode, while a confirmed attack goes through on
    // each run and so keeps its targets current.
    if (new_substate == old_substate && !confirmed) return 0;
    // Returning to guard with losses hands over to the "rese" action. If 10 units were listed, 7
    // live and the enemy has gone, reset is triggered in place of the guard action. The mode isn't
    // stored on this path, so the next run triggers it again unless something has changed by then.
    if (new_substate == _substate_guarding && live_count != identifier_count) {
        const int16_t reset = live_action_named(action_index, _field_reset);
        if (reset != NONE) {
            trigger_map_action(reset);
            return 0;
        }
    }
    if (live_count == 0) return 0;
    map_action_parameter acti;
    if (!get_map_action_parameter(&acti, action_index, 0, _field_state_actions, _parameter_action_identifier)
        || acti.count != 2) {
        // Storing the mode even without usable actions lets an unchanged guard leave early next
        // time instead of repeating the message.
        write_integer(action_index, _field_substate, new_substate);
        map_action_debug(action_index, "missing state actions parameter");
        return 0;
    }
    int16_t state = live_action_named(action_index, _field_state_actions, new_substate);
    if (new_substate == _substate_attacking) {
        int16_t inhibitors[MAXIMUM_LISTED_ACTIONS];
        const int32_t inhibitor_count = get_combined_map_action_parameter(action_index, _field_inhibitors,
            _parameter_action_identifier, inhibitors, MAXIMUM_LISTED_ACTIONS);
        // Inhibitors veto an attack by switching to the guard action, element 0. Since 0 is then
        // stored and the attack is confirmed afresh next run, the guard action is triggered on
        // each run for as long as the veto and the threat last.
        if (inhibitor_count > 0 && test_actions_for_success(inhibitors, inhibitor_count, false)) {
            new_substate = _substate_guarding;
            state = live_action_named(action_index, _field_state_actions, 0);
        }
    }
    if (state == NONE) {
        write_integer(action_index, _field_substate, new_substate);
        map_action_debug(action_index, "state action deleted!");
        return 0;
    }
    if (new_substate == _substate_attacking) {
        attack_ai_configuration configuration;
        parse_attack_ai_configuration(&configuration, state);
        // The attack action is not triggered; it only supplies settings. Its focus is overwritten
        // so that the attack centers on the guarded point.
        configuration.focus = guard_point;
        attack_with_monster_indexes(units, int16_t(live_count), &configuration);
    } else {
        // The guard action receives the full identifier list, lost units included, whereas the
        // attack above takes live indexes.
        set_unique_map_action_parameter(state, _field_subjects, _parameter_monster_identifier,
            int16_t(identifier_count), identifiers);
        trigger_map_action(state);
    }
    // This is the state's own "subs", not the owner's, so the states behind it in the group still
    // get their turn.
    write_integer(action_index, _field_substate, new_substate);
    return 0;
}

// Picks a set of setup actions by the number of live units, makes one child group per usable
// setup, and replaces the owner's states with those children. The split-up state thereby drops out
// of the owner's list and isn't run by it again until someone puts it back.
uint32_t split_up_group_action_proc(int16_t action_index)
{
    const int16_t owner = live_action_named(action_index, _field_owner_group);
    int16_t identifiers[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int32_t identifier_count = owner == NONE ? 0
                                                   : get_combined_map_action_parameter(owner, _field_subjects,
                                                       _parameter_monster_identifier, identifiers, group_unit_limit());
    int32_t thresholds[MAXIMUM_THRESHOLDS];
    field_tag setups[MAXIMUM_THRESHOLDS + 1];
    int32_t threshold_count = 0, setup_count = 0;
    if (owner == NONE || identifier_count <= 0
        || !read_elements(action_index, _field_thresholds, _parameter_integer, _return_empty_arrays_flag, thresholds,
            MAXIMUM_THRESHOLDS, &threshold_count)
        || !read_elements(action_index, _field_setups, _parameter_field_name, _return_empty_arrays_flag, setups,
            MAXIMUM_THRESHOLDS + 1, &setup_count)
        || setup_count != threshold_count + 1) {
        map_action_debug(action_index, "missing or corrupted basic parameters");
        return 0;
    }
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int32_t live_count = monster_identifiers_to_monster_indexes(identifiers, units, identifier_count);

    // Thresholds are inclusive upper bounds and must ascend. With thresholds 5 and 10, 5 units
    // give bracket 0; 7 units start at bracket 2 and drop to 1 because 7 <= 10; 11 units stay at
    // 2.
    int32_t bracket = 0;
    if (threshold_count > 0 && live_count > thresholds[0]) {
        bracket = threshold_count;
        for (int32_t i = 1; i < threshold_count; ++i) {
            if (live_count <= thresholds[i]) {
                bracket = i;
                break;
            }
        }
    }
    map_action_debug(action_index, "chose threshold #%d (#%d units)", int(bracket), int(live_count));

    int16_t setup_actions[MAXIMUM_LISTED_ACTIONS];
    int32_t setup_action_count = 0;
    // "setu" holds field names rather than actions: the chosen name says which parameter of this
    // action lists the setup actions.
    if (!read_elements(action_index, setups[bracket], _parameter_action_identifier, 0, setup_actions,
            MAXIMUM_LISTED_ACTIONS, &setup_action_count)) {
        map_action_debug(action_index, "missing setup data");
        return 0;
    }

    // Links are not followed for "chil", so the list that is read, deleted and rebuilt belongs to
    // this action itself.
    constexpr uint32_t OWN = _dont_resolve_links_flag | _return_empty_arrays_flag;
    int16_t old_children[MAXIMUM_LISTED_ACTIONS];
    int32_t old_child_count = 0;
    if (read_elements(action_index, _field_children, _parameter_action_identifier, OWN, old_children,
            MAXIMUM_LISTED_ACTIONS, &old_child_count)) {
        // Child groups from an earlier split are deleted before new ones are made; otherwise they
        // would stay behind with nothing recording them once "chil" is replaced.
        for (int32_t k = 0; k < old_child_count; ++k) {
            const int16_t child = action_identifier_to_action_index(old_children[k]);
            if (child != NONE) delete_map_action(child);
        }
        map_action_parameter children;
        if (get_map_action_parameter(&children, action_index, OWN, _field_children, _parameter_action_identifier))
            delete_map_action_parameter(&children);
    }
    map_action_parameter children;
    if (!new_map_action_parameter(&children, action_index, _field_children, _parameter_action_identifier)) return 0;

    // Shared by all setups, so a unit joins at most one child. Earlier setups choose first and
    // later ones get what is left.
    bool taken[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND] = {};
    int32_t taken_count = 0;
    for (int32_t s = 0; s < setup_action_count; ++s) {
        const int16_t setup = action_identifier_to_action_index(setup_actions[s]);
        if (setup == NONE) continue;
        const int16_t child = new_map_action(NONE);
        if (child == NONE) continue;

        // Without a decision point the distances stay equal at 0, and units are then taken in list
        // order because ties keep the lower index.
        world_distance distances[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND] = {};
        world_point2d decision_point;
        if (get_indexed_world_point2d_parameter(setup, _field_decision_point, &decision_point, 0)) {
            for (int32_t u = 0; u < live_count; ++u) {
                const object_data *object = unit_object(units[u]);
                if (!object) continue;
                const world_point2d at = {object->location.position.x, object->location.position.y};
                distances[u] = distance2d(&at, &decision_point);
            }
        }
        set_map_action_tag(child, GROUP_TAG);
        map_action_parameter subjects;
        if (new_map_action_parameter(&subjects, child, _field_subjects, _parameter_monster_identifier)) {
            const int32_t available = live_count - taken_count;
            // Without a count the child takes whatever is left. An integer is a head count; a
            // fixed value is a share of the units still free, not of the whole group. With 10
            // live, 4 taken and 0.5 (32768), it is 6 * 32768 >> 16 = 3. The 64-bit product avoids
            // overflow, and a negative count gives an empty child.
            int32_t n = available;
            int32_t count_value;
            if (get_indexed_long_integer_parameter(setup, _field_count, _parameter_integer, &count_value, 0)) {
                n = count_value;
            } else if (get_indexed_long_integer_parameter(setup, _field_count, _parameter_fixed, &count_value, 0)) {
                n = int32_t((int64_t(available) * count_value) >> 16);
            }
            n = std::min(n, available);
            map_action_debug(setup, "got #%d", int(n));
            for (int32_t k = 0; k < n; ++k) {
                int32_t best = NONE;
                for (int32_t u = 0; u < live_count; ++u) {
                    if (!taken[u] && (best == NONE || distances[u] < distances[best])) best = u;
                }
                if (best == NONE) break;
                taken[best] = true;
                ++taken_count;
                const int16_t identifier = try_and_get_monster_data(units[best])->identifier;
                append_to_map_action_parameter(&subjects, 1, &identifier);
            }
            int16_t initial[MAXIMUM_NUMBER_OF_GROUP_STATES];
            int32_t initial_count = 0;
            if (read_elements(setup, _field_initial_states, _parameter_action_identifier, _return_empty_arrays_flag,
                    initial, MAXIMUM_NUMBER_OF_GROUP_STATES, &initial_count))
                set_group_action_state(child, initial, initial_count);
        }
        const int16_t child_identifier = get_map_action_identifier(child);
        // The list is looked up afresh for each child, since filling the child's parameters can
        // move the buffer that the earlier lookup pointed into.
        if (get_map_action_parameter(&children, action_index, OWN, _field_children, _parameter_action_identifier))
            append_to_map_action_parameter(&children, 1, &child_identifier);
    }

    // This buffer is sized by the group state limit, so children beyond it are recorded in "chil"
    // for later deletion but don't become states of the owner.
    int16_t new_children[MAXIMUM_NUMBER_OF_GROUP_STATES];
    int32_t new_child_count = 0;
    if (read_elements(action_index, _field_children, _parameter_action_identifier, OWN, new_children,
            MAXIMUM_NUMBER_OF_GROUP_STATES, &new_child_count))
        set_group_action_state(owner, new_children, new_child_count);
    return 0;
}

uint32_t scout_group_action_proc()
{
    return 0;
}

} // namespace vesk
