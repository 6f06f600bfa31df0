// unit_actions_bench.cpp: 400 units switched between idle and moving by set_monster_action against set_object_shape
// giving the same objects the same two sequences with the same rates and flags, the work the switch is built around.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "units/monster_actions.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Switches the same 400 units between a moving and an idle state, once through the unit action
// call and once by setting their objects' shapes directly. The shared world builds the map and the
// units, and keeps two lists in the same order, one of unit slots and one of the objects belonging
// to them. Each pass ends in idle, so the next one starts from the same state. Both benchmarks
// check the loaded flag before they use the lists.
constexpr int32_t UNITS = MAXIMUM_MONSTERS_PER_MAP;
// Used in the unit's definition and again by the baseline, so both benchmarks put the same
// sequences on the objects.
constexpr int16_t IDLE_SEQUENCE = 0, MOVING_SEQUENCE = 1;

// The demo map with a monster definition on the scenery collection (the demo map loads no unit kind) and 400 idle
// units of it spread over the map.
struct unit_action_world : bench::exclusive_fixture {
    std::string path;
    std::vector<int16_t> units;
    std::vector<int16_t> objects;
    bool loaded = false;

    unit_action_world()
    {
        char pattern[] = "/tmp/vesk_bench_unit_actions_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        // Leaves both lists empty; the benchmarks then skip with an error.
        if (!loaded) return;
        monster_definition record = bench::demo_scenery_unit_kind();
        record.sequence_indexes[_monster_sequence_idle] = IDLE_SEQUENCE;
        record.sequence_indexes[_monster_sequence_moving] = MOVING_SEQUENCE;
        int16_t type = new_definition(&monster_definitions, make_tag("bm00"), &record);
        // The map alone is not enough: without a slot for the new definition no unit can be
        // placed.
        loaded = type != NONE;
        if (!loaded) return;
        // A fixed seed places the units at the same spots on each run.
        set_random_seed(31);
        const int32_t extent = mesh_globals.mesh_width * WORLD_ONE;
        for (int32_t i = 0; i < UNITS; ++i) {
            world_location3d location = {};
            // Values in braces are evaluated left to right, so the first draw is always the first
            // coordinate. The remainder keeps both within 0 to extent - 1.
            location.position = {vesk_random() % extent, vesk_random() % extent, 0};
            int16_t slot = bench::place_bare_unit(type, record.collection_index, location);
            // Puts the unit in idle before timing, so the first timed switch starts from the same
            // state as later ones.
            set_monster_action(slot, _monster_action_idle, 0);
            units.push_back(slot);
            objects.push_back(get_monster_data(slot)->object_index);
        }
    }
    ~unit_action_world() { bench::end_demo_unit_map(path, loaded); }
};

unit_action_world &world()
{
    return bench::exclusive<unit_action_world>();
}

void BM_set_monster_action(benchmark::State &state)
{
    unit_action_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        for (int16_t slot : w.units) {
            set_monster_action(slot, _monster_action_moving, _monster_action_permutation_walking);
            set_monster_action(slot, _monster_action_idle, 0);
        }
        benchmark::ClobberMemory();
    }
    // Two switches for each unit: with 400 units, 800 items a pass.
    state.SetItemsProcessed(state.iterations() * 2 * UNITS);
}
BENCHMARK(BM_set_monster_action);

void BM_set_object_shape_baseline(benchmark::State &state)
{
    unit_action_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    const uint16_t flags = _random_sequence_frame_flag | _random_sequence_phase_flag;
    for (auto _ : state) {
        for (int16_t object_index : w.objects) {
            set_object_shape(object_index, MOVING_SEQUENCE, SHORT_FIXED_ONE, _transfer_mode_none, 0, flags, false);
            // The idle rate varies from unit to unit: a draw of 5120 gives 768 + 10 = 778. The
            // draw sits inside the timed loop and counts as part of the baseline.
            int16_t rate = int16_t(768 + (vesk_random() >> 9));
            set_object_shape(object_index, IDLE_SEQUENCE, rate, _transfer_mode_none, 0, flags, false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * UNITS);
}
BENCHMARK(BM_set_object_shape_baseline);

BENCHMARK_RATIO("BM_set_monster_action", "BM_set_object_shape_baseline");

} // namespace
