// cutscenes_test.cpp: with no movie format every look-up answers no movie, and every caller goes on without one.

#include <gtest/gtest.h>

#include <string>

#include "foundation/files.h"
#include "shell/cutscenes.h"
#include "shell/shell_fixtures.h"
#include "shell/vesk.h"

namespace vesk {
namespace {

// Results are pushed into the same list that collects the shell's traced calls, so one exact
// comparison covers both the answers and their order.
TEST_F(started_shell, no_cutscene_is_ever_found_or_played)
{
    // A file under the intro's name exists, so the misses below can't be put down to an empty
    // folder.
    test::write_file("cutscenes/prologue.smk", "a movie no format can play");
    std::vector<std::string> calls = traced([] {
        file_reference file;
        int16_t format_index = 0;
        char name[INTRO_CUTSCENE_NAME_SIZE];
        strlcpy(name, INTRO_CUTSCENE_NAME, sizeof(name));
        test::traced_calls.push_back(find_cutscene(&file, name, &format_index) ? "found" : "not found");
        // The name is recorded after the look-up to show that the caller's buffer still reads
        // "prologue".
        test::traced_calls.push_back(name);
        // The format index is optional: passing null must give the same answer.
        test::traced_calls.push_back(find_cutscene(&file, name, nullptr) ? "found" : "not found");
        test::traced_calls.push_back(found_cutscene(name) ? "found" : "not found");
        test::traced_calls.push_back(display_cutscene(INTRO_CUTSCENE_NAME) ? "played" : "not played");
        test::traced_calls.push_back(INTRO_CUTSCENE_NAME);
        game_.state = _game_state_displaying_mesh_epilogue;
        // A real cutscene, none at all and an index with no meaning: all three must come back as
        // not played, and 7 is also named in the log.
        for (int16_t which : {int16_t(_cutscene_postgame_success), int16_t(NONE), int16_t(7)}) {
            test::traced_calls.push_back(display_mesh_cutscene(make_tag("mesh"), which) ? "played" : "not played");
        }
        test::traced_calls.push_back("state " + std::to_string(game_.state));
    });
    // Ten entries for ten pushes: any call traced in between would add an entry and fail this.
    EXPECT_EQ(calls,
        (std::vector<std::string>{"not found", "prologue", "not found", "not found", "not played", "prologue",
            "not played", "not played", "not played", "state 11"}));
    std::string log = test::read_file("vesk_log.txt");
    EXPECT_NE(log.find("Warning: Unable to find cutscene 'prologue'."), std::string::npos) << log;
    EXPECT_NE(log.find("What is cutscene 7?"), std::string::npos) << log;
}

} // namespace
} // namespace vesk
