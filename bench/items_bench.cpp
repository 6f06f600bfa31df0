// items_bench.cpp: switch_monster_artifact on 400 units each holding nine artifacts, against set_monster_action
// setting the same units' action again (the refresh a change of kind ends in) and a plain loop over the held objects.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_collections.h"
#include "content/demo_content.h"
#include "content/demo_projectiles.h"
#include "foundation/definitions.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "units/artifact_definitions.h"
#include "units/monster_actions.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Times switching the held artifact on a full map of units, against two cheaper walks over the
// same units. All the content is made in the fixture's constructor, in an order set by its
// dependencies: the unit kind first, then an artifact that refers to it, then the item that
// carries the artifact, and last the units with their held objects. The slots of the placed units
// are kept in a list that the three benchmarks walk. Each benchmark checks the loaded flag first
// and skips with an error if the setup did not finish.
constexpr int32_t UNITS = MAXIMUM_MONSTERS_PER_MAP;
constexpr int16_t IDLE_SEQUENCE = 0;

// The demo map, a unit kind on the scenery collection and 400 idle units of it, each holding nine of the demo's
// items carrying an artifact that always slows its holder, the third in hand.
struct items_world : bench::exclusive_fixture {
    std::string path;
    std::vector<int16_t> units;
    bool loaded = false;

    items_world()
    {
        char pattern[] = "/tmp/vesk_bench_items_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        // Stops before any definition is touched; the list stays empty and the benchmarks see the
        // flag and skip.
        if (!loaded) return;
        monster_definition record = bench::demo_scenery_unit_kind();
        // Each unit below holds a full set of artifacts, so its kind is marked as able to carry
        // more than one.
        record.flags |= _monster_carries_multiple_artifacts_flag;
        record.sequence_indexes[_monster_sequence_idle] = IDLE_SEQUENCE;
        int16_t type = new_definition(&monster_definitions, make_tag("bi00"), &record);
        int16_t item_type = try_definition_tag_to_index(&projectile_definitions, DEMO_ITEM_PROJECTILE_TAG, false,
            false);
        projectile_definition *item = get_projectile_definition(item_type);
        // Dereferencing copies the default artifact, so the changes below go into this copy and
        // the default keeps its values.
        artifact_definition charm = *get_default_artifact_definition();
        charm.flags = _artifact_overrides_owner_monster_flag | _artifact_always_slow_when_held_flag;
        // The override names the very kind the holders already have, so the map keeps a single
        // unit kind. This is why the unit definition has to be created before the artifact.
        charm.monster_override_type = type;
        charm.monster_restriction_tag = file_tag(NONE);
        charm.maximum_charges = NONE;
        charm.expiry_timer = 0;
        int16_t artifact = new_definition(&artifact_definitions, make_tag("bi01"), &charm);
        // Checks the three results together before the item is written to; a missing item would
        // otherwise be used through a null pointer on the next lines.
        loaded = type != NONE && item && artifact != NONE;
        if (!loaded) return;
        // The held objects below name this item kind, so one assignment puts the artifact behind
        // all of them.
        item->artifact_index = artifact;
        // A fixed seed gives the same positions in each run, so timings from different runs
        // describe the same map.
        set_random_seed(31);
        const int32_t extent = mesh_globals.mesh_width * WORLD_ONE;
        for (int32_t i = 0; i < UNITS; ++i) {
            world_location3d location = {};
            // The remainder keeps each coordinate in 0 to extent - 1, in world units.
            location.position = {vesk_random() % extent, vesk_random() % extent, 0};
            int16_t slot = bench::place_bare_unit(type, record.collection_index, location);
            monster_data *monster = get_monster_data(slot);
            monster->local_projectile_group_index = monster->current_local_projectile_group_index = NONE;
            monster->maximum_artifacts_carried = MAXIMUM_ARTIFACTS_PER_MONSTER;
            for (int16_t k = 0; k < MAXIMUM_ARTIFACTS_PER_MONSTER; ++k) {
                new_object_data held = {};
                held.type = NONE;
                held.scale = SHORT_FIXED_ONE;
                held.collection_index = record.collection_index;
                held.location = location;
                // The object stands for an item being held and not for a projectile in flight, so
                // its owner index stores the item's kind.
                held.owner = _object_is_dormant_projectile;
                held.owner_index = item_type;
                int16_t held_index = new_object(&held);
                get_object_data(held_index)->state = 5;
                get_object_data(held_index)->expiry = 1;
                // Fetched again after new_object, so that no pointer obtained before that call is
                // relied on when the slot is filled.
                monster = get_monster_data(slot);
                monster->held_object_indexes[k] = held_index;
            }
            monster->held_object_count = MAXIMUM_ARTIFACTS_PER_MONSTER;
            // The object in hand must be one of those held, so it is picked from the array after
            // the loop has filled it; index 2 is the third.
            monster->carrying_object_index = monster->held_object_indexes[2];
            // The action is set last, when the unit already has its artifacts, and with the same
            // arguments as the baseline uses.
            set_monster_action(slot, _monster_action_idle, 0);
            units.push_back(slot);
        }
        loaded = int32_t(units.size()) == UNITS;
    }
    ~items_world() { bench::end_demo_unit_map(path, loaded); }
};

items_world &world()
{
    return bench::exclusive<items_world>();
}

void BM_switch_monster_artifact(benchmark::State &state)
{
    items_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        // Nothing resets the units between passes, so each pass starts from the item that the one
        // before left in hand.
        for (int16_t slot : w.units) switch_monster_artifact(slot);
        benchmark::ClobberMemory();
    }
    // Items are units, so the reported rate is per unit: 10 passes over 400 units count as 4,000.
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_switch_monster_artifact);

void BM_set_monster_action_baseline(benchmark::State &state)
{
    items_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        for (int16_t slot : w.units) set_monster_action(slot, _monster_action_idle, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_set_monster_action_baseline);

// The physical floor: a plain loop reading the same held objects' types and states.
void BM_held_objects_loop_baseline(benchmark::State &state)
{
    items_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    for (auto _ : state) {
        int32_t sum = 0;
        for (int16_t slot : w.units) {
            const monster_data *monster = get_monster_data(slot);
            for (int16_t k = 0; k < monster->held_object_count; ++k) {
                const object_data *held = get_object_data(monster->held_object_indexes[k]);
                // Adding both fields into a sum that is used afterwards forces the reads. With 400
                // units of nine objects, a pass visits 3,600 objects.
                sum += held->owner_index + held->state;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_held_objects_loop_baseline);

// The switch is measured twice: against the action refresh, to show what choosing an artifact
// adds, and against bare memory reads.
BENCHMARK_RATIO("BM_switch_monster_artifact", "BM_set_monster_action_baseline");
BENCHMARK_RATIO("BM_switch_monster_artifact", "BM_held_objects_loop_baseline");

} // namespace
