// rankings_bench.cpp: a reranking of 16 players on 8 teams over 512 unit types against a plain loop summing the same
// unit statistics per player.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "game/game.h"
#include "game/vesk_versions.h"
#include "units/monster_definitions.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "world/random.h"

namespace {

using namespace vesk;

// Measures update_player_rankings on a world built by hand and compares it with a bare loop over
// the same statistics_globals.units. The world points the global unit and monster definition
// tables at its own vectors, makes the players and teams, and then draws the unit counts from a
// fixed seed. Its destructor puts the tables and the game record back. The baseline copies owners
// and costs into local arrays first, so its loop does the summing with no table lookups.
constexpr int16_t UNIT_TYPES = MAXIMUM_UNIT_DEFINITIONS_PER_MAP;
constexpr int16_t PLAYERS = MAXIMUM_PLAYERS_PER_MAP;
constexpr int16_t TEAMS = 8;
constexpr int16_t KINDS = 4;

// The players and teams made in their tables, one kind of each cost, each unit type a player's copy of a kind with
// drawn statistics; the definition tables' own storage swapped for this one's while it lasts.
struct rankings_world : bench::exclusive_fixture {
    // The global tables point into these four vectors, so they must not be resized while the world
    // lasts.
    std::vector<unit_definition> units = std::vector<unit_definition>(size_t(UNIT_TYPES));
    std::vector<tag> unit_tags = std::vector<tag>(size_t(UNIT_TYPES), make_tag("unit"));
    std::vector<monster_definition> kinds = std::vector<monster_definition>(size_t(KINDS));
    std::vector<tag> kind_tags = std::vector<tag>(size_t(KINDS), make_tag("kind"));
    // Copies the tables' pointers and counts, not the definitions they lead to, before the
    // constructor's body replaces them.
    definition_globals saved_units = unit_definitions, saved_kinds = monster_definitions;
    game_data saved_game = game_;

    rankings_world()
    {
        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        game_.scoring = _game_scoring_attrition;
        game_.time_state = _game_time_countdown;
        game_.flags = 0;
        game_.option_flags = 0;
        game_.winning_team_index = NONE;
        initialize_players();
        initialize_data_for_new_map(&player_data_globals);
        initialize_data_for_new_map(&team_data_globals);
        for (int16_t t = 0; t < TEAMS; ++t) {
            team_data *team = get_team_data(new_datum(&team_data_globals));
            team->number_of_players = team->original_number_of_players = PLAYERS / TEAMS;
            // With two players to a team, team 3 has player 6 as captain, and below player 6 gets
            // team 6 / 2 = 3. PLAYERS must divide evenly by TEAMS, or the last players would get a
            // team index past the end.
            team->captain_player_index = int16_t(t * (PLAYERS / TEAMS));
        }
        for (int16_t p = 0; p < PLAYERS; ++p) {
            player_data *player = get_player_data(new_datum(&player_data_globals));
            player->team_index = player->original_team_index = int16_t(p / (PLAYERS / TEAMS));
            player->type = _player_is_human;
            player->unique_identifier = uint32_t(p);
        }
        // Set by hand, since the teams were put straight into their table.
        player_globals.actual_number_of_teams = TEAMS;
        for (int16_t k = 0; k < KINDS; ++k) {
            // The costs are 10, 15, 20 and 25.
            kinds[size_t(k)].cost = int16_t(10 + 5 * k);
            kinds[size_t(k)].monster_class = _monster_class_melee;
        }
        // The table keeps its definitions as raw bytes, so the count set below has to match the
        // vector's length.
        monster_definitions.definitions = reinterpret_cast<byte *>(kinds.data());
        monster_definitions.subgroup_tags = kind_tags.data();
        monster_definitions.count = KINDS;
        unit_definitions.definitions = reinterpret_cast<byte *>(units.data());
        unit_definitions.subgroup_tags = unit_tags.data();
        unit_definitions.count = UNIT_TYPES;
        dispose_player_statistics_from_old_map();
        // Runs after the tables are swapped, so the statistics are set up for this world's unit
        // types.
        initialize_player_statistics_for_new_map();
        set_random_seed(46);
        for (int16_t type = 0; type < UNIT_TYPES; ++type) {
            // Both remainders come from the type and 4 divides 16, so a player's units are all of
            // one kind: player 5 owns types 5, 21, 37 and so on, all of kind 1 at cost 15.
            units[size_t(type)].player_index = int16_t(type % PLAYERS);
            units[size_t(type)].monster_type = int16_t(type % KINDS);
            unit_statistics &counts = statistics_globals.units[type];
            counts.initial_count = 1 + vesk_random() % 20;
            // The initial count is 1 to 20 and the current count 1 to the initial one, so the
            // remainder never divides by zero and casualties are never negative.
            counts.current_count = 1 + vesk_random() % counts.initial_count;
            counts.kills = vesk_random() % 10;
            counts.damage = vesk_random() % 5000;
            counts.damage_taken = vesk_random() % 5000;
        }
    }
    ~rankings_world()
    {
        // The statistics and players are disposed of while the tables still describe them; only
        // then do the saved tables return. The vectors die after this body, when no table points
        // at them.
        dispose_player_statistics_from_old_map();
        dispose_players_from_old_map();
        unit_definitions = saved_units;
        monster_definitions = saved_kinds;
        game_ = saved_game;
    }
};

rankings_world &world()
{
    return bench::exclusive<rankings_world>();
}

void BM_update_player_rankings(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        update_player_rankings();
        // The rankings are written to globals, and this makes the compiler treat them as used.
        benchmark::DoNotOptimize(statistics_globals.team_rankings);
    }
    state.SetItemsProcessed(state.iterations() * UNIT_TYPES);
}
BENCHMARK(BM_update_player_rankings);

// The sums of step one alone, over the same statistics, the players and costs taken from plain arrays.
void BM_unit_statistics_sum_loop(benchmark::State &state)
{
    rankings_world &w = world();
    int16_t owners[UNIT_TYPES];
    int32_t costs[UNIT_TYPES];
    for (int16_t type = 0; type < UNIT_TYPES; ++type) {
        // Owner and cost are looked up once per type, outside the timing.
        owners[type] = w.units[size_t(type)].player_index;
        costs[type] = w.kinds[size_t(w.units[size_t(type)].monster_type)].cost;
    }
    for (auto _ : state) {
        // Starts from zero each pass, or the totals would grow with the number of iterations.
        player_ranking_data sums[PLAYERS] = {};
        for (int16_t type = 0; type < UNIT_TYPES; ++type) {
            const unit_statistics &counts = statistics_globals.units[type];
            player_ranking_data &sum = sums[owners[type]];
            sum.extant_unit_count += counts.current_count;
            sum.extant_cost += counts.current_count * costs[type];
            sum.uncontrollable_count += counts.uncontrollable_count;
            sum.total_kill_count += counts.kills;
            sum.casualty_count += counts.initial_count - counts.current_count;
            // With 20 units at first, 12 left and a cost of 15, this adds 8 * 15 = 120 for
            // casualties, while the extant cost above gets 180.
            sum.casualty_cost += (counts.initial_count - counts.current_count) * costs[type];
            sum.total_damage += counts.damage;
            sum.total_damage_taken += counts.damage_taken;
        }
        benchmark::DoNotOptimize(sums);
    }
    // One item is one unit type, as in BM_update_player_rankings.
    state.SetItemsProcessed(state.iterations() * UNIT_TYPES);
}
BENCHMARK(BM_unit_statistics_sum_loop);

BENCHMARK_RATIO("BM_update_player_rankings", "BM_unit_statistics_sum_loop");

} // namespace
