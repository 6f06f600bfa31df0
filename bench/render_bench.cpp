// render_bench.cpp: the frame pipeline's stages on a 1024 x 768 frame of a 128 x 128 map against clearing the
// frame, the depth sort against a standard stable sort of its keys, and the pool against malloc.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "graphics/bitmaps.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_rasterize.h"
#include "render/render_scene.h"
#include "render/render_sort.h"
#include "world/mesh.h"
#include "world/world.h"

namespace {

using namespace vesk;

// Times the stages of drawing a frame one by one, along with the depth sort and the render memory
// pool. bench_map swaps the global mesh, texel, shadow and shading pointers for its own data and
// restores them when it goes. The stages depend on each other in a fixed order: new_render_scene,
// build_mesh_region, build_scene, postprocess_scene, rasterize_scene. Each stage benchmark runs
// the earlier ones once, marks the top of the pool, and rewinds to that mark before each timed
// pass.
constexpr int16_t FRAME_WIDTH = 1024, FRAME_HEIGHT = 768;

// A rolling 128 x 128 map in place of a loaded one, and a view over its middle looking down.
struct bench_map {
    std::vector<mesh_cell> cells;
    mesh_globals_data saved;
    bitmap_data *screen;
    // Texels, light and a shading table, so that the terrain's triangles draw.
    std::vector<byte> color_block = std::vector<byte>(VOLATILE_MAP_BLOCK_SIZE);
    std::vector<byte> shadow_block = std::vector<byte>(VOLATILE_MAP_BLOCK_SIZE);
    std::vector<byte> shading = std::vector<byte>(SHADING_TABLES_SIZE16);
    // Saved by initializers, before the constructor's body points the globals at this map's
    // blocks.
    byte *saved_color_map = volatile_color_map, *saved_shadow_map = volatile_shadow_map;
    const byte *saved_shading_table = volatile_color_map_shading_table;
    bench_map()
    {
        for (size_t i = 0; i < color_block.size(); ++i) {
            // Values wrap at 256, and each run of 512 texels starts one higher: texel 0 is 0 and
            // texel 512 is 3,585, which wraps to 1.
            color_block[i] = byte(i * 7 + i / 512);
            // Light stays between 128 and 255, so no part of the map is dark.
            shadow_block[i] = byte(128 + i % 128);
        }
        for (size_t i = 0; i < shading.size(); ++i) shading[i] = byte(i * 5);
        // The pointer starts a margin into the block, so reads a little before the map's first
        // texel stay inside it.
        volatile_color_map = color_block.data() + VOLATILE_MAP_MARGIN;
        volatile_shadow_map = shadow_block.data() + VOLATILE_MAP_MARGIN;
        volatile_color_map_shading_table = shading.data();
        initialize_world();
        cells.resize(128 * 128);
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i] = {};
            // Heights run from 0 to 699 and wrap: cell 18 is at 666 and cell 19 at 703 - 700 = 3.
            cells[i].height = int16_t((i * 37) % 700);
            // A zeroed cell would name model 0.
            cells[i].model_index = NONE;
        }
        // Taken after initialize_world, so that is the state the destructor restores.
        saved = mesh_globals;
        mesh_globals.mesh_cells = cells.data();
        mesh_globals.mesh_width = mesh_globals.mesh_height = 128;
        mesh_globals.mesh_tile_width = mesh_globals.mesh_tile_height = 10;
        mesh_globals.header = nullptr;
        screen = new_bitmap(FRAME_WIDTH, FRAME_HEIGHT, 0, _16bit_555_encoding, 0);
    }
    ~bench_map()
    {
        // The globals must stop pointing into the vectors before those are freed, which happens
        // after this body.
        volatile_color_map = saved_color_map;
        volatile_shadow_map = saved_shadow_map;
        volatile_color_map_shading_table = saved_shading_table;
        mesh_globals = saved;
        std::free(screen);
    }
    view_data view()
    {
        view_data v = {};
        v.screen = screen;
        v.flags = _render_view_omit_rasterization_effects_flag;
        v.resolution_width = FRAME_WIDTH;
        v.resolution_height = FRAME_HEIGHT;
        v.half_resolution_width = FRAME_WIDTH / 2;
        v.half_resolution_height = FRAME_HEIGHT / 2;
        // The tangent of about 25 degrees, so the whole field of view is about 50.
        v.tan_half_fov = 0.466f;
        v.vertical_offset = -1.0f / 7;
        v.location.position = {64 * 512, 40 * 512, 4000};
        v.location.yaw = angle(16384);
        // With 65,536 steps to a full turn, this is an eighth of a turn below level, or 45 degrees
        // down; the yaw of 16,384 is a quarter turn.
        v.location.pitch = angle(65536 - 8192);
        view_bars none = {};
        // Comes last, since it works out the rest of the view from the fields set above.
        update_view_data_with_bars(&v, &none);
        return v;
    }
};

void BM_render_memset_frame(benchmark::State &state)
{
    // Two bytes a pixel, 1,572,864 in all, as in the 16-bit frame the scene is drawn to.
    std::vector<byte> frame(size_t(FRAME_WIDTH) * FRAME_HEIGHT * 2);
    for (auto _ : state) {
        std::memset(frame.data(), 0x5A, frame.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_render_memset_frame);

void BM_render_mesh_region(benchmark::State &state)
{
    bench_map map;
    view_data view = map.view();
    // Every pass takes the pool from the same point, as every frame starts it afresh.
    new_render_scene(0);
    byte *frame_start = top_of_render_memory_pool;
    for (auto _ : state) {
        top_of_render_memory_pool = frame_start;
        benchmark::DoNotOptimize(build_mesh_region(&view));
    }
}
BENCHMARK(BM_render_mesh_region);

void BM_render_build_scene(benchmark::State &state)
{
    bench_map map;
    view_data view = map.view();
    new_render_scene(0);
    view.region = build_mesh_region(&view);
    render_surface_list *list = render_new<render_surface_list>();
    // Marked after the region and the list are allocated, so rewinding to this point leaves both
    // intact. Marked any earlier, the first pass would write over them.
    byte *frame_start = top_of_render_memory_pool;
    for (auto _ : state) {
        top_of_render_memory_pool = frame_start;
        // The last pass's surfaces lie in memory about to be reused, so the list must be emptied
        // before building.
        new_surface_list(list);
        build_scene(&view, list);
        benchmark::DoNotOptimize(list->surface_count);
    }
}
BENCHMARK(BM_render_build_scene);

void BM_render_rasterize_scene(benchmark::State &state)
{
    bench_map map;
    view_data view = map.view();
    new_render_scene(0);
    view.region = build_mesh_region(&view);
    render_surface_list *list = render_new<render_surface_list>();
    new_surface_list(list);
    build_scene(&view, list);
    postprocess_scene(&view, list);
    // The surfaces and their sorted order lie below this mark, so only what the rasterizer
    // allocates is reused.
    byte *frame_start = top_of_render_memory_pool;
    for (auto _ : state) {
        top_of_render_memory_pool = frame_start;
        rasterize_scene(&view, list);
        benchmark::ClobberMemory();
    }
    state.counters["surfaces"] = double(list->surface_count);
}
BENCHMARK(BM_render_rasterize_scene);

// 50,000 surfaces with keys spread over the depths, relinked and distributed each pass.
constexpr int SORTED_SURFACES = 50000;

std::vector<int32_t> sort_keys()
{
    std::vector<int32_t> keys(SORTED_SURFACES);
    uint32_t seed = 12345;
    for (int32_t &key : keys) {
        seed = seed * 1664525 + 1013904223;
        // The top 20 bits of the seed, negated and multiplied by 16: a value of 3 gives -48. Keys
        // run from 0 down to -16,777,200.
        key = -int32_t(seed >> 12) << 4;
    }
    return keys;
}

void BM_render_postprocess_scene(benchmark::State &state)
{
    std::vector<int32_t> keys = sort_keys();
    new_render_scene(100000);
    std::vector<render_rectangle> surfaces(SORTED_SURFACES);
    view_data view = {};
    render_surface_list list;
    for (auto _ : state) {
        // Relinking 50,000 surfaces is preparation, so it is kept out of the timing.
        state.PauseTiming();
        new_render_scene(100000);
        new_surface_list(&list);
        for (int i = 0; i < SORTED_SURFACES; ++i) {
            // The vector is never resized, so these pointers into it stay valid for the whole
            // list.
            render_surface *s = &surfaces[size_t(i)].header;
            *s = {};
            set_surface_kind(s, _surface_type_rectangle, _surface_subtype_object_rectangle);
            s->precise_z = keys[size_t(i)];
            s->previous_surface = list.last_surface;
            (list.last_surface ? list.last_surface->next_surface : list.first_surface) = s;
            // The tail may move only after the line above has linked the new surface to the old
            // tail, or made it the head of an empty list.
            list.last_surface = s;
            list.surface_count++;
        }
        state.ResumeTiming();
        postprocess_scene(&view, &list);
        benchmark::DoNotOptimize(get_surface_category(_surface_category_translucent_objects)->surfaces);
    }
}
BENCHMARK(BM_render_postprocess_scene);

void BM_render_stable_sort_keys(benchmark::State &state)
{
    std::vector<int32_t> keys = sort_keys();
    std::vector<uint32_t> sorted(keys.size());
    for (auto _ : state) {
        state.PauseTiming();
        // As unsigned numbers the negative keys keep their order, -48 still coming before -16, but
        // a key of 0 sorts ahead of them all.
        for (size_t i = 0; i < keys.size(); ++i) sorted[i] = uint32_t(keys[i]);
        state.ResumeTiming();
        std::stable_sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_render_stable_sort_keys);

// A frame's worth of small records: 10,000 of 48 bytes.
void BM_render_pool_allocations(benchmark::State &state)
{
    new_render_scene(0);
    for (auto _ : state) {
        // Starts the pool afresh, so each pass reuses the same 480,000 bytes instead of using up
        // the pool.
        new_render_scene(0);
        for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(render_malloc_inline(48));
    }
}
BENCHMARK(BM_render_pool_allocations);

void BM_render_malloc_allocations(benchmark::State &state)
{
    std::vector<void *> blocks(10000);
    for (auto _ : state) {
        // The pointers are kept so that each block can be freed; the timing covers both the malloc
        // and the free, while the pool lets go of all its records at once.
        for (void *&block : blocks) benchmark::DoNotOptimize(block = std::malloc(48));
        for (void *block : blocks) std::free(block);
    }
}
BENCHMARK(BM_render_malloc_allocations);

} // namespace

BENCHMARK_RATIO("BM_render_mesh_region", "BM_render_memset_frame");
BENCHMARK_RATIO("BM_render_build_scene", "BM_render_memset_frame");
BENCHMARK_RATIO("BM_render_rasterize_scene", "BM_render_memset_frame");
BENCHMARK_RATIO("BM_render_postprocess_scene", "BM_render_stable_sort_keys");
BENCHMARK_RATIO("BM_render_pool_allocations", "BM_render_malloc_allocations");
