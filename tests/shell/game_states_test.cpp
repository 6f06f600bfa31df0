// game_states_test.cpp: the game state machine: what entering and leaving each state does, the ends of games by
// their type, modal loops and the frame.

#include <gtest/gtest.h>

#include "foundation/game_preferences.h"

#include <string>
#include <vector>

#include "foundation/errors.h"
#include "interface/anylogue.h"
#include "interface/preferences_dialog.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/screen.h"
#include "shell/shell_fixtures.h"
#include "shell/vesk.h"
#include "support/screen_fixture.h"

namespace vesk {
namespace {

struct transition_case {
    const char *name;
    int from_state;
    int requested;
    int16_t game_type; // of the new game data and of the game record
    std::vector<std::string> calls;
    int final_state;
};

const std::vector<std::string> RUNNING_ENTRY = {"flush_actions", "initialize_vesk_for_new_map", "flush_actions",
    "add_chat_to_back_log", "set_status_bar_visibility", "set_control_bar_visibility", "open_unit_trading_dialog"};

static std::vector<std::string> then(std::vector<std::string> first, const std::vector<std::string> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Each row runs one update_game_state from a state with its map in place; the calls are what leaving and
// entering did, to the state the machine settled in.
TEST_F(started_shell, every_state_is_entered_and_left_with_its_own_actions)
{
    const transition_case cases[] = {
        {"quit from the main menu", 2, 0, _game_type_local, {"dispose_vesk_from_old_map"}, 4},
        {"the trailer quits", NONE, 0, _game_type_local, {}, 4},
        // The title picture stays until it is clicked.
        {"prologue of the first run", NONE, 1, _game_type_local, {"initialize_vesk_for_new_map"}, 1},
        {"main menu", NONE, 2, _game_type_local, {"init_state_for_main_menu_dialog"}, 2},
        {"running", NONE, 3, _game_type_local, RUNNING_ENTRY, 3},
        {"running to the main menu", 3, 2, _game_type_local,
            {"setdown_network_game", "dispose_vesk_from_old_map", "init_state_for_main_menu_dialog"}, 2},
        {"over", NONE, 4, _game_type_local, {}, 4},
        {"configuring netgame", NONE, 5, _game_type_local, {}, 5},
        {"leaving netgame set-up", 5, 6, _game_type_local, {"dispose_vesk_from_old_map"}, 6},
        {"preferences", NONE, 7, _game_type_local, {"handle_preferences_dialog"}, 7},
        {"leaving preferences", 7, 6, _game_type_local, {"dispose_vesk_from_old_map"}, 6},
        {"network end to the main menu", NONE, 8, _game_type_networked,
            {"initialize_vesk_for_new_map", "handle_network_endgame", "dispose_vesk_from_old_map",
                "init_state_for_main_menu_dialog"},
            2},
        {"intro", NONE, 9, _game_type_local,
            {"initialize_vesk_for_new_map", "display_cutscene", "dispose_vesk_from_old_map",
                "dispose_vesk_from_old_map", "init_state_for_main_menu_dialog"},
            2},
        {"local prologue", NONE, 10, _game_type_local,
            then({"initialize_vesk_for_new_map", "display_mesh_prologue", "dispose_vesk_from_old_map"}, RUNNING_ENTRY),
            3},
        // No network is built, so the networked game cannot synchronise and ends through the network end.
        {"networked prologue without cutscenes", NONE, 10, _game_type_networked,
            {"initialize_vesk_for_new_map", "dispose_vesk_from_old_map", "flush_actions", "initialize_vesk_for_new_map",
                "flush_actions", "add_chat_to_back_log", "set_status_bar_visibility", "set_control_bar_visibility",
                "open_unit_trading_dialog", "vesk_netsync", "build_zorvex_net_game_standings", "setdown_network_game",
                "dispose_vesk_from_old_map", "initialize_vesk_for_new_map", "handle_network_endgame",
                "dispose_vesk_from_old_map", "init_state_for_main_menu_dialog"},
            2},
        {"local epilogue", NONE, 11, _game_type_local,
            {"initialize_vesk_for_new_map", "display_mesh_epilogue", "dispose_vesk_from_old_map",
                "init_state_for_main_menu_dialog"},
            2},
        {"demo epilogue", NONE, 11, _game_type_demo,
            {"initialize_vesk_for_new_map", "dispose_vesk_from_old_map", "init_state_for_main_menu_dialog"}, 2},
        {"replay epilogue", NONE, 11, _game_type_replay,
            {"initialize_vesk_for_new_map", "dispose_vesk_from_old_map", "init_state_for_main_menu_dialog"}, 2},
        {"networked epilogue", NONE, 11, _game_type_networked,
            {"initialize_vesk_for_new_map", "dispose_vesk_from_old_map", "initialize_vesk_for_new_map",
                "handle_network_endgame", "dispose_vesk_from_old_map", "init_state_for_main_menu_dialog"},
            2},
        {"modal dialog", 2, 14, _game_type_local, {"dispose_vesk_from_old_map"}, 14},
        {"cutscene requested", NONE, 12, _game_type_local, {}, 12},
        {"modal loop requested", NONE, 15, _game_type_local, {}, 15},
    };
    // The preferences state runs its dialog until the user leaves it: here the user cancels at once.
    set_preferences_modal_step_for_tests([](dialog_data *) -> int16_t { return 2; });
    // The local epilogue shows the defeat screen of a resolved game: here the user quits it at once.
    set_anylogue_modal_step_for_tests([](anylogue_state *) -> int16_t { return _epilogue_item_quit; });
    const int16_t saved_endgame = get_cached_endgame_state();
    cache_endgame_state(_endgame_resolved);
    for (const transition_case &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> calls = traced([&] {
            game_preferences.run_count = 1; // every row is the first run, whatever the rows before stored
            prepare_game(&main_globals.new_game_data, 0, 0);
            main_globals.new_game_data.parameters.type = row.game_type;
            game_.state = int16_t(row.from_state);
            game_.type = row.game_type;
            {
                test::call_trace quiet;
                set_startup_trace(nullptr);
                if (row.from_state == 2 || row.from_state == 3) initialize_vesk_for_new_map(nullptr, false);
            }
            test::call_trace trace;
            set_game_state(row.requested);
            update_game_state();
            // tag_files_open joins when the patch set in force is an older game's; the rows use the current one.
            test::traced_calls.push_back("state " + std::to_string(game_.state));
        });
        EXPECT_EQ(calls, then(row.calls, {"state " + std::to_string(row.final_state)}));
    }
    set_preferences_modal_step_for_tests(nullptr);
    set_anylogue_modal_step_for_tests(nullptr);
    cache_endgame_state(saved_endgame);
}

TEST_F(started_shell, requesting_or_leaving_the_cutscene_and_modal_loop_states_through_the_machine_logs_halt)
{
    std::vector<std::string> calls = traced([] {
        for (int state : {12, 15, 16}) {
            game_.state = _game_state_next_sequential_replay;
            set_game_state(state);
            update_game_state();
            game_.state = int16_t(state);
            set_game_state(_game_state_next_sequential_replay);
            update_game_state();
            test::traced_calls.push_back(
                "in " + std::to_string(state) + ": waiting " + std::to_string(main_globals.desired_state));
            main_globals.desired_state = NONE;
        }
    });
    std::string log = test::read_file("vesk_log.txt");
    size_t halts = 0;
    for (size_t at = log.find("halt"); at != std::string::npos; at = log.find("halt", at + 1)) halts++;
    // Each of the three states entered (the machine's own entry and the screen settings); the cutscene left as well,
    // while a request made in a modal loop's state waits for the loop to put back the state it interrupted.
    EXPECT_EQ(halts, 7u) << log;
    std::vector<std::string> waits;
    for (const std::string &call : calls)
        if (call.rfind("in ", 0) == 0) waits.push_back(call);
    EXPECT_EQ(waits, (std::vector<std::string>{"in 12: waiting -1", "in 15: waiting 6", "in 16: waiting 6"}));
}

TEST_F(started_shell, leaving_a_game_goes_where_its_type_says)
{
    struct leave_case {
        int16_t type;
        word start_flags;
        const char *line;
        int state;
    };
    const leave_case cases[] = {
        {_game_type_replay, 0, "Quitting replay...", 2},
        {_game_type_networked, 0, "Quitting networked game...", 8},
        {_game_type_local, 0, "Quitting single player game...", 2},
        {_game_type_local, _enter_game_immediately_flag, "Quitting single player game...", 0},
        {_game_type_local, _enter_netgame_immediately_flag, "Quitting single player game...", 0},
        {_game_type_demo, 0, "Quitting demo...", 2},
    };
    for (const leave_case &row : cases) {
        std::vector<std::string> calls = traced([&] {
            game_.type = row.type;
            main_globals.flags = row.start_flags;
            end_game_and_change_state();
            test::traced_calls.push_back(std::to_string(main_globals.desired_state));
        });
        EXPECT_EQ(calls, std::vector<std::string>{std::to_string(row.state)}) << row.line;
        EXPECT_NE(test::read_file("vesk_log.txt").find(row.line), std::string::npos) << row.line;
    }
}

// The demo game's end: the tick's countdown calls the game over, the epilogue state takes over and, for a demo,
// the main menu is built again.
TEST_F(started_shell, a_game_that_is_over_passes_through_the_epilogue_to_the_main_menu)
{
    std::vector<std::string> calls = traced([] {
        game_.type = _game_type_demo;
        main_globals.new_game_data.parameters.type = _game_type_demo;
        game_.state = _game_state_running;
        vesk_game_is_over();
        update_game_state();
        test::traced_calls.push_back("state " + std::to_string(game_.state));
    });
    EXPECT_EQ(calls,
        (std::vector<std::string>{"close_postgame_report_dialog", "close_quit_dialog", "close_game_hints_dialog",
            "setdown_network_game", "dispose_vesk_from_old_map", "initialize_vesk_for_new_map",
            "dispose_vesk_from_old_map", "init_state_for_main_menu_dialog", "state 2"}));
}

// A request made inside a modal loop waits for the loop to end: the loop puts back the state it interrupted, and the
// next pass of the machine leaves that state for the one requested.
TEST_F(started_shell, a_request_made_inside_a_modal_loop_waits_for_the_loop_to_end)
{
    std::vector<std::string> calls = traced([] {
        game_.state = _game_state_configuring_netgame;
        static int passes;
        passes = 0;
        modal_loop(
            nullptr,
            [](void *, action_data *action) {
                if (action) return false;
                test::traced_calls.push_back("pass " + std::to_string(passes) + " in state "
                    + std::to_string(game_.state) + " interrupting " + std::to_string(game_.state_when_in_modal_loop));
                if (passes == 0) set_game_state(_game_state_next_sequential_replay);
                return ++passes == 3;
            },
            _game_state_modal_dialog);
        test::traced_calls.push_back("after: state " + std::to_string(game_.state));
        action_data probe = {};
        test::traced_calls.push_back(modal_loop_handled_action(&probe) ? "handled" : "not handled");
        update_game_state();
        test::traced_calls.push_back("then: state " + std::to_string(game_.state));
    });
    std::vector<std::string> passes;
    for (const std::string &call : calls) {
        if (call.rfind("pass", 0) == 0 || call.rfind("after", 0) == 0 || call.rfind("then", 0) == 0
            || call.find("handled") != std::string::npos || call == "dispose_vesk_from_old_map") {
            passes.push_back(call);
        }
    }
    // The loop stays in the modal dialog state (14) over the configuring state (5) it interrupted; once it has put 5
    // back, the machine leaves it (disposing its map) and enters 6.
    EXPECT_EQ(passes,
        (std::vector<std::string>{"pass 0 in state 14 interrupting 5", "pass 1 in state 14 interrupting 5",
            "pass 2 in state 14 interrupting 5", "after: state 5", "not handled", "dispose_vesk_from_old_map",
            "then: state 6"}));
}

// The frame: the game advances only in a live main menu or running game, and the world is drawn with it.
TEST_F(started_shell, a_frame_updates_and_draws_the_world_only_when_the_game_is_live)
{
    struct frame_case {
        int16_t state;
        uint32_t flags;
        int ticks;
        boolean dialogs_only;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> world = {"handle_camera_control", "calculate_destination_frame",
        "build_observer_view", "render_scene"};
    const std::vector<std::string> dialogs = {"idle_dialogs", "dialogs_are_dirty", "display_backbuffer"};
    const std::vector<std::string> start = {"continuous_volume_adjustment", "position_unit_trading_dialog"};
    const frame_case cases[] = {
        {_game_state_running, 0, 2, false, then(then(then(start, {"update_vesk"}), world), dialogs)},
        {_game_state_running, 0, 0, false, then(then(start, world), dialogs)},
        {_game_state_running, 0, 2, true, then(start, dialogs)},
        {_game_state_displaying_main_menu, _game_is_disabled_flag, 2, false, then(start, dialogs)},
        {_game_state_displaying_main_menu, 0, 2, false, then(then(then(start, {"update_vesk"}), world), dialogs)},
        {_game_state_configuring_preferences, 0, 2, false, then(start, dialogs)},
        {_game_state_modal_draw_loop, 0, 2, false, start},
    };
    for (const frame_case &row : cases) {
        std::vector<std::string> calls = traced([&] {
            game_.state = row.state;
            game_.flags = row.flags;
            game_.type = _game_type_local;
            game_.speed = _game_speed_normal;
            idle_vesk(row.ticks, row.dialogs_only);
        });
        EXPECT_EQ(calls, row.calls) << row.state << " " << row.ticks;
    }
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A map that cannot load on entering a state that shows a world ends the program, failing, with the error logged.
TEST_F(started_shell, a_map_that_fails_to_load_on_entering_a_state_ends_the_program_with_a_failing_status)
{
    test::child_result result = test::run_in_child([] {
        test::forget_definition_kinds();
        initialize_vesk();
        main_globals.desired_state = NONE;
        error_message(_error_data_missing, __FILE__, __LINE__, "the map's tags are missing");
        set_game_state(_game_state_displaying_mesh_prologue);
        update_game_state();
    });
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    std::string log = test::read_file("vesk_log.txt");
    EXPECT_NE(log.find("the map's tags are missing"), std::string::npos) << log;
    EXPECT_NE(log.find("could not be loaded; quitting."), std::string::npos) << log;
    EXPECT_NE(log.find("Closing Vesk."), std::string::npos) << log;
}


// The record of the previous game still names its type when the next one starts: the screen takes the new one's.
TEST_F(started_shell, the_running_state_takes_the_screen_of_the_game_being_started)
{
    test::kept_screen screen;
    const game_data game_before = game_;
    const main_global_data main_before = main_globals;
    game_.type = _game_type_local;
    main_globals.new_game_data.parameters.type = _game_type_replay;
    set_screen_parameters_for_new_state(_game_state_running);
    EXPECT_TRUE(active_screen.in_game);
    EXPECT_EQ(active_screen.in_game_type, char(_game_type_replay));
    set_screen_parameters_for_new_state(_game_state_displaying_main_menu);
    EXPECT_EQ(uint8_t(active_screen.in_game_type), 255);
    game_ = game_before;
    main_globals = main_before;
}

} // namespace
} // namespace vesk
