// edittext_control_test.cpp: the edit text, password and key binding items in a dialog: presses, drags and shift
// presses, focus and Tab, hidden and disabled items, the blink on a settable clock, key names and the accessors.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content/string_list_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_edittext.h"
#include "dialogs/dialogs.h"
#include "dialogs/edittext_control.h"
#include "game/keyboard.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::ADVANCE;

// The time the edit text code sees while fake_tick_count is installed, in milliseconds. Tests set
// it directly, so the blink can be checked at exact boundaries without waiting.
uint32_t fake_ticks = 0;
uint32_t fake_tick_count()
{
    return fake_ticks;
}

std::vector<std::string> listened; // "item key"

// Records the context along with the item and key code, which shows that the pointer given at
// registration comes back. The context must be a terminated string, as it is appended as text.
void listener(dialog_data *, int16_t item_id, const action_data *action, void *context)
{
    listened.push_back(
        std::to_string(item_id) + " " + std::to_string(action->key_code) + " " + static_cast<const char *>(context));
}

// Builds the mouse state for one click verb. Several calls with down true and no release between
// them make a drag.
action_data press(int16_t x, int16_t y, bool down, bool shift = false)
{
    action_data action = {};
    action.pointer = {x, y};
    action.key_code = action.ascii_code = NONE;
    if (down) set_action_flag(&action, _left_mouse_down_bit);
    if (shift) set_action_flag(&action, _shift_down_bit);
    return action;
}

// The character stays NONE for keys that type nothing, such as F1, and for the key binding, which
// goes by the key code.
action_data key(int16_t key_code, int16_t character = NONE)
{
    action_data action = {};
    action.key_code = key_code;
    action.ascii_code = character;
    return action;
}

// Items 1 and 2 are edit texts, 3 a password, 4 a key binding, each 100 x 16 at x = 10, one under the other.
class edit_items : public test::field_font_fixture {
protected:
    // Reads with_key_names while the base fixture sets up, so a derived fixture has to change the
    // flag before calling SetUp.
    void add_tags(std::vector<std::vector<content_tag>> &tags) override
    {
        if (!with_key_names) return;
        content_tag list = make_key_names_tag();
        // The outer vector is indexed by tag file, so the list goes among the tags of the file it
        // names.
        tags[size_t(list.foundation_tag_file_index)].push_back(list);
    }
    void SetUp() override
    {
        field_font_fixture::SetUp();
        fake_ticks = 1000;
        set_edittext_tick_count_for_tests(fake_tick_count);
        listened.clear();
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        // A fatal failure here leaves SetUp early, but TearDown still runs, which is why it tests
        // the pointer before disposing.
        ASSERT_TRUE(dialog);
        rectangle2d bounds = {0, 0, 200, 200};
        move_dialog(dialog, &bounds);
        const tag kinds_in_order[] = {DIALOG_KEYBINDING_TAG, DIALOG_PASSWORD_EDITTEXT_TAG, DIALOG_EDITTEXT_TAG,
            DIALOG_EDITTEXT_TAG};
        for (int16_t k = 0; k < 4; ++k) {
            // The ids run down from 4 while k runs up, so the kinds above are listed from item 4
            // to item 1. The top is 20 times the id: item 1 covers y 20 to 36 and item 3 covers 60
            // to 76, hence the 25 and 65 used in the clicks.
            int16_t id = int16_t(4 - k);
            rectangle2d item = {int16_t(20 * id), 10, int16_t(20 * id + 16), 110};
            new_unpressed_control(dialog, kinds_in_order[k], id, &item, id == 3 ? "abcde" : "hello");
        }
    }
    void TearDown() override
    {
        if (dialog) dispose_dialog(dialog);
        // Takes the fake clock out again so that it does not outlast the test.
        set_edittext_tick_count_for_tests(nullptr);
        field_font_fixture::TearDown();
    }
    std::string text(int16_t id)
    {
        char buffer[256];
        get_bitmap_dialog_edit_item_text(dialog, id, buffer, sizeof(buffer));
        return buffer;
    }
    std::pair<int, int> selection(int16_t id)
    {
        // Starting from -1 keeps a range that was never written from looking like a cursor at 0.
        int first = -1, last = -1;
        get_edit_text_selection_range(static_cast<edittext_data *>(get_dialog_item_extra_data(dialog, id)), &first,
            &last);
        return {first, last};
    }
    edittext_data *field(int16_t id) { return static_cast<edittext_data *>(get_dialog_item_extra_data(dialog, id)); }
    // Calls the control's handler directly, past the dialog's choice of the focused item, so a
    // verb can reach an item without focus. The control found is used unchecked: the id must be
    // one of 1 to 4.
    intptr_t send(int16_t id, int16_t verb, void *parameters)
    {
        control_data *control = find_control(dialog, id);
        return control->handler(verb, dialog, id, parameters);
    }
    void click(int16_t id, action_data action)
    {
        param_control_click_verb parameters = {&action};
        send(id, _control_click_verb, &parameters);
    }
    intptr_t type(int16_t id, action_data action)
    {
        param_control_key_verb parameters = {&action};
        return send(id, _control_key_verb, &parameters);
    }
    // The result is 1 when this call changed whether the cursor shows and 0 when it did not.
    intptr_t idle(int16_t id)
    {
        param_control_idle_verb parameters = {0};
        return send(id, _control_idle_verb, &parameters);
    }
    // The x of the gap after the nth character of item 1, dialog-relative (the field's text starts at its left
    // plus the shading's 1 pixel plus the font's 2 of leading width).
    static int16_t gap_x(int n) { return int16_t(10 + 1 + 2 + n * ADVANCE - 1); }

    bool with_key_names = true;
    test::registered_control_kinds kinds;
    dialog_data *dialog = nullptr;
};

TEST_F(edit_items, the_first_press_focuses_and_selects_all_the_second_places_and_a_drag_selects)
{
    // The field has no focus yet, so this press takes it and selects all five characters instead
    // of placing the cursor at 2. The release leaves the selection alone.
    click(1, press(gap_x(2), 25, true));
    click(1, press(gap_x(2), 25, false));
    EXPECT_EQ(get_dialog_focus(dialog), 1);
    EXPECT_EQ(selection(1), std::make_pair(0, 5));

    // With focus already held, the press places the cursor and fixes 2 as the anchor. The next two
    // calls drag from it: to 4 gives 2 to 4, and past the left edge gives 0 to 2, since the range
    // is reported in ascending order.
    click(1, press(gap_x(2), 25, true));
    EXPECT_EQ(selection(1), std::make_pair(2, 2));
    EXPECT_EQ(get_edittext_last_click_meaning(field(1)), _meant_place_cursor);
    click(1, press(gap_x(4), 25, true));
    EXPECT_EQ(selection(1), std::make_pair(2, 4));
    click(1, press(0, 25, true)); // left of the field
    EXPECT_EQ(selection(1), std::make_pair(0, 2));
    click(1, press(gap_x(4), 25, false));
    EXPECT_EQ(get_edittext_last_click_meaning(field(1)), _meant_nothing);

    // Shift-press with the cursor at 5 and the pointer at 2.
    select_bitmap_dialog_edit_item_text(dialog, 1, 5, 5);
    // Shift keeps the old cursor position, 5, as the anchor. Ascending order then makes the range
    // 2 to 5.
    click(1, press(gap_x(2), 25, true, true));
    EXPECT_EQ(selection(1), std::make_pair(2, 5));
}

TEST_F(edit_items, a_click_between_the_second_and_third_bullet_places_2)
{
    // Focus comes first because a press on an unfocused field would select everything.
    set_dialog_focus(dialog, 3);
    click(3, press(gap_x(2), 65, true));
    EXPECT_EQ(selection(3), std::make_pair(2, 2));
    // The bullets are only what is drawn; the getter still returns the characters themselves.
    EXPECT_EQ(text(3), "abcde");
}

TEST_F(edit_items, tab_in_selects_all_tab_out_leaves_the_cursor_at_the_end)
{
    set_dialog_focus(dialog, 1);
    EXPECT_EQ(selection(1), std::make_pair(0, 5));
    // Moving the focus to item 2 also takes it from item 1, whose full selection collapses to a
    // cursor at 5.
    set_dialog_focus(dialog, 2);
    EXPECT_EQ(selection(1), std::make_pair(5, 5));
    EXPECT_EQ(selection(2), std::make_pair(0, 5));
}

TEST_F(edit_items, hidden_ignores_keys_and_disabled_refuses_focus)
{
    bitmap_set_item_visible(dialog, 1, false);
    EXPECT_EQ(type(1, key(_key_x, 'x')), 0);
    bitmap_set_item_visible(dialog, 1, true);
    EXPECT_EQ(text(1), "hello");

    bitmap_set_item_enabled(dialog, 2, false);
    // The verb goes straight to the control, so the refusal checked is its own. A range of 0 to 0
    // shows that select-all did not run; an accepted focus would give 0 to 5.
    param_control_focus_verb gaining = {true};
    EXPECT_EQ(send(2, _control_focus_verb, &gaining), 0);
    EXPECT_EQ(selection(2), std::make_pair(0, 0));
}

TEST_F(edit_items, keys_reach_the_listener_used_or_not)
{
    char context[] = "ctx";
    set_edit_text_key_listener(dialog, 1, listener, context);
    // Puts the cursor at the end so that the typed x is appended rather than replacing selected
    // text.
    select_bitmap_dialog_edit_item_text(dialog, 1, 5, 5);
    EXPECT_EQ(type(1, key(_key_x, 'x')), 1);
    EXPECT_EQ(type(1, key(_key_f1)), 0);
    EXPECT_EQ(text(1), "hellox");
    EXPECT_EQ(listened,
        (std::vector<std::string>{"1 " + std::to_string(_key_x) + " ctx", "1 " + std::to_string(_key_f1) + " ctx"}));
}

// The phase restarts at each key: visible for 500 ms, hidden for 500, and never with a selection.
TEST_F(edit_items, the_cursor_blinks_every_500_ms_and_shows_after_a_key)
{
    set_dialog_focus(dialog, 1);
    EXPECT_EQ(idle(1), 0) << "everything is selected";
    select_bitmap_dialog_edit_item_text(dialog, 1, 5, 5);
    fake_ticks = 2000;
    // This key starts the phase at 2000. From there even half seconds show the cursor and odd ones
    // hide it, so 2499 is still visible and 2500 hidden. The row at 2000 reports a change because
    // the cursor was not showing before.
    type(1, key(_key_x, 'x'));
    struct row {
        uint32_t ticks;
        intptr_t changed;
        bool visible;
    };
    const row rows[] = {{2000, 1, true}, {2499, 0, true}, {2500, 1, false}, {2999, 0, false}, {3000, 1, true}};
    for (const row &r : rows) {
        fake_ticks = r.ticks;
        EXPECT_EQ(idle(1), r.changed) << r.ticks;
        EXPECT_EQ(bool(get_edittext_flag(field(1), _cursor_is_visible_flag)), r.visible) << r.ticks;
    }
    // 1700 ms after the key falls in a hidden half. At 3800 the old phase would still hide the
    // cursor, so seeing it after the y proves that the key restarted the phase.
    fake_ticks = 3700;
    EXPECT_EQ(idle(1), 1);
    fake_ticks = 3800;
    type(1, key(_key_y, 'y'));
    EXPECT_EQ(idle(1), 1) << "visible again right after the key";
    EXPECT_TRUE(get_edittext_flag(field(1), _cursor_is_visible_flag));
    EXPECT_EQ(idle(2), 0) << "not focused";
}

TEST_F(edit_items, a_key_binding_shows_the_name_and_moves_the_focus)
{
    set_dialog_focus(dialog, 4);
    // The key is taken as the new binding, not as typed text. Focus must then leave item 4, though
    // the test does not say which item gets it.
    EXPECT_EQ(type(4, key(_key_q)), 1);
    EXPECT_EQ(text(4), "Q");
    EXPECT_NE(get_dialog_focus(dialog), 4);
    set_keybinding_control_key(dialog, 4, _key_a);
    EXPECT_EQ(text(4), "A");
    set_keybinding_control_key(dialog, 4, _keypad_period);
    EXPECT_EQ(text(4), "Keypad .");
    std::vector<std::string> names = key_name_strings();
    EXPECT_EQ(names.size(), size_t(NUMBER_OF_KEYBOARD_DEVICE_CODES));
    // A set drops duplicates, so equal sizes mean that no two keys share a name and that a player
    // can tell any two bindings apart.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "names are distinct";
}

class edit_items_without_key_names : public edit_items {
protected:
    void SetUp() override
    {
        with_key_names = false;
        // The capture starts before the base SetUp because the missing list is reported during
        // setup, before the test body runs.
        log = std::make_unique<test::log_capture>();
        edit_items::SetUp();
    }
    std::unique_ptr<test::log_capture> log;
};

TEST_F(edit_items_without_key_names, the_missing_list_is_reported_and_names_come_out_empty)
{
    EXPECT_TRUE(log->contains("key_list_index!= NONE"));
    // Without the list the setter must still work; the item just has no name to show.
    set_keybinding_control_key(dialog, 4, _key_q);
    EXPECT_EQ(text(4), "");
}

TEST_F(edit_items, accessors_report_an_item_that_is_not_a_field)
{
    test::log_capture log;
    // Filled with x and left unterminated, so the empty string read back proves that the getter
    // wrote a terminator even though item 99 does not exist.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    get_bitmap_dialog_edit_item_text(dialog, 99, buffer, 4);
    EXPECT_STREQ(buffer, "");
    set_bitmap_dialog_edit_item_text(dialog, 99, "a");
    EXPECT_TRUE(log.contains("edit"));
    // Lowering the maximum also cuts the text already there, from hello to hel.
    set_bitmap_dialog_edit_item_maximum_length(dialog, 1, 3);
    EXPECT_EQ(text(1), "hel");
    // The size includes the terminator, so 2 leaves room for one character.
    get_bitmap_dialog_edit_item_text(dialog, 1, buffer, 2);
    EXPECT_STREQ(buffer, "h");
}

} // namespace
} // namespace vesk
