// frame_loop_bench.cpp: the frame loop's cost per frame on the demo map against a copy of its frame, and the per-tick
// loop's ticks per second on an empty world.

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "game/vesk_versions.h"
#include "shell/game_states.h"
#include "shell/vesk.h"

namespace {

// A running local game on an empty world, past its first tick.
void start_empty_game(int16_t maximum_ticks_per_frame)
{
    using namespace vesk;
    memset(&game_, 0, sizeof(game_));
    game_.state = _game_state_running;
    game_.type = _game_type_local;
    game_.speed = _game_speed_normal;
    game_.reserve_time = INITIAL_RESERVE_TIME;
    game_.winning_team_index = NONE;
    game_.time_state = _game_time_no_countdown;
    game_.synchronization_verification_generation_ticks = SYNCHRONIZATION_COMMAND_INTERVAL;
    set_maximum_ticks_per_frame(maximum_ticks_per_frame);
    game_.target_time = INITIAL_RESERVE_TIME;
    first_time_through_after_new_game = false;
    current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
}

// Seconds a frame of the frame loop on the demo map at 640 x 480, run in a child: with a tick elapsed each frame, or
// none (drawing and presenting only).
double demo_frame_loop_seconds(int ticks_elapsed)
{
    return vesk::bench::in_started_shell([ticks_elapsed] {
        using namespace vesk;
        if (!bench::start_demo_game(640, 480)) return -1.0;
        game_.state = _game_state_running;
        set_maximum_ticks_per_frame(NONE);
        first_time_through_after_new_game = false;
        idle_vesk(0, false);
        const int frames = 60;
        auto start = bench::clock_type::now();
        for (int i = 0; i < frames; ++i) {
            game_.target_time = game_.game_time + ticks_elapsed;
            idle_vesk(ticks_elapsed, false);
        }
        return bench::seconds_since(start) / frames;
    });
}

void frame_loop(benchmark::State &state, int ticks_elapsed)
{
    for (auto _ : state) {
        double seconds = demo_frame_loop_seconds(ticks_elapsed);
        if (seconds <= 0) return state.SkipWithError("the demo map did not start");
        state.SetIterationTime(seconds);
    }
}

// One frame of play on the demo map: a local tick elapsed, one game tick run, the world and dialogs drawn and
// presented.
void BM_frame_loop(benchmark::State &state)
{
    frame_loop(state, 1);
}
BENCHMARK(BM_frame_loop)->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_frame_loop");

// The same frame with no time elapsed: drawing only.
void BM_frame_without_ticks(benchmark::State &state)
{
    frame_loop(state, 0);
}
BENCHMARK(BM_frame_without_ticks)->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_frame_without_ticks");

// The per-tick loop as fast-forwarding runs it: 1800 game ticks a call.
void BM_per_tick_loop(benchmark::State &state)
{
    const int16_t ticks_per_call = 1800;
    start_empty_game(ticks_per_call);
    vesk::game_.target_time += ticks_per_call;
    for (auto _ : state) vesk::update_vesk(ticks_per_call);
    state.SetItemsProcessed(int64_t(vesk::game_.game_time));
}
BENCHMARK(BM_per_tick_loop);

// Against a copy of the 640 x 480 frame's bytes (demo_frame_bench.cpp).
BENCHMARK_RATIO("BM_frame_loop/iterations:2/manual_time", "BM_demo_frame_memcpy_baseline/640/480");
BENCHMARK_RATIO("BM_frame_without_ticks/iterations:2/manual_time", "BM_demo_frame_memcpy_baseline/640/480");

} // namespace
