// film_statistics_test.cpp: replaying films with "--oos_check" writes the statistics of each film whose game ends
// into "recording_stats": a short film whose player quits writes its golden file byte for byte, and every film of
// the demo folder writes its own while the replays stay in sync.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/film_endings.h"
#include "shell/film_fixtures.h"
#include "support/test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

inline constexpr int CHECK_TIMEOUT_SECONDS = 120;

test::child_result run_check(const std::string &game_folder)
{
    return test::run_program({game_folder + "/vesk2", "--oos_check"}, "/",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, CHECK_TIMEOUT_SECONDS);
}

class film_statistics_replay : public test::film_folder {};

TEST_F(film_statistics_replay, a_film_whose_player_quits_writes_the_golden_statistics_when_replayed)
{
    // Five ticks of the demo game with no orders: no unit has struck yet, so the file holds the settings, the teams
    // and the players with no fight in them, and no change of the fight's rules changes it.
    film_script script = make_film_script(5, 21);
    script.orders.clear();
    script.marches.clear();
    end_film_by_quitting(&script);
    test::child_result recorder = test::run_in_child(
        [&] {
            test::forget_definition_kinds();
            _exit(record_films_in_folder(folder.path(), {{script, "Quitting Film"}}, 90) ? 0 : 1);
        },
        100);
    ASSERT_TRUE(recorder.exited && recorder.exit_status == 0) << recorder.output;
    fs::copy_file(VESK2_BINARY, folder.path() + "/vesk2");
    fs::create_directories("oos_checker_films");
    fs::rename(test::film_path("Quitting Film"), "oos_checker_films/Quitting Film");

    // Without the folder nothing is written.
    test::child_result result = run_check(folder.path());
    ASSERT_TRUE(result.exited && result.exit_status == 1) << result.output;
    EXPECT_FALSE(fs::exists("recording_stats"));

    ASSERT_EQ(mkdir("recording_stats", 0755), 0);
    result = run_check(folder.path());
    ASSERT_TRUE(result.exited && result.exit_status == 1) << result.output;
    const std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    EXPECT_NE(log.find("Saving film statistics to \"recording_stats/Quitting Film.csv\" ..."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
    const std::string golden = test::read_file(std::string(VESK_SOURCE_DIR) + "/tests/shell/golden/quitting_film.csv");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(test::read_file("recording_stats/Quitting Film.csv"), golden);
}

TEST(film_statistics_demo_folder, replaying_the_demo_films_writes_the_statistics_of_each_in_sync)
{
    test::temporary_working_folder folder;
    const std::string game = folder.path() + "/game";
    test::child_result made = test::run_program({MAKE_DEMO_DATA_BINARY, game}, "/", {}, 300);
    ASSERT_TRUE(made.exited && made.exit_status == 0) << made.output;
    fs::copy_file(VESK2_BINARY, game + "/vesk2");
    ASSERT_TRUE(fs::is_directory(game + "/recording_stats"));

    test::child_result result = run_check(game);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    const std::string log = test::read_file(game + "/vesk_log.txt");
    EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
    std::vector<std::string> films;
    for (const fs::directory_entry &entry : fs::directory_iterator(game + "/oos_checker_films"))
        films.push_back(entry.path().filename().string());
    ASSERT_FALSE(films.empty());
    for (const std::string &film : films) {
        SCOPED_TRACE(film);
        const std::string text = test::read_file(game + "/recording_stats/" + film + ".csv");
        EXPECT_EQ(text.rfind("Map,", 0), 0u) << text;
        for (const char *header : {"\nTeam,Place,Name,Score,Captain Player,Numbered Flags,", "\nPlayer,Team,Name,"})
            EXPECT_NE(text.find(header), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    }
}

} // namespace
} // namespace vesk
