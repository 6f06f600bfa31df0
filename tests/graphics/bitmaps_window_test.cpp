// bitmaps_window_test.cpp: the BMP writer end to end: vesk2 under Xvfb writes a screenshot on its key, and the file
// read back has the window's size, the screen's pixel format and its rows stored top row first.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/bmp_reader.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

// The demo folder's program runs OpenGL on Xvfb (Mesa's software renderer), whose frames are read back as 32-bit
// pixels: plain rows with no bit fields.
TEST(bitmaps_window, the_screenshot_key_writes_the_screen_as_a_bmp_file)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    test::temporary_working_folder folder;
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    std::filesystem::remove_all(folder.path() + "/screenshots");

    // F13 by its keycode: the server's keymap has no F13 keysym.
    test::xvfb_program_run run = test::run_program_under_xvfb_pressing(folder.path(), {"191"});
    ASSERT_TRUE(run.result.exited) << run.result.output;
    ASSERT_GT(run.window_width, 0) << run.result.output;
    std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    std::vector<std::string> names = test::list_folder(folder.path() + "/screenshots");
    ASSERT_EQ(names.size(), 1u) << run.result.output << log;
    EXPECT_TRUE(
        std::regex_match(names[0], std::regex("screenshot- \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.bmp")))
        << names[0];

    test::parsed_bmp bmp = test::parse_bmp(test::read_file(folder.path() + "/screenshots/" + names[0]));
    ASSERT_TRUE(bmp.valid) << names[0];
    EXPECT_EQ(bmp.width, run.window_width);
    EXPECT_EQ(bmp.height, -run.window_height); // top row first
    EXPECT_EQ(bmp.bit_count, 32) << log;
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.pixel_offset, 54u); // no masks
    EXPECT_NE(log.find("Saving screenshot to screenshots/" + names[0] + "..."), std::string::npos) << log;
    EXPECT_EQ(bmp.rows.size(), size_t(run.window_height));
}

} // namespace
} // namespace vesk
