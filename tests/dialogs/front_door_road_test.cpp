// front_door_road_test.cpp: a single-player game started by the program under Xvfb through the real new game dialog
// (the demo plugin's mapset and back, the demo valley, a difficulty, a map-less plugin moved to the active list in the
// plugins dialog), played a little and quit, and its film then saved from the film manager under a typed name: the
// film holds the difficulty and the plugin, and is the one film of that name.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "shell/recording.h"
#include "support/big_endian.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Window coordinates on the menu's 640 x 480 screen, as the demo layouts place the dialogs there.
struct spot {
    int x, y;
};
constexpr spot NEW_GAME = {320, 150}, FILMS = {320, 246}, MENU_QUIT = {320, 373};
constexpr spot BASE_MAPSET = {100, 77}, DEMO_SOLO_MAPS = {100, 85}, DEMO_VALLEY = {300, 71}, HEROIC = {470, 79};
constexpr spot PLUGINS = {110, 434}, NEW_GAME_OK = {545, 433};
constexpr spot FIRST_INACTIVE_PLUGIN = {60, 76}, MOVE_TO_ACTIVE = {266, 200}, PLUGINS_OK = {560, 410};
// In the game's 1024 x 768 window: the hints' OK, then the quit dialog's Quit.
constexpr spot HINTS_OK = {651, 511}, GAME_QUIT = {421, 473};
// The film manager, and the name picker over it.
constexpr spot SAVE_LAST_FILM = {105, 359}, PICKER_SAVE = {445, 365}, FILMS_CANCEL = {410, 413};
constexpr int16_t HEROIC_LEVEL = 3;
constexpr char FILM_NAME[] = "River Crossing";

std::vector<test::xvfb_step> click(spot where, double then)
{
    return {test::click_at(where.x, where.y), test::pause_for(then)};
}

std::vector<test::xvfb_step> joined(std::initializer_list<std::vector<test::xvfb_step>> parts)
{
    std::vector<test::xvfb_step> steps;
    for (const auto &part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// The films of the folder named so, each as its header's bytes (stored big-endian), read through its tag files.
std::vector<std::vector<byte>> film_headers_named(const std::string &folder, const char *name)
{
    char previous[4096];
    std::vector<std::vector<byte>> headers;
    if (!getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0) return headers;
    tag_files_initialize();
    if (tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) {
        std::vector<int32_t> indexes(MAXIMUM_REPLAYS);
        const int32_t count = tag_file_get_headers(RECORDING_GROUP_TAG, indexes.data());
        for (int32_t i = 0; i < count && i < MAXIMUM_REPLAYS; ++i) {
            const char *film = tag_file_name_get(indexes[size_t(i)]);
            if (!film || strcmp(film, name) != 0) continue;
            std::vector<byte> header(RECORDING_FILE_HEADER_SIZE);
            if (tag_file_read(indexes[size_t(i)], 0, RECORDING_FILE_HEADER_SIZE, header.data()))
                headers.push_back(header);
        }
    }
    tag_files_close();
    if (chdir(previous) != 0) headers.clear();
    return headers;
}

using front_door_road = test::demo_program_fixture;

TEST_F(front_door_road, a_game_through_the_new_game_dialog_and_its_film_saved_under_a_typed_name)
{
    const std::vector<test::xvfb_step> steps = joined({{test::pause_for(3.0)}, click(NEW_GAME, 3.0),
        click(DEMO_SOLO_MAPS, 1.0), {test::press_key("Print")}, click(BASE_MAPSET, 1.0), click(DEMO_VALLEY, 0.6),
        click(HEROIC, 0.6), click(PLUGINS, 2.0), click(FIRST_INACTIVE_PLUGIN, 0.6), click(MOVE_TO_ACTIVE, 0.6),
        {test::press_key("Print")}, click(PLUGINS_OK, 1.5), {test::press_key("Print")},
        // The map loads behind its progress bar; its first tick opens the hints.
        click(NEW_GAME_OK, 8.0), click(HINTS_OK, 3.0), {test::press_key("Escape")}, click(GAME_QUIT, 4.0),
        click(FILMS, 3.0), click(SAVE_LAST_FILM, 2.0), {test::type_text(FILM_NAME), test::press_key("Print")},
        click(PICKER_SAVE, 2.0), {test::press_key("Print")}, click(FILMS_CANCEL, 2.0), click(MENU_QUIT, 1.0)});
    test::xvfb_program_run run = test::run_program_under_xvfb(game, {"vesk2"}, steps, 10, "1024x768x24", 150);
    const std::string log = test::read_file(game + "/vesk_log.txt");
    ASSERT_TRUE(run.result.exited) << run.result.output;
    EXPECT_TRUE(run.ended_by_itself) << run.result.output << log;

    int n = 0;
    for (const std::string &shot : test::screenshots_in(game)) {
        test::keep_for_the_developer(shot, "front_door_road_" + std::to_string(n++) + ".bmp");
        test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shot)));
        EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "") << shot;
    }
    EXPECT_EQ(n, 5) << log;

    const size_t start = log.find("Starting mesh \"Demo Valley\" with 1 plugin...\n");
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(log.find("\tDemo Plugin 01\n", start), std::string::npos) << log;
    const std::vector<std::vector<byte>> films = film_headers_named(game, FILM_NAME);
    ASSERT_EQ(films.size(), 1u) << log;
    const std::vector<byte> &header = films[0];
    // The game record follows the header's ten fields; its parameters begin with the type, scoring, option flags,
    // time limit and map.
    constexpr size_t GAME = 36, DIFFICULTY = GAME + 16, PLUGIN_COUNT = GAME + 42, PLUGIN_DATA = GAME + 44;
    EXPECT_EQ(int16_t(test::get_be16(header, DIFFICULTY)), HEROIC_LEVEL);
    EXPECT_EQ(int16_t(test::get_be16(header, PLUGIN_COUNT)), 1);
    const std::string plugins(reinterpret_cast<const char *>(header.data() + PLUGIN_DATA), NEW_GAME_PLUGIN_DATA_SIZE);
    EXPECT_NE(plugins.find("Demo Plugin 01"), std::string::npos);
}

} // namespace
} // namespace vesk
