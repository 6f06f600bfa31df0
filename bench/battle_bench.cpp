// battle_bench.cpp: the game tick of a battle, two sides of 200 units of the demo's three kinds (the unit table's
// limit) facing each other on a generated open field within sight, left alone to take targets, close and fight, as
// a multiple of real time with its mean, 99th percentile and worst tick; against the plain loop stepping the same
// 400 unit records of units_tick_bench.cpp.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "bench_unit_field.h"
#include "content/collection_writer.h"
#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/local_tag_writer.h"
#include "content/mesh_writer.h"
#include "content/obstacle_map_writer.h"
#include "content/player_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "units/monsters.h"
#include "world/angles.h"
#include "world/objects.h"
#include "world/world.h"

namespace {

using namespace vesk;

constexpr int16_t BATTLE_SIDES = 2;
constexpr int32_t UNITS_PER_SIDE = MAXIMUM_MONSTERS_PER_MAP / BATTLE_SIDES; // 200
constexpr int32_t RANKS = 10, FILES = UNITS_PER_SIDE / RANKS;               // ten deep, twenty wide
constexpr int32_t SPACING = 160;
// Between the sides' centres: the front ranks stand well inside each kind's search window of the other.
constexpr int32_t SIDES_APART = 8 * WORLD_ONE;
constexpr int32_t MEASURED_TICKS = 900; // thirty seconds of play: the approach and the fight
constexpr double REAL_TIME_TICK_SECONDS = 1.0 / 30;
constexpr char STATISTICS_FILE[] = "battle_statistics.txt";

// 2 × 2 submeshes of open grass, each side's three demo kinds and its 200 units in a block, soldiers in the front
// ranks, archers behind them, bombers at the back, facing the other side; written as local tags beside the demo
// folder's own. The map's tag, or NONE.
tag write_battle_map()
{
    obstacle_map_parameters parameters;
    parameters.submesh_width = parameters.submesh_height = 2;
    parameters.seed = 2;
    parameters.impassable_per_mille = 0;
    parameters.water_per_mille = 0;
    parameters.model_per_mille = 0;
    content_map map;
    if (!bench::start_unit_field(parameters, make_tag("bbt7"), "battle landscape", BATTLE_SIDES, &map))
        return tag(NONE);
    const int32_t middle = content_map_width(map) * WORLD_ONE / 2;
    for (int16_t side = 0; side < BATTLE_SIDES; ++side) {
        // Side 0 west of the middle facing east, side 1 east facing west; rank 0 is the front.
        const int32_t direction = side == 0 ? 1 : -1;
        const int32_t front = middle - direction * SIDES_APART / 2;
        for (int32_t i = 0; i < UNITS_PER_SIDE; ++i) {
            const int32_t rank = i / FILES, file = i % FILES;
            const int16_t kind = int16_t(rank < 4 ? 0 : rank < 8 ? 1 : 2);
            const world_point3d p = {front - direction * rank * SPACING, middle + (file - FILES / 2) * SPACING, 0};
            map.markers.push_back(content_marker(_marker_monster, int16_t(side * DEMO_UNIT_KINDS + kind), p,
                angle(side == 0 ? 0 : HALF_CIRCLE)));
        }
    }
    return bench::write_unit_field(map, make_tag("bbt6"), "battle");
}

// The battle as a local game of two computer players, one a side, given no orders.
bool start_battle(tag map)
{
    return bench::start_unit_field_game(
        map, 2200, BATTLE_SIDES, "Side %d",
        [](int16_t side) {
            return side == 0 ? rgb_color{0xE000, 0xD000, 0xFFFF, 0} : rgb_color{0x8000, 0x2000, 0x0000, 0};
        },
        [](int16_t) { return false; });
}

// Units of the battle below their full vitality or gone from their slots (dead), per the whole field.
void count_casualties(int32_t *hurt, int32_t *dead)
{
    *hurt = *dead = 0;
    for (int16_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        const object_data *body = monster ? try_and_get_object_data(monster->object_index) : nullptr;
        if (!body) {
            ++*dead;
        } else {
            *hurt += body->vitality < body->maximum_vitality;
        }
    }
}

// In the child: the battle started and warmed 30 ticks, then MEASURED_TICKS ticks timed one by one. Writes the
// mean, 99th percentile and worst tick in seconds and the casualties at the end; gives the mean, or -1 when the
// battle did not start.
double battle_tick_seconds()
{
    const tag map = write_battle_map();
    if (map == tag(NONE) || !start_battle(map)) return -1;
    int32_t units = 0;
    for (int16_t i = 0; i < monster_data_globals.maximum_count; ++i) units += try_and_get_monster_data(i) != nullptr;
    if (units != MAXIMUM_MONSTERS_PER_MAP) {
        std::fprintf(stderr, "  the battle placed %d units\n", int(units));
        return -1;
    }
    set_maximum_ticks_per_frame(1);
    for (int32_t warm = 0; warm < 30; ++warm) update_vesk(1);

    static double ticks[MEASURED_TICKS];
    int32_t ran = 0;
    for (int32_t i = 0; i < MEASURED_TICKS; ++i) {
        const int32_t time = game_.game_time;
        const auto start = bench::clock_type::now();
        update_vesk(1);
        const double seconds = bench::seconds_since(start);
        if (game_.game_time == time + 1) ticks[ran++] = seconds;
    }
    if (ran == 0) return -1;
    int32_t hurt = 0, dead = 0;
    count_casualties(&hurt, &dead);
    std::sort(ticks, ticks + ran);
    double sum = 0;
    for (int32_t i = 0; i < ran; ++i) sum += ticks[i];
    const double mean = sum / ran;
    const double p99 = ticks[std::min(ran - 1, ran * 99 / 100)];
    if (FILE *file = std::fopen(STATISTICS_FILE, "w")) {
        std::fprintf(file, "%.9g %.9g %.9g %d %d\n", mean, p99, ticks[ran - 1], int(hurt), int(dead));
        std::fclose(file);
    }
    return mean;
}

void BM_battle_2x200(benchmark::State &state)
{
    for (auto _ : state) {
        const double mean = bench::in_started_shell(battle_tick_seconds);
        if (mean <= 0) return state.SkipWithError("the battle did not start");
        state.SetIterationTime(mean);
        double read_mean = 0, p99 = 0, worst = 0;
        int hurt = -1, dead = -1;
        const std::string path = bench::scratch_folder() + "/" + STATISTICS_FILE;
        if (FILE *file = std::fopen(path.c_str(), "r")) {
            if (std::fscanf(file, "%lf %lf %lf %d %d", &read_mean, &p99, &worst, &hurt, &dead) != 5) hurt = dead = -1;
            std::fclose(file);
        }
        state.counters["real_time_x"] = REAL_TIME_TICK_SECONDS / mean;
        state.counters["mean_us"] = mean * 1e6;
        state.counters["p99_us"] = p99 * 1e6;
        state.counters["worst_us"] = worst * 1e6;
        state.counters["hurt"] = hurt;
        state.counters["dead"] = dead;
    }
}
BENCHMARK(BM_battle_2x200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_battle_2x200");

// The reference is units_tick_bench.cpp's plain loop over the same 400 unit records.
BENCHMARK_RATIO("BM_battle_2x200/iterations:1/manual_time", "BM_units_tick_plain_loop_baseline");

} // namespace
