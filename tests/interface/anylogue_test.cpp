// anylogue_test.cpp: the prologue and epilogue step loop (phases, pacing, what ends a step), the inset switch times,
// the epilogue's outcome and result tables.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/keyboard.h"
#include "game/upcalls.h"
#include "interface/anylogue.h"
#include "shell/vesk.h"

namespace vesk {
namespace {

// ---------- the step loop, its modal run replaced by a script that plays one action or frame per step

struct step_record {
    // The clock as the step starts, read before play_step moves it.
    int32_t local_time;
    int32_t target;
};
// These logs and the script are globals because the step loop calls play_step and the note
// functions as plain functions, which have only the state to work with. SetUp empties them before
// each test.
std::vector<step_record> steps_run;
std::vector<int16_t> phases_seen;
std::vector<int16_t> hits_seen;
// Per step index: the key pressed in that step (NONE for a frame without input) and the item hit it reports.
struct scripted_step {
    int16_t key_code;
    // Lost when the key in the same step ends it, since play_step then returns NONE.
    int16_t item_hit;
};
std::vector<scripted_step> script;
size_t step_index = 0;

// Steps past the end of the script count as frames without input, so a test scripts only the steps
// it cares about and an empty script plays a run nobody touches.
int16_t play_step(anylogue_state *state)
{
    steps_run.push_back({get_local_time(), state->target_local_time});
    scripted_step step = step_index < script.size() ? script[step_index] : scripted_step{NONE, NONE};
    ++step_index;
    if (step.key_code != NONE) {
        action_data action = {};
        action.key_code = step.key_code;
        action.ascii_code = NONE;
        // A key that ends the step skips the frame below, so the clock stays where it was. A key
        // that is refused falls through, and the step then finishes like one without input.
        if (anylogue_loop_update(state, &action)) return NONE;
    }
    // The frame comes once the clock has reached the step's target, so the update never waits here.
    set_local_time(state->target_local_time);
    // The result is ignored because a scripted step is one frame long whether or not the update
    // reports an end.
    anylogue_loop_update(state, nullptr);
    // Bounded: a loop without an end stops the test.
    if (step_index > 1000) state->done = true;
    return step.item_hit;
}

void note_phase(anylogue_state *, int16_t phase)
{
    phases_seen.push_back(phase);
}

// Item 4 stands for the item that closes the dialog; other items are only recorded and the run
// goes on.
void note_hit(anylogue_state *state, int16_t item)
{
    hits_seen.push_back(item);
    if (item == 4) state->done = true;
}

class anylogue_loop : public ::testing::Test {
protected:
    // The clock starts from a fixed 100, so the tests can state targets and end times as plain
    // numbers.
    void SetUp() override
    {
        saved_time = get_local_time();
        set_local_time(100);
        steps_run.clear();
        phases_seen.clear();
        hits_seen.clear();
        script.clear();
        step_index = 0;
        set_anylogue_modal_step_for_tests(play_step);
    }
    // The clock and the modal step are shared by the whole program, so both are put back for the
    // tests that follow.
    void TearDown() override
    {
        set_anylogue_modal_step_for_tests(nullptr);
        set_local_time(saved_time);
    }
    int32_t saved_time = 0;
};

TEST_F(anylogue_loop, phases_run_from_0_to_255_over_count_plus_one_steps)
{
    struct row {
        int32_t count;
        std::vector<int16_t> phases;
    };
    // The expected phases fit 256 * step / count with the fraction dropped and 255 as the ceiling.
    // With a count of 6, step 1 gives 42.67 and so 42, step 4 gives 170.67 and so 170, and step 6
    // gives 256 and so 255. Both ends are included, hence seven phases for a count of 6.
    const row rows[] = {
        {6, {0, 42, 85, 128, 170, 213, 255}},
        {8, {0, 32, 64, 96, 128, 160, 192, 224, 255}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.count);
        // SetUp runs once per test and not once per row, so the phases of the previous row have to
        // go here.
        phases_seen.clear();
        anylogue_state state = {};
        EXPECT_FALSE(handle_anylogue_dialog(&state, r.count, 1, note_phase, nullptr, false));
        EXPECT_EQ(phases_seen, r.phases);
    }
}

TEST_F(anylogue_loop, each_step_lasts_at_least_the_minimum_ticks)
{
    anylogue_state state = {};
    handle_anylogue_dialog(&state, 4, 3, nullptr, nullptr, false);
    ASSERT_EQ(steps_run.size(), 5u);
    EXPECT_EQ(state.start_local_time, 100);
    // The clock starts at 100 and each step adds 3 ticks, so the five targets are 103, 106, 109,
    // 112 and 115. play_step sets the clock exactly to each target, which makes the last one the
    // end time as well.
    for (size_t i = 0; i < steps_run.size(); ++i) EXPECT_EQ(steps_run[i].target, 100 + 3 * int32_t(i + 1));
    EXPECT_EQ(get_local_time(), 115);
}

// The key comes in the third step. If it finishes the run, three steps are logged and the call
// returns true; if not, the run goes its full length of 6 + 1 steps and returns false.
TEST_F(anylogue_loop, finishing_keys_end_the_run_only_when_abortable)
{
    struct row {
        const char *what;
        int16_t key;
        boolean abortable;
        size_t steps;
        boolean done;
    };
    const row rows[] = {
        {"Escape, not abortable", _key_escape, false, 7, false},
        {"Escape, abortable", _key_escape, true, 3, true},
        {"Return, abortable", _key_return, true, 3, true},
        {"Space, abortable", _key_space, true, 3, true},
        {"another key, abortable", _key_a, true, 7, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        steps_run.clear();
        // play_step picks its script entry by this index. Left at the previous row's value, it
        // would start at or past the end of the script and the key would never be pressed.
        step_index = 0;
        script = {{NONE, NONE}, {NONE, NONE}, {r.key, NONE}};
        anylogue_state state = {};
        EXPECT_EQ(handle_anylogue_dialog(&state, 6, 1, nullptr, nullptr, r.abortable), r.done);
        EXPECT_EQ(steps_run.size(), r.steps);
    }
}

TEST_F(anylogue_loop, a_double_click_ends_an_abortable_step)
{
    for (boolean abortable : {false, true}) {
        anylogue_state state = {};
        state.abortable = abortable;
        action_data action = {};
        action.key_code = NONE;
        set_action_flag(&action, _double_left_mouse_down_bit);
        EXPECT_EQ(anylogue_loop_update(&state, &action), bool(abortable));
        EXPECT_EQ(state.done, abortable);
        action_data single = {};
        single.key_code = NONE;
        set_action_flag(&single, _left_mouse_down_bit);
        // The double click has set this in the abortable case. It is cleared so that the result
        // below comes from the single click alone.
        state.done = false;
        EXPECT_FALSE(anylogue_loop_update(&state, &single));
    }
}

TEST_F(anylogue_loop, a_frame_ends_the_step_once_done_and_passes_otherwise)
{
    anylogue_state state = {};
    // Already behind the clock, which stands at 100, so the update has no time to wait for and
    // only done decides the result.
    state.target_local_time = 90;
    EXPECT_FALSE(anylogue_loop_update(&state, nullptr));
    state.done = true;
    EXPECT_TRUE(anylogue_loop_update(&state, nullptr));
}

TEST_F(anylogue_loop, item_hits_go_to_the_handler_which_may_end_the_run)
{
    // The NONE of the second step never reaches the handler, and the fourth entry is never played
    // because item 4 ends the run in the third.
    script = {{NONE, 9}, {NONE, NONE}, {NONE, 4}, {NONE, 2}};
    anylogue_state state = {};
    // A count of NONE sets no number of steps, so only the handler's done stops this run.
    EXPECT_TRUE(handle_anylogue_dialog(&state, NONE, 1, nullptr, note_hit, false));
    EXPECT_EQ(hits_seen, (std::vector<int16_t>{9, 4}));
    EXPECT_EQ(steps_run.size(), 3u);
}

TEST_F(anylogue_loop, a_run_begun_done_runs_no_step)
{
    // The done flag is honoured before the first step: no phase is reported, no step is played,
    // and the call still returns true.
    anylogue_state state = {};
    state.done = true;
    EXPECT_TRUE(handle_anylogue_dialog(&state, 8, 1, note_phase, nullptr, false));
    EXPECT_TRUE(steps_run.empty());
    EXPECT_TRUE(phases_seen.empty());
}

// ---------- insets

TEST(inset_switch_times, names_become_running_sums_in_milliseconds)
{
    struct row {
        const char *name;
        std::vector<int32_t> ticks;
    };
    // Each number is a duration in seconds added to those before it, so 5,10,15 becomes 5, 15 and
    // 30 seconds. Reading stops at the first entry that is not a number, which drops the 6 after
    // abc. Sums too large for 32 bits stick at INT32_MAX, as 2000000 twice would make 4000000000.
    const row rows[] = {
        {"5,10,15", {5000, 15000, 30000}},
        {"7", {7000}},
        {" 2, 3 ,4", {2000, 5000, 9000}},
        {"abc", {}},
        {"", {}},
        {"5,abc,6", {5000}},
        {"99999999999", {INT32_MAX}},
        {"2000000,2000000", {2000000000, INT32_MAX}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        int32_t ticks[MAXIMUM_PREGAME_INSET_GRAPHICS] = {};
        int16_t count = parse_inset_switch_times(r.name, ticks, MAXIMUM_PREGAME_INSET_GRAPHICS);
        EXPECT_EQ(std::vector<int32_t>(ticks, ticks + count), r.ticks);
    }
}

TEST(inset_switch_times, at_most_nineteen_numbers_are_read)
{
    std::string name;
    for (int i = 0; i < 25; ++i) name += (i ? ",1" : "1");
    // Longer than the limit passed to the parser, so that an entry written just past that limit
    // still lands inside the array.
    int32_t ticks[MAXIMUM_PREGAME_INSET_GRAPHICS + 8] = {};
    // No running sum of the 25 ones, 1000 up to 25000, can equal this value, so an entry that
    // still holds it was not written.
    const int32_t guard = 0x5A5A5A5A;
    for (int32_t &t : ticks) t = guard;
    EXPECT_EQ(parse_inset_switch_times(name.c_str(), ticks, MAXIMUM_PREGAME_INSET_GRAPHICS), 19);
    EXPECT_EQ(ticks[18], 19000);
    EXPECT_EQ(ticks[19], guard);
    EXPECT_EQ(parse_inset_switch_times(nullptr, ticks, MAXIMUM_PREGAME_INSET_GRAPHICS), 0);
}

TEST(inset_switch_times, frame_0_shows_until_the_second_time_has_passed)
{
    inset_graphics_global_data insets = {};
    insets.count = parse_inset_switch_times("5,10,15", insets.ticks, MAXIMUM_PREGAME_INSET_GRAPHICS);
    struct row {
        int32_t elapsed;
        int16_t frame;
    };
    // Frame 1 starts only after the second time, 15000, has passed: at exactly 15000 frame 0 still
    // shows. The first time, 5000, changes nothing, and the last frame stays up however long the
    // wait.
    const row rows[] = {{0, 0}, {5001, 0}, {15000, 0}, {15001, 1}, {30000, 1}, {30001, 2}, {INT32_MAX, 2}};
    for (const row &r : rows) EXPECT_EQ(inset_frame_for_elapsed(&insets, r.elapsed), r.frame) << r.elapsed;
    // Without switch times there is no frame to show, whatever time has elapsed.
    insets.count = 0;
    EXPECT_EQ(inset_frame_for_elapsed(&insets, 100000), NONE);
}

// ---------- the epilogue's tables

TEST(epilogue_outcome, the_endgame_state_and_branch_pick_result_cutscene_and_picture)
{
    struct row {
        int16_t state;
        boolean branch;
        int16_t result, cutscene, sequence;
    };
    // The branch flag matters only after a failed victory, where it turns the outcome into that of
    // a success. An unresolved endgame has no result, cutscene or picture.
    const row rows[] = {
        {_endgame_successful_victory, false, _epilogue_item_ok, 1, 0},
        {_endgame_successful_victory, true, _epilogue_item_ok, 1, 0},
        {_endgame_failed_victory, true, _epilogue_item_ok, 1, 0},
        {_endgame_failed_victory, false, _epilogue_item_revert, 2, 1},
        {_endgame_resolved, false, _epilogue_item_revert, 2, 1},
        {_endgame_resolved, true, _epilogue_item_revert, 2, 1},
        {_endgame_unresolved, false, NONE, NONE, NONE},
        {_endgame_unresolved, true, NONE, NONE, NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " branch " << int(r.branch));
        epilogue_outcome outcome = get_epilogue_outcome(r.state, r.branch);
        EXPECT_EQ(outcome.result, r.result);
        EXPECT_EQ(outcome.cutscene, r.cutscene);
        EXPECT_EQ(outcome.sequence, r.sequence);
    }
}

TEST(epilogue_action, every_result_goes_where_the_player_chose)
{
    const tag mesh = make_tag("lv01"), next = make_tag("lv02"), branch = make_tag("lvfb");
    // The first entry is the regular next level and the second the branch taken by OK after a
    // failed victory.
    const tag nexts[2] = {next, branch};
    // The last level has nowhere to go on to. OK still asks for a map change there, with NONE as
    // the map.
    const tag last[2] = {tag(NONE), tag(NONE)};
    struct row {
        const char *what;
        int16_t result;
        int16_t state;
        const tag *next_tags;
        boolean can_revert;
        epilogue_action_kind kind;
        tag to;
    };
    // Skip takes the regular next level even after a failed victory, where OK would take the
    // branch. A result of NONE is treated like revert: back to the saved game if there is one,
    // otherwise the same level is reset and replayed.
    const row rows[] = {
        {"restart", _epilogue_item_restart, _endgame_resolved, nexts, true, _epilogue_action_restart, mesh},
        {"quit", _epilogue_item_quit, _endgame_successful_victory, nexts, true, _epilogue_action_main_menu, tag(NONE)},
        {"skip", _epilogue_item_skip, _endgame_failed_victory, nexts, false, _epilogue_action_change_map, next},
        {"OK after a victory", _epilogue_item_ok, _endgame_successful_victory, nexts, false,
            _epilogue_action_change_map, next},
        {"OK after a failed victory takes the branch", _epilogue_item_ok, _endgame_failed_victory, nexts, false,
            _epilogue_action_change_map, branch},
        {"OK on the last level", _epilogue_item_ok, _endgame_successful_victory, last, false,
            _epilogue_action_change_map, tag(NONE)},
        {"revert with a saved game", _epilogue_item_revert, _endgame_resolved, nexts, true, _epilogue_action_revert,
            mesh},
        {"revert without one", _epilogue_item_revert, _endgame_resolved, nexts, false,
            _epilogue_action_reset_and_replay, mesh},
        {"an unknown state, saved", NONE, _endgame_unresolved, nexts, true, _epilogue_action_revert, mesh},
        {"an unknown state, unsaved", NONE, _endgame_unresolved, nexts, false, _epilogue_action_reset_and_replay, mesh},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        epilogue_action action = get_epilogue_action(r.result, r.state, mesh, r.next_tags, r.can_revert);
        EXPECT_EQ(action.kind, r.kind);
        EXPECT_EQ(action.mesh, r.to);
    }
}

} // namespace
} // namespace vesk
