// bars_road_test.cpp: single-player games on the demo valley started from the menu under Xvfb: both bars show and
// their keys hide them, Tab the map, Escape opens the quit dialog; the keys and the control bar give their orders
// (the film holds them), a preset stored by holding the preset key with 3 is recalled by tapping it, and the game's
// own film, replayed, fills the preset with the same units.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/new_game_data.h"
#include "interface/selection.h"
#include "interface/selection_private.h"
#include "shell/film_fixtures.h"
#include "shell/vesk.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/preset_films.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "units/players.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The game's window is the screen, 1024 x 768; the bars' written heights.
constexpr int SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;
constexpr int STATUS_HEIGHT = 48, CONTROL_HEIGHT = 32;
constexpr int STOP_X = 119, STOP_Y = 752;         // the control bar's first command button, centred at 1024
constexpr int HINTS_OK_X = 651, HINTS_OK_Y = 511; // the hints dialog over the game's start
constexpr int QUIT_X = 421, QUIT_Y = 473;         // the quit dialog's Quit

struct film_command {
    int8_t verb;
    int16_t type; // the general order, or the preset's index
    int16_t units;
    int32_t time;
};

// The general-order and preset commands of a film file, in order: each body starts with its flags and its type
// (or the preset's index), then the count of its units.
std::vector<film_command> film_commands(const std::string &file)
{
    const std::string bytes = test::read_file(file);
    std::vector<film_command> commands;
    if (bytes.size() < test::TAG_FILE_HEADER) return commands;
    for (const test::stored_block &block : test::film_blocks(bytes.substr(test::TAG_FILE_HEADER))) {
        for (const std::string &command : block.commands) {
            const int8_t verb = int8_t(command[2]);
            if ((verb != _command_general && verb != _command_preset_selection) || command.size() < 14) continue;
            commands.push_back({verb, int16_t(test::be16(command, 10)), int16_t(test::be16(command, 12)),
                int32_t(test::be32(command, 4))});
        }
    }
    return commands;
}

// The game's film replayed in the working folder up to this tick (or its end): each preset it filled as
// "preset: units own" (own when every unit is the film's local player's).
int32_t replay_until_tick = 0;
std::string replayed_presets()
{
    const int32_t index = test::film_tag_index("Last Recording");
    new_game_data *data = &main_globals.new_game_data;
    if (index == NONE || !enter_replay_immediately(tag_file_get_header_subgroup(index), data))
        return "the film did not start";
    dispose_vesk_from_old_map();
    if (!initialize_vesk_for_new_map(data, true)) return "the film's game did not start";
    test::run_game_ticks(replay_until_tick, true);
    std::string text;
    for (const test::filled_preset &preset : test::filled_presets()) {
        bool own = true;
        for (int16_t unit : preset.units) {
            const monster_data *monster = try_and_get_monster_data(unit);
            own &= monster && monster->owner_player_index == local_player_index();
        }
        text += std::to_string(preset.preset) + ": " + std::to_string(preset.units.size()) + (own ? " own" : " not own")
            + "\n";
    }
    if (game_.flags & _game_is_out_of_sync_flag) text += "out of sync\n";
    dispose_vesk_from_old_map();
    return text;
}

test::screenshot_pixels picture_of(const std::string &file)
{
    return test::screenshot_from_bmp(test::parse_bmp(test::read_file(file)));
}

// The pixels of a strip of rows that two pictures share, as a fraction of the strip.
double same_fraction(const test::screenshot_pixels &a, const test::screenshot_pixels &b, int top, int bottom,
    int left = 0, int right = SCREEN_WIDTH)
{
    int same = 0, all = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x, ++all) same += a.at(x, y) == b.at(x, y);
    }
    return all ? double(same) / all : 0;
}

// The status bar's texts: its left part, where the selection's name or the game's scoring is written.
bool same_status_texts(const test::screenshot_pixels &a, const test::screenshot_pixels &b)
{
    return same_fraction(a, b, 0, STATUS_HEIGHT - 8, 0, 600) == 1.0;
}

// The overhead map's frame of the camera, drawn in yellow in the screen's top-right corner.
int yellow_in_the_map_corner(const test::screenshot_pixels &picture)
{
    int yellow = 0;
    for (int y = STATUS_HEIGHT; y < STATUS_HEIGHT + 160; ++y) {
        for (int x = SCREEN_WIDTH - 160; x < SCREEN_WIDTH; ++x) {
            const test::rgb8 &p = picture.at(x, y);
            yellow += p.red > 200 && p.green > 200 && p.blue < 90;
        }
    }
    return yellow;
}

// White pixels where the console's popup is written, above the middle of the 3D view.
int white_in_the_popup_band(const test::screenshot_pixels &picture)
{
    int white = 0;
    for (int y = 240; y < 280; ++y) {
        for (int x = 380; x < 660; ++x) white += picture.at(x, y) == test::rgb8{255, 255, 255};
    }
    return white;
}

std::vector<test::xvfb_step> joined(std::initializer_list<std::vector<test::xvfb_step>> parts)
{
    std::vector<test::xvfb_step> steps;
    for (const auto &part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// A single-player game on the demo valley, started from the menu, the steps played after the hints dialog is
// closed; the screenshots they take (each checked loosely) and the game's log.
class bars_road : public test::demo_program_fixture {
protected:
    void play(const std::vector<test::xvfb_step> &steps, size_t expected_shots)
    {
        const test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"},
            joined(
                {test::steps_to_a_new_game(2), {test::click_at(HINTS_OK_X, HINTS_OK_Y), test::pause_for(1.0)}, steps}),
            5, "1024x768x24", 110);
        log = test::read_file(game + "/vesk_log.txt");
        ASSERT_GT(run.window_width, 0) << run.result.output;
        const std::vector<std::string> files = test::screenshots_in(game);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (size_t i = 0; i < files.size(); ++i)
            test::keep_for_the_developer(files[i], name + "_" + std::to_string(i) + ".bmp");
        ASSERT_EQ(files.size(), expected_shots) << log;
        for (const std::string &file : files) {
            shots.push_back(picture_of(file));
            ASSERT_EQ(shots.back().width, SCREEN_WIDTH) << file;
            ASSERT_EQ(shots.back().height, SCREEN_HEIGHT) << file;
            EXPECT_EQ(test::loose_screenshot_failure(shots.back(), {}), "") << file;
        }
    }
    std::string log;
    std::vector<test::screenshot_pixels> shots;
};

const test::xvfb_step print = test::press_key("Print");

TEST_F(bars_road, both_bars_show_and_their_keys_hide_them_the_map_and_open_the_quit_dialog)
{
    using namespace test;
    enum { nothing_selected, all_selected, map_hidden, status_bar_hidden, control_bar_hidden, quit_dialog, count };
    // Select all; Tab hides the map; F6 the status bar, shift+F6 the control bar, each shown again (the next
    // picture); Escape opens the quit dialog, whose Quit ends the game.
    ASSERT_NO_FATAL_FAILURE(play({print, press_key("Return"), print, press_key("Tab"), print, press_key("F6"), print,
                                     press_key("F6"), press_key("shift+F6"), print, press_key("shift+F6"),
                                     press_key("Escape"), print, click_at(QUIT_X, QUIT_Y), pause_for(2.0)},
        count));
    const std::vector<screenshot_pixels> &p = shots;
    // Selecting all names the units where the scoring was.
    EXPECT_FALSE(same_status_texts(p[nothing_selected], p[all_selected]));
    EXPECT_GT(yellow_in_the_map_corner(p[all_selected]), 20);
    EXPECT_EQ(yellow_in_the_map_corner(p[map_hidden]), 0);
    // The bar's background between its texts and its buttons is the same wherever the bar shows (a long line of
    // names may reach into it).
    EXPECT_LT(same_fraction(p[map_hidden], p[status_bar_hidden], 0, STATUS_HEIGHT, 600, 860), 0.5);
    EXPECT_GT(same_fraction(p[map_hidden], p[control_bar_hidden], 0, STATUS_HEIGHT, 600, 860), 0.95);
    const int control_top = SCREEN_HEIGHT - CONTROL_HEIGHT;
    EXPECT_LT(same_fraction(p[status_bar_hidden], p[control_bar_hidden], control_top, SCREEN_HEIGHT), 0.5);
    EXPECT_GT(same_fraction(p[status_bar_hidden], p[quit_dialog], control_top, SCREEN_HEIGHT), 0.95);
    // The quit dialog over the middle of the view, where the ground stood still before; its Quit left the game.
    EXPECT_LT(same_fraction(p[control_bar_hidden], p[quit_dialog], 270, 500, 370, 655), 0.5);
    EXPECT_NE(log.find("Quitting single player game"), std::string::npos) << log;
}

TEST_F(bars_road, orders_and_a_preset_go_into_the_film_and_its_replay_fills_the_preset)
{
    using namespace test;
    enum { nothing_selected, all_selected, storing, none_again, recalled, count };
    // Select all; orders at once, before the fight thins them out: Stop on the control bar, scatter and stop by
    // key. The preset key held with 3 stores them, the popup up; select all again selects none; a tap of the preset
    // key with 3 brings them back. The quit dialog's Quit ends the game and its film.
    ASSERT_NO_FATAL_FAILURE(
        play({print, press_key("Return"), print, click_at(STOP_X, STOP_Y), press_key("b"), press_key("space"),
                 hold_key_down("Alt_L 3"), pause_for(0.5), press_key("Print"), release_key("Alt_L 3"), pause_for(1.0),
                 press_key("Return"), pause_for(0.5), print, press_key("alt+3"), print, press_key("Escape"),
                 click_at(QUIT_X, QUIT_Y), pause_for(3.0)},
            count));
    const std::vector<screenshot_pixels> &p = shots;
    // Selecting none brings the scoring back, and the preset brings units back (which of them are still alive
    // depends on the fight).
    EXPECT_FALSE(same_status_texts(p[nothing_selected], p[all_selected]));
    EXPECT_TRUE(same_status_texts(p[nothing_selected], p[none_again]));
    EXPECT_FALSE(same_status_texts(p[nothing_selected], p[recalled]));
    // The popup of the stored preset, white on its dark box, over the middle of the view while the key is held.
    EXPECT_GT(white_in_the_popup_band(p[storing]), 100);
    EXPECT_LT(white_in_the_popup_band(p[all_selected]), 20);

    // The film: stop (the button), scatter and stop (the keys) for the units selected, then the preset stored with
    // those still alive (index 2 for the key 3).
    const std::vector<film_command> commands = film_commands(game + "/recordings/Last Recording");
    ASSERT_EQ(commands.size(), 4u) << log;
    struct expected {
        int8_t verb;
        int16_t type;
    };
    const expected in_order[] = {{_command_general, _command_general_stop},
        {_command_general, _command_general_scatter}, {_command_general, _command_general_stop},
        {_command_preset_selection, 2}};
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "command " << i);
        EXPECT_EQ(commands[i].verb, in_order[i].verb);
        EXPECT_EQ(commands[i].type, in_order[i].type);
        EXPECT_GT(commands[i].units, 0);
        EXPECT_LE(commands[i].units, commands[0].units);
        EXPECT_GE(commands[i].time, i > 0 ? commands[i - 1].time : 0);
    }
    const int16_t units = commands[3].units;

    // The film replayed in a fresh process fills preset 2, and no other, with the local player's units of the
    // command, read just after its tick. The fight is on by then: a unit of the command that has died leaves the
    // preset (its exact units are compared in the in-process test of preset films).
    replay_until_tick = commands[3].time + 1;
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    const std::string replayed = test::in_started_shell(replayed_presets, 120);
    fs::current_path(previous);
    int replayed_units = 0;
    ASSERT_EQ(sscanf(replayed.c_str(), "2: %d own\n", &replayed_units), 1) << replayed;
    EXPECT_EQ(replayed, "2: " + std::to_string(replayed_units) + " own\n");
    EXPECT_LE(replayed_units, units);
    EXPECT_GE(replayed_units, units - 2);
}

} // namespace
} // namespace vesk
