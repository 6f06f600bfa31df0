// game_parameters_runner_test.cpp: the network game parameters dialog run whole by the dialog runner under Xvfb in a
// copy of the demo folder with a plugin of network maps: a click on an option and OK hand back the game with it,
// Cancel hands back the game as it was; the screenshots are kept and pass the loose check.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/chooser_maps_writer.h"
#include "content/content_writer.h"
#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Window coordinates on the menu's 640 x 480 screen, where '!ngp' fills it.
constexpr int ALLIANCES_X = 300, ALLIANCES_Y = 405;
constexpr int OK_X = 585, OK_Y = 463, CANCEL_X = 485, CANCEL_Y = 463;

class game_parameters_runner : public test::dialog_runner_folder_fixture {
protected:
    void prepare_folder() override
    {
        file_reference file = content_file_reference("game/plugins", "Runner Network Maps");
        ASSERT_TRUE(write_content_monolithic_file(&file,
            chooser_maps_file(_tag_file_type_plugin,
                {{make_tag("rn1m"), "crossing", "Crossing", MULTIPLAYER_MAP_FLAGS | 0x1 | 0x4}})));
    }
    test::xvfb_program_run run(int end_x, int end_y)
    {
        std::vector<test::xvfb_step> steps = {test::pause_for(2.5), test::press_key("Print"), test::pause_for(0.5),
            test::click_at(ALLIANCES_X, ALLIANCES_Y), test::pause_for(1.0), test::press_key("Print"),
            test::pause_for(0.5), test::click_at(end_x, end_y), test::pause_for(0.5)};
        return test::run_program_under_xvfb(game, {"dialog_runner", "parameters", "Runner Network Maps"}, steps, 20,
            "1024x768x24", 120);
    }
};

TEST_F(game_parameters_runner, an_option_clicked_comes_back_on_ok_and_not_on_cancel)
{
    test::xvfb_program_run cancelled = run(CANCEL_X, CANCEL_Y);
    ASSERT_TRUE(cancelled.ended_by_itself) << cancelled.result.output;
    for (const char *part :
        {"parameters cancelled: name \"Runner game\"", "scoring 0 time 18000 planning 0 options 00000000"}) {
        EXPECT_NE(cancelled.result.output.find(part), std::string::npos) << cancelled.result.output;
    }
    fs::remove_all(game + "/screenshots");

    test::xvfb_program_run accepted = run(OK_X, OK_Y);
    const std::string &output = accepted.result.output;
    ASSERT_TRUE(accepted.ended_by_itself) << output;
    // Alliances (0x2000) as clicked, limited visibility (4) always; the map is the mapset's only one.
    EXPECT_NE(output.find("parameters accepted: name \"Runner game\" map rn1m"), std::string::npos) << output;
    const size_t options = output.find("options ");
    ASSERT_NE(options, std::string::npos) << output;
    const unsigned flags = unsigned(std::stoul(output.substr(options + 8, 8), nullptr, 16));
    EXPECT_EQ(flags & 0x2004u, 0x2004u) << output;

    const std::vector<std::string> shots = test::screenshots_in(game);
    ASSERT_EQ(shots.size(), 2u);
    for (size_t i = 0; i < shots.size(); ++i) {
        test::keep_for_the_developer(shots[i], "game_parameters_runner_" + std::to_string(i) + ".bmp");
        test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[i])));
        EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "") << shots[i];
    }
}

} // namespace
} // namespace vesk
