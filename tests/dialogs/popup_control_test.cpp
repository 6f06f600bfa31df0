// popup_control_test.cpp: the popup item: opening in place against the dialog's edges, scrolling on the edge rows,
// releases inside and out, the value's setters, the rows' accessors and their buffer limit, and the drawing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/list_fixture_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/popup_control.h"
#include "graphics/bitmaps.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

constexpr tag TEN_ROWS = make_tag("tpop");
constexpr int16_t LINE = 10; // the fixture font's ascending + descending

action_data pointer(int16_t x, int16_t y, bool down)
{
    action_data action = {};
    action.pointer = {x, y};
    action.key_code = action.ascii_code = NONE;
    if (down) set_action_flag(&action, _left_mouse_down_bit);
    return action;
}

// A dialog 200 wide (and 200 tall unless given) with one popup 100 wide at the given top.
class popup_item : public test::field_font_fixture {
protected:
    void add_tags(std::vector<std::vector<content_tag>> &tags) override
    {
        content_tag list = make_ten_rows_tag(TEN_ROWS);
        tags[size_t(list.foundation_tag_file_index)].push_back(list);
    }
    void TearDown() override
    {
        if (dialog) dispose_dialog(dialog);
        field_font_fixture::TearDown();
    }
    void open_dialog(int16_t top, int16_t dialog_height = 200)
    {
        if (dialog) dispose_dialog(dialog);
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        rectangle2d bounds = {0, 0, dialog_height, 200};
        move_dialog(dialog, &bounds);
        rectangle2d item = {top, 10, int16_t(top + 40), 110};
        new_unpressed_control(dialog, DIALOG_POPUP_TAG, 1, &item, "");
    }
    popup_control_data *popup() { return static_cast<popup_control_data *>(get_dialog_item_extra_data(dialog, 1)); }
    intptr_t click(int16_t x, int16_t y, bool down)
    {
        action_data action = pointer(x, y, down);
        param_control_click_verb parameters = {&action};
        return find_control(dialog, 1)->handler(_control_click_verb, dialog, 1, &parameters);
    }
    rectangle2d bounds()
    {
        rectangle2d result;
        get_dialog_item_bounds(dialog, 1, &result);
        return result;
    }

    test::registered_control_kinds kinds;
    dialog_data *dialog = nullptr;
};

TEST_F(popup_item, the_closed_box_is_one_line_and_two_pixels)
{
    open_dialog(50);
    EXPECT_EQ(bounds().bottom - bounds().top, LINE + 2);
    EXPECT_EQ(popup()->selected_index, -1);
    EXPECT_EQ(popup()->allocated_count, 5);
    EXPECT_EQ(append_strings_to_popup(dialog, 1, TEN_ROWS), 0);
    EXPECT_EQ(get_popup_number_of_items(dialog, 1), 10);
    EXPECT_EQ(popup()->allocated_count, 10);
    EXPECT_EQ(append_strings_to_popup(dialog, 1, make_tag("none")), -1);
}

// Value 3 of 10, the box 12 tall: room above is top / 10 rows, below (dialog height - bottom) / 10; the list grows
// by whole rows each way so that row 3 stays in the box under the pointer.
TEST_F(popup_item, opening_in_place_limited_by_the_dialog)
{
    struct row {
        int16_t top, dialog_height;
        int32_t above, below; // rows the list grows by
        int32_t first, last;  // visible after the press
    };
    const row rows[] = {
        {20, 77, 2, 4, 1, 7},   // room for 2 above and 4 below
        {100, 200, 3, 6, 0, 9}, // room everywhere
        {0, 200, 0, 6, 2, 8},   // at the dialog's top edge: row 3 is the top row, so the press scrolls one
        {178, 200, 3, 1, 0, 4}, // at its bottom edge one below
    };
    for (const row &r : rows) {
        open_dialog(r.top, r.dialog_height);
        append_strings_to_popup(dialog, 1, TEN_ROWS);
        set_popup_value(dialog, 1, 3);
        EXPECT_EQ(click(20, int16_t(r.top + 5), true), 0);
        EXPECT_EQ(get_popup_value(dialog, 1), 3) << r.top;
        EXPECT_EQ(popup()->top_visible_item, r.first) << r.top;
        EXPECT_EQ(popup()->bottom_visible_item, r.last) << r.top;
        EXPECT_EQ(bounds().top, r.top - r.above * LINE) << r.top;
        EXPECT_EQ(bounds().bottom, r.top + LINE + 2 + r.below * LINE) << r.top;
    }
}

TEST_F(popup_item, resting_on_the_top_row_scrolls_one_row_per_action_and_releases)
{
    open_dialog(20);
    append_strings_to_popup(dialog, 1, TEN_ROWS);
    set_popup_value(dialog, 1, 5);
    click(20, 25, true); // opens rows 3..9 with 5 in the box: above 2, below 4
    EXPECT_EQ(popup()->top_visible_item, 3);
    EXPECT_EQ(popup()->bottom_visible_item, 9);
    click(20, 2, true); // the top row, 3
    EXPECT_EQ(get_popup_value(dialog, 1), 3);
    EXPECT_EQ(popup()->top_visible_item, 2);
    click(20, 2, true);
    EXPECT_EQ(get_popup_value(dialog, 1), 2);
    EXPECT_EQ(popup()->top_visible_item, 1);

    // Out with the button held: nothing highlighted; released outside: the value it opened with, still a hit.
    click(150, 150, true);
    EXPECT_EQ(get_popup_value(dialog, 1), -1);
    EXPECT_EQ(click(150, 150, false), 1);
    EXPECT_EQ(get_popup_value(dialog, 1), 5);
    EXPECT_EQ(bounds().bottom - bounds().top, LINE + 2);
    EXPECT_FALSE(popup()->expanded);
}

TEST_F(popup_item, a_release_inside_chooses_even_a_disabled_row_and_the_shadow_is_the_last_row)
{
    open_dialog(100);
    append_strings_to_popup_with_mask(dialog, 1, TEN_ROWS, ~uint32_t(1 << 4));
    EXPECT_TRUE(popup()->rows[4].flags & _popup_row_disabled_flag);
    click(20, 105, true); // value 0 in the box: rows 0..8 below (room for 8)
    rectangle2d open = bounds();
    click(20, int16_t(open.top + 4 * LINE + 3), true);
    EXPECT_EQ(click(20, int16_t(open.top + 4 * LINE + 3), false), 1);
    EXPECT_EQ(get_popup_value(dialog, 1), 4);

    // The open list is its rows plus the 2 of the box's slack; a press in that slack takes the last visible row.
    click(20, 105, true);
    open = bounds();
    click(20, int16_t(open.bottom - 1), true);
    EXPECT_EQ(get_popup_value(dialog, 1), popup()->bottom_visible_item);
    EXPECT_LT(get_popup_value(dialog, 1), popup()->actual_count);
}

TEST_F(popup_item, no_rows_ignore_presses_and_the_value_setter)
{
    open_dialog(50);
    EXPECT_EQ(click(20, 55, true), 0);
    EXPECT_FALSE(popup()->expanded);
    popup()->selected_index = 2;
    set_popup_value(dialog, 1, 20);
    EXPECT_EQ(get_popup_value(dialog, 1), -1) << "no rows: cleared";
    for (int row = 0; row < 5; ++row) append_string_to_popup(dialog, 1, "x");
    set_popup_value(dialog, 1, 2);
    set_popup_value(dialog, 1, 20);
    EXPECT_EQ(get_popup_value(dialog, 1), 2) << "five rows: unchanged";
    clear_bitmap_popup_items(dialog, 1);
    EXPECT_EQ(get_popup_number_of_items(dialog, 1), 0);
    EXPECT_EQ(popup()->top_visible_item, -1);
}

// Mend: a font of no height leaves nothing to divide the list by; the popup then opens no rows.
TEST_F(popup_item, a_popup_whose_font_has_no_height_ignores_presses)
{
    open_dialog(50);
    append_strings_to_popup(dialog, 1, TEN_ROWS);
    popup()->line_height = 0; // as a font of ascending and descending height 0 gives it
    EXPECT_EQ(click(20, 55, true), 0);
    EXPECT_FALSE(popup()->expanded);
    EXPECT_EQ(click(20, 55, false), 0);
    EXPECT_EQ(get_popup_value(dialog, 1), 0);
}

TEST_F(popup_item, row_data_into_a_smaller_buffer_copies_nothing)
{
    test::log_capture log;
    open_dialog(50);
    append_string_to_popup(dialog, 1, "abcdef");
    char buffer[8];
    int16_t length = 8;
    EXPECT_EQ(get_popup_row_data(dialog, 1, 0, buffer, &length), 7);
    EXPECT_STREQ(buffer, "abcdef");
    char small[4] = {'x', 'x', 'x', 'x'};
    length = 4;
    EXPECT_EQ(get_popup_row_data(dialog, 1, 0, small, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(small, 4), std::string(4, '\0'));
    EXPECT_EQ(get_popup_row_data(dialog, 1, 3, small, &length), 0);
    EXPECT_TRUE(log.contains("Row: 3 valid: 1 actual count: 1 allocated count: 5"));
    EXPECT_EQ(get_popup_value(dialog, 99), -1);
    EXPECT_TRUE(log.contains("popup_data"));
}

// The open list at 32 bits: white rows in a black frame with a 2-pixel shadow, the chosen row black, and
// triangles in the first and last visible rows while rows are hidden on both sides.
TEST_F(popup_item, the_open_list_draws_its_box_shadow_and_both_triangles)
{
    open_dialog(20);
    append_strings_to_popup(dialog, 1, TEN_ROWS);
    set_popup_value(dialog, 1, 5);
    click(20, 25, true);
    click(20, 2, true); // scrolls: rows 2..8 visible, hidden on both sides
    ASSERT_EQ(popup()->top_visible_item, 2);
    ASSERT_EQ(popup()->bottom_visible_item, 8);
    test::bitmap_pointer bitmap(new_bitmap(200, 200, 0, _32bit_encoding, 0));
    zero_bitmap_pixels(bitmap.get());
    param_control_draw_verb draw = {bitmap.get(), 0, 0};
    find_control(dialog, 1)->handler(_control_draw_verb, dialog, 1, &draw);
    auto at = [&](int x, int y) {
        const byte *p = bitmap->row_addresses[y] + 4 * x;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    rectangle2d b = bounds();
    int16_t box_right = int16_t(b.right - 2), box_bottom = int16_t(b.bottom - 2);
    EXPECT_EQ(at(b.left + 50, box_bottom - 1), 0xFFFFFFu & 0xFFFFFF) << "white box";
    EXPECT_EQ(at(b.left + 50, box_bottom + 1), 0u) << "bottom shadow";
    EXPECT_EQ(at(b.right - 1, b.top + 5), 0u) << "right shadow";
    EXPECT_EQ(at(b.right - 1, b.top + 1), 0u) << "above the shadow: nothing drawn";
    // The up triangle's tip (line 5) is one pixel at right - 13 .. right - 12 on the row's (10 - 6) / 2 + 0.
    int16_t first_top = b.top;
    EXPECT_EQ(at(box_right - 18, first_top + 2 + 5), 0u) << "base of the up triangle";
    EXPECT_EQ(at(box_right - 13, first_top + 2), 0u) << "tip of the up triangle";
    EXPECT_EQ(at(box_right - 18, first_top + 2), 0xFFFFFFu) << "beside the tip";
    int16_t last_top = int16_t(b.top + 6 * LINE);
    EXPECT_EQ(at(box_right - 18, last_top + 2), 0u) << "base of the down triangle";
    EXPECT_EQ(at(box_right - 18, last_top + 2 + 5), 0xFFFFFFu) << "beside the down triangle's tip";
    // Row 3 is chosen, the second visible row: filled black.
    EXPECT_EQ(at(b.left + 95, b.top + LINE + 9), 0u);
}

} // namespace
} // namespace vesk
