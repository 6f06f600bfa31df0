// input_window_test.cpp: input end to end under Xvfb, xdotool sending real X events: in this process through the
// screen module's window and the queue, and in the vesk2 program, whose print-screen keys write screenshots.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/screen.h"
#include "shell/screen_preferences.h"
#include "shell/screen_setup.h"
#include "shell/sdl_input.h"
#include "shell/vesk.h"
#include "support/definition_fixtures.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk {
namespace {

// Keeps polling for the whole period instead of stopping at the first empty poll, because
// xdotool's events travel through the X server and may arrive some time after the command has
// returned.
void pump_events_for(int milliseconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) queue_input_event_if_necessary(&event);
        SDL_Delay(5);
    }
}

// Runs the sampling task by hand, then empties the queue, so each call returns only what has
// gathered since the last one. It polls no SDL events itself: call pump_events_for first, or the
// samples will not reflect the latest xdotool command.
std::vector<action_data> sample_and_drain(int samples)
{
    for (int i = 0; i < samples; ++i) keyboard_queue_task_proc();
    std::vector<action_data> actions;
    action_data action;
    while (take_queued_action(&action)) {
        preprocess_action(&action);
        actions.push_back(action);
    }
    return actions;
}

// Counts actions that carry the bit, so a flag meant to fire once must give 1 however many samples
// were taken.
int count_with(const std::vector<action_data> &actions, int16_t bit)
{
    int count = 0;
    for (const action_data &action : actions) count += test_action_flag(&action, bit) ? 1 : 0;
    return count;
}

// The arguments go into a shell command unquoted. A failing command is recorded but does not stop
// the test, and its output is discarded, so only the command text is reported.
void xdotool(const std::string &arguments)
{
    std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

// Run by the test below, inside xvfb-run; skipped anywhere else.
TEST(input_window_driven, real_events_reach_the_queue)
{
    // The test program drops the desktop's display; xvfb-run's own is handed over under another name.
    const char *display = getenv("VESK_TEST_DISPLAY");
    if (!display) GTEST_SKIP() << "needs the display that input_window.real_x_events_... starts";
    // Both variables must be in place before SDL_Init, which picks the video driver and connects
    // to the display.
    setenv("DISPLAY", display, 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    test::open_tag_system tags;
    ASSERT_TRUE(tags.opened());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
    query_for_screen_devices();
    int16_t software = NONE;
    ASSERT_TRUE(find_device(make_tag("soft"), nullptr, &software));
    screen_parameters prefs;
    default_screen_parameters(&prefs);
    active_screen = {};
    // active_screen keeps a pointer to this local, so prefs must outlive every use of the screen
    // below.
    active_screen.prefs = &prefs;
    active_screen.screen_initialized = true;
    device_mode_info wanted = {0, 640, 480, -1, -1};
    int16_t mode = 0;
    find_mode_similar_to(get_screen_device(software), &wanted, &mode);
    active_screen.device_index = software;
    active_screen.mode_index = mode;
    set_screen_parameters(NONE, NONE);
    ASSERT_NE(get_screen_surface(), nullptr);
    // The pointer is moved to x = 100 below, which has to lie inside the window.
    ASSERT_GT(active_screen.width, 200);

    memset(&game_, 0, sizeof(game_));
    game_.state = NONE;
    initialize_input_definition();
    initialize_actions_sampled_by_hand();
    set_keyboard_queue_task_state(true);

    SDL_SysWMinfo info;
    // SDL_GetWMInfo requires the caller to fill in the version first.
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWMInfo(&info), 1);
    std::string window = std::to_string(info.info.x11.window);
    // With --window the coordinates are relative to the window, so 100 and 120 should come back
    // unchanged as the pointer position.
    xdotool("mousemove --window " + window + " 100 120");
    // xvfb-run starts no window manager to give the window focus, and the key events sent later go
    // to the focused window.
    xdotool("windowfocus " + window);
    pump_events_for(400);
    std::vector<action_data> moved = sample_and_drain(1);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back().pointer.x, 100);
    EXPECT_EQ(moved.back().pointer.y, 120);
    EXPECT_TRUE(test_action_flag(&moved.back(), _action_pointer_valid_bit));

    xdotool("click 1");
    pump_events_for(400);
    // Press and release have both been pumped before the first sample. The click must still be
    // seen, on the first action, and must not repeat in the two later samples.
    std::vector<action_data> clicked = sample_and_drain(3);
    EXPECT_EQ(count_with(clicked, _left_mouse_down_bit), 1);
    EXPECT_EQ(count_with(clicked, _left_mouse_click_bit), 1);
    EXPECT_TRUE(test_action_flag(&clicked.front(), _left_mouse_click_bit));

    xdotool("keydown w");
    pump_events_for(300);
    std::vector<action_data> held = sample_and_drain(4);
    xdotool("keyup w");
    pump_events_for(300);
    std::vector<action_data> released = sample_and_drain(2);
    int forward_samples = 0, samples = 0;
    for (const action_data &action : held) {
        // Actions with a key code are left out, so that what remains is one action per sample: 4
        // samples give 4 actions, each with the forward bit while w is down.
        if (action.key_code != NONE) continue;
        ++samples;
        forward_samples += test_action_flag(&action, _move_forward_bit) ? 1 : 0;
    }
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(forward_samples, 4);
    EXPECT_EQ(count_with(released, _move_forward_bit), 0);

    // X reports the wheel as buttons, 4 for up and 5 for down. Each is drained separately so that
    // its sign can be checked alone.
    xdotool("click 4");
    pump_events_for(300);
    std::vector<action_data> up = sample_and_drain(1);
    xdotool("click 5");
    pump_events_for(300);
    std::vector<action_data> down = sample_and_drain(1);
    // One action for the wheel and one for the sample. The wheel action comes first, and wheel up
    // gives a negative delta.
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].wheel_delta, -VESK_WHEEL_DELTA);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[0].wheel_delta, VESK_WHEEL_DELTA);

    set_keyboard_queue_task_state(false);
    SDL_Quit();
}

// Runs this same executable again inside xvfb-run, filtered to the driven test above, and judges
// it by exit status and output.
TEST(input_window, real_x_events_reach_the_queue_with_their_pointer_buttons_keys_and_wheel)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    // readlink adds no terminator, which is why one byte of the buffer was held back.
    self[length] = 0;
    // The screen has the window's size, so that window and screen pixels are the same.
    std::vector<std::string> command = test::xvfb_run_command("640x480x24");
    // sh takes the argument after the script as $0 and the rest as $@, so it executes this program
    // with the filter. DISPLAY is expanded by that inner shell, and so names the virtual server's
    // display.
    command.insert(command.end(),
        {"sh", "-c", "VESK_TEST_DISPLAY=\"$DISPLAY\" exec \"$0\" \"$@\"", self,
            "--gtest_filter=input_window_driven.*"});
    test::child_result result = test::run_program(command,
        // A real window loads D-Bus and the GL driver, which keep allocations past SDL_Quit (the driver is unloaded,
        // so its frames cannot even be named); the program's own memory is checked by every other test.
        "/", {"SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}, 60);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exit_status, 0) << result.output;
    // Exit status 0 is not enough: a skipped test, or a filter that matches nothing, also exits
    // with 0 but reports 0 tests passed.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(input_window, the_program_writes_a_screenshot_on_print_screen_f13_and_super_with_f12)
{
    if (!test::xvfb_tools_present()) GTEST_SKIP() << "Xvfb, xvfb-run or xdotool is not installed";
    test::temporary_working_folder folder;
    std::string output;
    ASSERT_TRUE(test::make_demo_folder_with_program(folder.path(), &output)) << output;
    std::filesystem::remove_all(folder.path() + "/screenshots"); // the program makes it when missing

    // A PC keyboard's Print Screen, then F13 by its keycode (the server's keymap has no F13 keysym).
    test::child_result result =
        test::run_program_under_xvfb_pressing(folder.path(), {"Print", "191", "super+F12"}).result;
    ASSERT_TRUE(result.exited) << result.output;
    std::string log = test::read_file(folder.path() + "/vesk_log.txt");
    std::vector<std::string> names = test::list_folder(folder.path() + "/screenshots");
    // One file for each of the three key presses; a shot that overwrote an earlier one would leave
    // fewer.
    ASSERT_EQ(names.size(), 3u) << result.output << log;
    // The optional suffix allows for shots taken within the same second: three of them can be told
    // apart as the plain name, _1 and _2.
    const std::regex pattern("screenshot- \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d(_[12])?\\.bmp");
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_match(name, pattern));
        EXPECT_NE(log.find("Saving screenshot to screenshots/" + name + "..."), std::string::npos) << log;
        std::string bmp = test::read_file(folder.path() + "/screenshots/" + name);
        // A BMP's file header (14 bytes) and basic info header (40 bytes) make 54, so a larger
        // file holds more than headers.
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
    }
    EXPECT_EQ(log.find("Failed!"), std::string::npos) << log;
}

} // namespace
} // namespace vesk
