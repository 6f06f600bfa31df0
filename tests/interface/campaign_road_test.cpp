// campaign_road_test.cpp: the demo campaign played end to end by the program under Xvfb: New Game on its first level,
// the prologue's big map held (the screenshot equals its golden frame) and Escape there skipping the small map, the
// script's victory and its epilogue, and OK on the epilogue starting the next level, whose first tick autosaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/golden_frames.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The first campaign level's row in the base game's list; the menu's window is 640 x 480 until a map runs.
constexpr int RIVER_FARMS_ROW = 3;
constexpr int HINTS_DONT_SHOW_X = 342, HINTS_DONT_SHOW_Y = 511, HINTS_OK_X = 651, HINTS_OK_Y = 511;
constexpr int EPILOGUE_OK_X = 560, EPILOGUE_OK_Y = 442;

// The colour most of a picture is, and how much of it.
struct main_colour {
    test::rgb8 colour = {};
    double share = 0;
};
main_colour most_of(const test::screenshot_pixels &picture)
{
    std::map<uint32_t, int> counts;
    for (const test::rgb8 &pixel : picture.pixels) ++counts[uint32_t(pixel.red) << 16 | pixel.green << 8 | pixel.blue];
    main_colour result;
    auto best = std::max_element(counts.begin(), counts.end(),
        [](const auto &a, const auto &b) { return a.second < b.second; });
    if (best == counts.end()) return result;
    result.colour = {uint8_t(best->first >> 16), uint8_t(best->first >> 8), uint8_t(best->first)};
    result.share = double(best->second) / double(picture.pixels.size());
    return result;
}

// The campaign's pictures, as the writer colours them: the land of the small map, the victory screen.
constexpr test::rgb8 SMALL_MAP_LAND = {0x28, 0x60, 0x20}, VICTORY_BLUE = {0x20, 0x30, 0x90};

using campaign_road = test::demo_program_fixture;

TEST_F(campaign_road, the_prologue_the_victory_and_the_next_levels_autosave)
{
    std::vector<test::xvfb_step> steps = test::steps_to_a_new_game_on_any_level(RIVER_FARMS_ROW);
    // The big map fades in over a fifth of a second and is held for five: two screenshots in the hold, then Escape.
    steps.insert(steps.end(),
        {test::pause_for(1.0), test::press_key("Print"), test::press_key("Print"), test::press_key("Escape"),
            // The map loads; its first tick opens the hints, which are told not to come back.
            test::pause_for(8.0), test::click_at(HINTS_DONT_SHOW_X, HINTS_DONT_SHOW_Y),
            test::click_at(HINTS_OK_X, HINTS_OK_Y),
            // A second of play to the script's victory, the ten seconds' countdown of a
            // game's end, the epilogue's fade-in, then OK.
            test::pause_for(18.0), test::press_key("Print"), test::click_at(EPILOGUE_OK_X, EPILOGUE_OK_Y),
            // The next level's prologue, ended at once, then its map and first tick, which saves: waited for, as a
            // loaded machine takes its time over the map.
            test::pause_for(2.0), test::press_key("Escape"), test::pause_for(1.0), test::press_key("Escape"),
            test::wait_for_file(game + "/saved games/Autosave*", 60 * test::build_slowness()),
            test::press_key("Print")});
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"}, steps, 5, "1024x768x24",
        int(180 + 60 * test::build_slowness()));
    const std::string log = test::read_file(game + "/vesk_log.txt");
    ASSERT_TRUE(run.result.exited) << run.result.output;

    const std::vector<std::string> shots = test::screenshots_in(game);
    int n = 0;
    for (const std::string &shot : shots)
        test::keep_for_the_developer(shot, "campaign_road_" + std::to_string(n++) + ".bmp");
    const std::string golden = test::read_file(test::DIALOG_GOLDEN_FOLDER + "/prologue_big_map_32bit.bmp");
    ASSERT_FALSE(golden.empty());
    int held = 0, small_maps = 0, victories = 0;
    for (const std::string &shot : shots) {
        const std::string bytes = test::read_file(shot);
        held += bytes == golden;
        test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(bytes));
        const main_colour main = most_of(picture);
        if (main.share < 0.5) continue;
        small_maps += main.colour == SMALL_MAP_LAND;
        if (main.colour == VICTORY_BLUE) {
            ++victories;
            EXPECT_EQ(picture.width, 640);
        }
    }
    EXPECT_GE(held, 1) << "no screenshot of the big map's hold\n" << log;
    EXPECT_EQ(small_maps, 0) << "Escape in the hold showed the small map";
    EXPECT_EQ(victories, 1) << "no victory epilogue\n" << log;

    EXPECT_NE(log.find("Starting mesh \"The River Farms\""), std::string::npos) << log;
    EXPECT_NE(log.find("Starting mesh \"The Old Fort\""), std::string::npos) << log;
    // Only the level the epilogue went on to was saved: the first level starts without an autosave.
    std::vector<std::string> autosaves;
    for (const fs::directory_entry &entry : fs::directory_iterator(game + "/saved games")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Autosave", 0) == 0) autosaves.push_back(name);
    }
    EXPECT_EQ(autosaves.size(), 1u) << log;
}

} // namespace
} // namespace vesk
