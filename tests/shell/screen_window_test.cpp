// screen_window_test.cpp: the program's window end to end: SDL failing to start, and under Xvfb the devices and the "VESK" window.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "content/content_writer.h"
#include "content/demo_interface.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

class screen_program_folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(VESK2_BINARY, folder.path() + "/vesk2");
        ASSERT_EQ(mkdir("tags", 0755), 0);
        // Each map start, the menu's too, loads the interface.
        ASSERT_TRUE(write_foundation_files({map_start_interface_tags()}));
        ASSERT_EQ(mkdir("plugins", 0755), 0);
        ASSERT_TRUE(write_required_patch_files());
    }

    std::string log() { return test::read_file(folder.path() + "/vesk_log.txt"); }

    test::temporary_working_folder folder;
};

TEST_F(screen_program_folder, without_sdl_the_program_ends_with_status_1_and_the_reason)
{
    test::child_result result = test::run_program({folder.path() + "/vesk2"}, "/", {"SDL_VIDEODRIVER=nonexistent"}, 30);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(log().find("Couldn't initialize SDL: "), std::string::npos) << log();
}

TEST_F(screen_program_folder, under_xvfb_the_program_probes_its_devices_and_opens_its_window)
{
    for (const char *tool : {"/usr/bin/xvfb-run", "/usr/bin/xwininfo", "/usr/bin/xprop"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    // Waits up to 20 s for a window that carries its icon and is still there half a second later (the device
    // probe's own window comes and goes first, and a loaded machine sets the properties late), reports what X knows
    // of it, then ends the program.
    std::string script =
        "\"$1\" & program=$!\n"
        "for i in $(seq 1 100); do\n"
        "  window=$(xwininfo -root -tree | grep '\"VESK\"' | awk '{print $1}' | tail -n 1)\n"
        "  if [ -n \"$window\" ] && xprop -id \"$window\" _NET_WM_ICON 2>/dev/null | grep -q Icon; then\n"
        "    sleep 0.5\n"
        "    again=$(xwininfo -root -tree | grep '\"VESK\"' | awk '{print $1}' | tail -n 1)\n"
        "    [ \"$again\" = \"$window\" ] && xprop -id \"$window\" _NET_WM_ICON 2>/dev/null | grep -q Icon && break\n"
        "  fi\n"
        "  sleep 0.2\n"
        "done\n"
        "echo \"window: $window\"\n"
        "[ -n \"$window\" ] && xprop -id \"$window\" WM_NAME _NET_WM_ICON | head -n 2\n"
        "kill -9 $program\n"
        "wait $program 2>/dev/null\n"
        "exit 0\n";
    std::vector<std::string> command = test::xvfb_run_command("1280x1024x24");
    command.insert(command.end(), {"sh", "-c", script, "sh", folder.path() + "/vesk2"});
    test::child_result result = test::run_program(command, "/", {"SDL_VIDEODRIVER=x11"}, 60);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_NE(result.output.find("window: 0x"), std::string::npos) << result.output << log();
    EXPECT_NE(result.output.find("WM_NAME(STRING) = \"VESK\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("_NET_WM_ICON(CARDINAL) = \tIcon (128 x 128):"), std::string::npos) << result.output;
    std::string text = log();
    EXPECT_NE(text.find("Scanning for software devices...\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Scanning for OpenGL devices...\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tFound 1 to use\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("No valid screen"), std::string::npos) << text;
}

// A quit request at the menu ends the program cleanly; in a leak-checked build that includes the leak check, which
// must not blame the program for what the OpenGL driver of the device probe keeps.
TEST_F(screen_program_folder, under_xvfb_a_quit_request_ends_the_program_with_status_0)
{
    for (const char *tool : {"/usr/bin/xvfb-run", "/usr/bin/xwininfo"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    std::string script = "\"$1\" & program=$!\n"
                         "for i in $(seq 1 100); do\n"
                         "  xwininfo -root -tree | grep -q '\"VESK\"' && break\n"
                         "  sleep 0.2\n"
                         "done\n"
                         "sleep 1\n"
                         "kill -TERM $program\n"
                         "wait $program\n"
                         "echo \"status: $?\"\n";
    std::vector<std::string> command = test::xvfb_run_command("1280x1024x24");
    command.insert(command.end(), {"sh", "-c", script, "sh", folder.path() + "/vesk2"});
    test::child_result result = test::run_program(command, "/", {"SDL_VIDEODRIVER=x11"}, 90);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_NE(result.output.find("status: 0"), std::string::npos) << result.output << log();
    EXPECT_NE(log().find("Scanning for OpenGL devices...\n"), std::string::npos) << log();
}

} // namespace
} // namespace vesk
