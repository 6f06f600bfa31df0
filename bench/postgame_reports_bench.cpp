// postgame_reports_bench.cpp: the film statistics file of a played demo game against writing the same bytes through
// the file layer. Each runs in a child with the shell started on the demo map, played for a minute so the rankings
// hold numbers; the child times its own loop and hands the time of one file back.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "foundation/files.h"
#include "game/game.h"
#include "shell/main_menu.h"
#include "shell/vesk.h"
#include "units/player_statistics.h"
#include "units/postgame_reports.h"

namespace {

using vesk::bench::clock_type;
using vesk::bench::in_started_shell;
using vesk::bench::seconds_since;

const int FILES_PER_MEASURE = 2000;
const char FILM_NAME[] = "bench film";

// The demo game of two sides played for a minute, and the statistics folder made.
bool start_played_demo_game()
{
    // The statistics file reads the game's joining records where a map start leaves them.
    vesk::build_demo_game_data(&vesk::main_globals.new_game_data);
    if (!vesk::initialize_vesk_for_new_map(&vesk::main_globals.new_game_data, false)) return false;
    vesk::set_maximum_ticks_per_frame(30);
    for (int frame = 0; frame < 60; ++frame) vesk::update_vesk(30);
    vesk::update_player_rankings();
    mkdir(vesk::RECORDING_STATISTICS_FOLDER, 0755);
    return vesk::save_game_statistics_csv(FILM_NAME);
}

// Each measure is a child's: the demo game played, then the time of one file out of FILES_PER_MEASURE written by
// write_file (false: the measure failed).
void measure_in_played_demo_game(benchmark::State &state, const std::function<bool()> &prepare,
    const std::function<bool()> &write_file)
{
    for (auto _ : state) {
        double seconds = in_started_shell([&] {
            if (!start_played_demo_game() || !prepare()) return -1.0;
            clock_type::time_point start = clock_type::now();
            for (int i = 0; i < FILES_PER_MEASURE; ++i) {
                if (!write_file()) return -1.0;
            }
            return seconds_since(start) / FILES_PER_MEASURE;
        });
        if (seconds <= 0) {
            state.SkipWithError("the demo game did not start or its statistics were not written");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_save_game_statistics_csv(benchmark::State &state)
{
    measure_in_played_demo_game(
        state, [] { return true; }, [] { return vesk::save_game_statistics_csv(FILM_NAME); });
}
BENCHMARK(BM_save_game_statistics_csv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_save_game_statistics_csv");

// The reference: the bytes of the same file, created, opened, written and closed through the file layer.
void BM_write_same_bytes_through_the_file_layer(benchmark::State &state)
{
    vesk::file_reference file;
    std::vector<char> text;
    auto read_the_file = [&] {
        vesk::file_reference_create(&file, vesk::_file_reference_application_relative);
        vesk::file_reference_add_directory(&file, vesk::RECORDING_STATISTICS_FOLDER);
        vesk::file_reference_set_name(&file, (std::string(FILM_NAME) + ".csv").c_str());
        int32_t size = 0;
        void *bytes = vesk::file_read_into_memory(&file, &size);
        if (bytes && size > 0) text.assign(static_cast<char *>(bytes), static_cast<char *>(bytes) + size);
        free(bytes);
        return !text.empty();
    };
    auto write_the_bytes = [&] {
        if (!vesk::file_create(&file) || !vesk::file_open(&file, vesk::_permission_write_flag)) return false;
        const bool written = vesk::file_write(&file, int32_t(text.size()), text.data());
        vesk::file_close(&file);
        return written;
    };
    measure_in_played_demo_game(state, read_the_file, write_the_bytes);
}
BENCHMARK(BM_write_same_bytes_through_the_file_layer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_write_same_bytes_through_the_file_layer");

BENCHMARK_RATIO("BM_save_game_statistics_csv/iterations:3/manual_time",
    "BM_write_same_bytes_through_the_file_layer/iterations:3/manual_time");

} // namespace
