// generic_controls_runner_test.cpp: buttons, checkboxes, radio buttons, tabs and a static text of a dialog definition
// run modally by the shell under Xvfb and clicked with real pointer events; the screenshot shows each name in its ink.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/dialog_art_writer.h"
#include "content/dialog_writer.h"
#include "content/local_tag_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/static_text_control.h"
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
const runner_item ITEMS[] = {
    {DIALOG_BUTTON_TAG, 1, {190, 300, 210, 380}, "OK"},
    {DIALOG_CHECKBOX_BUTTON_TAG, 2, {20, 20, 34, 160}, "Check me"},
    {DIALOG_RADIO_BUTTON_TAG, 3, {50, 20, 64, 160}, "One"},
    {DIALOG_RADIO_BUTTON_TAG, 4, {70, 20, 84, 160}, "Two"},
    {DIALOG_RADIO_BUTTON_TAG, 5, {90, 20, 104, 160}, "Three"},
    {DIALOG_TABBED_BUTTON_TAG, 6, {120, 20, 144, 300}, ""},
    {DIALOG_STATIC_TEXT_ITEM_TAG, 7, {160, 20, 180, 280}, "A runner label"},
    {DIALOG_BUTTON_TAG, 8, {190, 200, 210, 280}, "Key"},
};

point2d centre_on_screen(const rectangle2d &bounds)
{
    return {int16_t(DIALOG_BOUNDS.left + (bounds.left + bounds.right) / 2),
        int16_t(DIALOG_BOUNDS.top + (bounds.top + bounds.bottom) / 2)};
}

// The texts whose ink the screenshot is checked for: push button names and the static text, with the flags and
// dialog colours their kinds draw them with.
struct inked_item {
    size_t item;
    uint32_t flags;
    int16_t color;
};
const inked_item INKED[] = {
    {0, _draw_string_shadow_flag | _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag,
        _dialog_color_button_text},
    {7, _draw_string_shadow_flag | _draw_string_center_horizontal_flag | _draw_string_center_vertical_flag,
        _dialog_color_button_text},
    {6, STATIC_TEXT_DEFAULT_FLAGS, _dialog_color_static_text},
};

rectangle2d on_screen(const rectangle2d &bounds)
{
    return test::on_screen(DIALOG_BOUNDS, bounds);
}

struct runner_fixture {
    std::string definition; // its tag as text, empty when it could not be written
    std::vector<test::expected_text> texts;
};

// The definition written into the folder's local tags, and the texts' ink learnt from the folder's fonts.
runner_fixture write_fixture(const std::string &folder)
{
    runner_fixture fixture;
    content_dialog dialog = {DIALOG_BOUNDS, {}};
    for (const runner_item &item : ITEMS) dialog.items.push_back({item.kind, item.id, item.bounds, item.text});
    fixture.definition = test::write_runner_definition(folder, dialog, make_tag("dgen"), "dgen", [&] {
        for (const inked_item &inked : INKED) {
            const runner_item &item = ITEMS[inked.item];
            // The colours of the dialog art the demo folder holds.
            const rgb_color color = dialog_art_colors()[inked.color];
            const auto width = int16_t(item.bounds.right - item.bounds.left);
            const auto height = int16_t(item.bounds.bottom - item.bounds.top);
            fixture.texts.push_back({item.text, on_screen(item.bounds), test::to_rgb8(color),
                test::full_ink_of(width, height, color, [&](bitmap_data *bitmap, const rectangle2d *whole) {
                    draw_string(bitmap, nullptr, whole, whole, get_interface_font_index(0), int16_t(NONE), &color,
                        item.text, inked.flags, 0);
                })});
        }
    });
    return fixture;
}

class generic_controls_runner : public test::dialog_runner_folder_fixture {
protected:
    void prepare_folder() override
    {
        runner_fixture fixture = write_fixture(game);
        definition = fixture.definition;
        texts = fixture.texts;
        ASSERT_FALSE(definition.empty());
        for (const test::expected_text &text : texts) ASSERT_GE(text.ink.size(), 5u) << text.text;
    }

    std::string definition;
    std::vector<test::expected_text> texts;
};

TEST_F(generic_controls_runner, clicks_step_a_checkbox_set_a_radio_family_select_a_tab_and_ok_ends_the_run)
{
    const point2d check = centre_on_screen(ITEMS[1].bounds), two = centre_on_screen(ITEMS[3].bounds),
                  ok = centre_on_screen(ITEMS[0].bounds);
    // Tab 2 of three 80-pixel tabs overlapping by 8 lies from 144 on.
    const point2d tab = {int16_t(DIALOG_BOUNDS.left + ITEMS[5].bounds.left + 180), centre_on_screen(ITEMS[5].bounds).y};
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", definition, "40", "controls"},
        {test::pause_for(1.5), test::click_at(check.x, check.y), test::pause_for(0.3), test::click_at(check.x, check.y),
            test::pause_for(0.3), test::click_at(two.x, two.y), test::pause_for(0.3), test::click_at(tab.x, tab.y),
            test::pause_for(0.5), test::press_key("Print"), test::pause_for(0.5), test::click_at(ok.x, ok.y)},
        20, "1024x768x24", 90);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    const size_t first = output.find("checkbox 2 state 1"), second = output.find("checkbox 2 state 0");
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_NE(second, std::string::npos) << output;
    EXPECT_LT(first, second) << output;
    EXPECT_NE(output.find("radio 4 of 3..5"), std::string::npos) << output;
    EXPECT_NE(output.find("tab control 6 tab 2"), std::string::npos) << output;
    EXPECT_NE(output.find("item hit: 1"), std::string::npos) << output;

    std::vector<std::string> shots = test::screenshots_in(game);
    ASSERT_EQ(shots.size(), 1u) << output;
    test::keep_for_the_developer(shots[0], "generic_controls_runner.bmp");
    test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[0])));
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(test::loose_screenshot_failure(picture, texts), "");
}

// A press dragged off the OK button and released there hits nothing; the key button's letter then presses it.
TEST_F(generic_controls_runner, a_drag_off_a_button_hits_nothing_and_its_keyboard_equivalent_presses_another)
{
    const point2d ok = centre_on_screen(ITEMS[0].bounds);
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", definition, "40", "controls"},
        {test::pause_for(1.5), test::drag_from_to(ok.x, ok.y, ok.x + 10, ok.y - 150), test::pause_for(0.5),
            test::type_text("k")},
        20, "1024x768x24", 90);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("item hit: 8"), std::string::npos) << output;
}

} // namespace
} // namespace vesk
