// field_goldens_test.cpp: the text entry and value items drawn at each screen encoding against reference frames:
// fields focused with the cursor shown and not, a selection, a password, an open popup scrolled so that both
// triangles show and a closed one, a double arrow's read-out, and both bars.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "content/list_fixture_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/bitmap_edittext.h"
#include "dialogs/dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "dialogs/edittext_control.h"
#include "dialogs/popup_control.h"
#include "dialogs/slider_control.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "support/control_kinds_fixture.h"
#include "support/field_font_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

// Each test places controls on a dialog without a background, brings them into the wanted state
// through their setters and click handlers, then has draw_items paint them into a fresh bitmap,
// which matches compares with a reference file. The state must be complete before the draw, since
// a frame shows what the controls hold at that moment. Setup and teardown nest: the base fixture
// comes up before the dialog and goes down after it.
constexpr tag TEN_ROWS = make_tag("tgpo");

class field_goldens : public test::field_font_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void add_tags(std::vector<std::vector<content_tag>> &tags) override
    {
        content_tag list = make_ten_rows_tag(TEN_ROWS);
        // The list names the tag file it belongs to, so it joins that file's set of tags.
        tags[size_t(list.foundation_tag_file_index)].push_back(list);
    }
    void SetUp() override
    {
        field_font_fixture::SetUp();
        // The result is ignored because the folder may already exist from an earlier test.
        mkdir("frames", 0755);
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        rectangle2d bounds = {0, 0, 240, 320};
        move_dialog(dialog, &bounds);
    }
    void TearDown() override
    {
        dispose_dialog(dialog);
        field_font_fixture::TearDown();
    }
    void add(tag kind, int16_t id, rectangle2d bounds, const char *text = "")
    {
        new_unpressed_control(dialog, kind, id, &bounds, text);
    }
    // Every item drawn, the focused one with the focus flag, over a mid-grey ground so that shading shows.
    test::bitmap_pointer draw_items()
    {
        test::bitmap_pointer frame(new_bitmap(320, 240, 0, GetParam().encoding, 0));
        const rgb_color grey = {0x6000, 0x7000, 0x8000, 0};
        rectangle2d whole = {0, 0, 240, 320};
        fill_rectangle_clipped(frame.get(), &grey, &whole, nullptr, 0, nullptr);
        // Calls the handlers directly in list order, so nothing but the grey fill and the controls
        // reaches the frame.
        for (control_data *control = dialog->first_control; control; control = control->next) {
            word flags = control->item_id == get_dialog_focus(dialog) ? word(_control_focused_draw_flag) : word(0);
            param_control_draw_verb draw = {frame.get(), flags, 0};
            control->handler(_control_draw_verb, dialog, control->item_id, &draw);
        }
        return frame;
    }
    ::testing::AssertionResult matches(const bitmap_data *frame, const std::string &name)
    {
        std::string file = name + "_" + GetParam().name + ".bmp";
        // The frame goes through a file and back, so what is compared with the reference is the
        // written BMP, and a failed write is reported on its own.
        if (!write_bitmap_to_file_highlevel(frame, nullptr, "frames", file.c_str()))
            return ::testing::AssertionFailure() << "the BMP writer failed";
        return test::matches_golden_file(test::read_file("frames/" + file), name + "_" + GetParam().name,
            test::DIALOG_GOLDEN_FOLDER);
    }

    // As a member it exists from before SetUp until after TearDown, so it outlives the dialog and
    // its controls.
    test::registered_control_kinds kinds;
    dialog_data *dialog = nullptr;
};

TEST_P(field_goldens, fields_focused_and_not_a_selection_and_a_password)
{
    add(DIALOG_EDITTEXT_TAG, 1, {10, 20, 26, 160}, "Hello");
    add(DIALOG_EDITTEXT_TAG, 2, {40, 20, 56, 160}, "not focused");
    add(DIALOG_EDITTEXT_TAG, 3, {70, 20, 86, 160}, "a selection");
    add(DIALOG_PASSWORD_EDITTEXT_TAG, 4, {100, 20, 116, 160}, "secret");
    add(DIALOG_EDITTEXT_TAG, 5, {130, 20, 170, 80}, "wrapping over two lines");
    set_edit_text_flag(dialog, 5, _allow_text_to_wrap_flag, true);
    set_edit_text_text_format(dialog, 5, _draw_string_wrap_flag, true);
    set_edit_text_text_format(dialog, 5, _draw_string_center_vertical_flag, false);
    // Start and end are character offsets with the end left out: 4 to 15 covers "ping over t"
    // here, and 2 to 6 covers "sele" below.
    select_bitmap_dialog_edit_item_text(dialog, 5, 4, 15);
    select_bitmap_dialog_edit_item_text(dialog, 3, 2, 6);
    // Set after the other fields' selections, so field 1 is the one drawn focused. Its start and
    // end of 3 select nothing and put the cursor between "Hel" and "lo".
    set_dialog_focus(dialog, 1);
    select_bitmap_dialog_edit_item_text(dialog, 1, 3, 3);
    // The cursor's phase held visible.
    set_edit_text_flag(dialog, 1, _cursor_is_visible_flag, true);
    EXPECT_TRUE(matches(draw_items().get(), "fields"));
}

TEST_P(field_goldens, a_popup_open_with_both_triangles_a_closed_one_arrows_and_bars)
{
    add(DIALOG_POPUP_TAG, 1, {20, 20, 40, 140});
    add(DIALOG_POPUP_TAG, 2, {10, 180, 30, 300});
    add(DIALOG_DOUBLE_ARROW_TAG, 3, {120, 180, 140, 300});
    add(DIALOG_DOUBLE_ARROW_TAG, 4, {150, 180, 170, 300});
    add(DIALOG_PROGRESS_BAR_CONTROL, 5, {190, 180, 200, 300});
    add(DIALOG_STATUS_BAR_CONTROL_TAG, 6, {210, 180, 220, 300});
    append_strings_to_popup(dialog, 1, TEN_ROWS);
    // 0x3FD is 1111111101 in binary: of the ten rows, row 1 alone has its bit clear.
    append_strings_to_popup_with_mask(dialog, 2, TEN_ROWS, 0x3FD);
    set_popup_value(dialog, 1, 5);
    set_popup_value(dialog, 2, 1);
    action_data press = {};
    // Zero could pass for a key, so both codes are set to NONE and the action is a mouse press
    // alone.
    press.key_code = press.ascii_code = NONE;
    set_action_flag(&press, _left_mouse_down_bit);
    press.pointer = {30, 25}; // opens rows 3..9: room for 2 above
    param_control_click_verb click = {&press};
    find_control(dialog, 1)->handler(_control_click_verb, dialog, 1, &click);
    // The top is read back from the control after the first click, so the point lands on the open
    // popup's top row. Rows 3 to 9 reach the end of the list; scrolling up by one shows 2 to 8,
    // with rows hidden both above and below, which is what brings up both triangles.
    press.pointer = {30, int16_t(find_control(dialog, 1)->bounds.top + 2)}; // onto the top row: scrolls one
    find_control(dialog, 1)->handler(_control_click_verb, dialog, 1, &click);
    set_double_arrow_control_value(dialog, 3, 0, 100, 42);
    set_double_arrow_control_format_proc(dialog, 4, double_arrow_time_format);
    set_double_arrow_control_value(dialog, 4, 0, 810000, 5430);
    set_progress_bar_fraction(dialog, 5, 192);
    set_status_bar_fraction(dialog, 6, 128);
    set_status_bar_average_point(dialog, 6, 64);
    EXPECT_TRUE(matches(draw_items().get(), "popups_arrows_bars"));
}

INSTANTIATE_TEST_SUITE_P(screens, field_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
