// units_tick_bench.cpp: the game tick of a 16-player skirmish, 400 units (the unit table's limit) on a generated map
// of 128 × 128 cells all marching at each other, as a multiple of real time with its mean, 99th percentile and worst
// tick and the allocations a tick makes; against a plain loop stepping the same 400 records.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_started_shell.h"
#include "bench_unit_field.h"
#include "content/collection_writer.h"
#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/film_builder.h"
#include "content/local_tag_writer.h"
#include "content/mesh_writer.h"
#include "content/obstacle_map_writer.h"
#include "content/player_writer.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/vesk_versions.h"
#include "units/monster_commands.h"
#include "units/monsters.h"
#include "world/angles.h"
#include "world/world.h"

// Every allocation of the benchmark binary is counted, so that a tick's can be told. Never inlined: the compiler
// would then pair this file's news and deletes with malloc and free and warn.
namespace {
std::atomic<int64_t> allocations{0};
}

[[gnu::noinline]] void *operator new(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void *operator new[](size_t size)
{
    return operator new(size);
}
[[gnu::noinline]] void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void *p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p, size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace vesk;

constexpr int16_t SKIRMISH_TEAMS = 16;
constexpr int32_t UNITS_PER_TEAM = MAXIMUM_MONSTERS_PER_MAP / SKIRMISH_TEAMS; // 25
constexpr int32_t MEASURED_TICKS = 300;                                       // ten seconds of play
constexpr double REAL_TIME_TICK_SECONDS = 1.0 / 30;
constexpr char STATISTICS_FILE[] = "units_tick_statistics.txt";

// Where team t stands: round a circle about the map's middle, 48 cells out; its march goes to the opposite point.
world_point2d team_point(int32_t team, int32_t map_cells)
{
    const angle a = angle(team * FULL_CIRCLE / SKIRMISH_TEAMS);
    const int32_t middle = map_cells * WORLD_ONE / 2, radius = 48 * WORLD_ONE;
    return {middle + ((table_cosine(a) * radius) >> TRIG_SHIFT), middle + ((table_sine(a) * radius) >> TRIG_SHIFT)};
}

// 4 × 4 submeshes of grass with a few closed cells and pools, each team's three demo kinds and its 25 units in a
// block at its point, written as local tags beside the demo folder's own (which take the subgroup tags the engine
// derives from their names). The map's tag, or NONE.
tag write_skirmish_map()
{
    obstacle_map_parameters parameters;
    parameters.submesh_width = parameters.submesh_height = 4;
    parameters.seed = 16;
    parameters.impassable_per_mille = 30;
    parameters.water_per_mille = 10;
    parameters.model_per_mille = 0;
    content_map map;
    if (!bench::start_unit_field(parameters, make_tag("bsk7"), "skirmish landscape", SKIRMISH_TEAMS, &map)) {
        return tag(NONE);
    }
    const int32_t cells = content_map_width(map);
    for (int16_t team = 0; team < SKIRMISH_TEAMS; ++team) {
        const world_point2d at = team_point(team, cells);
        for (int32_t i = 0; i < UNITS_PER_TEAM; ++i) {
            // Five rows of five, soldiers in front; the markers stand on open ground, the map being flat.
            const int16_t kind = int16_t(i < 10 ? 0 : i < 20 ? 1 : 2);
            const world_point3d p = {at.x + (i % 5 - 2) * 160, at.y + (i / 5 - 2) * 160, 0};
            map.markers.push_back(content_marker(_marker_monster, int16_t(team * DEMO_UNIT_KINDS + kind), p, angle(0)));
        }
    }
    return bench::write_unit_field(map, make_tag("bsk6"), "skirmish");
}

// The skirmish as a local game: player 0 (local) captains team 0, fifteen computers the others.
bool start_skirmish(tag map)
{
    return bench::start_unit_field_game(
        map, 1616, SKIRMISH_TEAMS, "Player %d",
        [](int16_t i) {
            return rgb_color{uint16_t(i * 4000), 0x8000, uint16_t(65535 - i * 4000), 0};
        },
        [](int16_t i) { return i == 0; });
}

// Every team marches in formation to the point opposite and back, looping, half the teams running: the sides cross
// the map's middle together.
bool order_the_march(int32_t map_cells)
{
    for (int16_t team = 0; team < SKIRMISH_TEAMS; ++team) {
        int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
        const int16_t count = get_team_units(team, units, int16_t(std::size(units)));
        command_movement_data movement = {};
        movement.flags = int16_t(1 << _command_movement_formation_bit | 1 << _command_movement_loop_bit
            | (team % 2 ? 1 << _command_movement_run_bit : 0));
        movement.formation_index = int16_t(team % 10);
        const world_point2d waypoints[] = {team_point((team + SKIRMISH_TEAMS / 2) % SKIRMISH_TEAMS, map_cells),
            team_point(team, map_cells)};
        if (!give_team_movement_order(team, &movement, count, units, 2, waypoints)) return false;
    }
    return true;
}

// In the child: the skirmish started and ordered, a tick run for the orders to arrive, then MEASURED_TICKS ticks
// timed one by one. Writes the mean, 99th percentile and worst tick in seconds and the allocations per tick; gives
// the mean, or -1 when the skirmish did not start.
double skirmish_tick_seconds()
{
    const tag map = write_skirmish_map();
    if (map == tag(NONE) || !start_skirmish(map)) return -1;
    int32_t units = 0;
    for (int16_t i = 0; i < monster_data_globals.maximum_count; ++i) units += try_and_get_monster_data(i) != nullptr;
    if (units != MAXIMUM_MONSTERS_PER_MAP) {
        std::fprintf(stderr, "  the skirmish placed %d units\n", int(units));
        return -1;
    }
    if (!order_the_march(mesh_globals.mesh_width)) return -1;
    set_maximum_ticks_per_frame(1);
    for (int32_t warm = 0; warm < 30; ++warm) update_vesk(1);
    // Measured only once every unit holds its march.
    for (int16_t i = 0; i < monster_data_globals.maximum_count; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        if (monster && monster->waypoint_count != 2) {
            std::fprintf(stderr, "  unit %d holds %d waypoints\n", int(i), int(monster->waypoint_count));
            return -1;
        }
    }

    // Fixed arrays: this file's own code allocates nothing, so that its count is the tick's.
    static double ticks[MEASURED_TICKS];
    int32_t ran = 0;
    const int64_t allocations_before = allocations.load();
    for (int32_t i = 0; i < MEASURED_TICKS; ++i) {
        const int32_t time = game_.game_time;
        const auto start = bench::clock_type::now();
        update_vesk(1);
        const double seconds = bench::seconds_since(start);
        if (game_.game_time == time + 1) ticks[ran++] = seconds;
    }
    const int64_t allocated = allocations.load() - allocations_before;
    if (ran == 0) return -1;
    std::sort(ticks, ticks + ran);
    double sum = 0;
    for (int32_t i = 0; i < ran; ++i) sum += ticks[i];
    const double mean = sum / ran;
    const double p99 = ticks[std::min(ran - 1, ran * 99 / 100)];
    if (FILE *file = std::fopen(STATISTICS_FILE, "w")) {
        std::fprintf(file, "%.9g %.9g %.9g %.3f\n", mean, p99, ticks[ran - 1], double(allocated) / ran);
        std::fclose(file);
    }
    return mean;
}

void BM_units_tick_skirmish_400(benchmark::State &state)
{
    for (auto _ : state) {
        const double mean = bench::in_started_shell(skirmish_tick_seconds);
        if (mean <= 0) return state.SkipWithError("the skirmish did not start");
        state.SetIterationTime(mean);
        double read_mean = 0, p99 = 0, worst = 0, allocations_per_tick = -1;
        const std::string path = bench::scratch_folder() + "/" + STATISTICS_FILE;
        if (FILE *file = std::fopen(path.c_str(), "r")) {
            if (std::fscanf(file, "%lf %lf %lf %lf", &read_mean, &p99, &worst, &allocations_per_tick) != 4)
                allocations_per_tick = -1;
            std::fclose(file);
        }
        state.counters["real_time_x"] = REAL_TIME_TICK_SECONDS / mean;
        state.counters["mean_us"] = mean * 1e6;
        state.counters["p99_us"] = p99 * 1e6;
        state.counters["worst_us"] = worst * 1e6;
        state.counters["allocs_per_tick"] = allocations_per_tick;
    }
}
BENCHMARK(BM_units_tick_skirmish_400)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_IN_STARTED_SHELL("BM_units_tick_skirmish_400");

// The physical reference: one pass over 400 unit records, each counting down its timers and stepping its position
// along its heading, the least a tick does for every unit.
void BM_units_tick_plain_loop_baseline(benchmark::State &state)
{
    static monster_data records[MAXIMUM_MONSTERS_PER_MAP];
    for (int32_t i = 0; i < MAXIMUM_MONSTERS_PER_MAP; ++i) {
        records[i].desired_yaw = angle(i * 997);
        records[i].base_movement_speed = 28;
        records[i].attack_timer = int16_t(i % 60);
    }
    for (auto _ : state) {
        for (monster_data &monster : records) {
            if (monster.attack_timer >= 0) --monster.attack_timer;
            monster.path_destination.x += (table_cosine(monster.desired_yaw) * monster.base_movement_speed)
                >> TRIG_SHIFT;
            monster.path_destination.y += (table_sine(monster.desired_yaw) * monster.base_movement_speed) >> TRIG_SHIFT;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MAXIMUM_MONSTERS_PER_MAP);
}
BENCHMARK(BM_units_tick_plain_loop_baseline)->Unit(benchmark::kMicrosecond);

BENCHMARK_RATIO("BM_units_tick_skirmish_400/iterations:1/manual_time", "BM_units_tick_plain_loop_baseline");

} // namespace
