// map_action_triggers_test.cpp: the script's run: scheduling by the update, activation and its lists, the trigger's
// checks and nesting limits, outcomes, reboot, the procedure table's version gate and the debug lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/datum_arrays.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions_private.h"
#include "support/map_actions_fixture.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::log_capture;
using test::write_script;

constexpr tag NAME = make_tag("name");
// Most scripts here choose an outcome by procedure alone: "miss" executes and succeeds, while
// tag(NONE) executes and fails with the line "can't execute NULL actions".
constexpr tag MISS = make_tag("miss");

// The array reference of five takes exactly a four-character literal and its terminator, so a
// field name of any other length doesn't compile.
content_map_action_parameter ids(const char (&field)[5], std::initializer_list<int16_t> identifiers)
{
    return content_short_parameter(make_tag(field), _parameter_action_identifier, identifiers);
}

content_map_action_parameter named(const char *name)
{
    return content_text_parameter(NAME, name);
}

// An action of the given identifier and name, no delay, never deactivated unless told.
content_map_action plain(int16_t identifier, const char *name, tag procedure = tag(NONE), uint32_t flags = 0,
    int16_t mode = _map_action_deactivates_never)
{
    content_map_action action;
    action.identifier = identifier;
    action.tag = procedure;
    // Both delay flags are always added: the action is due as soon as it is activated, and no
    // later reschedule adds a delay. Passing flags can't take them away, so a test that needs a
    // delay overwrites or masks action.flags afterwards.
    action.flags = flags | _map_action_no_initial_delay_flag | _map_action_only_initial_delay_flag;
    action.deactivation_mode = mode;
    action.parameters.push_back(named(name));
    return action;
}

int count_of(const std::string &text, const std::string &part)
{
    int found = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa". The parts used here don't overlap themselves.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// The counter is a static inside a function so that the hook's lambda can reach it without
// capturing anything.
int &draws()
{
    static int count = 0;
    return count;
}

class map_action_engine : public test::map_actions_fixture {
protected:
    // Tests write freely to the version, game type, players and seed. They are saved here after
    // the base set-up and put back before the base tear-down, so no test sees another's values.
    // Each test starts from version 1805 and a local game.
    void SetUp() override
    {
        map_actions_fixture::SetUp();
        saved_version = current_gameplay_version;
        saved_type = game_.type;
        saved_players = player_globals;
        saved_seed = get_random_seed();
        current_gameplay_version = 1805;
        game_.type = _game_type_local;
        draws() = 0;
        set_vesk_random_draw_hook([] { ++draws(); });
    }
    void TearDown() override
    {
        // The hook is process-wide, so it has to go before the next fixture, or draws made
        // elsewhere would still be counted.
        set_vesk_random_draw_hook(nullptr);
        current_gameplay_version = saved_version;
        game_.type = saved_type;
        player_globals = saved_players;
        set_random_seed(saved_seed);
        map_actions_fixture::TearDown();
    }
    // The script loaded as a new map's, with every debug line written.
    static void run_script(const std::vector<content_map_action> &actions, bool debugging = true)
    {
        // Disposing first lets one test load several scripts in a loop. The ASSERT below returns
        // from this function only, not from the calling test, so after a failed load the test
        // carries on with its expectations.
        dispose_map_actions_from_old_map();
        ASSERT_TRUE(load(write_script(actions)));
        if (debugging) get_map_action_engine_state()->debug = true;
    }
    // The set-up's update at game time 0, then one per tick up to last.
    static void play_until(int32_t last)
    {
        // Time 0 gets two updates, this one and the loop's first, so play_until(100) makes 102
        // updates in all.
        game_.game_time = 0;
        update_map_actions();
        for (int32_t time = 0; time <= last; ++time) {
            game_.game_time = time;
            update_map_actions();
        }
    }
    // Gives NONE once the action is deleted. The two helpers below dereference the action without
    // a check, so they may be asked only about an identifier that still exists.
    static int16_t slot(int16_t identifier) { return action_identifier_to_action_index(identifier); }
    static uint32_t flags_of(int16_t identifier) { return get_map_action(slot(identifier))->flags; }
    static bool active(int16_t identifier) { return flags_of(identifier) & _map_action_is_active_flag; }

    int32_t saved_version = 0;
    int16_t saved_type = 0;
    player_globals_data saved_players = {};
    uint32_t saved_seed = 0;
};

// Up to tick 100 the passes fall at 0, 0, 32, 64 and 96, which gives the total of 5. The ticks
// between must add nothing, and with no delay to work out no random number may be drawn.
TEST_F(map_action_engine, an_initially_active_action_runs_twice_at_time_0_then_every_32_ticks)
{
    run_script({plain(1, "clock", MISS, _map_action_initially_active_flag)});
    log_capture log;
    play_until(100);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "@game_time 0 (0:00) ### MA [miss] clock  succeeded"), 2);
    EXPECT_EQ(count_of(text, "@game_time 32 (0:01) ### MA [miss] clock  succeeded"), 1);
    EXPECT_EQ(count_of(text, "@game_time 64 (0:02) ### MA [miss] clock  succeeded"), 1);
    EXPECT_EQ(count_of(text, "@game_time 96 (0:03) ### MA [miss] clock  succeeded"), 1);
    EXPECT_EQ(count_of(text, "succeeded"), 5);
    EXPECT_EQ(draws(), 0);
}

TEST_F(map_action_engine, an_action_activated_in_a_pass_runs_in_it_only_from_a_higher_slot)
{
    content_map_action starter = plain(2, "starter", MISS, _map_action_initially_active_flag);
    // The starter sits between its two targets. When its trigger activates them, the pass has
    // already gone by action 1 but has yet to reach action 3.
    starter.parameters.push_back(ids("acot", {1, 3}));
    run_script({plain(1, "lower"), starter, plain(3, "higher")});
    log_capture log;
    // One update only: a second would reach action 1 as well and hide the difference. Action 1
    // ends up active but not yet run.
    update_map_actions();
    EXPECT_TRUE(log.contains("MA [] higher  can't execute NULL actions"));
    EXPECT_FALSE(log.contains("MA [] lower  can't execute NULL actions"));
    EXPECT_TRUE(active(1));
}

// A delay is drawn only for a delta above 0, once per activation or reschedule.
TEST_F(map_action_engine, delays_draw_only_for_a_delta_above_0)
{
    // The delay lies from lower to lower + delta - 1: with 10 and 20 from time 64 that is 74 to
    // 93. A delta of 0 gives exactly 74 without a draw, and the no-delay flag gives 64 whatever
    // the bounds say.
    struct row {
        uint32_t flags;
        int32_t lower, delta;
        int expected_draws;
        int32_t earliest, latest; // the trigger time after activation at 64
    } rows[] = {
        {0, 10, 0, 0, 74, 74},
        {0, 10, 20, 1, 74, 93},
        {_map_action_no_initial_delay_flag, 10, 20, 0, 64, 64},
    };
    for (const row &r : rows) {
        content_map_action action = plain(1, "delayed");
        // Assigned, not or-ed, because plain() has already set the flag that suppresses the
        // initial delay.
        action.flags = r.flags;
        action.trigger_time_lower_bound = r.lower;
        action.trigger_time_delta = r.delta;
        run_script({action});
        // Reset after the load, so that only draws made by the activation are counted.
        draws() = 0;
        game_.game_time = 64;
        activate_map_action(slot(1));
        EXPECT_EQ(draws(), r.expected_draws) << r.delta;
        int32_t trigger_time = get_map_action(slot(1))->trigger_time;
        EXPECT_GE(trigger_time, r.earliest);
        EXPECT_LE(trigger_time, r.latest);
    }
}

TEST_F(map_action_engine, inhibitions_and_missing_prerequisites_refuse_the_trigger_and_run_their_lists)
{
    content_map_action succeeded = plain(2, "done");
    // The success is preset in the script, so action 2 can inhibit without ever having run.
    succeeded.flags |= _map_action_succeeded_flag;
    content_map_action inhibited = plain(10, "inhibited", MISS, _map_action_initially_active_flag,
        _map_action_deactivates_on_execution);
    // Two rows of the same field: action 1 has not succeeded and blocks nothing, action 2 has. The
    // trigger is refused only if the second row is read too.
    inhibited.parameters.push_back(ids("inhi", {1}));
    inhibited.parameters.push_back(ids("inhi", {2}));
    // Each refusal has its own list, "acin" for an inhibition and "acmp" for missing
    // prerequisites. Both actions carry both lists, so running the wrong one would show up as
    // action 4 or 5 becoming active.
    inhibited.parameters.push_back(ids("acin", {3}));
    inhibited.parameters.push_back(ids("acmp", {4}));
    content_map_action missing = plain(11, "missing", MISS, 0, _map_action_deactivates_on_execution);
    missing.parameters.push_back(ids("prer", {99, 1})); // no action 99; action 1 has not succeeded
    missing.parameters.push_back(ids("acin", {5}));
    missing.parameters.push_back(ids("acmp", {6}));
    run_script({plain(1, "open"), succeeded, plain(3, "on inhibition"), plain(4, "unused"), plain(5, "unused"),
        plain(6, "on missing"), inhibited, missing});
    log_capture log;
    update_map_actions();
    EXPECT_TRUE(log.contains("MA [miss] inhibited  inhibited"));
    EXPECT_TRUE(active(10)); // not executed, so mode 1 keeps it
    EXPECT_TRUE(active(3));
    EXPECT_FALSE(active(4));
    // Called directly on an action that was never activated: the checks run all the same. The
    // result 0 means not even executed, unlike a procedure that runs and fails.
    EXPECT_EQ(trigger_map_action(slot(11)), 0u);
    EXPECT_TRUE(log.contains("MA [miss] missing  missing prerequisites"));
    EXPECT_TRUE(active(6));
    EXPECT_FALSE(active(5));
    EXPECT_FALSE(log.contains("succeeded"));
}

// Actions 1 to 4 fill the four levels, so the trigger of action 5 is turned away with a line.
// Action 1 still reports success: a refusal further down doesn't change the result of the action
// above it.
TEST_F(map_action_engine, nesting_stops_at_four_triggers_and_an_action_never_triggers_itself)
{
    std::vector<content_map_action> chain;
    for (int16_t i = 1; i <= 5; ++i) {
        content_map_action link = plain(i, ("deep " + std::to_string(i)).c_str(), MISS);
        // "trsi" triggers the listed actions from inside the trigger of their owner, which is what
        // builds the nesting. The last link has no list.
        if (i < 5) link.parameters.push_back(ids("trsi", {int16_t(i + 1)}));
        chain.push_back(link);
    }
    content_map_action self = plain(9, "self", MISS);
    self.parameters.push_back(ids("trsi", {9}));
    chain.push_back(self);
    run_script(chain);
    log_capture log;
    EXPECT_EQ(trigger_map_action(slot(1)), _map_action_proc_executed_flag | _map_action_proc_succeeded_flag);
    EXPECT_TRUE(log.contains("MA [miss] deep 5  recursion limit is #4\n"));
    EXPECT_EQ(trigger_map_action(slot(9)), _map_action_proc_executed_flag | _map_action_proc_succeeded_flag);
    EXPECT_EQ(count_of(log.text(), "MA [miss] self  no trigger recursion\n"), 1);
    // Every level must be taken off again, on refusals too, or later triggers would reach the
    // limit early.
    EXPECT_EQ(get_map_action_engine_state()->trigger_stack_size, 0);
}

// Lists that lead back to an action being switched end there, so map data cannot recurse without bound.
TEST_F(map_action_engine, activation_and_deactivation_cycles_end)
{
    content_map_action a = plain(1, "a"), b = plain(2, "b"), self = plain(3, "self");
    // The lists work as pairs: "acoa" and "deoa" activate and deactivate others when their owner
    // is activated, "acod" and "deod" do so when it is deactivated.
    a.parameters.push_back(ids("acoa", {2}));
    a.parameters.push_back(ids("acod", {2}));
    b.parameters.push_back(ids("deoa", {1}));
    b.parameters.push_back(ids("acoa", {1}));
    b.parameters.push_back(ids("deod", {1}));
    self.parameters.push_back(ids("acoa", {3}));
    self.parameters.push_back(ids("deod", {3}));
    run_script({a, b, self});
    // Activating 1 activates 2, whose lists then try to deactivate and reactivate 1. Action 1 is
    // still being switched, so both are ignored and the two end active.
    activate_map_action(slot(1));
    EXPECT_TRUE(active(1));
    EXPECT_TRUE(active(2));
    // Deactivating 2 deactivates 1, whose "acod" list asks for 2 again. That request is dropped
    // because 2 is still being switched, so both end inactive.
    deactivate_map_action(slot(2));
    EXPECT_FALSE(active(1));
    EXPECT_FALSE(active(2));
    activate_map_action(slot(3));
    EXPECT_TRUE(active(3));
    deactivate_map_action(slot(3));
    EXPECT_FALSE(active(3));
}

TEST_F(map_action_engine, the_update_applies_the_deactivation_mode_to_the_result)
{
    // "miss" stands for success and tag(NONE) for failure, and both count as executed. The two
    // outcome modes are therefore tried with each result, once where they switch the action off
    // and once where they leave it on.
    struct row {
        tag procedure;
        int16_t mode;
        bool stays_active;
    } rows[] = {
        {MISS, _map_action_deactivates_on_trigger, false},
        {MISS, _map_action_deactivates_on_execution, false},
        {MISS, _map_action_deactivates_on_successful_execution, false},
        {tag(NONE), _map_action_deactivates_on_successful_execution, true},
        {MISS, _map_action_deactivates_never, true},
        {MISS, _map_action_deactivates_on_failed_execution, true},
        {tag(NONE), _map_action_deactivates_on_failed_execution, false},
    };
    for (const row &r : rows) {
        run_script({plain(1, "moded", r.procedure, _map_action_initially_active_flag, r.mode)});
        update_map_actions();
        EXPECT_EQ(active(1), r.stays_active) << r.mode;
        // The succeeded flag follows the result alone, whichever mode is set and whether or not
        // the action stays active.
        EXPECT_EQ(bool(flags_of(1) & _map_action_succeeded_flag), r.procedure == MISS) << r.mode;
    }
}

TEST_F(map_action_engine, outcomes_run_their_lists_and_an_error_leaves_the_flags)
{
    // The outcome functions are called directly, so the procedure never runs and plays no part in
    // the results.
    content_map_action watched = plain(1, "watched", tag(NONE), 0, _map_action_deactivates_on_successful_execution);
    watched.parameters.push_back(ids("acos", {2}));
    watched.parameters.push_back(ids("acof", {3}));
    watched.parameters.push_back(ids("acer", {4}));
    watched.parameters.push_back(ids("deer", {5}));
    run_script({watched, plain(2, "on success"), plain(3, "on failure"), plain(4, "on error"), plain(5, "stopped")});
    // Action 5 has to be active first, or the "deer" list would have nothing to switch off.
    activate_map_action(slot(5));
    set_map_action_error(slot(1));
    EXPECT_TRUE(active(4));
    EXPECT_FALSE(active(5));
    EXPECT_EQ(flags_of(1) & _map_action_succeeded_flag, 0u);
    // The error left action 1 inactive. It is activated here so that its mode, deactivation on
    // success, has something visible to do.
    activate_map_action(slot(1));
    set_map_action_success(slot(1));
    EXPECT_TRUE(active(2));
    EXPECT_TRUE(flags_of(1) & _map_action_succeeded_flag);
    EXPECT_FALSE(active(1)); // mode 2
    // Action 1 is inactive by now, yet the failure still runs its list and clears the flag set by
    // the success before.
    set_map_action_failure(slot(1));
    EXPECT_TRUE(active(3));
    EXPECT_EQ(flags_of(1) & _map_action_succeeded_flag, 0u);
    // NONE must be accepted without touching any action; returning at all is the check.
    set_map_action_success(NONE);
    set_map_action_error(NONE);
}

TEST_F(map_action_engine, deactivation_deletes_a_flagged_action_only_above_1600)
{
    for (int32_t version : {1600, 1601}) {
        run_script({plain(1, "temporary", MISS, _map_action_deleted_on_deactivation_flag)});
        // Set after the load, so the version under test governs the activation and deactivation
        // that follow.
        current_gameplay_version = version;
        log_capture log;
        activate_map_action(slot(1));
        deactivate_map_action(slot(1));
        // An identifier that no longer resolves to a slot is the sign of deletion. At 1600 the
        // action is only switched off and keeps its slot.
        EXPECT_EQ(slot(1) == NONE, version == 1601) << version;
        EXPECT_TRUE(log.contains("MA [miss] temporary  deactivated\n"));
        EXPECT_EQ(log.contains("MA [miss] temporary  deleted\n"), version == 1601);
    }
}

// The slot of an action deleted inside its own trigger is left alone: no outcome, no trigger time written.
TEST_F(map_action_engine, an_action_deleted_by_its_own_trigger_gets_no_outcome)
{
    // The chain within one trigger: doomed triggers action 2, which activates the killer, whose
    // "deoa" list deactivates doomed. Its flag turns that into a deletion while its own trigger is
    // still running.
    content_map_action doomed = plain(1, "doomed", MISS,
        _map_action_initially_active_flag | _map_action_deleted_on_deactivation_flag);
    doomed.parameters.push_back(ids("trsi", {2}));
    // Success and failure both lead to action 4, so an outcome of either kind given to the freed
    // slot would be noticed.
    doomed.parameters.push_back(ids("acof", {4}));
    doomed.parameters.push_back(ids("acos", {4}));
    content_map_action trigger = plain(2, "trigger", MISS);
    trigger.parameters.push_back(ids("acot", {3}));
    content_map_action killer = plain(3, "killer");
    killer.parameters.push_back(ids("deoa", {1}));
    // Both versions are above 1600, since at 1600 or below the flag would not delete the action
    // and the case would not arise.
    for (int32_t version : {1719, 1805}) {
        run_script({doomed, trigger, killer, plain(4, "outcome")});
        current_gameplay_version = version;
        log_capture log;
        update_map_actions();
        EXPECT_EQ(slot(1), NONE);
        EXPECT_FALSE(active(4));
        EXPECT_FALSE(log.contains("MA [miss] doomed  succeeded"));
        EXPECT_EQ(get_map_action_count(), 4); // the freed slot stays below the others
    }
}

TEST_F(map_action_engine, the_procedure_table_is_sorted_and_gated_by_version)
{
    // The paired rows stand on either side of a gate: "math" appears at 1601, "end2" at 1721 and
    // "acli" at 1. "aaaa" and "zzzz" try names near the two ends of the alphabet, where a search
    // of a sorted table could run past its bounds.
    struct row {
        const char *tag;
        int32_t version;
        bool found;
    } rows[] = {
        {"math", 1600, false},
        {"math", 1601, true},
        {"end2", 1720, false},
        {"end2", 1721, true},
        {"acli", 0, false},
        {"acli", 1, true},
        {"bear", 1805, true},
        {"guar", 1805, true},
        {"uind", 1805, true},
        {"prta", 1805, false},
        {"zzzz", 1805, false},
        {"aaaa", 1805, false},
    };
    for (const row &r : rows) {
        current_gameplay_version = r.version;
        // The first character goes into the highest byte, so "math" becomes 0x6D617468 and the
        // numeric order of tags is alphabetical. The uint8_t casts keep a signed char from
        // spreading its sign into the upper bits.
        tag wanted = (uint32_t(uint8_t(r.tag[0])) << 24) | (uint32_t(uint8_t(r.tag[1])) << 16)
            | (uint32_t(uint8_t(r.tag[2])) << 8) | uint32_t(uint8_t(r.tag[3]));
        const registered_map_action_proc *proc = action_tag_to_action_proc(wanted);
        EXPECT_EQ(proc != nullptr, r.found) << r.tag << " " << r.version;
        // A failed EXPECT doesn't end the test, so a null entry must be kept from the dereference.
        if (proc) {
            EXPECT_EQ(proc->tag, wanted);
        }
    }
    current_gameplay_version = 1805;
    EXPECT_STREQ(action_tag_to_action_proc(make_tag("plsc"))->proc_function_str, "platoon_movement_action_proc");
    EXPECT_TRUE(action_tag_to_action_proc(make_tag("soun"))->flags & _map_action_proc_local_flag);
}

// At 1600 "math" is still gated out and logs that its tag couldn't be located. At 1601 it is found
// but has no parameters to work on, and fails as well. Both ways count as an executed failure,
// since the mode switches the action off.
TEST_F(map_action_engine, a_tag_without_a_procedure_is_executed_and_failed)
{
    for (int32_t version : {1600, 1601}) {
        run_script({plain(1, "sum", make_tag("math"), _map_action_initially_active_flag,
                        _map_action_deactivates_on_failed_execution),
            plain(2, "nothing", tag(NONE), _map_action_initially_active_flag,
                _map_action_deactivates_on_failed_execution)});
        current_gameplay_version = version;
        log_capture log;
        update_map_actions();
        EXPECT_EQ(log.contains("MA [math] sum  couldn't locate action tag 'math'.\n"), version == 1600);
        EXPECT_TRUE(log.contains("MA [] nothing  can't execute NULL actions\n"));
        EXPECT_FALSE(active(1));
        EXPECT_FALSE(active(2));
    }
}

TEST_F(map_action_engine, a_demo_game_triggers_nothing_and_rotates_the_attacking_team)
{
    run_script({plain(1, "idle", MISS, _map_action_initially_active_flag)});
    // The game becomes a demo only after the script is loaded, so the load itself is the same as
    // in the other tests.
    game_.type = _game_type_demo;
    // The fixture doesn't save the team count, so it is restored by hand. Nothing between here and
    // there may be an ASSERT, which would return early and leave the count at 3.
    int16_t saved_team_count = team_data_globals.count;
    team_data_globals.count = 3;
    log_capture log;
    // The team is time / 32 modulo the count of 3: 0, 1, 2, and at 96 back to 0.
    for (auto [time, team] : {std::pair{0, 0}, {32, 1}, {64, 2}, {96, 0}}) {
        game_.game_time = time;
        update_map_actions();
        EXPECT_EQ(get_last_attacking_team_index(), team) << time;
    }
    team_data_globals.count = saved_team_count;
    EXPECT_FALSE(log.contains("succeeded"));
    // The set-up's activation still happens in a demo; only the triggers are withheld.
    EXPECT_TRUE(active(1));
}

TEST_F(map_action_engine, a_reboot_drops_the_run_time_parameters_and_starts_again)
{
    content_map_action booted = plain(1, "booted", MISS, _map_action_initially_active_flag);
    // plain() suppresses the initial delay, and the lower bound of 100 would then have no effect
    // on the reboot.
    booted.flags &= ~uint32_t(_map_action_no_initial_delay_flag);
    booted.trigger_time_lower_bound = 100;
    booted.parameters.push_back(content_text_parameter(make_tag("#glo"), "state"));
    booted.parameters.push_back(content_text_parameter(make_tag("kept"), "kept"));
    run_script({booted});
    // The first update does the initial activation, so the reboot acts on a running action.
    update_map_actions();
    game_.game_time = 64;
    int32_t state = get_map_actions_state();
    reboot_map_action(slot(1));
    EXPECT_FALSE(get_map_action_parameter(nullptr, slot(1), _return_empty_arrays_flag, make_tag("#glo"), NONE));
    EXPECT_TRUE(get_map_action_parameter(nullptr, slot(1), 0, make_tag("kept"), NONE));
    EXPECT_GT(get_map_actions_state(), state);
    EXPECT_TRUE(active(1));
    // The delay is counted again from the reboot: 64 + 100 = 164. A trigger time kept from the
    // first activation at 0 would be 100.
    EXPECT_EQ(get_map_action(slot(1))->trigger_time, 164);
}

TEST_F(map_action_engine, a_belated_activation_waits_for_the_initial_pass)
{
    run_script({plain(1, "late", MISS, _map_action_initially_active_flag)});
    // Before the first update the call must do nothing, as that update activates the action
    // itself.
    belated_initial_activation(slot(1));
    EXPECT_FALSE(active(1));
    update_map_actions();
    // The first update has left the action active, so it is switched off to let the second call
    // show its effect.
    deactivate_map_action(slot(1));
    belated_initial_activation(slot(1));
    EXPECT_TRUE(active(1));
}

TEST_F(map_action_engine, lines_are_formatted_cut_to_256_bytes_and_switched_on_by_a_debug_action)
{
    content_map_action loss = plain(1, "loss", make_tag("endg"));
    content_map_action flagged = plain(2, "flagged", MISS, _map_action_initially_active_flag);
    flagged.parameters.push_back(content_flag_parameter(make_tag("debg")));
    std::string long_name(300, 'n');
    // Loaded with debugging off, because the test is about what turns it on.
    run_script({loss, flagged, plain(3, long_name.c_str())}, false);
    log_capture log;
    map_action_debug(slot(1), "hidden");
    // Errors are written even with debugging off, while the debug line before is dropped. They
    // carry XXX in place of the ### of debug lines.
    map_action_error(slot(1), "team %d victory (endgame_state==#%d)", 1, 3);
    // The format characters arrive as an argument and must come out as they are. If the finished
    // line were used as a format again, %n would write through a pointer that was never passed.
    // With NONE the line has no time or action, only the prefix.
    map_action_error(NONE, "engine %s", "%s%n");
    EXPECT_FALSE(log.contains("hidden"));
    EXPECT_TRUE(log.contains("@game_time 0 (0:00) XXX MA [endg] loss  team 1 victory (endgame_state==#3)\n"));
    EXPECT_TRUE(log.contains("xxx engine %s%n\n"));

    // The "debg" row of action 2 switches debugging on as its line is written, with no update
    // needed. The switch is global: the next line, for action 1, now appears too.
    map_action_debug(slot(2), "flag set");
    EXPECT_TRUE(log.contains("@game_time 0 (0:00) ### MA [miss] flagged  flag set\n"));
    map_action_debug(slot(1), "team %d victory (endgame_state==#%d)", 1, 3);
    EXPECT_TRUE(log.contains("@game_time 0 (0:00) ### MA [endg] loss  team 1 victory (endgame_state==#3)\n"));

    // The name of 300 characters alone overruns the line, so the message after it is lost
    // entirely, but the line must still end in a newline for the next one to start cleanly.
    map_action_debug(slot(3), "never seen");
    const std::string text = log.text();
    size_t start = text.find("MA [] nnn");
    ASSERT_NE(start, std::string::npos);
    // Goes back from the name to the @ that opens the line, so the measured length includes the
    // time prefix.
    start = text.rfind('@', start);
    size_t end = text.find('\n', start);
    EXPECT_EQ(end - start + 1, 255u); // 255 characters and the terminator fill the 256 bytes
    EXPECT_EQ(text.find("never seen"), std::string::npos);
}

TEST_F(map_action_engine, the_debug_status_switches_and_says_so)
{
    run_script({plain(1, "quiet")}, false);
    log_capture log;
    set_map_action_debug_status(_map_action_debug_toggle);
    EXPECT_TRUE(get_map_action_engine_state()->debug);
    set_map_action_debug_status(_map_action_debug_off);
    EXPECT_FALSE(get_map_action_engine_state()->debug);
    // A value outside the known ones changes nothing and writes nothing, which is why the complete
    // log below holds just two lines.
    set_map_action_debug_status(7);
    EXPECT_FALSE(get_map_action_engine_state()->debug);
    EXPECT_EQ(log.text(), "--- map action debugging on\n--- map action debugging off\n");
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

constexpr tag ACLI = make_tag("acli");
constexpr tag LOCK = make_tag("lock");

// In these tests 0 never passes and 65536 always does, so every row has a fixed result whatever
// the seed is.
content_map_action_parameter chances(const char (&field)[5], std::initializer_list<int32_t> values)
{
    return content_long_parameter(make_tag(field), _parameter_fixed, values);
}

// Actions 1 to count, inactive, of no procedure.
std::vector<content_map_action> targets(int16_t count)
{
    std::vector<content_map_action> actions;
    for (int16_t i = 1; i <= count; ++i) actions.push_back(plain(i, ("target " + std::to_string(i)).c_str()));
    return actions;
}

std::vector<int16_t> identifiers_up_to(int16_t count)
{
    std::vector<int16_t> identifiers;
    for (int16_t i = 1; i <= count; ++i) identifiers.push_back(i);
    return identifiers;
}

content_map_action_parameter id_list(const char (&field)[5], const std::vector<int16_t> &identifiers)
{
    // The elements are raw bytes, two per identifier in the machine's own order: {1, 2, 3} becomes
    // 6 bytes. Unlike ids(), this takes a list built at run time, such as the 32 identifiers
    // below.
    content_map_action_parameter row = {make_tag(field), _parameter_action_identifier, {}};
    row.elements.assign(reinterpret_cast<const byte *>(identifiers.data()),
        reinterpret_cast<const byte *>(identifiers.data() + identifiers.size()));
    return row;
}

using logic_procedures = map_action_engine;

TEST_F(logic_procedures, an_action_list_activates_all_one_or_each_by_its_chance)
{
    constexpr uint32_t SUCCEEDED = _map_action_proc_executed_flag | _map_action_proc_succeeded_flag;
    // With "only", chances {0, 65536, 65536} draw twice: entry 1 fails, entry 2 passes and the
    // rest are not tried. Two chances for three entries don't match, so they are ignored and the
    // first entry is taken without a draw. When no entry passes, the result is executed without
    // succeeded.
    struct row {
        const char *what;
        int16_t target_count;
        // The first setting must be the "acti" or "deac" list, because the loop reads it to tell
        // which way the row goes.
        std::vector<content_map_action_parameter> settings;
        // The targets active at the end. For a deactivation these are the ones left over: with {0,
        // 65536} for actions 1 and 2, action 1 stays, 2 goes, and 3 was never listed.
        std::vector<int16_t> activated; // identifiers
        uint32_t result;
        int expected_draws;
    } rows[] = {
        {"all: the first 30 of 32", 32, {id_list("acti", identifiers_up_to(32))}, identifiers_up_to(30), SUCCEEDED, 0},
        {"only, chances not one per entry", 3,
            {id_list("acti", {1, 2, 3}), content_flag_parameter(make_tag("only")), chances("acch", {0, 0})}, {1},
            SUCCEEDED, 0},
        {"only, by chance: the first that passes", 3,
            {id_list("acti", {1, 2, 3}), content_flag_parameter(make_tag("only")), chances("acch", {0, 65536, 65536})},
            {2}, SUCCEEDED, 2},
        {"each by chance, all 0", 4, {id_list("acti", {1, 2, 3, 4}), chances("acch", {0, 0, 0, 0})}, {},
            _map_action_proc_executed_flag, 4},
        {"each by chance", 3, {id_list("acti", {1, 2, 3}), chances("acch", {65536, 0, 65536})}, {1, 3}, SUCCEEDED, 3},
        {"none to activate, all deactivated", 3, {id_list("deac", {1, 2})}, {3}, SUCCEEDED, 0},
        {"deactivation by chance", 3, {id_list("deac", {1, 2}), chances("dech", {0, 65536})}, {1, 3}, SUCCEEDED, 2},
        {"deactivation by chance, none passes", 3, {id_list("deac", {1, 2}), chances("dech", {0, 0})}, {1, 2, 3},
            _map_action_proc_executed_flag, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<content_map_action> actions = targets(r.target_count);
        // The identifier 100 stays clear of the targets, which go up to 32.
        content_map_action list = plain(100, "list", ACLI);
        list.parameters.insert(list.parameters.end(), r.settings.begin(), r.settings.end());
        actions.push_back(list);
        run_script(actions);
        bool deactivating = r.settings[0].field_name == make_tag("deac");
        if (deactivating) {
            // Targets load inactive, so a deactivation would have nothing to show without this.
            for (int16_t i = 1; i <= r.target_count; ++i) activate_map_action(slot(i));
        }
        draws() = 0;
        EXPECT_EQ(trigger_map_action(slot(100)), r.result);
        EXPECT_EQ(draws(), r.expected_draws);
        for (int16_t i = 1; i <= r.target_count; ++i) {
            bool expected = std::find(r.activated.begin(), r.activated.end(), i) != r.activated.end();
            EXPECT_EQ(active(i), expected) << i;
        }
    }
}

TEST_F(logic_procedures, a_random_list_passes_over_a_spent_action_to_the_next)
{
    std::vector<content_map_action> actions = targets(4);
    content_map_action list = plain(100, "list", ACLI);
    list.parameters.push_back(id_list("acti", {1, 2, 3, 4}));
    list.parameters.push_back(content_flag_parameter(make_tag("rand")));
    actions.push_back(list);
    run_script(actions);
    set_random_seed(12345);
    // Takes the draw the procedure is about to make, then sets the same seed again so that it
    // draws the same start. This relies on the start being the procedure's first draw, modulo the
    // number of entries.
    int16_t start = int16_t(vesk_random() % 4);
    set_random_seed(12345);
    map_action *spent = get_map_action(slot(int16_t(start + 1)));
    // Both flags are needed: an action that may be activated only once is spent only after it has
    // been activated.
    spent->flags |= _map_action_has_been_activated_flag | _map_action_activates_only_once_flag;
    trigger_map_action(slot(100));
    // The entry after the spent one is expected, wrapping at the end: a start of 3 spends
    // identifier 4, and identifier 1 is activated instead.
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(active(int16_t(i + 1)), i == (start + 1) % 4) << i;
}

// Keys 1 and 3 succeed ("miss"), key 2 fails (no procedure): a count of 2, named by the version's rule.
TEST_F(logic_procedures, a_lock_counts_its_succeeded_keys_and_fires_the_count_s_action)
{
    // Up to 1600 a count is named by its digits with the unused bytes left at 0xFF, as the
    // expected line shows; at 1805 it is padded in front with underscores. The script's field must
    // match the rule, or the lock finds no action to fire.
    const tag count_two_1600 = string_to_tag("2");
    struct row {
        int32_t version;
        tag count_name;
        const char *line;
    } rows[] = {
        {1805, make_tag("___2"), "key count changed from -1 to 2, triggered '___2'"},
        {1600, count_two_1600, "key count changed from -1 to 2, triggered '2\xFF\xFF\xFF'"},
    };
    for (const row &r : rows) {
        content_map_action lock = plain(100, "lock", LOCK);
        lock.parameters.push_back(id_list("keys", {1, 2, 3}));
        lock.parameters.push_back(content_short_parameter(r.count_name, _parameter_action_identifier, {10}));
        run_script(
            {plain(1, "key 1", MISS), plain(2, "key 2"), plain(3, "key 3", MISS), plain(10, "transition"), lock});
        current_gameplay_version = r.version;
        log_capture log;
        // The lock's own result is executed without succeeded, although two of its keys succeeded
        // and its transition was fired.
        EXPECT_EQ(trigger_map_action(slot(100)), _map_action_proc_executed_flag);
        EXPECT_TRUE(log.contains(r.line)) << r.version;
        EXPECT_TRUE(log.contains("MA [] transition  can't execute NULL actions"));
        byte state[74];
        // The lock keeps its state in a 74-byte "#sta" row, with the last count as an int16_t at
        // offset 70. Changing that layout breaks this read and the state built by hand in the last
        // test.
        ASSERT_TRUE(get_map_action_structure(slot(100), make_tag("#sta"), 74, state));
        int16_t count;
        memcpy(&count, state + 70, 2);
        EXPECT_EQ(count, 2);
        // Unchanged, the count fires nothing more.
        log_capture again;
        // The keys give 2 again, equal to the stored count, so the transition must stay silent.
        trigger_map_action(slot(100));
        EXPECT_FALSE(again.contains("transition"));
    }
}

TEST_F(logic_procedures, a_lock_whose_inhibition_succeeds_keeps_its_count)
{
    content_map_action lock = plain(100, "lock", LOCK);
    lock.parameters.push_back(id_list("keys", {1}));
    // The first identifier is the action to fire, the second an inhibition. "miss" makes the
    // inhibition succeed, which holds the transition back.
    lock.parameters.push_back(content_short_parameter(make_tag("___1"), _parameter_action_identifier, {10, 11}));
    run_script({plain(1, "key", MISS), plain(10, "transition"), plain(11, "inhibition", MISS), lock});
    // The second pass shows that the count was not stored: had it become 1, the lock would see no
    // change and write no line.
    for (int pass = 0; pass < 2; ++pass) {
        log_capture log;
        trigger_map_action(slot(100));
        EXPECT_TRUE(log.contains("inhibition not met"));
        EXPECT_FALSE(log.contains("transition  can't"));
    }
}

TEST_F(logic_procedures, a_lock_refuses_bad_lists_and_a_damaged_state)
{
    // The second row has two lists of equal length, 1 and 1, but two keys, so it breaks the rule
    // that both are empty or match the keys. Of the three, only the last gets as far as firing a
    // transition.
    struct row {
        const char *what;
        std::vector<content_map_action_parameter> settings;
        const char *line;
    } rows[] = {
        {"no keys", {}, "XXX MA [lock] lock  no keys found\n"},
        {"lists not per key", {id_list("keys", {1, 2}), id_list("acti", {10}), id_list("deac", {10})},
            "XXX MA [lock] lock  activation count != deactivation count, or they don't equal 0 or number of keys\n"},
        {"a state claiming 200 keys is read again from the lists",
            {id_list("keys", {1}), content_short_parameter(make_tag("#sta"), _parameter_character, {}),
                content_short_parameter(make_tag("___1"), _parameter_action_identifier, {10})},
            "key count changed from -1 to 1, triggered '___1'"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        content_map_action lock = plain(100, "lock", LOCK);
        lock.parameters.insert(lock.parameters.end(), r.settings.begin(), r.settings.end());
        run_script({plain(1, "key", MISS), plain(2, "key"), plain(10, "transition"), lock});
        byte damaged[74] = {};
        // The first two bytes of the state hold the number of keys. A count of 200 can't be right
        // for 74 bytes, so the lock must drop the state and not walk it.
        int16_t keys = 200;
        memcpy(damaged, &keys, 2);
        set_unique_map_action_parameter(slot(100), make_tag("#sta"), _parameter_character, 74, damaged);
        // Only the row without keys runs with no stored state at all. The other two keep the
        // damaged one, so they also show that the lists are read again.
        if (r.settings.empty()) {
            map_action_parameter stored;
            ASSERT_TRUE(get_map_action_parameter(&stored, slot(100), _dont_resolve_links_flag, make_tag("#sta"),
                _parameter_character));
            delete_map_action_parameter(&stored);
        }
        log_capture log;
        // A refusal for bad lists still counts as executed, so the log line is what tells the rows
        // apart.
        EXPECT_EQ(trigger_map_action(slot(100)), _map_action_proc_executed_flag);
        EXPECT_TRUE(log.contains(r.line)) << log.text();
    }
}

} // namespace
} // namespace vesk
