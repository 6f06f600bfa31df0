// render_window_test.cpp: the frame pipeline end to end: vesk2 under Xvfb draws the demo map behind the main menu
// every frame without a failed check, and its screenshot key writes the frame it drew.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_reader.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

TEST(render_window, the_demo_map_is_drawn_behind_the_menu_without_a_failed_check_and_captured_on_the_key)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    test::temporary_working_folder folder;
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    std::filesystem::remove_all(folder.path() + "/screenshots");

    // F13 by its keycode, twice: the frames between them run the whole pipeline.
    test::xvfb_program_run run = test::run_program_under_xvfb_pressing(folder.path(), {"191", "191"});
    ASSERT_TRUE(run.result.exited) << run.result.output;
    std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    EXPECT_NE(log.find("Starting mesh"), std::string::npos) << log;
    for (const char *failed : {"assert:", "vassert:", "vwarn:", "halt", "Out of render memory!"})
        EXPECT_EQ(log.find(failed), std::string::npos) << failed << "\n" << log;

    std::vector<std::string> names = test::list_folder(folder.path() + "/screenshots");
    ASSERT_EQ(names.size(), 2u) << log;
    test::parsed_bmp bmp = test::parse_bmp(test::read_file(folder.path() + "/screenshots/" + names[0]));
    ASSERT_TRUE(bmp.valid) << names[0];
    EXPECT_EQ(bmp.width, run.window_width);
    EXPECT_EQ(bmp.height, -run.window_height);
    EXPECT_EQ(bmp.rows.size(), size_t(run.window_height));
}

} // namespace
} // namespace vesk
