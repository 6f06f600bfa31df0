// game_time_test.cpp: game time: speeds and ticks per frame, the reserve and stalls, sync checkpoints and
// commands, time states and the end of a game, and the per-tick update order.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/timer.h"
#include "game/vesk_versions.h"
#include "shell/game_states.h"
#include "shell/shell_fixtures.h"
#include "shell/vesk.h"
#include "units/monster_initializers.h"

namespace vesk {
namespace {

// The record as a map start leaves it, past the first tick of the map.
static void start_game(int16_t type, int16_t speed = _game_speed_normal)
{
    // Zeroing the whole record resets what the lines below don't set, such as game_time,
    // target_time, stall_count and the flags. A test must therefore call start_game before it sets
    // its own fields.
    memset(&game_, 0, sizeof(game_));
    game_.state = _game_state_running;
    game_.type = type;
    game_.speed = speed;
    game_.reserve_time = INITIAL_RESERVE_TIME;
    game_.update_state = _game_update_state_normal;
    game_.winning_team_index = NONE;
    game_.time_state = _game_time_no_countdown;
    game_.synchronization_verification_generation_ticks = SYNCHRONIZATION_COMMAND_INTERVAL;
    // The limit and the next three values live outside game_, so the memset does not reach them. A
    // limit of 1 or gameplay version 1300 set by one test would otherwise carry over into the
    // next.
    set_maximum_ticks_per_frame(NONE);
    first_time_through_after_new_game = false;
    current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
    // The countdown test leaves the epilogue state requested here, so it is cleared for tests that
    // expect no request.
    main_globals.desired_state = NONE;
}

// Counts exact matches in the shared list of traced calls. The tests make a call_trace before the
// updates whose calls they count.
static int count_of(const std::string &name)
{
    return int(std::count(test::traced_calls.begin(), test::traced_calls.end(), name));
}

TEST(game_time, a_local_game_runs_its_reserve_of_five_ticks_behind_its_target)
{
    start_game(_game_type_local);
    // Each one-tick frame raises the target by one, but the game holds back until the target is 5
    // ahead. Frames 1 to 5 only build that lead; frames 6 to 10 run one tick each and end at 5
    // against a target of 10.
    for (int frame = 0; frame < 5; frame++) update_vesk(1);
    EXPECT_EQ(game_.game_time, 0);
    EXPECT_EQ(game_.target_time, 5);
    for (int frame = 0; frame < 5; frame++) update_vesk(1);
    EXPECT_EQ(game_.game_time, 5);
    EXPECT_EQ(game_.target_time, 10);
    EXPECT_EQ(game_.update_state, _game_update_state_normal);
}

TEST(game_time, ticks_per_frame_follow_the_speed_the_limit_and_the_known_commands)
{
    struct tick_case {
        const char *name;
        int16_t type, speed;
        // The target stands for the ticks whose commands are known; local_ticks is passed to each
        // update_vesk call and frames is the number of those calls.
        int32_t target_time, local_ticks, frames;
        int32_t game_time;
    };
    // The expected time is the smallest of several bounds. With a target of 200 and a reserve of
    // 5, a local game can run 195 ticks, which is under the cap of 256, while a target of 1000
    // leaves the cap to decide. The replay rows hold back no reserve: 48 frames at one sixteenth
    // speed reach the target of 3 exactly.
    const tick_case cases[] = {
        // 2 local ticks want 128 game ticks; the backlog runs down to the reserve, at most 4 x 64 a frame.
        {"speed 11, local", _game_type_local, _game_speed_maximum, 1000, 2, 1, 256},
        {"speed 11, short backlog", _game_type_local, _game_speed_maximum, 200, 2, 1, 195},
        {"normal speed, limit 4", _game_type_local, _game_speed_normal, 100, 10, 1, 4},
        // One sixteenth: the fraction carries and one tick runs every 16 local ticks (no backlog to run down).
        {"speed 1, 15 frames", _game_type_replay, _game_speed_one_sixteenth, 3, 1, 15, 0},
        {"speed 1, 16 frames", _game_type_replay, _game_speed_one_sixteenth, 3, 1, 16, 1},
        {"speed 1, 48 frames", _game_type_replay, _game_speed_one_sixteenth, 3, 1, 48, 3},
        {"stopped", _game_type_replay, _game_speed_stopped, 100, 30, 1, 0},
        // 12 queued ticks with a reserve of 5 run 7 in a frame that wants 2.
        {"networked backlog", _game_type_networked, _game_speed_normal, 12, 2, 1, 7},
        // The wanted ticks are clamped to 16 bits, not wrapped negative.
        {"huge frame", _game_type_local, _game_speed_maximum, 100000, 10000, 1, 256},
    };
    for (const tick_case &row : cases) {
        start_game(row.type, row.speed);
        // Set after start_game, which zeroes the target.
        game_.target_time = row.target_time;
        for (int32_t frame = 0; frame < row.frames; frame++) update_vesk(row.local_ticks);
        EXPECT_EQ(game_.game_time, row.game_time) << row.name;
        // Nothing in this loop resets the count between updates, so over 48 frames it adds up to
        // the same 3 ticks as the game time.
        EXPECT_EQ(game_.game_ticks_since_last_frame, row.game_time) << row.name;
        EXPECT_FALSE(game_.flags & _game_is_out_of_sync_flag) << row.name;
    }
}

TEST(game_time, a_paused_game_runs_no_ticks_unless_it_is_networked)
{
    start_game(_game_type_local);
    // A backlog of 100 ticks means that only the pause can keep the game time at 0.
    game_.target_time = 100;
    pause_game(true);
    update_vesk(2);
    EXPECT_EQ(game_.game_time, 0);
    pause_game(false);
    update_vesk(2);
    EXPECT_GT(game_.game_time, 0);

    // A networked game ignores both kinds of pause: the requests leave neither flag raised.
    start_game(_game_type_networked);
    pause_game(true);
    pause_local_time(true);
    EXPECT_FALSE(game_.flags & (_game_is_paused_flag | _game_is_local_time_paused_flag));
}

TEST(game_time, twelve_stalls_in_a_sample_period_raise_the_reserve_by_two)
{
    start_game(_game_type_networked);
    // Each pass makes one complete stall. The first update has a full reserve of commands and ends
    // the previous stall; the second has none left and begins a new one, so the counter goes up
    // once per pass and not once per stalled frame.
    for (int stall = 1; stall <= 12; stall++) {
        game_.target_time = game_.game_time + game_.reserve_time; // commands arrive: the stall ends
        update_vesk(1);
        game_.target_time = game_.game_time; // and run out
        update_vesk(1);
        EXPECT_EQ(game_.update_state, _game_update_state_stall);
        // The first eleven stalls leave the reserve at 5; the twelfth raises it to 7 and, as
        // checked after the loop, sets the counter back to 0.
        EXPECT_EQ(game_.reserve_time, stall < 12 ? 5 : 7) << stall;
    }
    EXPECT_EQ(game_.stall_count, 0);
}

TEST(game_time, a_stall_after_the_sample_period_starts_a_new_one)
{
    start_game(_game_type_networked);
    // One more stall inside the period would be the twelfth and would raise the reserve, so an
    // unchanged reserve proves that the old count was dropped.
    game_.stall_count = 11;
    // The sample period began at local tick 0, so this is the first tick beyond it. The target is
    // 0 as well, which makes the next networked update stall.
    set_local_time(STALL_SAMPLE_PERIOD + 1);
    update_vesk(1);
    // The stall that finds the period expired counts as the first of the new one, which starts at
    // the current local time.
    EXPECT_EQ(game_.stall_count, 1);
    EXPECT_EQ(game_.sample_period_start_tick, STALL_SAMPLE_PERIOD + 1);
    EXPECT_EQ(game_.reserve_time, INITIAL_RESERVE_TIME);
}

TEST(game_time, checkpoints_are_taken_at_every_512_ticks_but_0)
{
    start_game(_game_type_local);
    // Starting from NONE makes a checkpoint at tick 0 visible: it would appear in the list as a
    // separate 0.
    game_.last_synchronization_verification_time = NONE;
    std::vector<int32_t> checkpoints;
    // With the reserve of 5 held back, 1100 frames run 1095 ticks, which passes 1024 but stops
    // short of the next multiple, 1536.
    for (int frame = 0; frame < 1100; frame++) {
        update_vesk(1);
        // Only changes are recorded, since the field keeps its last value between checkpoints.
        if (checkpoints.empty() || checkpoints.back() != game_.last_synchronization_verification_time) {
            checkpoints.push_back(game_.last_synchronization_verification_time);
        }
    }
    EXPECT_EQ(checkpoints, (std::vector<int32_t>{NONE, 512, 1024}));
}

TEST(game_time, a_sync_command_is_queued_when_170_ticks_have_elapsed_in_local_and_networked_games)
{
    struct sync_case {
        int16_t type;
        int expected_commands; // in 513 frames of one tick
    };
    // The networked peer here did not create the game, so it sends none; replays and demos have no countdown.
    const sync_case cases[] = {{_game_type_local, 3}, {_game_type_networked, 0}, {_game_type_replay, 0},
        {_game_type_demo, 0}};
    for (const sync_case &row : cases) {
        start_game(row.type);
        // The target is far beyond the 513 ticks, so no row falls short for lack of known
        // commands.
        game_.target_time = 10000;
        test::call_trace trace;
        std::vector<int> frames;
        for (int frame = 1; frame <= 513; frame++) {
            // Remembering the length of the trace lets the calls added by this update be matched
            // to its frame number.
            size_t before = test::traced_calls.size();
            update_vesk(1);
            for (size_t index = before; index < test::traced_calls.size(); index++) {
                if (test::traced_calls[index] == "queue_sync_command") frames.push_back(frame);
            }
        }
        EXPECT_EQ(int(frames.size()), row.expected_commands) << row.type;
        if (row.expected_commands) {
            // The commands come 171 frames apart, as one is sent on the tick after 170 have
            // elapsed. Three such spans fill the 513 frames exactly, so a shorter run would miss
            // the third.
            EXPECT_EQ(frames, (std::vector<int>{171, 342, 513}));
        }
    }
}

TEST(game_time, running_ahead_of_the_known_commands_is_out_of_sync_once)
{
    start_game(_game_type_networked);
    // The game time is 0, so a target of -3 puts the game three ticks past the last known command.
    game_.target_time = -3;
    update_vesk(1);
    EXPECT_TRUE(game_.flags & _game_is_out_of_sync_flag);
}

TEST(game_time, a_countdown_ends_the_game_with_a_300_tick_ending)
{
    start_game(_game_type_local);
    game_.time_state = _game_time_countdown;
    game_.time_remaining = 10;
    game_.original_time_limit = 10;
    // The distant target supplies enough ticks for the countdown and the ending, and the limit of
    // 1 on the next line makes every update run exactly one of them. The frame counts below rely
    // on both.
    game_.target_time = 100000;
    set_maximum_ticks_per_frame(1);

    test::call_trace trace;
    for (int frame = 0; frame < 10; frame++) update_vesk(1);
    // The tenth tick uses up the time: the game is marked over and its winner settled once, and
    // the remaining time is refilled with the length of the ending.
    EXPECT_EQ(game_.time_state, _game_time_ending);
    EXPECT_EQ(game_.time_remaining, GAME_ENDING_COUNTDOWN);
    EXPECT_TRUE(game_.flags & _game_is_over_flag);
    EXPECT_EQ(game_.endgame_state, _endgame_resolved);
    EXPECT_EQ(game_.game_time_at_end, 10);
    EXPECT_EQ(count_of("finalize_winning_team"), 1);
    // Being over does not yet change the shell's state; that request waits until the ending has
    // run out.
    EXPECT_EQ(main_globals.desired_state, NONE);

    // One tick short of the full ending, so that the next single update is seen to make the
    // request.
    for (int frame = 0; frame < GAME_ENDING_COUNTDOWN - 1; frame++) update_vesk(1);
    EXPECT_EQ(main_globals.desired_state, NONE);
    EXPECT_EQ(count_of("vesk_game_is_over"), 0);
    update_vesk(1);
    // Game time keeps running through the ending, while game_time_at_end stays at the tick where
    // the countdown expired.
    EXPECT_EQ(game_.game_time, 10 + GAME_ENDING_COUNTDOWN);
    EXPECT_EQ(count_of("vesk_game_is_over"), 1);
    EXPECT_EQ(main_globals.desired_state, _game_state_displaying_mesh_epilogue);
}

TEST(game_time, time_states_move_from_pregame_through_the_countdown_with_their_sounds)
{
    struct state_case {
        const char *name;
        int16_t time_state;
        // The value before the update, whose one tick takes 1 off: 9001 reaches 9000 and sounds,
        // while 902 reaches 901 and stays silent.
        int32_t time_remaining;
        int16_t next_state;
        int sounds;
    };
    const state_case cases[] = {
        {"pregame ends", _game_time_pregame, 1, _game_time_countdown, 1},
        {"9000 left", _game_time_countdown, 9001, _game_time_countdown, 1},
        {"1800 left", _game_time_countdown, 1801, _game_time_countdown, 1},
        {"900 left", _game_time_countdown, 901, _game_time_countdown, 1},
        {"quiet countdown", _game_time_countdown, 902, _game_time_countdown, 0},
        {"no countdown", _game_time_no_countdown, 1, _game_time_no_countdown, 0},
        {"countdown ends", _game_time_countdown, 1, _game_time_ending, 1},
    };
    for (const state_case &row : cases) {
        start_game(_game_type_local);
        game_.time_state = row.time_state;
        game_.time_remaining = row.time_remaining;
        // The pregame row shows where the countdown gets its length: when the pregame runs out,
        // the remaining time is reloaded from this limit.
        game_.original_time_limit = 18000;
        game_.target_time = 100;
        // Without the limit, the backlog could run several ticks in one update and carry the
        // remaining time past the value under test.
        set_maximum_ticks_per_frame(1);
        test::call_trace trace;
        update_vesk(1);
        EXPECT_EQ(game_.time_state, row.next_state) << row.name;
        EXPECT_EQ(count_of("queue_game_sound"), row.sounds) << row.name;
        if (row.time_state == _game_time_pregame) {
            EXPECT_EQ(game_.time_remaining, 18000);
        }
    }
}

TEST(game_time, a_suspended_end_waits_for_the_suspension_to_lift)
{
    start_game(_game_type_local);
    game_.target_time = 1000;
    set_maximum_ticks_per_frame(1);
    // The suspension must be in force before end_game is called, so that the end is held as
    // pending instead of taking effect.
    suspend_end_game(true);
    end_game(false);
    EXPECT_TRUE(game_.flags & _game_is_ending_flag);
    EXPECT_FALSE(game_.flags & _game_is_over_flag);
    EXPECT_EQ(game_.time_state, _game_time_suspended_ending);
    // The remaining time stays at 1 through these five ticks, so the first tick after the
    // suspension lifts ends the game.
    for (int frame = 0; frame < 5; frame++) update_vesk(1);
    EXPECT_FALSE(game_.flags & _game_is_over_flag);
    EXPECT_EQ(game_.time_remaining, 1);

    suspend_end_game(false);
    update_vesk(1);
    EXPECT_TRUE(game_.flags & _game_is_over_flag);
    EXPECT_EQ(game_.time_state, _game_time_ending);
    EXPECT_EQ(game_.time_remaining, GAME_ENDING_COUNTDOWN);

    start_game(_game_type_local);
    end_game(true);
    EXPECT_EQ(game_.time_remaining, 1);
}

TEST(game_time, the_statistics_update_is_placed_by_gameplay_version_1700)
{
    // The full order for one tick under the newest rules; the two older lists are derived from it,
    // so a step added here reaches all three.
    const std::vector<std::string> newer = {"record_object_history", "execute_monster_commands", "update_lightning",
        "update_projectiles", "update_monsters", "update_mesh_effects", "update_map_actions", "update_explosions",
        "update_particle_clock", "update_model_effects", "update_fire", "update_mirror_groups",
        "update_camera_tracking", "handle_map_action_camera_control", "update_connectors", "update_animating_scenery",
        "update_wind", "update_model_animations", "update_overhead_text", "update_ingame_fades",
        "update_player_statistics", "update_control_bar", "update_particles", "update_game_sounds",
        "update_status_bar"};
    std::vector<std::string> older = newer;
    // Erase before inserting. The new position is earlier in the list, so with the steps reversed
    // this search would find the fresh copy and remove that one. The names searched for must be
    // present, as the end iterator can't be erased or written through.
    older.erase(std::find(older.begin(), older.end(), "update_player_statistics"));
    older.insert(std::find(older.begin(), older.end(), "update_model_effects"), "update_player_statistics");
    // The oldest rules keep the earlier place of the statistics and also use a different monster
    // update.
    std::vector<std::string> oldest = older;
    *std::find(oldest.begin(), oldest.end(), "update_monsters") = "update_monsters_13";

    struct order_case {
        int32_t gameplay_version;
        const std::vector<std::string> *order;
    };
    // Version 1700 itself still uses the older order; 1710 is the first row with the newer one.
    const order_case cases[] = {{1710, &newer}, {1805, &newer}, {1700, &older}, {1300, &oldest}};
    for (const order_case &row : cases) {
        start_game(_game_type_replay);
        // A replay holds back no reserve, so a target of 1 gives exactly one tick and one pass
        // through the order.
        game_.target_time = 1;
        current_gameplay_version = row.gameplay_version;
        test::call_trace trace;
        update_vesk(1);
        std::vector<std::string> calls = test::traced_calls;
        // The replay's own reads are not part of the order.
        calls.erase(std::remove(calls.begin(), calls.end(), "update_replay"), calls.end());
        EXPECT_EQ(calls, *row.order) << row.gameplay_version;
    }
}

TEST(game_time, the_first_tick_of_a_map_unmutes_and_announces_older_rules)
{
    start_game(_game_type_local);
    game_.target_time = 10;
    // This flag and the version on the next line are set after start_game, which would overwrite
    // both.
    first_time_through_after_new_game = true;
    current_gameplay_version = 1700;
    test::call_trace trace;
    update_vesk(1);
    EXPECT_EQ(count_of("set_console_popup"), 1);
    EXPECT_EQ(count_of("sound_mute"), 1);
    EXPECT_EQ(count_of("broadcast_formation_definition"), 1);
    // The first tick lowers the flag, so later ticks do not repeat the calls counted above.
    EXPECT_FALSE(first_time_through_after_new_game);
}

TEST(game_time, speed_changes_follow_the_game_type_and_its_lowest_speed)
{
    struct speed_case {
        int16_t type, speed;
        // increment picks the direction; send_to_extrema goes to the end of the range instead of
        // moving one step.
        boolean increment, send_to_extrema;
        int16_t result;
    };
    // A local game can be lowered only to 5, a replay to 0. A local speed already below its
    // lowest, such as 3, is left alone and not raised to 5. Networked and demo games keep their
    // speed.
    const speed_case cases[] = {
        {_game_type_local, 5, true, false, 6},
        {_game_type_local, 5, true, true, 11},
        {_game_type_local, 11, true, false, 11},
        {_game_type_local, 3, false, false, 3},
        {_game_type_local, 9, false, true, 5},
        {_game_type_replay, 1, false, false, 0},
        {_game_type_replay, 9, false, true, 0},
        {_game_type_networked, 5, true, false, 5},
        {_game_type_demo, 5, true, false, 5},
    };
    for (const speed_case &row : cases) {
        start_game(row.type, row.speed);
        adjust_game_speed(row.increment, row.send_to_extrema);
        EXPECT_EQ(game_.speed, row.result) << row.type << " " << row.speed;
    }
    start_game(_game_type_local, _game_speed_four_times);
    // The function returns a rate, not the speed number stored in the record.
    EXPECT_EQ(get_game_speed(), 1024);
}

TEST(game_time, local_time_advances_unless_paused)
{
    start_game(_game_type_local);
    advance_local_time();
    advance_local_time();
    EXPECT_EQ(get_local_time(), 2);
    pause_local_time(true);
    advance_local_time();
    EXPECT_EQ(get_local_time(), 2);
}


// The input thread reads the flags while the main thread changes them; the thread-sanitizer build (make
// test-thread) runs this to show that every change is atomic. The task advances local time as sampling does.
TEST(game_time_threads, flags_change_while_the_timer_thread_reads_them)
{
    memset(&game_, 0, sizeof(game_));
    set_local_time(0);
    // The task runs 500 times a second, one turn every 2 ms, and returning true keeps it installed
    // for the next turn.
    timer_task task = install_timer_task(500, [] {
        advance_local_time();
        return true;
    });
    ASSERT_NE(task, nullptr);
    // Bounded by the clock, not a count: on a loaded machine the timer thread may not run at all in the time two
    // million changes take.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Turns that fall while local time is paused add nothing, so reaching 20 can take longer than
    // 20 periods.
    while (get_local_time() < 20 && std::chrono::steady_clock::now() < give_up) {
        pause_local_time(true);
        suspend_end_game(true);
        pause_local_time(false);
        suspend_end_game(false);
    }
    remove_timer_task(task);
    // Read only after the task is removed; a turn before that could still change the value.
    int32_t after_removal = get_local_time();
    // Only one turn is required, because the loop may have ended by the clock before reaching 20.
    EXPECT_GE(after_removal, 1);
    usleep(20 * 1000); // ten periods
    EXPECT_EQ(get_local_time(), after_removal) << "no turn runs after the task is removed";
    // Every pass of the loop ends with both flags lowered, so neither may be left raised.
    EXPECT_FALSE(game_.flags & (_game_is_local_time_paused_flag | _game_is_suspended_flag));
}
} // namespace
} // namespace vesk
