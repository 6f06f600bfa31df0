// xvfb_program.h: the vesk2 program run end to end under Xvfb in a demo folder, driven by xdotool key presses.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vesk::test {

// Xvfb, xvfb-run and xdotool; tests that need them skip themselves without.
bool xvfb_tools_present();

// The start of an xvfb-run command for a fresh screen ("WxHxDEPTH") on a display number of this process's own.
// xvfb-run's own choice (-a) races when tests start servers in parallel: two picked the same number and one program
// drew on the other's server.
std::vector<std::string> xvfb_run_command(const std::string &screen);

// Writes the demo folder with make_demo_data and copies vesk2 into it; false (with the tool's output) on failure.
bool make_demo_folder_with_program(const std::string &folder, std::string *output);

struct xvfb_program_run {
    child_result result;
    int window_width = 0, window_height = 0; // as the X server reports the program's window; 0 when not found
};

// Starts folder/vesk2 on a fresh Xvfb screen ("WxHxDEPTH"), waits up to 20 s for its window, sends each xdotool key
// argument a second or so apart, then ends the program.
xvfb_program_run run_program_under_xvfb_pressing(const std::string &folder, const std::vector<std::string> &keys,
    const std::string &screen = "1024x768x24");

} // namespace vesk::test
