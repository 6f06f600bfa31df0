// render_window_test.cpp: the frame pipeline end to end: vesk2 under Xvfb draws the demo map in a film started from
// the main menu every frame without a failed check, and its screenshot key writes the frame it drew; with OpenGL
// preferred the menu still draws on the software screen, the only one that draws dialogs.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/linux_utilities.h"
#include "foundation/tag_files.h"
#include "render/hardware_rasterizers.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "support/bmp_reader.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

// The screenshot key's files: as many as it was pressed, the first a top-down BMP of the window's size when the key
// was pressed (a film sets its own screen size).
void expect_screenshots_of_the_window(const std::string &folder, int width, int height, size_t count,
    const std::string &log)
{
    std::vector<std::string> names = test::list_folder(folder + "/screenshots");
    ASSERT_EQ(names.size(), count) << log;
    test::parsed_bmp bmp = test::parse_bmp(test::read_file(folder + "/screenshots/" + names[0]));
    ASSERT_TRUE(bmp.valid) << names[0];
    ASSERT_GT(width, 0);
    EXPECT_EQ(bmp.width, width);
    EXPECT_EQ(bmp.height, -height);
    EXPECT_EQ(bmp.rows.size(), size_t(height));
}

TEST(render_window, the_demo_map_is_drawn_in_a_film_without_a_failed_check_and_captured_on_the_key)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    test::temporary_working_folder folder;
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    std::filesystem::remove_all(folder.path() + "/screenshots");

    // F13 by its keycode, twice: the frames between them run the whole pipeline.
    test::xvfb_program_run run = test::run_program_under_xvfb_pressing(folder.path(), {"191", "191"}, "1024x768x24",
        test::steps_to_the_first_film());
    ASSERT_TRUE(run.result.exited) << run.result.output;
    std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    EXPECT_NE(log.find("Starting mesh"), std::string::npos) << log;
    for (const char *failed : {"assert:", "vassert:", "vwarn:", "halt", "Out of render memory!"})
        EXPECT_EQ(log.find(failed), std::string::npos) << failed << "\n" << log;

    expect_screenshots_of_the_window(folder.path(), run.last_window_width, run.last_window_height, 2, log);
}

// Devices as the program finds them under Xvfb, software first: the defaults need one to choose from.
void report_devices_as_under_xvfb()
{
    forget_screen_devices();
    for (int16_t code : {_rasterizer_software, _rasterizer_opengl}) {
        device_info device = {};
        device.rasterizer_code = code;
        strlcpy(device.name, code == _rasterizer_opengl ? "OpenGL" : "Software", sizeof(device.name));
        device.modes[device.mode_count++] = {0, 640, 480, 32, 0};
        report_device(&device);
    }
}

// Stores a record as the demo folder's screen preferences through the engine's own writer; returns them read back.
screen_parameters stored_screen_preferences(const std::string &folder, const screen_parameters &record)
{
    test::started_log_path();
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    report_devices_as_under_xvfb();
    tag_files_initialize();
    screen_parameters parameters = {};
    if (tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all)) {
        save_screen_parameters(&record);
        load_screen_parameters(&parameters);
        tag_files_close();
    }
    forget_screen_devices();
    std::filesystem::current_path(previous);
    return parameters;
}

TEST(render_window, with_opengl_preferred_the_menu_stays_on_the_software_screen_and_a_film_starts_from_it)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    test::temporary_working_folder folder;
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    std::filesystem::remove_all(folder.path() + "/screenshots");

    // The OpenGL device by its index (the second found): no id, so the program's own verification names it.
    screen_parameters record = {};
    record.device_index = 1;
    record.mode_index = 0;
    record.gamma = 256;
    record.max_fps = -90;
    record.texture_cache_size = default_texture_cache_size(get_physical_memory_size());
    screen_parameters written = stored_screen_preferences(folder.path(), record);
    ASSERT_EQ(written.device_index, 1);

    // The menu captured on the key, then a film started from it: the game on the map runs on the preferred device.
    std::vector<test::xvfb_step> steps = {test::pause_for(1.5), test::press_key("191")};
    for (const test::xvfb_step &step : test::steps_to_the_first_film()) steps.push_back(step);
    test::xvfb_program_run run = test::run_program_under_xvfb(folder.path(), {"vesk2"}, steps, 0);
    ASSERT_TRUE(run.result.exited) << run.result.output;
    std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    // Start-up opens the preferred device's window, then the menu state switches to the software screen.
    EXPECT_NE(log.find("SDL INIT: Forcing SDL_GL_DEPTH_SIZE=24"), std::string::npos) << log;
    const size_t captured = log.find("Saving screenshot"), started = log.find("Starting mesh");
    ASSERT_NE(captured, std::string::npos) << log;
    EXPECT_NE(started, std::string::npos) << log;
    EXPECT_GT(started, captured) << log;
    EXPECT_EQ(log.substr(0, captured).find("OpenGL: Initialized"), std::string::npos) << log;
    for (const char *failed : {"assert:", "vassert:", "vwarn:", "halt", "glGetProcAddress"})
        EXPECT_EQ(log.find(failed), std::string::npos) << failed << "\n" << log;

    expect_screenshots_of_the_window(folder.path(), run.window_width, run.window_height, 1, log);
}

} // namespace
} // namespace vesk
