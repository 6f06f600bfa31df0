// dialog_input_test.cpp: how the open dialogs take actions: clicks and their timed presses, keyboard equivalents,
// default and cancel items, Tab order, keys and the wheel, sleep calls, and handlers that close their dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "game/keyboard.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Opens small dialogs of probe items, feeds them made-up actions through dialogs_handled_action or
// calls the dialog functions directly, and compares what came back. The probe handler reads the
// global answers to decide what an item accepts and logs the verbs it gets in verbs, while the
// dialog handlers log reported items in hits. A test therefore sets answers first, then opens a
// dialog, sends actions and reads the two logs. These globals outlive a dialog, so table-driven
// tests that open one per row call TearDown at the end of each row.
constexpr tag PROBE_KIND = make_tag("tprb");

// What each item of the probe kind answers, by item id; items not listed answer 0.
struct probe_answers {
    // Item ids that answer yes to the focus, key and wheel verbs. An item missing from a list
    // still has the verb recorded, so a test can tell an item that declined from one that was
    // never asked.
    std::vector<int16_t> take_focus, take_keys, take_wheel;
    word flags = 0; // given to every probe item as it is made
};
probe_answers answers;

// One report to a dialog's handler. The dialog pointer is only compared and never followed, so a
// record stays usable after disposing_handler has freed the dialog.
struct hit_record {
    dialog_data *dialog;
    int16_t item_id;
    bool operator==(const hit_record &) const = default;
};
std::vector<hit_record> hits;
std::vector<std::string> verbs; // "focus 3 1", "key 4", "wheel 2"

bool listed(const std::vector<int16_t> &ids, int16_t id)
{
    for (int16_t listed_id : ids)
        if (listed_id == id) return true;
    return false;
}

// Control handler of the probe kind. It records focus, key and wheel verbs before answering from
// the lists, and leaves the remaining verbs to the default handler.
intptr_t probe_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb:
        // Flags are merged in while the item is being completed, so answers.flags has to be set
        // before open() is called; changing it later does not reach existing items.
        static_cast<param_control_new_completion_verb *>(parameters)->control->flags |= answers.flags;
        return 0;
    case _control_focus_verb: {
        boolean gaining = static_cast<param_control_focus_verb *>(parameters)->gaining_focus;
        verbs.push_back("focus " + std::to_string(item_id) + " " + std::to_string(int(gaining)));
        return listed(answers.take_focus, item_id);
    }
    case _control_key_verb:
        verbs.push_back("key " + std::to_string(item_id));
        return listed(answers.take_keys, item_id);
    case _control_wheel_verb: {
        // The position logged is the one inside the verb's parameters, which lets a test compare
        // it with the screen position in the caller's action.
        const action_data &action = static_cast<param_control_wheel_verb *>(parameters)->action;
        verbs.push_back("wheel " + std::to_string(item_id) + " at " + std::to_string(action.pointer.x) + ","
            + std::to_string(action.pointer.y));
        return listed(answers.take_wheel, item_id);
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

void recording_handler(dialog_data *dialog, int16_t item_id, action_data *)
{
    hits.push_back({dialog, item_id});
}

// Records the report before disposing, since the test needs to see which dialog and item were
// reported and the dialog is gone afterwards.
void disposing_handler(dialog_data *dialog, int16_t item_id, action_data *)
{
    hits.push_back({dialog, item_id});
    dispose_dialog(dialog);
}

// Bounds are in top, left, bottom, right order, so {20, 0, 30, 10} is a box 10 high and 10 wide
// whose top is at 20.
struct item_layout {
    int16_t id;
    rectangle2d bounds; // dialog-relative
};

// Builds an action with no key: both codes are NONE, so it carries only the pointer, the given
// flag bits and the elapsed ticks.
action_data pointer_action(int16_t x, int16_t y, std::initializer_list<int16_t> bits, int32_t time_delta = 1)
{
    action_data action = {};
    action.time_delta = time_delta;
    action.pointer = {x, y};
    action.ascii_code = NONE;
    action.key_code = NONE;
    for (int16_t bit : bits) set_action_flag(&action, bit);
    return action;
}

action_data key_action(int16_t key, int16_t ascii, std::initializer_list<int16_t> bits = {})
{
    // The pointer is put far outside the test dialogs so that only the key can match, and the time
    // delta is 0 so that a key does not advance a sleep countdown.
    action_data action = pointer_action(-1000, -1000, bits, 0);
    action.key_code = key;
    action.ascii_code = ascii;
    return action;
}

// An action with nothing but elapsed time. With the pointer at (-1000, -1000) it hits no dialog,
// so it is answered as used only when something like a press in progress takes it.
action_data tick(int32_t time_delta = 1)
{
    return pointer_action(-1000, -1000, {}, time_delta);
}

class dialog_input : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        ASSERT_TRUE(register_control_handler(PROBE_KIND, probe_def_proc));
    }
    // Tests also call this directly between rows, and the framework then runs it once more with no
    // dialogs left. The logs are cleared after the disposal, so anything handlers record while
    // dialogs go away is dropped too. The probe kind is not registered again here, and later rows
    // still open dialogs with it.
    void TearDown() override
    {
        while (dialog_data *dialog = get_first_dialog()) dispose_dialog(dialog);
        answers = {};
        hits.clear();
        verbs.clear();
    }

    // A dialog at (100, 100) of 200 x 200 holding the items in list order (the first drawn first).
    dialog_data *open(std::vector<item_layout> items, dialog_handler_proc handler = recording_handler,
        dialog_inhibition_proc inhibitor = nullptr, int16_t sleep_time = NONE, uint32_t flags = 0)
    {
        dialog_data *dialog = new_dialog(file_tag(NONE), handler, inhibitor, sleep_time,
            flags | _dialog_has_no_background_flag);
        if (!dialog) return nullptr;
        rectangle2d bounds = {100, 100, 300, 300};
        move_dialog(dialog, &bounds);
        // Items are made in reverse because a control made later comes earlier in the dialog's
        // list. For items 1 and 2, item 2 is made first and item 1 then lands ahead of it, giving
        // list order 1, 2.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            new_unpressed_control(dialog, PROBE_KIND, it->id, &it->bounds, "");
        }
        // Drops verbs sent while the dialog was being built, so that a test sees only those it
        // causes itself.
        verbs.clear();
        return dialog;
    }

    // Offers the actions in turn; what each was answered.
    std::vector<bool> route(std::vector<action_data> actions)
    {
        std::vector<bool> used;
        for (action_data &action : actions) used.push_back(dialogs_handled_action(&action));
        return used;
    }

    test::registered_control_kinds kinds;
};

// CLICK marks the action on which the button goes down and DOWN says that it is held. A press
// carries both, a drag only DOWN, and a release neither.
constexpr int16_t DOWN = _left_mouse_down_bit, CLICK = _left_mouse_click_bit;

TEST_F(dialog_input, clicks_hit_the_item_drawn_last_and_only_enabled_visible_ones)
{
    struct row {
        const char *name;
        int16_t x, y;     // screen coordinates of a click and release at one point
        int16_t disabled; // item disabled first, NONE for none
        bool used;        // by the dialogs, on the click
        int16_t hit;      // reported after the release and one tick, NONE for none
    };
    // Items 1 and 2 overlap over (40..60, 40..60); 2 is later in the list, so drawn over 1 and defined before it.
    const row rows[] = {
        {"the overlap goes to the item drawn last", 150, 150, NONE, true, 2},
        {"only item 1", 125, 125, NONE, true, 1},
        {"a right and bottom edge is outside", 160, 160, NONE, true, NONE},
        {"under a disabled item, the one below it", 150, 150, 2, true, 1},
        {"a disabled item is used but not pressed", 125, 125, 1, true, NONE},
        {"outside the dialog", 50, 50, NONE, false, NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        dialog_data *dialog = open({{1, {20, 20, 60, 60}}, {2, {40, 40, 60, 60}}});
        // Screen points become dialog points by subtracting the dialog's corner at 100, 100. A
        // click at 150 is 50, inside both items; 125 is 25, inside item 1 only; 160 is 60, which
        // is the excluded edge of both but still on the dialog, so the click is used without a
        // hit.
        if (r.disabled != NONE) bitmap_set_item_enabled(dialog, r.disabled, false);
        // The second action releases the button at the same point, the first tick lets the report
        // through, and the second tick would expose a duplicate report.
        std::vector<bool> used = route(
            {pointer_action(r.x, r.y, {CLICK, DOWN}), pointer_action(r.x, r.y, {}), tick(), tick()});
        EXPECT_EQ(used[0], r.used);
        std::vector<hit_record> expected;
        if (r.hit != NONE) expected.push_back({dialog, r.hit});
        EXPECT_EQ(hits, expected);
        TearDown();
    }
}

TEST_F(dialog_input, a_right_click_on_a_dialog_is_used_and_a_pointer_sample_over_it_is_not)
{
    open({{1, {20, 20, 60, 60}}});
    // The first two points are on the dialog but off its item, and the third is outside the
    // dialog. Only the right click on the dialog is used, so a bare pointer sample there is left
    // for others.
    EXPECT_EQ(route({pointer_action(200, 200, {_right_mouse_click_bit}), pointer_action(200, 200, {}),
                  pointer_action(20, 20, {_right_mouse_click_bit})}),
        (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(hits.empty());
}

// Down on the item, out with the button held, back in and up: hit after the press's 2 + 1 ticks, drawn pressed,
// pressed, released on the way.
TEST_F(dialog_input, a_drag_out_and_back_hits_after_the_visible_press)
{
    // Set before open() because items pick up these flags as they are made.
    answers.flags = _control_requires_visible_click_time_flag;
    dialog_data *dialog = open({{1, {20, 20, 60, 60}}});
    control_data *item = find_control(dialog, 1);
    struct step {
        action_data action;
        bool used;
        word state; // of the item after the action
        size_t hits;
    };
    const step steps[] = {
        {pointer_action(130, 130, {CLICK, DOWN}), true, _control_pressed, 0},
        {pointer_action(250, 250, {DOWN}), true, _control_unpressed, 0}, // dragged out, still tracked
        {pointer_action(130, 130, {DOWN}), true, _control_pressed, 0},   // back in
        {pointer_action(130, 130, {}), true, _control_pressed, 0},       // released inside: the press starts
        {pointer_action(130, 130, {}), true, _control_pressed, 0},       // 3 -> 2
        {pointer_action(130, 130, {}), true, _control_unpressed, 0},     // 2 -> 1: drawn released
        {pointer_action(130, 130, {}), true, _control_unpressed, 1},     // 1 -> 0: reported
        {pointer_action(130, 130, {}), false, _control_unpressed, 1},
    };
    int index = 0;
    // Each step is copied since the table is const and dialogs_handled_action takes a pointer to
    // an action it could change.
    for (step s : steps) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(dialogs_handled_action(&s.action), s.used);
        EXPECT_EQ(item->state, s.state);
        EXPECT_EQ(hits.size(), s.hits);
    }
    EXPECT_EQ(dialog->item_clicked, NONE);

    // Released outside: tracking ends, nothing is hit.
    hits.clear();
    // The release outside is still used, because it ends the tracking. The four ticks that follow
    // are not, which shows that no press was started, and they give a late report time to appear.
    EXPECT_EQ(route({pointer_action(130, 130, {CLICK, DOWN}), pointer_action(250, 250, {DOWN}),
                  pointer_action(250, 250, {}), tick(), tick(), tick(), tick()}),
        (std::vector<bool>{true, true, true, false, false, false, false}));
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(dialog->item_inside, NONE);
}

TEST_F(dialog_input, a_press_in_progress_swallows_pointer_actions_over_its_dialog_and_reports_by_its_flags)
{
    struct row {
        const char *name;
        word flags;
        std::vector<bool> used;         // pointer samples over the dialog after the press
        std::vector<size_t> hits_after; // hits after each
        std::vector<word> states;       // the item's state after each
    };
    // For the visible click time row the count runs 3, 2, 1, 0. The first sample leaves 2 and the
    // item pressed, the second leaves 1 and draws it released, the third reaches 0 and reports,
    // and the fourth finds no press and goes unused.
    const row rows[] = {
        {"plain: reported on the next action", 0, {true, false}, {1, 1}, {0, 0}},
        {"visible click time: 2 + 1 ticks", _control_requires_visible_click_time_flag, {true, true, true, false},
            {0, 0, 1, 1}, {1, 0, 0, 0}},
        {"no delay: reported at once, released", _control_has_no_delay_flag, {true, false}, {1, 1}, {0, 0}},
        {"no delay but animated: reported first, drawn on",
            _control_has_no_delay_flag | _control_animates_despite_no_delay_flag
                | _control_requires_visible_click_time_flag,
            {true, true, true, false}, {1, 1, 1, 1}, {1, 0, 0, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        answers.flags = r.flags;
        dialog_data *dialog = open({{1, {20, 20, 60, 60}}});
        // Starts the press directly, without a click, so no button tracking is involved and the
        // samples below meet only the press itself.
        ASSERT_TRUE(press_item(dialog, nullptr, 1));
        for (size_t i = 0; i < r.used.size(); ++i) {
            // A sample without buttons over a dialog is normally not used, so a true answer here
            // means that the press took it.
            action_data over = pointer_action(130, 130, {});
            EXPECT_EQ(dialogs_handled_action(&over), r.used[i]) << i;
            EXPECT_EQ(hits.size(), r.hits_after[i]) << i;
            EXPECT_EQ(find_control(dialog, 1)->state, r.states[i]) << i;
        }
        for (const hit_record &hit : hits) EXPECT_EQ(hit, (hit_record{dialog, 1}));
        TearDown();
    }
}

TEST_F(dialog_input, keys_press_the_default_cancel_and_equivalent_items_or_go_to_the_focus)
{
    constexpr int16_t OK = 1, CANCEL = 2, QUIT = 3, FIELD = 4, ACCENTED = 5;
    constexpr int16_t PERIOD = _keypad_period;
    struct row {
        const char *name;
        action_data action;
        bool default_disabled;
        bool focus_takes; // the focused item answers the key verb
        bool used;
        std::vector<int16_t> hit;      // after two ticks
        std::vector<std::string> keys; // key verbs sent
    };
    // A key the focus takes counts as a hit on that item, hence FIELD in the third row. The last
    // row sends no key verb although the focus would accept one; its action has a character but no
    // key code.
    const row rows[] = {
        {"Return presses the default over the focus", key_action(_key_return, '\r'), false, true, true, {OK}, {}},
        {"keypad Enter too", key_action(_keypad_enter, NONE), false, true, true, {OK}, {}},
        {"Return with a disabled default goes to the focus", key_action(_key_return, '\r'), true, true, true, {FIELD},
            {"key 4"}},
        {"Escape cancels", key_action(_key_escape, 27), false, true, true, {CANCEL}, {}},
        {"command-period cancels", key_action(PERIOD, '.', {_command_down_bit}), false, true, true, {CANCEL}, {}},
        {"a period alone goes to the focus, which declines", key_action(PERIOD, '.'), false, false, false, {},
            {"key 4"}},
        {"'q' is Q's equivalent", key_action(_key_q, 'q', {_control_down_bit}), false, true, true, {QUIT}, {}},
        {"the equivalent needs its modifier", key_action(_key_q, 'Q'), false, false, false, {}, {"key 4"}},
        {"an accented letter is its own equivalent", key_action(NONE, 0xD1), false, true, true, {ACCENTED}, {}},
        {"and does not fold as a Latin-1 locale would", key_action(NONE, 0xF1), false, true, false, {}, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        answers.take_focus = {FIELD};
        // Relies on TearDown having emptied take_keys after the previous row, since nothing is
        // cleared here when the focus should decline.
        if (r.focus_takes) answers.take_keys = {FIELD};
        dialog_data *dialog = open({{OK, {0, 0, 20, 50}}, {CANCEL, {0, 60, 20, 110}}, {QUIT, {30, 0, 50, 50}},
            {FIELD, {60, 0, 80, 100}}, {ACCENTED, {90, 0, 100, 10}}});
        // With no focus yet and only FIELD willing to take it, one Tab must land on FIELD whatever
        // its place in the list.
        ASSERT_TRUE(handle_tab(dialog, true));
        set_default_dialog_item(dialog, OK);
        set_dialog_cancel_item(dialog, CANCEL);
        // The equivalent is stored as a capital with Control required, so a lower-case 'q' with
        // Control matches while 'Q' alone does not. NONE on the next line means that no modifier
        // is needed.
        set_dialog_item_keyboard_equivalent(dialog, QUIT, 'Q', _control_down_bit);
        set_dialog_item_keyboard_equivalent(dialog, ACCENTED, 0xD1, NONE);
        if (r.default_disabled) bitmap_set_item_enabled(dialog, OK, false);
        verbs.clear();

        action_data action = r.action;
        EXPECT_EQ(dialogs_handled_action(&action), r.used);
        // The action only starts a press on a button, and its report comes on a later action. The
        // ticks supply that, and the second one would reveal a repeated report.
        route({tick(), tick()});
        std::vector<hit_record> expected;
        for (int16_t id : r.hit) expected.push_back({dialog, id});
        EXPECT_EQ(hits, expected);
        std::vector<std::string> keys;
        // Focus verbs share this log, so only entries starting with "key" are compared.
        for (const std::string &verb : verbs)
            if (verb.rfind("key", 0) == 0) keys.push_back(verb);
        EXPECT_EQ(keys, r.keys);
        TearDown();
    }
}

TEST_F(dialog_input, tab_walks_the_items_that_take_the_focus_in_file_order_and_wraps)
{
    // List order 1, 2, 3, 4 is the reverse of file order: forward Tab goes 4 -> 3 -> 2 -> 1 -> 4.
    struct row {
        const char *name;
        std::vector<int16_t> take_focus;
        int16_t focus_before;
        std::vector<int16_t> bits;
        int16_t focus_after;
        bool used;
    };
    // With {1, 3, 4} willing and the focus on 3, forward Tab offers it to 2, is refused, and
    // settles on 1. Shift-Tab runs the other way, from 3 to 4 and from 4 round to 1.
    const row rows[] = {
        {"from nothing, the first in the list", {2, 3}, NONE, {}, 2, true},
        {"forward", {1, 2, 3, 4}, 3, {}, 2, true},
        {"forward past one that refuses", {1, 3, 4}, 3, {}, 1, true},
        {"forward wraps", {1, 2, 3, 4}, 1, {}, 4, true},
        {"Shift-Tab goes back", {1, 2, 3, 4}, 3, {_shift_down_bit}, 4, true},
        {"Shift-Tab wraps", {1, 2, 3, 4}, 4, {_shift_down_bit}, 1, true},
        {"none takes it: left as it is, unused", {}, 2, {}, 2, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        answers.take_focus = r.take_focus;
        dialog_data *dialog = open(
            {{1, {0, 0, 10, 10}}, {2, {20, 0, 30, 10}}, {3, {40, 0, 50, 10}}, {4, {60, 0, 70, 10}}});
        // The field is written directly so that the starting focus sends no verb and can rest on
        // an item that would refuse it, as the last row needs.
        dialog->text_target_item = r.focus_before;
        action_data action = key_action(_key_tab, '\t');
        for (int16_t bit : r.bits) set_action_flag(&action, bit);
        verbs.clear();
        EXPECT_EQ(dialogs_handled_action(&action), r.used);
        EXPECT_EQ(get_dialog_focus(dialog), r.focus_after);
        if (!r.used) {
            // Offered to no item as a key.
            for (const std::string &verb : verbs) EXPECT_EQ(verb.rfind("key", 0), std::string::npos) << verb;
        }
        TearDown();
    }

    // A dialog that ignores Tab hands it to the focused item instead.
    answers.take_focus = {1, 2};
    // Both items would take the focus here, so if Tab still walked, it would move from 1 round to
    // 2.
    dialog_data *dialog = open({{1, {0, 0, 10, 10}}, {2, {20, 0, 30, 10}}}, recording_handler, nullptr, NONE,
        _dialog_ignores_tab_key_flag);
    set_dialog_focus(dialog, 1);
    verbs.clear();
    action_data tab = key_action(_key_tab, '\t');
    // The answer is not checked: item 1 is not in take_keys, so it declines the key, and what
    // matters is that it was offered.
    dialogs_handled_action(&tab);
    EXPECT_EQ(get_dialog_focus(dialog), 1);
    EXPECT_EQ(verbs, std::vector<std::string>{"key 1"});
}

TEST_F(dialog_input, the_focus_moves_with_one_verb_each_way)
{
    answers.take_focus = {1, 2};
    dialog_data *dialog = open({{1, {0, 0, 10, 10}}, {2, {20, 0, 30, 10}}});
    set_dialog_focus(dialog, 1);
    set_dialog_focus(dialog, 1); // no change, no verb
    set_dialog_focus(dialog, 2);
    set_dialog_focus(dialog, NONE);
    // When the focus moves from 1 to 2, the old item hears of its loss before the new one hears of
    // its gain.
    EXPECT_EQ(verbs, (std::vector<std::string>{"focus 1 1", "focus 1 0", "focus 2 1", "focus 2 0"}));
    EXPECT_EQ(get_dialog_focus(dialog), NONE);
}

TEST_F(dialog_input, a_key_the_focused_item_takes_is_a_hit_and_the_wheel_falls_through_to_the_focus)
{
    answers.take_focus = {2};
    answers.take_keys = {2};
    dialog_data *dialog = open({{1, {0, 0, 50, 50}}, {2, {100, 0, 150, 50}}});
    set_dialog_focus(dialog, 2);
    action_data key = key_action(_key_a, 'a');
    EXPECT_TRUE(dialogs_handled_action(&key));
    EXPECT_EQ(hits, (std::vector<hit_record>{{dialog, 2}}));

    struct row {
        const char *name;
        int16_t x, y;
        std::vector<int16_t> take_wheel;
        bool used;
        std::vector<std::string> verbs;
    };
    // A wheel at 110, 110 is sent as 10, 10, relative to the dialog and not to the item: item 2
    // starts at 100 from the top, yet gets the same point. At 190, 190 the pointer is on the
    // dialog but over no item, and then even the focused item is not asked.
    const row rows[] = {
        {"taken by the item under it", 110, 110, {1}, true, {"wheel 1 at 10,10"}},
        {"through to the focus", 110, 110, {2}, true, {"wheel 1 at 10,10", "wheel 2 at 10,10"}},
        {"neither takes it", 110, 110, {}, false, {"wheel 1 at 10,10", "wheel 2 at 10,10"}},
        {"no item under it: no verb", 190, 190, {2}, false, {}},
        {"outside the dialog", 50, 50, {1, 2}, false, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        answers.take_wheel = r.take_wheel;
        verbs.clear();
        action_data wheel = pointer_action(r.x, r.y, {});
        wheel.wheel_delta = 40;
        EXPECT_EQ(dialogs_handled_action(&wheel), r.used);
        EXPECT_EQ(verbs, r.verbs);
        EXPECT_EQ(wheel.pointer.x, r.x); // the action's own pointer is left alone
    }
}

TEST_F(dialog_input, default_and_cancel_items_redraw_the_items_they_leave_and_take)
{
    struct row {
        const char *name;
        bool cancel; // set_dialog_cancel_item, else set_default_dialog_item
        int16_t before, after;
        std::vector<int16_t> dirty; // items redrawn
    };
    const row rows[] = {
        {"a first default", false, NONE, 1, {1}},
        {"a default replaced", false, 1, 2, {1, 2}},
        {"the cancel item to none, a default standing", true, 2, NONE, {2}},
        {"a cancel item moved", true, 2, 3, {2, 3}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Hidden, so that marking an item sets its own flags only rather than redrawing the whole dialog.
        dialog_data *dialog = open({{1, {0, 0, 10, 10}}, {2, {20, 0, 30, 10}}, {3, {40, 0, 50, 10}},
                                       {4, {60, 0, 70, 10}}},
            recording_handler, nullptr, NONE, _dialog_is_initially_invisible_flag);
        // Gives the cancel rows a standing default, which must not be redrawn when the cancel item
        // changes. In the default rows the next line overwrites it with the row's own starting
        // item.
        dialog->default_item = 4;
        (r.cancel ? dialog->cancel_item : dialog->default_item) = r.before;
        // Picks the item whose equivalent must survive the change: the new default or cancel item,
        // or item 1 when the row ends with none.
        int16_t keyed = r.after == NONE ? 1 : r.after;
        set_dialog_item_keyboard_equivalent(dialog, keyed, 'k', NONE);
        // Creating items and setting the equivalent may have marked them, so both dirty flags are
        // cleared here; what is found afterwards comes only from the call under test.
        for (control_data *control = dialog->first_control; control; control = control->next) {
            control->flags &= word(~(_control_dirty_flag | _control_background_dirty_flag));
        }
        if (r.cancel) set_dialog_cancel_item(dialog, r.after);
        else set_default_dialog_item(dialog, r.after);
        std::vector<int16_t> dirty;
        for (control_data *control = dialog->first_control; control; control = control->next) {
            if (control->flags & _control_background_dirty_flag) dirty.push_back(control->item_id);
        }
        EXPECT_EQ(dirty, r.dirty);
        EXPECT_EQ(r.cancel ? int(dialog->cancel_item) : get_dialog_default_item(dialog), r.after);
        // No equivalent is taken from the new default.
        EXPECT_EQ(find_control(dialog, keyed)->keyboard_equivalent, 'k');
        TearDown();
    }
}

// The inhibitor answers whether an item may be pressed, so false for item 1 refuses it.
boolean refuse_item_1(dialog_data *, int16_t item_id)
{
    return item_id != 1;
}

TEST_F(dialog_input, an_inhibitor_refuses_a_press_yet_the_action_is_used)
{
    dialog_data *dialog = open({{1, {0, 0, 50, 50}}, {2, {60, 0, 110, 50}}}, recording_handler, refuse_item_1);
    set_dialog_item_keyboard_equivalent(dialog, 1, 'x', NONE);
    // The key and the click both aim at item 1 and are used although no press starts. The tick
    // after each is unused, which shows that nothing was left in progress. The release is used
    // because the click had begun tracking the button.
    EXPECT_EQ(route({key_action(_key_x, 'x'), tick(), pointer_action(110, 110, {CLICK, DOWN}),
                  pointer_action(110, 110, {}), tick()}),
        (std::vector<bool>{true, false, true, true, false}));
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(press_item(dialog, nullptr, 1));
    EXPECT_TRUE(press_item(dialog, nullptr, 2));
    test::log_capture log;
    // The dialog has no item 9, so the press fails and the missing control is logged as an
    // assertion, where the refusal of item 1 above just returned false.
    EXPECT_FALSE(press_item(dialog, nullptr, 9));
    EXPECT_NE(log.text().find("assert: control"), std::string::npos) << log.text();
}

TEST_F(dialog_input, a_sleeping_dialog_is_called_once_its_ticks_add_up_and_not_while_another_takes_them)
{
    dialog_data *sleeper = open({{1, {0, 0, 50, 50}}}, recording_handler, nullptr, 30);
    // 29 ticks of 1 leave the count one short of 30, and an action with no elapsed time adds
    // nothing, so the next single tick is the one that calls the handler. A sleep call names no
    // item, so NONE is reported.
    for (int i = 0; i < 29; ++i) route({tick()});
    route({tick(0)});
    EXPECT_TRUE(hits.empty());
    route({tick()});
    EXPECT_EQ(hits, (std::vector<hit_record>{{sleeper, NONE}}));
    EXPECT_EQ(sleeper->slept_ticks, 30);

    // A dialog above that takes every action keeps the countdown still.
    hits.clear();
    dialog_data *above = new_dialog(file_tag(NONE), recording_handler, nullptr, NONE, _dialog_has_no_background_flag);
    rectangle2d bounds = {100, 100, 300, 300};
    move_dialog(above, &bounds);
    // Each click carries one tick, so 40 of them exceed the sleep time of 30 and would bring
    // another call if the sleeper were still counting.
    for (int i = 0; i < 40; ++i) {
        action_data click = pointer_action(150, 150, {_right_mouse_click_bit});
        EXPECT_TRUE(dialogs_handled_action(&click));
    }
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(sleeper->slept_ticks, 30);

    // With no handler the tick is logged and skipped.
    dispose_dialog(above);
    // The dialog is never moved, so its bounds are the zeros expected in the logged message. A
    // sleep time of 1 makes a single tick enough to need the handler.
    dialog_data *lost = new_dialog(file_tag(NONE), nullptr, nullptr, 1, _dialog_has_no_background_flag);
    test::log_capture log;
    route({tick()});
    EXPECT_NE(log.text().find("dialog has no handler: bounds: (#0,#0,#0,#0)"), std::string::npos) << log.text();
    EXPECT_EQ(lost->slept_ticks, 1);
}

// Run under the sanitizers: nothing of a dialog is read after its handler freed it.
TEST_F(dialog_input, a_handler_may_dispose_its_dialog_at_any_report)
{
    struct row {
        const char *name;
        int16_t sleep_time;
        std::vector<action_data> actions;
        bool last_used; // the answer to the action whose report closed the dialog
    };
    // In the last row the tick closes the dialog before the wheel is offered. Item 1 would have
    // taken the wheel, and item 7 of the dialog below declines it, so the answer is false.
    const row rows[] = {
        {"a press's report", NONE, {key_action(_key_return, '\r'), pointer_action(130, 130, {})}, true},
        {"a key verb's hit", NONE, {key_action(_key_a, 'a')}, true},
        {"a sleep call", 1, {tick()}, false},
        {"a wheel after a sleep call", 1, {[] {
             action_data a = pointer_action(130, 130, {}, 1);
             a.wheel_delta = 40;
             return a;
         }()},
            false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        answers.take_focus = {1};
        answers.take_keys = {1};
        answers.take_wheel = {1};
        // A second dialog lies under the one that closes, so routing has a neighbour to go on to
        // and the list has something left to check.
        dialog_data *below = open({{7, {0, 0, 200, 200}}});
        dialog_data *dialog = open({{1, {20, 20, 60, 60}}}, disposing_handler, nullptr, r.sleep_time);
        // Item 1 is both default and focus, so Return reaches it as a press and 'a' as a key verb.
        set_default_dialog_item(dialog, 1);
        set_dialog_focus(dialog, 1);
        std::vector<action_data> actions = r.actions;
        bool used = false;
        for (action_data &action : actions) used = dialogs_handled_action(&action);
        EXPECT_EQ(used, r.last_used);
        ASSERT_EQ(hits.size(), 1u);
        // The dialog below must be the only one left, with the list correctly closed after the
        // removal.
        EXPECT_EQ(get_first_dialog(), below);
        EXPECT_EQ(below->next, nullptr);
        TearDown();
    }
}

} // namespace
} // namespace vesk
