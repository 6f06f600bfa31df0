// recording_bench.cpp: films: replay throughput of the film check's step loop as a multiple of real time, the
// film check as a process over ten long films, and the recorder against a plain file write of the same bytes.
// Each runs in a child process of its own with the shell started in a scratch game folder, so this process keeps
// no shell state; the children time themselves and hand the times back.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "content/film_builder.h"
#include "foundation/tag_files.h"
#include "shell/game_states.h"
#include "shell/main.h"
#include "shell/recording.h"
#include "shell/vesk.h"
#include "units/commands.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;
using vesk::bench::clock_type;

// Measures replaying, checking and recording films, with times taken by hand and passed to
// SetIterationTime. Shell work goes through in_started_shell as a lambda returning a double:
// seconds when it worked, or -1, which the benchmark turns into a skip. The film check instead
// starts the game program itself in the scratch folder and times the whole process. The recorder
// and the plain write are measured together by measure_writes, which keeps the results for both of
// their benchmarks.
const int32_t LONG_FILM_TICKS = 54000; // half an hour of play
const int16_t LONG_FILM_PLAYERS = 16;
const int BATCH_FILMS = 10;

// The seed alone tells one long film from another; length and player count are the same for all.
vesk::film_script long_film(uint32_t seed)
{
    vesk::film_script script = vesk::make_film_script(LONG_FILM_TICKS, seed);
    script.player_count = LONG_FILM_PLAYERS;
    return script;
}

using vesk::bench::in_started_shell;
using vesk::bench::scratch_folder;
using vesk::bench::seconds_since;

void BM_replay_throughput_of_a_long_film(benchmark::State &state)
{
    for (auto _ : state) {
        double seconds = in_started_shell([] {
            // A film is built only when there is no last recording, so one left by an earlier
            // iteration is replayed again.
            if (vesk::get_last_recording_subgroup() == vesk::TAG_NONE && !vesk::build_film(long_film(1))) return -1.0;
            vesk::tag subgroup = vesk::get_last_recording_subgroup();
            if (!vesk::enter_replay_immediately(subgroup, &vesk::main_globals.new_game_data)) return -1.0;
            // The replay has filled in new_game_data by now; the old map must go before the new
            // one is set up from it.
            vesk::dispose_vesk_from_old_map();
            if (!vesk::initialize_vesk_for_new_map(&vesk::main_globals.new_game_data, true)) return -1.0;
            // The clock starts after the map is set up, so building the film and loading are not
            // counted.
            clock_type::time_point start = clock_type::now();
            vesk::play_replay_to_its_end(1800);
            double seconds = seconds_since(start);
            // A replay that stops before the film's last tick counts as a failure, not as a fast
            // run.
            return vesk::game_.game_time >= LONG_FILM_TICKS ? seconds : -1.0;
        });
        if (seconds <= 0) {
            state.SkipWithError("the long film could not be recorded or replayed");
            return;
        }
        state.SetIterationTime(seconds);
        // Film seconds over measured seconds: at 30 ticks a second the film lasts 1,800 seconds,
        // so a replay taking 2 seconds gives 900.
        state.counters["times_real_time"] = double(LONG_FILM_TICKS) / vesk::TICKS_PER_SECOND / seconds;
    }
}
BENCHMARK(BM_replay_throughput_of_a_long_film)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_IN_STARTED_SHELL("BM_replay_throughput_of_a_long_film");

// The program beside this benchmark's own, as the build lays them out.
std::string program_path()
{
    char path[4096];
    // readlink does not end the text with a zero, so one byte is held back for the line that adds
    // it.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "";
    path[length] = 0;
    return (fs::path(path).parent_path() / "game" / "vesk2").string();
}

void BM_film_check_over_ten_long_films(benchmark::State &state)
{
    fs::path folder = fs::path(scratch_folder());
    fs::create_directories(folder / "oos_checker_films");
    // Film 10 is moved last, so its presence is taken to mean that the batch has been made.
    if (!fs::exists(folder / "oos_checker_films" / "Long Film 10")) {
        double built = in_started_shell([] {
            for (int index = 1; index <= BATCH_FILMS; index++) {
                std::string name = "Long Film " + std::to_string(index);
                if (!vesk::build_film(long_film(uint32_t(100 + index)), name.c_str())) return -1.0;
            }
            // Only a sign of success; building the films is not timed.
            return 1.0;
        });
        std::error_code error;
        for (int index = 1; built > 0 && index <= BATCH_FILMS; index++) {
            std::string name = "Long Film " + std::to_string(index);
            // The films are recorded into one folder and moved to the one the check reads. The
            // error code overload reports a failure without throwing.
            fs::rename(folder / "recordings" / name, folder / "oos_checker_films" / name, error);
        }
        if (built <= 0 || error) {
            state.SkipWithError("the films could not be recorded");
            return;
        }
    }
    std::string program = program_path();
    if (!fs::exists(program)) {
        state.SkipWithError("vesk2 is not beside the benchmarks");
        return;
    }
    // The program runs from the scratch folder, beside the films; overwriting replaces a copy from
    // an earlier run.
    fs::copy_file(program, folder / "vesk2", fs::copy_options::overwrite_existing);
    // SDL's dummy drivers let the check run without a display or sound device.
    std::string command = "cd '" + folder.string()
        + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./vesk2 --oos_check > /dev/null 2>&1";
    for (auto _ : state) {
        clock_type::time_point start = clock_type::now();
        int status = std::system(command.c_str());
        // Covers the whole process, from its start through all ten films.
        state.SetIterationTime(seconds_since(start));
        // The exit code means something only if the process ended by itself, so that is asked
        // first. The benchmark expects 1, and any other ending is a skip.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) state.SkipWithError("the film check did not end with 1");
    }
}
BENCHMARK(BM_film_check_over_ten_long_films)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_IN_STARTED_SHELL("BM_film_check_over_ten_long_films");

// Both measured in one child, one after the other over the same commands.
struct write_times {
    // Both times start at -1, which also marks a failed run.
    double recorder = -1;
    double plain = -1;
};

const int WRITTEN_COMMANDS = 20000;

// A 32-byte command, as a unit order of a few units would be.
struct byte_command {
    vesk::command_header header = {32, 5, 0, 0};
    vesk::byte payload[24] = {};
};

write_times measure_writes()
{
    // Static, so a second call in the same process returns the first call's pair. If the recorder
    // failed, its time is not above zero and the next call tries again.
    static write_times times;
    if (times.recorder > 0) return times;
    times.recorder = in_started_shell([] {
        vesk::film_script script = vesk::make_film_script(1, 7);
        vesk::new_game_data *data = &vesk::main_globals.new_game_data;
        // Cleared first, because only the fields set below are given values.
        memset(data, 0, sizeof(*data));
        data->parameters.type = vesk::_game_type_local;
        data->parameters.scenario_tag = script.scenario_tag;
        data->parameters.version = 2180;
        data->player_count = 1;
        vesk::dispose_vesk_from_old_map();
        if (!vesk::initialize_vesk_for_new_map(data, false)) return -1.0;
        byte_command command;
        clock_type::time_point start = clock_type::now();
        for (int index = 0; index < WRITTEN_COMMANDS; index++) {
            // Gives each command its own rising time.
            command.header.time = index;
            vesk::record_incoming_command(&command.header);
        }
        return seconds_since(start);
    });
    times.plain = in_started_shell([] {
        byte_command command;
        int descriptor = open("plain_write.bin", O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (descriptor < 0) return -1.0;
        off_t position = 0;
        // Opening the file is not timed, just as starting the map is not for the recorder.
        clock_type::time_point start = clock_type::now();
        for (int index = 0; index < WRITTEN_COMMANDS; index++) {
            command.header.time = index;
            // The recorder's block header and its command, in two writes, as the recorder makes them.
            char block[8] = {};
            if (pwrite(descriptor, block, sizeof(block), position) < 0) return -1.0;
            if (pwrite(descriptor, &command, sizeof(command), position + 8) < 0) return -1.0;
            // Each pass moves on by 8 + 32 = 40 bytes, so 20,000 commands make 800,000 bytes.
            position += 8 + off_t(sizeof(command));
        }
        double seconds = seconds_since(start);
        close(descriptor);
        return seconds;
    });
    return times;
}

void BM_record_incoming_command(benchmark::State &state)
{
    for (auto _ : state) {
        write_times times = measure_writes();
        if (times.recorder <= 0) return state.SkipWithError("the recorder did not run");
        // The time for one command: a total of 0.02 seconds is reported as 1 microsecond. One
        // iteration is enough, as the total is already measured.
        state.SetIterationTime(times.recorder / WRITTEN_COMMANDS);
    }
}
BENCHMARK(BM_record_incoming_command)->UseManualTime()->Iterations(1);
BENCHMARK_IN_STARTED_SHELL("BM_record_incoming_command");

void BM_plain_write_of_the_same_bytes(benchmark::State &state)
{
    for (auto _ : state) {
        write_times times = measure_writes();
        if (times.plain <= 0) return state.SkipWithError("the plain write did not run");
        state.SetIterationTime(times.plain / WRITTEN_COMMANDS);
    }
}
BENCHMARK(BM_plain_write_of_the_same_bytes)->UseManualTime()->Iterations(1);
BENCHMARK_IN_STARTED_SHELL("BM_plain_write_of_the_same_bytes");
// The library adds the fixed iteration count and the manual timing to the benchmark's name, so the
// pair must be named with both.
BENCHMARK_RATIO("BM_record_incoming_command/iterations:1/manual_time",
    "BM_plain_write_of_the_same_bytes/iterations:1/manual_time");

} // namespace
