// orders_road_test.cpp: the player's army commanded with the mouse end to end: vesk2 under Xvfb starts a
// single-player game on the demo valley from the main menu; while the hints dialog holds the game, a click takes one
// unit, a band takes the back row, a shift click sets a waypoint and a click on the ground moves there; once the game
// runs, a click on the enemy's ranks attacks them; the screenshots show the selection in the status bar and the
// waypoint's markers, and the film the game leaves holds the move and the attack and replays in sync under
// "--oos_check". Beside it, an archer sent by a click to a pouch lying on the ground walks there and takes it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/film_fixtures.h"
#include "support/bmp_reader.h"
#include "support/film_check.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"
#include "units/commands.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The demo valley is the new game dialog's third map; its hints dialog's OK, in the game's 1024 x 768 window.
constexpr int DEMO_VALLEY_ROW = 2;
constexpr int HINTS_OK_X = 651, HINTS_OK_Y = 511;
// Where the start shows the sides, the player's below the hints dialog, the enemy's three columns behind it: the back
// row's right archer, a band round the back row, two spots of open ground to the player's left, and the middle of
// the enemy's block (the press's slop takes a unit a few pixels off).
constexpr int OWN_ARCHER_X = 462, OWN_ARCHER_Y = 600;
constexpr int BAND_LEFT = 250, BAND_TOP = 560, BAND_RIGHT = 560, BAND_BOTTOM = 660;
constexpr int ENEMY_X = 405, ENEMY_Y = 300;
constexpr int WAYPOINT_X = 200, WAYPOINT_Y = 640, DESTINATION_X = 150, DESTINATION_Y = 560;
// A pouch lying to the right of the player's side, in the first view: its sprite is drawn small from where the camera
// starts (three pixels by two, at (921..923, 672..673) of the window), and items are not solid, so only a click on
// the sprite itself finds it.
constexpr int POUCH_X = 922, POUCH_Y = 673;
// The world's part of the window, between the status bar and the control bar.
constexpr int VIEW_TOP = 48, VIEW_BOTTOM = 735;

// The status bar's colours: the map's title, the selection's title and the line under it (the names of the units of
// a selection of several); and the waypoint markers' pure yellow, which elsewhere only the overhead map's camera outline shows.
constexpr test::rgb8 MAP_TITLE = {156, 234, 255};
constexpr test::rgb8 SELECTION_TITLE = {255, 242, 156};
constexpr test::rgb8 UNIT_NAMES = {203, 203, 203};
constexpr test::rgb8 WAYPOINT_MARKER = {255, 255, 0};
constexpr int STATUS_TEXT_RIGHT = 500, STATUS_TEXT_BOTTOM = 34;
constexpr int OVERHEAD_MAP_LEFT = 860, OVERHEAD_MAP_BOTTOM = 215;
// The status bar shows the item a single selected unit carries by the item's own sprite, in the pure greens of the
// sprites' palette, which nothing else in the bar uses.
constexpr int STATUS_BAR_BOTTOM = 48;

int status_text_pixels(const test::screenshot_pixels &picture, test::rgb8 color)
{
    int count = 0;
    for (int y = 0; y < STATUS_TEXT_BOTTOM; ++y) {
        for (int x = 0; x < STATUS_TEXT_RIGHT; ++x) count += picture.at(x, y) == color;
    }
    return count;
}

int marker_pixels(const test::screenshot_pixels &picture)
{
    int count = 0;
    for (int y = VIEW_TOP; y < VIEW_BOTTOM; ++y) {
        for (int x = 0; x < picture.width; ++x)
            count += !(x >= OVERHEAD_MAP_LEFT && y < OVERHEAD_MAP_BOTTOM) && picture.at(x, y) == WAYPOINT_MARKER;
    }
    return count;
}

// The pixels of the bar in the greens of the items' sprite: pure green ramps, red and blue a quarter of the green.
int carried_item_pixels(const test::screenshot_pixels &picture)
{
    int count = 0;
    for (int y = 0; y < STATUS_BAR_BOTTOM; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const test::rgb8 &c = picture.at(x, y);
            count += c.green >= 40 && c.red == c.blue && std::abs(4 * int(c.red) - int(c.green)) <= 4;
        }
    }
    return count;
}

struct stored_command {
    int8_t verb;
    int8_t player_index;
    std::string body;
};

// Every command of a film file, in order.
std::vector<stored_command> film_commands(const std::string &file)
{
    std::vector<stored_command> commands;
    if (file.size() < test::TAG_FILE_HEADER + 8) return commands;
    for (const test::stored_block &block : test::film_blocks(file.substr(test::TAG_FILE_HEADER))) {
        for (const std::string &command : block.commands)
            commands.push_back({int8_t(command[2]), int8_t(command[3]), command.substr(8)});
    }
    return commands;
}

// A fresh demo folder for a run; the film it had before, to tell the run's own from it.
struct road_game {
    test::temporary_working_folder folder;
    std::string game = folder.path() + "/game";
    std::string film_before;
};

void make_road_game(road_game *road)
{
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(road->game, &output)) << output;
    fs::remove_all(road->game + "/screenshots");
    // The last recording is not removed by hand: the folder's cache of its files would still list it, and the game
    // would fail to replace it.
    road->film_before = test::read_file(road->game + "/recordings/" + std::string(LAST_RECORDING_NAME));
}

// Starts a single-player game on the demo valley, gives the orders, and ends the program by the signal whose exit
// path ends the map, which closes the film, once they are done; the screenshots taken, checked and kept for the
// developer under the names given, and the commands of the film the game left.
void play_orders(const road_game &road, const std::vector<test::xvfb_step> &orders, int seconds,
    const std::vector<std::string> &names, std::vector<test::screenshot_pixels> *pictures,
    std::vector<stored_command> *commands)
{
    std::vector<test::xvfb_step> steps = test::steps_to_a_new_game(DEMO_VALLEY_ROW);
    steps.insert(steps.end(), orders.begin(), orders.end());
    const std::string program = test::write_signalled_program(road.game, {}, "TERM", seconds);
    test::xvfb_program_run run = test::run_program_under_xvfb(road.game, {program}, steps, 30, "1024x768x24", 120);
    ASSERT_TRUE(run.result.exited) << run.result.output;
    const std::string log = test::read_file(road.game + "/vesk_log.txt");
    ASSERT_NE(log.find("Starting mesh \"Demo Valley\""), std::string::npos) << run.result.output << log;

    const std::vector<std::string> shots = test::screenshots_in(road.game);
    ASSERT_EQ(shots.size(), names.size()) << run.result.output << log;
    for (size_t i = 0; i < shots.size(); ++i) {
        test::keep_for_the_developer(shots[i], "orders_road_" + names[i] + ".bmp");
        pictures->push_back(test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[i]))));
        ASSERT_EQ(pictures->back().width, 1024) << names[i];
        EXPECT_EQ(test::loose_screenshot_failure(pictures->back(), {}), "") << names[i];
    }
    const std::string film = test::read_file(road.game + "/recordings/" + std::string(LAST_RECORDING_NAME));
    ASSERT_NE(film, road.film_before);
    *commands = film_commands(film);
}

// Replayed alone by the film check, the game runs as it was played.
void expect_the_film_replays_in_sync(const road_game &road)
{
    const test::film_check check = test::check_film_in_folder(road.game, LAST_RECORDING_NAME, 90);
    ASSERT_TRUE(check.result.exited) << check.result.output;
    EXPECT_NE(check.log.find("Finished playback after"), std::string::npos) << check.log;
    EXPECT_EQ(check.log.find("Out Of Sync"), std::string::npos) << check.log;
}

// The film's commands as "verb/player:body size", for the failure messages.
std::string verbs_of(const std::vector<stored_command> &commands)
{
    std::string verbs;
    for (const stored_command &command : commands) {
        verbs += " " + std::to_string(command.verb) + "/" + std::to_string(command.player_index) + ":"
            + std::to_string(command.body.size());
    }
    return verbs;
}

TEST(orders_road, a_click_a_band_a_move_through_a_waypoint_and_an_attack_given_with_the_mouse_reach_the_film)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    road_game road;
    ASSERT_NO_FATAL_FAILURE(make_road_game(&road));
    // The hints dialog holds the game still until its OK, and leaves the ground around it to the mouse: the unit, the
    // band and the move are given on the sides as they stand, before any falls (one lost would leave the selection and
    // drop the waypoint); the attack just after, while the enemy is still where it stood.
    const std::vector<test::xvfb_step> orders = {
        test::click_at(OWN_ARCHER_X, OWN_ARCHER_Y),
        test::press_key("Print"), // one unit
        test::drag_from_to(BAND_LEFT, BAND_TOP, BAND_RIGHT, BAND_BOTTOM),
        test::shift_click_at(WAYPOINT_X, WAYPOINT_Y),
        test::press_key("Print"), // the band's units, and the waypoint's markers
        test::click_at(DESTINATION_X, DESTINATION_Y),
        test::click_at(HINTS_OK_X, HINTS_OK_Y),
        test::click_at(ENEMY_X, ENEMY_Y),
        test::click_at(ENEMY_X + 45, ENEMY_Y - 10),
        test::pause_for(2.0),
    };
    std::vector<test::screenshot_pixels> pictures;
    std::vector<stored_command> commands;
    ASSERT_NO_FATAL_FAILURE(
        play_orders(road, orders, 46, {"one_unit", "the_side_and_its_waypoint"}, &pictures, &commands));
    // The status bar names the unit after the click (its title in place of the map's) and the units one by one after
    // the band took several; the shift click's waypoint is marked for each unit.
    EXPECT_EQ(status_text_pixels(pictures[0], MAP_TITLE), 0);
    EXPECT_GT(status_text_pixels(pictures[0], SELECTION_TITLE), 20);
    EXPECT_EQ(marker_pixels(pictures[0]), 0);
    EXPECT_GT(status_text_pixels(pictures[1], UNIT_NAMES), 20);
    EXPECT_GT(marker_pixels(pictures[1]), 10);

    // The film holds the player's move through the waypoint, a movement command whose last array (its waypoints)
    // counts two points, and his attack.
    bool attacked = false, moved_through_waypoint = false;
    for (const stored_command &command : commands) {
        if (command.player_index != 0) continue;
        if (command.verb == _command_target) attacked = true;
        // The body ends in the waypoints: a 16-bit count and two 32-bit coordinates each.
        if (command.verb == _command_movement && command.body.size() >= 18) {
            const size_t count_at = command.body.size() - 2 - 2 * 8;
            moved_through_waypoint = moved_through_waypoint || test::be16(command.body, count_at) == 2;
        }
    }
    EXPECT_TRUE(attacked) << verbs_of(commands);
    EXPECT_TRUE(moved_through_waypoint) << verbs_of(commands);
    expect_the_film_replays_in_sync(road);
}

TEST(orders_road, an_archer_sent_by_a_click_to_a_pouch_on_the_ground_walks_to_it_and_takes_it)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    road_game road;
    ASSERT_NO_FATAL_FAILURE(make_road_game(&road));
    // While the hints dialog holds the game, a click takes the archer alone (a soldier in the selection would take
    // nothing: his rod cannot be put away) and a click on the pouch's sprite sends him to it; then the game runs, and
    // he walks the four cells to it before the sides meet.
    const std::vector<test::xvfb_step> orders = test::stretched_for_the_build({
        test::click_at(OWN_ARCHER_X, OWN_ARCHER_Y), test::click_at(POUCH_X, POUCH_Y),
        test::press_key("Print"), // sent, empty-handed
        test::click_at(HINTS_OK_X, HINTS_OK_Y), test::pause_for(8.0),
        test::press_key("Print"), // carrying it
    });
    std::vector<test::screenshot_pixels> pictures;
    std::vector<stored_command> commands;
    ASSERT_NO_FATAL_FAILURE(
        play_orders(road, orders, 60, {"sent_to_the_pouch", "carrying_the_pouch"}, &pictures, &commands));
    // The bar names the archer in both; only once he has taken the pouch does it show the item he carries.
    EXPECT_GT(status_text_pixels(pictures[0], SELECTION_TITLE), 20);
    EXPECT_GT(status_text_pixels(pictures[1], SELECTION_TITLE), 20);
    EXPECT_EQ(carried_item_pixels(pictures[0]), 0);
    EXPECT_GT(carried_item_pixels(pictures[1]), 10);

    // The film holds the pick-up: its record (flags 0, a pad, the object's index and identifier) and the one unit
    // sent; the click on the ground beside no item would have been a move instead.
    int pick_ups = 0;
    for (const stored_command &command : commands) {
        if (command.player_index != 0) continue;
        EXPECT_NE(int(command.verb), int(_command_movement)) << verbs_of(commands);
        if (command.verb != _command_pick_up) continue;
        ++pick_ups;
        ASSERT_EQ(command.body.size(), 8u + 2u + 2u) << verbs_of(commands);
        EXPECT_EQ(test::be16(command.body, 0), 0);
        EXPECT_NE(int16_t(test::be16(command.body, 4)), NONE);
        EXPECT_EQ(test::be16(command.body, 8), 1);
    }
    EXPECT_EQ(pick_ups, 1) << verbs_of(commands);
    expect_the_film_replays_in_sync(road);
}

} // namespace
} // namespace vesk
