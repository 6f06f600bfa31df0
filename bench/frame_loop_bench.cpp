// frame_loop_bench.cpp: the frame loop's own cost per frame and the per-tick loop's ticks per second, with the
// least versions of every subsystem behind them: the baseline later subsystems are measured against.

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_ratio.h"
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

// One frame of play: a local tick elapsed, one game tick run, the world and dialogs drawn and presented.
void BM_frame_loop(benchmark::State &state)
{
    start_empty_game(vesk::NONE);
    for (auto _ : state) vesk::idle_vesk(1, false);
    benchmark::DoNotOptimize(vesk::game_.game_time);
}
BENCHMARK(BM_frame_loop);

// The same frame with no time elapsed: drawing only.
void BM_frame_without_ticks(benchmark::State &state)
{
    start_empty_game(vesk::NONE);
    for (auto _ : state) vesk::idle_vesk(0, false);
    benchmark::DoNotOptimize(vesk::game_.game_time);
}
BENCHMARK(BM_frame_without_ticks);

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

BENCHMARK_RATIO("BM_frame_loop", "BM_frame_without_ticks");
BENCHMARK_RATIO("BM_per_tick_loop", "BM_frame_without_ticks");

} // namespace
