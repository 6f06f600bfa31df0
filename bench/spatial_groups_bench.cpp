// spatial_groups_bench.cpp: the script pass's unit work on 400 units in 40 clusters: building the spatial groups
// against a plain loop reading the same units' positions; the attack AI resolving 400 posted attackers against as
// many distance2d calls over its groups; the geometry filter with a polygon against a loop of point_in_polygon_test.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/map_action_unit_writer.h"
#include "foundation/definitions.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions.h"
#include "map_actions/spatial_groups.h"
#include "map_actions/unit_action_procs.h"
#include "units/commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Times three parts of the script pass on the same 400 units, each against a bare loop over those
// units. cluster_world sets the scene: it loads the demo map, registers a unit kind, places the
// clusters and stores a geometry filter action with its parameters. Each benchmark first calls
// ready(), which reaches that world outside the timed loop and skips the run if the setup failed.
// The attack benchmark and its baseline also call build_spatial_groups beforehand, as both work
// over the list that starts at first_spatial_group.
constexpr int32_t UNITS = 400;
constexpr int32_t CLUSTERS = 40;

// The demo map with 40 clusters of 10 units, alternately of teams 0 and 1, spread over its middle; and a filter
// action over all of them with a square polygon around the middle.
struct cluster_world : bench::exclusive_fixture {
    std::string path;
    // Stays false if the map does not load, and goes back to false if the unit kind cannot be
    // registered; the members below are then left empty, so check it through ready() before using
    // them.
    bool loaded = false;
    // In order of placement: cluster c holds entries 10 * c to 10 * c + 9.
    std::vector<int16_t> slots;
    std::vector<world_point2d> square;
    int16_t filter_action = NONE;

    cluster_world()
    {
        char pattern[] = "/tmp/vesk_bench_spatial_groups_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        if (!loaded) return;
        // A copy, so turning it into a missile unit leaves the demo's own kind as it was; it is
        // registered under a separate tag.
        monster_definition record = bench::demo_scenery_unit_kind();
        record.monster_class = _monster_class_missile;
        record.combined_power = 10;
        record.longest_range = 3000;
        int16_t type = new_definition(&monster_definitions, make_tag("sg00"), &record);
        loaded = type != NONE;
        if (!loaded) return;
        initialize_commands();
        initialize_commands_for_new_map();
        initialize_map_actions_for_new_map();
        // A fixed seed gives the same clusters on every run, so that results can be compared; it
        // has to come before the first vesk_random below.
        set_random_seed(50);
        const world_distance width = mesh_globals.mesh_width * WORLD_ONE;
        const world_distance height = mesh_globals.mesh_height * WORLD_ONE;
        for (int32_t c = 0; c < CLUSTERS; ++c) {
            // cx and cy are a corner of the cluster, not its centre; the remainder keeps them
            // below three quarters of the map's width and height.
            const world_distance cx = width / 4 + vesk_random() % (width / 2);
            const world_distance cy = height / 4 + vesk_random() % (height / 2);
            for (int32_t k = 0; k < UNITS / CLUSTERS; ++k) {
                world_location3d location = {};
                // Four to a row, 150 apart: k = 9 stands at +150, +300. A cluster reaches up to
                // 450 past its corner, so one that starts near the far edge of the middle can have
                // units outside the square.
                location.position = {cx + (k % 4) * 150, cy + (k / 4) * 150, 0};
                location.yaw = angle(vesk_random());
                int16_t slot = bench::place_bare_unit(type, record.collection_index, location);
                monster_data *monster = get_monster_data(slot);
                monster->owner_team_index = int8_t(c & 1);
                monster->owner_player_index = NONE;
                monster->deferred_target_index = NONE;
                slots.push_back(slot);
            }
        }
        square = {{width / 4, 3 * height / 4}, {3 * width / 4, 3 * height / 4}, {3 * width / 4, height / 4},
            {width / 4, height / 4}};
        std::vector<int16_t> identifiers(slots.size());
        monster_indexes_to_monster_identifiers(slots.data(), identifiers.data(), int32_t(slots.size()));
        filter_action = new_map_action(NONE);
        set_map_action_tag(filter_action, make_tag("geom"));
        // Used twice: as the name of the row that lists the units, and as the value of the insi
        // row, which refers to a field by its name.
        const field_tag inside = make_tag("subj");
        const content_map_action_parameter rows[] = {content_short_list_parameter(make_tag("subj"),
                                                         _parameter_monster_identifier, identifiers),
            content_points_parameter(make_tag("poly"), square), content_flag_parameter(make_tag("clpo")),
            content_long_parameter(make_tag("insi"), _parameter_field_name, {int32_t(inside)})};
        for (const content_map_action_parameter &row : rows) {
            map_action_parameter parameter;
            new_map_action_parameter(&parameter, filter_action, row.field_name, row.type);
            // elements holds the values as raw data, so its size is divided by that of one
            // element: 400 identifiers give 400. A row with no elements gives 0 and is created
            // without a value.
            const auto count = int16_t(row.elements.size() / size_t(get_parameter_size(row.type, 1, false)));
            if (count) set_map_action_parameter(&parameter, count, row.elements.data());
        }
    }
    ~cluster_world()
    {
        // Taken down in the reverse of the order they were set up: actions, commands, then the
        // map.
        dispose_map_actions_from_old_map();
        dispose_commands_from_old_map();
        bench::end_demo_unit_map(path, loaded);
    }
};

cluster_world &world()
{
    return bench::exclusive<cluster_world>();
}

bool ready(benchmark::State &state)
{
    if (world().loaded) return true;
    state.SkipWithError("the demo map did not load");
    return false;
}

void BM_build_spatial_groups_400_in_40_clusters(benchmark::State &state)
{
    if (!ready(state)) return;
    for (auto _ : state) {
        build_spatial_groups();
        benchmark::DoNotOptimize(first_spatial_group);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_build_spatial_groups_400_in_40_clusters);

// Each unit's object position read through the unit table, as the build reads them, and summed.
void BM_unit_positions_plain_loop_baseline(benchmark::State &state)
{
    if (!ready(state)) return;
    const std::vector<int16_t> &slots = world().slots;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int16_t slot : slots) {
            // The position is kept in the unit's object, not in its monster record, so each unit
            // costs two lookups.
            const object_data *object = get_object_data(get_monster_data(slot)->object_index);
            sum += object->location.position.x + object->location.position.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_unit_positions_plain_loop_baseline);
BENCHMARK_RATIO("BM_build_spatial_groups_400_in_40_clusters", "BM_unit_positions_plain_loop_baseline");

// 400 attackers posted and resolved, their target orders given: the attack part of one script pass.
void BM_update_attack_ai_400_posted(benchmark::State &state)
{
    if (!ready(state)) return;
    const std::vector<int16_t> &slots = world().slots;
    // Built once, outside the timing, since nothing in the loop moves the units.
    build_spatial_groups();
    attack_ai_configuration configuration;
    new_attack_ai_configuration(&configuration);
    for (auto _ : state) {
        // Drops what the previous pass posted, so that each pass resolves the same 400 attackers.
        reset_attack_ai();
        attack_with_monster_indexes(slots.data(), int16_t(slots.size()), &configuration);
        update_attack_ai();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_update_attack_ai_400_posted);

// The same 400 units each measured against every spatial group: the distance calls of the assignment alone.
void BM_distance2d_over_groups_baseline(benchmark::State &state)
{
    if (!ready(state)) return;
    const std::vector<int16_t> &slots = world().slots;
    build_spatial_groups();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int16_t slot : slots) {
            const object_data *object = get_object_data(get_monster_data(slot)->object_index);
            const world_point2d p = {object->location.position.x, object->location.position.y};
            // 400 units against 40 groups would be 16000 calls a pass; the true count follows the
            // length of this list.
            for (const spatial_group *group = first_spatial_group; group; group = group->next_group)
                sum += distance2d(&p, &group->center);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_distance2d_over_groups_baseline);
BENCHMARK_RATIO("BM_update_attack_ai_400_posted", "BM_distance2d_over_groups_baseline");

void BM_geometry_filter_polygon_400(benchmark::State &state)
{
    if (!ready(state)) return;
    const int16_t action = world().filter_action;
    // The proc is given just the action's index; the units and the polygon come from the
    // parameters stored with that action.
    for (auto _ : state) benchmark::DoNotOptimize(geometry_filter_action_proc(action));
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_geometry_filter_polygon_400);

void BM_point_in_polygon_loop_baseline(benchmark::State &state)
{
    if (!ready(state)) return;
    const std::vector<int16_t> &slots = world().slots;
    const std::vector<world_point2d> &square = world().square;
    for (auto _ : state) {
        int32_t inside = 0;
        for (int16_t slot : slots) {
            const object_data *object = get_object_data(get_monster_data(slot)->object_index);
            const world_point2d p = {object->location.position.x, object->location.position.y};
            // The same square and units as the filter's, so the ratio shows what the filter spends
            // on top of the polygon test itself.
            inside += point_in_polygon_test(&p, square.data(), int32_t(square.size()), true);
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_point_in_polygon_loop_baseline);
BENCHMARK_RATIO("BM_geometry_filter_polygon_400", "BM_point_in_polygon_loop_baseline");

} // namespace
