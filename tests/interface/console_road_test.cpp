// console_road_test.cpp: the console in a game started from the main menu, vesk2 under Xvfb in a copy of the demo
// folder: the screenshot key's "Screenshot saved." is a console line at the bottom of the view in the next picture,
// white on its black shadow, and F2 shows the speed popup in the middle of the view.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "content/ingame_dialogs_writer.h"
#include "interface/game_hints.h"
#include "support/demo_folder_fixture.h"
#include "support/ingame_road.h"

namespace vesk {
namespace {

constexpr int SCREEN_WIDTH = test::INGAME_SCREEN_WIDTH, SCREEN_HEIGHT = test::INGAME_SCREEN_HEIGHT;
// The view's bottom: the control bar's top edge on this screen.
constexpr int VIEW_BOTTOM = 736;

// The console's and the popup's text: near white and grey, which the demo map's terrain and units never are.
bool text_white(const test::rgb8 &pixel)
{
    const int low = std::min({pixel.red, pixel.green, pixel.blue});
    const int high = std::max({pixel.red, pixel.green, pixel.blue});
    return low >= 215 && high - low <= 24;
}

struct console_rows {
    int wide_lines = 0;          // runs of rows whose white ink reaches past a short word
    int white = 0, shadowed = 0; // white pixels, and those with a black one down and to the right
};

// The lowest rows of the view, where the console's lines stand: "Screenshot saved." is about 66 pixels wide in the
// console's font, the game's own "Casualty." half that.
console_rows console_text_of(const test::screenshot_pixels &shot)
{
    console_rows rows;
    bool in_line = false, wide = false;
    for (int y = VIEW_BOTTOM - 140; y <= VIEW_BOTTOM; ++y) {
        int right_end = -1;
        for (int x = 0; x < 300; ++x) {
            if (!text_white(shot.at(x, y))) continue;
            right_end = x;
            ++rows.white;
            const test::rgb8 &shadow = shot.at(x + 1, y + 1);
            if (std::max({shadow.red, shadow.green, shadow.blue}) <= 40) ++rows.shadowed;
        }
        if (right_end >= 0) {
            in_line = true;
            wide = wide || right_end >= 50;
        } else if (in_line) {
            rows.wide_lines += wide ? 1 : 0;
            in_line = wide = false;
        }
    }
    if (in_line && wide) ++rows.wide_lines;
    return rows;
}

// White text in the upper middle of the view, where the popup stands above the centre or above a dialog there (left
// of the light stone house): the pixels and the rows they span.
int popup_text_pixels(const test::screenshot_pixels &shot, int *top, int *bottom)
{
    int count = 0;
    *top = SCREEN_HEIGHT;
    *bottom = -1;
    for (int y = 48; y < SCREEN_HEIGHT / 2; ++y) {
        for (int x = 312; x < 700; ++x) {
            if (!text_white(shot.at(x, y))) continue;
            ++count;
            *top = std::min(*top, y);
            *bottom = std::max(*bottom, y);
        }
    }
    return count;
}

using console_road = test::demo_play_fixture;

TEST_F(console_road, a_game_from_the_main_menu_shows_the_screenshot_line_and_the_speed_popup)
{
    // The hints dialog the game opens at its first tick is closed first, so that the view is the world's alone.
    const test::screen_spot ok = test::ingame_item_centre(game_hints_dialog_definition(), game_hints_items::iOK);
    std::vector<test::xvfb_step> steps = test::steps_to_a_new_game(2);
    // F2 and the screenshot key in one go: the popup stays half a second.
    for (const test::xvfb_step &step : {test::click_at(ok.x, ok.y), test::pause_for(2.0), test::press_key("Print"),
             test::press_key("Print"), test::press_key("F2 Print"), test::pause_for(0.5)})
        steps.push_back(step);
    const test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"}, steps, 2, "1024x768x24", 120);
    ASSERT_TRUE(run.result.exited) << run.result.output;
    const std::string log = test::read_file(game + "/vesk_log.txt");
    EXPECT_EQ(log.find("interface appearance missing."), std::string::npos) << log;
    for (const char *failed : {"assert:", "vassert:", "vwarn:", "halt"})
        EXPECT_EQ(log.find(failed), std::string::npos) << failed << "\n" << log;

    const std::vector<std::string> shots = test::screenshots_in(game);
    for (size_t i = 0; i < shots.size(); ++i)
        test::keep_for_the_developer(shots[i], "console_road_" + std::to_string(i) + ".bmp");
    ASSERT_EQ(shots.size(), 3u) << run.result.output << log;
    std::vector<test::screenshot_pixels> pictures;
    for (const std::string &shot : shots) {
        pictures.push_back(test::picture_of(shot));
        ASSERT_EQ(pictures.back().width, SCREEN_WIDTH) << shot;
        ASSERT_EQ(pictures.back().height, SCREEN_HEIGHT) << shot;
        EXPECT_EQ(test::loose_screenshot_failure(pictures.back(), {}), "") << shot;
    }

    // The first picture is drawn before its line is printed; the second shows it, each white pixel on its shadow.
    const console_rows before = console_text_of(pictures[0]), after = console_text_of(pictures[1]);
    EXPECT_EQ(before.wide_lines, 0);
    EXPECT_GE(after.wide_lines, 1);
    EXPECT_GT(after.white, before.white + 40);
    // The shadow one pixel down and to the right, where the ink does not cover it.
    EXPECT_GT(after.shadowed, before.shadowed + 20);

    // The popup's two texts ("Game Speed", the new speed's name) on one row in the third picture only.
    int top = 0, bottom = 0;
    EXPECT_LT(popup_text_pixels(pictures[1], &top, &bottom), 10);
    EXPECT_GT(popup_text_pixels(pictures[2], &top, &bottom), 60);
    EXPECT_LT(bottom - top, 20) << top << ".." << bottom;
}

} // namespace
} // namespace vesk
