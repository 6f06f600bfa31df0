// map_action_bands_bench.cpp: one script pass of the computer's bands over 400 units in 40 clusters: 6 legions of
// two groups, 4 platoons of 3 squads marching a route and 10 guard groups, their orders and attack posts included,
// against the spatial-group build that starts the same pass.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_map_actions.h"
#include "bench_ratio.h"
#include "content/map_action_band_writer.h"
#include "content/map_action_unit_writer.h"
#include "foundation/definitions.h"
#include "map_actions/attack_ai.h"
#include "map_actions/band_action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/spatial_groups.h"
#include "units/commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/random.h"

namespace {

using namespace vesk;

constexpr int32_t UNITS = 400;
constexpr int32_t CLUSTERS = 40;
constexpr int32_t PER_CLUSTER = UNITS / CLUSTERS;

// Clusters alternate between the teams: team 0's twenty hold the legions (two clusters a legion, 120 units) and
// team 1's the guard groups (a cluster each) and the platoons (a cluster split into squads of three, four and three).
struct band_world : bench::exclusive_fixture {
    std::string path;
    bool loaded = false;
    std::vector<std::vector<int16_t>> clusters; // identifiers
    std::vector<world_point2d> centers;
    std::vector<int16_t> bands; // the actions a pass triggers

    band_world()
    {
        char pattern[] = "/tmp/vesk_bench_bands_XXXXXX";
        bench::unit_clusters placed;
        loaded = bench::start_melee_clusters(pattern, make_tag("bb00"), 1024, CLUSTERS, PER_CLUSTER, 51, &path,
            &placed);
        if (!loaded) return;
        centers = placed.centers;
        for (int32_t c = 0; c < CLUSTERS; ++c) {
            std::vector<int16_t> identifiers(PER_CLUSTER);
            monster_indexes_to_monster_identifiers(&placed.slots[size_t(c * PER_CLUSTER)], identifiers.data(),
                PER_CLUSTER);
            clusters.push_back(identifiers);
        }
        const auto id = [](int16_t index) { return get_map_action_identifier(index); };
        // Team 0: clusters 0, 2, ... 22 as six legions of two groups.
        for (int32_t l = 0; l < 6; ++l) {
            content_map_action first, second;
            first.parameters = {
                content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, clusters[4 * l])};
            second.parameters = {
                content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, clusters[4 * l + 2])};
            const int16_t a = bench::make_map_action(first), b = bench::make_map_action(second);
            const world_point2d rear = centers[4 * l], front = centers[(4 * l + 21) % CLUSTERS];
            bands.push_back(bench::make_map_action(
                content_legion_action(rear, front, {id(a), id(b)}, {rear, {rear.x, rear.y + 1024}},
                    {content_long_list_parameter(make_tag("grgd"), _parameter_integer, {-1, 0})})));
        }
        // Team 1: clusters 1, 3, ... 19 as ten guard groups, 21 ... 27 as four platoons.
        for (int32_t g = 0; g < 10; ++g) {
            const int32_t c = 2 * g + 1;
            const int16_t guarding = bench::make_map_action(content_movement_action({}, {centers[size_t(c)]}));
            const int16_t attacking = bench::make_map_action(content_movement_action({}, {}, {},
                {content_long_parameter(make_tag("radi"), _parameter_world_distance, {0, 4096})}));
            const int16_t guard = bench::make_map_action(
                content_guard_action(centers[size_t(c)], 3072, 10240, id(guarding), id(attacking)));
            bands.push_back(bench::make_map_action(content_group_action(clusters[size_t(c)], {id(guard)})));
        }
        for (int32_t p = 0; p < 4; ++p) {
            const size_t c = size_t(21 + 2 * p);
            const std::vector<int16_t> &units = clusters[c];
            std::vector<int16_t> squads;
            for (auto [from, to] : {std::pair{0, 3}, std::pair{3, 7}, std::pair{7, 10}}) {
                squads.push_back(
                    id(bench::make_map_action(content_squad_action({units.begin() + from, units.begin() + to},
                        {centers[c].x + 600 * from, centers[c].y}, 1))));
            }
            const int16_t march = bench::make_map_action(content_platoon_movement_action(false, 2048, 8192,
                {centers[c], centers[(c + 10) % CLUSTERS], centers[(c + 16) % CLUSTERS]},
                {content_flag_parameter(make_tag("loop")), content_flag_parameter(make_tag("ntrp"))}));
            bands.push_back(bench::make_map_action(content_platoon_action(squads, centers[c], 0, {id(march)})));
        }
    }
    ~band_world() override
    {
        dispose_map_actions_from_old_map();
        dispose_commands_from_old_map();
        bench::end_demo_unit_map(path, loaded);
    }
};

band_world &world()
{
    return bench::exclusive<band_world>();
}

bool ready(benchmark::State &state)
{
    if (world().loaded && world().bands.size() == 20) return true;
    state.SkipWithError("the demo map or the bands did not load");
    return false;
}

// The pass: the groups built, the attack posts emptied, every band run, the posts given out as orders.
void BM_bands_pass_400_units(benchmark::State &state)
{
    if (!ready(state)) return;
    const std::vector<int16_t> &bands = world().bands;
    for (auto _ : state) {
        build_spatial_groups();
        reset_attack_ai();
        for (int16_t band : bands) benchmark::DoNotOptimize(trigger_map_action(band));
        update_attack_ai();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_bands_pass_400_units);

void BM_bands_spatial_group_build_baseline(benchmark::State &state)
{
    if (!ready(state)) return;
    for (auto _ : state) {
        build_spatial_groups();
        benchmark::DoNotOptimize(first_spatial_group);
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_bands_spatial_group_build_baseline);
BENCHMARK_RATIO("BM_bands_pass_400_units", "BM_bands_spatial_group_build_baseline");

} // namespace
