// saved_games_bench.cpp: saving after half an hour of play (a 54,000-tick film) against a plain copy of the same
// bytes, and continuing that save: the fast-forward's game ticks per second as a multiple of real time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "content/film_builder.h"
#include "foundation/game_preferences.h"
#include "foundation/tag_files.h"
#include "interface/anylogue.h"
#include "interface/console.h"
#include "shell/game_states.h"
#include "shell/recording.h"
#include "shell/saved_games.h"
#include "shell/vesk.h"

namespace {

using namespace vesk;
using bench::clock_type;
using bench::in_started_shell;
using bench::scratch_folder;
using bench::seconds_since;

// At 54,000 ticks for 1,800 seconds of play, one game second is 30 ticks. The save waits for this
// tick, and the continued game must reach it to count.
const int32_t HALF_AN_HOUR = 54000;
const int SAVES_TIMED = 3;
// All three benchmarks use this one name: the first saves under it, the second opens the file by
// it, and the third puts it in the search filter.
const char SAVE_NAME[] = "Half an Hour";

void BM_save_after_half_an_hour(benchmark::State &state)
{
    for (auto _ : state) {
        double seconds = in_started_shell([] {
            // Ten ticks are added past the save point so that the film is still running when the
            // hook first sees tick 54,000.
            film_script script = make_film_script(HALF_AN_HOUR + 10, 23);
            // Below zero means no time yet: -1 before a save is tried, -2 after one failed. From
            // zero up it is the seconds for all the saves together, and the hook then does nothing
            // more.
            double total = -1;
            script.after_frame = [&](int32_t) {
                if (total >= 0 || game_.game_time < HALF_AN_HOUR) return;
                for (int line = 0; line < 10; line++) cprintf(false, "line %d", line);
                clock_type::time_point start = clock_type::now();
                bool saved = true;
                // The call stands before the && so that each save is made even after an earlier
                // one failed; the other way round, a failure would skip the rest and shorten the
                // time.
                for (int i = 0; i < SAVES_TIMED; i++) saved = create_saved_game(SAVE_NAME) && saved;
                total = saved ? seconds_since(start) : -2;
            };
            build_film(script);
            return total > 0 ? total / SAVES_TIMED : -1.0;
        });
        if (seconds <= 0) return state.SkipWithError("the game could not be played or saved");
        state.SetIterationTime(seconds);
    }
}
// Only the time given to SetIterationTime is reported, so the long play before the save is left
// out.
BENCHMARK(BM_save_after_half_an_hour)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_IN_STARTED_SHELL("BM_save_after_half_an_hour");

// The save's own bytes read whole and written to a new file, after the benchmark above made it.
void BM_plain_copy_of_the_save(benchmark::State &state)
{
    std::string from = scratch_folder() + "/saved games/" + SAVE_NAME, to = scratch_folder() + "/plain copy";
    for (auto _ : state) {
        clock_type::time_point start = clock_type::now();
        for (int i = 0; i < SAVES_TIMED; i++) {
            // Opening at the end lets tellg give the size. For a missing file it gives -1, which
            // max turns into 0, and the empty buffer is then reported as no save.
            std::ifstream in(from, std::ios::binary | std::ios::ate);
            std::vector<char> bytes(size_t(std::max<std::streamoff>(0, in.tellg())));
            // Without going back to the start, the read would begin at the end of the file and
            // fail.
            in.seekg(0);
            if (bytes.empty() || !in.read(bytes.data(), std::streamsize(bytes.size()))) {
                return state.SkipWithError("no save to copy");
            }
            // The temporary stream closes at the end of this statement, so flushing the file falls
            // inside the measured time.
            std::ofstream(to, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        }
        state.SetIterationTime(seconds_since(start) / SAVES_TIMED);
    }
}
BENCHMARK(BM_plain_copy_of_the_save)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_IN_STARTED_SHELL("BM_plain_copy_of_the_save");
// The names carry the suffixes the library adds for Iterations(1) and UseManualTime, and must
// change along with those settings.
BENCHMARK_RATIO("BM_save_after_half_an_hour/iterations:1/manual_time",
    "BM_plain_copy_of_the_save/iterations:1/manual_time");

// Continuing the save: its fast-forward from the running state's entry to play going on.
void BM_continue_half_an_hour(benchmark::State &state)
{
    for (auto _ : state) {
        double seconds = in_started_shell([] {
            // Nobody is at the keyboard: a screen between maps is answered with Quit at once.
            set_anylogue_modal_step_for_tests([](anylogue_state *) { return int16_t(_epilogue_item_quit); });
            game_preferences.flags &= ~uint32_t(_game_pref_warn_on_network_failure_flag);
            tag_file_info filter;
            tag_file_info_new(&filter);
            filter.group_tag = SAVED_GAME_GROUP_TAG;
            strlcpy(filter.name, SAVE_NAME, sizeof(filter.name));
            int32_t tag_index = NONE;
            if (tag_file_enumerate(&filter, &tag_index, 1) != 1) return -1.0;
            // The clock starts after the search for the save, so only loading and the fast-forward
            // count.
            clock_type::time_point start = clock_type::now();
            if (!continue_saved_game_from_header(tag_index, &main_globals.new_game_data, &main_globals.save_game_ticks,
                    &main_globals.save_game_observer, &main_globals.save_game_zoom_factor,
                    main_globals.cached_console_text, &main_globals.cached_console_line_count)) {
                return -1.0;
            }
            main_globals.restoring_from_save_game = true;
            set_game_state(_game_state_running);
            update_game_state();
            double seconds = seconds_since(start);
            // A load that succeeds is not enough: the clock must have got back to the saved tick,
            // or the run counts as failed.
            return game_.game_time >= HALF_AN_HOUR ? seconds : -1.0;
        });
        if (seconds <= 0) return state.SkipWithError("the save could not be continued");
        state.SetIterationTime(seconds);
        // At 30 ticks a second the save holds 1,800 seconds of play, so a continue that takes 9
        // seconds gives 200.
        state.counters["times_real_time"] = double(HALF_AN_HOUR) / TICKS_PER_SECOND / seconds;
    }
}
BENCHMARK(BM_continue_half_an_hour)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_IN_STARTED_SHELL("BM_continue_half_an_hour");

} // namespace
