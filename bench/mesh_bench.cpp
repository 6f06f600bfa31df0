// mesh_bench.cpp: loading the demo map against reading its bytes, height queries against plain indexing of the same
// cells, and the obstruction walk against the line walk over the same segments.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_content.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "graphics/shapes.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mesh_walks.h"
#include "world/world.h"

namespace {

using namespace vesk;

// Times map loading, height queries and the two cell walks on the demo map. The shared fixture
// prepares the demo folder and a fixed set of random points and segments, so both sides of a
// comparison see the same input. Map loading is left to the benchmarks: the load test loads and
// unloads in each round, while the height tests load once around their loop. The two walks load no
// map and differ in the routine that visits the cells. Benchmarks step through the samples with a
// masked counter that wraps at the end.
constexpr size_t SAMPLE_COUNT = 65536;

// The demo folder in a folder of its own, the subsystems the map loader needs started once.
struct demo_world : bench::exclusive_fixture {
    std::string path;
    std::vector<world_point2d> points;
    std::vector<std::pair<world_point3d, world_point3d>> segments;

    demo_world()
    {
        char pattern[] = "/tmp/vesk_bench_mesh_XXXXXX";
        path = bench::start_demo_folder(pattern);
        // A fixed start value gives the same points and segments in every run.
        uint32_t state = 12345;
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits.
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        // Samples cover 64 cells in each direction. The height tests index the mesh with them
        // unchecked, so the demo map must be at least that large.
        int32_t extent = 64 * WORLD_ONE;
        for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
            points.push_back({int32_t(next() % uint32_t(extent)), int32_t(next() % uint32_t(extent))});
            // Elements of a braced list are evaluated from left to right, so x is drawn before y
            // and the sequence stays the same between compilers.
            world_point3d p0 = {int32_t(next() % uint32_t(extent)), int32_t(next() % uint32_t(extent)), 0};
            world_point3d p1 = {int32_t(next() % uint32_t(extent)), int32_t(next() % uint32_t(extent)), 0};
            segments.push_back({p0, p1});
        }
    }
    ~demo_world()
    {
        // The map goes before the folder that its files were read from.
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

demo_world &world()
{
    return bench::exclusive<demo_world>();
}

bool load_demo_map()
{
    // The mesh is initialized after the definitions it draws on; the result returned is that of
    // the mesh alone.
    bench::load_demo_map_definitions();
    return initialize_mesh_for_new_map(DEMO_MAP_TAG);
}

void unload_demo_map()
{
    // Disposes of the mesh first and then of what was loaded for it, so the next round loads from
    // the start again.
    dispose_mesh_from_old_map();
    dispose_definitions_from_old_map(&media_definitions);
    dispose_shapes_from_old_map();
    dispose_string_definitions_from_old_map();
}

void BM_load_demo_map(benchmark::State &state)
{
    // Called for its effect: it makes sure that the demo folder exists before the first load.
    world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(load_demo_map());
        unload_demo_map();
    }
}
BENCHMARK(BM_load_demo_map)->Unit(benchmark::kMicrosecond);

// The map's own bytes and those of its landscape and media, read as they are.
void BM_read_demo_map_bytes(benchmark::State &state)
{
    world();
    const tag tags[][2] = {{MESH_GROUP_TAG, DEMO_MAP_TAG}, {COLLECTION_GROUP_TAG, DEMO_LANDSCAPE_TAG},
        {MEDIA_GROUP_TAG, DEMO_MEDIA_TAG}, {COLLECTION_REFERENCE_GROUP_TAG, DEMO_MEDIA_COLLECTION_REFERENCE_TAG}};
    std::vector<byte> buffer;
    for (auto _ : state) {
        for (const auto &t : tags) {
            int32_t index = tag_file_open(t[0], t[1]);
            // The buffer keeps its capacity when it shrinks, so after the first round these calls
            // no longer allocate.
            buffer.resize(size_t(tag_file_get_header_data_size(index)));
            benchmark::DoNotOptimize(tag_file_read(index, 0, int32_t(buffer.size()), buffer.data()));
        }
    }
}
BENCHMARK(BM_read_demo_map_bytes)->Unit(benchmark::kMicrosecond);
BENCHMARK_RATIO("BM_load_demo_map", "BM_read_demo_map_bytes");

void BM_get_mesh_height(benchmark::State &state)
{
    demo_world &w = world();
    load_demo_map();
    size_t i = 0;
    // The mask replaces a modulo and needs SAMPLE_COUNT to be a power of two: 65536 & 65535 is 0,
    // which starts the samples over.
    for (auto _ : state) benchmark::DoNotOptimize(get_mesh_height(&w.points[i++ & (SAMPLE_COUNT - 1)], _true_height));
    unload_demo_map();
}
BENCHMARK(BM_get_mesh_height);

void BM_plain_cell_height(benchmark::State &state)
{
    demo_world &w = world();
    load_demo_map();
    size_t i = 0;
    for (auto _ : state) {
        const world_point2d &p = w.points[i++ & (SAMPLE_COUNT - 1)];
        // A shift by 9 turns world units into cells of 512, and rows are stored one after another:
        // the point (1024, 512) reads index 1 * mesh_width + 2. The stored height is taken as it
        // is.
        benchmark::DoNotOptimize(mesh_globals.mesh_cells[(p.y >> 9) * mesh_globals.mesh_width + (p.x >> 9)].height);
    }
    unload_demo_map();
}
BENCHMARK(BM_plain_cell_height);
BENCHMARK_RATIO("BM_get_mesh_height", "BM_plain_cell_height");

// Shared by both callbacks. Writing to it gives them an effect, so the compiler can't remove the
// visits.
int32_t cells_visited;
bool count_obstruction(int16_t, int16_t, const world_point3d *, const world_point3d *)
{
    ++cells_visited;
    // Reports no obstruction at any cell, so that a hit never cuts the walk short.
    return false;
}

int32_t count_cell(void *, int32_t, int32_t)
{
    ++cells_visited;
    return 0;
}

void BM_obstruction_walk(benchmark::State &state)
{
    // Fetched for its segments alone; no map is loaded for this walk or the next.
    demo_world &w = world();
    size_t i = 0;
    for (auto _ : state) {
        const auto &s = w.segments[i++ & (SAMPLE_COUNT - 1)];
        benchmark::DoNotOptimize(obstruction_in_cells_crossed_by_segment(&s.first, &s.second, count_obstruction));
    }
}
BENCHMARK(BM_obstruction_walk);

void BM_dda_walk(benchmark::State &state)
{
    demo_world &w = world();
    size_t i = 0;
    for (auto _ : state) {
        const auto &s = w.segments[i++ & (SAMPLE_COUNT - 1)];
        // The line walk takes cell coordinates, so the same segment ends are shifted down from
        // world units here, and that small cost is part of the baseline.
        benchmark::DoNotOptimize(
            DDA(s.first.x >> 9, s.first.y >> 9, s.second.x >> 9, s.second.y >> 9, nullptr, count_cell));
    }
}
BENCHMARK(BM_dda_walk);
BENCHMARK_RATIO("BM_obstruction_walk", "BM_dda_walk");

} // namespace
