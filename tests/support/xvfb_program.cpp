// xvfb_program.cpp: a program of the game's run end to end under Xvfb in a demo folder, driven by a bounded xdotool
// script.

#include "support/xvfb_program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

namespace vesk::test {

bool xvfb_tools_present()
{
    for (const char *tool : {"/usr/bin/xvfb-run", "/usr/bin/Xvfb", "/usr/bin/xdotool"})
        if (access(tool, X_OK) != 0) return false;
    return true;
}

std::vector<std::string> xvfb_run_command(const std::string &screen)
{
    // Every test runs in a process of its own, so its pid keeps its number apart from its neighbours'; a number
    // whose lock a dead server left behind is passed over.
    int number = 100 + int(getpid() % 30000);
    auto taken = [](int n) {
        return access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0
            || access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0;
    };
    while (taken(number)) number = 100 + (number - 99) % 30000;
    return {"/usr/bin/xvfb-run", "-n", std::to_string(number), "-s", "-screen 0 " + screen};
}

bool make_demo_folder_with_program(const std::string &folder, std::string *output)
{
    child_result demo = run_program({MAKE_DEMO_DATA_BINARY, folder}, "/", {}, 60);
    if (output) *output = demo.output;
    if (!demo.exited || demo.exit_status != 0) return false;
    std::filesystem::copy_file(VESK2_BINARY, folder + "/vesk2", std::filesystem::copy_options::overwrite_existing);
    return true;
}

bool make_dialog_runner_folder(const std::string &folder, std::string *output)
{
    if (!make_demo_folder_with_program(folder, output)) return false;
    std::error_code error;
    std::filesystem::copy_file(DIALOG_RUNNER_BINARY, folder + "/dialog_runner",
        std::filesystem::copy_options::overwrite_existing, error);
    if (error && output) *output += "copying the dialog runner: " + error.message();
    return !error;
}

// Text for the shell, in single quotes.
static std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string write_signalled_program(const std::string &folder, const std::vector<std::string> &environment,
    const std::string &signal, int seconds)
{
    const std::string name = "signalled_vesk2";
    std::string script = "#!/bin/sh\nexec env";
    for (const std::string &setting : environment) script += " " + quoted(setting);
    // The program's own status comes back, so that a test can tell a clean exit on the signal from the kill.
    script += " /usr/bin/timeout --preserve-status -k 5 -s " + signal + " " + std::to_string(seconds) + " "
        + quoted(folder + "/vesk2") + "\n";
    FILE *file = fopen((folder + "/" + name).c_str(), "w");
    if (!file) return name;
    fputs(script.c_str(), file);
    fclose(file);
    std::filesystem::permissions(folder + "/" + name, std::filesystem::perms::owner_all);
    return name;
}

std::vector<std::string> screenshots_in(const std::string &folder)
{
    std::vector<std::string> shots;
    std::error_code error;
    for (const std::filesystem::directory_entry &entry :
        std::filesystem::directory_iterator(folder + "/screenshots", error)) {
        if (entry.path().extension() == ".bmp") shots.push_back(entry.path().string());
    }
    // Their names carry the time and a counter.
    std::sort(shots.begin(), shots.end());
    return shots;
}

void keep_for_the_developer(const std::string &file, const std::string &name)
{
    std::error_code error;
    std::filesystem::create_directories(VESK_TEST_OUTPUT_DIR, error);
    std::filesystem::copy_file(file, std::string(VESK_TEST_OUTPUT_DIR) + "/" + name,
        std::filesystem::copy_options::overwrite_existing, error);
}

static std::string step_script(const xvfb_step &step)
{
    // The window is looked up again at every move: a program that makes its window anew (a game's screen set up
    // over the menu's) leaves the old number pointing nowhere, and xdotool then leaves the pointer where it was. Only
    // a shown window counts: the one given up may linger unmapped.
    auto at = [](int x, int y) {
        return "window=$(xdotool search --onlyvisible --name '^VESK$' 2>/dev/null | tail -n 1)\n"
               "xdotool mousemove --window \"$window\" "
            + std::to_string(x) + " " + std::to_string(y) + "\n";
    };
    switch (step.kind) {
    case xvfb_step::key: return "xdotool key " + step.text + "\nsleep 1.2\n";
    case xvfb_step::key_down: return "xdotool keydown " + step.text + "\nsleep 0.3\n";
    case xvfb_step::key_up: return "xdotool keyup " + step.text + "\nsleep 0.3\n";
    case xvfb_step::move: return at(step.x, step.y) + "sleep 0.3\n";
    case xvfb_step::click:
        return at(step.x, step.y)
            + "sleep 0.3\nxdotool mousedown 1\nsleep 0.2\nxdotool mouseup 1\n"
              "sleep 0.5\n";
    case xvfb_step::drag: {
        std::string script = at(step.x, step.y) + "sleep 0.3\nxdotool mousedown 1\nsleep 0.2\n";
        for (int i = 1; i <= 4; ++i) {
            script += at(step.x + (step.to_x - step.x) * i / 4, step.y + (step.to_y - step.y) * i / 4) + "sleep 0.1\n";
        }
        return script + "xdotool mouseup 1\nsleep 0.5\n";
    }
    case xvfb_step::type: return "xdotool type --delay 80 " + quoted(step.text) + "\nsleep 0.5\n";
    case xvfb_step::pause: return "sleep " + std::to_string(step.seconds) + "\n";
    case xvfb_step::wheel: {
        std::string script = at(step.x, step.y) + "sleep 0.3\n";
        const char *button = step.to_x > 0 ? "5" : "4";
        for (int i = 0; i < (step.to_x > 0 ? step.to_x : -step.to_x) && i < 50; ++i)
            script += std::string("xdotool click ") + button + "\nsleep 0.1\n";
        return script + "sleep 0.4\n";
    }
    case xvfb_step::double_click:
        return at(step.x, step.y) + "sleep 0.3\nxdotool click --repeat 2 --delay 100 1\nsleep 0.5\n";
    case xvfb_step::shift_click:
        return at(step.x, step.y)
            + "sleep 0.3\nxdotool keydown Shift_L\nsleep 0.1\nxdotool mousedown 1\nsleep 0.2\nxdotool mouseup 1\n"
              "sleep 0.1\nxdotool keyup Shift_L\nsleep 0.5\n";
    case xvfb_step::touch_file: return ": > " + quoted(step.text) + "\n";
    case xvfb_step::wait_for_file: {
        // A path ending in '*' waits for any file whose name begins so (a save named by the time, say).
        const bool prefix = !step.text.empty() && step.text.back() == '*';
        const std::string there = prefix
            ? "ls -d " + quoted(step.text.substr(0, step.text.size() - 1)) + "* >/dev/null 2>&1"
            : "[ -e " + quoted(step.text) + " ]";
        return "for i in $(seq 1 " + std::to_string(std::max(1, int(step.seconds * 5))) + "); do " + there
            + " && break; sleep 0.2; done\n";
    }
    case xvfb_step::right_click:
        return at(step.x, step.y) + "sleep 0.3\nxdotool mousedown 3\nsleep 0.2\nxdotool mouseup 3\nsleep 0.5\n";
    case xvfb_step::hold:
        return at(step.x, step.y) + "sleep 0.3\nxdotool mousedown 1\nsleep " + std::to_string(step.seconds)
            + "\nxdotool mouseup 1\nsleep 0.5\n";
    }
    return "";
}

// Only a few programs run under Xvfb at once across the test processes ctest starts side by side: each draws through
// a software renderer on several threads, and a machine loaded past its cores stalls their main loops for seconds,
// long enough for the game to drop what the scripted hand does. A slot is a lock file held for the run; a wait past
// two and a half minutes goes on without one.
namespace {
std::atomic<int> slots_held_by_the_test{0};
} // namespace

xvfb_slots::xvfb_slots(int count, bool by_the_test_) : by_the_test(by_the_test_)
{
    const int slots = std::max(4, int(std::thread::hardware_concurrency()) / 3);
    count = std::min(count, slots);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (int(descriptors.size()) < count && std::chrono::steady_clock::now() < give_up) {
        for (int i = 0; i < slots && int(descriptors.size()) < count; ++i) {
            const std::string path = "/tmp/vesk-xvfb-slot-" + std::to_string(i);
            const int candidate = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
            if (candidate < 0) break;
            if (flock(candidate, LOCK_EX | LOCK_NB) == 0) descriptors.push_back(candidate);
            else close(candidate);
        }
        if (int(descriptors.size()) < count) {
            // All or none: holding a part while waiting for the rest could hold two tests up for each other.
            for (int descriptor : descriptors) close(descriptor);
            descriptors.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (by_the_test) ++slots_held_by_the_test;
}

xvfb_slots::~xvfb_slots()
{
    if (by_the_test) --slots_held_by_the_test;
    for (int descriptor : descriptors) close(descriptor);
}

xvfb_program_run run_program_under_xvfb(const std::string &folder, const std::vector<std::string> &program,
    const std::vector<xvfb_step> &steps, double wait_seconds, const std::string &screen, int time_limit)
{
    std::string script = "\"$@\" & program=$!\n"
                         "for i in $(seq 1 100); do\n"
                         "  window=$(xdotool search --name '^VESK$' 2>/dev/null | head -n 1)\n"
                         "  [ -n \"$window\" ] && break\n"
                         "  sleep 0.2\n"
                         "done\n"
                         "sleep 1\n"
                         // The program may make its window again as it sets its screen up: take the one there now.
                         "window=$(xdotool search --name '^VESK$' 2>/dev/null | tail -n 1)\n"
                         "echo \"window: $window\"\n"
                         "xdotool getwindowgeometry \"$window\" 2>/dev/null\n"
                         "xdotool mousemove --window \"$window\" 40 40; xdotool windowfocus \"$window\" 2>/dev/null\n"
                         "sleep 0.5\n";
    for (const xvfb_step &step : steps) script += step_script(step);
    // A film or map may have set another screen size since the start.
    script += "window=$(xdotool search --name '^VESK$' 2>/dev/null | tail -n 1)\n"
              "[ -n \"$window\" ] && echo \"last geometry: $(xdotool getwindowgeometry \"$window\" 2>/dev/null"
              " | sed -n 's/.*Geometry: //p')\"\n";
    // Bounded: the program is given its time to end, then killed.
    int checks = int(wait_seconds * 10);
    script += "for i in $(seq 1 " + std::to_string(checks > 0 ? checks : 1)
        + "); do\n"
          "  kill -0 $program 2>/dev/null || break\n"
          "  sleep 0.1\n"
          "done\n"
          "if kill -0 $program 2>/dev/null; then\n"
          "  kill -9 $program\n"
          "  wait $program 2>/dev/null\n"
          "else\n"
          "  wait $program\n"
          "  echo \"program ended: $?\"\n"
          "fi\n"
          "exit 0\n";
    xvfb_program_run run;
    std::vector<std::string> command = xvfb_run_command(screen);
    command.insert(command.end(), {"sh", "-c", script, "sh"});
    command.push_back(folder + "/" + program.at(0));
    command.insert(command.end(), program.begin() + 1, program.end());
    {
        std::optional<xvfb_slots> slot;
        if (slots_held_by_the_test == 0) slot.emplace(1, false);
        run.result = run_program(command, "/", {"SDL_VIDEODRIVER=x11"}, time_limit);
        // A server that did not come up ran nothing of the script: once more, on the number free now.
        if (run.result.output.find("Xvfb failed to start") != std::string::npos) {
            command = xvfb_run_command(screen);
            command.insert(command.end(), {"sh", "-c", script, "sh"});
            command.push_back(folder + "/" + program.at(0));
            command.insert(command.end(), program.begin() + 1, program.end());
            run.result = run_program(command, "/", {"SDL_VIDEODRIVER=x11"}, time_limit);
        }
    }
    size_t geometry = run.result.output.find("Geometry: ");
    if (geometry != std::string::npos)
        sscanf(run.result.output.c_str() + geometry, "Geometry: %dx%d", &run.window_width, &run.window_height);
    run.last_window_width = run.window_width;
    run.last_window_height = run.window_height;
    size_t last = run.result.output.find("last geometry: ");
    if (last != std::string::npos)
        sscanf(run.result.output.c_str() + last, "last geometry: %dx%d", &run.last_window_width,
            &run.last_window_height);
    size_t ended = run.result.output.find("program ended: ");
    if (ended != std::string::npos) {
        run.ended_by_itself = true;
        sscanf(run.result.output.c_str() + ended, "program ended: %d", &run.exit_status);
    }
    return run;
}

xvfb_program_run run_program_under_xvfb_pressing(const std::string &folder, const std::vector<std::string> &keys,
    const std::string &screen, const std::vector<xvfb_step> &first)
{
    std::vector<xvfb_step> steps = first;
    for (const std::string &key : keys) steps.push_back(press_key(key));
    steps.push_back(pause_for(0.3));
    return run_program_under_xvfb(folder, {"vesk2"}, steps, 0, screen);
}

} // namespace vesk::test
