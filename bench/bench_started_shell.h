// bench_started_shell.h: benchmarks that need the shell started run it in a child process of their own, working in
// a scratch game folder, so the benchmark process keeps no shell state; the children time themselves and hand the
// times back.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_content.h"
#include "content/film_builder.h"
#include "foundation/tag_files.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "shell/game_states.h"
#include "shell/screen.h"
#include "shell/screen_setup.h"
#include "shell/vesk.h"

namespace vesk::bench {

// A benchmark that starts the shell in children runs before every other, while the benchmark process has started
// nothing a child's start-up would meet again. Returns an int so that a file can register in a static initialiser.
int register_started_shell_benchmark(const char *name);

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Removed when the benchmarks end; the children leave with _exit and never remove it.
struct scratch_folder_data {
    std::string path;
    scratch_folder_data() : path((fs::temp_directory_path() / ("vesk_film_bench_" + std::to_string(getpid()))).string())
    {
        fs::create_directories(path);
    }
    ~scratch_folder_data()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

inline const std::string &scratch_folder()
{
    static const scratch_folder_data folder;
    return folder.path;
}

// Runs body in a child working in the scratch folder with the shell started; body's number comes back, or -1.
inline double in_started_shell(const std::function<double()> &body)
{
    // The child starts from a process holding no map of a benchmark before it.
    end_exclusive_fixture();
    std::string result_path = scratch_folder() + "/bench_result.txt";
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(scratch_folder().c_str()) != 0) _exit(1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        int null_output = open("/dev/null", O_WRONLY);
        dup2(null_output, 1);
        if (!fs::exists("tags")) write_film_game_folder();
        initialize_vesk();
        memset(&main_globals, 0, sizeof(main_globals));
        main_globals.desired_state = NONE;
        double value = body();
        // A child that could not measure says why: its log is gone with the scratch folder.
        if (value < 0) {
            std::ifstream log("vesk_log.txt");
            std::string line;
            while (std::getline(log, line)) std::fprintf(stderr, "  child log: %s\n", line.c_str());
        }
        std::ofstream(result_path) << value;
        tag_files_flush();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    double value = -1;
    std::ifstream(result_path) >> value;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? value : -1;
}

// The demo map started as a local game of the current rules, the software screen at the size asked for.
inline bool start_demo_game(int16_t width, int16_t height)
{
    new_game_data data;
    memset(&data, 0, sizeof(data));
    data.parameters.version = CURRENT_GAMEPLAY_VERSION;
    data.player_count = 1;
    data.players[0].type = _player_is_human;
    data.parameters.type = _game_type_local;
    data.parameters.scenario_tag = DEMO_MAP_TAG;
    data.parameters.difficulty_level = DEFAULT_DIFFICULTY_LEVEL;
    data.parameters.random_seed = 12345;
    if (!initialize_vesk_for_new_map(&data, false)) return false;
    int16_t software = NONE;
    if (!find_device(make_tag("soft"), nullptr, &software)) return false;
    device_info *device = get_screen_device(software);
    device->modes[0].width = width;
    device->modes[0].height = height;
    device->modes[0].bit_depth = 32;
    int16_t old_device = active_screen.device_index, old_mode = active_screen.mode_index;
    active_screen.device_index = software;
    active_screen.mode_index = 0;
    set_screen_parameters(old_device, old_mode);
    return active_screen.width == width && active_screen.height == height && active_screen.bit_depth == 32;
}

inline double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}


} // namespace vesk::bench

#define BENCHMARK_IN_STARTED_SHELL(name) \
    static int VESK_BENCH_CONCAT(vesk_bench_shell_, __LINE__) = ::vesk::bench::register_started_shell_benchmark(name)
