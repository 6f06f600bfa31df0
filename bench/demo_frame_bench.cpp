// demo_frame_bench.cpp: the demo map's whole software frame (drawn and presented), the present alone and the
// terrain alone, at 640 x 480 and 1024 x 768 in 32 bits, each against a copy (or clear) of the frame's bytes. The
// shell runs in a child of its own, as the film benchmarks do.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/observer.h"
#include "shell/screen.h"

namespace {

using namespace vesk;
using bench::clock_type;

enum frame_part : int { _whole_frame, _present_only, _terrain_only };

constexpr int32_t FRAMES = 60;

// One frame's drawing into the back buffer, as the frame loop does it; objects and models left out for the terrain.
void draw_demo_frame(bool terrain_only)
{
    rectangle2d frame;
    get_screen_bounds(&frame);
    view_data view = {};
    build_observer_view(&view, 0, active_screen.width, active_screen.height);
    view.rasterizer_code = _rasterizer_software;
    if (terrain_only) view.flags |= _render_view_omit_objects_flag | _render_view_omit_models_flag;
    view.screen = get_render_destination(&frame);
    if (!view.screen) return;
    render_scene(&view);
    release_render_destination(view.screen);
}

// Seconds a frame of the part asked for, from the child; -1 when the game or the screen did not start.
double demo_frame_seconds(int16_t width, int16_t height, frame_part part)
{
    return bench::in_started_shell([=] {
        if (!bench::start_demo_game(width, height)) return -1.0;
        draw_demo_frame(part == _terrain_only);
        display_backbuffer(nullptr);
        clock_type::time_point start = clock_type::now();
        for (int32_t i = 0; i < FRAMES; ++i) {
            if (part != _present_only) draw_demo_frame(part == _terrain_only);
            if (part != _terrain_only) display_backbuffer(nullptr);
        }
        return bench::seconds_since(start) / FRAMES;
    });
}

void demo_frame(benchmark::State &state, frame_part part)
{
    for (auto _ : state) {
        double seconds = demo_frame_seconds(int16_t(state.range(0)), int16_t(state.range(1)), part);
        if (seconds <= 0) {
            state.SkipWithError("the demo map or the screen did not start");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_demo_frame(benchmark::State &state)
{
    demo_frame(state, _whole_frame);
}
void BM_demo_frame_present(benchmark::State &state)
{
    demo_frame(state, _present_only);
}
void BM_demo_frame_terrain(benchmark::State &state)
{
    demo_frame(state, _terrain_only);
}

// The frame's 32-bit bytes copied, and cleared.
void BM_demo_frame_memcpy_baseline(benchmark::State &state)
{
    std::vector<byte> source(size_t(state.range(0) * state.range(1) * 4), 7), destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
void BM_demo_frame_memset_baseline(benchmark::State &state)
{
    std::vector<byte> frame(size_t(state.range(0) * state.range(1) * 4));
    for (auto _ : state) {
        std::memset(frame.data(), int(state.iterations() & 0xFF), frame.size());
        benchmark::ClobberMemory();
    }
}

#define VESK_DEMO_FRAME_SIZES Args({640, 480})->Args({1024, 768})
BENCHMARK(BM_demo_frame)->VESK_DEMO_FRAME_SIZES->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_demo_frame");
BENCHMARK(BM_demo_frame_present)->VESK_DEMO_FRAME_SIZES->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_demo_frame_present");
BENCHMARK(BM_demo_frame_terrain)->VESK_DEMO_FRAME_SIZES->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_demo_frame_terrain");
BENCHMARK(BM_demo_frame_memcpy_baseline)->VESK_DEMO_FRAME_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_demo_frame_memset_baseline)->VESK_DEMO_FRAME_SIZES->Unit(benchmark::kMicrosecond);

BENCHMARK_RATIO("BM_demo_frame/640/480/iterations:2/manual_time", "BM_demo_frame_memcpy_baseline/640/480");
BENCHMARK_RATIO("BM_demo_frame/1024/768/iterations:2/manual_time", "BM_demo_frame_memcpy_baseline/1024/768");
BENCHMARK_RATIO("BM_demo_frame_present/640/480/iterations:2/manual_time", "BM_demo_frame_memcpy_baseline/640/480");
BENCHMARK_RATIO("BM_demo_frame_present/1024/768/iterations:2/manual_time", "BM_demo_frame_memcpy_baseline/1024/768");
BENCHMARK_RATIO("BM_demo_frame_terrain/640/480/iterations:2/manual_time", "BM_demo_frame_memset_baseline/640/480");
BENCHMARK_RATIO("BM_demo_frame_terrain/1024/768/iterations:2/manual_time", "BM_demo_frame_memset_baseline/1024/768");

} // namespace
