// units_bench.cpp: the unit table's identifier lookup for a command's 126 identifiers among 400 units against the
// plain nested scan over the same records; the players' and teams' build for 16 joining players on the demo map
// against copying the 16 records.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "map_actions/map_actions.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {
namespace {

// Times two operations on the unit and player tables: finding the slots of 126 identifiers, and
// building players and teams from 16 joining records. The lookup and its baseline share one unit
// table and one list of identifiers, built on first use. The team build starts each pass from a
// fresh copy of the same records and the same seed, so the passes repeat the same work. Its
// baseline is the copy alone.
inline constexpr int32_t LOOKUP_IDENTIFIERS = 126;

// A full unit table with every eighth slot freed, and 126 identifiers of which about one in six names no unit.
struct unit_table_data {
    std::vector<int16_t> identifiers;
    unit_table_data()
    {
        bench::initialize_monsters_once();
        initialize_monsters_for_new_map();
        for (int32_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP; ++i) new_datum(&monster_data_globals);
        // Frees slots 0, 8, 16 and so on, 50 of the 400, so the lookup meets gaps instead of a
        // packed table.
        for (int32_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP; i += 8) delete_datum(&monster_data_globals, i);
        uint32_t state = 99;
        for (int32_t i = 0; i < LOOKUP_IDENTIFIERS; ++i) {
            // A generator with a fixed start, so the list is the same on each run. Unsigned
            // arithmetic wraps at 32 bits, as intended here.
            state = state * 1664525u + 1013904223u;
            // Takes the upper 16 bits modulo 480 and adds 0x8000. The first state is 1178692198,
            // whose upper half 17985 leaves 225, so the identifier is 0x80E1, stored as -32543.
            // Remainders of 400 and more, 80 out of 480, lie past the end of the table.
            identifiers.push_back(int16_t(0x8000 + (state >> 16) % (MAXIMUM_MONSTERS_PER_MAP + 80)));
        }
    }
};

unit_table_data &unit_table()
{
    static unit_table_data table;
    return table;
}

void BM_monster_identifiers_to_monster_indexes(benchmark::State &state)
{
    unit_table_data &table = unit_table();
    // Room for one slot for each identifier, so the array is large enough even if each one is
    // found.
    int16_t slots[LOOKUP_IDENTIFIERS];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            monster_identifiers_to_monster_indexes(table.identifiers.data(), slots, LOOKUP_IDENTIFIERS));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_monster_identifiers_to_monster_indexes);

void BM_identifier_nested_scan_baseline(benchmark::State &state)
{
    unit_table_data &table = unit_table();
    int16_t slots[LOOKUP_IDENTIFIERS];
    const byte *records = monster_data_globals.data;
    const size_t size = size_t(monster_data_globals.size);
    const int16_t count = monster_data_globals.count;
    for (auto _ : state) {
        int32_t found = 0;
        for (int16_t identifier : table.identifiers) {
            for (int16_t slot = 0; slot < count; ++slot) {
                // The record size is known only at run time, so the address is worked out in
                // bytes: slot times size from the start of the table.
                if (reinterpret_cast<const monster_data *>(records + size_t(slot) * size)->identifier == identifier) {
                    // Matches are packed from the front: an identifier without one leaves no gap,
                    // but costs a scan of the whole table.
                    slots[found++] = slot;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(slots);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_identifier_nested_scan_baseline);

BENCHMARK_RATIO("BM_monster_identifiers_to_monster_indexes", "BM_identifier_nested_scan_baseline");

// The demo map loaded with its markers, whose unit palette names two teams, and 16 captainless joining players.
struct team_build_data : bench::exclusive_fixture {
    std::string path;
    new_player_data joining[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS] = {};
    bool loaded = false;
    team_build_data()
    {
        char pattern[] = "/tmp/vesk_bench_units_XXXXXX";
        path = bench::start_demo_folder(pattern);
        bench::load_demo_map_definitions();
        loaded = initialize_mesh_for_new_map(DEMO_MAP_TAG);
        // Markers are read from the loaded map, so this is skipped when the load failed. The steps
        // after it run either way.
        if (loaded) initialize_markers_for_new_map();
        initialize_map_actions();
        initialize_map_actions_for_new_map();
        initialize_players();
        for (int16_t i = 0; i < MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS; ++i) {
            // No team and no captain are given, so the player build has to settle the teams
            // itself.
            joining[i].team_index = NONE;
            joining[i].type = _player_is_computer;
            joining[i].unique_identifier = uint32_t(i + 1);
            joining[i].team_captain_identifier = NO_TEAM_CAPTAIN_IDENTIFIER;
            // Red rises while blue falls, so the colours differ: player 0 has 0 and 65535, player
            // 15 has 60000 and 5535. Both stay within 16 bits for 16 players.
            joining[i].appearance.primary_color = {uint16_t(i * 4000), 0x8000, uint16_t(65535 - i * 4000), 0};
        }
    }
    ~team_build_data() override { bench::remove_demo_folder(path); }
};

team_build_data &team_build()
{
    return bench::exclusive<team_build_data>();
}

void BM_team_build_16_players(benchmark::State &state)
{
    team_build_data &data = team_build();
    if (!data.loaded) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    new_player_data players[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS];
    for (auto _ : state) {
        // The player build receives a writable array, so each pass begins from the untouched
        // records. This copy is part of the measured time and equals the baseline's work.
        memcpy(players, data.joining, sizeof(players));
        // The same seed on each pass gives the build the same random draws.
        set_random_seed(0x1234);
        initialize_players_for_new_map(MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS, players, 0);
        benchmark::DoNotOptimize(local_player_team_index());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_team_build_16_players);

void BM_joining_records_copy_baseline(benchmark::State &state)
{
    // The loaded flag is not needed here, because the joining records are filled in whether or not
    // the map loads.
    team_build_data &data = team_build();
    new_player_data players[MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS];
    for (auto _ : state) {
        memcpy(players, data.joining, sizeof(players));
        benchmark::DoNotOptimize(players);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_joining_records_copy_baseline);

BENCHMARK_RATIO("BM_team_build_16_players", "BM_joining_records_copy_baseline");

} // namespace
} // namespace vesk
