// overhead_map_bench.cpp: the overhead map's colour slots against a copy of the picture, the explored window
// against clearing it, and a fully known map's rebuild copy of its picture against one memcpy of it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "interface/overhead_map.h"

namespace {

// Times the overhead map's image work on made-up pictures, each next to a bare memcpy or memset of
// comparable size. This function supplies a square picture of scattered palette indices from a
// fixed seed, so every run sees the same pixels. The slot benchmark works on a copy of it, renewed
// for each iteration, and the window benchmark reads it as its source. The full copy uses a flat
// picture, since the values do not matter there.
std::vector<vesk::byte> landscape(int32_t side)
{
    std::vector<vesk::byte> pixels(size_t(side) * size_t(side));
    uint32_t seed = 12345;
    for (auto &p : pixels) {
        // A linear congruential step; the unsigned product wraps at 32 bits by definition. The
        // pixel is taken from bit 16 upwards because the low bits of such a generator repeat
        // quickly. With the remainder from 0 to 239 plus 1, index 0 and indices 241 to 255 never
        // occur.
        seed = seed * 1103515245u + 12345u;
        // Most of the palette in use, a few entries rare: the freed ones are remapped.
        p = vesk::byte(1 + (seed >> 16) % 240);
    }
    return pixels;
}

void BM_overhead_map_color_slots(benchmark::State &state)
{
    int32_t side = int32_t(state.range(0));
    std::vector<vesk::byte> original = landscape(side), pixels = original;
    vesk::rgb_color palette[256], working[256];
    // Multiplying by 257 spreads 0 to 255 over the full 16 bits, as 255 * 257 = 65535. Red rises,
    // green falls and blue jumps by 7, so all entries differ: entry 10 is 2570, 62965, 17990.
    for (int i = 0; i < 256; i++)
        palette[i] = {uint16_t(i * 257), uint16_t((255 - i) * 257), uint16_t((i * 7 % 256) * 257), 0};
    vesk::byte slots[vesk::MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    for (auto _ : state) {
        // Pixels and palette are passed as writable, so both are restored from untouched
        // originals. Otherwise later iterations would work on an already remapped picture. The
        // copying stays off the clock.
        state.PauseTiming();
        memcpy(pixels.data(), original.data(), pixels.size());
        memcpy(working, palette, sizeof palette);
        state.ResumeTiming();
        vesk::choose_overhead_map_color_slots(pixels.data(), int32_t(pixels.size()), working, 6, slots);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_overhead_map_color_slots)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_overhead_map_picture_memcpy(benchmark::State &state)
{
    size_t size = size_t(state.range(0)) * size_t(state.range(0));
    std::vector<vesk::byte> source(size, 3), destination(size);
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_overhead_map_picture_memcpy)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// Splits the 128-cell map down the middle: columns 0 to 63 are known, the rest are not, whatever
// the row.
bool half_explored(int32_t x, int32_t, void *)
{
    return x < 64;
}

// The 1024-pixel picture shows 128 cells, 8 pixels to a cell, so the 512-pixel window spans 64 of
// them. With {64, 64} in the middle of the map, where half_explored changes its answer, known and
// unknown cells both come up.
void BM_overhead_map_limited_window(benchmark::State &state)
{
    std::vector<vesk::byte> picture_pixels = landscape(1024), window_pixels(512 * 512);
    vesk::overhead_map_image picture{picture_pixels.data(), 1024, 1024, 1024};
    vesk::overhead_map_image window{window_pixels.data(), 512, 512, 512};
    vesk::point2d offset, visual;
    for (auto _ : state) {
        vesk::build_limited_overhead_map_window(picture, window, 128, 128, {64, 64}, half_explored, nullptr, &offset,
            &visual);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_overhead_map_limited_window)->Unit(benchmark::kMicrosecond);

void BM_overhead_map_window_memset(benchmark::State &state)
{
    std::vector<vesk::byte> window_pixels(512 * 512);
    for (auto _ : state) {
        memset(window_pixels.data(), 0, window_pixels.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_overhead_map_window_memset)->Unit(benchmark::kMicrosecond);

// The rebuild of a fully known map: a 4096-square picture whose rows are padded to 4100 bytes, row by row.
void BM_overhead_map_full_copy(benchmark::State &state)
{
    const int16_t side = 4096, padded = 4100;
    // The buffers include the padding, 4100 * 4096 bytes, while the images state a width of 4096
    // and a row step of 4100.
    std::vector<vesk::byte> picture_pixels(size_t(padded) * size_t(side), 7), image_pixels(picture_pixels.size());
    vesk::overhead_map_image picture{picture_pixels.data(), side, side, padded};
    vesk::overhead_map_image image{image_pixels.data(), side, side, padded};
    for (auto _ : state) {
        vesk::copy_overhead_map_picture(picture, image);
        benchmark::ClobberMemory();
    }
    // Counts picture pixels only, without the 4 padding bytes a row, which matches the size used
    // by the memcpy it is compared with.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side) * int64_t(side));
}
BENCHMARK(BM_overhead_map_full_copy)->Unit(benchmark::kMillisecond);

// The library appends the argument to a benchmark's name, so each size is named separately and
// compared with a copy of the same size.
BENCHMARK_RATIO("BM_overhead_map_color_slots/1024", "BM_overhead_map_picture_memcpy/1024");
BENCHMARK_RATIO("BM_overhead_map_color_slots/4096", "BM_overhead_map_picture_memcpy/4096");
BENCHMARK_RATIO("BM_overhead_map_limited_window", "BM_overhead_map_window_memset");
BENCHMARK_RATIO("BM_overhead_map_full_copy", "BM_overhead_map_picture_memcpy/4096");

} // namespace
