// xvfb_program.h: a program of the game's run end to end under Xvfb in a demo folder, driven by a bounded xdotool
// script of key presses, pointer moves, clicks, drags and typing.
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
// The same, with the dialog runner copied in beside the program.
bool make_dialog_runner_folder(const std::string &folder, std::string *output);

// Writes a script in the folder that starts folder/vesk2 with the settings given and sends it the signal once the
// seconds given have passed (killing it 5 s later if it is still there), for tests whose point is the program's own
// exit path; returns its name, to run in place of the program with a wait long enough for it to end by itself.
std::string write_signalled_program(const std::string &folder, const std::vector<std::string> &environment,
    const std::string &signal, int seconds);

// The screenshots a run left in folder/screenshots, in the order they were taken.
std::vector<std::string> screenshots_in(const std::string &folder);
// A copy of a file kept beside the test log for the developer to look at, under the name given.
void keep_for_the_developer(const std::string &file, const std::string &name);

// One step of the hand at the keyboard and mouse; positions are in the program's window.
struct xvfb_step {
    enum kind_type { key, move, click, drag, type, pause, wheel, double_click, hold } kind;
    std::string text; // the xdotool key name for key, the characters for type
    int x = 0, y = 0, to_x = 0, to_y = 0;
    double seconds = 0; // for pause
};
inline xvfb_step press_key(const std::string &name)
{
    return {xvfb_step::key, name};
}
inline xvfb_step move_pointer(int x, int y)
{
    return {xvfb_step::move, "", x, y};
}
// Moves there, then the left button down and up.
inline xvfb_step click_at(int x, int y)
{
    return {xvfb_step::click, "", x, y};
}
// The left button down at one point, moved to the other in a few steps, released there.
inline xvfb_step drag_from_to(int x, int y, int to_x, int to_y)
{
    return {xvfb_step::drag, "", x, y, to_x, to_y};
}
inline xvfb_step type_text(const std::string &text)
{
    return {xvfb_step::type, text};
}
inline xvfb_step pause_for(double seconds)
{
    return {xvfb_step::pause, "", 0, 0, 0, 0, seconds};
}
// Moves there, then turns the wheel by notches: positive towards the user (down), negative away.
inline xvfb_step turn_wheel_at(int x, int y, int notches)
{
    return {xvfb_step::wheel, "", x, y, notches};
}
// Moves there, then two left clicks 100 ms apart.
inline xvfb_step double_click_at(int x, int y)
{
    return {xvfb_step::double_click, "", x, y};
}
// Moves there, then the left button held down for the seconds given.
inline xvfb_step hold_at(int x, int y, double seconds)
{
    return {xvfb_step::hold, "", x, y, 0, 0, seconds};
}

struct xvfb_program_run {
    child_result result;
    int window_width = 0, window_height = 0; // as the X server reports the program's window; 0 when not found
    // As it reports it after the last step, the start's size when the window was gone by then.
    int last_window_width = 0, last_window_height = 0;
    bool ended_by_itself = false; // before it was killed at the end of the script
    int exit_status = -1;         // when it ended by itself
};

// Starts folder/program with its arguments on a fresh Xvfb screen ("WxHxDEPTH"), waits up to 20 s for its window,
// plays the steps, then gives the program up to wait_seconds to end by itself before killing it. The whole run is
// bounded by time_limit seconds.
xvfb_program_run run_program_under_xvfb(const std::string &folder, const std::vector<std::string> &program,
    const std::vector<xvfb_step> &steps, double wait_seconds, const std::string &screen = "1024x768x24",
    int time_limit = 60);

// Starts folder/vesk2, plays the first steps, sends each xdotool key argument a second or so apart, then ends the
// program.
xvfb_program_run run_program_under_xvfb_pressing(const std::string &folder, const std::vector<std::string> &keys,
    const std::string &screen = "1024x768x24", const std::vector<xvfb_step> &first = {});
// The clicks that replay the first demo film on the demo map from the main menu (Films, then a double click on
// "Demo Film 1"), at the places the demo layouts give them: the static menu itself shows no world behind it. The
// quick form, for a test that must see the film's first seconds, clicks once with short pauses.
inline std::vector<xvfb_step> quick_steps_to_the_first_film()
{
    return {pause_for(1.5), click_at(320, 246), pause_for(1.5), double_click_at(75, 93), pause_for(2.0)};
}
inline std::vector<xvfb_step> steps_to_the_first_film()
{
    // A slow build (the sanitizers) shows the menu and the manager late: generous pauses, and the row double-clicked
    // again in case the first fell before the list was ready (once the film runs, it lands in the film's view).
    return {pause_for(3.0), click_at(320, 246), pause_for(3.0), double_click_at(75, 93), pause_for(3.0),
        double_click_at(75, 93), pause_for(2.0)};
}

} // namespace vesk::test
