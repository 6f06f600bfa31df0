// map_action_triggers.cpp: the script's run: activation, the trigger and its lists, the update every 32 ticks, the
// procedure table, and the debug and error lines.
//
// Everything here is simulation: it runs inside the game tick on every machine and in every replay, so the order of
// visits, of list entries and of random draws is part of the game. Actions switch each other on and off through
// lists of identifiers read from their own parameters; any step may create, delete or edit actions, so a list is
// copied before it is run, a parameter is found again by position after each call, and an action is known to be
// the same only while its slot keeps the identifier it had. Cycles in the lists end where an action is already
// being activated, deactivated or triggered.

#include <cstdarg>
#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "map_actions/ambient_life.h"
#include "map_actions/attack_ai.h"
#include "map_actions/band_action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/presentation_action_procs.h"
#include "map_actions/small_band_action_procs.h"
#include "map_actions/sniffing.h"
#include "map_actions/spatial_groups.h"
#include "map_actions/unit_action_procs.h"
#include "map_actions/world_action_procs.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {

namespace {

// Most identifiers that run_lists copies from one parameter to its stack buffer; later entries of
// a longer list are never run. The inhibition and prerequisite lists are read in place and have no
// such cap.
constexpr int32_t MAXIMUM_LOCAL_ACTION_IDENTIFIERS = 30;
constexpr int32_t MAP_ACTION_LINE_SIZE = 256;

// "inhi" and "prer" are conditions tested before a trigger goes ahead, the tags from "acin" to
// "deer" are lists that run_lists carries out, and "debg" is a flag parameter that turns on the
// lines of a single action.
constexpr field_tag _field_name_inhibitions = make_tag("inhi");
constexpr field_tag _field_name_prerequisites = make_tag("prer");
constexpr field_tag _field_name_activates_on_inhibition = make_tag("acin");
constexpr field_tag _field_name_activates_on_missing_prerequisites = make_tag("acmp");
constexpr field_tag _field_name_activates_on_activation = make_tag("acoa");
constexpr field_tag _field_name_deactivates_on_activation = make_tag("deoa");
constexpr field_tag _field_name_activates_on_trigger = make_tag("acot");
constexpr field_tag _field_name_activates_on_execution = make_tag("acoe");
constexpr field_tag _field_name_triggers_simultaneously = make_tag("trsi");
constexpr field_tag _field_name_activates_on_success = make_tag("acos");
constexpr field_tag _field_name_deactivates_on_success = make_tag("deos");
constexpr field_tag _field_name_activates_on_failure = make_tag("acof");
constexpr field_tag _field_name_deactivates_on_failure = make_tag("deof");
constexpr field_tag _field_name_activates_on_deactivation = make_tag("acod");
constexpr field_tag _field_name_deactivates_on_deactivation = make_tag("deod");
constexpr field_tag _field_name_activates_on_error = make_tag("acer");
constexpr field_tag _field_name_deactivates_on_error = make_tag("deer");
constexpr field_tag _field_name_debug = make_tag("debg");

// Activations and deactivations in progress, one bit per slot: a list that leads back to an action being switched
// is ignored there, so cycles in map data end instead of overflowing the stack.
struct {
    // The division leaves no word for a remainder, so the maximum has to stay a multiple of 32.
    // Each mark set is cleared again once the lists have run, so both sets are empty between
    // top-level calls.
    uint32_t activating[MAXIMUM_MAP_ACTIONS_PER_MAP / 32];
    uint32_t deactivating[MAXIMUM_MAP_ACTIONS_PER_MAP / 32];
} switch_globals;

bool slot_marked(const uint32_t *bits, int16_t index)
{
    // The upper bits of the index choose the word and the lower five the bit: slot 37 is bit 5 of
    // word 1. The index must be a valid slot, which callers make sure of by calling live_action
    // first.
    return (bits[index >> 5] >> (index & 31)) & 1;
}

void mark_slot(uint32_t *bits, int16_t index, bool on)
{
    if (on) {
        bits[index >> 5] |= 1u << (index & 31);
    } else {
        bits[index >> 5] &= ~(1u << (index & 31));
    }
}

// The record of a live action, null for NONE or a free slot (identifiers that name nothing are skipped).
map_action *live_action(int16_t action_index)
{
    // A pointer from here is good only until the next call that may create, delete or edit
    // actions, so code that runs lists or procedures asks again afterwards instead of keeping it.
    if (action_index < 0 || action_index >= get_map_action_count() || !map_actions_initialized()) return nullptr;
    auto *action = reinterpret_cast<map_action *>(map_actions.data + action_index * map_actions.size);
    return action->identifier != 0 ? action : nullptr;
}

// Whether the slot still holds the action that had this identifier.
bool still_there(int16_t action_index, int16_t identifier)
{
    // The index alone proves nothing, since a slot is reused: if slot 5 held identifier 12 when
    // the caller noted it and now holds 40, the answer is false and the caller must leave the
    // newcomer alone.
    const map_action *action = live_action(action_index);
    return action && action->identifier == identifier;
}

map_action_engine_state *engine()
{
    return get_map_action_engine_state();
}

int32_t initial_delay(const map_action *action)
{
    // The result is in ticks. It calls the random generator, so adding, dropping or moving a call
    // to this function shifts the later draws and changes the game.
    return action->trigger_time_lower_bound + vesk_random_share(action->trigger_time_delta);
}

// Pairs a list parameter with what to do to each action it names. The signature is that of
// trigger_map_action so that it can be used directly; run_lists throws the returned value away.
struct list_call {
    field_tag field_name;
    uint32_t (*function)(int16_t action_index);
};

// Wraps the void function to fit list_call; the 0 carries no meaning.
uint32_t activate_call(int16_t action_index)
{
    activate_map_action(action_index);
    return 0;
}

uint32_t deactivate_call(int16_t action_index)
{
    deactivate_map_action(action_index);
    return 0;
}

// Runs each own non-empty action-identifier parameter named in calls, in parameter order, on the actions of its
// first 30 identifiers. The walk ends when the action itself is gone.
void run_lists(int16_t action_index, std::initializer_list<list_call> calls)
{
    const map_action *action = live_action(action_index);
    if (!action) return;
    // Noted before the first call, because afterwards the slot may be empty or hold a different
    // action.
    const int16_t identifier = action->identifier;
    // The parameter count is read from the live record on each turn, since a called action may
    // have added or removed parameters here. Parameter order decides what runs first, not the
    // order of the entries in calls.
    for (int16_t n = 0; still_there(action_index, identifier) && n < live_action(action_index)->parameter_count; ++n) {
        const map_action_parameter_header *header = get_map_action_parameter_header(action_index, n);
        if (!header || header->type != _parameter_action_identifier || header->count <= 0) continue;
        for (const list_call &call : calls) {
            if (header->field_name != call.field_name) continue;
            int16_t identifiers[MAXIMUM_LOCAL_ACTION_IDENTIFIERS];
            int32_t count = header->count < MAXIMUM_LOCAL_ACTION_IDENTIFIERS ? header->count
                                                                             : MAXIMUM_LOCAL_ACTION_IDENTIFIERS;
            // The 16-bit identifiers lie directly behind the header. They are copied because a
            // called action may delete or edit this very parameter while its list is running.
            memcpy(identifiers, header + 1, size_t(count) * sizeof(int16_t));
            // An identifier without a live action does no harm, since activation, deactivation and
            // trigger each begin with live_action. If an entry deletes the owner, the rest of this
            // copied list still runs; the owner is checked again only before the next parameter.
            for (int32_t k = 0; k < count; ++k) call.function(action_identifier_to_action_index(identifiers[k]));
            break;
        }
    }
}

// Besides passing, tells the two refusals apart, since each has its own list of actions to
// activate.
enum trigger_check { _trigger_passes, _trigger_inhibited, _trigger_missing_prerequisites };

// The inhibitions and prerequisites in parameter order, every element examined; the first that fails decides.
trigger_check check_inhibitions_and_prerequisites(int16_t action_index)
{
    // The caller has already made sure that the action is live. Nothing in this loop runs other
    // actions, so the pointer can be kept throughout.
    const map_action *action = live_action(action_index);
    for (int16_t n = 0; n < action->parameter_count; ++n) {
        const map_action_parameter_header *header = get_map_action_parameter_header(action_index, n);
        if (!header || header->type != _parameter_action_identifier || header->count <= 0) continue;
        bool inhibitions = header->field_name == _field_name_inhibitions;
        if (!inhibitions && header->field_name != _field_name_prerequisites) continue;
        // Within one parameter a single succeeded action is enough, while separate parameters must
        // each hold. A "prer" list of 4 and 9 passes once either has succeeded; two "prer"
        // parameters, one with 4 and one with 9, need both. An empty list was skipped above and so
        // restricts nothing.
        bool any_succeeded = false;
        const byte *elements = reinterpret_cast<const byte *>(header + 1);
        for (int16_t k = 0; k < header->count && !any_succeeded; ++k) {
            int16_t identifier;
            memcpy(&identifier, elements + k * 2, 2);
            // An identifier that names no action counts as not succeeded: a prerequisite list of
            // deleted actions is therefore missing, while an inhibition list of them lets the
            // trigger pass.
            const map_action *listed = get_map_action_by_identifier(identifier);
            any_succeeded = listed && (listed->flags & _map_action_succeeded_flag);
        }
        if (inhibitions && any_succeeded) {
            map_action_debug(action_index, "inhibited");
            return _trigger_inhibited;
        }
        if (!inhibitions && !any_succeeded) {
            map_action_debug(action_index, "missing prerequisites");
            return _trigger_missing_prerequisites;
        }
    }
    return _trigger_passes;
}

// Whether the local player (by "plyr", else by "team") is among those a local procedure is restricted to; true
// without a restriction.
bool local_player_is_addressed(int16_t action_index, bool *restricted)
{
    // The order matters: the first parameter found gives the answer, so "team" is looked at only
    // where "plyr" is absent. With "plyr" holding 0 and 2, local player 1 is not addressed even if
    // the team would match.
    const struct {
        field_tag field_name;
        int16_t local_index;
    } restrictions[] = {{make_tag("plyr"), local_player_index()}, {make_tag("team"), local_player_team_index()}};
    for (const auto &restriction : restrictions) {
        map_action_parameter parameter;
        if (!get_map_action_parameter(&parameter, action_index, 0, restriction.field_name, _parameter_integer))
            continue;
        *restricted = true;
        const byte *elements = static_cast<const byte *>(extract_parameter_array_address(&parameter));
        // A parameter that is present but has no elements addresses nobody: the loop finds no
        // match and the result is false with restricted set.
        for (int16_t k = 0; elements && k < parameter.count; ++k) {
            int32_t value;
            memcpy(&value, elements + k * 4, 4);
            if (value == restriction.local_index) return true;
        }
        return false;
    }
    *restricted = false;
    // The caller looks at restricted first and then runs the procedure in the ordinary way, with
    // its result counted.
    return true;
}

void pop_trigger()
{
    // Removes the newest entry without looking at it, so each trigger has to pop exactly once for
    // its own push, on every way out after the push.
    map_action_engine_state *state = engine();
    if (state->trigger_stack_size > 0) state->trigger_stack_size -= 1;
}

// Clears what a finished trigger leaves behind on its action, unless the slot now holds another action.
void finish_trigger(int16_t action_index, int16_t identifier)
{
    if (still_there(action_index, identifier)) {
        // The just-activated flag has lasted from activation through this first completed trigger,
        // so the procedure could see it. The succeeded flag is cleared too; update_map_actions
        // sets it again afterwards if the result reports success. Triggers that end before
        // reaching a procedure only pop the stack and leave both flags alone.
        live_action(action_index)->flags &= ~uint32_t(_map_action_succeeded_flag | _map_action_was_just_activated_flag);
    }
    pop_trigger();
}

// Whether the update ends the action after a trigger with these result flags, by its mode.
bool deactivates_by_mode(int16_t action_index, int16_t mode, uint32_t result)
{
    bool executed = result & _map_action_proc_executed_flag;
    bool succeeded = result & _map_action_proc_succeeded_flag;
    // A procedure's own request to deactivate outranks the mode, even the mode that never
    // deactivates.
    if (result & _map_action_proc_deactivate_flag) return true;
    switch (mode) {
    // Needs no execution. An inhibited trigger returns 0, which ends an action of this mode but
    // leaves one that waits for execution, success or failure active.
    case _map_action_deactivates_on_trigger: return true;
    case _map_action_deactivates_on_execution: return executed;
    case _map_action_deactivates_on_successful_execution: return executed && succeeded;
    case _map_action_deactivates_never: return false;
    case _map_action_deactivates_on_failed_execution: return executed && !succeeded;
    default:
        assertion_failed(_assertion_vhalt, __FILE__, __LINE__, nullptr,
            assertion_text("action @%p has bad deactivation_mode #%d", static_cast<void *>(live_action(action_index)),
                (int)mode));
        return true;
    }
}

} // namespace

// ---- activation

void activate_map_action(int16_t action_index)
{
    map_action *action = live_action(action_index);
    if (!action || slot_marked(switch_globals.activating, action_index)) return;
    if (action->flags & _map_action_is_active_flag) return;
    // The has-been-activated flag outlives deactivation, which is what keeps a once-only action
    // from starting a second time.
    if ((action->flags & _map_action_has_been_activated_flag) && (action->flags & _map_action_activates_only_once_flag))
        return;
    const int16_t identifier = action->identifier;
    // Marked while the lists run, since the active flag is not set yet and could not stop a cycle.
    // If A activates B and B activates A, the inner call for A returns at the mark, B becomes
    // active first and A after it.
    mark_slot(switch_globals.activating, action_index, true);
    run_lists(action_index,
        {{_field_name_activates_on_activation, activate_call},
            {_field_name_deactivates_on_activation, deactivate_call}});
    mark_slot(switch_globals.activating, action_index, false);
    // A list entry may have deleted this action and its slot may have been filled again; the flags
    // below must not land on the newcomer.
    if (!still_there(action_index, identifier)) return;
    action = live_action(action_index);
    action->flags |= _map_action_is_active_flag | _map_action_has_been_activated_flag
        | _map_action_was_just_activated_flag;
    // The delay counts from now, and the trigger comes at the first update that is not earlier.
    // Activated at tick 3200 with a delay of 100, the action is due at 3300 and is visited at
    // 3328, the next multiple of 32. With the no-initial-delay flag no random draw is made.
    action->trigger_time = game_.game_time;
    if (!(action->flags & _map_action_no_initial_delay_flag)) action->trigger_time += initial_delay(action);
}

void deactivate_map_action(int16_t action_index)
{
    map_action *action = live_action(action_index);
    if (!action || !(action->flags & _map_action_is_active_flag)) return;
    if (slot_marked(switch_globals.deactivating, action_index)) return;
    const int16_t identifier = action->identifier;
    mark_slot(switch_globals.deactivating, action_index, true);
    // The active flag is still set while these lists run, so an entry that tries to activate this
    // same action has no effect.
    run_lists(action_index,
        {{_field_name_activates_on_deactivation, activate_call},
            {_field_name_deactivates_on_deactivation, deactivate_call}});
    mark_slot(switch_globals.deactivating, action_index, false);
    if (!still_there(action_index, identifier)) return;
    // Written while the record certainly exists, since the deletion below may remove it.
    map_action_debug(action_index, "deactivated");
    action = live_action(action_index);
    action->flags &= ~uint32_t(_map_action_is_active_flag);
    // delete_map_action writes the "deleted" line.
    if (current_gameplay_version > 1600 && (action->flags & _map_action_deleted_on_deactivation_flag))
        delete_map_action(action_index);
}

// ---- the trigger

uint32_t trigger_map_action(int16_t action_index)
{
    map_action_engine_state *state = engine();
    map_action *action = live_action(action_index);
    if (!action || !state) return 0;
    // Bounds the nesting through simultaneous triggers and keeps the push below inside the array.
    // The refusal returns 0, which counts as not executed, so neither the success nor the failure
    // lists follow.
    if (state->trigger_stack_size >= MAXIMUM_TRIGGER_STACK_SIZE) {
        map_action_debug(action_index, "recursion limit is #%d", (int)MAXIMUM_TRIGGER_STACK_SIZE);
        return 0;
    }
    bool refused = false;
    // The stack holds slot indexes, not identifiers, so an action newly placed in a slot whose
    // former trigger is still unwinding is refused as well.
    for (int16_t i = 0; i < state->trigger_stack_size; ++i) {
        if (state->trigger_stack[i] != action_index) continue;
        map_action_debug(action_index, "no trigger recursion");
        refused = true;
    }
    if (refused) return 0;
    const int16_t identifier = action->identifier;
    // Pushed before the conditions and lists, so that a list leading back here meets the recursion
    // check. Every return below has to pop this entry.
    state->trigger_stack[state->trigger_stack_size++] = action_index;

    trigger_check check = check_inhibitions_and_prerequisites(action_index);
    if (check != _trigger_passes) {
        // A refused trigger can only activate others. The 0 it returns keeps update_map_actions
        // from treating it as a failure.
        run_lists(action_index,
            {{check == _trigger_inhibited ? _field_name_activates_on_inhibition
                                          : _field_name_activates_on_missing_prerequisites,
                activate_call}});
        pop_trigger();
        return 0;
    }
    // All three lists run before this action's own procedure, in parameter order. The simultaneous
    // ones are complete nested triggers, each one level deeper on the stack; their results are
    // dropped, so the success and failure handling in update_map_actions does not follow for them.
    run_lists(action_index,
        {{_field_name_activates_on_trigger, activate_call}, {_field_name_activates_on_execution, activate_call},
            {_field_name_triggers_simultaneously, trigger_map_action}});
    // The entry on the stack belongs to this call and has to go even though the action is gone.
    if (!still_there(action_index, identifier)) {
        pop_trigger();
        return 0;
    }

    // Read only now, since the lists may have edited the action.
    action_tag tag = live_action(action_index)->tag;
    // Executed without succeeded is a failure to the caller, so the failure lists run and a mode
    // that ends on execution takes effect. An unknown tag below is treated the same way.
    if (tag == TAG_NONE) {
        map_action_debug(action_index, "can't execute NULL actions");
        pop_trigger();
        return _map_action_proc_executed_flag;
    }
    const registered_map_action_proc *proc = action_tag_to_action_proc(tag);
    if (!proc) {
        char characters[5];
        memcpy(characters, tag_to_string(tag), 4);
        characters[4] = 0;
        map_action_debug(action_index, "couldn't locate action tag '%s'.", characters);
        pop_trigger();
        return _map_action_proc_executed_flag;
    }
    // In gameplay versions up to 1720 a local procedure takes the ordinary path below and its
    // result counts, whatever players its parameters name.
    if ((proc->flags & _map_action_proc_local_flag) && current_gameplay_version > 1720) {
        bool restricted = false;
        bool addressed = local_player_is_addressed(action_index, &restricted);
        if (restricted) {
            // What the local player alone sees and hears may not decide anything shared.
            if (addressed) proc->action_proc(action_index);
            finish_trigger(action_index, identifier);
            // The same constant whether or not the procedure ran here, so all machines go on
            // alike. It lacks the succeeded bit, so a restricted local action counts as failed in
            // update_map_actions.
            return _map_action_proc_executed_flag;
        }
    }
    // The executed bit is added here, so a procedure that returns 0 still counts as having run and
    // failed.
    uint32_t result = proc->action_proc(action_index) | _map_action_proc_executed_flag;
    finish_trigger(action_index, identifier);
    return result;
}

// ---- outcomes

void set_map_action_success(int16_t action_index)
{
    map_action *action = live_action(action_index);
    if (!action) return;
    const int16_t identifier = action->identifier;
    map_action_debug(action_index, "succeeded");
    // This is the flag that the inhibitions and prerequisites of other actions look up. It stays
    // until this action next completes a trigger or fails.
    live_action(action_index)->flags |= _map_action_succeeded_flag;
    run_lists(action_index,
        {{_field_name_activates_on_success, activate_call}, {_field_name_deactivates_on_success, deactivate_call}});
    // After this, update_map_actions may ask for the same deactivation by its mode check; that
    // second call finds the action inactive and returns.
    if (still_there(action_index, identifier)
        && live_action(action_index)->deactivation_mode == _map_action_deactivates_on_successful_execution) {
        deactivate_map_action(action_index);
    }
}

void set_map_action_failure(int16_t action_index)
{
    map_action *action = live_action(action_index);
    if (!action) return;
    action->flags &= ~uint32_t(_map_action_succeeded_flag);
    // The mode decides only whether the line is written; the flag is cleared and the lists run in
    // every mode. Ending the action is left to the caller.
    if (action->deactivation_mode == _map_action_deactivates_on_execution
        || action->deactivation_mode == _map_action_deactivates_on_failed_execution) {
        map_action_debug(action_index, "failed");
    }
    run_lists(action_index,
        {{_field_name_activates_on_failure, activate_call}, {_field_name_deactivates_on_failure, deactivate_call}});
}

void set_map_action_error(int16_t action_index)
{
    // Runs the error lists and nothing more: the succeeded flag and the active state stay as they
    // are unless a list changes them.
    if (!live_action(action_index)) return;
    map_action_debug(action_index, "had an error");
    run_lists(action_index,
        {{_field_name_activates_on_error, activate_call}, {_field_name_deactivates_on_error, deactivate_call}});
}

void reboot_map_action(int16_t action_index)
{
    map_action *action = live_action(action_index);
    if (!action) return;
    // Goes from the last parameter down, so a deletion cannot shift one that is still to be
    // visited.
    for (int16_t n = action->parameter_count - 1; n >= 0; --n) {
        map_action_parameter parameter;
        build_map_action_parameter(&parameter, action_index, n);
        // The test looks at the highest byte of the tag alone; parameters with '#' there are
        // dropped and the others survive the reboot.
        if ((uint32_t(parameter.field_name) >> 24) == '#') delete_map_action_parameter(&parameter);
    }
    action = live_action(action_index);
    // Cleared ahead of the activation, which refuses an action that is still marked active.
    action->flags &= ~uint32_t(_map_action_runtime_flags);
    if (action->flags & _map_action_initially_active_flag) activate_map_action(action_index);
}

void belated_initial_activation(int16_t action_index)
{
    const map_action_engine_state *state = engine();
    const map_action *action = live_action(action_index);
    // For actions that appear after the one-time pass in update_map_actions. Before that pass this
    // does nothing, since the pass will reach the action itself.
    if (state && state->initial_actions_activated && action && (action->flags & _map_action_initially_active_flag))
        activate_map_action(action_index);
}

// ---- the update

void update_map_actions()
{
    map_action_engine_state *state = engine();
    if (!state || !map_actions_initialized()) return;
    // Lets only ticks that are multiples of the update interval through; delays are therefore
    // rounded up to the next such tick.
    if (game_.game_time & MAP_ACTION_FREQUENCY_MASK) return;

    // Runs once, in the first update. The flag is set after the loop, and the count is read on
    // each turn, so an action created by an activation is still reached here.
    if (!state->initial_actions_activated) {
        for (int16_t index = 0; index < get_map_action_count(); ++index) {
            const map_action *action = live_action(index);
            if (action && (action->flags & _map_action_initially_active_flag)) activate_map_action(index);
        }
        state->initial_actions_activated = true;
    }

    // Both calls come before any trigger, and update_attack_ai follows once all have run; keep the
    // triggers between them.
    build_spatial_groups();
    reset_attack_ai();

    if (game_.type == _game_type_demo) {
        int16_t teams = get_number_of_teams();
        // Demo games trigger no actions; one team is handled per update, in turn. At tick 320 with
        // 4 teams this is 10 % 4, team 2. The test for 0 guards the division.
        if (teams != 0) attack_with_all_monster_indexes(int16_t((game_.game_time / MAP_ACTION_FREQUENCY) % teams));
    } else {
        // The count is read again for every slot: actions made by a trigger are visited in this pass.
        for (int16_t index = 0; index < get_map_action_count(); ++index) {
            const map_action *action = live_action(index);
            // Slots are visited in rising order, so an action activated by a trigger in this pass,
            // without an initial delay, runs at once if its slot is higher and waits for the next
            // update if it is lower.
            if (!action || !(action->flags & _map_action_is_active_flag) || game_.game_time < action->trigger_time)
                continue;
            // Noted before the trigger, which may delete the action or give its slot to another.
            const map_action noted = *action;
            uint32_t result = trigger_map_action(index);
            bool same = still_there(index, noted.identifier);
            if (same && (result & _map_action_proc_executed_flag)) {
                if (result & _map_action_proc_succeeded_flag) {
                    set_map_action_success(index);
                } else {
                    set_map_action_failure(index);
                }
                same = still_there(index, noted.identifier);
            }
            // Before version 1720 an action that is gone still passes through the mode check and
            // the random draw below, using the noted copy, so that the sequence of draws in those
            // versions is preserved.
            if (!same && current_gameplay_version >= 1720) continue;
            // Read after the outcome lists, so an edit they made to the mode already counts.
            int16_t mode = same ? live_action(index)->deactivation_mode : noted.deactivation_mode;
            if (deactivates_by_mode(index, mode, result)) {
                if (same) deactivate_map_action(index);
                continue;
            }
            const map_action &bounds = same ? *live_action(index) : noted;
            int32_t trigger_time = game_.game_time;
            // With the only-initial-delay flag the action is due again at the next update, without
            // a draw. Otherwise a fresh delay is drawn each time, also after a refused trigger.
            // For an action that is gone the draw is made and its value thrown away.
            if (!(bounds.flags & _map_action_only_initial_delay_flag)) trigger_time += initial_delay(&bounds);
            if (same) live_action(index)->trigger_time = trigger_time;
        }
    }

    update_attack_ai();
}

// ---- the procedure table

namespace {

// The order of rows is free, since the table is sorted before its first search, but a tag may
// appear only once and the size constant has to match the number of rows. The fourth column is the
// last gameplay version without the procedure, and the fifth marks local ones. Two tags may share
// a procedure, as "plmo" and "plsc" do.
registered_map_action_proc registered_map_action_procs[NUMBER_OF_REGISTERED_MAP_ACTION_PROCS] = {
    {make_tag("guar"), guard_group_action_proc, "guard_group_action_proc", 0, 0},
    {make_tag("grou"), group_action_proc, "group_action_proc", 0, 0},
    {make_tag("rout"), rout_action_proc, "rout_action_proc", 0, 0},
    {make_tag("spup"), split_up_group_action_proc, "split_up_group_action_proc", 0, 0},
    {make_tag("gene"), general_command_action_proc, "general_command_action_proc", 0, 0},
    {make_tag("move"), movement_command_action_proc, "movement_command_action_proc", 0, 0},
    {make_tag("atta"), attack_command_action_proc, "attack_command_action_proc", 0, 0},
    {make_tag("plat"), platoon_action_proc, "platoon_action_proc", 0, 0},
    {make_tag("plmo"), platoon_movement_action_proc, "platoon_movement_action_proc", 0, 0},
    {make_tag("plsc"), platoon_movement_action_proc, "platoon_movement_action_proc", 0, 0},
    {make_tag("squa"), squad_action_proc, "squad_action_proc", 0, 0},
    {make_tag("mung"), munger_action_proc, "munger_action_proc", 0, 0},
    {make_tag("endg"), endgame_action_proc, "endgame_action_proc", 0, 0},
    {make_tag("tuni"), test_units_action_proc, "test_units_action_proc", 0, 0},
    {make_tag("ctrl"), unit_control_action_proc, "unit_control_action_proc", 0, 0},
    {make_tag("wand"), wander_action_proc, "wander_action_proc", 0, 0},
    {make_tag("acli"), action_list_action_proc, "action_list_action_proc", 0, 0},
    {make_tag("surr"), surround_action_proc, "surround_action_proc", 0, 0},
    {make_tag("look"), look_action_proc, "look_action_proc", 0, 0},
    {make_tag("part"), particle_system_action_proc, "particle_system_action_proc", 0, 0},
    {make_tag("snif"), sniffer_action_proc, "sniffer_action_proc", 0, 0},
    {make_tag("goal"), goal_action_proc, "goal_action_proc", 0, 0},
    {make_tag("plan"), netgame_time_action_proc, "netgame_time_action_proc", 0, 0},
    {make_tag("ngty"), game_type_action_proc, "game_type_action_proc", 0, 0},
    {make_tag("pick"), pick_up_object_action_proc, "pick_up_object_action_proc", 0, 0},
    {make_tag("lead"), lead_action_proc, "lead_action_proc", 0, 0},
    {make_tag("obco"), object_control_action_proc, "object_control_action_proc", 0, 0},
    {make_tag("legi"), legion_action_proc, "legion_action_proc", 0, 0},
    {make_tag("geom"), geometry_filter_action_proc, "geometry_filter_action_proc", 0, 0},
    {make_tag("moef"), model_effect_action_proc, "model_effect_action_proc", 0, 0},
    {make_tag("knot"), world_knot_action_proc, "world_knot_action_proc", 0, 0},
    {make_tag("lock"), lock_action_proc, "lock_action_proc", 0, 0},
    {make_tag("foll"), follow_action_proc, "follow_action_proc", 0, 0},
    {make_tag("mece"), mesh_cell_action_proc, "mesh_cell_action_proc", 0, 0},
    {make_tag("sham"), shaman_action_proc, "shaman_action_proc", 0, 0},
    {make_tag("suic"), suicide_action_proc, "suicide_action_proc", 0, 0},
    {make_tag("mele"), melee_action_proc, "melee_action_proc", 0, 0},
    {make_tag("girl"), harass_action_proc, "harass_action_proc", 0, 0},
    {make_tag("assa"), assassin_action_proc, "assassin_action_proc", 0, 0},
    {make_tag("invi"), invisible_action_proc, "invisible_action_proc", 0, 0},
    {make_tag("mean"), meander_action_proc, "meander_action_proc", 0, 0},
    {make_tag("ligh"), lightning_action_proc, "lightning_action_proc", 0, 0},
    {make_tag("dela"), delay_action_proc, "delay_action_proc", 0, 0},
    {make_tag("moma"), move_marker_action_proc, "move_marker_action_proc", 0, 0},
    {make_tag("anim"), model_animation_action_proc, "model_animation_action_proc", 0, 0},
    {make_tag("miss"), mission_action_proc, "mission_action_proc", 0, 0},
    {make_tag("plyc"), player_count_action_proc, "player_count_action_proc", 0, 0},
    {make_tag("math"), math_action_proc, "math_action_proc", 1600, 0},
    {make_tag("quni"), query_units_action_proc, "query_units_action_proc", 1720, 0},
    {make_tag("scor"), custom_scoring_action_proc, "custom_scoring_action_proc", 1720, 0},
    {make_tag("end2"), custom_endgame_action_proc, "custom_endgame_action_proc", 1720, 0},
    {make_tag("soun"), sound_action_proc, "sound_action_proc", 0, _map_action_proc_local_flag},
    {make_tag("obmo"), observer_movement_action_proc, "observer_movement_action_proc", 0, _map_action_proc_local_flag},
    {make_tag("ambi"), ambient_sound_action_proc, "ambient_sound_action_proc", 0, _map_action_proc_local_flag},
    {make_tag("lpgr"), local_projectile_group_action_proc, "local_projectile_group_action_proc", 0,
        _map_action_proc_local_flag},
    {make_tag("fade"), ingame_fade_action_proc, "ingame_fade_action_proc", 1600, _map_action_proc_local_flag},
    {make_tag("uind"), unit_indicators_action_proc, "unit_indicators_action_proc", 1720, _map_action_proc_local_flag},
    {make_tag("chic"), chicken_action_proc, "chicken_action_proc", 0, 0},
    {make_tag("deer"), deer_action_proc, "deer_action_proc", 0, 0},
    {make_tag("soar"), soaring_action_proc, "soaring_action_proc", 0, 0},
    {make_tag("peas"), peasant_action_proc, "peasant_action_proc", 0, 0},
    {make_tag("bear"), bear_action_proc, "bear_action_proc", 1720, 0},
};

bool action_procs_sorted = false;

int compare_actions_sort_proc(const void *first, const void *second)
{
    // Compares signed, while the search compares unsigned. The two orders agree, and the
    // subtraction cannot overflow, as long as the high byte of every tag is below 0x80, as it is
    // for plain letters and digits.
    return int32_t(static_cast<const registered_map_action_proc *>(first)->tag)
        - int32_t(static_cast<const registered_map_action_proc *>(second)->tag);
}

} // namespace

void initialize_action_procs()
{
    if (action_procs_sorted) return;
    qsort_private(registered_map_action_procs, NUMBER_OF_REGISTERED_MAP_ACTION_PROCS,
        sizeof(registered_map_action_proc), compare_actions_sort_proc);
    action_procs_sorted = true;
}

const registered_map_action_proc *action_tag_to_action_proc(action_tag tag)
{
    // Makes a lookup correct even if nothing called the initialization before; after the first
    // sort this costs a single test.
    initialize_action_procs();
    int32_t low = 0, high = NUMBER_OF_REGISTERED_MAP_ACTION_PROCS - 1;
    // Narrows down to the first row whose tag is not below the wanted one. A tag greater than all
    // of them ends on the last row, so the row found still has to be compared.
    while (low < high) {
        int32_t middle = (low + high) / 2;
        if (uint32_t(tag) > uint32_t(registered_map_action_procs[middle].tag)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const registered_map_action_proc &row = registered_map_action_procs[low];
    // The version has to be greater than the row's: "math" with 1600 is unknown at 1600 and found
    // from 1601 on. The null makes trigger_map_action report the tag as not located.
    if (row.tag != tag || current_gameplay_version <= row.implemented_after_gameplay_version) return nullptr;
    return &row;
}

bool map_action_has_flag(int16_t action_index, field_tag field_name)
{
    // Only the presence of the parameter is asked for, so no destination is passed.
    return get_map_action_parameter(nullptr, action_index, _return_empty_arrays_flag, field_name, _parameter_flag);
}

// ---- debug and error lines

namespace {

void map_action_debug_varargs(int16_t action_index, bool error, const char *format, va_list arguments)
{
    map_action_engine_state *state = engine();
    if (!state || !map_actions_initialized()) return;
    bool flagged = action_index != NONE && live_action(action_index)
        && map_action_has_flag(action_index, _field_name_debug);
    // Errors are always written. Other lines need debugging switched on for all actions or the
    // flag on this one.
    if (!error && !state->debug && !flagged) return;

    // A line is at most 256 bytes with its terminator; a cut one still ends the log's line.
    char line[MAP_ACTION_LINE_SIZE];
    if (action_index == NONE || !live_action(action_index)) {
        strlcpy(line, error ? "xxx " : "--- ", sizeof(line));
    } else {
        const map_action *action = live_action(action_index);
        // One flagged action that starts active switches debugging on for all actions from its
        // first line onward, and it stays on until set_map_action_debug_status turns it off.
        if (flagged && (action->flags & _map_action_initially_active_flag)) state->debug = true;
        char time[64];
        time_to_string(game_.game_time, time, sizeof(time), false);
        char tag_text[5] = "";
        if (action->tag != TAG_NONE) {
            memcpy(tag_text, tag_to_string(action->tag), 4);
            tag_text[4] = 0;
        }
        slprintf(line, sizeof(line), "@game_time %d (%s) %s MA [%s] %s  ", (int)game_.game_time, time,
            error ? "XXX" : "###", tag_text, get_map_action_name(action_index));
    }
    size_t used = strlen(line);
    // One byte is kept for the line feed.
    if (used < sizeof(line) - 2) vslprintf(line + used, sizeof(line) - 1 - used, format, arguments);
    used = strlen(line);
    if (used < sizeof(line) - 1) {
        line[used] = '\n';
        line[used + 1] = 0;
    } else {
        // Reached only when the prefix alone filled the buffer with 255 characters; the last of
        // them gives way to the line feed.
        line[used - 1] = '\n';
    }
    write_to_error_file(line, false);
}

} // namespace

void map_action_debug(int16_t action_index, const char *format, ...)
{
    // May be called without checking whether debugging is on or the action is live; the shared
    // function decides both. An index of NONE gives a line with a short prefix and no action
    // details.
    va_list arguments;
    va_start(arguments, format);
    map_action_debug_varargs(action_index, false, format, arguments);
    va_end(arguments);
}

void map_action_error(int16_t action_index, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Only writes the line, even with debugging off. The error lists belong to
    // set_map_action_error, which this does not call.
    map_action_debug_varargs(action_index, true, format, arguments);
    va_end(arguments);
}

void set_map_action_debug_status(int16_t status)
{
    map_action_engine_state *state = engine();
    if (!state) return;
    switch (status) {
    case _map_action_debug_toggle:
        // Calls itself once with the opposite state, so the toggle shares the messages of the two
        // cases below.
        set_map_action_debug_status(state->debug ? _map_action_debug_off : _map_action_debug_on);
        break;
    case _map_action_debug_on:
        // Switched on before the line and, in the case below, off after it: a line for NONE has no
        // action flag to let it through, so it reaches the log only while debugging is on.
        state->debug = true;
        map_action_debug(NONE, "map action debugging on");
        cprintf(false, "map action debugging on");
        break;
    case _map_action_debug_off:
        map_action_debug(NONE, "map action debugging off");
        cprintf(false, "map action debugging off");
        state->debug = false;
        break;
    default: break;
    }
}

} // namespace vesk
