// modal_dialogs_test.cpp: modal runs inside the shell's frame: the item that ends a run, time-outs, a caller's
// procedure, what other dialogs get meanwhile, reruns, and runs inside runs.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "shell/game_states.h"
#include "shell/input_routing.h"
#include "support/control_kinds_fixture.h"
#include "support/definition_fixtures.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

constexpr tag MODAL_KIND = make_tag("tmod");
std::vector<int16_t> idled; // ids of items given the idle verb

// Pressed with the visible click time, idling on request, hit as the default handler hits.
intptr_t modal_kind_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb:
        static_cast<param_control_new_completion_verb *>(parameters)->control->flags |=
            _control_requires_visible_click_time_flag;
        return 0;
    case _control_requires_idle_time_verb: return 1;
    case _control_idle_verb: idled.push_back(item_id); return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

action_data sample(int16_t x, int16_t y, std::initializer_list<int16_t> bits = {})
{
    action_data action = {};
    action.time_delta = 1;
    action.pointer = {x, y};
    action.ascii_code = NONE;
    action.key_code = NONE;
    for (int16_t bit : bits) set_action_flag(&action, bit);
    return action;
}

action_data key(int16_t key_code, int16_t ascii)
{
    action_data action = sample(-100, -100);
    action.key_code = key_code;
    action.ascii_code = ascii;
    return action;
}

// The player's hand: after each frame the next action goes through the shell's routing, as a queued one would.
struct script {
    std::vector<action_data> actions;
    size_t next = 0;
    int frames = 0;
    std::vector<bool> routed; // what the shell answered for each
    int end_at_frame = -1;    // the procedure ends the run after this frame; -1 never
};

script hand(std::vector<action_data> actions, int end_at_frame = -1)
{
    script s;
    s.actions = std::move(actions);
    s.end_at_frame = end_at_frame;
    return s;
}

bool scripted_frame(void *user_data, action_data *action)
{
    auto *s = static_cast<script *>(user_data);
    if (action) return false;
    ++s->frames;
    if (s->frames == s->end_at_frame) return true;
    if (s->next < s->actions.size()) s->routed.push_back(process_action(&s->actions[s->next++]));
    // Bounded: a run the script cannot end fails its test rather than hanging.
    return s->frames > 200;
}

class modal_dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tags.opened());
        ASSERT_TRUE(register_control_handler(MODAL_KIND, modal_kind_def_proc));
        memset(&game_, 0, sizeof(game_));
        game_.state = _game_state_configuring_netgame;
        initialize_main_globals();
    }
    void TearDown() override
    {
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        idled.clear();
        game_.state = NONE;
    }

    // A dialog at (100, 100) of 200 x 100: OK (1) on the left, Cancel (2) on the right.
    dialog_data *open(int16_t sleep_time = NONE, dialog_handler_proc handler = nullptr)
    {
        dialog_data *dialog = new_dialog(file_tag(NONE), handler, nullptr, sleep_time, _dialog_has_no_background_flag);
        rectangle2d bounds = {100, 100, 200, 300};
        move_dialog(dialog, &bounds);
        rectangle2d ok = {60, 10, 90, 90}, cancel = {60, 110, 90, 190};
        new_unpressed_control(dialog, MODAL_KIND, 2, &cancel, "Cancel");
        new_unpressed_control(dialog, MODAL_KIND, 1, &ok, "OK");
        set_default_dialog_item(dialog, 1);
        set_dialog_cancel_item(dialog, 2);
        set_dialog_item_keyboard_equivalent(dialog, 2, 'c', NONE);
        return dialog;
    }

    test::kept_screen screen;
    test::open_tag_system tags;
    test::registered_control_kinds kinds;
};

constexpr int16_t DOWN = _left_mouse_down_bit, CLICK = _left_mouse_click_bit;

TEST_F(modal_dialogs, a_run_ends_with_the_item_hit_once_its_press_has_shown)
{
    struct row {
        const char *name;
        std::vector<action_data> actions;
        int16_t result;
        int frames; // frames the run lasted
    };
    const row rows[] = {
        // Down, up (the press starts), then 3 ticks of press: reported by the third, ended after that frame.
        {"OK clicked", {sample(150, 175, {CLICK, DOWN}), sample(150, 175), sample(0, 0), sample(0, 0), sample(0, 0)}, 1,
            5},
        {"Return presses the default", {key(_key_return, '\r'), sample(0, 0), sample(0, 0), sample(0, 0)}, 1, 4},
        {"Escape the cancel item", {key(_key_escape, 27), sample(0, 0), sample(0, 0), sample(0, 0)}, 2, 4},
        {"a keyboard equivalent", {key(_key_c, 'C'), sample(0, 0), sample(0, 0), sample(0, 0)}, 2, 4},
        {"a click outside hits nothing; then Cancel",
            {sample(10, 10, {CLICK, DOWN}), sample(10, 10), sample(250, 175, {CLICK, DOWN}), sample(250, 175),
                sample(0, 0), sample(0, 0), sample(0, 0)},
            2, 7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        game_.state = _game_state_configuring_netgame;
        dialog_data *dialog = open();
        script s = hand(r.actions);
        EXPECT_EQ(custom_modal_dialog(dialog, &s, scripted_frame), r.result);
        EXPECT_EQ(s.frames, r.frames);
        EXPECT_EQ(get_the_modal_dialog(), nullptr);
        EXPECT_EQ(game_.state, _game_state_configuring_netgame);
        TearDown();
    }
}

TEST_F(modal_dialogs, a_sleep_time_of_s_ends_the_run_after_s_plus_one_frames_with_none)
{
    for (int16_t sleep_time : {0, 1, 4}) {
        SCOPED_TRACE(sleep_time);
        dialog_data *dialog = open(sleep_time);
        script s;
        EXPECT_EQ(custom_modal_dialog(dialog, &s, scripted_frame), NONE);
        EXPECT_EQ(s.frames, sleep_time + 1);
        // Run again: the full time afresh, nothing carried from the first run.
        script again;
        EXPECT_EQ(custom_modal_dialog(dialog, &again, scripted_frame), NONE);
        EXPECT_EQ(again.frames, sleep_time + 1);
        EXPECT_EQ(modal_dialog(dialog), NONE);
        TearDown();
    }
}

TEST_F(modal_dialogs, a_rerun_starts_with_no_item_hit)
{
    dialog_data *dialog = open();
    script first = hand({key(_key_return, '\r'), sample(0, 0), sample(0, 0), sample(0, 0)});
    EXPECT_EQ(custom_modal_dialog(dialog, &first, scripted_frame), 1);
    script second = hand({}, 3);
    EXPECT_EQ(custom_modal_dialog(dialog, &second, scripted_frame), NONE);
    EXPECT_EQ(second.frames, 3);
}

TEST_F(modal_dialogs, a_procedure_ending_the_first_frame_answers_none)
{
    dialog_data *dialog = open();
    script s = hand({}, 1);
    EXPECT_EQ(custom_modal_dialog(dialog, &s, scripted_frame), NONE);
    EXPECT_EQ(s.frames, 1);
}

// What another open dialog gets while the run goes on.
struct other_dialog_probe {
    script hand;
    dialog_data *other;
    std::vector<int16_t> idled_during;
    bool other_routed = true;
};

bool probing_frame(void *user_data, action_data *action)
{
    auto *probe = static_cast<other_dialog_probe *>(user_data);
    if (!action && probe->hand.frames == 0) {
        idled.clear();
        idle_dialogs();
        probe->idled_during = idled;
        // A click on the other dialog: the shell routes it, but the modal dialog does not own the point and no
        // other dialog is offered it.
        action_data click = sample(450, 450, {_right_mouse_click_bit});
        probe->other_routed = dialogs_handled_action(&click);
    }
    return scripted_frame(&probe->hand, action);
}

TEST_F(modal_dialogs, while_a_dialog_runs_other_dialogs_get_no_idle_no_input_and_no_sleep)
{
    dialog_data *other = new_dialog(
        file_tag(NONE), [](dialog_data *, int16_t, action_data *) { FAIL(); }, nullptr, 1,
        _dialog_has_no_background_flag);
    rectangle2d other_bounds = {400, 400, 500, 500}, item = {0, 0, 100, 100};
    move_dialog(other, &other_bounds);
    new_unpressed_control(other, MODAL_KIND, 7, &item, "");
    dialog_data *dialog = open();
    other_dialog_probe probe;
    probe.hand = hand({sample(450, 450, {CLICK, DOWN}), sample(450, 450), key(_key_escape, 27), sample(0, 0),
        sample(0, 0), sample(0, 0)});
    probe.other = other;
    EXPECT_EQ(custom_modal_dialog(dialog, &probe, probing_frame), 2);
    EXPECT_EQ(probe.idled_during, (std::vector<int16_t>{1, 2}));
    EXPECT_FALSE(probe.other_routed);
    EXPECT_EQ(other->item_inside, NONE);
    EXPECT_EQ(other->slept_ticks, 1);
    // Afterwards every open dialog idles again.
    idled.clear();
    idle_dialogs();
    EXPECT_EQ(idled.size(), 3u);
}

// A handler of the outer dialog runs a dialog of its own when OK is hit.
struct nested_run {
    script outer_hand;
    script inner_hand;
    int16_t inner_result = 0;
    int16_t state_inside = 0, state_when_in_loop_inside = 0;
    dialog_data *outer = nullptr;
    bool outer_restored = false;
};
nested_run *nesting;

// The inner run's hand, noting the states its frames run in.
bool inner_frame(void *user_data, action_data *action)
{
    if (!action) {
        nesting->state_inside = game_.state;
        nesting->state_when_in_loop_inside = game_.state_when_in_modal_loop;
    }
    return scripted_frame(user_data, action);
}

void running_handler(dialog_data *dialog, int16_t item_id, action_data *)
{
    if (item_id != 1 || nesting->inner_result) return;
    dialog_data *inner = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
    rectangle2d bounds = {300, 300, 400, 500}, cancel = {60, 110, 90, 190};
    move_dialog(inner, &bounds);
    new_unpressed_control(inner, MODAL_KIND, 2, &cancel, "");
    nesting->inner_result = custom_modal_dialog(inner, &nesting->inner_hand, inner_frame);
    nesting->outer_restored = get_the_modal_dialog() == dialog && game_.state == _game_state_modal_dialog;
    dispose_dialog(inner);
}

TEST_F(modal_dialogs, a_run_inside_a_run_answers_its_own_item_and_the_outer_one_goes_on)
{
    nested_run run;
    nesting = &run;
    run.outer_hand.actions = {key(_key_return, '\r'), sample(0, 0), sample(0, 0), sample(0, 0), key(_key_escape, 27),
        sample(0, 0), sample(0, 0), sample(0, 0)};
    run.inner_hand.actions = {sample(450, 375, {CLICK, DOWN}), sample(450, 375), sample(0, 0), sample(0, 0),
        sample(0, 0)};
    dialog_data *outer = open(NONE, running_handler);
    test::log_capture log;
    // The outer run is hit by OK, whose handler runs the inner one; the outer run, given back its state, ends
    // with its own item.
    EXPECT_EQ(custom_modal_dialog(outer, &run.outer_hand, scripted_frame), 1);
    EXPECT_EQ(run.inner_result, 2);
    EXPECT_TRUE(run.outer_restored);
    EXPECT_TRUE(log.contains("!the_modal_dialog")) << log.text();
    // Inside, the frame still shows the state the outer run interrupted.
    EXPECT_EQ(run.state_inside, _game_state_modal_dialog);
    EXPECT_EQ(run.state_when_in_loop_inside, _game_state_configuring_netgame);
    EXPECT_EQ(game_.state, _game_state_configuring_netgame);
    EXPECT_EQ(get_the_modal_dialog(), nullptr);
}


// A closed window (SDL's quit event, as SIGTERM brings it) ends each run as its cancel item at the end of the frame,
// whatever its presses are doing, the runs started after it as well; a dialog without a cancel item keeps running.
// In a child: the quit stays requested for the rest of the process.
TEST_F(modal_dialogs, a_closed_window_ends_each_run_as_its_cancel_item)
{
    test::child_result result = test::run_in_child([&] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) _exit(3);
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        if (SDL_PushEvent(&quit) != 0) _exit(4);
        dialog_data *dialog = open();
        // The press of OK has begun when the quit comes: the cancel item still answers.
        script pressing = hand({sample(150, 175, {CLICK, DOWN}), sample(150, 175)}, 50);
        bool ends_first = custom_modal_dialog(dialog, &pressing, scripted_frame) == 2 && pressing.frames == 1;
        script again = hand({}, 50);
        bool ends_again = custom_modal_dialog(dialog, &again, scripted_frame) == 2 && again.frames == 1;
        set_dialog_cancel_item(dialog, NONE);
        script without = hand({}, 5);
        bool runs_on = custom_modal_dialog(dialog, &without, scripted_frame) == NONE && without.frames == 5;
        _exit((ends_first ? 0 : 10) + (ends_again ? 0 : 20) + (runs_on ? 0 : 40));
    });
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 0) << result.output;
}

} // namespace
} // namespace vesk
