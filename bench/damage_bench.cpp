// damage_bench.cpp: an expanding explosion over its whole life on 100 objects against handing the same objects
// their hits one by one in a plain loop.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "game/vesk_versions.h"
#include "units/damage.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

constexpr int32_t STRUCK_OBJECTS = 100;
constexpr world_point3d EPICENTER = {8192, 8192, 0};

// The demo map with 100 objects within 2000 of the epicenter.
struct damage_world : bench::exclusive_fixture {
    std::string path;
    std::vector<int16_t> objects;

    damage_world()
    {
        char pattern[] = "/tmp/vesk_bench_damage_XXXXXX";
        path = bench::start_demo_folder(pattern);
        initialize_objects();
        initialize_explosions();
        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        bench::load_demo_map_definitions();
        initialize_mesh_for_new_map(DEMO_MAP_TAG);
        initialize_explosions_for_new_map();
        set_random_seed(31);
        for (int32_t i = 0; i < STRUCK_OBJECTS; ++i) {
            new_object_data data = {};
            data.type = NONE;
            data.owner = _object_is_scenery;
            data.scale = SHORT_FIXED_ONE;
            data.location.position = {world_distance(EPICENTER.x + vesk_random() % 2800 - 1400),
                world_distance(EPICENTER.y + vesk_random() % 2800 - 1400), 0};
            objects.push_back(new_object(&data));
        }
    }
    ~damage_world()
    {
        dispose_explosions_from_old_map();
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

damage_world &world()
{
    return bench::exclusive<damage_world>();
}

damage_definition blast()
{
    damage_definition definition = {};
    definition.type = _damage_explosion;
    definition.flags = _damage_area_of_effect_flag;
    definition.damage_lower_bound = 256;
    definition.damage_delta = 64;
    definition.radius_lower_bound = 2048;
    definition.radius_delta = 0;
    definition.rate_of_expansion = 128;
    definition.damage_to_velocity = 1024;
    return definition;
}

damage_data blow()
{
    damage_data data = {};
    data.owner_unit_index = NONE;
    data.owner_monster_index = NONE;
    data.owner_monster_identifier = NONE;
    data.detonation_projectile_group_type = NONE;
    data.epicenter = EPICENTER;
    return data;
}

// The explosion from its cause to its end: 16 ticks of growth, each object hit as the front passes it.
void BM_area_explosion_life(benchmark::State &state)
{
    damage_world &w = world();
    const damage_definition definition = blast();
    for (auto _ : state) {
        damage_data data = blow();
        cause_damage(NONE, &definition, &data);
        while (explosion_data_globals.total_count > 0) update_explosions();
        reset_recorded_damage_hits();
    }
    benchmark::DoNotOptimize(w.objects.data());
    state.SetItemsProcessed(state.iterations() * STRUCK_OBJECTS);
}
BENCHMARK(BM_area_explosion_life);

// The same hits without the explosion: each object handed its hit at its scale, in a plain loop.
void BM_accelerate_objects_loop(benchmark::State &state)
{
    damage_world &w = world();
    const damage_definition definition = blast();
    for (auto _ : state) {
        damage_data data = blow();
        for (int16_t object_index : w.objects) {
            const world_distance d = distance3d(&EPICENTER, &get_object_data(object_index)->location.position);
            data.scale = short_fixed(256 - (d - (d >> 2)) * 256 / 2048);
            accelerate_object(object_index, &definition, &data);
        }
        reset_recorded_damage_hits();
    }
    state.SetItemsProcessed(state.iterations() * STRUCK_OBJECTS);
}
BENCHMARK(BM_accelerate_objects_loop);

BENCHMARK_RATIO("BM_area_explosion_life", "BM_accelerate_objects_loop");

} // namespace
