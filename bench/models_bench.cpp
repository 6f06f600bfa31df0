// models_bench.cpp: the segment search against the demo map's models, at the two search rules, against the box test
// alone on the same segments; 100 model placements beside 100 objects made and deleted.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/model_collision.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/world.h"

namespace {

using namespace vesk;

// Times segment searches against the models of the demo map, and the making and deleting of models
// and objects on it. One fixture loads the map and draws a fixed set of random segments, which
// both searches and the bare box test walk in the same order, so their ratios compare equal input.
// The searches differ only in the gameplay version, a global that is set for the run and put back
// afterwards. The count is a power of two because the loops wrap their index with a mask: 4096 &
// 4095 is 0.
constexpr size_t SAMPLE_COUNT = 4096;

// The demo map with its building and wall placed from their markers; short segments around them, as movers make.
struct model_world : bench::exclusive_fixture {
    std::string path;
    std::vector<std::pair<world_point3d, world_point3d>> segments;
    int16_t building = NONE;

    model_world()
    {
        char pattern[] = "/tmp/vesk_bench_models_XXXXXX";
        path = bench::start_demo_folder(pattern);
        // Models and objects are set up before the map's definitions load, and the markers are
        // read before they are added, since adding them is what places the building looked up
        // below.
        initialize_models();
        initialize_objects();
        bench::load_demo_map_definitions();
        initialize_models_for_new_map();
        initialize_mesh_for_new_map(DEMO_MAP_TAG);
        initialize_markers_for_new_map();
        add_markers_to_new_map();
        building = get_model_index_from_mesh_cell(28, 21);
        // The fixed seed gives the same segments on every run, so timings can be compared. The
        // arithmetic wraps at 32 bits: the first value drawn is 87628868.
        uint32_t state = 12345;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
            // Braces evaluate their parts from left to right, so the order of the draws is fixed.
            // The starts cover cells 25 to 33 by 18 to 29, around the building's cell (28, 21).
            world_point3d p0 = {int32_t(25 * WORLD_ONE + next() % (9 * WORLD_ONE)),
                int32_t(18 * WORLD_ONE + next() % (12 * WORLD_ONE)), int32_t(256 + next() % 1200)};
            // Each offset runs from -128 to 128, and z is kept, so every segment is level.
            world_point3d p1 = {p0.x + int32_t(next() % 257) - 128, p0.y + int32_t(next() % 257) - 128, p0.z};
            segments.push_back({p0, p1});
        }
    }
    ~model_world()
    {
        // The models go while the map is still there, and the folder goes last.
        dispose_models_from_old_map();
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

model_world &world()
{
    return bench::exclusive<model_world>();
}

void object_hit_model_at(benchmark::State &state, int32_t version)
{
    model_world &w = world();
    // The version is shared by the whole process; without putting it back, whatever runs next
    // would search by this benchmark's rule.
    int32_t saved = current_gameplay_version;
    current_gameplay_version = version;
    size_t i = 0;
    world_point3d hit;
    world_vector3d normal;
    for (auto _ : state) {
        const auto &s = w.segments[i++ & (SAMPLE_COUNT - 1)];
        benchmark::DoNotOptimize(object_hit_model(&s.first, &s.second, &hit, &normal, 64));
    }
    current_gameplay_version = saved;
}

void BM_object_hit_model_1720(benchmark::State &state)
{
    object_hit_model_at(state, GAMEPLAY_VERSION_172);
}
BENCHMARK(BM_object_hit_model_1720);

void BM_object_hit_model_1721(benchmark::State &state)
{
    // One version later than the benchmark above, which is enough to select the other search rule.
    object_hit_model_at(state, GAMEPLAY_VERSION_172 + 1);
}
BENCHMARK(BM_object_hit_model_1721);

void BM_model_box_test(benchmark::State &state)
{
    model_world &w = world();
    const model_data *model = get_model(w.building);
    size_t i = 0;
    for (auto _ : state) {
        const auto &s = w.segments[i++ & (SAMPLE_COUNT - 1)];
        // Tests one model directly, with no search for candidates. A null model makes the
        // expression false before the call.
        benchmark::DoNotOptimize(model && intersects_with_model_bounding_box(model, &s.first, &s.second));
    }
}
BENCHMARK(BM_model_box_test);
BENCHMARK_RATIO("BM_object_hit_model_1720", "BM_model_box_test");
BENCHMARK_RATIO("BM_object_hit_model_1721", "BM_model_box_test");

constexpr int32_t PLACEMENTS = 100;

// The demo building placed and removed again on open ground: the placement marks and restores its cells.
void BM_place_100_models(benchmark::State &state)
{
    model_world &w = world();
    new_model_data data = {};
    data.type = get_model(w.building)->type;
    data.owner_model_animation_index = NONE;
    // Cell (8, 8) lies well away from the segments' area, which starts at cell 25.
    data.position = {8 * WORLD_ONE, 8 * WORLD_ONE, 0};
    for (auto _ : state) {
        for (int32_t i = 0; i < PLACEMENTS; ++i) {
            int16_t index = new_model(&data);
            if (index == NONE) {
                state.SkipWithError("the model could not be placed");
                return;
            }
            // Deleted before the next is placed, so the ground is free each time and no more than
            // one extra model exists.
            delete_model(index);
        }
    }
}
BENCHMARK(BM_place_100_models)->Unit(benchmark::kMicrosecond);

void BM_new_100_objects(benchmark::State &state)
{
    // Called only so that the fixture exists: objects can't be made until it has set them up.
    world();
    new_object_data data = {};
    data.type = NONE;
    data.owner = _object_is_projectile;
    data.scale = SHORT_FIXED_ONE;
    data.location.position = {8 * WORLD_ONE, 8 * WORLD_ONE, 0};
    for (auto _ : state) {
        // An iteration is 100 pairs of making and deleting, as for the models, so the two times
        // can be read side by side.
        for (int32_t i = 0; i < PLACEMENTS; ++i) {
            int16_t index = new_object(&data);
            if (index == NONE) {
                state.SkipWithError("the object could not be made");
                return;
            }
            delete_object(index);
        }
    }
}
BENCHMARK(BM_new_100_objects)->Unit(benchmark::kMicrosecond);

} // namespace
