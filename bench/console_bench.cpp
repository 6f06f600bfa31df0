// console_bench.cpp: a frame of the console and adding lines to it, against filling its rectangles and moving the
// bytes a new line shifts.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_demo_fonts.h"
#include "bench_ratio.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/console.h"
#include "render/render.h"
#include "shell/vesk.h"

namespace {

using namespace vesk;

constexpr int16_t SCREEN_WIDTH = 1024;
constexpr int16_t SCREEN_HEIGHT = 768;
constexpr int LINES_SHOWN = 6;
constexpr int LINES_ADDED = 10000;
const char *const LINE = "Blues allies with the Reds of the north ridge";

// The demo's fonts in a folder of their own and a console started on them, open while the benchmarks run.
struct demo_console : vesk::bench::demo_fonts {
    demo_console()
    {
        if (font == NONE) return;
        set_local_time(0);
        initialize_console_for_new_map();
    }
    ~demo_console() { dispose_console_from_old_map(); }
};

void start_console()
{
    vesk::bench::exclusive<demo_console>();
}

// Six solid lines at the bottom of a 1024 x 768 view.
void BM_rasterize_console_six_lines(benchmark::State &state)
{
    start_console();
    set_local_time(0);
    for (int i = 0; i < LINES_SHOWN; ++i) cputs(false, int16_t(NONE), LINE, NONE);
    bitmap_data *screen = new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, _32bit_encoding, 0);
    view_data view = {};
    view.screen = screen;
    view.hole = {0, 0, SCREEN_HEIGHT, SCREEN_WIDTH};
    view.screen_width = SCREEN_WIDTH;
    view.screen_height = SCREEN_HEIGHT;
    for (auto _ : state) {
        rasterize_console(&view);
        benchmark::ClobberMemory();
    }
    free(screen);
}
BENCHMARK(BM_rasterize_console_six_lines);

// The same six rows filled at the lines' transparency, without their text.
void BM_fill_console_rectangles_baseline(benchmark::State &state)
{
    bitmap_data *screen = new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, _32bit_encoding, 0);
    rectangle2d rows[LINES_SHOWN];
    for (int16_t row = 0; row < LINES_SHOWN; ++row) {
        int16_t bottom = int16_t(SCREEN_HEIGHT - 22 * row + (row ? 2 : 0));
        rows[row] = {int16_t(SCREEN_HEIGHT - 20 - 22 * row), 0, bottom, SCREEN_WIDTH};
    }
    for (auto _ : state) {
        for (const rectangle2d &row : rows) fill_rectangle_clipped(screen, &black, &row, nullptr, 53248, nullptr);
        benchmark::ClobberMemory();
    }
    free(screen);
}
BENCHMARK(BM_fill_console_rectangles_baseline);
BENCHMARK_RATIO("BM_rasterize_console_six_lines", "BM_fill_console_rectangles_baseline");

void BM_cputs_10000(benchmark::State &state)
{
    start_console();
    for (auto _ : state) {
        for (int i = 0; i < LINES_ADDED; ++i) cputs(false, int16_t(NONE), LINE, NONE);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_cputs_10000);

// Each new line moves the five lines it keeps, texts and records, up by one.
void BM_memmove_console_shift_baseline(benchmark::State &state)
{
    static char pool[4096];
    static char records[50 * 12];
    const size_t text = (strlen(LINE) + 1) * (LINES_SHOWN - 1);
    for (auto _ : state) {
        for (int i = 0; i < LINES_ADDED; ++i) {
            memmove(pool + strlen(LINE) + 1, pool, text);
            memmove(records + 12, records, 12 * (LINES_SHOWN - 1));
            memcpy(pool, LINE, strlen(LINE) + 1);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memmove_console_shift_baseline);
BENCHMARK_RATIO("BM_cputs_10000", "BM_memmove_console_shift_baseline");

} // namespace
