// monster_collision_bench.cpp: a tick of move_monster_object for a clump of 50 units pressing towards its centre,
// against move_object for the same objects with the same velocities, and a plain loop adding those velocities.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "game/vesk_versions.h"
#include "units/monster_collision.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "world/angles.h"
#include "world/mesh.h"
#include "world/object_movement.h"
#include "world/objects.h"

namespace {

using namespace vesk;

constexpr int32_t UNITS = 50;
constexpr int32_t SPACING = 110; // closer than two bodies and the melee margin: every unit touches its neighbours
constexpr int32_t SPEED = 12;

// The demo map with one unit kind and 50 units of it in a 7 x 7 square and one more, in the middle of the map.
struct clump_world : bench::exclusive_fixture {
    std::string path;
    std::vector<int16_t> units;
    std::vector<int16_t> objects;
    world_point2d centre = {};
    bool loaded = false;

    clump_world()
    {
        char pattern[] = "/tmp/vesk_bench_monster_collision_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        if (!loaded) return;
        monster_definition record = *get_default_monster_definition();
        record.object_type = NONE;
        int16_t type = new_definition(&monster_definitions, make_tag("bc00"), &record);
        loaded = type != NONE;
        if (!loaded) return;
        centre = {mesh_globals.mesh_width * WORLD_ONE / 2 + 200, mesh_globals.mesh_height * WORLD_ONE / 2 + 200};
        for (int32_t i = 0; i < UNITS; ++i) {
            int16_t slot = int16_t(new_datum(&monster_data_globals));
            new_object_data data = {};
            data.type = NONE;
            data.owner = _object_is_monster;
            data.owner_index = slot;
            data.scale = SHORT_FIXED_ONE;
            int32_t column = i % 7 - 3, row = i / 7 - 3;
            data.location.position = {centre.x + column * SPACING + (i == 49 ? 55 : 0), centre.y + row * SPACING, 0};
            int16_t object_index = new_object(&data);
            object_data *object = get_object_data(object_index);
            object->flags |= _object_is_solid_flag;
            object->radius = 40;
            object->height0 = 0;
            object->height1 = 150;
            monster_data *monster = get_monster_data(slot);
            monster->type = type;
            monster->object_index = object_index;
            monster->owner_team_index = int8_t(i & 1); // two sides, so the full bodies count between neighbours
            monster->path_index = monster->target_monster_index = monster->pick_up_object_index = NONE;
            monster->terrain_impassability_flags = get_monster_definition(type)->terrain_impassability_flags;
            units.push_back(slot);
            objects.push_back(object_index);
        }
    }
    ~clump_world() { bench::end_demo_unit_map(path, loaded); }
};

clump_world &world()
{
    return bench::exclusive<clump_world>();
}

// Each body heads for the clump's centre, so the clump presses together and stays a clump; the same in all three.
void aim_at_centre(const clump_world &w, object_data *object)
{
    const world_point3d &p = object->location.position;
    int32_t t = trig_table_index(arctangent(w.centre.x - p.x, w.centre.y - p.y));
    object->location.velocity = {int16_t((SPEED * cosine_table[t]) >> TRIG_SHIFT),
        int16_t((SPEED * sine_table[t]) >> TRIG_SHIFT), 0};
    // move_object takes only bodies in flight.
    object->flags &= ~_object_movement_flags;
}

void BM_move_monster_object_clump(benchmark::State &state)
{
    clump_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    uint32_t struck = 0;
    for (auto _ : state) {
        for (int16_t index : w.objects) {
            aim_at_centre(w, get_object_data(index));
            uint32_t result = move_monster_object(index);
            struck += (result & _object_struck_object_flag) != 0;
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["struck per step"] = benchmark::Counter(double(struck) / double(UNITS),
        benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_move_monster_object_clump)->Unit(benchmark::kMicrosecond);

void BM_move_object_clump(benchmark::State &state)
{
    clump_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        for (int16_t index : w.objects) {
            aim_at_centre(w, get_object_data(index));
            benchmark::DoNotOptimize(move_object(index));
        }
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_move_object_clump)->Unit(benchmark::kMicrosecond);

void BM_plain_clump_velocity(benchmark::State &state)
{
    clump_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        for (int16_t index : w.objects) {
            object_data *object = get_object_data(index);
            aim_at_centre(w, object);
            // The step is only computed: written back, it would leave the bodies out of their cells' lists.
            world_point3d p = object->location.position;
            p.x += object->location.velocity.i;
            p.y += object->location.velocity.j;
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_plain_clump_velocity)->Unit(benchmark::kMicrosecond);

BENCHMARK_RATIO("BM_move_monster_object_clump", "BM_move_object_clump");
BENCHMARK_RATIO("BM_move_monster_object_clump", "BM_plain_clump_velocity");

} // namespace
