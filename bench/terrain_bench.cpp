// terrain_bench.cpp: a 1024 x 768 software terrain frame (16 and 32 bits, plain and filtered) against clearing the
// same frame, the volatile maps' refill against a copy of their bytes, and printing a 64 x 64 shadow overlay.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "render/render_maps.h"
#include "render/render_rasterize.h"
#include "render/render_scene.h"

namespace {

using namespace vesk;

// Draws a full frame of textured triangles with the software mesh rasterizer and times it against
// filling a frame of the same size. One shared set of tables owns the bytes behind the global
// volatile map pointers, so a benchmark that reads those globals calls tables() first. The refill
// and shadow benchmarks write into these same maps, so texels left by one are what the next one
// reads. The ratio entries pair each measurement with its baseline by registered name.
constexpr int16_t FRAME_WIDTH = 1024, FRAME_HEIGHT = 768;
// One map without its margin at a byte a texel. The refill baseline copies two of these, for
// colour and for shadow.
constexpr int32_t MAP_BYTES = VOLATILE_MAP_WIDTH * VOLATILE_MAP_WIDTH;

// Maps of varied texels with their margins, a shading table at each depth and a blend table, set as the scene's.
struct terrain_tables {
    // The blocks are larger than the maps: the global pointers start VOLATILE_MAP_MARGIN bytes in,
    // so an access slightly before the first texel still lands inside the vector.
    std::vector<byte> color_block = std::vector<byte>(VOLATILE_MAP_BLOCK_SIZE);
    std::vector<byte> shadow_block = std::vector<byte>(VOLATILE_MAP_BLOCK_SIZE);
    std::vector<byte> shading16 = std::vector<byte>(SHADING_TABLES_SIZE16);
    std::vector<byte> shading32 = std::vector<byte>(SHADING_TABLES_SIZE32);
    std::vector<byte> blend = std::vector<byte>(65536);

    // Besides filling the bytes, this points three globals into the vectors. The object therefore
    // has to outlive each use of them, and the vectors must not be resized or moved afterwards.
    terrain_tables()
    {
        for (int32_t i = 0; i < VOLATILE_MAP_BLOCK_SIZE; ++i) {
            // The i / 512 term shifts the pattern by one for every 512 bytes, so neighbouring rows
            // differ: i = 0 gives 0, while i = 512 gives 3584 + 1, which is 1 as a byte.
            color_block[size_t(i)] = byte(i * 7 + i / 512);
            // Values stay in the upper half, 128 to 255, and repeat every 128 bytes: i = 130 gives
            // 128 + 2 = 130.
            shadow_block[size_t(i)] = byte(128 + (i % 128));
        }
        for (size_t i = 0; i < shading16.size(); ++i) shading16[i] = byte(i * 5);
        for (size_t i = 0; i < shading32.size(); ++i) shading32[i] = byte(i * 3);
        // 65536 entries cover each pair of byte values. Entry 0x1234 becomes 0x34 xor 0x12, which
        // is 0x26.
        for (size_t i = 0; i < blend.size(); ++i) blend[i] = byte(i ^ (i >> 8));
        volatile_color_map = color_block.data() + VOLATILE_MAP_MARGIN;
        volatile_shadow_map = shadow_block.data() + VOLATILE_MAP_MARGIN;
        volatile_color_map_blend_table = blend.data();
    }
};

terrain_tables &tables()
{
    // Built on the first call and kept until the program ends, so the global pointers stay valid
    // between benchmarks. Later calls do not set the pointers again.
    static terrain_tables t;
    return t;
}

// The frame cut into terrain-sized triangles: a grid of 32-pixel squares, each two triangles, textured as cells of
// the volatile maps seen from above.
std::vector<std::array<mesh_triangle_corner, 3>> frame_triangles()
{
    std::vector<std::array<mesh_triangle_corner, 3>> triangles;
    // 1024 / 32 by 768 / 32 is 32 x 24 squares, hence 1536 triangles a frame.
    const int16_t step = 32;
    for (int16_t y = 0; y < FRAME_HEIGHT; y = int16_t(y + step)) {
        for (int16_t x = 0; x < FRAME_WIDTH; x = int16_t(x + step)) {
            // Texture coordinates count whole cells: the square at pixel (64, 32) has u = 2 and v
            // = 1. Its far corners take the next cell number, so one square spans exactly one
            // cell.
            uint16_t u = uint16_t(x / step), v = uint16_t(y / step);
            mesh_triangle_corner a = {x, y, u, v}, b = {int16_t(x + step), y, uint16_t(u + 1), v};
            mesh_triangle_corner c = {int16_t(x + step), int16_t(y + step), uint16_t(u + 1), uint16_t(v + 1)};
            mesh_triangle_corner d = {x, int16_t(y + step), u, uint16_t(v + 1)};
            // Both triangles share the a-c diagonal and list their corners in the same rotational
            // direction, so they face the same way.
            triangles.push_back({a, b, c});
            triangles.push_back({c, d, a});
        }
    }
    return triangles;
}

// The depth picks the shading table, the bitmap encoding and the rasterizer together, and these
// three must agree. A depth other than 32 takes the 16-bit path.
void terrain_frame(benchmark::State &state, int32_t depth, bool filtered)
{
    terrain_tables &t = tables();
    volatile_color_map_shading_table = depth == 32 ? t.shading32.data() : t.shading16.data();
    // Counted in 32-bit words so that the storage is aligned for both depths: 786432 words at 32
    // bits, 393216 at 16 bits.
    std::vector<uint32_t> pixels(size_t(FRAME_WIDTH) * FRAME_HEIGHT * size_t(depth / 8) / 4);
    bitmap_data screen;
    initialize_bitmap_data_lite(&screen, reinterpret_cast<byte *>(pixels.data()), FRAME_WIDTH, FRAME_HEIGHT, 0,
        depth == 32 ? _32bit_encoding : _16bit_565_encoding);
    // Built before the loop, so the timing covers rasterizing and not the making of corners.
    const auto triangles = frame_triangles();
    for (auto _ : state) {
        for (const auto &corners : triangles) {
            if (depth == 32) rasterize_mesh_triangle_corners_32bit(&screen, corners.data(), filtered);
            else rasterize_mesh_triangle_corners_16bit(&screen, corners.data(), filtered);
        }
        // Makes the compiler treat the pixels as used, so the drawing cannot be dropped as dead
        // work.
        benchmark::DoNotOptimize(pixels.data());
    }
}

void frame_memset(benchmark::State &state, int32_t depth)
{
    std::vector<byte> frame(size_t(FRAME_WIDTH) * FRAME_HEIGHT * size_t(depth / 8));
    for (auto _ : state) {
        memset(frame.data(), int(state.iterations() & 0xFF), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
}

void BM_terrain_frame_16bit_plain(benchmark::State &state)
{
    terrain_frame(state, 16, false);
}
void BM_terrain_frame_16bit_filtered(benchmark::State &state)
{
    terrain_frame(state, 16, true);
}
void BM_terrain_frame_32bit_plain(benchmark::State &state)
{
    terrain_frame(state, 32, false);
}
void BM_terrain_frame_32bit_filtered(benchmark::State &state)
{
    terrain_frame(state, 32, true);
}
void BM_frame_memset_16bit_baseline(benchmark::State &state)
{
    frame_memset(state, 16);
}
void BM_frame_memset_32bit_baseline(benchmark::State &state)
{
    frame_memset(state, 32);
}
// The same frames with the pair loop in its plain form: the ratio is what the faster form gains.
void BM_terrain_frame_32bit_filtered_plain_form(benchmark::State &state)
{
    // The form is a global switch. It has to be turned back off after the run, or the filtered
    // benchmarks registered later would also measure the plain form.
    set_mesh_span_plain_form(true);
    terrain_frame(state, 32, true);
    set_mesh_span_plain_form(false);
}
void BM_terrain_frame_16bit_filtered_plain_form(benchmark::State &state)
{
    set_mesh_span_plain_form(true);
    terrain_frame(state, 16, true);
    set_mesh_span_plain_form(false);
}
BENCHMARK(BM_terrain_frame_32bit_filtered_plain_form);
BENCHMARK(BM_terrain_frame_16bit_filtered_plain_form);
BENCHMARK(BM_terrain_frame_16bit_plain);
BENCHMARK(BM_terrain_frame_16bit_filtered);
BENCHMARK(BM_terrain_frame_32bit_plain);
BENCHMARK(BM_terrain_frame_32bit_filtered);
BENCHMARK(BM_frame_memset_16bit_baseline);
BENCHMARK(BM_frame_memset_32bit_baseline);
// The names are strings matched to the functions registered above, so renaming a benchmark means
// changing them here too.
BENCHMARK_RATIO("BM_terrain_frame_16bit_plain", "BM_frame_memset_16bit_baseline");
BENCHMARK_RATIO("BM_terrain_frame_16bit_filtered", "BM_frame_memset_16bit_baseline");
BENCHMARK_RATIO("BM_terrain_frame_32bit_plain", "BM_frame_memset_32bit_baseline");
BENCHMARK_RATIO("BM_terrain_frame_32bit_filtered", "BM_frame_memset_32bit_baseline");
BENCHMARK_RATIO("BM_terrain_frame_32bit_filtered", "BM_terrain_frame_32bit_filtered_plain_form");
BENCHMARK_RATIO("BM_terrain_frame_16bit_filtered", "BM_terrain_frame_16bit_filtered_plain_form");

// The demo map loaded once, for the refill from its submesh maps.
struct demo_map : bench::exclusive_fixture {
    std::string path;
    bool loaded = false;
    demo_map()
    {
        char pattern[] = "/tmp/vesk_bench_terrain_XXXXXX";
        path = bench::start_demo_folder(pattern);
        bench::load_demo_map_definitions();
        // The definitions are loaded before the mesh. A failed load is kept in the flag, and the
        // benchmark then reports an error instead of timing.
        loaded = initialize_mesh_for_new_map(DEMO_MAP_TAG);
    }
    ~demo_map()
    {
        // The map is let go before the folder it was loaded from is deleted.
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

// Every row of the 64 x 64 demo map into the volatile maps, as a new tick does for a view over all of it.
void BM_volatile_map_refill(benchmark::State &state)
{
    demo_map &map = bench::exclusive<demo_map>();
    // Needed when this benchmark runs alone: the refill writes through the global map pointers,
    // which tables() sets.
    tables();
    if (!map.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        // One call copies one row of cells, so a full refill takes VOLATILE_TEXTURE_CELL_WIDTH
        // calls.
        for (int32_t y = 0; y < VOLATILE_TEXTURE_CELL_WIDTH; ++y)
            copy_cells_to_volatile_maps(y, 0, VOLATILE_TEXTURE_CELL_WIDTH, 0, 0);
        benchmark::DoNotOptimize(volatile_color_map);
    }
}
BENCHMARK(BM_volatile_map_refill);

void BM_volatile_map_memcpy_baseline(benchmark::State &state)
{
    std::vector<byte> source(2 * size_t(MAP_BYTES), 7), destination(2 * size_t(MAP_BYTES));
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_volatile_map_memcpy_baseline);
BENCHMARK_RATIO("BM_volatile_map_refill", "BM_volatile_map_memcpy_baseline");

// A unit's shadow at a fractional position into the 512-texel map, against copying its texels.
void BM_shadow_overlay_64(benchmark::State &state)
{
    tables();
    std::vector<byte> overlay(64 * 64);
    for (size_t i = 0; i < overlay.size(); ++i) overlay[i] = byte(i * 11);
    for (auto _ : state) {
        // The last two arguments are positions in 64ths of a texel: 100 * 64 + 17 is texel 100 and
        // 17/64, 90 * 64 + 41 is texel 90 and 41/64. Both fractions are nonzero, so the overlay
        // does not line up with the map's texels on either axis.
        rasterize_volatile_shadow_map_overlay(volatile_shadow_map, int16_t(VOLATILE_MAP_WIDTH), _overlay_shadow_map,
            40000, overlay.data(), 64, 64, 64, 100 * 64 + 17, 90 * 64 + 41);
        benchmark::DoNotOptimize(volatile_shadow_map);
    }
}
BENCHMARK(BM_shadow_overlay_64);

void BM_shadow_overlay_64_copy_baseline(benchmark::State &state)
{
    tables();
    std::vector<byte> overlay(64 * 64, 3);
    for (auto _ : state) {
        // Writes rows 90 to 153 and columns 100 to 163, the overlay's whole-texel position. Map
        // rows are VOLATILE_MAP_WIDTH apart, so each overlay row needs its own copy.
        for (int32_t row = 0; row < 64; ++row)
            memcpy(volatile_shadow_map + (90 + row) * VOLATILE_MAP_WIDTH + 100, overlay.data() + row * 64, 64);
        benchmark::DoNotOptimize(volatile_shadow_map);
    }
}
BENCHMARK(BM_shadow_overlay_64_copy_baseline);
BENCHMARK_RATIO("BM_shadow_overlay_64", "BM_shadow_overlay_64_copy_baseline");

} // namespace
