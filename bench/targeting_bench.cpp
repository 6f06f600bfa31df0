// targeting_bench.cpp: the periodic target search of 400 units crowded on the demo map against a plain loop over the
// object lists of the same 21 x 21 cells around each unit, the work the search is built around.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "units/monster_targeting.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Times one target search for every unit in a crowd, and beside it a hand-written walk of the
// cells around the same units. The fixture places the units and keeps their slots, and both
// benchmarks go through that list in the same order. Each counts the units that found a target,
// which keeps the work from being optimised away. A fixture that did not load makes both skip.
constexpr int32_t UNITS = MAXIMUM_MONSTERS_PER_MAP;
// Odd, so that a unit's own cell has 10 cells on either side.
constexpr int32_t WINDOW = 21;
// At 512 units a cell, the size implied by the shift by 9 below, this is 16 cells each way from
// the centre.
constexpr world_distance CROWD_RADIUS = 8192;

// The demo map with a melee kind on the scenery collection and 400 units of two teams crowded around its centre.
struct targeting_world : bench::exclusive_fixture {
    std::string path;
    std::vector<int16_t> units;
    // Stays false if the map or the new unit kind fails, and then no units are placed.
    bool loaded = false;

    targeting_world()
    {
        char pattern[] = "/tmp/vesk_bench_targeting_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        if (!loaded) return;
        monster_definition record = bench::demo_scenery_unit_kind();
        record.monster_class = _monster_class_melee;
        record.activation_distance = 10240;
        record.critical_distance = 1024;
        int16_t type = new_definition(&monster_definitions, make_tag("bt00"), &record);
        loaded = type != NONE;
        if (!loaded) return;
        // A fixed seed repeats the same sequence of draws in every run.
        set_random_seed(47);
        const world_distance centre_x = mesh_globals.mesh_width * WORLD_ONE / 2;
        const world_distance centre_y = mesh_globals.mesh_height * WORLD_ONE / 2;
        for (int32_t i = 0; i < UNITS; ++i) {
            world_location3d location = {};
            // Braced initialisers are evaluated left to right, so x is drawn before y. A draw of
            // 20,000 gives 20,000 % 16,384 - 8,192 = -4,576 from the centre.
            location.position = {centre_x - CROWD_RADIUS + vesk_random() % (2 * CROWD_RADIUS),
                centre_y - CROWD_RADIUS + vesk_random() % (2 * CROWD_RADIUS), 0};
            location.yaw = angle(vesk_random());
            int16_t slot = bench::place_bare_unit(type, record.collection_index, location);
            monster_data *monster = get_monster_data(slot);
            // Alternate units go to teams 0 and 1, which mixes the teams evenly through the crowd.
            monster->owner_team_index = int8_t(i & 1);
            monster->deferred_target_index = NONE;
            units.push_back(slot);
        }
    }
    ~targeting_world() { bench::end_demo_unit_map(path, loaded); }
};

targeting_world &world()
{
    return bench::exclusive<targeting_world>();
}

void BM_closest_most_appropriate_target(benchmark::State &state)
{
    targeting_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        int32_t found = 0;
        for (int16_t slot : w.units) {
            found += closest_most_appropriate_target(slot, _closest_most_appropriate_target_periodic_scan) != NONE;
        }
        benchmark::DoNotOptimize(found);
    }
    // Counting units rather than passes makes the reported rate one per unit searched.
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_closest_most_appropriate_target);

// The same window's cells and object lists, keeping the nearest unit object of the other team.
void BM_window_object_lists_baseline(benchmark::State &state)
{
    targeting_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        int32_t found = 0;
        for (int16_t slot : w.units) {
            const monster_data *monster = get_monster_data(slot);
            const object_data *object = get_object_data(monster->object_index);
            // The clamp slides the window inward at an edge instead of shrinking it: a unit in
            // cell 5 would start at -5, so it scans cells 0 to 20. The map must be at least 21
            // cells each way, since std::clamp needs its low bound no higher than its high one.
            int32_t x0 = std::clamp<int32_t>((object->location.position.x >> 9) - WINDOW / 2, 0,
                mesh_globals.mesh_width - WINDOW);
            int32_t y0 = std::clamp<int32_t>((object->location.position.y >> 9) - WINDOW / 2, 0,
                mesh_globals.mesh_height - WINDOW);
            int32_t best = INT32_MAX;
            for (int32_t y = y0; y < y0 + WINDOW; ++y) {
                for (int32_t x = x0; x < x0 + WINDOW; ++x) {
                    for (int16_t i = get_mesh_cell(x, y)->first_object_index; i != NONE;) {
                        const object_data *other = get_object_data(i);
                        // Stepping on before the tests lets either continue below move to the next
                        // object instead of looping on this one.
                        i = other->next_object_index;
                        // owner_index is used as a unit slot only after this test. The team test
                        // that follows also drops the searching unit itself.
                        if (other->owner != _object_is_monster) continue;
                        if (get_monster_data(other->owner_index)->owner_team_index == monster->owner_team_index) {
                            continue;
                        }
                        int32_t dx = other->location.position.x - object->location.position.x;
                        int32_t dy = other->location.position.y - object->location.position.y;
                        // Squared distances are enough to find the nearest. Within 21 cells of 512
                        // each difference is below 10,752, so the sum stays under 231,211,008,
                        // which fits in 32 bits and leaves INT32_MAX free to mean that nothing was
                        // found.
                        best = std::min(best, dx * dx + dy * dy);
                    }
                }
            }
            found += best != INT32_MAX;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_window_object_lists_baseline);

BENCHMARK_RATIO("BM_closest_most_appropriate_target", "BM_window_object_lists_baseline");

} // namespace
