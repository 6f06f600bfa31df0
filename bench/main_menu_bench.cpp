// main_menu_bench.cpp: the main menu's frames at 640 x 480 in 32 bits: the static menu redrawn whole against
// copy_bitmap of a frame of that size, and a live menu frame over the demo map (the dialog's idle, the dirty test,
// the world drawn under it) against render_scene of the same view alone. The shell runs in a child of its own.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "content/local_tag_writer.h"
#include "content/main_menu_writer.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/game_preferences.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "shell/main_menu.h"
#include "shell/observer.h"
#include "shell/screen.h"

namespace {

using namespace vesk;
using bench::clock_type;

constexpr int32_t FRAMES = 60;

enum menu_part : int { _static_menu_redrawn, _live_menu_frame, _live_menu_render_scene_only };

// The menu's art written into the child's folder, the menu shown (static or live) and the software screen at
// 640 x 480; false when any of it is missing.
bool show_main_menu(bool live)
{
    for (const content_tag &content : main_menu_tags()) write_content_local_tag(content);
    if (live) game_preferences.flags &= ~uint32_t(_game_pref_static_main_menu_flag);
    else game_preferences.flags |= _game_pref_static_main_menu_flag;
    game_preferences.flags &= ~uint32_t(_game_pref_warn_on_network_failure_flag);
    set_game_state(_game_state_displaying_main_menu);
    update_game_state();
    if (!main_globals.dialog) return false;
    int16_t software = NONE;
    if (!find_device(make_tag("soft"), nullptr, &software)) return false;
    device_info *device = get_screen_device(software);
    device->modes[0].width = 640;
    device->modes[0].height = 480;
    device->modes[0].bit_depth = 32;
    int16_t old_device = active_screen.device_index, old_mode = active_screen.mode_index;
    active_screen.device_index = software;
    active_screen.mode_index = 0;
    set_screen_parameters(old_device, old_mode);
    return active_screen.width == 640 && active_screen.height == 480;
}

// The world under the live menu, as the frame loop draws it, without the dialogs.
void render_menu_world()
{
    rectangle2d frame;
    get_screen_bounds(&frame);
    view_data view = {};
    build_observer_view(&view, 0, active_screen.width, active_screen.height);
    view.rasterizer_code = _rasterizer_software;
    view.screen = get_render_destination(&frame);
    if (!view.screen) return;
    render_scene(&view);
    release_render_destination(view.screen);
}

double menu_frame_seconds(menu_part part)
{
    return bench::in_started_shell([part] {
        if (!show_main_menu(part != _static_menu_redrawn)) return -1.0;
        idle_vesk(0, false);
        clock_type::time_point start = clock_type::now();
        for (int32_t i = 0; i < FRAMES; ++i) {
            switch (part) {
            case _static_menu_redrawn:
                set_all_dialogs_dirty();
                idle_vesk(0, false);
                break;
            case _live_menu_frame:
                game_.target_time = game_.game_time + 1;
                idle_vesk(1, false);
                break;
            case _live_menu_render_scene_only: render_menu_world(); break;
            }
        }
        return bench::seconds_since(start) / FRAMES;
    });
}

void menu_frame(benchmark::State &state, menu_part part)
{
    for (auto _ : state) {
        double seconds = menu_frame_seconds(part);
        if (seconds <= 0) return state.SkipWithError("the main menu did not show");
        state.SetIterationTime(seconds);
    }
}

void BM_static_main_menu_redrawn(benchmark::State &state)
{
    menu_frame(state, _static_menu_redrawn);
}
BENCHMARK(BM_static_main_menu_redrawn)->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_static_main_menu_redrawn");

void BM_live_main_menu_frame(benchmark::State &state)
{
    menu_frame(state, _live_menu_frame);
}
BENCHMARK(BM_live_main_menu_frame)->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_live_main_menu_frame");

void BM_render_scene_under_the_live_menu(benchmark::State &state)
{
    menu_frame(state, _live_menu_render_scene_only);
}
BENCHMARK(BM_render_scene_under_the_live_menu)->UseManualTime()->Iterations(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_render_scene_under_the_live_menu");

// A whole 640 x 480 frame of 32-bit pixels copied into another.
void BM_copy_bitmap_of_a_menu_frame(benchmark::State &state)
{
    bitmap_data *from = new_bitmap(640, 480, 0, _32bit_encoding, 0);
    bitmap_data *to = new_bitmap(640, 480, 0, _32bit_encoding, 0);
    zero_bitmap_pixels(from);
    for (auto _ : state) {
        copy_bitmap(to, nullptr, from, nullptr, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(to->row_addresses[0]);
    }
    std::free(from);
    std::free(to);
}
BENCHMARK(BM_copy_bitmap_of_a_menu_frame)->Unit(benchmark::kMicrosecond);

BENCHMARK_RATIO("BM_static_main_menu_redrawn/iterations:2/manual_time", "BM_copy_bitmap_of_a_menu_frame");
BENCHMARK_RATIO("BM_live_main_menu_frame/iterations:2/manual_time",
    "BM_render_scene_under_the_live_menu/iterations:2/manual_time");

} // namespace
