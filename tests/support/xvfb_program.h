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
    enum kind_type {
        key,
        move,
        click,
        drag,
        type,
        pause,
        wheel,
        double_click,
        hold,
        shift_click,
        key_down,
        key_up,
        right_click,
        touch_file,
        wait_for_file
    } kind;
    std::string text; // the xdotool key name for key, the characters for type
    int x = 0, y = 0, to_x = 0, to_y = 0;
    double seconds = 0; // for pause and wait_for_file
};
inline xvfb_step press_key(const std::string &name)
{
    return {xvfb_step::key, name};
}
// Keys (xdotool names, space-separated) held down together over the steps that follow, until their release.
inline xvfb_step hold_key_down(const std::string &name)
{
    return {xvfb_step::key_down, name};
}
inline xvfb_step release_key(const std::string &name)
{
    return {xvfb_step::key_up, name};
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
// Moves there, then a left click with the shift key held.
inline xvfb_step shift_click_at(int x, int y)
{
    return {xvfb_step::shift_click, "", x, y};
}
// Moves there, then the right button down and up.
inline xvfb_step right_click_at(int x, int y)
{
    return {xvfb_step::right_click, "", x, y};
}
// Moves there, then the left button held down for the seconds given.
inline xvfb_step hold_at(int x, int y, double seconds)
{
    return {xvfb_step::hold, "", x, y, 0, 0, seconds};
}
// Makes an empty file at the path given: a mark another program's script can wait for.
inline xvfb_step touch_file(const std::string &path)
{
    return {xvfb_step::touch_file, path};
}
// Waits until the file at the path given is there, for up to the seconds given: two programs driven side by side
// meet at such marks instead of trusting their clocks, which a loaded machine stretches unevenly. A path ending in
// '*' waits for any file whose name begins with the rest.
inline xvfb_step wait_for_file(const std::string &path, double seconds)
{
    return {xvfb_step::wait_for_file, path, 0, 0, 0, 0, seconds};
}

struct xvfb_program_run {
    child_result result;
    int window_width = 0, window_height = 0; // as the X server reports the program's window; 0 when not found
    // As it reports it after the last step, the start's size when the window was gone by then.
    int last_window_width = 0, last_window_height = 0;
    bool ended_by_itself = false; // before it was killed at the end of the script
    int exit_status = -1;         // when it ended by itself
};

// Only a few programs run under Xvfb at once across the test processes ctest starts side by side (see the .cpp). A
// test that drives several programs together takes their slots at once with this, before it starts them; while it
// is held, the runs of this process take none of their own, so that none of them waits for a slot while the others
// play on.
class xvfb_slots {
public:
    // A run takes its own with by_the_test false, which leaves the other runs of the process taking theirs.
    explicit xvfb_slots(int count, bool by_the_test = true);
    ~xvfb_slots();
    xvfb_slots(const xvfb_slots &) = delete;
    xvfb_slots &operator=(const xvfb_slots &) = delete;

private:
    std::vector<int> descriptors;
    bool by_the_test;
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

// How much slower the program's steps come in this build: the sanitizers' build runs the program several times
// slower, and two programs kept in step by their scripts' clocks need their waits stretched by as much.
inline double build_slowness()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 2.5;
#else
    return 1.0;
#endif
}
// The steps with every pause stretched by the build's slowness.
inline std::vector<xvfb_step> stretched_for_the_build(std::vector<xvfb_step> steps)
{
    for (xvfb_step &step : steps) {
        if (step.kind == xvfb_step::pause) step.seconds *= build_slowness();
    }
    return steps;
}

// The clicks that start a single-player game from the main menu: New Game, the map list's row given (0 Training,
// 1 Valley Mission, 2 Demo Valley, the level-101 map "85gi"), then OK, at the places the demo layouts give them in the
// menu's 640 x 480 window. The game then fills the screen with the hints dialog over it (its OK at (651, 511)) in a
// window made anew; pauses as generous as the film's, for the sanitizer build. With the screenshot, "Print" is
// pressed while the dialog shows the chosen row.
inline std::vector<xvfb_step> steps_to_a_new_game(int map_row, bool screenshot_of_the_dialog = false)
{
    std::vector<xvfb_step> steps = {pause_for(3.0), click_at(320, 150), pause_for(3.0), click_at(300, 55 + 8 * map_row),
        pause_for(1.0)};
    if (screenshot_of_the_dialog) steps.insert(steps.end(), {press_key("Print"), pause_for(0.5)});
    steps.insert(steps.end(), {click_at(545, 433), pause_for(8.0)});
    return steps;
}

// The same on any level of the base game's list, visited or not (in a fresh folder rows 3 and 4, the campaign's
// levels, are disabled, and a click on one leaves the first row chosen): shift held while the mapset row is clicked
// makes the list show every map enabled, as the new game dialog does for a player who holds it.
inline std::vector<xvfb_step> steps_to_a_new_game_on_any_level(int map_row)
{
    return {pause_for(3.0), click_at(320, 150), pause_for(3.0), hold_key_down("shift"), click_at(100, 77),
        release_key("shift"), pause_for(1.0), click_at(300, 55 + 8 * map_row), pause_for(1.0), click_at(545, 433)};
}

} // namespace vesk::test
