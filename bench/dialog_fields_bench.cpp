// dialog_fields_bench.cpp: a field typed into one key at a time and drawn after each, against drawing its final
// text once; and the slider's drag step against drawing its thumb's area as a fill.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_demo_fonts.h"
#include "bench_ratio.h"
#include "dialogs/bitmap_edittext.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"

namespace {

using namespace vesk;

constexpr int16_t FIELD_WIDTH = 1000, FIELD_HEIGHT = 200;

// 255 keys, each applied and the field drawn, wrapping on.
void BM_edittext_typing_255_drawn(benchmark::State &state)
{
    bench::demo_font();
    bitmap_data *bitmap = new_bitmap(FIELD_WIDTH, FIELD_HEIGHT, 0, _32bit_encoding, 0);
    edittext_data *edit = new_edittext({0, 0, FIELD_HEIGHT, FIELD_WIDTH}, _allow_text_to_wrap_flag);
    action_data key = {};
    key.key_code = _key_x;
    for (auto _ : state) {
        set_edittext_string(edit, "");
        for (int typed = 0; typed < MAXIMUM_EDITTEXT_LENGTH; ++typed) {
            key.ascii_code = int16_t('a' + typed % 26);
            handle_edittext_action(edit, &key);
            draw_edittext(edit, bitmap, true);
        }
        benchmark::ClobberMemory();
    }
    dispose_edittext(edit);
    free(bitmap);
}
BENCHMARK(BM_edittext_typing_255_drawn);

// The final text drawn once, wrapped in the same box.
void BM_draw_string_255_baseline(benchmark::State &state)
{
    int16_t font = bench::demo_font();
    bitmap_data *bitmap = new_bitmap(FIELD_WIDTH, FIELD_HEIGHT, 0, _32bit_encoding, 0);
    std::string text;
    for (int typed = 0; typed < MAXIMUM_EDITTEXT_LENGTH; ++typed) text += char('a' + typed % 26);
    rectangle2d bounds = {0, 0, FIELD_HEIGHT, FIELD_WIDTH};
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    for (auto _ : state) {
        draw_string(bitmap, nullptr, &bounds, nullptr, font, int16_t(NONE), &white, text.c_str(),
            _draw_string_wrap_flag, 0);
        benchmark::ClobberMemory();
    }
    free(bitmap);
}
BENCHMARK(BM_draw_string_255_baseline);
BENCHMARK_RATIO("BM_edittext_typing_255_drawn", "BM_draw_string_255_baseline");

} // namespace
