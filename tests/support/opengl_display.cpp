// opengl_display.cpp: real OpenGL contexts for tests, in a child of the test program under Xvfb.

#include "support/opengl_display.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/opengl/opengl_api.h"
#include "support/test_support.h"
#include "support/xvfb_program.h"

namespace vesk::test {

// The test program's main hides the display from every test; the child gets it back through this.
static constexpr const char TEST_DISPLAY_VARIABLE[] = "VESK_TEST_DISPLAY";

std::string run_opengl_display_tests(const std::string &filter, std::string *skip_reason, int timeout_seconds)
{
    skip_reason->clear();
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0) {
        *skip_reason = "Xvfb is not installed";
        return "";
    }
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        *skip_reason = "the test program cannot find itself";
        return "";
    }
    self[length] = 0;
    std::string script = std::string(TEST_DISPLAY_VARIABLE) + "=\"$DISPLAY\" exec \"$@\"";
    std::vector<std::string> command = xvfb_run_command("1024x768x24");
    command.insert(command.end(),
        {"sh", "-c", script, "sh", self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
    child_result result = run_program(command,
        // Mesa's driver is unloaded at exit with allocations no leak report can name; the child checks OpenGL, and
        // the leak checks stay with the tests that use the fake.
        "/", {"ASAN_OPTIONS=detect_leaks=0"}, timeout_seconds);
    if (result.timed_out) return "timed out:\n" + result.output;
    if (result.output.find("xvfb-run: error") != std::string::npos) {
        *skip_reason = "Xvfb could not be started: " + result.output;
        return "";
    }
    if (!result.exited || result.exit_status != 0) return result.output;
    if (result.output.find("[       OK ]") == std::string::npos) return "nothing ran:\n" + result.output;
    return "";
}

bool open_opengl_test_window(int width, int height)
{
    const char *display = getenv(TEST_DISPLAY_VARIABLE);
    if (!display || !*display) return false;
    setenv("DISPLAY", display, 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // A loaded X server now and then refuses a window just after the last one closed: the failure is reported and
    // the window asked for again, a bounded number of times.
    for (int attempt = 0; attempt < 3; attempt++) {
        if (attempt) usleep(200000);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
            continue;
        }
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        if (SDL_SetVideoMode(width, height, 32, SDL_OPENGL)) {
            use_linked_opengl_entry_points();
            return true;
        }
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        SDL_Quit();
    }
    return false;
}

void close_opengl_test_window()
{
    SDL_Quit();
}

} // namespace vesk::test
