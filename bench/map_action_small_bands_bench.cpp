// map_action_small_bands_bench.cpp: the small bands' procedures on 400 units in 40 clusters: one script pass with
// 20 bands of each of their twelve tags against the spatial-group build of that pass and a plain loop over the
// same units; the threat scans of 64 meanderers six cells wide against a plain walk of the same cells' object lists.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_map_actions.h"
#include "bench_ratio.h"
#include "content/map_action_small_band_writer.h"
#include "content/map_action_unit_writer.h"
#include "foundation/definitions.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions.h"
#include "map_actions/small_band_action_procs.h"
#include "map_actions/spatial_groups.h"
#include "units/commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Times the small bands' procedures by calling them directly, without going through the map-action
// update. One shared fixture loads the demo map, places the units, turns content descriptions into
// live map actions and keeps each action's index beside its procedure. The benchmarks reach that
// fixture through world() and leave early when ready() reports a failed load. A script pass
// rebuilds the spatial groups and resets the attack AI, runs the bands, then updates the attack
// AI. Both sides of a ratio work on the same units and report the same number of items, so their
// rates compare directly.
constexpr int32_t UNITS = 400;
constexpr int32_t CLUSTERS = 40;
// 400 / 40 gives 10. The slots lie cluster after cluster, so unit k of cluster c is at c * 10 + k.
constexpr int32_t PER_CLUSTER = UNITS / CLUSTERS;
// Bands sit on even clusters and take the next one as enemy: band 19 uses clusters 38 and 39, the
// last two. More than CLUSTERS / 2 bands per tag would index past the end of slots and centers.
constexpr int32_t BANDS_PER_TAG = 20;
constexpr int32_t MEANDERERS = 64;
// Feeds both the meander action and the plain walk, so the two sides cover the same square of at
// most 13 by 13 cells.
constexpr int32_t SCAN_WIDTH = 6;

field_tag row_name(const char *name)
{
    // Packs four characters with the first in the top byte, so "lead" gives 0x6C656164. The casts
    // to uint8_t keep a negative char from spreading its sign over the upper bytes. The name must
    // have at least four characters.
    return field_tag(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
        | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
}

// The demo map with 40 clusters of 10 units, alternately of teams 0 and 1; 20 bands of every tag, each on a
// cluster of team 0 with the next cluster as its enemy; and one meander of 64 team 0 units scanning six cells wide.
struct small_band_world : bench::exclusive_fixture {
    std::string path;
    bool loaded = false;
    std::vector<int16_t> slots;
    std::vector<world_point2d> centers;
    // Runs parallel to procs: procs[k] is the procedure for the action bands[k], so the two must
    // grow together.
    std::vector<int16_t> bands;
    std::vector<action_proc_pointer> procs;
    // Kept out of bands, so the script pass does not run it.
    int16_t meander = NONE;
    std::vector<int16_t> meanderers;

    // Actions name units by identifier, not by slot, so the slots are translated here.
    // identifiers(3, 1, 9) reads slots 31 to 39. When first + count exceeds PER_CLUSTER the list
    // runs on into the next cluster.
    std::vector<int16_t> identifiers(int32_t cluster, int32_t first = 0, int32_t count = PER_CLUSTER) const
    {
        std::vector<int16_t> list;
        for (int32_t k = first; k < first + count; ++k)
            list.push_back(get_monster_data(slots[size_t(cluster * PER_CLUSTER + k)])->identifier);
        return list;
    }

    content_map_action band_of(action_tag kind, int32_t cluster, int32_t band)
    {
        // The enemy list reads the following cluster, so the last cluster can't be passed in.
        const std::vector<int16_t> own = identifiers(cluster), enemy = identifiers(cluster + 1);
        const world_point2d center = centers[size_t(cluster)];
        switch (kind) {
        case make_tag("lead"):
            // The first unit is passed on its own and the list starts at unit 1, so it does not
            // appear among the other nine.
            return content_lead_action(identifiers(cluster, 1, PER_CLUSTER - 1), own[0], 200, 1000, 5000, 1,
                {content_short_parameter(row_name("mons"), _parameter_monster_identifier, {enemy[0]})});
        case make_tag("foll"): return content_follow_action(own);
        case make_tag("wand"): return content_wander_action(own, center, 2000);
        case make_tag("mean"):
            return content_meander_action(own,
                {content_flag_parameter(row_name("thre")), content_points_parameter(row_name("wayp"), {center})});
        case make_tag("rout"): return content_rout_action(own, {{0, 0}, centers[size_t(cluster + 1)]});
        case make_tag("surr"): return content_surround_action(own);
        case make_tag("look"): return content_look_action(own);
        case make_tag("sham"): return content_shaman_action(identifiers(cluster, 0, 2), own, 32768);
        case make_tag("girl"):
            // Odd bands carry the extra flag and even ones do not, which splits the 20 bands into
            // ten of each variant.
            return band & 1 ? content_harass_action(own, {content_flag_parameter(row_name("timd"))})
                            : content_harass_action(own);
        case make_tag("invi"):
            // The unit searched for is the first of the next cluster. Bands stand on even
            // clusters, so this is one of the units the constructor hides in the odd clusters.
            return content_invisible_search_action(enemy[0], own,
                {content_points_parameter(row_name("wayp"), {center, centers[size_t(cluster + 1)]})});
        case make_tag("assa"): return content_assassin_action(identifiers(cluster, 0, 5));
        // Takes "suic" and also any tag without a case above, so a new kind left out of this
        // switch would quietly be measured as this action.
        default: return content_suicide_action(own);
        }
    }

    small_band_world()
    {
        char pattern[] = "/tmp/vesk_bench_small_bands_XXXXXX";
        bench::unit_clusters placed;
        loaded = bench::start_melee_clusters(pattern, make_tag("sb00"), 1000, CLUSTERS, PER_CLUSTER, 52, &path,
            &placed);
        // Leaves loaded false, which makes ready() skip the benchmarks before they touch the empty
        // vectors.
        if (!loaded) return;
        centers = placed.centers;
        slots = placed.slots;
        // Each searched-for unit is hidden.
        for (int32_t c = 1; c < CLUSTERS; c += 2)
            get_monster_data(slots[size_t(c * PER_CLUSTER)])->extra_flags |= _monster_is_invisible_extra_flag;

        const char *const kinds[] = {"lead", "foll", "wand", "mean", "rout", "surr", "look", "sham", "girl", "invi",
            "assa", "suic"};
        for (const char *kind : kinds) {
            const action_tag tag = row_name(kind);
            for (int32_t b = 0; b < BANDS_PER_TAG; ++b) {
                // All twelve tags reuse the same 20 even clusters, so a team 0 unit belongs to
                // bands of several kinds at once. Band 7 of each tag stands on cluster 14 with
                // cluster 15 as its enemy.
                const int16_t index = bench::make_map_action(band_of(tag, 2 * b, b));
                // Resolved during setup, so the timed pass pays for the call through the pointer
                // but not for the tag lookup.
                const registered_map_action_proc *row = action_tag_to_action_proc(tag);
                if (index == NONE || !row) {
                    loaded = false;
                    return;
                }
                bands.push_back(index);
                procs.push_back(row->action_proc);
            }
        }

        std::vector<int16_t> strollers;
        // Steps over the odd clusters to take team 0 units alone. 64 units are all ten of clusters
        // 0, 2, 4, 6, 8 and 10 and the first four of cluster 12.
        for (int32_t c = 0; c < CLUSTERS && int32_t(strollers.size()) < MEANDERERS; c += 2) {
            for (int32_t k = 0; k < PER_CLUSTER && int32_t(strollers.size()) < MEANDERERS; ++k) {
                // Slots are kept for the plain walk and identifiers go to the action, both in the
                // same order, so the two sides scan around the same units.
                meanderers.push_back(slots[size_t(c * PER_CLUSTER + k)]);
                strollers.push_back(get_monster_data(meanderers.back())->identifier);
            }
        }
        meander = bench::make_map_action(content_meander_action(strollers,
            {content_flag_parameter(row_name("thre")),
                content_long_parameter(row_name("tscw"), _parameter_integer, {SCAN_WIDTH})}));
        loaded = meander != NONE;
    }
    ~small_band_world()
    {
        // The actions and commands are disposed of while the map they belong to still stands.
        dispose_map_actions_from_old_map();
        dispose_commands_from_old_map();
        bench::end_demo_unit_map(path, loaded);
    }
};

small_band_world &world()
{
    return bench::exclusive<small_band_world>();
}

bool ready(benchmark::State &state)
{
    if (world().loaded) return true;
    // SkipWithError only marks the run as skipped and does not leave the function, so the caller
    // has to return on false before its timing loop.
    state.SkipWithError("the demo map did not load");
    return false;
}

void BM_small_bands_script_pass_240_bands(benchmark::State &state)
{
    if (!ready(state)) return;
    small_band_world &w = world();
    for (auto _ : state) {
        build_spatial_groups();
        reset_attack_ai();
        uint32_t results = 0;
        // The results are summed and handed to DoNotOptimize so that each call has a use the
        // compiler must respect.
        for (size_t k = 0; k < w.bands.size(); ++k) results += w.procs[k](w.bands[k]);
        update_attack_ai();
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w.bands.size()));
}
BENCHMARK(BM_small_bands_script_pass_240_bands);

void BM_small_bands_spatial_group_build_baseline(benchmark::State &state)
{
    if (!ready(state)) return;
    for (auto _ : state) {
        build_spatial_groups();
        benchmark::DoNotOptimize(first_spatial_group);
    }
    // One build is counted as 240 items, the number of bands in a pass, to put it on the same
    // scale as the script pass.
    state.SetItemsProcessed(state.iterations() * int64_t(world().bands.size()));
}
BENCHMARK(BM_small_bands_spatial_group_build_baseline);
BENCHMARK_RATIO("BM_small_bands_script_pass_240_bands", "BM_small_bands_spatial_group_build_baseline");

// Each unit's object position read through the unit table and summed, once per band.
void BM_small_bands_unit_positions_plain_loop_baseline(benchmark::State &state)
{
    if (!ready(state)) return;
    const small_band_world &w = world();
    for (auto _ : state) {
        int64_t sum = 0;
        // Repeating the 400 units for each of 240 bands makes 96,000 position reads per iteration,
        // as if each band looked at each unit once.
        for (size_t band = 0; band < w.bands.size(); ++band) {
            for (int16_t slot : w.slots) {
                const object_data *object = get_object_data(get_monster_data(slot)->object_index);
                sum += object->location.position.x + object->location.position.y;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w.bands.size()));
}
BENCHMARK(BM_small_bands_unit_positions_plain_loop_baseline);
BENCHMARK_RATIO("BM_small_bands_script_pass_240_bands", "BM_small_bands_unit_positions_plain_loop_baseline");

void BM_meander_threat_scans_64_units_6_cells(benchmark::State &state)
{
    if (!ready(state)) return;
    const int16_t meander = world().meander;
    // One call handles all 64 units because they share a single action, hence MEANDERERS items per
    // iteration below.
    for (auto _ : state) benchmark::DoNotOptimize(meander_action_proc(meander));
    state.SetItemsProcessed(state.iterations() * MEANDERERS);
}
BENCHMARK(BM_meander_threat_scans_64_units_6_cells);

// The same cells' object lists walked for each of the 64 units, counting the units' objects.
void BM_cell_object_lists_plain_walk_baseline(benchmark::State &state)
{
    if (!ready(state)) return;
    const std::vector<int16_t> &meanderers = world().meanderers;
    for (auto _ : state) {
        int32_t seen = 0;
        for (int16_t slot : meanderers) {
            const object_data *body = get_object_data(get_monster_data(slot)->object_index);
            // A cell is 512 world units wide, so a shift by 9 gives its index: position 1300 lies
            // in cell 2.
            const int32_t cx = body->location.position.x >> 9, cy = body->location.position.y >> 9;
            // The square is clipped at the map's edges. For a unit in column 2 the columns run
            // from 0 to 8, nine instead of thirteen.
            for (int32_t y = std::max(0, cy - SCAN_WIDTH); y <= std::min(mesh_globals.mesh_height - 1, cy + SCAN_WIDTH);
                 ++y) {
                for (int32_t x = std::max(0, cx - SCAN_WIDTH);
                     x <= std::min(mesh_globals.mesh_width - 1, cx + SCAN_WIDTH); ++x) {
                    // Follows the cell's linked list from its first object until NONE. The loop
                    // header has no step because the body moves index on through
                    // next_object_index.
                    for (int16_t index = mesh_globals.mesh_cells[y * mesh_globals.mesh_width + x].first_object_index;
                         index != NONE;) {
                        const object_data *object = get_object_data(index);
                        // The comparison adds 1 for a unit's object and 0 for anything else, so
                        // the count needs no branch.
                        seen += object->owner == _object_is_monster;
                        index = object->next_object_index;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * MEANDERERS);
}
BENCHMARK(BM_cell_object_lists_plain_walk_baseline);
BENCHMARK_RATIO("BM_meander_threat_scans_64_units_6_cells", "BM_cell_object_lists_plain_walk_baseline");

} // namespace
