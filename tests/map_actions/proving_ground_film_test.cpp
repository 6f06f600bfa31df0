// proving_ground_film_test.cpp: two armies fight on the proving ground under one script action of each band
// procedure for 6000 ticks, two companies under one of each small band's, linked knots and a swap; the film recorded replays in sync
// under "--oos_check", and the replay's log shows the bands at work.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "content/demo_proving_ground.h"
#include "shell/film_fixtures.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class proving_ground : public test::film_folder {};

TEST_F(proving_ground, the_bands_film_replays_in_sync_to_its_end)
{
    fs::copy_file(VESK2_BINARY, folder.path() + "/vesk2");
    fs::create_directories("oos_checker_films");
    const std::vector<film_request> films = {{proving_ground_film_script(), PROVING_GROUND_FILM_NAME}};
    test::child_result recorder = test::run_in_child(
        [&] {
            test::forget_definition_kinds();
            _exit(record_films_in_folder(folder.path(), films, 200) ? 0 : 1);
        },
        220);
    ASSERT_TRUE(recorder.exited && recorder.exit_status == 0) << recorder.output;
    fs::rename(test::film_path(PROVING_GROUND_FILM_NAME), std::string("oos_checker_films/") + PROVING_GROUND_FILM_NAME);
    const std::string film = test::read_file(std::string("oos_checker_films/") + PROVING_GROUND_FILM_NAME);
    ASSERT_GT(film.size(), test::TAG_FILE_HEADER + 12);
    const uint32_t end = test::be32(film, test::TAG_FILE_HEADER + 8);
    EXPECT_GE(end, uint32_t(PROVING_GROUND_FILM_TICKS));

    test::child_result result = test::run_program({folder.path() + "/vesk2", "--oos_check"}, "/",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, 200);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    const std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    EXPECT_NE(log.find("Finished playback after " + std::to_string(end) + " ticks."), std::string::npos)
        << end << "\n"
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << log;
    std::smatch compared;
    ASSERT_TRUE(std::regex_search(log, compared, std::regex("Compared (\\d+) sync checkpoints\\.")));
    EXPECT_GE(std::stoi(compared[1].str()), 20) << "checkpoints all along the 6000 ticks";
    // Each band's own line, as the replay runs the script again.
    for (const char *line :
        {"[plat] <unnamed action>  platoon state set to: march", "[plat] <unnamed action>  platoon state set to: scout",
            "[spup] <unnamed action>  chose threshold #1 (#6 units)", "[legi] <unnamed action>  initialized",
            "got #3"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 20000);
    }
    // The small bands' lines, each as often as the film shows it at least: the two harassers start alike, the
    // suicide units meet the west company, the searchers hunt the unit made invisible.
    const struct {
        const char *line;
        int at_least;
    } small_bands[] = {
        {"[lead] <unnamed action>  Adding centerpoint as new starting waypoint", 1},
        {"[foll] <unnamed action>  too far forward", 1},
        {"[wand] <unnamed action>  succeeded", 1},
        {"[mean] <unnamed action>  #2 meandering monsters active", 1},
        {"[look] <unnamed action>  succeeded", 1},
        {"[sham] <unnamed action>  succeeded", 1},
        {"[girl] <unnamed action>  #1 harassing monsters active", 2},
        {"[ctrl] <unnamed action>  succeeded", 1},
        {"[invi] <unnamed action>  unit 0 set to state moving", 1},
        {"[assa] <unnamed action>  #2 assassin monsters active", 1},
        {"[suic] <unnamed action>  suicide unit #", 1},
        // The linked knots pass their occupants over both ways; the swap runs once.
        {"[knot] <unnamed action>  state set to: teleporting out", 2},
        {"[knot] <unnamed action>  state set to: teleporting in", 2},
        {"[moma] <unnamed action>  succeeded", 1},
    };
    for (const auto &band : small_bands) {
        int seen = 0;
        for (size_t at = log.find(band.line); at != std::string::npos; at = log.find(band.line, at + 1)) ++seen;
        EXPECT_GE(seen, band.at_least) << band.line;
    }
}

// Each contribution keeps to its own identifier range, so that the script's contributions never clash.
TEST(proving_ground_script, each_contribution_keeps_to_its_identifier_range)
{
    const struct {
        proving_ground_contribution contribution;
        int16_t first, last;
    } ranges[] = {{proving_ground_band_actions, 1, 99}, {proving_ground_small_band_actions, 100, 199},
        {proving_ground_world_actions, 200, 299}};
    std::set<int16_t> seen;
    size_t total = 0;
    for (const auto &range : ranges) {
        const std::vector<content_map_action> actions = range.contribution();
        EXPECT_FALSE(actions.empty());
        for (const content_map_action &action : actions) {
            EXPECT_GE(action.identifier, range.first);
            EXPECT_LE(action.identifier, range.last);
            EXPECT_TRUE(seen.insert(action.identifier).second) << action.identifier;
        }
        total += actions.size();
    }
    EXPECT_EQ(proving_ground_actions().size(), total) << "the script is every contribution";
}

} // namespace
} // namespace vesk
