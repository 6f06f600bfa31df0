// text_bench.cpp: drawing a wrapped paragraph, laying it out, and filling the glyph cache, each against a plain copy.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_demo_fonts.h"
#include "bench_ratio.h"
#include "content/content_writer.h"
#include "content/font_writer.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"

namespace {

using namespace vesk;
using bench::demo_font;

// Times drawing, line wrapping and glyph caching with the demo font, each beside a simpler
// operation on comparable data. The paragraph and the glyph list are built before the timed loops,
// so their cost stays out of the results. Drawing and wrapping use the same text and the same
// 1024-pixel width. The two glyph benchmarks walk the same list in the same order, so they handle
// the same bitmaps.
constexpr int16_t SCREEN_WIDTH = 1024;
constexpr int16_t SCREEN_HEIGHT = 768;

std::string paragraph()
{
    static const char *const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs,", "and", "then",
        "rests."};
    std::string text;
    // One round of the eleven words with their spaces is 58 characters. After 34 rounds (1972) the
    // loop adds words up to 2003 characters, and the resize cuts that to exactly 2000, ending in
    // the first two letters of "over".
    for (size_t i = 0; text.size() < 2000; ++i) {
        text += words[i % (sizeof(words) / sizeof(words[0]))];
        text += ' ';
    }
    text.resize(2000);
    return text;
}

void BM_draw_string_paragraph(benchmark::State &state)
{
    int16_t font = demo_font();
    std::string text = paragraph();
    bitmap_data *bitmap = new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, _32bit_encoding, 0);
    // The height comes before the width here: the rectangle is given as top, left, bottom, right.
    rectangle2d bounds = {0, 0, SCREEN_HEIGHT, SCREEN_WIDTH};
    for (auto _ : state) {
        draw_string(bitmap, nullptr, &bounds, nullptr, font, int16_t(NONE), &white, text.c_str(),
            _draw_string_wrap_flag, 0);
        // Makes the compiler assume memory is read here, so the pixel writes of each pass have to
        // be carried out.
        benchmark::ClobberMemory();
    }
    free(bitmap);
}
BENCHMARK(BM_draw_string_paragraph);

// The same area copied with the blitter (a 32-bit frame into a 32-bit frame, opaque).
void BM_copy_area_baseline(benchmark::State &state)
{
    bitmap_data *source = new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, _32bit_encoding, 0);
    bitmap_data *destination = new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, _32bit_encoding, 0);
    // Gives the source defined contents before the loop starts reading it.
    zero_bitmap_pixels(source);
    const point2d origin = {0, 0};
    for (auto _ : state) {
        copy_bitmap(destination, &origin, source, nullptr, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
    free(source);
    free(destination);
}
BENCHMARK(BM_copy_area_baseline);

void BM_wrap_string_paragraph(benchmark::State &state)
{
    int16_t font = demo_font();
    std::string text = paragraph();
    for (auto _ : state) {
        int32_t offset = 0;
        wrap_string_result line;
        // Each pass lays out one line and moves the offset past the characters it took, so a first
        // line of 120 characters makes the second start at 120. The length test ends the loop if a
        // line takes nothing, which would otherwise repeat at the same offset forever.
        do {
            wrap_string(text.c_str() + offset, int16_t(NONE), font, SCREEN_WIDTH, _draw_string_wrap_flag, &line);
            offset += line.line_length;
        } while (line.state != _wrap_string_end_of_string && line.line_length > 0);
        benchmark::DoNotOptimize(offset);
    }
}
BENCHMARK(BM_wrap_string_paragraph);

void BM_strlen_paragraph_baseline(benchmark::State &state)
{
    std::string text = paragraph();
    for (auto _ : state) {
        // The volatile pointer is read again on each pass, so the compiler cannot work out the
        // length once and reuse it.
        const char *volatile start = text.c_str();
        benchmark::DoNotOptimize(strlen(start));
    }
}
BENCHMARK(BM_strlen_paragraph_baseline);

constexpr int GLYPHS_CACHED = 10000;

// Collects the glyphs for codes 33 to 126, at most 94, leaving out the space and codes the font
// lacks. Callers take an index modulo the list's size, so the font must have at least one of them.
std::vector<const font_character *> printable_glyphs(int16_t font)
{
    std::vector<const font_character *> glyphs;
    for (int code = '!'; code <= '~'; ++code) {
        const font_character *glyph = get_font_character(font, int16_t(NONE), code);
        if (glyph) glyphs.push_back(glyph);
    }
    return glyphs;
}

void BM_cache_glyphs(benchmark::State &state)
{
    int16_t font = demo_font();
    std::vector<const font_character *> glyphs = printable_glyphs(font);
    // The hardware font has to be set up before the first origin is asked for, and is disposed of
    // after the loop.
    initialize_hardware_font(font);
    for (auto _ : state) {
        int16_t x0, y0;
        for (int i = 0; i < GLYPHS_CACHED; ++i) {
            // The list holds const pointers, but the cached index lives in the font's own glyph
            // record and must be reset there. With 94 glyphs, 10000 requests go round the list
            // about 106 times.
            font_character *glyph = const_cast<font_character *>(glyphs[size_t(i) % glyphs.size()]);
            glyph->hardware_character_index = int16_t(NONE); // cached anew every time
            get_hardware_font_character_origin(glyph, &x0, &y0);
        }
        benchmark::DoNotOptimize(x0 + y0);
    }
    dispose_hardware_font();
}
BENCHMARK(BM_cache_glyphs);

void BM_memcpy_glyphs_baseline(benchmark::State &state)
{
    std::vector<const font_character *> glyphs = printable_glyphs(demo_font());
    std::vector<byte> atlas(size_t(HARDWARE_BITMAP_WIDTH) * HARDWARE_BITMAP_HEIGHT);
    for (auto _ : state) {
        size_t at = 0;
        for (int i = 0; i < GLYPHS_CACHED; ++i) {
            const font_character *glyph = glyphs[size_t(i) % glyphs.size()];
            size_t bytes = size_t(glyph->bitmap_width) * size_t(glyph->bitmap_height);
            // Starts again at the beginning when the next glyph would run past the end: with 20
            // bytes left, a 30-byte glyph goes to offset 0.
            if (at + bytes > atlas.size()) at = 0;
            memcpy(atlas.data() + at, font_character_pixels(glyph), bytes);
            at += bytes;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_glyphs_baseline);

} // namespace

BENCHMARK_RATIO("BM_draw_string_paragraph", "BM_copy_area_baseline");
BENCHMARK_RATIO("BM_wrap_string_paragraph", "BM_strlen_paragraph_baseline");
BENCHMARK_RATIO("BM_cache_glyphs", "BM_memcpy_glyphs_baseline");
