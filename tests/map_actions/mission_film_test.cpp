// mission_film_test.cpp: the demo folder's two mission films, as its writer records them, replay in sync under
// "--oos_check" in a copy of the folder: each to its recorded end, the one left alone lost by the clock and the one
// marching to the hilltop won there, each ending logged again by the replay, and the enemy's bands at work in both:
// the villagers in each, the lookout, its ambush and the healer where the march meets them, and the world's
// changes in each.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <string>

#include "content/demo_mission.h"
#include "shell/film_fixtures.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

struct mission_film {
    const char *name;
    int32_t ends_after, ends_before; // game ticks
    const char *ending;              // the replay's log line of the script's ending
};

TEST(mission_film, the_demo_folder_s_mission_films_replay_in_sync_to_the_loss_and_the_win)
{
    const int32_t limit = DEMO_MISSION_TIME_LIMIT * DEMO_MISSION_CLOCK_TICKS;
    const mission_film films[] = {
        {DEMO_MISSION_FILM_NAME, limit, limit + DEMO_MISSION_CLOCK_TICKS,
            "@game_time \\d+ \\(1:3\\d\\) ### MA \\[endg\\] loss  team 1 victory \\(endgame_state==#3"},
        {DEMO_MISSION_WIN_FILM_NAME, 0, limit, "### MA \\[endg\\] win  team 0 victory \\(endgame_state==#1"},
    };
    test::temporary_working_folder folder;
    const std::string game = folder.path() + "/game";
    test::child_result written = test::run_program({MAKE_DEMO_DATA_BINARY, game}, folder.path(),
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 120);
    ASSERT_TRUE(written.exited && written.exit_status == 0) << written.output;
    // The check replays these films alone.
    for (const std::string &name : test::list_folder(game + "/oos_checker_films")) {
        if (name != films[0].name && name != films[1].name) fs::remove(game + "/oos_checker_films/" + name);
    }
    std::string ends[std::size(films)];
    for (size_t k = 0; k < std::size(films); ++k) {
        SCOPED_TRACE(films[k].name);
        ASSERT_TRUE(test::file_exists(game + "/recordings/" + films[k].name));
        const std::string film = test::read_file(game + "/oos_checker_films/" + films[k].name);
        ASSERT_GT(film.size(), test::TAG_FILE_HEADER + 12);
        const int32_t end = int32_t(test::be32(film, test::TAG_FILE_HEADER + 8));
        EXPECT_GT(end, films[k].ends_after);
        EXPECT_LT(end, films[k].ends_before);
        ends[k] = std::to_string(end);
    }

    fs::copy_file(VESK2_BINARY, game + "/vesk2");
    test::child_result result = test::run_program({game + "/vesk2", "--oos_check"}, "/",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 90);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    const std::string log = test::read_file(game + "/vesk_log.txt");
    for (size_t k = 0; k < std::size(films); ++k) {
        SCOPED_TRACE(films[k].name);
        EXPECT_NE(log.find("Finished playback after " + ends[k] + " ticks."), std::string::npos) << log;
        EXPECT_TRUE(std::regex_search(log, std::regex(films[k].ending))) << log;
    }
    EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
    // The enemy's platoon draws its state once in each film; the guards' split-up reports its bracket in each.
    const auto count = [&](const std::string &pattern) {
        const std::regex expression(pattern);
        return std::distance(std::sregex_iterator(log.begin(), log.end(), expression), std::sregex_iterator());
    };
    EXPECT_EQ(count("\\[plat\\] slope platoon  platoon state set to: slope patrol"), 2) << log;
    EXPECT_GE(count("\\[spup\\] split the guards  chose threshold #1 \\(#4 units\\)"), 2) << log;
    // The villagers start strolling in each film; only the march passes the lookout, which sends its ambush, and
    // hurts the guards, whom the healer tends.
    EXPECT_EQ(count("\\[mean\\] villagers  #2 meandering monsters active"), 2) << log;
    EXPECT_EQ(count("\\[look\\] lookout  succeeded"), 1) << log;
    EXPECT_EQ(count("\\[suic\\] ambush  #2 suicide monsters active"), 1) << log;
    // The knot brings its first wave in at the start of each film, and the world changes a quarter minute in: the
    // reserve, the veterans, the ford, the rain, the item.
    for (const char *line : {"\\[ctrl\\] reserve  succeeded", "\\[ctrl\\] veteran guards  succeeded",
             "\\[mece\\] marsh ford  Setting terrain cost to 9", "\\[part\\] rain  Switching particle system state",
             "\\[obco\\] hourglass  revealing 1 objects", "\\[knot\\] pool knot  state set to: teleporting in",
             "\\[math\\] knot arrivals  0\\.000000 \\+ 1\\.000000 = 1\\.000000"}) {
        EXPECT_EQ(count(line), 2) << line;
    }
    EXPECT_GE(count("\\[sham\\] healer  succeeded"), 1) << log;
}

} // namespace
} // namespace vesk
