// delay_action_proc.cpp: "dela": hands its units over to another action one by one, as each unit's delay runs out.

#include <cstring>

#include "game/game.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "units/monsters.h"

namespace vesk {

namespace {

// Works in two phases, told apart by one stored parameter, "#del". The first trigger finds no such
// parameter, gives each unit a due tick and ends without handing anything over. Later triggers
// read the ticks back, collect the units whose tick has passed, store the ticks again with those
// units marked NONE, and give the collected identifiers to the results action before activating
// it. Success is reported by a trigger that finds every tick already NONE.
constexpr int32_t MAXIMUM_DELAYED_MONSTERS = 400;

constexpr field_tag _delay_subjects = make_tag("subj");
constexpr field_tag _delay_delay_time = make_tag("time");
constexpr field_tag _delay_evenly_distribute_flag = make_tag("dist");
constexpr field_tag _delay_results_action = make_tag("resu");
constexpr field_tag _delay_result_type = make_tag("type");
constexpr field_tag _delay_internal_activate_time = make_tag("#del");

// The due ticks stored by the first trigger; count of them.
int32_t stored_due_ticks(int16_t action_index, int32_t *ticks)
{
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, _dont_resolve_links_flag | _return_empty_arrays_flag,
            _delay_internal_activate_time, _parameter_integer)) {
        // NONE and 0 mean different things to the caller: NONE says that no ticks are stored yet,
        // which makes this the first trigger, while 0 is a stored list without entries.
        return NONE;
    }
    const void *elements = extract_parameter_array_address(&parameter);
    int32_t count = elements ? std::min<int32_t>(parameter.count, MAXIMUM_DELAYED_MONSTERS) : 0;
    if (count > 0) memcpy(ticks, elements, size_t(count) * sizeof(int32_t));
    return count;
}

// Replaces the results action's own units of that field name with these.
void hand_over(int16_t results_index, field_tag field_name, const int16_t *identifiers, int32_t count)
{
    // The search starts afresh after each deletion, so no search state is carried across a change
    // to the parameters it walks. The loop ends when a fresh search finds nothing.
    for (;;) {
        find_map_action_parameter_state state;
        new_find_map_action_parameter_state(&state, results_index, _dont_resolve_links_flag | _return_empty_arrays_flag,
            field_name, _parameter_monster_identifier);
        map_action_parameter old;
        if (!find_next_map_action_parameter(&state, &old)) break;
        delete_map_action_parameter(&old);
    }
    map_action_parameter parameter;
    if (!new_map_action_parameter(&parameter, results_index, field_name, _parameter_monster_identifier)) return;
    for (int32_t k = 0; k < count; ++k) append_to_map_action_parameter(&parameter, 1, &identifiers[k]);
}

} // namespace

uint32_t delay_action_proc(int16_t action_index)
{
    int16_t identifiers[MAXIMUM_DELAYED_MONSTERS];
    int32_t identifier_count = get_combined_map_action_parameter(action_index, _delay_subjects,
        _parameter_monster_identifier, identifiers, MAXIMUM_DELAYED_MONSTERS);
    if (identifier_count == 0) return 0;
    int16_t units[MAXIMUM_DELAYED_MONSTERS];
    int32_t count = monster_identifiers_to_monster_indexes(identifiers, units, identifier_count);
    count = remove_monsters_that_have_left_the_mesh(units, count);
    if (count == 0) {
        map_action_debug(action_index, "nothing to test against!");
        return 0;
    }
    map_action_debug(action_index, "found %d monsters", (int)count);

    int32_t time = 0;
    if (!get_indexed_long_integer_parameter(action_index, _delay_delay_time, _parameter_fixed, &time, 0)) {
        map_action_error(action_index, "no delay time!");
        return 0;
    }
    // The fixed-point time becomes ticks at 30 to the unit: 2.0 is stored as 131072, and 131072 *
    // 30 / 65536 = 60.
    const int32_t delay = time * 30 / 65536;
    const int32_t now = game_.game_time;

    int32_t ticks[MAXIMUM_DELAYED_MONSTERS];
    int32_t stored = stored_due_ticks(action_index, ticks);
    if (stored == NONE) {
        bool evenly = map_action_has_flag(action_index, _delay_evenly_distribute_flag);
        for (int32_t k = 0; k < count; ++k) {
            if (evenly) {
                // Even spacing ends exactly on the full delay: 300 ticks shared by 3 units fall
                // due 100, 200 and 300 ticks from now. No random draw is made on this path, nor
                // for a delay of 0 or less.
                ticks[k] = now + delay * (k + 1) / count;
            } else if (delay <= 0) {
                ticks[k] = now;
            } else {
                ticks[k] = now + vesk_random_share(delay);
            }
        }
        set_unique_map_action_parameter(action_index, _delay_internal_activate_time, _parameter_integer, int16_t(count),
            ticks);
        return 0;
    }

    // The receiver is looked up before any tick is touched, so a missing one leaves the stored
    // ticks as they were and no unit is marked as handed over.
    int16_t results_identifier = 0;
    if (!get_indexed_short_integer_parameter(action_index, _delay_results_action, _parameter_action_identifier,
            &results_identifier, 0)) {
        map_action_error(action_index, "no action to add the results to!");
        return 0;
    }
    int16_t results_index = action_identifier_to_action_index(results_identifier);
    if (results_index == NONE) {
        map_action_error(action_index, "action to add results to is NONE!");
        return 0;
    }
    // Units the list gained after the first trigger have no stored tick: they are due now.
    for (int32_t k = stored; k < count; ++k) ticks[k] = now;
    bool all_done = true;
    int16_t collected[MAXIMUM_DELAYED_MONSTERS];
    int32_t collected_count = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (ticks[k] != NONE) all_done = false;
        // The comparison is strict: a tick of 100 is collected at time 101, not at 100, so a unit
        // given the current time waits for a later trigger. Writing NONE keeps a unit from being
        // handed over twice.
        if (ticks[k] != NONE && ticks[k] < now) {
            ticks[k] = NONE;
            collected[collected_count++] = get_monster_identifier(units[k]);
        }
    }
    set_unique_map_action_parameter(action_index, _delay_internal_activate_time, _parameter_integer, int16_t(count),
        ticks);

    if (collected_count > 0) {
        int32_t field_name = 0;
        if (!get_indexed_long_integer_parameter(action_index, _delay_result_type, _parameter_field_name, &field_name,
                0)) {
            map_action_debug(action_index, "using default type 'subj'");
            field_name = int32_t(_delay_subjects);
        }
        hand_over(results_index, tag(field_name), collected, collected_count);
        activate_map_action(results_index);
        char name[5];
        memcpy(name, tag_to_string(tag(field_name)), 4);
        name[4] = 0;
        map_action_debug(action_index, "%d monsters added to %s", (int)collected_count, name);
    }
    // The flag reflects the ticks as they stood before this trigger collected any. The trigger
    // that hands over the last unit therefore still returns 0, and the next one, finding only
    // NONE, succeeds.
    return all_done ? uint32_t(_map_action_proc_succeeded_flag) : 0u;
}

} // namespace vesk
