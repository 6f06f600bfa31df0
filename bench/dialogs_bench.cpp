// dialogs_bench.cpp: a 40-item dialog redrawn whole on a 1024 x 768 back buffer against copying its area, and the
// dirty rectangle's growth through overlapping items against one pass over them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench_ratio.h"
#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"

namespace {

using vesk::bitmap_data;
using vesk::dialog_data;
using vesk::rectangle2d;

constexpr int16_t SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;
constexpr rectangle2d DIALOG_BOUNDS = {184, 212, 584, 812}; // 600 x 400, centred
constexpr vesk::tag FILLING_KIND = vesk::make_tag("bfil");

struct bitmap_deleter {
    void operator()(bitmap_data *bitmap) const { free(bitmap); }
};
using bitmap_pointer = std::unique_ptr<bitmap_data, bitmap_deleter>;

// An item that fills its bounds, as most kinds draw a face over the background.
intptr_t filling_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb != vesk::_control_draw_verb) return vesk::default_control_handler(verb, dialog, item_id, parameters);
    auto *draw = static_cast<vesk::param_control_draw_verb *>(parameters);
    const vesk::control_data *control = vesk::find_control(dialog, item_id);
    const vesk::rgb_color color = {uint16_t(item_id * 1500), 0x8000, 0x4000, 0};
    vesk::fill_rectangle_clipped(draw->dialog_bitmap, &color, &control->bounds, nullptr, 0, nullptr);
    return 0;
}

bitmap_pointer screen_bitmap(int16_t encoding)
{
    bitmap_pointer screen(vesk::new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, encoding, 0));
    vesk::zero_bitmap_pixels(screen.get());
    return screen;
}

// Eight columns of five items, 64 x 56 each, on a plain background.
dialog_data *forty_item_dialog()
{
    vesk::register_control_handler(FILLING_KIND, filling_def_proc);
    dialog_data *dialog = vesk::new_dialog(vesk::file_tag(vesk::NONE), nullptr, nullptr, vesk::NONE,
        vesk::_dialog_has_no_background_flag);
    vesk::move_dialog(dialog, &DIALOG_BOUNDS);
    for (int16_t i = 0; i < 40; ++i) {
        int16_t left = int16_t(16 + 72 * (i % 8)), top = int16_t(16 + 72 * (i / 8));
        rectangle2d bounds = {top, left, int16_t(top + 56), int16_t(left + 64)};
        vesk::new_unpressed_control(dialog, FILLING_KIND, int16_t(i + 1), &bounds, "");
    }
    const vesk::rgb_color grey = {0x5000, 0x5000, 0x5000, 0};
    vesk::set_dialog_background_color(dialog, &grey);
    return dialog;
}

void BM_dialog_redrawn_whole(benchmark::State &state)
{
    bitmap_pointer screen = screen_bitmap(int16_t(state.range(0)));
    dialog_data *dialog = forty_item_dialog();
    for (auto _ : state) {
        vesk::set_dialog_dirty(dialog);
        vesk::render_dialogs(screen.get());
        benchmark::ClobberMemory();
    }
    vesk::dispose_dialog(dialog);
}
BENCHMARK(BM_dialog_redrawn_whole)->Arg(vesk::_16bit_565_encoding)->Arg(vesk::_32bit_encoding);

// The physical reference: the dialog's area copied onto the screen, opaque, in the same encoding.
void BM_copy_bitmap_of_dialog_area(benchmark::State &state)
{
    auto encoding = int16_t(state.range(0));
    bitmap_pointer screen = screen_bitmap(encoding);
    bitmap_pointer area(vesk::new_bitmap(int16_t(DIALOG_BOUNDS.right - DIALOG_BOUNDS.left),
        int16_t(DIALOG_BOUNDS.bottom - DIALOG_BOUNDS.top), 0, encoding, 0));
    vesk::zero_bitmap_pixels(area.get());
    const vesk::point2d origin = {DIALOG_BOUNDS.left, DIALOG_BOUNDS.top};
    for (auto _ : state) {
        vesk::copy_bitmap(screen.get(), &origin, area.get(), nullptr, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copy_bitmap_of_dialog_area)->Arg(vesk::_16bit_565_encoding)->Arg(vesk::_32bit_encoding);

BENCHMARK_RATIO("BM_dialog_redrawn_whole/2", "BM_copy_bitmap_of_dialog_area/2");
BENCHMARK_RATIO("BM_dialog_redrawn_whole/3", "BM_copy_bitmap_of_dialog_area/3");

// A chain of items each overlapping the next, listed against the chain so that every pass catches one more: the
// worst case of the growth. The rectangle touches the chain's first item.
dialog_data *chained_dialog(int count)
{
    vesk::register_control_handler(FILLING_KIND, filling_def_proc);
    dialog_data *dialog = vesk::new_dialog(vesk::file_tag(vesk::NONE), nullptr, nullptr, vesk::NONE,
        vesk::_dialog_has_no_background_flag);
    rectangle2d bounds = {0, 0, 2000, 2000};
    vesk::move_dialog(dialog, &bounds);
    for (int16_t i = 0; i < count; ++i) {
        rectangle2d item = {int16_t(4 * i), int16_t(4 * i), int16_t(4 * i + 8), int16_t(4 * i + 8)};
        vesk::new_unpressed_control(dialog, FILLING_KIND, int16_t(i + 1), &item, "");
    }
    return dialog;
}

void clean(dialog_data *dialog)
{
    for (vesk::control_data *control = dialog->first_control; control; control = control->next) control->flags = 0;
    dialog->dirty_bounds = {0x7FFF, 0x7FFF, -32768, -32768};
}

void BM_dirty_growth_to_fixpoint(benchmark::State &state)
{
    dialog_data *dialog = chained_dialog(int(state.range(0)));
    const rectangle2d hit = {0, 0, 2, 2};
    for (auto _ : state) {
        clean(dialog);
        vesk::invalidate_dialog_rectangle(&hit);
        benchmark::DoNotOptimize(dialog->dirty_bounds);
    }
    vesk::dispose_dialog(dialog);
}
BENCHMARK(BM_dirty_growth_to_fixpoint)->Arg(50)->Arg(100)->Arg(200);

// The reference: one pass over the same items testing each against the rectangle.
void BM_one_pass_over_items(benchmark::State &state)
{
    dialog_data *dialog = chained_dialog(int(state.range(0)));
    const rectangle2d hit = {0, 0, 2, 2};
    for (auto _ : state) {
        int touched = 0;
        for (vesk::control_data *control = dialog->first_control; control; control = control->next) {
            rectangle2d overlap;
            touched += vesk::intersect_rectangles2d(&control->bounds, &hit, &overlap);
        }
        benchmark::DoNotOptimize(touched);
    }
    vesk::dispose_dialog(dialog);
}
BENCHMARK(BM_one_pass_over_items)->Arg(50)->Arg(100)->Arg(200);

BENCHMARK_RATIO("BM_dirty_growth_to_fixpoint/50", "BM_one_pass_over_items/50");
BENCHMARK_RATIO("BM_dirty_growth_to_fixpoint/100", "BM_one_pass_over_items/100");
BENCHMARK_RATIO("BM_dirty_growth_to_fixpoint/200", "BM_one_pass_over_items/200");

} // namespace
