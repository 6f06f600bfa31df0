// projectiles_bench.cpp: a tick of update_projectiles for 1,000 bouncing chunks with contrails on the demo map
// beside move_object alone for the same objects, and new_projectile per call beside new_object.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_projectiles.h"
#include "game/vesk_versions.h"
#include "shell/vesk.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Measures projectile updates and creation against the bare object calls beneath them, on a world
// that loads the demo map and launches the chunks once in its constructor. The two tick benchmarks
// call relaunch on each stored projectile and then run either the whole update or move_object
// alone, so the cost of relaunching falls on both. The two creation benchmarks make one item per
// iteration and delete it again. Each benchmark asks world_ready first, which skips it if no
// projectile was made.
constexpr int32_t BOUNCING_PROJECTILES = 1000;

struct projectile_world : bench::exclusive_fixture {
    // Kept so that the destructor can remove the scratch folder.
    std::string path;
    int16_t chunk_type = NONE;
    std::vector<int16_t> projectiles;

    projectile_world()
    {
        char pattern[] = "/tmp/vesk_bench_projectiles_XXXXXX";
        path = bench::start_demo_folder(pattern);
        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        bench::load_demo_map_definitions();
        // Another benchmark's map may still hold the tables; then there is nothing to measure here.
        if (!initialize_mesh_for_new_map(DEMO_MAP_TAG) || mesh_globals.mesh_width == 0) return;
        // Reached only with a mesh in place; the early return above leaves the projectile list
        // empty, which world_ready reports as a skip.
        initialize_internal_projectiles_for_new_map();
        chunk_type = try_definition_tag_to_index(&projectile_definitions, DEMO_CHUNK_PROJECTILE_TAG, true, false);
        // A fixed seed gives the same positions and velocities on each run.
        set_random_seed(91);
        const int32_t extent = mesh_globals.mesh_width * WORLD_ONE;
        for (int32_t i = 0; i < BOUNCING_PROJECTILES; ++i) {
            new_projectile_data data = {};
            data.type = chunk_type;
            // Braced values are evaluated left to right, so x is drawn before y, and the remainder
            // keeps both below the map's extent.
            data.location.position = {vesk_random() % extent, vesk_random() % extent, 600};
            // A remainder of 0 to 20 less 10 gives a sideways speed of -10 to 10.
            data.location.velocity = {int16_t(vesk_random() % 21 - 10), int16_t(vesk_random() % 21 - 10), 0};
            data.damage_scale = SHORT_FIXED_ONE;
            // The zeroed request would otherwise name index 0 as owner and target.
            data.owner_monster_index = data.owner_projectile_index = data.owner_object_index = NONE;
            data.target_monster_index = NONE;
            int16_t index = new_projectile(&data);
            // A failed launch is left out, so the ticks may cover fewer than 1,000 chunks but
            // never a NONE index.
            if (index != NONE) projectiles.push_back(index);
        }
    }
    ~projectile_world()
    {
        // Also runs after the constructor's early return, since the object is complete by then.
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

projectile_world &world()
{
    return bench::exclusive<projectile_world>();
}

// Keeps every chunk bouncing and leaving contrails between ticks, in both benchmarks alike.
void relaunch(projectile_data *projectile)
{
    object_data *object = get_object_data(projectile->object_index);
    // Drops the movement flags left by the last tick, so each move starts from the same state.
    object->flags &= ~_object_movement_flags;
    // Only a chunk that is low and not rising is thrown up again: at height 350 with vertical
    // speed -12 it gets 20, while at the starting height of 600 it is left to fall.
    if (object->location.velocity.k <= 0 && object->location.position.z < 400) object->location.velocity.k = 20;
    projectile->lifespan = 1000;
    projectile->contrail_count = 0;
}

bool world_ready(benchmark::State &state, const projectile_world &w)
{
    if (!w.projectiles.empty()) return true;
    state.SkipWithError("the demo map did not load");
    return false;
}

void BM_update_projectiles_tick(benchmark::State &state)
{
    projectile_world &w = world();
    if (!world_ready(state, w)) return;
    for (auto _ : state) {
        for (int16_t index : w.projectiles) relaunch(get_projectile_data(index));
        update_projectiles();
        // Moves game time on by one tick per update, as play would.
        game_.game_time++;
    }
}
BENCHMARK(BM_update_projectiles_tick)->Unit(benchmark::kMicrosecond);

void BM_move_projectile_objects_tick(benchmark::State &state)
{
    projectile_world &w = world();
    if (!world_ready(state, w)) return;
    for (auto _ : state) {
        for (int16_t index : w.projectiles) {
            projectile_data *projectile = get_projectile_data(index);
            relaunch(projectile);
            benchmark::DoNotOptimize(move_object(projectile->object_index));
        }
    }
}
BENCHMARK(BM_move_projectile_objects_tick)->Unit(benchmark::kMicrosecond);

void BM_new_projectile(benchmark::State &state)
{
    projectile_world &w = world();
    if (!world_ready(state, w)) return;
    new_projectile_data data = {};
    data.type = w.chunk_type;
    data.location.position = {20 * WORLD_ONE, 20 * WORLD_ONE, 600};
    data.damage_scale = SHORT_FIXED_ONE;
    data.owner_monster_index = data.owner_projectile_index = data.owner_object_index = NONE;
    data.target_monster_index = NONE;
    for (auto _ : state) {
        // A fresh copy, so each call starts from the same values whatever the last one did with
        // its request.
        new_projectile_data request = data;
        int16_t index = new_projectile(&request);
        if (index != NONE) {
            // The object goes first, because its index is read from the projectile record that the
            // next line frees. Deleting both keeps the tables from filling up over many
            // iterations.
            delete_object(get_projectile_data(index)->object_index);
            delete_datum(&projectile_data_globals, index);
        }
    }
}
BENCHMARK(BM_new_projectile);

void BM_new_object(benchmark::State &state)
{
    if (!world_ready(state, world())) return;
    new_object_data data = {};
    data.type = NONE;
    data.owner = _object_is_projectile;
    data.scale = SHORT_FIXED_ONE;
    // The same place and scale as in BM_new_projectile, so the two creations are alike.
    data.location.position = {20 * WORLD_ONE, 20 * WORLD_ONE, 600};
    data.collection_index = 0;
    for (auto _ : state) {
        new_object_data request = data;
        int16_t index = new_object(&request);
        if (index != NONE) delete_object(index);
    }
}
BENCHMARK(BM_new_object);

} // namespace
