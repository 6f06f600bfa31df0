// quit_hints_road_test.cpp: the dialogs of a running game on the road a player takes, vesk2 under Xvfb in a copy of
// the demo folder: a single-player game on "Demo Valley" opens the hints at its first tick; two Next Tips, "don't
// show again" and OK keep the tip and the choice in "game 2"; Escape and the status bar's pause button open the quit
// dialog as its reference frame draws it, Continue closes it, the help button opens the hints again; Quit brings back
// the main menu, the next game opens no hints, and the film of a game quit through the dialog replays in sync to its
// end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/ingame_dialogs_writer.h"
#include "content/status_bar_writer.h"
#include "foundation/game_preferences.h"
#include "interface/game_hints.h"
#include "interface/quit_dialog.h"
#include "interface/status_bar.h"
#include "shell/film_fixtures.h"
#include "support/demo_folder_fixture.h"
#include "support/film_check.h"
#include "support/golden_frames.h"
#include "support/ingame_road.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

using test::INGAME_SCREEN_HEIGHT;
using test::INGAME_SCREEN_WIDTH;
using test::screen_spot;

// The bar's buttons keep their distance from the right edge of the 640-pixel layout it is drawn for.
screen_spot status_bar_button(int16_t item_id)
{
    const rectangle2d b = status_bar_item_layout_bounds(item_id);
    return {(b.left + b.right) / 2 + INGAME_SCREEN_WIDTH - STATUS_BAR_LAYOUT_WIDTH, (b.top + b.bottom) / 2};
}

std::vector<test::xvfb_step> click(screen_spot where, double then)
{
    return {test::click_at(where.x, where.y), test::pause_for(then)};
}

std::vector<test::xvfb_step> screenshot()
{
    return {test::press_key("Print"), test::pause_for(0.5)};
}

// The probes of a dialog: every other pixel of its bounds outside the items whose contents the game's state
// decides. How many of them differ from the dialog's reference frame (which draws it at the top left), by more than
// the rounding of a colour; every probe when the picture is too small.
int probes_off_the_golden(const test::screenshot_pixels &shot, const std::string &golden_name,
    const content_dialog &dialog, std::initializer_list<int16_t> changing_items, int *probes)
{
    const test::screenshot_pixels golden = test::picture_of(
        test::DIALOG_GOLDEN_FOLDER + "/" + golden_name + "_32bit.bmp");
    const screen_spot origin = test::ingame_dialog_origin(dialog);
    const int width = dialog.bounds.right - dialog.bounds.left, height = dialog.bounds.bottom - dialog.bounds.top;
    *probes = 0;
    int off = 0;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            bool changing = false;
            for (int16_t item : changing_items) {
                const rectangle2d &b = test::dialog_item_of(dialog, item).bounds;
                changing = changing || (x >= b.left && x < b.right && y >= b.top && y < b.bottom);
            }
            if (changing) continue;
            ++*probes;
            if (golden.width < width || golden.height < height || shot.width < INGAME_SCREEN_WIDTH
                || shot.height < INGAME_SCREEN_HEIGHT) {
                ++off;
                continue;
            }
            const test::rgb8 &want = golden.at(x, y), &got = shot.at(origin.x + x, origin.y + y);
            if (std::abs(want.red - got.red) > 8 || std::abs(want.green - got.green) > 8
                || std::abs(want.blue - got.blue) > 8)
                ++off;
        }
    }
    return off;
}

using quit_hints_road = test::demo_play_fixture;

TEST_F(quit_hints_road, the_hints_and_the_quit_dialog_open_from_the_keys_and_the_status_bar_and_quit_the_game)
{
    fs::remove_all(game + "/oos_checker_films");

    const content_dialog hints = game_hints_dialog_definition(), quit = quit_dialog_definition();
    using namespace game_hints_items;
    using namespace quit_dialog_items;
    const screen_spot next_tip = test::ingame_item_centre(hints, iNEXT_TIP),
                      hints_ok = test::ingame_item_centre(hints, iOK);
    const screen_spot quit_button = test::ingame_item_centre(quit, iQUIT_GAME),
                      continue_button = test::ingame_item_centre(quit, iCONTINUE_GAME);
    // The box left of its text.
    const rectangle2d dont_show = test::dialog_item_of(hints, iDONT_SHOW_DIALOG_AGAIN).bounds;
    const screen_spot dont_show_box = {test::ingame_dialog_origin(hints).x + dont_show.left + 8,
        test::ingame_dialog_origin(hints).y + (dont_show.top + dont_show.bottom) / 2};
    const screen_spot pause_button = status_bar_button(_pause_item), help_button = status_bar_button(_help_item);
    const screen_spot menu_quit = {320, 373};

    // Generous pauses: a slow build under full load draws a frame in a good part of a second.
    const test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"},
        test::joined_steps({test::steps_to_a_new_game(2), screenshot(),            // 0: the hints at the first tick
            click(next_tip, 1.0), click(next_tip, 1.0), click(dont_show_box, 1.0), // the third tip, the box ticked
            screenshot(),                                                          // 1
            click(hints_ok, 1.5), {test::press_key("Escape"), test::pause_for(1.0)}, screenshot(), // 2: quit dialog
            click(continue_button, 1.5), click(help_button, 1.5), screenshot(), // 3: the hints from the bar
            click(hints_ok, 1.5), click(pause_button, 1.5), screenshot(),       // 4: the quit dialog from the bar
            click(quit_button, 5.0), screenshot(),                              // 5: the main menu
            test::steps_to_a_new_game(2), screenshot(),                         // 6: the next game, no hints
            {test::press_key("Escape"), test::pause_for(1.5)}, click(quit_button, 5.0), click(menu_quit, 1.0)}),
        30, "1024x768x24", 240);
    ASSERT_TRUE(run.result.exited) << run.result.output;
    EXPECT_TRUE(run.ended_by_itself) << "the menu's Quit ends the program\n" << run.result.output;
    const std::string log = test::read_file(game + "/vesk_log.txt");
    for (const char *failed : {"assert:", "vassert:", "vwarn:", "halt"})
        EXPECT_EQ(log.find(failed), std::string::npos) << failed << "\n" << log;

    const std::vector<std::string> shots = test::screenshots_in(game);
    for (size_t i = 0; i < shots.size(); ++i)
        test::keep_for_the_developer(shots[i], "quit_hints_road_" + std::to_string(i) + ".bmp");
    ASSERT_EQ(shots.size(), 7u) << run.result.output << log;

    // The hints at the first tick show the first tip; after two Next Tips the third, as its reference frame draws
    // it (that frame's objectives list, map tab and box differ: it has no map).
    int probes = 0;
    EXPECT_EQ(probes_off_the_golden(test::picture_of(shots[0]), "game_hints_general_tips", hints,
                  {iMISSION_OBJECTIVES, iTIPS_TAB, iDONT_SHOW_DIALOG_AGAIN, iTIPS, iTIP_COUNT}, &probes),
        0);
    EXPECT_GT(probes, 10000);
    for (size_t shot : {size_t(1), size_t(3)}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(probes_off_the_golden(test::picture_of(shots[shot]), "game_hints_general_tips", hints,
                      {iMISSION_OBJECTIVES, iTIPS_TAB, iDONT_SHOW_DIALOG_AGAIN}, &probes),
            0);
    }
    // The quit dialog of a local game: the game may be saved, which the reference frame's cannot.
    for (size_t shot : {size_t(2), size_t(4)}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(probes_off_the_golden(test::picture_of(shots[shot]), "quit_dialog_local", quit, {iSAVE_GAME},
                      &probes),
            0);
        EXPECT_GT(probes, 10000);
    }
    // Quit returned to the menu's 640 x 480 screen; the next game covers the whole screen with no hints over it.
    const test::screenshot_pixels menu = test::picture_of(shots[5]), next_game = test::picture_of(shots[6]);
    EXPECT_EQ(menu.width, 640);
    EXPECT_EQ(menu.height, 480);
    ASSERT_EQ(next_game.width, INGAME_SCREEN_WIDTH);
    EXPECT_GT(probes_off_the_golden(next_game, "game_hints_general_tips", hints, {iMISSION_OBJECTIVES}, &probes),
        probes / 2);

    // "game 2": the third tip (index 2) and the dialog no longer shown.
    const std::string preferences = test::read_file(game + "/preferences/game 2");
    ASSERT_EQ(preferences.size(), test::TAG_FILE_HEADER + sizeof(game_preferences_data));
    const uint32_t flags = test::be32(preferences, test::TAG_FILE_HEADER + offsetof(game_preferences_data, flags));
    EXPECT_EQ(flags & _game_pref_show_mission_objectives_dialog_flag, 0u);
    EXPECT_EQ(test::be16(preferences, test::TAG_FILE_HEADER + offsetof(game_preferences_data, current_tip_index)), 2);

    // The last film, of the second game quit through the dialog, replays in sync to the tick it was quit at.
    const std::string film = test::read_file(game + "/recordings/Last Recording");
    ASSERT_GT(film.size(), test::TAG_FILE_HEADER + 12);
    const int32_t end = int32_t(test::be32(film, test::TAG_FILE_HEADER + 8));
    EXPECT_GT(end, 0);
    const test::film_check check = test::check_film_in_folder(game, "Last Recording");
    ASSERT_TRUE(check.result.exited) << check.result.output;
    EXPECT_NE(check.log.find("Finished playback after " + std::to_string(end) + " ticks."), std::string::npos)
        << check.log;
    EXPECT_EQ(check.log.find("Out Of Sync"), std::string::npos) << check.log;
}

} // namespace
} // namespace vesk
