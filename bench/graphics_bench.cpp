// graphics_bench.cpp: the zentile codec against zlib, pixel swapping against a copy, the table builders against
// clearing their memory, and the BMP writer against one plain write of its bytes.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "content/bitmap_writer.h"
#include "foundation/files.h"
#include "graphics/bitmaps.h"
#include "graphics/zentile.h"
#include "render/render_tables.h"

namespace {

using vesk::byte;

// Times codec, pixel, table and file routines, each beside a baseline that handles a comparable
// amount of data with zlib, memcpy, memset or one write. Both codecs work on the same cached 512
// by 512 one-byte image, so their times and packed sizes can be compared. Buffers, bitmaps, packed
// input and open files are prepared before the timed loops. Each loop body passes a result to
// DoNotOptimize or calls ClobberMemory, without which the compiler could remove work whose output
// is not read. The ratios at the end pair the benchmarks by name.
constexpr int32_t CODEC_SIZE = 512;

// A detail texture's kind of content: smooth shading with grain.
const std::vector<byte> &codec_image()
{
    // Built on the first call and kept, so later benchmarks get the same pixels without paying for
    // them again.
    static const std::vector<byte> image = [] {
        std::vector<byte> pixels = vesk::gradient_image(CODEC_SIZE, CODEC_SIZE);
        std::vector<byte> grain = vesk::seeded_noise_image(CODEC_SIZE, CODEC_SIZE, 3);
        // The mask keeps the low three bits of the noise, a grain of 0 to 7. The sum is cut back
        // to a byte, so a bright pixel can wrap: 253 + 7 = 260 is stored as 4.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = byte(pixels[i] + (grain[i] & 7));
        return pixels;
    }();
    return image;
}

void BM_zentile_encode(benchmark::State &state)
{
    const std::vector<byte> &image = codec_image();
    for (auto _ : state) {
        byte *stream;
        int32_t length;
        vesk::zentile_encode(image.data(), CODEC_SIZE, CODEC_SIZE, &stream, &length);
        benchmark::DoNotOptimize(stream);
        // Each encode hands back a newly allocated stream that the caller must free, so the timing
        // includes that allocation and release. The zlib loop reuses one output buffer instead.
        free(stream);
    }
}
BENCHMARK(BM_zentile_encode);

void BM_zlib_compress_baseline(benchmark::State &state)
{
    const std::vector<byte> &image = codec_image();
    // compressBound gives the worst-case packed size, so compress cannot run out of room even on
    // data that does not shrink.
    std::vector<byte> out(compressBound(uLong(image.size())));
    for (auto _ : state) {
        // The length is the buffer's capacity going in and the packed size coming out, so it is
        // reset in each pass. Otherwise the second pass would offer only as much room as the first
        // one used.
        uLongf length = uLongf(out.size());
        compress(out.data(), &length, image.data(), uLong(image.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_zlib_compress_baseline);

void BM_zentile_decode(benchmark::State &state)
{
    const std::vector<byte> &image = codec_image();
    byte *stream;
    int32_t length;
    // Encoded once outside the loop, so only decoding is timed; the stream is reused by each pass
    // and freed at the end.
    vesk::zentile_encode(image.data(), CODEC_SIZE, CODEC_SIZE, &stream, &length);
    for (auto _ : state) {
        byte *pixels;
        int32_t width, height;
        vesk::zentile_decode(&pixels, &width, &height, stream, length);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    // Reports the packed size next to the time. The zlib decoder reports the same counter, and
    // both compare with 512 * 512 = 262,144 raw bytes.
    state.counters["bytes"] = double(length);
    free(stream);
}
BENCHMARK(BM_zentile_decode);

void BM_zlib_uncompress_baseline(benchmark::State &state)
{
    const std::vector<byte> &image = codec_image();
    std::vector<byte> packed(compressBound(uLong(image.size())));
    uLongf packed_length = uLongf(packed.size());
    compress(packed.data(), &packed_length, image.data(), uLong(image.size()));
    std::vector<byte> out(image.size());
    for (auto _ : state) {
        // Reset for the same reason as in compression: uncompress reads it as capacity and
        // overwrites it with the size produced.
        uLongf length = uLongf(out.size());
        uncompress(out.data(), &length, packed.data(), packed_length);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(packed_length);
}
BENCHMARK(BM_zlib_uncompress_baseline);

constexpr int16_t SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;

void BM_byte_swap_bitmap_pixels(benchmark::State &state)
{
    vesk::bitmap_data *bitmap = vesk::new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, vesk::_16bit_565_encoding, 0);
    // One memset from the first row's address covers the whole image, which relies on the rows
    // lying one after another in memory, bytes_per_row apart.
    memset(bitmap->row_addresses[0], 0x5A, size_t(bitmap->bytes_per_row) * SCREEN_HEIGHT);
    int64_t bytes = int64_t(bitmap->bytes_per_row) * SCREEN_HEIGHT;
    for (auto _ : state) {
        // Swaps in place, so passes work on the same memory. Both bytes of each pixel are 0x5A,
        // and the contents stay the same however many passes run.
        vesk::byte_swap_bitmap_pixels(bitmap, bytes);
        benchmark::ClobberMemory();
    }
    free(bitmap);
}
BENCHMARK(BM_byte_swap_bitmap_pixels);

void BM_memcpy_pixels_baseline(benchmark::State &state)
{
    // Two bytes a pixel, as in the 565 bitmap: 1024 * 768 * 2 = 1,572,864 bytes copied in each
    // pass.
    std::vector<byte> source(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 2, 0x5A), destination(source.size());
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_pixels_baseline);

// Builds 256 distinct colours. Multiplying by 257 spreads a byte over the full 16-bit range, so 0
// stays 0, 128 becomes 32,896 and 255 becomes 65,535; the second component falls as the first
// rises, and the third climbs to 25,500.
vesk::color_table bench_colors()
{
    vesk::color_table colors = {};
    colors.color_count = 256;
    for (int i = 0; i < 256; ++i)
        colors.colors[i] = {uint16_t(i * 257), uint16_t((255 - i) * 257), uint16_t(i * 100), 0};
    return colors;
}

void BM_lighting_table(benchmark::State &state)
{
    vesk::color_table colors = bench_colors();
    // Room for 256 rows of 256 four-byte entries, the same 262,144 bytes that the memset baseline
    // clears.
    std::vector<uint32_t> table(256 * 256);
    vesk::rgb_color dark = {0, 0, 8000, 0}, light = {65535, 60000, 50000, 0};
    for (auto _ : state) {
        vesk::build_colored_shading_table(vesk::_32bit_encoding, 256, &colors, table.data(), 200, &dark, 40000, 100,
            &light);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_lighting_table);

void BM_memset_lighting_table_baseline(benchmark::State &state)
{
    std::vector<uint32_t> table(256 * 256);
    for (auto _ : state) {
        memset(table.data(), 0, table.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memset_lighting_table_baseline);

void BM_transparency_table(benchmark::State &state)
{
    std::vector<byte> table(vesk::TRANSPARENCY_TABLE_SIZE);
    for (auto _ : state) {
        vesk::build_transparency_table(vesk::_transparency_overlay, table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_transparency_table);

void BM_memset_transparency_table_baseline(benchmark::State &state)
{
    std::vector<byte> table(vesk::TRANSPARENCY_TABLE_SIZE);
    for (auto _ : state) {
        memset(table.data(), 0, table.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memset_transparency_table_baseline);

// One file in a folder of its own, opened for writing for the life of the benchmark.
struct bench_file {
    std::string folder;
    vesk::file_reference file;
    bench_file()
    {
        // A writable local array is needed because mkdtemp replaces the XXXXXX in place with the
        // name it made.
        char pattern[] = "/tmp/vesk_bench_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        // The path is put together a part at a time: the absolute root, tmp, the last component of
        // the new folder, then the file name.
        vesk::file_reference_create(&file, vesk::_file_reference_absolute);
        vesk::file_reference_add_directory(&file, "tmp");
        vesk::file_reference_add_directory(&file, std::filesystem::path(folder).filename().c_str());
        vesk::file_reference_set_name(&file, "bench.bmp");
        vesk::file_create(&file);
        vesk::file_open(&file, vesk::_permission_write_flag);
    }
    ~bench_file()
    {
        vesk::file_close(&file);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BM_write_bitmap_to_file(benchmark::State &state)
{
    bench_file out;
    vesk::bitmap_data *bitmap = vesk::new_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT, 0, vesk::_32bit_encoding, 0);
    memset(bitmap->row_addresses[0], 0x33, size_t(bitmap->bytes_per_row) * SCREEN_HEIGHT);
    for (auto _ : state) {
        // Goes back to the start before each write, so passes overwrite the same bytes; without
        // this the file would grow by a whole image each time.
        vesk::file_set_position(&out.file, 0);
        benchmark::DoNotOptimize(vesk::write_bitmap_to_file(bitmap, nullptr, &out.file));
    }
    free(bitmap);
}
BENCHMARK(BM_write_bitmap_to_file);

void BM_plain_write_baseline(benchmark::State &state)
{
    bench_file out;
    // Sized as a BMP with four bytes a pixel: 54 bytes for the 14-byte file header and 40-byte
    // info header, plus 1024 * 768 * 4, gives 3,145,782 bytes.
    std::vector<byte> bytes(54 + size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 4, 0x33);
    for (auto _ : state) {
        vesk::file_set_position(&out.file, 0);
        benchmark::DoNotOptimize(vesk::file_write(&out.file, int32_t(bytes.size()), bytes.data()));
    }
}
BENCHMARK(BM_plain_write_baseline);

} // namespace

// The pairs are given as strings, so renaming a benchmark function means changing its name here as
// well.
BENCHMARK_RATIO("BM_zentile_encode", "BM_zlib_compress_baseline");
BENCHMARK_RATIO("BM_zentile_decode", "BM_zlib_uncompress_baseline");
BENCHMARK_RATIO("BM_byte_swap_bitmap_pixels", "BM_memcpy_pixels_baseline");
BENCHMARK_RATIO("BM_lighting_table", "BM_memset_lighting_table_baseline");
BENCHMARK_RATIO("BM_transparency_table", "BM_memset_transparency_table_baseline");
BENCHMARK_RATIO("BM_write_bitmap_to_file", "BM_plain_write_baseline");
