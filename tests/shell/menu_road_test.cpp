// menu_road_test.cpp: the player's road from the main menu, run end to end by real clicks on vesk2 under Xvfb in a
// copy of the demo folder: a new game on the demo valley saved under a name and closed, the save continued at the
// next start, a film replayed to its end, the preferences changed, and Quit. Each dialog's screenshot passes the loose
// check and is kept for the developer to look at.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/keyboard.h"
#include "game/new_game_data.h"
#include "shell/input_definitions.h"
#include "shell/recording.h"
#include "support/bmp_reader.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

struct spot {
    int x, y;
};
// The menu's 640 x 480 window.
constexpr spot MENU_CONTINUE = {320, 182}, MENU_FILMS = {320, 246}, MENU_PREFERENCES = {320, 341},
               MENU_QUIT = {320, 373};
// The load dialog centred there.
constexpr spot LOAD_BUTTON = {505, 394};
// The film manager: "Demo Film 1" (the second row, after "Capture the Flag Film"), and Cancel.
constexpr spot DEMO_FILM_1_ROW = {75, 93}, FILMS_CANCEL = {420, 414};
// The preferences dialog and the key bindings over the menu's screen.
constexpr spot FILTERING_BOX = {90, 102}, CONFIGURE_CONTROLS = {355, 386}, PRF_OK = {430, 422};
constexpr spot FIRST_KEY_FIELD = {170, 36}, KEY_OK = {519, 470};
// The game's 1024 x 768 screen: the hints dialog's OK, the status bar's pause button, the quit dialog's Save Game
// box and Quit, and the save dialog's Save (centred there).
constexpr spot HINTS_OK = {651, 511}, PAUSE_BUTTON = {1000, 22}, QUIT_SAVE_GAME = {403, 393};
constexpr spot QUIT_DIALOG_QUIT = {421, 473}, SAVE_BUTTON = {697, 538};

std::vector<test::xvfb_step> click(spot where, double then)
{
    return {test::click_at(where.x, where.y), test::pause_for(then)};
}
std::vector<test::xvfb_step> screenshot()
{
    return {test::press_key("Print"), test::pause_for(0.5)};
}
std::vector<test::xvfb_step> joined(std::initializer_list<std::vector<test::xvfb_step>> parts)
{
    std::vector<test::xvfb_step> steps;
    for (const auto &part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// What a folder's tag files hold, read through them from inside it.
template <typename reader> bool in_folder_tag_files(const std::string &folder, reader read)
{
    char previous[4096];
    if (!getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0) return false;
    tag_files_initialize();
    bool read_all = tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all) && read();
    tag_files_close();
    return chdir(previous) == 0 && read_all;
}

int32_t first_tag_named(tag group, const char *name)
{
    tag_file_info filter;
    tag_file_info_new(&filter);
    filter.group_tag = group;
    strlcpy(filter.name, name, sizeof(filter.name));
    int32_t index = NONE;
    return tag_file_enumerate(&filter, &index, 1) == 1 ? index : NONE;
}

int count_of(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class menu_road : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb or xdotool is missing";
        game = folder.path() + "/game";
        std::string output;
        ASSERT_TRUE(test::make_demo_folder_with_program(game, &output)) << output;
    }
    std::string log() const { return test::read_file(game + "/vesk_log.txt"); }
    // Each screenshot of the run passes the loose check and is kept as name_N.bmp; the count taken comes back.
    size_t keep_screenshots(const std::string &name)
    {
        size_t n = 0;
        for (const std::string &shot : test::screenshots_in(game)) {
            test::keep_for_the_developer(shot, name + "_" + std::to_string(n++) + ".bmp");
            test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shot)));
            EXPECT_GT(picture.width, 0) << shot;
            EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "") << shot;
        }
        fs::remove_all(game + "/screenshots");
        return n;
    }

    test::temporary_working_folder folder;
    std::string game;
};

// New Game on "85gi", the game saved under a name through the pause button's quit dialog, its Quit back to the menu
// and the menu's Quit; then Continue at the next start loads that save, and closing the window ends the game.
TEST_F(menu_road, a_new_game_on_the_demo_valley_is_saved_and_continued_at_the_next_start)
{
    // The save dialog opens with its proposed name selected in the focused field: typing replaces it.
    test::xvfb_program_run first = test::run_program_under_xvfb(game, {"vesk2"},
        joined({test::steps_to_a_new_game(2, true), {test::pause_for(4.0)}, screenshot(), click(HINTS_OK, 2.0),
            screenshot(), click(PAUSE_BUTTON, 2.5), screenshot(), click(QUIT_SAVE_GAME, 2.5), screenshot(),
            {test::type_text("Road Save")}, screenshot(), click(SAVE_BUTTON, 3.0), screenshot(),
            click(PAUSE_BUTTON, 2.5), click(QUIT_DIALOG_QUIT, 4.0), screenshot(), click(MENU_QUIT, 1.0)}),
        20, "1024x768x24", 150);
    const std::string first_log = log();
    EXPECT_EQ(keep_screenshots("menu_road_new_game"), 8u);
    ASSERT_TRUE(first.ended_by_itself) << first.result.output << first_log;
    EXPECT_EQ(first.exit_status, 0) << first_log;
    EXPECT_NE(first_log.find("Starting mesh \"Demo Valley\""), std::string::npos) << first_log;
    EXPECT_NE(first_log.find("Quitting single player game..."), std::string::npos) << first_log;
    EXPECT_NE(first_log.find("Closing Vesk."), std::string::npos) << first_log;

    new_game_data saved = {};
    int32_t saved_time = NONE;
    ASSERT_TRUE(in_folder_tag_files(game,
        [&] {
            const int32_t save = first_tag_named(SAVED_GAME_GROUP_TAG, "Road Save");
            recording_file_header header;
            if (save == NONE || !read_recording_header_reporting(save, &header)) return false;
            saved = header.game;
            saved_time = header.recording_ending_time;
            return true;
        }))
        << "no save named \"Road Save\"\n"
        << first_log;
    EXPECT_EQ(saved.parameters.type, _game_type_local);
    EXPECT_EQ(saved.parameters.scenario_tag, make_tag("85gi"));
    EXPECT_EQ(saved.player_count, 3);
    EXPECT_STREQ(saved.players[0].appearance.name, "Light");
    EXPECT_GT(saved_time, 0);

    // The next start: Continue, the save (the only one, selected), Load. Closing the window (the signal the window
    // system's close becomes) quits through the trailer state.
    const std::string closing = test::write_signalled_program(game, {}, "TERM", 32);
    test::xvfb_program_run second = test::run_program_under_xvfb(game, {closing},
        joined(
            {{test::pause_for(3.0)}, click(MENU_CONTINUE, 3.0), screenshot(), click(LOAD_BUTTON, 9.0), screenshot()}),
        60, "1024x768x24", 120);
    const std::string second_log = log();
    EXPECT_EQ(keep_screenshots("menu_road_continue"), 2u);
    ASSERT_TRUE(second.ended_by_itself) << second.result.output << second_log;
    EXPECT_EQ(second.exit_status, 0) << second_log;
    // The save's film is replayed at full speed up to its time, then the game goes on from there.
    EXPECT_NE(second_log.find("Loading saved game \"Road Save\""), std::string::npos) << second_log;
    EXPECT_EQ(count_of(second_log, "Starting mesh \"Demo Valley\""), 1) << second_log;
    EXPECT_NE(second_log.find("Closing Vesk."), std::string::npos) << second_log;
}

// The steps that play "Demo Film 1" from the menu at the highest speed and wait for the manager to come back with it:
// the film's statistics are written as it ends, just before the manager opens again.
std::vector<test::xvfb_step> steps_to_the_manager_back(const std::string &game)
{
    return joined({{test::pause_for(3.0)}, click(MENU_FILMS, 3.0), screenshot(),
        {test::double_click_at(DEMO_FILM_1_ROW.x, DEMO_FILM_1_ROW.y), test::pause_for(8.0)}, screenshot(),
        {test::press_key("shift+F2"),
            test::wait_for_file(game + "/recording_stats/Demo Film 1.csv", 60.0 * test::build_slowness()),
            test::pause_for(4.0 * test::build_slowness())},
        screenshot()});
}

// Films: "Demo Film 1" played to its end, the manager back with it selected, its Cancel back to the menu, and the
// menu's Quit ending the program by itself.
TEST_F(menu_road, a_film_plays_to_its_end_and_the_manager_comes_back_and_cancels_to_the_menu)
{
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"},
        joined({steps_to_the_manager_back(game), click(FILMS_CANCEL, 2.0), screenshot(), click(MENU_QUIT, 1.0)}), 20,
        "1024x768x24", 150);
    const std::string text = log();
    EXPECT_EQ(keep_screenshots("menu_road_film"), 4u);
    ASSERT_TRUE(run.ended_by_itself) << run.result.output << text;
    EXPECT_EQ(run.exit_status, 0) << text;
    EXPECT_NE(text.find("Replaying film \"Demo Film 1\""), std::string::npos) << text;
    EXPECT_NE(text.find("Saving film statistics to \"recording_stats/Demo Film 1.csv\""), std::string::npos) << text;
    EXPECT_NE(text.find("Quitting replay..."), std::string::npos) << text;
    // The manager back was shown after the film ended, and the program closed after that.
    EXPECT_LT(text.find("Quitting replay..."), text.rfind("Saving screenshot")) << text;
    EXPECT_LT(text.rfind("Saving screenshot"), text.rfind("Closing Vesk.")) << text;
}

// Writes a script in the folder that starts folder/vesk2, sends it SIGTERM once the mark file appears (the steps make
// it when the dialog is up) and kills it should it still be there 20 s later; the program's own status comes back.
std::string write_program_terminated_at_mark(const std::string &folder, const std::string &mark)
{
    const std::string name = "terminated_vesk2";
    test::write_file(folder + "/" + name,
        "#!/bin/sh\n'" + folder
            + "/vesk2' &\nprogram=$!\n"
              "for i in $(seq 1 900); do [ -e '"
            + mark
            + "' ] && break; sleep 0.2; done\n"
              "kill -TERM $program\n"
              "for i in $(seq 1 100); do kill -0 $program 2>/dev/null || break; sleep 0.2; done\n"
              "kill -KILL $program 2>/dev/null\n"
              "wait $program\n");
    fs::permissions(folder + "/" + name, fs::perms::owner_all);
    return name;
}

// The window closed (SIGTERM, which SDL turns into a quit) while a modal dialog runs: the film manager opened from
// the menu, and the manager come back after a film, whose run is nested in the state machine's own change of state.
// Either way the program ends promptly by itself through the trailer state, with status 0.
TEST_F(menu_road, closing_the_window_over_the_film_manager_ends_the_program)
{
    struct dialog_case {
        const char *name;
        const char *screenshots;
        std::vector<test::xvfb_step> steps;
    };
    const std::string mark = game + "/dialog_is_up";
    const dialog_case cases[] = {
        {"opened from the menu", "menu_road_closing_manager",
            joined({{test::pause_for(3.0)}, click(MENU_FILMS, 3.0), screenshot()})},
        {"back after a film", "menu_road_closing_manager_back", steps_to_the_manager_back(game)},
    };
    for (const dialog_case &row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove(mark);
        fs::remove(game + "/vesk_log.txt");
        const std::string program = write_program_terminated_at_mark(game, mark);
        test::xvfb_program_run run = test::run_program_under_xvfb(game, {program},
            joined({row.steps, {test::touch_file(mark)}}), 30, "1024x768x24", 150);
        const std::string text = log();
        EXPECT_GT(keep_screenshots(row.screenshots), 0u);
        ASSERT_TRUE(run.ended_by_itself) << run.result.output << text;
        EXPECT_EQ(run.exit_status, 0) << text;
        EXPECT_NE(text.find("Closing Vesk."), std::string::npos) << text;
    }
}

// Preferences: the filtering box and a new key for the first slot, both OKed and kept; Quit ends the program by
// itself.
TEST_F(menu_road, the_preferences_changed_from_the_menu_are_kept_and_quit_ends_the_program)
{
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"},
        joined({{test::pause_for(3.0)}, click(MENU_PREFERENCES, 2.0), click(FILTERING_BOX, 0.8), screenshot(),
            click(CONFIGURE_CONTROLS, 1.5), click(FIRST_KEY_FIELD, 0.6), {test::press_key("k"), test::pause_for(0.5)},
            screenshot(), click(KEY_OK, 1.5), click(PRF_OK, 2.0), screenshot(), click(MENU_QUIT, 1.0)}),
        20, "1024x768x24", 120);
    const std::string text = log();
    EXPECT_EQ(keep_screenshots("menu_road_preferences"), 3u);
    ASSERT_TRUE(run.ended_by_itself) << run.result.output << text;
    EXPECT_EQ(run.exit_status, 0) << text;
    EXPECT_NE(text.find("Closing Vesk."), std::string::npos) << text;

    std::vector<byte> input;
    ASSERT_TRUE(in_folder_tag_files(game, [&] {
        const int32_t index = tag_file_open(PREFERENCES_GROUP_TAG, string_to_tag(INPUT_PREFERENCES_NAME));
        if (index == NONE) return false;
        input.resize(size_t(tag_file_get_header_data_size(index)));
        return tag_file_read(index, 0, int32_t(input.size()), input.data());
    })) << text;
    ASSERT_EQ(input.size(), 2748u);
    auto big_endian_16 = [&](size_t offset) { return int16_t(uint16_t(input.at(offset) << 8 | input.at(offset + 1))); };
    const int selected = big_endian_16(0);
    ASSERT_GE(selected, 0);
    ASSERT_LT(selected, 5);
    // The first configurable slot (8) of the selected set: its key code.
    EXPECT_EQ(big_endian_16(8 + size_t(selected) * 528 + 96 + 8 * 8 + 2), _key_k) << text;
}

} // namespace
} // namespace vesk
