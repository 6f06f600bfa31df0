// xvfb_program.cpp: the vesk2 program run end to end under Xvfb in a demo folder, driven by xdotool key presses.

#include "support/xvfb_program.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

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
    while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
        number = 100 + (number - 99) % 30000;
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

xvfb_program_run run_program_under_xvfb_pressing(const std::string &folder, const std::vector<std::string> &keys,
    const std::string &screen)
{
    std::string script = "\"$1\" & program=$!\n"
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
    for (const std::string &key : keys) script += "xdotool key " + key + "\nsleep 1.2\n";
    script += "sleep 0.3\n"
              "kill -9 $program\n"
              "wait $program 2>/dev/null\n"
              "exit 0\n";
    xvfb_program_run run;
    std::vector<std::string> command = xvfb_run_command(screen);
    command.insert(command.end(), {"sh", "-c", script, "sh", folder + "/vesk2"});
    run.result = run_program(command, "/", {"SDL_VIDEODRIVER=x11"}, 60);
    size_t geometry = run.result.output.find("Geometry: ");
    if (geometry != std::string::npos)
        sscanf(run.result.output.c_str() + geometry, "Geometry: %dx%d", &run.window_width, &run.window_height);
    return run;
}

} // namespace vesk::test
