// input_routing_test.cpp: the order in which actions are offered, the global keys as rows, and screenshots.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "graphics/bitmaps.h"
#include "shell/game_states.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/input_routing.h"
#include "shell/observer.h"
#include "shell/screen.h"
#include "shell/vesk.h"
#include "support/definition_fixtures.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"

namespace vesk {
namespace {

// Filled by record_call while the startup trace is set. SetUp empties it, and the key table
// empties it again before each row, so a check sees just the calls traced since then, passages
// included.
std::vector<std::string> calls;

// The call as written, without what its result is assigned to.
void record_call(const char *call)
{
    // An assignment is cut off only when its " = " stands before the first parenthesis, so "a =
    // f(b)" is kept as "f(b)". Text without a parenthesis, such as "display_in_game_stats =
    // !display_in_game_stats", stays whole, and the key table expects it in that form.
    std::string text = call;
    size_t assignment = text.find(" = ");
    size_t call_start = text.find('(');
    if (assignment != std::string::npos && call_start != std::string::npos && assignment < call_start)
        text = text.substr(assignment + 3);
    calls.push_back(text);
}

// The stages every action passes; what is left is what the action did.
bool is_passage(const std::string &call)
{
    // Each entry ends with its opening parenthesis, so a longer name that merely starts the same
    // is not taken for a stage.
    for (const char *stage : {"update_mouse_cursor_visibility(", "modal_loop_handled_action(", "stages.dialogs(",
             "calculate_destination_frame(", "handle_action_sniffing(", "stages.overhead_map(", "stages.selection(",
             "stages.camera("}) {
        // rfind with position 0 can match only at the start of the text, which makes it a prefix
        // test; a stage name found later in a call does not count.
        if (call.rfind(stage, 0) == 0) return true;
    }
    return false;
}

// Works on a copy and keeps the order of the calls, so it can be asked repeatedly and an empty
// result means that nothing but passages was traced.
std::vector<std::string> effects()
{
    std::vector<std::string> left;
    for (const std::string &call : calls)
        if (!is_passage(call)) left.push_back(call);
    return left;
}

// Builds an action as a key event would bring it, with everything not named here zero. ascii_code
// must be NONE because zero would be a character value, and a key of NONE gives an action without
// any key, which the stage tests use.
action_data key_action(int16_t key, std::initializer_list<int16_t> bits = {})
{
    action_data action = {};
    action.key_code = key;
    action.ascii_code = NONE;
    for (int16_t bit : bits) set_action_flag(&action, bit);
    return action;
}

// Puts the globals that routing reads into a known state before each test: a running local game at
// normal speed, no screenshot asked for, no debug display and no camera flags. A test then changes
// only what its case is about.
class input_routing_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The assertion stops the test body from running if the tag system did not open.
        ASSERT_TRUE(tags.opened());
        // game_ is a global, so results of an earlier test, such as an ended game or its flags,
        // would otherwise still be there.
        memset(&game_, 0, sizeof(game_));
        game_.state = _game_state_running;
        game_.type = _game_type_local;
        game_.speed = _game_speed_normal;
        screenshot_requested = _screenshot_type_none;
        debug_hud_mode = 0;
        display_in_game_stats = false;
        clear_display_chat = false;
        set_camera_control_flags(0);
        calls.clear();
        // Set last, after the list is emptied, so that nothing done by this setup is counted as an
        // effect of the first action.
        set_startup_trace(record_call);
    }
    // The trace and the stage procedures are global and outlive the fixture. The procedures handed
    // over by the stage test are a local of its body, so they must not stay installed for the next
    // test.
    void TearDown() override
    {
        set_startup_trace(nullptr);
        set_action_stage_procedures(nullptr);
        game_.state = NONE;
    }

    // A state the modal loop enters opens the screen.
    test::kept_screen screen;

    // Declared after the screen, so it is constructed later and destroyed earlier than the screen.
    test::open_tag_system tags;
};

TEST_F(input_routing_test, the_global_keys_act_by_key_modifiers_state_and_game_type)
{
    enum : int16_t {
        R = _game_state_running,
        M = _game_state_displaying_main_menu,
        P = _game_state_displaying_prologue
    };
    enum : int16_t { L = _game_type_local, N = _game_type_networked, F = _game_type_replay, D = _game_type_demo };
    // Short names keep the bit lists of the rows readable; they are the action bits themselves,
    // not masks.
    const int16_t REPEAT = _key_repeat_bit, SHIFT = _shift_down_bit, CONTROL = _control_down_bit,
                  COMMAND = _command_down_bit, OPTION = _option_down_bit;
    // One key press and what must come of it. The effect is the source text of the traced call, so
    // F1 and F2 share the same string: a row proves that the call was reached, not which way the
    // speed went.
    struct row {
        int16_t key;
        std::vector<int16_t> bits;
        int16_t state;
        int16_t type;
        const char *effect; // the call made, "" for none
        bool consumed;
    };
    const row rows[] = {
        {_key_escape, {}, R, L, "push_pause_button()", false}, // no status bar yet: the button is not pressed
        {_key_escape, {}, M, L, "", false},
        {_key_escape, {REPEAT}, R, L, "", false},
        {_key_f1, {}, R, L, "adjust_game_speed(action->key_code == _key_f2, shift)", false},
        {_key_f2, {REPEAT}, M, D, "adjust_game_speed(action->key_code == _key_f2, shift)", false},
        {_key_f2, {}, P, L, "", false},
        {_key_f5, {CONTROL}, R, L, "set_map_action_debug_status(2)", false},
        {_key_f12, {SHIFT}, R, L, "toggle_debug_hud_mode()", false},
        {_key_f5, {}, R, F, "toggle_camera_tracking()", false},
        {_key_f5, {}, R, N, "toggle_camera_tracking()", false}, // the local player has no team
        {_key_f5, {}, R, L, "", false},
        {_key_f5, {REPEAT}, R, F, "", false},
        {_key_f12, {OPTION}, R, L, "", true},    // a screenshot
        {_key_print_screen, {}, P, L, "", true}, // in any state
        {_key_print_screen, {REPEAT}, R, L, "", false},
        {_key_f6, {SHIFT}, R, L, "set_control_bar_visibility(!control_bar_visible(nullptr))", false},
        {_key_f6, {}, R, L, "set_status_bar_visibility(!status_bar_visible(nullptr))", false},
        {_key_f6, {}, M, L, "", false},
        {_key_f7, {SHIFT}, R, L, "display_in_game_stats = !display_in_game_stats", false},
        {_key_f8, {}, R, L, "", false},
        {_key_f8, {}, R, F, "toggle_overhead_map_drawing_state()", false},
        {_key_f8, {}, R, N, "", false}, // no local team
        {_key_f11, {COMMAND}, M, L, "toggle_windowed_mode()", true},
        {_key_f11, {}, R, L, "adjust_landscape_filtering()", false},
        {_key_page_up, {}, R, L, "adjust_landscape_filtering()", false},
        {_key_page_up, {}, M, L, "", false},
        {_key_minus, {CONTROL}, R, L, "end_game(false)", false},
        {_keypad_minus, {CONTROL}, R, N, "", false},
        {_key_plus, {CONTROL}, M, L, "end_game(false)", false},
        {_keypad_plus, {CONTROL}, R, F, "", false},
        {_key_plus, {}, R, L, "", false},
        {_key_delete, {SHIFT}, R, L, "toggle_fps_display()", false},
        {_key_delete, {}, R, L, "", false},
        {_key_forward_delete, {}, R, L, "toggle_fps_display()", false},
        {_key_tab, {COMMAND}, R, L, "SDL_WM_IconifyWindow()", true},
        {_key_tab, {}, R, L, "", false},
        {_key_g, {CONTROL}, M, L, "toggle_sdl_grab_mode()", true},
        {_key_g, {CONTROL, REPEAT}, M, L, "", false},
        {_key_question_mark, {COMMAND}, R, L, "push_help_button()", false},
        {_key_up_arrow, {SHIFT, _display_chat_bit}, R, L, "clear_display_chat = !clear_display_chat", false},
        {_key_up_arrow, {SHIFT}, R, L, "", false},
        {_key_page_down, {SHIFT}, R, L, "toggle_debug_hud_mode()", false},
    };
    // The rows share one fixture, and what the toggles change carries over from row to row. That
    // does no harm here because only the traced call and the answer are compared;
    // the_keys_change_what_they_say looks at values.
    for (const row &r : rows) {
        SCOPED_TRACE("key " + std::to_string(r.key) + " state " + std::to_string(r.state) + " type "
            + std::to_string(r.type) + (r.effect[0] ? std::string(" expecting ") + r.effect : ""));
        game_.state = r.state;
        game_.type = r.type;
        // Cleared for each row so that flags left by an earlier key, for example one that ends the
        // game, cannot decide how the next one is treated.
        game_.flags = 0;
        action_data action = key_action(r.key);
        for (int16_t bit : r.bits) set_action_flag(&action, bit);
        calls.clear();
        // No stage procedures are installed in this test, so the answer is true only where the key
        // itself takes the action. Shift with F12 toggles the debug display and still answers
        // false, while option with F12 answers true.
        bool consumed = process_action(&action);
        std::vector<std::string> expected;
        // With an empty effect the expected list stays empty, so such a row demands that no call
        // beyond the passages was made. Other rows demand exactly one.
        if (r.effect[0]) expected.push_back(r.effect);
        EXPECT_EQ(effects(), expected);
        EXPECT_EQ(consumed, r.consumed);
    }
}

// Complements the table of calls by checking the values left behind, pressing the toggling keys
// twice to see that they return.
TEST_F(input_routing_test, the_keys_change_what_they_say)
{
    // Control with plus ends the game as a victory of team 0, while the table shows that a replay
    // ignores the same key.
    action_data plus = key_action(_key_plus, {_control_down_bit});
    process_action(&plus);
    EXPECT_EQ(game_.winning_team_index, 0);
    EXPECT_EQ(game_.endgame_state, _endgame_successful_victory);

    action_data tracking = key_action(_key_f5);
    game_.type = _game_type_replay;
    // Only the one flag is kept, whatever its value is at the start. The first press must make it
    // differ and the second must bring it back, so the test needs no particular default and leaves
    // the preference as it found it.
    uint32_t preference = game_preferences.flags & _game_pref_enabled_camera_tracking_by_default_flag;
    process_action(&tracking);
    EXPECT_EQ(get_camera_control_flags(), _camera_controlled_by_object_tracking_flag);
    EXPECT_NE(game_preferences.flags & _game_pref_enabled_camera_tracking_by_default_flag, preference);
    process_action(&tracking);
    EXPECT_EQ(get_camera_control_flags(), 0);
    EXPECT_EQ(game_preferences.flags & _game_pref_enabled_camera_tracking_by_default_flag, preference);

    action_data hud = key_action(_key_page_down, {_shift_down_bit});
    process_action(&hud);
    EXPECT_EQ(debug_hud_mode, 1);
    process_action(&hud);
    EXPECT_EQ(debug_hud_mode, 0);

    // Adding shift to option and F12 asks for the mega type. Nothing serves the request here, so
    // the print screen press that follows simply replaces it: there is one pending type, not a
    // list.
    action_data mega = key_action(_key_f12, {_option_down_bit, _shift_down_bit});
    process_action(&mega);
    EXPECT_EQ(screenshot_requested, _screenshot_type_mega);
    action_data capture = key_action(_key_print_screen);
    process_action(&capture);
    EXPECT_EQ(screenshot_requested, _screenshot_type_capture);
}

// The same F2 press is sent twice and only the scenario tag differs. The call list is not emptied
// in between, so the single call at the end must come from the second press.
TEST_F(input_routing_test, the_training_map_keeps_its_speed)
{
    get_new_game_data()->parameters.scenario_tag = TRAINING_MAP_TAG;
    action_data faster = key_action(_key_f2);
    process_action(&faster);
    EXPECT_TRUE(effects().empty());
    get_new_game_data()->parameters.scenario_tag = make_tag("01da");
    process_action(&faster);
    EXPECT_EQ(effects(), std::vector<std::string>{"adjust_game_speed(action->key_code == _key_f2, shift)"});
}

// Stages that answer as each case needs and say what they saw.
struct staged {
    // The stage procedures are plain function pointers and carry no data of their own, so their
    // answers and the record of visits live in statics. A test must set all three answers and
    // empty the record before each action.
    static inline bool dialogs, overhead_map, selection;
    static inline std::vector<std::string> seen;
    static bool dialog_stage(action_data *)
    {
        seen.push_back("dialogs");
        return dialogs;
    }
    static bool map_stage(action_data *)
    {
        seen.push_back("overhead map");
        return overhead_map;
    }
    static bool selection_stage(action_data *)
    {
        seen.push_back("selection");
        return selection;
    }
    static bool camera_stage(action_data *action)
    {
        // The camera is told of a consumed action by a call with a null pointer. Recording the two
        // cases under different names lets a row tell "heard the action" from "was called without
        // one".
        seen.push_back(action ? "camera" : "camera without action");
        // Claims every action it is given, so a true answer for an untouched action comes from
        // here, whereas for a null pointer the answer has to come from whoever consumed it.
        return action != nullptr;
    }
};

// Checks both which stages are asked and in what order, by comparing the whole list of visits.
TEST_F(input_routing_test, in_game_the_stages_follow_in_order_and_the_camera_always_hears)
{
    const action_stage_procedures procedures = {staged::dialog_stage, staged::map_stage, staged::selection_stage,
        staged::camera_stage};
    set_action_stage_procedures(&procedures);
    struct row {
        const char *what;
        int16_t state;
        bool dialogs, overhead_map, selection;
        int16_t key;
        std::vector<std::string> seen;
        bool answer;
    };
    // An overhead map that answers true skips selection, yet the camera still gets the action.
    // Selection, a dialog or a consuming global key leaves the camera only a null pointer. While
    // preferences are being configured just the dialogs are asked, and their answer is the result.
    const row rows[] = {
        {"nobody takes it", _game_state_running, false, false, false, NONE,
            {"dialogs", "overhead map", "selection", "camera"}, true},
        {"the overhead map, then the camera", _game_state_running, false, true, false, NONE,
            {"dialogs", "overhead map", "camera"}, true},
        {"selection, then no camera", _game_state_running, false, false, true, NONE,
            {"dialogs", "overhead map", "selection", "camera without action"}, true},
        {"a dialog", _game_state_displaying_main_menu, true, false, false, NONE, {"dialogs", "camera without action"},
            true},
        {"a global key that consumes", _game_state_running, false, false, false, _key_tab, {"camera without action"},
            true},
        {"a screenshot key", _game_state_running, false, false, false, _key_print_screen, {"camera without action"},
            true},
        {"outside a game", _game_state_configuring_preferences, false, false, false, NONE, {"dialogs"}, false},
        {"consumed outside a game", _game_state_configuring_preferences, true, false, false, NONE, {"dialogs"}, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.state = r.state;
        staged::dialogs = r.dialogs;
        staged::overhead_map = r.overhead_map;
        staged::selection = r.selection;
        staged::seen.clear();
        // Tab by itself is not consumed, so that row needs the command bit; print screen needs no
        // modifier.
        action_data action = key_action(r.key,
            r.key == _key_tab ? std::initializer_list<int16_t>{_command_down_bit} : std::initializer_list<int16_t>{});
        EXPECT_EQ(process_action(&action), r.answer);
        EXPECT_EQ(staged::seen, r.seen);
    }
    // A disabled game is no game.
    game_.state = _game_state_running;
    // The state still says running, so the flag alone must keep the action from the overhead map,
    // selection and camera, leaving only the dialogs to be asked.
    game_.flags = _game_is_disabled_flag;
    staged::dialogs = staged::overhead_map = staged::selection = false;
    staged::seen.clear();
    action_data action = key_action(NONE);
    EXPECT_FALSE(process_action(&action));
    EXPECT_EQ(staged::seen, std::vector<std::string>{"dialogs"});
}

// The chat display is switched on by the bit in an action, but an action without the bit does not
// switch it off. That takes clear_display_chat, which is acted on when the next action is
// processed.
TEST_F(input_routing_test, the_pointer_is_made_relative_to_the_destination_frame_and_chat_follows_its_bit)
{
    action_data action = key_action(NONE, {_display_chat_bit});
    action.pointer = {30, 40};
    display_chat = false;
    process_action(&action);
    EXPECT_TRUE(display_chat);
    EXPECT_EQ(action.pointer.x, 30); // no bars are shown: the frame is the screen
    action_data without = key_action(NONE);
    process_action(&without);
    EXPECT_TRUE(display_chat); // kept until asked to clear
    clear_display_chat = true;
    process_action(&without);
    EXPECT_FALSE(display_chat);
}

// The modal loop's callback sees every action after the screenshot keys and before everything else.
TEST_F(input_routing_test, screenshot_keys_then_a_modal_callback_come_first)
{
    // Static because the callback captures nothing and still has to reach them. They are reset
    // before the loop because statics keep their values when the test is run again in the same
    // process.
    static std::vector<int16_t> offered;
    static int passes;
    static screenshot_type requested;
    offered.clear();
    passes = 0;
    game_.state = _game_state_running;
    modal_loop(
        nullptr,
        [](void *, action_data *action) {
            // process_action, called from the pass below, comes back here with each probe that
            // reaches the modal loop. Answering true consumes the probe, so its global key must
            // not act afterwards.
            if (action) {
                offered.push_back(action->key_code);
                return true;
            }
            // A null action marks a pass of the loop. On the first pass the counter is 0 and the
            // probes are sent; on the second it is 1 and the true answer ends the loop.
            if (passes++ > 0) return true;
            for (int16_t key : {_key_print_screen, _key_escape, _key_f5}) {
                action_data probe = key_action(key);
                process_action(&probe);
                // Read straight after the probe, so that whatever the loop does with the request
                // later cannot change what is compared.
                if (key == _key_print_screen) requested = screenshot_requested;
            }
            return false;
        },
        _game_state_modal_draw_loop);
    // Print screen is missing from the list because it was consumed before the callback was asked;
    // the other two arrive in the order they were sent.
    EXPECT_EQ(offered, (std::vector<int16_t>{_key_escape, _key_f5}));
    EXPECT_EQ(requested, _screenshot_type_capture);
    for (const std::string &call : calls) EXPECT_NE(call, "push_pause_button()");
}

// The clock that screenshots read through settable_time. A test moves time by pointing this at
// another string, so file names do not depend on the real time.
const char *screenshot_time = "2026-12-26 10.00.00";
const char *settable_time()
{
    return screenshot_time;
}

// Adds a fixed clock and a small 32-bit screen of 64 x 48 to the routing setup, which makes the
// size and name of a written picture predictable.
class screenshot_test : public input_routing_test {
protected:
    void SetUp() override
    {
        input_routing_test::SetUp();
        screenshot_time = "2026-12-26 10.00.00";
        set_screenshot_time_source(settable_time);
        // The whole screen description is copied before any field is changed, so TearDown can put
        // everything back with one assignment.
        saved_screen = active_screen;
        active_screen.width = 64;
        active_screen.height = 48;
        active_screen.rasterizer_code = 0;
        active_screen.encoding = _32bit_encoding;
        // A row table left by an earlier window has rows for its own height, not this one's.
        active_screen.offscreen_pixels_structure = nullptr;
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the screen and the clock first, then the base
        // fixture.
        active_screen = saved_screen;
        set_screenshot_time_source(nullptr);
        input_routing_test::TearDown();
    }
    active_color_environment saved_screen;
};

// The first shot of a second has a bare name and later ones get _1, _2 and so on. When the time
// string changes the count starts again, so 10.00.01 begins without a number.
TEST_F(screenshot_test, screenshots_in_one_second_are_numbered_and_the_count_restarts_after)
{
    test::log_capture log;
    const std::vector<std::pair<const char *, std::string>> shots = {
        {"2026-12-26 10.00.00", "screenshot- 2026-12-26 10.00.00.bmp"},
        {"2026-12-26 10.00.00", "screenshot- 2026-12-26 10.00.00_1.bmp"},
        {"2026-12-26 10.00.00", "screenshot- 2026-12-26 10.00.00_2.bmp"},
        {"2026-12-26 10.00.01", "screenshot- 2026-12-26 10.00.01.bmp"},
        {"2026-12-26 10.00.01", "screenshot- 2026-12-26 10.00.01_1.bmp"},
    };
    for (const auto &[time, name] : shots) {
        screenshot_time = time;
        handle_screenshot(_screenshot_type_mega);
        EXPECT_TRUE(test::file_exists("screenshots/" + name)) << name;
        EXPECT_TRUE(log.contains("Saving screenshot to screenshots/" + name + "...")) << name;
    }
    EXPECT_FALSE(log.contains("Failed!"));

    std::string bmp = test::read_file("screenshots/screenshot- 2026-12-26 10.00.00.bmp");
    // A 14-byte file header and a 40-byte info header make 54, followed by 64 * 48 pixels of 4
    // bytes: 12342 bytes in all.
    ASSERT_EQ(bmp.size(), 54u + 64u * 48u * 4u);
    // Puts four bytes together lowest first, whatever the byte order of the machine. The step
    // through uint8_t keeps a byte of 0x80 or more from being widened as a negative char.
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16
            | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(int32_t(le32(18)), 64);
    // A negative height in a bitmap header means that the rows are stored from the top down.
    EXPECT_EQ(int32_t(le32(22)), -48);
    // Two 16-bit fields read as one number: one plane in the low half and 32 bits per pixel in the
    // high half.
    EXPECT_EQ(le32(26), 1u | (32u << 16));
    EXPECT_EQ(le32(30), 0u);
}

TEST_F(screenshot_test, a_failed_write_logs_failed_and_nothing_else)
{
    // A plain file takes the folder's name, so no picture can be opened beneath it and the write
    // has to fail.
    test::write_file("screenshots", "a file where the folder should be");
    test::log_capture log;
    handle_screenshot(_screenshot_type_mega);
    std::string text = log.text();
    EXPECT_NE(text.find("Saving screenshot to screenshots/screenshot- 2026-12-26 10.00.00.bmp...\n"),
        std::string::npos);
    EXPECT_NE(text.find("Failed!\n"), std::string::npos) << text;
    // Two line ends mean exactly the announcement and the failure, with no further message from a
    // lower layer.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    // The failure is reported in the log only; no error may stay pending for later code to trip
    // over.
    EXPECT_EQ(pending_error_code(), _error_none);
}

TEST_F(screenshot_test, without_a_picture_nothing_is_written)
{
    test::log_capture log;
    active_screen.width = 0; // no screen to render at
    handle_screenshot(_screenshot_type_mega);
    EXPECT_FALSE(log.contains("Saving screenshot"));
    struct stat status;
    // stat fails when no such entry exists, so not even the folder may be made when there is
    // nothing to save.
    EXPECT_NE(stat("screenshots", &status), 0);
}

} // namespace
} // namespace vesk
