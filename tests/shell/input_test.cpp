// input_test.cpp: the SDL translation, the sampling task, preprocessing of action sequences, the queue under two
// producers, sets replaced while sampling, and the real timer task.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/screen.h"
#include "shell/sdl_input.h"
#include "shell/vesk.h"
#include "support/definition_fixtures.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// The modifiers travel inside the event, as SDL delivers them, so a test can give a shifted key
// without pressing shift first. They do not by themselves make the shift key count as held.
SDL_Event key_event(bool down, int symbol, int modifiers = 0)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = SDLKey(symbol);
    event.key.keysym.mod = SDLMod(modifiers);
    return event;
}

// The default place matches the mouse position set by the fixture, so a click with no coordinates
// does not move the pointer.
SDL_Event button_event(bool down, int button, int x = 10, int y = 20)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = Uint8(button);
    event.button.x = Uint16(x);
    event.button.y = Uint16(y);
    return event;
}

// The event is handled before this returns, which is why tests may look at key_down or the queue
// on the very next line.
void send(const SDL_Event &event)
{
    queue_input_event_if_necessary(&event);
}

// Empties the queue in order, oldest first. Tests also call it just to discard actions, so that
// the next drain holds only what came afterwards.
std::vector<action_data> drain()
{
    std::vector<action_data> actions;
    action_data action;
    while (take_queued_action(&action)) actions.push_back(action);
    return actions;
}

// Preprocessing remembers earlier actions in order to find clicks, latches and doubles, so the
// actions must go through it one by one in queue order.
std::vector<action_data> drain_preprocessed()
{
    std::vector<action_data> actions = drain();
    for (action_data &action : actions) preprocess_action(&action);
    return actions;
}

// An action as the sampling task would queue it, with no key and no character. A time_delta of 1
// stands for one tick; 0 is for a second action within the same tick, as a wheel notch produces.
action_data sample_with(std::initializer_list<int16_t> bits, int32_t time_delta = 1)
{
    action_data action = {};
    action.time_delta = time_delta;
    action.key_code = NONE;
    action.ascii_code = NONE;
    for (int16_t bit : bits) set_action_flag(&action, bit);
    return action;
}

// A key event's action. It carries a time_delta too, so in the sequences below a key press counts
// as one of the ticks.
action_data key_with(int16_t key, std::initializer_list<int16_t> bits = {}, int32_t time_delta = 1)
{
    action_data action = sample_with(bits, time_delta);
    action.key_code = key;
    return action;
}

// The input module sampled by hand over the bindings stored in a fresh tag system, on a 640 x 480 screen.
class input_test : public ::testing::Test {
protected:
    // The input definition is read from the tag system, so that must be open first. Queuing is
    // switched on last, since neither samples nor key events are queued while it is off.
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        memset(&game_, 0, sizeof(game_));
        game_.state = NONE;
        initialize_input_definition();
        // No timer runs in these tests: a sample is taken exactly when a test calls
        // keyboard_queue_task_proc, which makes the counts and times exact.
        initialize_actions_sampled_by_hand();
        active_screen.width = 640;
        active_screen.height = 480;
        // A start other than zero lets a test tell a real time stamp from a field that was never
        // filled.
        set_local_time(100);
        set_mouse_position(10, 20);
        set_keyboard_queue_task_state(true);
    }
    // Queuing is switched off before the flush so that nothing can be added behind it, and the
    // screen and clock go back to zero for the next test.
    void TearDown() override
    {
        set_keyboard_queue_task_state(false);
        flush_actions();
        active_screen.width = active_screen.height = 0;
        set_local_time(0);
    }

    test::open_tag_system tags;
};

// Several symbols lead to one key code, and the character depends on shift. Each row expects one
// action carrying both, while the state kept for key_down follows the folded code. Shift does not
// change a keypad digit: KP7 still gives '7'.
TEST_F(input_test, sdl_keys_translate_to_key_codes_characters_and_states)
{
    struct row {
        const char *what;
        int symbol;
        int modifiers;
        int16_t key_code;
        int16_t ascii;
    };
    const row rows[] = {
        {"right shift folds onto shift", SDLK_RSHIFT, KMOD_RSHIFT, _key_shift, NONE},
        {"right ctrl folds onto control", SDLK_RCTRL, KMOD_RCTRL, _key_control, NONE},
        {"right alt folds onto command", SDLK_RALT, KMOD_RALT, _key_command, NONE},
        {"right super folds onto option", SDLK_RSUPER, 0, _key_option, NONE},
        {"super reported as meta is option too", SDLK_LMETA, KMOD_LMETA, _key_option, NONE},
        {"equals alone", SDLK_EQUALS, 0, _keypad_equals, '='},
        {"shift with equals is plus", SDLK_EQUALS, KMOD_LSHIFT, _key_plus, '+'},
        {"shift with slash is the question mark", SDLK_SLASH, KMOD_RSHIFT, _key_question_mark, '?'},
        {"a letter", SDLK_q, 0, _key_q, 'q'},
        {"a shifted letter", SDLK_q, KMOD_LSHIFT, _key_q, 'Q'},
        {"print screen", SDLK_F13, 0, _key_print_screen, NONE},
        {"a PC keyboard's print screen", SDLK_PRINT, 0, _key_print_screen, NONE},
        {"keypad digit", SDLK_KP7, KMOD_LSHIFT, _keypad_7, '7'},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        send(key_event(true, r.symbol, r.modifiers));
        EXPECT_TRUE(key_down(r.key_code));
        std::vector<action_data> actions = drain();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].key_code, r.key_code);
        EXPECT_EQ(actions[0].ascii_code, r.ascii);
        EXPECT_EQ(bool(test_action_flag(&actions[0], _shift_down_bit)), (r.modifiers & KMOD_SHIFT) != 0);
        // Let go in every row: some rows share a key code or symbol, and a key still held would
        // make the next press a repeat.
        send(key_event(false, r.symbol, r.modifiers));
        EXPECT_FALSE(key_down(r.key_code));
    }
}

// One physical key sets two key codes, depending on shift at the time of the press. Its single
// release carries no shift here and so names only one of them; both have to be cleared or plus
// would stay held for good.
TEST_F(input_test, releasing_equals_after_shift_clears_plus_and_equals)
{
    send(key_event(true, SDLK_EQUALS));
    send(key_event(true, SDLK_EQUALS, KMOD_LSHIFT)); // shift pressed while equals is held: the repeat comes as plus
    EXPECT_TRUE(key_down(_key_plus));
    EXPECT_TRUE(key_down(_keypad_equals));
    send(key_event(false, SDLK_EQUALS)); // shift let go first
    EXPECT_FALSE(key_down(_key_plus));
    EXPECT_FALSE(key_down(_keypad_equals));
}

TEST_F(input_test, the_option_columns_follow_the_option_key)
{
    // The events for s say nothing of option, so the translation has to take it from the key state
    // this press leaves behind. It also queues an action of its own, which is why three are
    // expected.
    send(key_event(true, SDLK_LSUPER));
    send(key_event(true, SDLK_s));
    send(key_event(true, SDLK_s, KMOD_LSHIFT)); // a repeat, which a letter allows
    std::vector<action_data> actions = drain();
    ASSERT_EQ(actions.size(), 3u);
    // The character is kept as a signed byte widened to 16 bits, so 0xA7 is compared as -89 and
    // not as 167.
    EXPECT_EQ(actions[1].ascii_code, int16_t(int8_t(0xA7))); // the German double s of the Mac character set
    EXPECT_TRUE(test_action_flag(&actions[1], _option_down_bit));
    EXPECT_EQ(actions[2].ascii_code, int16_t(int8_t(0xEA)));
}

TEST_F(input_test, wheel_buttons_count_on_release_only)
{
    // Started at 1 so that the 0 expected after the press proves the function wrote its result.
    int16_t delta = 1;
    send(button_event(true, 4));
    get_mouse_wheel_delta_for_axis(_mouse_wheel_axis_y, &delta);
    EXPECT_EQ(delta, 0);
    send(button_event(false, 4));
    get_mouse_wheel_delta_for_axis(_mouse_wheel_axis_y, &delta);
    EXPECT_EQ(delta, -VESK_WHEEL_DELTA);
    // Two notches before a read add up. Asking for the x axis answers 0 and leaves the y total
    // alone; reading the y axis returns the total and clears it, so the next read gives 0.
    send(button_event(false, 5));
    send(button_event(false, 5));
    get_mouse_wheel_delta_for_axis(_mouse_wheel_axis_x, &delta);
    EXPECT_EQ(delta, 0);
    get_mouse_wheel_delta_for_axis(_mouse_wheel_axis_y, &delta);
    EXPECT_EQ(delta, 2 * VESK_WHEEL_DELTA);
    get_mouse_wheel_delta_for_axis(_mouse_wheel_axis_y, &delta);
    EXPECT_EQ(delta, 0);
    // Wheel events only feed the counter; the sampling task is what turns it into actions.
    EXPECT_TRUE(drain().empty());
}

// Three events go in and one action comes out. Closing the window must look like a plain press of
// escape, with no modifier and no repeat bit.
TEST_F(input_test, closing_the_window_queues_escape_and_unknown_symbols_nothing)
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    send(quit);
    send(key_event(true, SDLK_WORLD_0)); // no key code
    SDL_Event beyond = key_event(true, 0);
    beyond.key.keysym.sym = SDLKey(400); // past the symbols the table knows
    send(beyond);
    std::vector<action_data> actions = drain();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].key_code, _key_escape);
    EXPECT_EQ(actions[0].ascii_code, NONE);
    for (int16_t bit : {_shift_down_bit, _option_down_bit, _command_down_bit, _control_down_bit, _key_repeat_bit})
        EXPECT_FALSE(test_action_flag(&actions[0], bit)) << bit;
}

TEST_F(input_test, repeats_of_fixed_keys_queue_nothing_and_a_repeated_letter_does_not_latch)
{
    for (int symbol : {SDLK_RETURN, SDLK_ESCAPE, SDLK_LSHIFT, SDLK_LCTRL}) {
        SCOPED_TRACE(symbol);
        send(key_event(true, symbol));
        send(key_event(true, symbol));
        // Two presses with no release between them give one action for these keys, whereas the
        // letter below gives two, the second marked as a repeat.
        EXPECT_EQ(drain().size(), 1u);
        send(key_event(false, symbol));
    }
    // B scatters, a latched binding that fires only from its own key event.
    send(key_event(true, SDLK_b));
    send(key_event(true, SDLK_b));
    // Preprocessing is needed here because it decides whether the latched bit survives: it stays
    // on the first press and is taken off the repeat.
    std::vector<action_data> actions = drain_preprocessed();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_FALSE(test_action_flag(&actions[0], _key_repeat_bit));
    EXPECT_TRUE(test_action_flag(&actions[0], _selection_scatter_bit));
    EXPECT_TRUE(test_action_flag(&actions[1], _key_repeat_bit));
    EXPECT_FALSE(test_action_flag(&actions[1], _selection_scatter_bit));
}

// While the state is off the task still answers true but queues nothing and leaves local time at
// 100. Key state is a separate matter and must stay current, otherwise a key pressed meanwhile
// would be unknown when queuing resumes.
TEST_F(input_test, key_events_and_samples_need_the_task_state_on)
{
    set_keyboard_queue_task_state(false);
    send(key_event(true, SDLK_w));
    EXPECT_TRUE(keyboard_queue_task_proc());
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(get_local_time(), 100);
    EXPECT_TRUE(key_down(_key_w)); // the key state is kept all the same
}

// A sample is stamped before the clock moves, so the first carries 500 and leaves 501. When paused
// the task still queues a sample, stamped 501, and the clock stays where it is.
TEST_F(input_test, a_sample_takes_local_time_and_advances_it_unless_paused)
{
    set_local_time(500);
    keyboard_queue_task_proc();
    EXPECT_EQ(get_local_time(), 501);
    game_.flags |= _game_is_local_time_paused_flag;
    keyboard_queue_task_proc();
    EXPECT_EQ(get_local_time(), 501);
    std::vector<action_data> actions = drain();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].time, 500);
    EXPECT_EQ(actions[0].time_delta, 1);
    EXPECT_EQ(actions[1].time, 501);
    EXPECT_EQ(actions[1].key_code, NONE);
}

// Both events arrive before any sample, so the press has to be remembered until one has reported
// it. The first sample shows the button down although it is already up, and the second shows it
// up. Button events queue no actions of their own.
TEST_F(input_test, a_click_between_two_samples_is_one_sample_down_and_one_up)
{
    send(button_event(true, 1, 30, 40));
    send(button_event(false, 1, 31, 41));
    keyboard_queue_task_proc();
    keyboard_queue_task_proc();
    std::vector<action_data> actions = drain_preprocessed();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE(test_action_flag(&actions[0], _left_mouse_down_bit));
    EXPECT_TRUE(test_action_flag(&actions[0], _left_mouse_click_bit));
    EXPECT_FALSE(test_action_flag(&actions[1], _left_mouse_down_bit));
    EXPECT_FALSE(test_action_flag(&actions[1], _left_mouse_click_bit));
    // The pointer is the latest known position, that of the release, even on the sample that
    // reports the press.
    EXPECT_EQ(actions[0].pointer.x, 31);
    EXPECT_EQ(actions[0].pointer.y, 41);
}

// The notch is followed at once by an action with no wheel movement. Its time_delta is 0 and its
// time is the same, so adding up the deltas still gives one tick.
TEST_F(input_test, a_wheel_notch_gives_two_actions_in_its_tick)
{
    send(button_event(false, 4));
    keyboard_queue_task_proc();
    std::vector<action_data> actions = drain();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].wheel_delta, -VESK_WHEEL_DELTA);
    EXPECT_EQ(actions[0].time_delta, 1);
    EXPECT_EQ(actions[1].wheel_delta, 0);
    EXPECT_EQ(actions[1].time_delta, 0);
    EXPECT_EQ(actions[1].time, actions[0].time);
}

// In a running game the sample reports no wheel movement but does not use up the notch either. The
// first sample in the main menu then delivers it, again as a pair of actions.
TEST_F(input_test, a_do_nothing_wheel_keeps_its_notches_for_the_first_sample_outside_the_game)
{
    get_mouse_controls()->flags |= _mouse_control_wheel_does_nothing_flag;
    game_.state = _game_state_running;
    send(button_event(false, 5));
    keyboard_queue_task_proc();
    std::vector<action_data> in_game = drain();
    ASSERT_EQ(in_game.size(), 1u);
    EXPECT_EQ(in_game[0].wheel_delta, 0);
    game_.state = _game_state_displaying_main_menu;
    keyboard_queue_task_proc();
    std::vector<action_data> outside = drain();
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(outside[0].wheel_delta, VESK_WHEEL_DELTA);
}

// Each axis is limited by itself to 0 up to size - 1, so 640 becomes 639 while a good y is left
// alone. The valid bit is cleared if either coordinate had to be changed, and the corner 639,479
// still counts as inside.
TEST_F(input_test, the_pointer_is_clamped_to_the_screen_and_then_not_valid)
{
    struct row {
        int16_t x, y;
        int16_t reported_x, reported_y;
        bool valid;
    };
    const row rows[] = {
        {-3, 10, 0, 10, false},
        {5, 10, 5, 10, true},
        {639, 479, 639, 479, true},
        {640, 200, 639, 200, false},
        {20, 900, 20, 479, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        set_mouse_position(r.x, r.y);
        keyboard_queue_task_proc();
        std::vector<action_data> actions = drain();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].pointer.x, r.reported_x);
        EXPECT_EQ(actions[0].pointer.y, r.reported_y);
        EXPECT_EQ(bool(test_action_flag(&actions[0], _action_pointer_valid_bit)), r.valid);
    }
}

TEST_F(input_test, held_bindings_set_their_bits_and_an_encoded_series_keeps_its_first_value)
{
    send(key_event(true, SDLK_w));
    send(key_event(true, SDLK_5));
    send(key_event(true, SDLK_3));
    send(key_event(true, SDLK_SPACE)); // stop fires only from its own key event
    // Throws away the actions of the four key presses, so the next drain shows only what a sample
    // makes of keys that are held.
    drain();
    keyboard_queue_task_proc();
    std::vector<action_data> actions = drain();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(test_action_flag(&actions[0], _move_forward_bit));
    EXPECT_FALSE(test_action_flag(&actions[0], _selection_stop_bit));
    // The 3 key's slot comes before the 5 key's: its value (2) is the one kept.
    EXPECT_EQ(get_action_flag_range(&actions[0], _preset_selection_or_formation_valid_bit,
                  NUMBER_OF_PRESET_SELECTION_OR_FORMATION_BITS),
        2);
}

// Flags are numbered 0 to 59 over two 32-bit words. Numbers outside that range change nothing when
// set and read as false, and so does a null action.
TEST_F(input_test, action_flags_outside_their_range_are_refused)
{
    action_data action = {};
    set_action_flag(&action, 60);
    set_action_flag(&action, -1);
    EXPECT_EQ(action.flags[0] | action.flags[1], 0u);
    set_action_flag(&action, 59);
    // Flag 59 lies in the second word at bit 59 - 32 = 27.
    EXPECT_EQ(action.flags[1], 1u << 27);
    EXPECT_FALSE(test_action_flag(&action, 60));
    EXPECT_FALSE(test_action_flag(nullptr, 59));
    EXPECT_EQ(get_action_flag_range(&action, 30, 4), NONE);
    EXPECT_EQ(get_action_flag_range(&action, 25, 10), NONE); // the range would leave the first word
}

// Rows of action sequences: the bit watched on each action after preprocessing.
struct sequence_case {
    // Shown as the trace text when a case fails.
    const char *what;
    std::vector<action_data> actions;
    int16_t watched_bit;
    // Holds one value for each action, in the same order.
    std::vector<bool> expected;
};

// Two presses of the left button with the given number of samples without it in between: gap_of(3)
// gives five actions.
std::vector<action_data> gap_of(int ticks)
{
    std::vector<action_data> actions = {sample_with({_left_mouse_down_bit})};
    for (int i = 0; i < ticks; ++i) actions.push_back(sample_with({}));
    actions.push_back(sample_with({_left_mouse_down_bit}));
    return actions;
}

// Matches the length of gap_of, whose two presses add 2 to the samples between. Only the last
// entry can be true, because a first press has nothing before it to pair with.
std::vector<bool> double_on_last(int ticks, bool expected)
{
    std::vector<bool> watched(size_t(ticks) + 2, false);
    watched.back() = expected;
    return watched;
}

// The same shape for a key: a press, some samples without a key, and a second press that may carry
// extra bits.
std::vector<action_data> key_samples_key(int samples, std::initializer_list<int16_t> second_bits = {})
{
    std::vector<action_data> actions = {key_with(_key_w)};
    for (int i = 0; i < samples; ++i) actions.push_back(sample_with({}));
    actions.push_back(key_with(_key_w, second_bits));
    return actions;
}

// Key sequences have the same length and layout as button sequences, so the same list of
// expectations fits.
std::vector<bool> key_double_on_last(int samples, bool expected)
{
    return double_on_last(samples, expected);
}

TEST_F(input_test, preprocessing_derives_clicks_latches_and_doubles_from_the_sequence)
{
    // Limits are tried from both sides: 9 samples between button presses still make a double and
    // 10 do not, and for keys the last good count is 19. A press that completed a double is used
    // up, so a third quick press is false. Latched bits are watched over held, repeated and
    // zero-length actions.
    const sequence_case cases[] = {
        {"attack latches once while held", {sample_with({19}), sample_with({19}), sample_with({19})},
            _latched_attack_bit, {true, false, false}},
        {"attack itself stays on", {sample_with({19}), sample_with({19}), sample_with({19})}, _selection_attack_bit,
            {true, true, true}},
        {"stop is present on its first action only", {sample_with({12}), sample_with({12})}, _selection_stop_bit,
            {true, false}},
        {"a repeat does not latch", {sample_with({12}), sample_with({}), key_with(_key_space, {12, _key_repeat_bit})},
            _selection_stop_bit, {true, false, false}},
        {"the wheel's second action does not age a latch",
            {sample_with({12}), sample_with({}, 0), sample_with({12}, 0)}, _selection_stop_bit, {true, false, false}},
        {"the first press is no double, a press 3 ticks later is", gap_of(3), _double_left_mouse_down_bit,
            double_on_last(3, true)},
        {"double after 1 tick", gap_of(1), _double_left_mouse_down_bit, double_on_last(1, true)},
        {"double after 9 ticks", gap_of(9), _double_left_mouse_down_bit, double_on_last(9, true)},
        {"no double after 10 ticks", gap_of(10), _double_left_mouse_down_bit, double_on_last(10, false)},
        {"a held press is no double", {sample_with({34}), sample_with({34})}, _double_left_mouse_down_bit,
            {false, false}},
        {"a key twice is a double on the second press", key_samples_key(5), _key_double_bit,
            key_double_on_last(5, true)},
        {"within 19 samples", key_samples_key(19), _key_double_bit, key_double_on_last(19, true)},
        {"not after 20 samples", key_samples_key(20), _key_double_bit, key_double_on_last(20, false)},
        {"not with other bits held", key_samples_key(2, {_shift_down_bit}), _key_double_bit,
            key_double_on_last(2, false)},
        {"a third quick press is no double",
            {key_with(_key_w), sample_with({}), key_with(_key_w), sample_with({}), key_with(_key_w)}, _key_double_bit,
            {false, false, true, false, false}},
        {"the orbit modifier turns forward into zoom in", {sample_with({_orbit_zoom_modifier_bit, _move_forward_bit})},
            _zoom_in_bit, {true}},
        {"and drops forward", {sample_with({_orbit_zoom_modifier_bit, _move_forward_bit})}, _move_forward_bit, {false}},
        {"yaw right becomes orbit right", {sample_with({_orbit_zoom_modifier_bit, _yaw_right_bit})}, _orbit_right_bit,
            {true}},
    };
    for (const sequence_case &c : cases) {
        SCOPED_TRACE(c.what);
        // What preprocessing remembers is shared by all callers, so without this the last press of
        // one case could pair with the first of the next.
        reset_action_preprocessing();
        // Checked before the loop, which indexes both lists with the same number.
        ASSERT_EQ(c.actions.size(), c.expected.size());
        for (size_t i = 0; i < c.actions.size(); ++i) {
            // Copied because the cases are constant and preprocessing changes the action in place.
            action_data action = c.actions[i];
            preprocess_action(&action);
            EXPECT_EQ(bool(test_action_flag(&action, c.watched_bit)), c.expected[i]) << "action " << i;
        }
    }
}

// The flag swaps the meaning of a bit that is already set: the rotate bit is removed and the
// formation bit put in its place, so an action never asks for both.
TEST_F(input_test, alternate_preset_recall_turns_rotate_preset_into_choose_formation)
{
    get_input_definition()->flags |= _input_definition_alternate_preset_recall_flag;
    action_data action = key_with(_key_f, {_selection_rotate_preset_bit});
    preprocess_action(&action);
    EXPECT_FALSE(test_action_flag(&action, _selection_rotate_preset_bit));
    EXPECT_TRUE(test_action_flag(&action, _selection_choose_formation_bit));
    get_input_definition()->flags &= ~uint32_t(_input_definition_alternate_preset_recall_flag);
}

// Of 40 samples the queue keeps 31. update_actions empties it and answers with the age of the
// oldest action, 140 - 100 = 40, and then 0 when nothing waits.
TEST_F(input_test, a_full_queue_drops_and_update_actions_reports_the_oldest_age)
{
    for (int i = 0; i < 40; ++i) keyboard_queue_task_proc();
    EXPECT_EQ(get_local_time(), 140); // time advances even for dropped samples
    EXPECT_EQ(update_actions(), 40);  // the oldest waiting action was queued at 100
    EXPECT_EQ(update_actions(), 0);
    for (int i = 0; i < 40; ++i) keyboard_queue_task_proc();
    std::vector<action_data> waiting = drain();
    // One slot less than the size can be filled. When full, the newest samples are dropped: those
    // stamped 140 to 170 stay and those from 171 on are lost.
    ASSERT_EQ(waiting.size(), size_t(MAXIMUM_QUEUED_ACTIONS - 1));
    EXPECT_EQ(waiting.front().time, 140);
    EXPECT_EQ(waiting.back().time, 170);
}

TEST_F(input_test, flushing_discards_what_waits)
{
    // One sample and one key action are waiting, so the flush must discard both kinds. The sample
    // taken afterwards shows that the queue still works.
    keyboard_queue_task_proc();
    send(key_event(true, SDLK_w));
    flush_actions();
    EXPECT_TRUE(drain().empty());
    keyboard_queue_task_proc();
    EXPECT_EQ(drain().size(), 1u);
}

TEST_F(input_test, touch_gestures_turn_zoom_pan_and_tap)
{
    // Two fingers: a quarter turn at the same spread, and the mouse bits held off while the gesture lasts.
    input_touch_point_down(1, 0, 0);
    // The second finger goes from (10,0) to (0,10) around the first at the origin. The angle grows
    // by a quarter turn, about 1.5708, while the distance stays 10, so there is no zoom.
    input_touch_point_down(2, 10, 0);
    input_touch_point_move(2, 0, 10);
    action_data turn = sample_with({_left_mouse_down_bit, _right_mouse_down_bit});
    apply_multitouch_to_action(&turn);
    EXPECT_NEAR(turn.multitouch_rotation_delta, 1.5707963f, 1e-5);
    EXPECT_NEAR(turn.multitouch_zoom_delta, 0.0f, 1e-5);
    EXPECT_FALSE(test_action_flag(&turn, _left_mouse_down_bit));
    EXPECT_FALSE(test_action_flag(&turn, _right_mouse_down_bit));
    // Applying a gesture uses up its movement: with no move since the last call the rotation must
    // be exactly zero.
    action_data still = sample_with({});
    apply_multitouch_to_action(&still);
    EXPECT_EQ(still.multitouch_rotation_delta, 0.0f);
    // Same direction, but the distance grows from 10 to 20, which is reported as a zoom of 10.
    input_touch_point_move(2, 0, 20);
    action_data spread = sample_with({});
    apply_multitouch_to_action(&spread);
    EXPECT_NEAR(spread.multitouch_zoom_delta, 10.0f, 1e-5);
    input_touch_point_up(2, 0, 20);
    input_touch_point_up(1, 0, 0);
    action_data after = sample_with({_left_mouse_down_bit});
    apply_multitouch_to_action(&after);
    EXPECT_TRUE(test_action_flag(&after, _left_mouse_down_bit));    // every finger lifted: the gesture is over
    EXPECT_FALSE(test_action_flag(&after, _right_mouse_click_bit)); // the fingers had moved: no tap

    // Three fingers pan by the move of their mean.
    input_touch_point_down(1, 0, 0);
    input_touch_point_down(2, 3, 0);
    input_touch_point_down(3, 0, 3);
    input_touch_point_down(4, 9, 9); // a fourth is ignored
    // The mean of the three fingers goes from (1,1) to (4,7), hence a pan of 3 and 6. The fourth
    // finger's jump to (100,100) would pull it far off if it were counted.
    input_touch_point_move(1, 3, 6);
    input_touch_point_move(2, 6, 6);
    input_touch_point_move(3, 3, 9);
    input_touch_point_move(4, 100, 100);
    action_data pan = sample_with({});
    apply_multitouch_to_action(&pan);
    EXPECT_NEAR(pan.multitouch_pan_delta_x, 3.0f, 1e-5);
    EXPECT_NEAR(pan.multitouch_pan_delta_y, 6.0f, 1e-5);
    // All counted fingers are lifted so that the next gesture starts with none down.
    for (uint32_t handle : {3u, 2u, 1u}) input_touch_point_up(handle, 0, 0);

    // Press with one finger and tap with another: a right click.
    input_touch_point_down(1, 50, 50);
    input_touch_point_down(2, 60, 50);
    // Lifted at the very place it was put down while the first finger stays, which makes it a tap.
    // The click is reported on one action only and is gone on the next.
    input_touch_point_up(2, 60, 50);
    action_data tap = sample_with({});
    apply_multitouch_to_action(&tap);
    EXPECT_TRUE(test_action_flag(&tap, _right_mouse_click_bit));
    action_data next = sample_with({});
    apply_multitouch_to_action(&next);
    EXPECT_FALSE(test_action_flag(&next, _right_mouse_click_bit));
    input_touch_point_up(1, 50, 50);
}

// Numbered records: every field is a function of the producer and the number, so a torn copy shows.
action_data numbered_action(int producer, int32_t number)
{
    action_data action = {};
    action.flags[0] = uint32_t(number);
    // The complement of the first word: if the two words came from different records they would no
    // longer match.
    action.flags[1] = ~uint32_t(number);
    action.pointer.x = int16_t(number & 0x7FFF);
    action.pointer.y = int16_t(producer);
    action.key_code = int16_t(producer);
    action.ascii_code = int16_t(number & 0x7FFF);
    // Limited to 16 bits so that the float holds the number exactly and can be compared with ==.
    action.multitouch_zoom_delta = float(number & 0xFFFF);
    return action;
}

// Rebuilds the record from the producer and number found in the copy and compares the remaining
// fields. The producer is read from pointer.y and checked against key_code, so a mix of two
// producers' records shows as well.
bool whole(const action_data &action)
{
    int32_t number = int32_t(action.flags[0]);
    action_data expected = numbered_action(action.pointer.y, number);
    return action.flags[1] == expected.flags[1] && action.pointer.x == expected.pointer.x
        && action.key_code == expected.key_code && action.ascii_code == expected.ascii_code
        && action.multitouch_zoom_delta == expected.multitouch_zoom_delta;
}

// Both producers run flat out against one consumer for 1.5 seconds. The queue is small, so it
// fills and empties many times and refusals are part of the test, not an error.
TEST_F(input_test, two_producers_and_a_consumer_lose_nothing_tear_nothing_and_keep_order)
{
    std::atomic<bool> stop{false};
    std::atomic<int32_t> accepted[2] = {0, 0};
    auto producer = [&](int id) {
        for (int32_t number = 0; !stop.load(); ++number) {
            action_data action = numbered_action(id, number);
            if (queue_action(&action)) {
                accepted[id].fetch_add(1);
            } else {
                // Cancels the increment of the loop, so the same number is offered again.
                --number; // retried: the consumer must see every number in order
                std::this_thread::yield();
            }
            // Only one producer moves the clock, as the sampling task would, so local time changes
            // while the other is queuing.
            if (id == 0) advance_local_time();
        }
    };
    std::thread sampler(producer, 0);
    std::thread key_events(producer, 1);

    int32_t next[2] = {0, 0};
    bool all_whole = true, in_order = true;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    action_data action;
    while (std::chrono::steady_clock::now() < until) {
        while (take_queued_action(&action)) {
            all_whole = all_whole && whole(action);
            int id = action.pointer.y;
            // Numbers of one producer must come without a gap; how the two are interleaved is left
            // open. The id is tested first because it indexes the array and a torn record could
            // hold anything.
            in_order = in_order && (id == 0 || id == 1) && int32_t(action.flags[0]) == next[id];
            if (id == 0 || id == 1) next[id] = int32_t(action.flags[0]) + 1;
        }
    }
    stop.store(true);
    // Both threads must have ended before the last drain. Otherwise an action could still be
    // accepted after it and the counts below would differ.
    sampler.join();
    key_events.join();
    while (take_queued_action(&action)) {
        all_whole = all_whole && whole(action);
        int id = action.pointer.y;
        in_order = in_order && (id == 0 || id == 1) && int32_t(action.flags[0]) == next[id];
        if (id == 0 || id == 1) next[id] = int32_t(action.flags[0]) + 1;
    }
    EXPECT_TRUE(all_whole);
    EXPECT_TRUE(in_order);
    // Numbers start at 0, so one past the last number seen equals the number accepted when nothing
    // was lost or doubled.
    EXPECT_EQ(next[0], accepted[0].load());
    EXPECT_EQ(next[1], accepted[1].load());
    // Guards against a run in which the checks passed only because hardly anything went through.
    EXPECT_GT(next[0] + next[1], 1000);

    // With the consumer stalled, exactly the free slots are taken and the rest dropped.
    int taken = 0;
    // The queue is empty at this point, so of 100 offers exactly the usable slots succeed.
    for (int i = 0; i < 100; ++i) {
        action_data stalled = numbered_action(0, i);
        if (queue_action(&stalled)) ++taken;
    }
    EXPECT_EQ(taken, MAXIMUM_QUEUED_ACTIONS - 1);
}

// Holding W: the built-in set moves forward only, the user's set (every camera slot on W) also turns and zooms.
TEST_F(input_test, sets_replaced_while_sampling_are_seen_whole)
{
    input_definition *user = get_input_definition();
    // Ten slots are given to W, which match the ten movement bits listed in user_sample below.
    for (int slot = 8; slot <= 17; ++slot) user->controls[slot].code = _key_w;
    send(key_event(true, SDLK_w));
    // Drops the action of the key press itself; from here on only samples are compared.
    drain();
    // The valid bit belongs to both patterns because the fixture keeps the pointer at 10,20,
    // inside the screen.
    action_data built_in_sample = sample_with({_move_forward_bit, _action_pointer_valid_bit});
    action_data user_sample = sample_with(
        {_move_forward_bit, _move_backward_bit, _move_left_bit, _move_right_bit, _yaw_left_bit, _yaw_right_bit,
            _orbit_left_bit, _orbit_right_bit, _zoom_in_bit, _zoom_out_bit, _action_pointer_valid_bit});

    std::atomic<bool> stop{false};
    std::thread sampler([&] {
        while (!stop.load()) {
            keyboard_queue_task_proc();
            std::this_thread::yield();
        }
    });
    int built_in = 0, users = 0, other = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    action_data action;
    // Even turns switch to the built-in set and odd turns back to the user's, as fast as the loop
    // runs, while the other thread keeps sampling.
    for (int turn = 0; std::chrono::steady_clock::now() < until; ++turn) {
        if (turn % 2) restore_previous_user_keybindings();
        else switch_to_default_keybindings();
        while (take_queued_action(&action)) {
            // Both flag words are compared whole. A sample that read part of one set and part of
            // the other would match neither pattern and be counted as other.
            if (memcmp(action.flags, built_in_sample.flags, sizeof(action.flags)) == 0) ++built_in;
            else if (memcmp(action.flags, user_sample.flags, sizeof(action.flags)) == 0) ++users;
            else ++other;
        }
    }
    stop.store(true);
    sampler.join();
    // Called once more after the sampler has ended, since the loop may have stopped on a turn that
    // chose the built-in set.
    restore_previous_user_keybindings();
    EXPECT_EQ(other, 0);
    // Both sets must have been sampled at least once, or the absence of mixed samples would prove
    // nothing.
    EXPECT_GT(built_in, 0);
    EXPECT_GT(users, 0);
}

// The real timer thread, in a child of its own so that its task and exit routine end with it.
TEST(input_timer, the_task_samples_about_thirty_times_a_second_and_not_while_off)
{
    test::child_result result = test::run_in_child(
        [] {
            test::open_tag_system tags;
            // Each way of failing leaves with its own number, from 2 to 5, so the exit status
            // tells the parent which check went wrong.
            if (!tags.opened()) _exit(2);
            memset(&game_, 0, sizeof(game_));
            game_.state = NONE;
            initialize_input_definition();
            // Unlike the fixture, this starts the real task, so from here on samples arrive on
            // their own once queuing is on.
            initialize_actions();
            set_local_time(0);
            set_keyboard_queue_task_state(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            set_keyboard_queue_task_state(false);
            // Leaves time for a sample already under way when queuing was switched off, so that it
            // is counted with the first batch and not as one taken while off.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            int32_t ticks = get_local_time();
            int samples = int(drain().size());
            // Long enough for about twelve samples at the normal rate, so a task that went on
            // queuing would be noticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            int32_t ticks_while_off = get_local_time() - ticks;
            int samples_while_off = int(drain().size());
            printf("ticks %d samples %d off %d %d\n", int(ticks), samples, int(ticks_while_off), samples_while_off);
            // The queue holds 31: the samples are counted up to it, the ticks all the way.
            if (ticks < 24 || ticks > 36) _exit(3);
            if (samples < 24) _exit(4);
            if (ticks_while_off != 0 || samples_while_off != 0) _exit(5);
        },
        20);
    // Checked first, since the exit status has a meaning only if the child ended by itself.
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 0) << result.output;
}

} // namespace
} // namespace vesk
