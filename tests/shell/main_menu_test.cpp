// main_menu_test.cpp: the main menu: its background game, its layout and buttons, the fade, the handlers and the
// single-player set-up, in the demo folder.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/static_text_control.h"
#include "foundation/game_preferences.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "net/protocol_dialog.h"
#include "shell/game_states.h"
#include "shell/input_routing.h"
#include "shell/main_menu.h"
#include "shell/sdl_input.h"
#include "shell/shell_fixtures.h"
#include "shell/vesk.h"
#include "support/control_kinds_fixture.h"

namespace vesk {
namespace {

// The game data is declared without an initializer, so the zeros expected below, the scoring and
// the empty fifth player slot, cannot be credited to this test: they have to hold once
// build_demo_game_data has run.
TEST(main_menu, the_demo_game_is_four_players_in_their_colours_on_the_demo_map)
{
    new_game_data data;
    build_demo_game_data(&data);
    EXPECT_EQ(data.parameters.type, _game_type_demo);
    EXPECT_EQ(data.parameters.scenario_tag, make_tag("85gi"));
    EXPECT_TRUE(data.parameters.option_flags & _game_option_camera_tracking_initially_on_flag);
    EXPECT_EQ(data.parameters.scoring, 0);
    EXPECT_EQ(data.player_count, 4);
    EXPECT_EQ(data.local_player_index, 0);
    // One component of each colour is enough to tell the four players apart: the red of the
    // primary and the blue of the secondary. A change to the other components would pass unnoticed
    // here.
    const struct {
        const char *name;
        int16_t type;
        uint16_t primary_red, secondary_blue;
    } rows[] = {
        // The local player counts as human, so the demo plays until a side is wiped out.
        {"Player 1", _player_is_human, 0xE000, 0xFFFF},
        {"Player 2", _player_is_computer, 0x2000, 0x8000},
        {"Player 3", _player_is_computer, 0x8000, 0x4000},
        {"Player 4", _player_is_computer, 0x0000, 0x5000},
    };
    for (int16_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(rows[n].name);
        const new_player_data &player = data.players[n];
        EXPECT_STREQ(player.appearance.name, rows[n].name);
        EXPECT_EQ(player.type, rows[n].type);
        EXPECT_EQ(player.team_index, NONE);
        EXPECT_EQ(player.flags, _player_uses_appearance_colors_flag);
        EXPECT_EQ(player.unique_identifier, uint32_t(n));
        EXPECT_EQ(player.team_captain_identifier, 0xFFFFFFFFu);
        EXPECT_EQ(player.appearance.primary_color.red, rows[n].primary_red);
        EXPECT_EQ(player.appearance.secondary_color.blue, rows[n].secondary_blue);
    }
    // The slot just past the last player has to read as blank, with type 0 and an empty name, so
    // that nothing left in the array looks like a fifth player.
    EXPECT_EQ(data.players[4].type, 0);
    EXPECT_EQ(data.players[4].appearance.name[0], 0);
}

// With t = (ticks - 150) / 30, held between 0 and 1, the expected value is t * t * (3 - 2 * t) *
// 65535, cut down to a whole number. At 165 ticks t is 0.5, which gives 32767.5 and so 32767; at
// 151 it gives 213. The rows at 150 and 180 pin the two ends, and the one at 1000 shows that the
// value stays at its top instead of wrapping round.
TEST(main_menu, buttons_fade_out_by_smoothstep_from_the_150th_idle_call_over_30)
{
    const double x = 29.0 / 30.0;
    const struct {
        int32_t ticks;
        fixed_fraction expected;
    } rows[] = {
        {0, 0},
        {150, 0},
        {151, fixed_fraction((1.0 / 30) * (1.0 / 30) * (3 - 2.0 / 30) * 65535)},
        {165, 32767},
        {179, fixed_fraction(x * x * (3 - 2 * x) * 65535)},
        {180, 0xFFFF},
        {1000, 0xFFFF},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.ticks);
        EXPECT_EQ(main_menu_button_transparency(row.ticks), row.expected);
    }
    // A check that does not lean on the formula in the table: one tick before the end the value is
    // about 65321, so the last step to 0xFFFF is a small one and no visible jump.
    EXPECT_GT(main_menu_button_transparency(179), 65000);
}

// Three kinds of option bit are told apart. The anticlump bit is taken from the game, and the krv
// bit, set in the preferences but not in the game, is cleared. The cooperative bit stays although
// the game lacks it, and the game's limited visibility bit is not stored. The scoring stays 7
// although the game holds 0, so the parameters are not copied wholesale.
TEST(main_menu, continuing_a_game_stores_its_difficulty_and_first_game_rules_only)
{
    game_preferences_data preferences = {};
    preferences.solo_new_game_params.option_flags = _game_option_uses_krv_flag | _game_option_cooperative_flag;
    preferences.solo_new_game_params.scoring = 7;
    new_game_parameter_data game = {};
    game.difficulty_level = 3;
    game.option_flags = _game_option_uses_anticlump_flag | _game_option_limited_visibility_flag;
    set_game_preferences_from_game_params(&preferences, &game);
    EXPECT_EQ(preferences.solo_new_game_params.difficulty_level, 3);
    EXPECT_EQ(preferences.solo_new_game_params.option_flags,
        _game_option_uses_anticlump_flag | _game_option_cooperative_flag);
    EXPECT_EQ(preferences.solo_new_game_params.scoring, 7);
}

// Each check runs in a started shell over the demo folder; a line per finding comes back.
class main_menu_shell : public started_shell {
protected:
    // Findings share one log with the calls that the test support traces, and the "= " prefix is
    // what tells them apart. Code that writes to traced_calls directly must add the same prefix,
    // or findings() drops its line.
    static void note(const std::string &line) { test::traced_calls.push_back("= " + line); }
    // The findings alone, without the calls traced on the way.
    std::vector<std::string> findings(const std::function<void()> &body)
    {
        // The control kinds are registered for as long as the body runs and go out of scope with
        // the lambda, so a body has to close its dialogs before it returns. The rfind at position
        // 0 is a starts-with test: "= quit 0" is kept and comes back as "quit 0", while a line
        // with the prefix further in is left out.
        std::vector<std::string> lines;
        for (const std::string &line : traced([&] {
                 test::registered_control_kinds kinds;
                 body();
             }))
            if (line.rfind("= ", 0) == 0) lines.push_back(line.substr(2));
        return lines;
    }
    // The value is often a masked flag word. Turning it into a bool makes any set bit read as
    // "yes", whatever its position.
    static std::string flag(const char *name, bool value) { return std::string(name) + (value ? " yes" : " no"); }
};

// Both menus run a game of the demo type and both load; what the preference changes is the
// disabled flag, set behind the static menu and clear behind the live one.
TEST_F(main_menu_shell, the_background_game_follows_the_static_menu_preference)
{
    std::vector<std::string> lines = findings([] {
        for (bool static_menu : {false, true}) {
            if (static_menu) {
                game_preferences.flags |= _game_pref_static_main_menu_flag;
            } else {
                game_preferences.flags &= ~uint32_t(_game_pref_static_main_menu_flag);
            }
            bool loaded = init_state_for_main_menu_dialog();
            note(flag(static_menu ? "static loaded" : "live loaded", loaded));
            note(flag(static_menu ? "static disabled" : "live disabled", game_.flags & _game_is_disabled_flag));
            note(std::string("type ") + std::to_string(game_.type));
            // The map state is given up at the end of each pass, so that the second start does not
            // run on top of the first one's map.
            dispose_vesk_from_old_map();
        }
    });
    EXPECT_EQ(lines,
        (std::vector<std::string>{"live loaded yes", "live disabled no", "type " + std::to_string(_game_type_demo),
            "static loaded yes", "static disabled yes", "type " + std::to_string(_game_type_demo)}));
}

TEST_F(main_menu_shell, the_menu_is_laid_out_from_its_layout_with_the_build_line_and_command_keys)
{
    std::vector<std::string> lines = findings([] {
        // With this flag clear warn_no_networking(true) puts up no dialog, as the networking
        // warning test below shows, so no modal step has to be set here.
        game_preferences.flags &= ~uint32_t(_game_pref_warn_on_network_failure_flag);
        game_preferences.flags |= _game_pref_static_main_menu_flag;
        init_state_for_main_menu_dialog();
        build_main_menu_dialog();
        dialog_data *dialog = main_globals.dialog;
        if (!dialog) {
            note("no menu");
            return;
        }
        // Just the low byte is compared, so bits above it may change freely. The expected 21 is 16
        // + 4 + 1: bits 0, 2 and 4.
        note("flags " + std::to_string(dialog->flags & 0xFF));
        // The expected cancel item, 9, is also the last item of the button loop below, iQUIT, so
        // cancelling the menu means quitting.
        note("cancel " + std::to_string(dialog->cancel_item));
        char text[64];
        get_bitmap_dialog_static_item_text(dialog, iBUILD_TEXT, text, int16_t(sizeof(text)));
        note(std::string("build ") + text);
        const control_data *build = find_control(dialog, iBUILD_TEXT);
        note("build bounds " + std::to_string(build->bounds.top) + " " + std::to_string(build->bounds.left) + " "
            + std::to_string(build->bounds.bottom) + " " + std::to_string(build->bounds.right));
        // The background item is hidden while the dialog itself carries a background sequence: 9
        // for this static menu, 8 for the live one in the next test.
        note(flag("background shown", bitmap_get_item_visible(dialog, iBACKGROUND)));
        note("background sequence " + std::to_string(dialog->background_sequence_index));
        // The loop relies on the button items being consecutive, from 2 to 9. An item put between
        // them adds a line to the expected list, and one without a control would make
        // find_control's result unusable here.
        for (int16_t item = iNEW_GAME; item <= iQUIT; ++item) {
            const control_data *control = find_control(dialog, item);
            note(std::to_string(item) + " key " + char(control->keyboard_equivalent) + " with "
                + std::to_string(control->keyboard_flag_mask));
        }
        note(flag("training enabled", bitmap_get_item_enabled(dialog, iTRAINING_MAP)));
        note(flag("continue enabled", bitmap_get_item_enabled(dialog, iCONTINUE_GAME)));
        note(flag("films enabled", bitmap_get_item_enabled(dialog, iREPLAY_GAME)));
        // The static menu never fades, however long the mouse stays.
        main_globals.ticks = 400;
        // An item of NONE is an idle call. The count starts at 400, far past the 180 at which the
        // fade is complete, and goes on to 401: this first call does not set it back to 0 as it
        // does in the live menu.
        main_menu_dialog_handler_proc(dialog, NONE, nullptr);
        note("static ticks " + std::to_string(main_globals.ticks));
        close_main_menu_dialog();
        // Closing has to clear both the dialog pointer and the collection index, since other code
        // and tests read them to learn whether a menu is up.
        note(flag("closed", main_globals.dialog == nullptr && main_globals.main_collection_index == NONE));
    });
    const std::string command = std::to_string(_command_down_bit);
    EXPECT_EQ(lines,
        (std::vector<std::string>{"flags 21", "cancel 9", "build |iv1.8.0-DEV - |p Build 428",
            "build bounds 1 1 18 480", "background shown no", "background sequence 9", "2 key N with " + command,
            "3 key G with " + command, "4 key C with " + command, "5 key F with " + command, "6 key T with " + command,
            "7 key I with " + command, "8 key P with " + command, "9 key Q with " + command, "training enabled yes",
            "continue enabled no", "films enabled no", "static ticks 401", "closed yes"}));
}

TEST_F(main_menu_shell, the_live_menu_fades_when_idle_and_a_mouse_move_brings_it_back)
{
    std::vector<std::string> lines = findings([] {
        game_preferences.flags &= ~uint32_t(_game_pref_warn_on_network_failure_flag | _game_pref_static_main_menu_flag);
        init_state_for_main_menu_dialog();
        build_main_menu_dialog();
        dialog_data *dialog = main_globals.dialog;
        note("background sequence " + std::to_string(dialog->background_sequence_index));
        // The first idle call sees the mouse for the first time, which counts as a move.
        main_menu_dialog_handler_proc(dialog, NONE, nullptr);
        note("first ticks " + std::to_string(main_globals.ticks));
        // The count stands at 0 after the first call, so 179 more bring it to 179, one short of
        // the full fade. The single call after the loop then reaches 180 and a background
        // transparency of 65535.
        for (int i = 0; i < 179; ++i) main_menu_dialog_handler_proc(dialog, NONE, nullptr);
        note("ticks " + std::to_string(main_globals.ticks) + " background "
            + std::to_string(dialog->background_transparency));
        main_menu_dialog_handler_proc(dialog, NONE, nullptr);
        note("ticks " + std::to_string(main_globals.ticks) + " background "
            + std::to_string(dialog->background_transparency));
        // The new position is worked out from the present one, so it differs from what the handler
        // last saw wherever the mouse happens to be. That one call resets both the count and the
        // transparency to 0.
        int16_t x = 0, y = 0;
        get_mouse_position_vesk(&x, &y);
        set_mouse_position(int16_t(x + 5), int16_t(y + 5));
        main_menu_dialog_handler_proc(dialog, NONE, nullptr);
        note("after a move " + std::to_string(main_globals.ticks) + " background "
            + std::to_string(dialog->background_transparency));
        close_main_menu_dialog();
    });
    EXPECT_EQ(lines,
        (std::vector<std::string>{"background sequence 8", "first ticks 0",
            "ticks 179 background " + std::to_string(main_menu_button_transparency(179)), "ticks 180 background 65535",
            "after a move 0 background 0"}));
}

TEST_F(main_menu_shell, the_buttons_request_their_states_and_set_up_single_player_games)
{
    std::vector<std::string> lines = findings([] {
        // The requested state is set to NONE before the handler runs, so a state left by the
        // handler before cannot pass for this one's. A handler that asks for nothing therefore
        // shows as -1, as the cancelled network game does.
        auto requested = [](const char *name, void (*handler)()) {
            main_globals.desired_state = NONE;
            handler();
            note(std::string(name) + " " + std::to_string(main_globals.desired_state));
        };
        requested("quit", handle_quit);
        requested("intro", handle_replay_intro);
        // The player backs out of the network game's first dialog.
        set_protocol_dialog_modal_step_for_tests([](dialog_data *) { return int16_t(iPROTOCOL_CANCEL); });
        requested("network", handle_network_game);
        set_protocol_dialog_modal_step_for_tests(nullptr);
        // The continuation flag is set beforehand so that "continuation no" proves something:
        // handle_training_map has to clear it, as a training game does not carry on from another
        // map.
        main_globals.new_game_data.parameters.option_flags = _game_option_continuation_flag;
        requested("training", handle_training_map);
        // A reference, not a copy: the lines noted after change_single_player_map and restart_game
        // read the same global again and show what those calls changed.
        const new_game_data &data = main_globals.new_game_data;
        note("map " + std::string(tag_to_string(data.parameters.scenario_tag)));
        note("type " + std::to_string(data.parameters.type) + " scoring " + std::to_string(data.parameters.scoring)
            + " time " + std::to_string(data.parameters.time_limit));
        note(flag("continuation", data.parameters.option_flags & _game_option_continuation_flag));
        // The mask holds four bits, 0x4000, 0x80, 0x08 and 0x04. Comparing with the mask itself
        // asks for all four; testing for non-zero would be satisfied by one.
        note(flag("single-player options", (data.parameters.option_flags & 0x408C) == 0x408C));
        note(std::to_string(data.player_count) + " players, local " + std::to_string(data.local_player_index));
        for (int16_t k = 0; k < 3; ++k) {
            const new_player_data &player = data.players[k];
            note(std::string(player.appearance.name) + " team " + std::to_string(player.team_index) + " type "
                + std::to_string(player.type) + " red " + std::to_string(player.appearance.primary_color.red)
                + " secondary red " + std::to_string(player.appearance.secondary_color.red));
        }
        note("version " + std::to_string(data.players[0].version) + " build "
            + std::to_string(data.players[0].build_number));

        // The next map of a campaign keeps the difficulty and the rules and is a continuation.
        main_globals.new_game_data.parameters.difficulty_level = 3;
        // The flags are added to those the training map left, in which the continuation bit was
        // just seen clear. When it reads "yes" further down, change_single_player_map has set it.
        main_globals.new_game_data.parameters.option_flags |= _game_option_uses_krv_flag
            | _game_option_restore_veterans_flag;
        main_globals.desired_state = NONE;
        const bool restored = change_single_player_map(make_tag("85gi"), true);
        note(flag("restored", restored) + " state " + std::to_string(main_globals.desired_state));
        note("difficulty " + std::to_string(data.parameters.difficulty_level));
        note(flag("krv", data.parameters.option_flags & _game_option_uses_krv_flag));
        note(flag("continuation", data.parameters.option_flags & _game_option_continuation_flag));
        note(flag("restore veterans", data.parameters.option_flags & _game_option_restore_veterans_flag));
        main_globals.desired_state = NONE;
        // The same map again, with the second argument false. The restore veterans flag is still
        // set from the call before, and this call has to clear it; it also returns false and
        // requests state 10 where the first returned true and requested state 3.
        const bool next_restored = change_single_player_map(make_tag("85gi"), false);
        note(flag("next map", next_restored) + " state " + std::to_string(main_globals.desired_state));
        note(flag("restore veterans", data.parameters.option_flags & _game_option_restore_veterans_flag));
        main_globals.desired_state = NONE;
        // Restarting requests state 3 and keeps the scenario in the game data, which by now is
        // 85gi and no longer the training map's 00tm.
        restart_game();
        note("restart " + std::to_string(main_globals.desired_state) + " "
            + std::string(tag_to_string(data.parameters.scenario_tag)));
    });
    EXPECT_EQ(lines,
        (std::vector<std::string>{"quit 0", "intro 9", "network -1", "training 10", "map 00tm",
            "type 2 scoring 13 time 0", "continuation no", "single-player options yes", "3 players, local 0",
            "Light team 0 type 0 red 65535 secondary red 65535", "Dark team 1 type 1 red 16384 secondary red 16384",
            "Neutral team 2 type 1 red 16384 secondary red 16384", "version 2180 build 428", "restored yes state 3",
            "difficulty 3", "krv yes", "continuation yes", "restore veterans yes", "next map no state 10",
            "restore veterans no", "restart 3 85gi"}));
}


// The network road's other answers: a game set up (1) leaves the menu for the lobby's map prologue over the empty
// map state, quit (2) ends the program, anything else is a fault and only logged.
int16_t network_setup_answer = 0;
TEST_F(main_menu_shell, the_network_road_s_answers_lead_to_the_lobby_to_quitting_or_to_the_log)
{
    std::vector<std::string> lines = findings([] {
        // The lambda captures nothing and reads its answer from the variable above, which the loop
        // sets before each call. The "set up" line it adds proves that handle_network_game really
        // reached the set-up step on every pass.
        set_main_menu_network_setup_for_tests([](service_provider_data *, new_game_data *) {
            test::traced_calls.push_back("= set up");
            return network_setup_answer;
        });
        for (int16_t answer : {int16_t(1), int16_t(2), int16_t(7)}) {
            game_preferences.flags |= _game_pref_static_main_menu_flag;
            init_state_for_main_menu_dialog();
            build_main_menu_dialog();
            // The state is put to a known value first, so that the answers 2 and 7, which must
            // leave it alone, read back as the main menu, and the change made by answer 1 stands
            // out.
            publish_int16(game_.state, _game_state_displaying_main_menu);
            main_globals.desired_state = NONE;
            network_setup_answer = answer;
            // The log grows over the whole run. Its size is taken before the call and the text cut
            // from there, so a halt logged earlier is not counted against this answer; of the
            // three, 7 alone may log one.
            const size_t log_before = test::read_file("vesk_log.txt").size();
            handle_network_game();
            const std::string logged = test::read_file("vesk_log.txt").substr(log_before);
            note(std::to_string(answer) + ": state " + std::to_string(game_.state) + " requested "
                + std::to_string(main_globals.desired_state) + flag(" menu", main_globals.dialog != nullptr)
                + flag(" halt logged", logged.find("halt") != std::string::npos));
            // For a game that was set up the handler itself has to take down the menu, its
            // collection and the demo game. After the other two answers the menu is still open,
            // and the call below closes it.
            if (answer == 1) {
                note(flag("demo game gone", game_.type != _game_type_demo)
                    + flag(" menu collection", main_globals.main_collection_index != NONE));
            }
            close_main_menu_dialog();
        }
        set_main_menu_network_setup_for_tests(nullptr);
        publish_int16(game_.state, _game_state_displaying_main_menu);
    });
    const std::string menu = std::to_string(_game_state_displaying_main_menu);
    EXPECT_EQ(lines,
        (std::vector<std::string>{"set up",
            "1: state " + std::to_string(_game_state_configuring_netgame) + " requested "
                + std::to_string(_game_state_displaying_mesh_prologue) + " menu no halt logged no",
            "demo game gone yes menu collection no", "set up",
            "2: state " + menu + " requested " + std::to_string(_game_state_displaying_trailer)
                + " menu yes halt logged no",
            "set up", "7: state " + menu + " requested -1 menu yes halt logged yes"}));
}

// No network module is loaded in the test's shell, so networking is unavailable there.
int16_t warning_answer = NONE;
// Takes the place of the player at the open dialog: it records the reason text while the dialog
// still exists and hands back the button chosen by the test. Its "= reason" line doubles as proof
// that a dialog was shown at all.
int16_t answer_warning(dialog_data *dialog)
{
    char reason[256];
    get_bitmap_dialog_static_item_text(dialog, iREASON, reason, int16_t(sizeof(reason)));
    test::traced_calls.push_back(std::string("= reason ") + reason);
    return warning_answer;
}

TEST_F(main_menu_shell, the_networking_warning_tells_why_and_its_second_button_stops_it)
{
    std::vector<std::string> lines = findings([] {
        set_main_menu_modal_step_for_tests(answer_warning);
        game_preferences.flags |= _game_pref_warn_on_network_failure_flag;
        init_state_for_main_menu_dialog(); // the string lists come with a map state, as behind the menu
        // Three passes: the first button leaves the warning on, the second turns it off, and the
        // third pass then shows no dialog, which is why the expected list has two reason lines for
        // three answers. The result is false each time, since pressing a button does not make
        // networking available.
        for (int16_t answer : {iNETWORKING_WARNING_OK, iNETWORKING_WARNING_DONT_WARN, iNETWORKING_WARNING_OK}) {
            warning_answer = answer;
            const bool available = warn_no_networking(true);
            note(std::to_string(answer) + flag(" available", available)
                + flag(" warns", game_preferences.flags & _game_pref_warn_on_network_failure_flag));
        }
        // No dialog may be left in the list: each warning shown has to be taken down again before
        // warn_no_networking returns.
        note(flag("dialogs left", get_first_dialog() != nullptr));
        set_main_menu_modal_step_for_tests(nullptr);
    });
    // Once turned off, the warning is not shown again.
    const std::string reason = "reason No network modules were found.";
    EXPECT_EQ(lines,
        (std::vector<std::string>{reason, "1 available no warns yes", reason, "2 available no warns no",
            "1 available no warns no", "dialogs left no"}));
}

TEST_F(main_menu_shell, the_image_dialog_shows_the_title_until_it_is_clicked)
{
    std::vector<std::string> lines = findings([] {
        main_globals.desired_state = NONE;
        // The state given here is the one requested when the image is clicked, the 2 in the last
        // finding. The dialog is kept in main_globals.dialog, the same place as the menu's, so
        // close_main_menu_dialog closes it too.
        open_image_dialog(_game_state_displaying_main_menu, 30);
        note(
            flag("open", main_globals.dialog != nullptr) + " sequences " + std::to_string(main_globals.sequence_count));
        // Idle calls alone must not move the shell on: after 500 of them the requested state is
        // still NONE, noted as -1.
        for (int i = 0; i < 500; ++i) image_dialog_handler_proc(main_globals.dialog, NONE, nullptr);
        note("after idling " + std::to_string(main_globals.desired_state));
        image_dialog_handler_proc(main_globals.dialog, iIMAGE, nullptr);
        note("after a click " + std::to_string(main_globals.desired_state));
        close_main_menu_dialog();
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"open yes sequences 1", "after idling -1", "after a click 2"}));
}

} // namespace
} // namespace vesk
