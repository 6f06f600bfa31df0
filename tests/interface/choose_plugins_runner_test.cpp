// choose_plugins_runner_test.cpp: the plugins dialog run by the dialog runner under Xvfb in a copy of the demo folder:
// the move button takes the demo's map-less plugins to the active list, OK hands back that list in load order, and Cancel
// hands back the list as it was; the screenshot passes the loose check.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_reader.h"
#include "support/demo_folder_fixture.h"
#include "support/screenshot_check.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Window coordinates on the menu's 640 x 480 screen, where 'chpl' opens centred at (20, 40).
constexpr int FIRST_INACTIVE_ROW_X = 60, FIRST_INACTIVE_ROW_Y = 76;
constexpr int MOVE_TO_ACTIVE_X = 266, MOVE_TO_ACTIVE_Y = 200;
constexpr int OK_X = 560, OK_Y = 410, CANCEL_X = 470, CANCEL_Y = 410;

class choose_plugins_runner : public test::dialog_runner_folder_fixture {
protected:
    test::xvfb_program_run run(int end_x, int end_y)
    {
        // The first row is moved twice: the second time it is the plugin that followed the first.
        std::vector<test::xvfb_step> steps = {test::pause_for(2.0)};
        for (int move = 0; move < 2; ++move) {
            steps.insert(steps.end(),
                {test::click_at(FIRST_INACTIVE_ROW_X, FIRST_INACTIVE_ROW_Y), test::pause_for(0.6),
                    test::click_at(MOVE_TO_ACTIVE_X, MOVE_TO_ACTIVE_Y), test::pause_for(0.6)});
        }
        steps.insert(steps.end(),
            {test::press_key("Print"), test::pause_for(0.5), test::click_at(end_x, end_y), test::pause_for(0.5)});
        return test::run_program_under_xvfb(game, {"dialog_runner", "plugins"}, steps, 20, "1024x768x24", 120);
    }
};

TEST_F(choose_plugins_runner, moved_plugins_come_back_in_load_order_on_ok_and_not_at_all_on_cancel)
{
    test::xvfb_program_run cancelled = run(CANCEL_X, CANCEL_Y);
    ASSERT_TRUE(cancelled.ended_by_itself) << cancelled.result.output;
    EXPECT_NE(cancelled.result.output.find("plugins closed"), std::string::npos) << cancelled.result.output;
    EXPECT_EQ(cancelled.result.output.find("active:"), std::string::npos) << cancelled.result.output;
    fs::remove_all(game + "/screenshots");

    test::xvfb_program_run accepted = run(OK_X, OK_Y);
    const std::string &output = accepted.result.output;
    ASSERT_TRUE(accepted.ended_by_itself) << output;
    EXPECT_NE(output.find("active: Demo Plugin 01\nactive: Demo Plugin 02\nplugins closed"), std::string::npos)
        << output;

    const std::vector<std::string> shots = test::screenshots_in(game);
    ASSERT_EQ(shots.size(), 1u);
    fs::create_directories(VESK_TEST_OUTPUT_DIR);
    fs::copy_file(shots[0], std::string(VESK_TEST_OUTPUT_DIR) + "/choose_plugins_runner.bmp",
        fs::copy_options::overwrite_existing);
    test::screenshot_pixels picture = test::screenshot_from_bmp(test::parse_bmp(test::read_file(shots[0])));
    EXPECT_EQ(test::loose_screenshot_failure(picture, {}), "") << shots[0];
}

} // namespace
} // namespace vesk
