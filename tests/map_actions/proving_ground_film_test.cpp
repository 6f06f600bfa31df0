// proving_ground_film_test.cpp: two armies fight on the proving ground under one script action of each band
// procedure for 6000 ticks; the film recorded replays in sync under "--oos_check", and the replay's log shows the
// bands at work.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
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
}

} // namespace
} // namespace vesk
