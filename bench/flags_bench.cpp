// flags_bench.cpp: a ranking's count of 32 flags standing in a crowd of 400 units of two teams, against a plain scan
// of the same cells that only counts the units in them.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "foundation/definitions.h"
#include "game/new_game_data.h"
#include "units/game_flags.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Measures count_team_flags on a crowded map against a bare walk over the object lists of the
// cells around each flag. The fixture builds the map, two teams, the units and the flags once, and
// both benchmarks read that same world without changing its layout, so their times can be
// compared. Each must check the fixture's loaded member first, because a failed setup leaves the
// crowd and flags unplaced. Both report flags as items, which makes their rates flags per second.
constexpr int32_t FLAG_COUNT = MAXIMUM_FLAGS_PER_MAP;
constexpr int32_t CROWD = MAXIMUM_MONSTERS_PER_MAP;
constexpr world_distance SPREAD = 8192;

// The demo map with two teams, the crowd around its centre and a banner flag every 2048 in an 8 by 4 grid among them.
struct flag_world : bench::exclusive_fixture {
    std::string path;
    // Set by the map start and narrowed later by the team and definition check. The benchmarks
    // skip themselves when it is false, and the destructor uses it to decide what to dispose of.
    bool loaded = false;
    flag_world()
    {
        char pattern[] = "/tmp/vesk_bench_flags_XXXXXX";
        path = bench::start_demo_unit_map(pattern, &loaded);
        if (!loaded) return;
        initialize_markers_for_new_map();
        // Static, so it outlives the fixture: if the world is built again in the same process, the
        // one-time initialisation is not repeated, while the per-map calls below still run.
        static bool started = false;
        if (!started) {
            initialize_players();
            initialize_flags();
        }
        started = true;
        new_player_data joining[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS] = {};
        for (int16_t i = 0; i < 2; ++i) {
            joining[i].team_index = i;
            joining[i].type = _player_is_computer;
            // Each player is named as his own captain, with identifiers 1 and 2. The two thus
            // stand for separate teams, which the check of get_number_of_teams below requires.
            joining[i].unique_identifier = joining[i].team_captain_identifier = uint32_t(i + 1);
        }
        initialize_players_for_new_map(2, joining, 0);
        initialize_flags_for_new_map();
        monster_definition record = bench::demo_scenery_unit_kind();
        record.monster_class = _monster_class_melee;
        int16_t type = new_definition(&monster_definitions, make_tag("bf00"), &record);
        loaded = type != NONE && get_number_of_teams() == 2;
        if (!loaded) return;
        // A fixed seed, set right before the draws, gives the same crowd in each run and keeps
        // timings comparable.
        set_random_seed(46);
        const world_distance centre_x = mesh_globals.mesh_width * WORLD_ONE / 2;
        const world_distance centre_y = mesh_globals.mesh_height * WORLD_ONE / 2;
        for (int32_t i = 0; i < CROWD; ++i) {
            world_location3d location = {};
            // Braces evaluate their elements from left to right, so x takes the first draw and y
            // the second. Swapping them, or adding a draw, would change the whole layout. The area
            // is twice as wide as it is deep, like the grid of flags.
            location.position = {centre_x - SPREAD + vesk_random() % (2 * SPREAD),
                centre_y - SPREAD / 2 + vesk_random() % SPREAD, 0};
            monster_data *monster = get_monster_data(bench::place_bare_unit(type, record.collection_index, location));
            // Even units go to team 0 and odd ones to team 1, which mixes both sides evenly across
            // the area.
            monster->owner_team_index = int8_t(i & 1);
            monster->owner_player_index = NONE;
        }
        for (int32_t i = 0; i < FLAG_COUNT; ++i) {
            int32_t flag_index = new_datum(&flag_data_globals);
            new_object_data data = {};
            data.type = NONE;
            data.owner = _object_is_flag;
            // The link runs both ways: the object carries the flag's index here, and the flag
            // receives the object's index further down. The flag slot therefore has to be taken
            // first.
            data.owner_index = int16_t(flag_index);
            data.scale = SHORT_FIXED_ONE;
            data.collection_index = record.collection_index;
            // Flag 13 is in column 5 and row 1, so it stands at 3072 right of the centre and 1024
            // before it. The 1024 puts each flag in the middle of its 2048 square.
            data.location.position = {centre_x - SPREAD + 1024 + (i % 8) * 2048,
                centre_y - SPREAD / 2 + 1024 + (i / 8) * 2048, 0};
            flag_data *flag = try_and_get_flag_data(flag_index);
            flag->type = _flag_is_banner;
            flag->flags = 0;
            flag->object_index = new_object(&data);
            flag->projectile_type = NONE;
            flag->owner_team_index = flag->last_owner_team_index = flag->original_owner_team_index = NONE;
            flag->number = NONE;
            flag->marker = nullptr;
            flag->time_of_possession = 0;
        }
    }
    ~flag_world() override
    {
        // Flags and players were set up on top of the map, so they go before it does. The call
        // after this block runs even when loading failed, and is told so.
        if (loaded) {
            dispose_flags_from_old_map();
            dispose_players_from_old_map();
        }
        bench::end_demo_unit_map(path, loaded);
    }
};

flag_world &world()
{
    return bench::exclusive<flag_world>();
}

void BM_count_team_flags_32_in_a_crowd(benchmark::State &state)
{
    flag_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    int16_t counts[MAXIMUM_TEAMS_PER_MAP];
    for (auto _ : state) {
        // Both the returned value and the array are kept alive, so the compiler cannot drop the
        // count as unused.
        benchmark::DoNotOptimize(count_team_flags(counts, _count_contested_flags_flag, 15));
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * FLAG_COUNT);
}
BENCHMARK(BM_count_team_flags_32_in_a_crowd);

// The same cells around each flag walked and their units counted, and nothing more.
void BM_flag_cells_plain_scan_baseline(benchmark::State &state)
{
    flag_world &w = world();
    if (!w.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    const world_distance r = EVERYTHING_ELSE_CONTESTED_FLAG_RADIUS;
    const int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;
    // Holds a cell index within the map: for a size of 64, -3 becomes 0 and 70 becomes 63.
    auto clamp_cell = [](int32_t cell, int32_t size) { return cell < 0 ? 0 : cell > size - 1 ? size - 1 : cell; };
    for (auto _ : state) {
        int32_t units = 0;
        for (int32_t i = 0; i < flag_data_globals.count; ++i) {
            const flag_data *flag = try_and_get_flag_data(i);
            if (!flag) continue;
            const world_point3d &p = get_object_data(flag->object_index)->location.position;
            // The low edge is cut down to its cell and the high edge rounded up, so an edge at
            // 1025 gives cell 3. A position near the border can give a negative index, which the
            // clamp brings back to 0.
            const int32_t x0 = clamp_cell((p.x - r) / WORLD_ONE, width),
                          x1 = clamp_cell((p.x + r + 511) / WORLD_ONE, width);
            const int32_t y0 = clamp_cell((p.y - r) / WORLD_ONE, height),
                          y1 = clamp_cell((p.y + r + 511) / WORLD_ONE, height);
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x < x1; ++x) {
                    // Each cell heads a chain of objects linked by index and ended by NONE. A unit
                    // within the cells of two flags is visited, and counted, once for each.
                    for (int16_t o = get_mesh_cell(x, y)->first_object_index; o != NONE;) {
                        const object_data *object = get_object_data(o);
                        // The comparison adds one or zero, so the flags' own objects in these
                        // chains do not count and no branch is needed.
                        units += object->owner == _object_is_monster;
                        o = object->next_object_index;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(state.iterations() * FLAG_COUNT);
}
BENCHMARK(BM_flag_cells_plain_scan_baseline);

BENCHMARK_RATIO("BM_count_team_flags_32_in_a_crowd", "BM_flag_cells_plain_scan_baseline");

} // namespace
