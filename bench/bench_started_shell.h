// bench_started_shell.h: benchmarks that need the shell started run it in a child process of their own, working in
// a scratch game folder, so the benchmark process keeps no shell state; the children time themselves and hand the
// times back.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench_demo_folder.h"
#include "content/film_builder.h"
#include "foundation/tag_files.h"
#include "shell/game_states.h"
#include "shell/vesk.h"

namespace vesk::bench {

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

inline double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}


} // namespace vesk::bench
