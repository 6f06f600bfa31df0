// mission_film_test.cpp: the demo folder's mission film, as its writer records it, replays in sync under
// "--oos_check" in a copy of the folder: to its recorded end, with the script's loss logged again by the replay.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "content/demo_mission.h"
#include "shell/film_fixtures.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(mission_film, the_demo_folder_s_mission_film_replays_in_sync_to_the_loss)
{
    test::temporary_working_folder folder;
    const std::string game = folder.path() + "/game";
    test::child_result written = test::run_program({MAKE_DEMO_DATA_BINARY, game}, folder.path(),
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 120);
    ASSERT_TRUE(written.exited && written.exit_status == 0) << written.output;
    const std::string film_name = DEMO_MISSION_FILM_NAME;
    ASSERT_TRUE(test::file_exists(game + "/recordings/" + film_name));
    // The check replays this film alone.
    for (const std::string &name : test::list_folder(game + "/oos_checker_films")) {
        if (name != film_name) fs::remove(game + "/oos_checker_films/" + name);
    }
    const std::string film = test::read_file(game + "/oos_checker_films/" + film_name);
    ASSERT_GT(film.size(), test::TAG_FILE_HEADER + 12);
    const int32_t end = int32_t(test::be32(film, test::TAG_FILE_HEADER + 8));
    EXPECT_GT(end, DEMO_MISSION_TIME_LIMIT * DEMO_MISSION_CLOCK_TICKS);
    EXPECT_LT(end, (DEMO_MISSION_TIME_LIMIT + 1) * DEMO_MISSION_CLOCK_TICKS);

    fs::copy_file(VESK2_BINARY, game + "/vesk2");
    test::child_result result = test::run_program({game + "/vesk2", "--oos_check"}, "/",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 90);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    const std::string log = test::read_file(game + "/vesk_log.txt");
    EXPECT_NE(log.find("Finished playback after " + std::to_string(end) + " ticks."), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log,
        std::regex("@game_time \\d+ \\(1:3\\d\\) ### MA \\[endg\\] loss  team 1 "
                   "victory \\(endgame_state==#")))
        << log;
    EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
}

} // namespace
} // namespace vesk
