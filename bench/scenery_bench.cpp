// scenery_bench.cpp: placing scenery from a marker beside placing the bare object, marking the terrain at a large
// radius and a small one, and the connectors' tick over full chains against looking up the same posts.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_scenery.h"
#include "game/vesk_versions.h"
#include "world/connectors.h"
#include "world/markers.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/random.h"
#include "world/scenery.h"

namespace {

using namespace vesk;

// Both sizes are the engine's own limits, so the connectors' tick is measured with its tables
// full.
constexpr int16_t CHAINS = MAXIMUM_CONNECTORS_PER_MAP;
constexpr int16_t POSTS = MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS;

// The demo map started with its scenery placed; a tree marker to place again and again.
struct scenery_world : bench::exclusive_fixture {
    std::string path;
    // Stays null when the scan finds no marker, so the benchmarks test it before use.
    marker_data *tree = nullptr;
    // Index and identifier of each post, in the order the chains were built. Being non-empty also
    // marks the chains as built.
    std::vector<id_pair> posts;

    scenery_world()
    {
        char pattern[] = "/tmp/vesk_bench_scenery_XXXXXX";
        path = bench::start_demo_folder(pattern);
        initialize_models();
        initialize_scenery();
        initialize_model_animations();
        initialize_model_effects();
        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        bench::load_demo_map_definitions();
        initialize_models_for_new_map();
        initialize_model_animations_for_new_map();
        initialize_scenery_for_new_map();
        initialize_model_effects_for_new_map();
        initialize_mesh_for_new_map(DEMO_MAP_TAG);
        initialize_markers_for_new_map();
        add_markers_to_new_map();
        // A fixed seed gives each run the same random numbers.
        set_random_seed(99);
        scan_markers_state state;
        new_scan_markers_state(&state, _marker_scenery, 0, NONE);
        tree = scan_markers(&state);
    }
    // The per-map parts go in the reverse of the order they were set up, then the map itself, and
    // last the folder.
    ~scenery_world()
    {
        dispose_model_effects_from_old_map();
        dispose_scenery_from_old_map();
        dispose_model_animations_from_old_map();
        dispose_models_from_old_map();
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }

    // 32 chains of 31 posts across the map, in place of the demo's fence.
    void build_chains()
    {
        // The library may call a benchmark function several times against the same world, so a
        // second call must not add more chains.
        if (!posts.empty()) return;
        for (int16_t i = 0; i < connector_data_globals.count; ++i) {
            // Slots without a connector are passed over. Emptying the rest makes room for a full
            // set of new chains.
            if (get_connector(i)) delete_connector(i);
        }
        for (int16_t c = 0; c < CHAINS; ++c) {
            new_connector_data data = {};
            data.type = get_mesh_header()->connector_type;
            data.connector_count = POSTS;
            for (int16_t p = 0; p < POSTS; ++p) {
                new_object_data object = {};
                object.type = NONE;
                object.owner = _object_is_scenery;
                object.scale = SHORT_FIXED_ONE;
                // Posts stand two cells apart, from x = 1 to x = 61. Rows are two cells apart as
                // well, but from chain 16 on they move back by one: chain 15 is at y = 31, chain
                // 16 at 32 and chain 31 at 62.
                object.location.position = {(1 + p * 2) * WORLD_ONE, (1 + c * 2 - c / 16) * WORLD_ONE, 0};
                int16_t index = new_object(&object);
                // When no object could be made, the pair holds NONE twice and the object's data is
                // not looked up.
                data.object_id[p] = {index, index == NONE ? int16_t(NONE) : get_object_data(index)->identifier};
                posts.push_back(data.object_id[p]);
            }
            // The connector is made only after all the post identifiers are in its data.
            new_connector(&data);
        }
    }
};

scenery_world &world()
{
    return bench::exclusive<scenery_world>();
}

void BM_new_scenery(benchmark::State &state)
{
    scenery_world &w = world();
    for (auto _ : state) {
        int16_t index = w.tree ? new_scenery(w.tree) : int16_t(NONE);
        benchmark::DoNotOptimize(index);
        // Deleting inside the loop keeps the object table from filling up. BM_new_object does the
        // same, so both times include one removal and can be compared.
        if (index != NONE) delete_object(index);
    }
}
BENCHMARK(BM_new_scenery);

void BM_new_object(benchmark::State &state)
{
    scenery_world &w = world();
    // The type and collection come from the object already standing at the marker, read once
    // before the loop. Without a marker or object, the fields below fall back to NONE and 0.
    const object_data *tree = w.tree && w.tree->data_index != NONE ? try_and_get_object_data(w.tree->data_index)
                                                                   : nullptr;
    for (auto _ : state) {
        new_object_data data = {};
        data.flags = _new_object_on_ground_flag;
        data.type = tree ? tree->type : int16_t(NONE);
        data.owner = _object_is_scenery;
        data.scale = SHORT_FIXED_ONE;
        data.location = w.tree ? w.tree->location : world_location3d{};
        data.collection_index = tree ? tree->shape_collection_index : 0;
        int16_t index = new_object(&data);
        benchmark::DoNotOptimize(index);
        if (index != NONE) delete_object(index);
    }
}
BENCHMARK(BM_new_object);

void mark_cells_at(benchmark::State &state, int16_t radius)
{
    // The result is not needed, but the call makes sure the map exists before its cells are
    // marked.
    world();
    // A point near the middle of the map, a little off the cell's corner on both axes. Both radii
    // use it, so only the radius differs.
    const world_point2d p = {32 * WORLD_ONE + 100, 32 * WORLD_ONE + 200};
    for (auto _ : state) mark_cells_for_scenery(&p, radius, true);
}

void BM_mark_cells_2000(benchmark::State &state)
{
    mark_cells_at(state, 2000);
}
BENCHMARK(BM_mark_cells_2000);

void BM_mark_cells_200(benchmark::State &state)
{
    mark_cells_at(state, 200);
}
BENCHMARK(BM_mark_cells_200);

void BM_update_connectors(benchmark::State &state)
{
    scenery_world &w = world();
    // Building happens before the loop, so its cost is not in the measured time.
    w.build_chains();
    for (auto _ : state) update_connectors();
}
BENCHMARK(BM_update_connectors);

void BM_post_lookups(benchmark::State &state)
{
    scenery_world &w = world();
    w.build_chains();
    for (auto _ : state) {
        // One iteration looks up 32 x 31 = 992 posts, the same ones the chains hold, which gives
        // the connectors' tick its measure.
        for (const id_pair &post : w.posts)
            benchmark::DoNotOptimize(get_datum_by_identifier(&object_data_globals, post.index, post.identifier));
    }
}
BENCHMARK(BM_post_lookups);
BENCHMARK_RATIO("BM_update_connectors", "BM_post_lookups");

} // namespace
