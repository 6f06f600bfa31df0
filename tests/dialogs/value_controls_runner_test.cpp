// value_controls_runner_test.cpp: a string list, edit fields, a popup, a double arrow and a slider of a dialog
// definition run modally by the shell under Xvfb and driven with real pointer, wheel and key events.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/dialog_writer.h"
#include "content/local_tag_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_edittext.h"
#include "dialogs/popup_control.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "support/bitmap_fixtures.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/dialog_runner_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr rectangle2d DIALOG_BOUNDS = {120, 160, 360, 560};

struct runner_item {
    tag kind;
    int16_t id;
    rectangle2d bounds; // relative to the dialog
    const char *text;
};
const runner_item LIST_ITEMS[] = {
    {DIALOG_BUTTON_TAG, 1, {200, 300, 220, 380}, "OK"},
    {DIALOG_STRING_LIST_TAG, 2, {20, 20, 180, 220}, ""},
};
// The runner gives the button its first letter as keyboard equivalent: one that is not typed.
const runner_item FIELD_ITEMS[] = {
    {DIALOG_BUTTON_TAG, 1, {200, 300, 220, 380}, "Close"},
    {DIALOG_EDITTEXT_TAG, 2, {20, 20, 36, 200}, ""},
    {DIALOG_EDITTEXT_TAG, 3, {50, 20, 66, 200}, ""},
    {DIALOG_POPUP_TAG, 4, {80, 20, 100, 160}, ""},
    {DIALOG_DOUBLE_ARROW_TAG, 5, {20, 260, 40, 380}, ""},
    {DIALOG_SLIDER_CONTROL, 6, {60, 260, 76, 376}, ""},
};

// Screen coordinates of a point of an item given relative to the item's top-left corner.
point2d on_screen(const runner_item &item, int x, int y)
{
    return {int16_t(DIALOG_BOUNDS.left + item.bounds.left + x), int16_t(DIALOG_BOUNDS.top + item.bounds.top + y)};
}

struct runner_fixture {
    std::string definition;  // the tag the runner is given
    int16_t line_height = 0; // of interface font 0, which lists and popups use
    std::vector<test::expected_text> texts;
};

// The text's full ink in the colour, as draw paints it in an item of those bounds.
test::expected_text ink_of(const char *text, const rectangle2d &item_bounds, const rgb_color &color,
    void (*draw)(bitmap_data *, const rectangle2d *, const rgb_color *, const char *))
{
    const auto width = int16_t(item_bounds.right - item_bounds.left);
    const auto height = int16_t(item_bounds.bottom - item_bounds.top);
    return {text, test::on_screen(DIALOG_BOUNDS, item_bounds), test::to_rgb8(color),
        test::full_ink_of(width, height, color,
            [&](bitmap_data *bitmap, const rectangle2d *whole) { draw(bitmap, whole, &color, text); })};
}

// An edit field's text as the field draws it without focus.
void draw_field_text(bitmap_data *destination, const rectangle2d *bounds, const rgb_color *color, const char *text)
{
    edittext_data *edit = new_edittext(*bounds, 0);
    if (!edit) return;
    set_edittext_string(edit, text);
    set_edittext_text_format(edit, get_interface_font_index(0), edit->text_flags, color);
    draw_edittext(edit, destination, false);
    dispose_edittext(edit);
}

// A closed popup's row as the popup draws it: in its top row, left of the shadow.
void draw_popup_row(bitmap_data *destination, const rectangle2d *bounds, const rgb_color *, const char *text)
{
    const int16_t line_height = get_font_line_height(get_interface_font_index(0));
    const rectangle2d row = {bounds->top, bounds->left, int16_t(bounds->top + line_height),
        int16_t(bounds->right - DROPSHADOW_WIDTH)};
    standard_draw_popup_proc(destination, &row, text, int16_t(strlen(text) + 1), get_interface_font_index(0), 0);
}

// Writes the definition into the folder's local tags and reads interface font 0's line height there (through the
// folder's own tag system, closed again before the runner starts).
struct expected_ink {
    const char *text;
    size_t item;
    rgb_color color;
    void (*draw)(bitmap_data *, const rectangle2d *, const rgb_color *, const char *);
};

template <size_t N> runner_fixture write_fixture(const std::string &folder, const runner_item (&items)[N], tag subgroup,
    const char *name, const std::vector<expected_ink> *texts = nullptr)
{
    runner_fixture fixture;
    content_dialog dialog = {DIALOG_BOUNDS, {}};
    for (const runner_item &item : items) dialog.items.push_back({item.kind, item.id, item.bounds, item.text});
    fixture.definition = test::write_runner_definition(folder, dialog, subgroup, name, [&] {
        int16_t font = get_interface_font_index(0);
        if (font != NONE) fixture.line_height = get_font_line_height(font);
        if (font != NONE && texts) {
            for (const expected_ink &text : *texts) {
                fixture.texts.push_back(ink_of(text.text, items[text.item].bounds, text.color, text.draw));
            }
        }
    });
    return fixture;
}

// A number printed after the text, NONE when the text is not in the output.
int printed(const std::string &output, const std::string &text, size_t from = 0, size_t *at = nullptr)
{
    size_t found = output.find(text, from);
    if (found == std::string::npos) return NONE;
    if (at) *at = found + text.size();
    int value = NONE;
    sscanf(output.c_str() + found + text.size(), "%d", &value);
    return value;
}

// The one screenshot the run took, kept for the developer to look at; empty when there is not exactly one.
test::screenshot_pixels the_screenshot(const std::string &game, const std::string &kept_as)
{
    std::vector<std::string> shots = test::screenshots_in(game);
    if (shots.size() != 1) return {};
    test::keep_for_the_developer(shots[0], kept_as);
    return test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[0])));
}

class value_controls_runner : public test::dialog_runner_folder_fixture {};

// The thumb dragged from the top, a row clicked, the wheel turned towards the user, a row clicked, the down arrow
// held, then a row double-clicked: the drag, the wheel and the arrow each move the list further down, and the double
// click ends the run with the list's double-click item and that row selected.
TEST_F(value_controls_runner, a_list_scrolls_by_thumb_wheel_and_arrow_and_a_double_click_answers_its_item)
{
    runner_fixture fixture = write_fixture(game, LIST_ITEMS, make_tag("dlst"), "dlst");
    ASSERT_FALSE(fixture.definition.empty());
    ASSERT_GT(fixture.line_height, 0);
    const runner_item &list = LIST_ITEMS[1];
    const int width = list.bounds.right - list.bounds.left, height = list.bounds.bottom - list.bounds.top;
    const point2d thumb = on_screen(list, width - 8, 14 + 3), thumb_to = on_screen(list, width - 8, 14 + 3 + 12);
    const point2d row = on_screen(list, width / 2, height / 2), down_arrow = on_screen(list, width - 8, height - 7);
    const int double_clicked_y = 3 * fixture.line_height + fixture.line_height / 2;
    const point2d double_click = on_screen(list, width / 2, double_clicked_y);
    test::xvfb_program_run run = test::run_program_under_xvfb(game,
        {"dialog_runner", fixture.definition, "40", "controls"},
        {test::pause_for(1.5), test::drag_from_to(thumb.x, thumb.y, thumb_to.x, thumb_to.y), test::pause_for(0.3),
            test::click_at(row.x, row.y), test::pause_for(0.3), test::turn_wheel_at(row.x, row.y, 2),
            test::click_at(row.x, row.y), test::hold_at(down_arrow.x, down_arrow.y, 0.5), test::pause_for(0.3),
            test::press_key("Print"), test::pause_for(1.0), test::double_click_at(double_click.x, double_click.y),
            // Once more after a pause: a main loop stalled over a second on a loaded machine drops what the full
            // action queue cannot hold, as the game does. The first double click seen ends the run.
            test::pause_for(1.5), test::double_click_at(double_click.x, double_click.y)},
        20, "1024x768x24", 90);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("item hit: 1"), std::string::npos) << output;

    // The top row at the first row click (after the thumb's drag from the top), at the second (after the wheel),
    // then the last before the end (after the arrow held).
    size_t at = 0;
    const int dragged = printed(output, "list 2 top row ", 0, &at);
    const int wheeled = printed(output, "list 2 top row ", at, &at);
    int arrowed = wheeled;
    for (int next = printed(output, "list 2 top row ", at, &at); next != NONE;
         next = printed(output, "list 2 top row ", at, &at)) {
        arrowed = next;
    }
    EXPECT_GT(dragged, 0) << output;
    EXPECT_GT(wheeled, dragged) << output;
    EXPECT_GT(arrowed, wheeled) << output;
    const int selected = printed(output, "list 2 selected ");
    const int top = printed(output, "top row ", output.find("list 2 selected "));
    EXPECT_GE(top, arrowed) << output;
    // The row under the double click: three rows and a half below the top edge, give or take the partly shown one.
    EXPECT_GE(selected, top + 2) << output;
    EXPECT_LE(selected, top + 4) << output;

    test::screenshot_pixels picture = the_screenshot(game, "list_runner.bmp");
    ASSERT_GT(picture.width, 0) << output;
    EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "");
}

// "Hello" typed into the first field, Tab on to the second; the popup pressed and released on its fifth row; the
// upper arrow held a second; the slider's thumb dragged past its end.
TEST_F(value_controls_runner, typing_a_popup_an_arrow_held_and_a_slider_dragged_to_its_end)
{
    const rgb_color black = {0, 0, 0, 0};
    const std::vector<expected_ink> texts = {
        {"Hello", 1, dialog_art_colors()[_dialog_color_edit_text], draw_field_text},
        {"Choice 4", 3, black, draw_popup_row},
    };
    runner_fixture fixture = write_fixture(game, FIELD_ITEMS, make_tag("dfld"), "dfld", &texts);
    ASSERT_FALSE(fixture.definition.empty());
    ASSERT_GT(fixture.line_height, 0);
    ASSERT_EQ(fixture.texts.size(), texts.size());
    for (const test::expected_text &text : fixture.texts) ASSERT_GE(text.ink.size(), 10u) << text.text;
    const runner_item &field = FIELD_ITEMS[1], &popup = FIELD_ITEMS[3], &arrows = FIELD_ITEMS[4],
                      &slider = FIELD_ITEMS[5], &ok = FIELD_ITEMS[0];
    const point2d in_field = on_screen(field, 40, 8);
    // Value 0 opens its rows downwards from the closed box; row 4 lies four rows below.
    const point2d popup_press = on_screen(popup, 40, fixture.line_height / 2),
                  popup_release = on_screen(popup, 40, 4 * fixture.line_height + fixture.line_height / 2);
    const point2d upper_arrow = on_screen(arrows, arrows.bounds.right - arrows.bounds.left - 8, 4);
    const point2d thumb = on_screen(slider, 8, 8), past_end = on_screen(slider, 200, 8);
    const point2d ok_centre = on_screen(ok, 40, 10);
    test::xvfb_program_run run = test::run_program_under_xvfb(game,
        {"dialog_runner", fixture.definition, "40", "controls"},
        {test::pause_for(1.5), test::click_at(in_field.x, in_field.y), test::type_text("Hello"), test::press_key("Tab"),
            test::type_text("x"), test::drag_from_to(popup_press.x, popup_press.y, popup_release.x, popup_release.y),
            test::hold_at(upper_arrow.x, upper_arrow.y, 1.0),
            test::drag_from_to(thumb.x, thumb.y, past_end.x, past_end.y), test::pause_for(0.3),
            test::press_key("Print"), test::pause_for(0.3), test::click_at(ok_centre.x, ok_centre.y)},
        20, "1024x768x24", 90);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("item hit: 1"), std::string::npos) << output;
    EXPECT_NE(output.find("edit 2 text \"Hello\""), std::string::npos) << output;
    EXPECT_NE(output.find("edit 3 text \"x\""), std::string::npos) << output;
    EXPECT_EQ(printed(output, "popup 4 value "), 4) << output;
    // Steps at the press and every 16 ticks after: two or three in a second.
    const int value = printed(output, "arrows 5 value ");
    EXPECT_GE(value, 52) << output;
    EXPECT_LE(value, 53) << output;
    EXPECT_EQ(printed(output, "slider 6 value "), 100) << output;

    test::screenshot_pixels picture = the_screenshot(game, "fields_runner.bmp");
    ASSERT_GT(picture.width, 0) << output;
    EXPECT_EQ(test::loose_screenshot_failure(picture, fixture.texts), "");
}

} // namespace
} // namespace vesk
