// lobby_runner_test.cpp: a lobby-like dialog run modally by the shell under Xvfb with its lists filled: the chat
// scrolled up by its arrow, a player selected by a real click, and the screenshot looked at.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/dialog_writer.h"
#include "content/lobby_writer.h"
#include "content/local_tag_writer.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/private_lists.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/dialog_runner_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Runs the dialog_runner program on a virtual screen, feeds it timed clicks and keys, and then
// checks its printed output and its one screenshot. The fixture writes the dialog definition into
// the game folder before the run. Clicks and pixel probes are worked out from the same rectangles
// as the definition, so moving an item moves most of them too, but the OK click and the card probe
// use literal positions.
constexpr rectangle2d DIALOG_BOUNDS = {10, 20, 470, 620};
constexpr rectangle2d CHAT_BOUNDS = {378, 10, 450, 594}, PLAYER_BOUNDS = {10, 404, 250, 594};
// The ids come back in the program's output: "chat 4" is the chat list and "item hit: 5" the
// button.
const content_dialog_item ITEMS[] = {
    {DIALOG_GAME_GRAPHIC_TAG, 1, {10, 10, 198, 398}, ""},
    {DIALOG_PLAYER_LIST_TAG, 2, PLAYER_BOUNDS, ""},
    {GAME_LIST_CONTROL_TAG, 3, {206, 10, 370, 398}, ""},
    {DIALOG_CHAT_LIST_TAG, 4, CHAT_BOUNDS, ""},
    {DIALOG_BUTTON_TAG, 5, {258, 404, 278, 484}, "OK"},
};

// Item rectangles are relative to the dialog, so its corner is added: the OK button's centre (444,
// 268) is clicked at (464, 278).
point2d on_screen(int16_t x, int16_t y)
{
    return {int16_t(DIALOG_BOUNDS.left + x), int16_t(DIALOG_BOUNDS.top + y)};
}

std::string write_definition(const std::string &folder)
{
    content_dialog dialog = {DIALOG_BOUNDS, std::vector<content_dialog_item>(std::begin(ITEMS), std::end(ITEMS))};
    return test::write_runner_definition(folder, dialog, make_tag("dlob"), "dlob");
}

class lobby_runner : public test::dialog_runner_folder_fixture {
protected:
    void prepare_folder() override
    {
        definition = write_definition(game);
        ASSERT_FALSE(definition.empty());
    }

    std::string definition;
};

TEST_F(lobby_runner, the_chat_scrolls_up_a_player_is_selected_and_the_lobby_is_drawn)
{
    const point2d up_arrow = on_screen(int16_t(CHAT_BOUNDS.right - SCROLL_BAR_WIDTH / 2), int16_t(CHAT_BOUNDS.top + 6));
    // The list's rows start 2 pixels down, 21 apart: the fourth row.
    const point2d player = on_screen(int16_t(PLAYER_BOUNDS.left + 80), int16_t(PLAYER_BOUNDS.top + 2 + 21 * 3 + 10));
    const point2d ok = on_screen(444, 268);
    // The first pause gives the program time to open its dialog. The screenshot is taken after the
    // scrolling and the selection, and OK comes last because it ends the dialog.
    std::vector<test::xvfb_step> steps = {test::pause_for(1.5)};
    for (int i = 0; i < 4; ++i) {
        steps.push_back(test::click_at(up_arrow.x, up_arrow.y));
        steps.push_back(test::pause_for(0.2));
    }
    steps.insert(steps.end(),
        {test::click_at(player.x, player.y), test::pause_for(0.5), test::press_key("Print"), test::pause_for(0.5),
            test::click_at(ok.x, ok.y)});
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"dialog_runner", definition, "40", "lobby"}, steps,
        20, "1024x768x24", 90);
    const std::string &output = run.result.output;
    ASSERT_TRUE(run.result.exited) << output;
    EXPECT_TRUE(run.ended_by_itself) << output;
    EXPECT_EQ(run.exit_status, 0) << output;
    EXPECT_NE(output.find("player selected: "), std::string::npos) << output;
    EXPECT_EQ(output.find("player selected: 0\n"), std::string::npos) << "a player row, not the host's" << output;
    const size_t scrolled = output.find("chat 4 above the bottom: ");
    ASSERT_NE(scrolled, std::string::npos) << output;
    // The searched text is 25 characters long, so the number starts right after it. Above 0 means
    // the arrow clicks moved the chat off its last line.
    EXPECT_GT(std::stoi(output.substr(scrolled + 25)), 0) << output;
    EXPECT_NE(output.find("item hit: 5"), std::string::npos) << output;

    std::vector<std::string> shots = test::screenshots_in(game);
    // Stops the test here otherwise, since the first file name is used below.
    ASSERT_EQ(shots.size(), 1u) << output;
    test::keep_for_the_developer(shots[0], "lobby_runner.bmp");
    test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[0])));
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "");
    // The chat's name tags are drawn opaque in their senders' colours.
    int tag_pixels = 0;
    for (int y = DIALOG_BOUNDS.top + CHAT_BOUNDS.top; y < DIALOG_BOUNDS.top + CHAT_BOUNDS.bottom && y < picture.height;
         ++y) {
        for (int x = DIALOG_BOUNDS.left + CHAT_BOUNDS.left; x < DIALOG_BOUNDS.left + CHAT_BOUNDS.left + 90; ++x) {
            const test::rgb8 &p = picture.at(x, y);
            // Adds 1 for a pixel close to red FF, green 60, blue 20. The scan covers the 90
            // leftmost columns of the chat.
            tag_pixels += p.red > 0xF0 && p.green > 0x50 && p.green < 0x70 && p.blue > 0x10 && p.blue < 0x30;
        }
    }
    EXPECT_GT(tag_pixels, 100);
    // The card shows the demo map's own preview (its stripes start one band later than the solo collection's).
    auto stripe = [](int16_t x, int16_t y, int seed) {
        // Bands are 24 wide along x + 2y and repeat after four. At (300, 150) that is 600 / 24 =
        // 25, so seed 1 gives band 2 and palette entry 15, while seed 0 gives band 1 and entry 13.
        // Entry 14 is skipped.
        int band = ((x + 2 * y) / 24 + seed) % 4;
        return lobby_palette()[size_t(12 + band + (band >= 2 ? 1 : 0))];
    };
    // Palette colours have 16 bits a channel and the picture 8, so the high byte is compared, with
    // a difference of up to 11 allowed.
    auto near = [](const test::rgb8 &p, const rgb_color &c) {
        return std::abs(p.red - (c.red >> 8)) < 12 && std::abs(p.green - (c.green >> 8)) < 12
            && std::abs(p.blue - (c.blue >> 8)) < 12;
    };
    const int16_t card_x = 300, card_y = 150;
    const test::rgb8 &shown = picture.at(DIALOG_BOUNDS.left + 10 + card_x, DIALOG_BOUNDS.top + 10 + card_y);
    EXPECT_TRUE(near(shown, stripe(card_x, card_y, 1)));
    // Rules out the other seed at the same point, so a match above cannot come from two stripes of
    // similar colour.
    EXPECT_FALSE(near(shown, stripe(card_x, card_y, 0)));
}

} // namespace
} // namespace vesk
