// dialog_runner_test.cpp: a dialog definition run modally by the shell under Xvfb: a click on an item ends the run
// with its id, the screenshot key's picture shows the dialog, and a run nobody ends fails at its time limit.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/dialog_writer.h"
#include "content/local_tag_writer.h"
#include "dialog_runner/runner_kind.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/dialog_runner_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::rgb8;

// Screen coordinates: top, left, bottom, right.
constexpr rectangle2d DIALOG_BOUNDS = {120, 160, 360, 560};

struct runner_item {
    int16_t id;
    rectangle2d bounds; // relative to the dialog
    const char *text;
};
const runner_item ITEMS[] = {
    {1, {20, 20, 70, 380}, "Runner Title"},
    {2, {170, 20, 220, 180}, "Accept"},
    {3, {170, 220, 220, 380}, "Decline"},
};

rectangle2d on_screen(const rectangle2d &bounds)
{
    return test::on_screen(DIALOG_BOUNDS, bounds);
}

struct runner_fixture {
    std::string definition; // the tag the runner is given
    std::vector<test::expected_text> texts;
};

// Writes the definition into the folder's local tags and learns the texts' ink from its fonts, laid out as the
// runner's kind does.
runner_fixture write_runner_fixture(const std::string &folder)
{
    runner_fixture fixture;
    content_dialog dialog = {DIALOG_BOUNDS, {}};
    for (const runner_item &item : ITEMS) dialog.items.push_back({RUNNER_BOX_KIND, item.id, item.bounds, item.text});
    fixture.definition = test::write_runner_definition(folder, dialog, make_tag("drun"), "drun", [&] {
        for (const runner_item &item : ITEMS) {
            const auto width = int16_t(item.bounds.right - item.bounds.left);
            const auto height = int16_t(item.bounds.bottom - item.bounds.top);
            fixture.texts.push_back({item.text, on_screen(item.bounds), test::to_rgb8(RUNNER_TEXT_COLOR),
                test::full_ink_of(width, height, RUNNER_TEXT_COLOR, [&](bitmap_data *bitmap, const rectangle2d *whole) {
                    draw_runner_box_text(bitmap, whole, item.text);
                })});
        }
    });
    return fixture;
}

class dialog_runner : public test::dialog_runner_folder_fixture {
protected:
    void prepare_folder() override
    {
        fixture = write_runner_fixture(game);
        ASSERT_FALSE(fixture.definition.empty());
        for (const test::expected_text &text : fixture.texts) ASSERT_GE(text.ink.size(), 20u) << text.text;
    }

    runner_fixture fixture;
};

TEST_F(dialog_runner, a_click_on_an_item_ends_the_run_with_its_id_and_the_screenshot_shows_the_dialog)
{
    const rectangle2d decline = on_screen(ITEMS[2].bounds);
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", fixture.definition, "40"},
        {test::pause_for(1.5), test::press_key("Print"), test::pause_for(1), test::press_key("Print"),
            test::click_at((decline.left + decline.right) / 2, (decline.top + decline.bottom) / 2)},
        15, "1024x768x24", 90);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_NE(output.find("dialog open"), std::string::npos) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("item hit: 3"), std::string::npos) << output;

    std::vector<std::string> shots = test::screenshots_in(game);
    // Two pictures a second or more apart: the dialog stays drawn over the frames that follow.
    ASSERT_EQ(shots.size(), 2u) << output;
    std::sort(shots.begin(), shots.end());
    fs::create_directories(VESK_TEST_OUTPUT_DIR);
    test::screenshot_pixels picture;
    for (size_t i = 0; i < shots.size(); ++i) {
        // Kept for the developer to look at.
        fs::copy_file(shots[i],
            std::string(VESK_TEST_OUTPUT_DIR) + "/dialog_runner_click_" + std::to_string(i) + ".bmp",
            fs::copy_options::overwrite_existing);
        picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[i])));
        ASSERT_GT(picture.width, 0) << shots[i];
        EXPECT_EQ(test::loose_screenshot_failure(picture, fixture.texts), "") << shots[i];
    }

    // The check sees a text that is not there: the title's ink moved onto the dialog's empty middle fails it.
    std::vector<test::expected_text> moved = {fixture.texts[0]};
    moved[0].bounds = on_screen({90, 20, 140, 380});
    EXPECT_NE(test::loose_screenshot_failure(picture, moved), "");
}

// Released off the item it went down on, a drag hits nothing; the space then typed goes to the focus, which a new
// dialog gives the last item of its file that takes it.
TEST_F(dialog_runner, a_drag_off_an_item_hits_nothing_and_a_typed_key_goes_to_the_focused_item)
{
    const rectangle2d accept = on_screen(ITEMS[1].bounds);
    const int x = (accept.left + accept.right) / 2, y = (accept.top + accept.bottom) / 2;
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", fixture.definition, "40"},
        {test::pause_for(1.5), test::drag_from_to(x, y, x + 20, y - 90), test::pause_for(0.5), test::type_text(" ")},
        15, "1024x768x24", 90);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("item hit: 3"), std::string::npos) << output;
}

TEST_F(dialog_runner, a_run_nobody_ends_fails_at_its_time_limit)
{
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", fixture.definition, "3"}, {}, 20,
        "1024x768x24", 60);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 3) << output;
    EXPECT_NE(output.find("timed out"), std::string::npos) << output;
}

TEST(screenshot_check, a_blank_picture_fails_and_one_of_many_colours_passes)
{
    test::screenshot_pixels flat;
    flat.width = 40;
    flat.height = 10;
    flat.pixels.assign(400, rgb8{10, 20, 30});
    EXPECT_NE(test::loose_screenshot_failure(flat, {}).find("blank"), std::string::npos);

    test::screenshot_pixels varied = flat;
    for (size_t i = 0; i < varied.pixels.size(); ++i) varied.pixels[i] = {uint8_t(i), uint8_t(i / 2), 0};
    EXPECT_EQ(test::loose_screenshot_failure(varied, {}), "");

    // Over 60 % of one colour is blank whatever else there is.
    test::screenshot_pixels mostly = varied;
    for (size_t i = 0; i < 250; ++i) mostly.pixels[i] = {1, 1, 1};
    EXPECT_NE(test::loose_screenshot_failure(mostly, {}), "");

    // Ink in its colour passes; ink over something else fails; ink off the picture is no ink.
    std::vector<point2d> ink;
    for (int16_t x = 0; x < 10; ++x) ink.push_back({x, 0});
    test::screenshot_pixels with_text = varied;
    for (int x = 5; x < 15; ++x) with_text.pixels[size_t(2 * 40 + x)] = {250, 230, 60};
    test::expected_text text = {"t", {2, 5, 3, 15}, {255, 232, 64}, ink};
    EXPECT_EQ(test::loose_screenshot_failure(with_text, {text}), "");
    text.bounds = {4, 5, 5, 15};
    EXPECT_NE(test::loose_screenshot_failure(with_text, {text}), "");
    text.bounds = {2, 60, 3, 70};
    EXPECT_NE(test::loose_screenshot_failure(with_text, {text}).find("ink 0 pixels"), std::string::npos);
}

} // namespace
} // namespace vesk
