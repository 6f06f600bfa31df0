// list_control_test.cpp: the list item: clicks and the double-click item, the selection keys, type-to-select over
// its shared buffer and clock, the wheel, and clearing focusability on the focused list.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "content/content_writer.h"
#include "content/dialog_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/keyboard.h"
#include "support/control_kinds_fixture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// Drives one list item of a real dialog, handing verbs to list_control_def_proc or making bitmap_
// calls, then reads back the selection, focus, scroll position or clicked item. The fixture writes
// a dialog definition into a temporary tags folder, opens the tag files and creates the dialog
// from it, and these steps have to succeed in that order before rows can be added. Time comes from
// fake_ticks, which tests move by hand instead of waiting. The fixture does not reset that clock,
// so the tests that type set it first.
constexpr tag DEFINITION = make_tag("tlst");
constexpr int16_t LIST = 1, BUTTON = 2;
constexpr int16_t ROW_HEIGHT = 15;
constexpr rectangle2d LIST_BOUNDS = {10, 10, 114, 210}; // a window of 100

uint32_t fake_ticks = 0;
uint32_t fake_tick_source()
{
    return fake_ticks;
}

// Compares as many characters as have been typed, ignoring case, so "ab" matches "abacus" but not
// "apple". A row without data is refused before its pointer is read, and an empty text would match
// every other row.
boolean match_prefix(const void *data, int16_t length, const char *text)
{
    size_t n = strlen(text);
    return length > 0 && strncasecmp(static_cast<const char *>(data), text, n) == 0;
}

class list_control : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("tags", 0755), 0);
        content_dialog definition = {{40, 60, 240, 380},
            {{DIALOG_LIST_TAG, LIST, LIST_BOUNDS, ""}, {DIALOG_BUTTON_TAG, BUTTON, {150, 10, 170, 90}, "OK"}}};
        content_tag t = make_dialog_definition_tag(DEFINITION, "list test", definition);
        std::vector<std::vector<content_tag>> files(NUMBER_OF_FOUNDATION_TAG_FILES);
        // The tag names the foundation file it belongs in, so it goes into that slot; the other
        // files are written without tags.
        files[size_t(t.foundation_tag_file_index)].push_back(t);
        ASSERT_TRUE(write_foundation_files(files));
        tag_files_initialize();
        ASSERT_TRUE(tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all));
        // Set once the tag files are open. A failed ASSERT leaves SetUp early but gtest still
        // calls TearDown, which uses this to avoid closing files that were not opened.
        started = true;
        dialog = new_dialog(DEFINITION, nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        ASSERT_NE(dialog, nullptr);
        bitmap_set_list_line_height(dialog, LIST, ROW_HEIGHT);
        set_list_control_tick_source(fake_tick_source);
    }
    void TearDown() override
    {
        // The tick source outlives the fixture, so it is put back. Dialogs go before the tag files
        // their definition came from, and disposing the first one brings the next to the front
        // until none is left.
        set_list_control_tick_source(nullptr);
        while (dialog_data *open = get_first_dialog()) dispose_dialog(open);
        if (started) tag_files_close();
        reset_error_state();
    }

    void add_rows(std::initializer_list<const char *> texts)
    {
        for (const char *text : texts) bitmap_add_text_to_list(dialog, LIST, text, true);
    }
    // Sends a press and then a release at the same point, and returns the answer to the press. The
    // pointer lands 5 pixels into the row: row 2 gives y = 10 + 2 + 15 * 2 + 5 = 47. A double
    // click carries its own bit as well as the plain left button bit.
    intptr_t click_row(int16_t row, bool shift = false, bool double_click = false)
    {
        action_data action = {};
        action.pointer = {30, int16_t(LIST_BOUNDS.top + 2 + ROW_HEIGHT * row + 5)};
        set_action_flag(&action, _left_mouse_down_bit);
        if (shift) set_action_flag(&action, _shift_down_bit);
        if (double_click) set_action_flag(&action, _double_left_mouse_down_bit);
        param_control_click_verb down = {&action};
        intptr_t result = list_control_def_proc(_control_click_verb, dialog, LIST, &down);
        action_data up = {};
        up.pointer = action.pointer;
        param_control_click_verb release = {&up};
        list_control_def_proc(_control_click_verb, dialog, LIST, &release);
        return result;
    }
    // Character keys are sent with a key code of NONE, and selection keys leave the character at
    // NONE.
    intptr_t key(int16_t key_code, int16_t ascii = NONE)
    {
        action_data action = {};
        action.key_code = key_code;
        action.ascii_code = ascii;
        param_control_key_verb parameters = {&action};
        return list_control_def_proc(_control_key_verb, dialog, LIST, &parameters);
    }
    private_list_data *list() { return static_cast<list_extra_data *>(get_dialog_item_extra_data(dialog, LIST))->list; }

    test::temporary_working_folder folder;
    test::registered_control_kinds kinds;
    bool started = false;
    dialog_data *dialog = nullptr;
};

TEST_F(list_control, a_new_list_item_takes_its_definition_and_can_be_focused)
{
    rectangle2d bounds;
    get_bounds_from_private_list(&bounds, list());
    EXPECT_EQ(bounds.top, LIST_BOUNDS.top);
    EXPECT_EQ(bounds.right, LIST_BOUNDS.right);
    EXPECT_TRUE(get_list_focusable(list()));
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), NONE);
    EXPECT_EQ(bitmap_get_listbox_refcon(dialog, LIST), 0);
}

TEST_F(list_control, reselecting_answers_false_unless_shift_is_held)
{
    add_rows({"one", "two", "three"});
    EXPECT_TRUE(click_row(1));
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 1);
    EXPECT_EQ(get_dialog_focus(dialog), LIST);
    // The row is already selected, so the press answers false; with shift held the same press
    // answers true.
    EXPECT_FALSE(click_row(1));
    EXPECT_TRUE(click_row(1, true));
}

TEST_F(list_control, a_double_click_presses_the_double_click_item)
{
    add_rows({"one", "two", "three"});
    click_row(2);
    EXPECT_EQ(dialog->item_clicked, NONE) << "with no double-click item only the selection changes";
    click_row(2, false, true);
    EXPECT_EQ(dialog->item_clicked, NONE);

    bitmap_set_listbox_doubleclick_itemhit(dialog, LIST, BUTTON);
    click_row(0);
    click_row(0, false, true);
    EXPECT_EQ(dialog->item_clicked, BUTTON);
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 0);
}

TEST_F(list_control, arrow_keys_skip_disabled_rows)
{
    add_rows({"r0", "r1", "r2", "r3", "r4"});
    bitmap_set_row_enabled(dialog, LIST, 3, false);
    bitmap_select_list_item(dialog, LIST, 2);
    // The steps form one run, each starting from the selection the last one left. From row 2, down
    // passes disabled row 3 to reach 4, and a second down stays there. A key that cannot move the
    // selection still counts as used.
    struct {
        int16_t key_code;
        int16_t expected;
    } const steps[] = {
        {_key_down_arrow, 4},
        {_key_down_arrow, 4},
        {_key_up_arrow, 2},
        {_key_home, 0},
        {_key_up_arrow, 0},
        {_key_end, 4},
    };
    for (const auto &step : steps) {
        EXPECT_TRUE(key(step.key_code));
        EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), step.expected) << step.key_code;
    }
}

TEST_F(list_control, up_and_down_with_no_selection_follow_the_surrounding_rule)
{
    add_rows({"r0", "r1", "r2", "r3", "r4"});
    EXPECT_TRUE(key(_key_up_arrow));
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 1);
    // The first key left row 1 selected, so the selection is cleared to give down the same start.
    // The answers, 1 for up and 3 for down, lie on either side of row 2, the middle of the five.
    bitmap_clear_selections(dialog, LIST);
    EXPECT_TRUE(key(_key_down_arrow));
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 3);
}

TEST_F(list_control, home_and_end_over_disabled_rows_select_nothing_and_use_the_key)
{
    add_rows({"r0", "r1"});
    for (int16_t row : {0, 1}) bitmap_set_row_enabled(dialog, LIST, row, false);
    for (int16_t code : {_key_home, _key_end}) {
        EXPECT_TRUE(key(code));
        EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), NONE);
    }
}

TEST_F(list_control, page_keys_scroll_and_keep_the_selection)
{
    for (int i = 0; i < 10; ++i) add_rows({"row"});
    bitmap_select_list_item(dialog, LIST, 1);
    EXPECT_TRUE(key(_key_page_down));
    // Ten rows of 15 make 150 in a window of 100, so 25 is short of the end and shows a partial
    // scroll.
    EXPECT_EQ(get_private_list_geometry(list()).scroll_position, 25);
    EXPECT_TRUE(key(_key_page_up));
    EXPECT_EQ(get_private_list_geometry(list()).scroll_position, 0);
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 1);
}

TEST_F(list_control, typed_characters_search_together_within_999_ms)
{
    add_rows({"apple", "banana", "abacus", "cherry"});
    bitmap_set_list_match_proc(dialog, LIST, match_prefix);
    fake_ticks = 10000;
    EXPECT_TRUE(key(NONE, 'a'));
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 0);
    fake_ticks += 999;
    EXPECT_TRUE(key(NONE, 'b'));
    EXPECT_STREQ(get_list_typed_selection(), "ab");
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 2);
    // The gap is now over 999, so the buffer starts again with "b" and finds "banana". Without the
    // restart it would hold "abb", which no row matches. The clock then stands still, so the "q"
    // below joins the "b".
    fake_ticks += 1200;
    EXPECT_TRUE(key(NONE, 'b'));
    EXPECT_STREQ(get_list_typed_selection(), "b");
    EXPECT_EQ(bitmap_get_listbox_value(dialog, LIST), 1);
    EXPECT_FALSE(key(NONE, 'q')) << "no row starts with bq";
    EXPECT_FALSE(key(NONE, NONE)) << "a key without a character is not used";
}

TEST_F(list_control, the_typed_buffer_refuses_a_32nd_character)
{
    add_rows({"a"});
    bitmap_set_list_match_proc(dialog, LIST, match_prefix);
    fake_ticks = 5000;
    // The clock does not move, so no pause clears the buffer. Answers are ignored here because
    // "aa" already fails to match the row "a"; characters without a match are still kept, and the
    // length shows the limit.
    for (int i = 0; i < MAXIMUM_TYPED_SELECTION_LENGTH; ++i) key(NONE, 'a');
    EXPECT_EQ(strlen(get_list_typed_selection()), size_t(31));
    EXPECT_FALSE(key(NONE, 'a'));
    EXPECT_EQ(strlen(get_list_typed_selection()), size_t(31));
}

TEST_F(list_control, the_wheel_scrolls_and_a_delta_of_0_answers_0_without_a_redraw)
{
    for (int i = 0; i < 10; ++i) add_rows({"row"});
    control_data *control = find_control(dialog, LIST);
    // Adding rows may have marked the control dirty, so the flag is cleared first; whatever is set
    // afterwards comes from the wheel.
    control->flags &= word(~_control_dirty_flag);
    param_control_wheel_verb wheel = {};
    EXPECT_EQ(list_control_def_proc(_control_wheel_verb, dialog, LIST, &wheel), 0);
    EXPECT_FALSE(control->flags & _control_dirty_flag);
    wheel.action.wheel_delta = 12;
    EXPECT_TRUE(list_control_def_proc(_control_wheel_verb, dialog, LIST, &wheel));
    EXPECT_EQ(get_private_list_geometry(list()).scroll_position, 12);
    EXPECT_TRUE(control->flags & _control_dirty_flag);
}

TEST_F(list_control, clearing_can_be_focused_on_the_focused_list_leaves_no_focus)
{
    bitmap_focus_on_list(dialog, LIST);
    ASSERT_EQ(get_dialog_focus(dialog), LIST);
    bitmap_set_list_flag(dialog, LIST, _list_can_be_focused_flag, false);
    EXPECT_EQ(get_dialog_focus(dialog), NONE);
    EXPECT_FALSE(bitmap_get_list_flag(dialog, LIST, _list_can_be_focused_flag));
}

TEST_F(list_control, emptying_and_deleting_rows)
{
    add_rows({"r0", "r1", "r2"});
    bitmap_delete_listbox_row(dialog, LIST, 0);
    char text[8] = {};
    // Goes in as the buffer's size and comes back as the row's length, which is 3 for "r1" because
    // the terminator is stored too.
    int16_t length = sizeof(text);
    bitmap_get_listbox_row_data(dialog, LIST, 0, text, &length);
    EXPECT_STREQ(text, "r1");
    EXPECT_EQ(length, 3);
    bitmap_empty_list(dialog, LIST);
    EXPECT_EQ(bitmap_get_listbox_row_count(dialog, LIST), 0);
}

} // namespace
} // namespace vesk
