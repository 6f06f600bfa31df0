// texture_bench.cpp: texture cache hits against a hash map of the same keys, and sprite conversion against copying
// its output bytes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "graphics/bitmaps.h"
#include "render/texture_cache.h"
#include "render/texture_decompression.h"

namespace {

using vesk::byte;

constexpr int TEXTURE_COUNT = 5000;

// Serves as both creation callbacks. Handles count up from 1, so each texture gets its own nonzero
// number.
uintptr_t bench_new_texture(void *, vesk::bitmap_data *, vesk::cached_texture_data *)
{
    static uintptr_t next = 1;
    return next++;
}
// The handles are bare numbers with nothing behind them, so there is nothing to release.
void bench_delete_texture(void *, uintptr_t)
{
}

struct cache_fixture {
    std::vector<vesk::bitmap_data *> bitmaps;
    std::vector<vesk::cached_texture_descriptor> descriptors;
    cache_fixture()
    {
        // The cache has to be initialized with its callbacks before the first lookup below.
        vesk::initialize_texture_cache_for_new_map(nullptr, bench_new_texture, bench_new_texture, bench_delete_texture,
            true, true, false, 1 << 30);
        for (int i = 0; i < TEXTURE_COUNT; ++i) {
            bitmaps.push_back(vesk::new_bitmap(2, 2, -1, vesk::_32bit_encoding, 0));
            vesk::cached_texture_descriptor descriptor = {};
            descriptor.bitmap = bitmaps.back();
            descriptors.push_back(descriptor);
            // This first lookup brings the texture into the cache, so the timed ones are hits. It
            // is given the stored descriptor and not the local one, so what it writes there is
            // still present in the timed loop.
            vesk::texture_cache_lookup(&descriptors.back());
        }
    }
};

cache_fixture &textures()
{
    static cache_fixture fixture;
    return fixture;
}

void BM_texture_cache_lookup_hits(benchmark::State &state)
{
    cache_fixture &fixture = textures();
    for (auto _ : state) {
        for (vesk::cached_texture_descriptor &descriptor : fixture.descriptors)
            benchmark::DoNotOptimize(vesk::texture_cache_lookup(&descriptor));
    }
}
BENCHMARK(BM_texture_cache_lookup_hits);

void BM_unordered_map_lookup_hits(benchmark::State &state)
{
    cache_fixture &fixture = textures();
    std::unordered_map<const void *, const void *> map;
    // Keyed by the bitmap's address and filled before timing, so each find succeeds.
    for (vesk::bitmap_data *bitmap : fixture.bitmaps) map[bitmap] = bitmap->row_addresses[0];
    for (auto _ : state) {
        for (const vesk::cached_texture_descriptor &descriptor : fixture.descriptors)
            benchmark::DoNotOptimize(map.find(descriptor.bitmap));
    }
}
BENCHMARK(BM_unordered_map_lookup_hits);
BENCHMARK_RATIO("BM_texture_cache_lookup_hits", "BM_unordered_map_lookup_hits");

constexpr int SPRITE_SIZE = 256;

// A 256 x 256 sprite of span rows: three opaque spans a row, the rest transparent.
struct sprite_fixture {
    // These vectors own the memory behind the bitmap pointer and its row addresses, so they must
    // not be resized once the constructor is done.
    std::vector<byte> header, rows;
    vesk::bitmap_data *bitmap;
    std::vector<uint32_t> table;
    std::vector<uint32_t> texels;
    sprite_fixture() : table(256), texels(size_t(SPRITE_SIZE) * SPRITE_SIZE)
    {
        header.assign(vesk::bitmap_header_size(SPRITE_SIZE, 0) + 8, 0);
        bitmap = reinterpret_cast<vesk::bitmap_data *>(header.data());
        std::vector<size_t> offsets;
        for (int y = 0; y < SPRITE_SIZE; ++y) {
            // Offsets are noted instead of pointers because the vector may move its bytes while it
            // grows. They become addresses once the last row is in.
            offsets.push_back(rows.size());
            // Each pair is a start and an end, with the end not included. Row 20 has 4 to 80, 100
            // to 160 and 200 to 250, which is 76 + 60 + 50 = 186 opaque pixels. The second span
            // ends at 171 at most, so it never reaches the third.
            const int16_t spans[3][2] = {{int16_t(y % 16), 80}, {100, int16_t(140 + y % 32)}, {200, 250}};
            int16_t count = 0;
            for (const auto &span : spans) count = int16_t(count + span[1] - span[0]);
            // Writes a 16-bit value low byte first: 186 becomes 0xBA, 0x00.
            auto put = [&](int16_t value) { rows.insert(rows.end(), {byte(value & 0xFF), byte(value >> 8)}); };
            // A row is the span count, the opaque pixel count, the start and end pairs, then one
            // palette index for each opaque pixel.
            put(3);
            put(count);
            for (const auto &span : spans) {
                put(span[0]);
                put(span[1]);
            }
            // Indexes run from 1 to 255 and never take 0: row 100 gives pixel 154 the index 255
            // and pixel 155 the index 1.
            for (int i = 0; i < count; ++i) rows.push_back(byte(1 + (i + y) % 255));
            // Keeps each row starting at an even offset, in line with the word-aligned flag set
            // below.
            if (rows.size() & 1) rows.push_back(0);
        }
        for (int y = 0; y < SPRITE_SIZE; ++y) bitmap->row_addresses[y] = rows.data() + offsets[size_t(y)];
        bitmap->width = bitmap->height = SPRITE_SIZE;
        bitmap->flags = vesk::_1bit_transparency_encoded_flag | vesk::_word_aligned_encoding_flag;
        bitmap->bytes_per_row = -1;
        vesk::set_bitmap_encoding(bitmap, vesk::_8bit_encoding);
        // Gives each index its own colour: 16 becomes 0x102030.
        for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010203;
    }
};

void BM_decompress_and_copy_pixels_sprite_8888(benchmark::State &state)
{
    // Static because the library may call this function several times to settle the iteration
    // count; the sprite is then built once.
    static sprite_fixture sprite;
    for (auto _ : state) {
        // The output rows are 256 * 4 = 1024 bytes apart, with no gap between them.
        vesk::decompress_and_copy_pixels(sprite.bitmap, nullptr, reinterpret_cast<byte *>(sprite.texels.data()),
            vesk::_32bit_argb_8888_texture_encoding, SPRITE_SIZE * 4, sprite.table.data(), false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_decompress_and_copy_pixels_sprite_8888);

void BM_memcpy_sprite_texels(benchmark::State &state)
{
    // 256 * 256 * 4 = 262144 bytes, the whole square including the texels that are transparent in
    // the sprite.
    std::vector<uint32_t> source(size_t(SPRITE_SIZE) * SPRITE_SIZE, 0x12345678), dest(source.size());
    for (auto _ : state) {
        memcpy(dest.data(), source.data(), source.size() * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_sprite_texels);
BENCHMARK_RATIO("BM_decompress_and_copy_pixels_sprite_8888", "BM_memcpy_sprite_texels");

} // namespace
