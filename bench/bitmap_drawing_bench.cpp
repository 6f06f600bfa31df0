// bitmap_drawing_bench.cpp: the blitter's modes on a full frame against copying the same bytes, a run-length sprite,
// a frame filled against memset, and many short lines.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "content/bitmap_writer.h"
#include "foundation/definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/render_tables.h"

namespace {

using vesk::bitmap_data;
using vesk::byte;

// A frame is 786,432 pixels: 1,572,864 bytes at two bytes a pixel and 3,145,728 at four. The
// memcpy, memset and pixel-store baselines size their buffers from the same pair, so each ratio
// stays comparable when the frame changes.
constexpr int16_t FRAME_WIDTH = 1024, FRAME_HEIGHT = 768;

// Releases with free, so a bitmap_pointer may hold just bitmaps that came from the malloc family,
// as the results of new_bitmap and unpack_stored_bitmap are treated here.
struct bitmap_deleter {
    void operator()(bitmap_data *bitmap) const { free(bitmap); }
};
using bitmap_pointer = std::unique_ptr<bitmap_data, bitmap_deleter>;

// Fills the rows with one linear run of bytes from row_addresses[0], which needs the rows to lie
// back to back, bytes_per_row apart. The pattern goes 7, 38, 69 and wraps at 256 (i = 9 gives 286,
// stored as 30); as 31 is odd, all 256 byte values occur before it repeats, so every table entry
// gets used by an 8-bit source.
bitmap_pointer frame_bitmap(int16_t encoding, int16_t flags = 0, int16_t width = FRAME_WIDTH,
    int16_t height = FRAME_HEIGHT)
{
    bitmap_pointer bitmap(vesk::new_bitmap(width, height, 0, encoding, flags));
    byte *pixels = bitmap->row_addresses[0];
    for (size_t i = 0; i < size_t(bitmap->bytes_per_row) * size_t(height); ++i) pixels[i] = byte(i * 31 + 7);
    return bitmap;
}

// The index is doubled into both bytes and the top bit cleared: 0x12 becomes 0x1212 and 0xFF
// becomes 0x7FFF. The table is static, so the pointer stays valid after the return.
const uint16_t *table16()
{
    static uint16_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint16_t(i * 0x0101 & 0x7FFF);
    return table;
}
// Entry 2 is 0xFF020406. For high indices the product spills into the top byte (255 gives
// 0x010100FD), which the OR with 0xFF000000 absorbs, so the top byte is 0xFF in every entry.
const uint32_t *table32()
{
    static uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | uint32_t(i) * 0x010203u;
    return table;
}

// The source's encoding, depth flags and the destination's encoding of each measured mode.
void copy_frame(benchmark::State &state, int16_t source_encoding, int16_t source_flags, int16_t destination_encoding,
    const void *table, int16_t expected_mode)
{
    bitmap_pointer source = frame_bitmap(source_encoding, source_flags);
    // Relabelled only after allocation and filling, so new_bitmap still sees the 16-bit encoding
    // it was asked for, while the mode check and the copy see the bitmap as having none.
    if (source_flags & vesk::_4bit_transparency_encoded_flag) source->encoding = vesk::_bitmap_no_encoding;
    bitmap_pointer destination = frame_bitmap(destination_encoding);
    // Has to come before get_transparency_table. The guard keeps later benchmarks in the same
    // process from initializing the shapes again.
    if (!vesk::collection_definitions.definitions) vesk::initialize_shapes(); // it builds the transparency tables
    const byte *transparency = vesk::get_transparency_table(vesk::_transparency_normal);
    // Asks the chooser with the same bitmaps and table that the timed copy gets. If the choice
    // ever changes, the benchmark reports an error instead of timing another mode under this name.
    if (vesk::choose_copy_bitmap_mode(destination.get(), source.get(), table, 0) != expected_mode) {
        state.SkipWithError("unexpected copy mode");
        return;
    }
    for (auto _ : state) {
        vesk::copy_bitmap(destination.get(), nullptr, source.get(), nullptr, table, 0, transparency);
        // Makes the compiler assume that all memory is read here, so the copy's stores cannot be
        // dropped or merged across iterations.
        benchmark::ClobberMemory();
    }
}

void BM_copy_bitmap_mode_3(benchmark::State &state)
{
    // Both sides are already 565, so no colour table is passed.
    copy_frame(state, vesk::_16bit_565_encoding, 0, vesk::_16bit_565_encoding, nullptr, vesk::_copy_16bit_to_16bit);
}
BENCHMARK(BM_copy_bitmap_mode_3);

void BM_copy_bitmap_mode_23(benchmark::State &state)
{
    copy_frame(state, vesk::_32bit_encoding, 0, vesk::_32bit_encoding, nullptr, vesk::_copy_32bit_to_32bit);
}
BENCHMARK(BM_copy_bitmap_mode_23);

void BM_copy_bitmap_mode_2(benchmark::State &state)
{
    // One byte is read and two are written per pixel; the ratio below sets this against a copy of
    // the two-byte frame.
    copy_frame(state, vesk::_8bit_encoding, 0, vesk::_16bit_555_encoding, table16(), vesk::_copy_8bit_to_16bit);
}
BENCHMARK(BM_copy_bitmap_mode_2);

void BM_copy_bitmap_mode_21(benchmark::State &state)
{
    copy_frame(state, vesk::_8bit_encoding, 0, vesk::_32bit_encoding, table32(), vesk::_copy_8bit_to_32bit);
}
BENCHMARK(BM_copy_bitmap_mode_21);

void BM_copy_bitmap_mode_13(benchmark::State &state)
{
    // The transparency flag is what makes copy_frame relabel the source. Mode 27 below starts from
    // the same source and differs in its table and its 32-bit destination.
    copy_frame(state, vesk::_16bit_555_encoding, vesk::_4bit_transparency_encoded_flag, vesk::_16bit_555_encoding,
        table16(), vesk::_copy_8bit_encoded_transparency_to_16bit_555);
}
BENCHMARK(BM_copy_bitmap_mode_13);

void BM_copy_bitmap_mode_27(benchmark::State &state)
{
    copy_frame(state, vesk::_16bit_555_encoding, vesk::_4bit_transparency_encoded_flag, vesk::_32bit_encoding,
        table32(), vesk::_copy_8bit_encoded_transparency_to_32bit);
}
BENCHMARK(BM_copy_bitmap_mode_27);

// The template argument is the destination's pixel size: 2 pairs with the 16-bit modes and 4 with
// the 32-bit ones.
template <size_t bytes_per_pixel> void BM_memcpy_frame_baseline(benchmark::State &state)
{
    std::vector<byte> source(size_t(FRAME_WIDTH) * FRAME_HEIGHT * bytes_per_pixel, 0x5A), destination(source.size());
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
// Registered under the name "BM_memcpy_frame_baseline<2>", which the ratio lines at the end must
// spell exactly.
BENCHMARK_TEMPLATE(BM_memcpy_frame_baseline, 2);
BENCHMARK_TEMPLATE(BM_memcpy_frame_baseline, 4);

// A round sprite: index 0 outside a disc, so every row has a gap on both sides.
void BM_copy_bitmap_run_length_sprite_mode_14(benchmark::State &state)
{
    vesk::content_bitmap sprite;
    sprite.width = sprite.height = 256;
    sprite.flags = vesk::_bitmap_color_key_transparency_flag;
    sprite.pixels.resize(256 * 256);
    // The disc is centred on (128, 128) with a strict radius of 120, so row 128 is filled from x =
    // 9 to 247, and rows 0 to 8 and 248 to 255 are empty. Inside, 1 + (x ^ y) % 255 stays within 1
    // to 255, so no pixel of the disc takes the colour key's index 0.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            sprite.pixels[size_t(y * 256 + x)] = (x - 128) * (x - 128) + (y - 128) * (y - 128) < 120 * 120
                ? byte(1 + (x ^ y) % 255)
                : 0;
    // The sprite goes through its stored form and back, so the blitter is given the bitmap that
    // unpacking yields.
    std::vector<byte> stored = vesk::stored_run_length_bitmap(sprite);
    bitmap_pointer source(vesk::unpack_stored_bitmap(stored.data(), int32_t(stored.size())));
    bitmap_pointer destination = frame_bitmap(vesk::_16bit_565_encoding);
    // The null test comes first, so the chooser is not called when unpacking fails.
    if (!source
        || vesk::choose_copy_bitmap_mode(destination.get(), source.get(), table16(), 0)
            != vesk::_copy_8bit_to_16bit_color_key) {
        state.SkipWithError("unexpected copy mode");
        return;
    }
    // 100 + 256 = 356 is below both frame dimensions, so the sprite lies wholly inside and nothing
    // is clipped.
    vesk::point2d at = {100, 100};
    for (auto _ : state) {
        vesk::copy_bitmap(destination.get(), &at, source.get(), nullptr, table16(), 0, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_copy_bitmap_run_length_sprite_mode_14);

void BM_fill_rectangle_frame(benchmark::State &state)
{
    bitmap_pointer destination = frame_bitmap(vesk::_16bit_565_encoding);
    // The order is top, left, bottom, right, hence the height before the width.
    vesk::rectangle2d frame = {0, 0, FRAME_HEIGHT, FRAME_WIDTH};
    vesk::rgb_color color = {0x1234, 0x5678, 0x9ABC, 0};
    for (auto _ : state) {
        vesk::fill_rectangle_clipped(destination.get(), &color, &frame, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fill_rectangle_frame);

void BM_memset_frame_baseline(benchmark::State &state)
{
    // Two bytes per pixel, to match the 565 frame that the fill writes.
    std::vector<byte> frame(size_t(FRAME_WIDTH) * FRAME_HEIGHT * 2);
    for (auto _ : state) {
        memset(frame.data(), 0x5A, frame.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memset_frame_baseline);

// 10,000 lines of 100 pixels in every direction.
void BM_draw_10000_lines(benchmark::State &state)
{
    bitmap_pointer destination = frame_bitmap(vesk::_16bit_565_encoding);
    vesk::rgb_color color = {0xFFFF, 0, 0, 0};
    std::vector<std::pair<vesk::point2d, vesk::point2d>> lines;
    for (int i = 0; i < 10000; ++i) {
        // x runs from 100 to 899 and y from 100 to 659. No offset exceeds 100, so first
        // coordinates stay within 0 to 999 and second ones within 0 to 759.
        int16_t x = int16_t(100 + i * 37 % 800), y = int16_t(100 + i * 53 % 560);
        int16_t dx = int16_t(i % 201 - 100), dy = int16_t(dx >= 0 ? 100 - dx : 100 + dx);
        lines.push_back({{x, y}, {int16_t(x + (i & 1 ? dx : dy)), int16_t(y + (i & 1 ? dy : -dx))}});
    }
    for (auto _ : state) {
        for (const auto &line : lines)
            vesk::draw_line(destination.get(), &color, 0, nullptr, nullptr, &line.first, &line.second);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_10000_lines);

// The same number of pixel stores into the same frame, without stepping or clipping.
void BM_store_1000000_pixels_baseline(benchmark::State &state)
{
    std::vector<uint16_t> frame(size_t(FRAME_WIDTH) * FRAME_HEIGHT);
    for (auto _ : state) {
        // 10,000 lines times 100 pixels gives the million. The stride of 7 shares no factor with
        // the 786,432 entries, so each pass lands on new pixels: index 786,429 is followed by 4.
        for (size_t i = 0; i < 1000000; ++i) frame[i * 7 % frame.size()] = uint16_t(i);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_store_1000000_pixels_baseline);

} // namespace

BENCHMARK_RATIO("BM_copy_bitmap_mode_3", "BM_memcpy_frame_baseline<2>");
BENCHMARK_RATIO("BM_copy_bitmap_mode_23", "BM_memcpy_frame_baseline<4>");
BENCHMARK_RATIO("BM_copy_bitmap_mode_2", "BM_memcpy_frame_baseline<2>");
BENCHMARK_RATIO("BM_copy_bitmap_mode_21", "BM_memcpy_frame_baseline<4>");
BENCHMARK_RATIO("BM_copy_bitmap_mode_13", "BM_memcpy_frame_baseline<2>");
BENCHMARK_RATIO("BM_copy_bitmap_mode_27", "BM_memcpy_frame_baseline<4>");
// The sprite covers 65,536 pixels and the baseline copies 786,432, twelve times as many, so this
// ratio is not a cost per pixel.
BENCHMARK_RATIO("BM_copy_bitmap_run_length_sprite_mode_14", "BM_memcpy_frame_baseline<2>");
BENCHMARK_RATIO("BM_fill_rectangle_frame", "BM_memset_frame_baseline");
BENCHMARK_RATIO("BM_draw_10000_lines", "BM_store_1000000_pixels_baseline");
