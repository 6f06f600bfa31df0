// path_bench.cpp: new_path per query on a generated 256 × 256 obstacle map against a plain breadth-first search over
// the same window, grid and direction masks; the obstacle steering with 64 obstacles in its box and with none.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/collection_writer.h"
#include "content/demo_content.h"
#include "content/obstacle_map_writer.h"
#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/path.h"
#include "world/world.h"

namespace {

using namespace vesk;

// Times new_path over a fixed list of queries beside a breadth-first flood of the same mesh, and
// times the obstacle steering for two units. The obstacle_world fixture writes and loads the map,
// then draws queries, units and scenery from one seeded number sequence. The benchmarks fetch it
// through world() before their timed loops start, so the setup is not measured. Both searches take
// the WALKER mask, and the steering relies on the paths the constructor stores in the units.
constexpr tag OBSTACLE_BENCH_MAP_TAG = make_tag("obmp");
constexpr uint16_t WALKER = uint16_t(1u << _terrain_walking_impassable | 1u << _terrain_media_deep);
constexpr int32_t QUERY_COUNT = 64;
constexpr int32_t OBSTACLES_IN_BOX = 64;

// The low byte of a cell's flags holds two terrain types, one in each nibble, and both must be
// allowed. Flags of 0x35 test bits 5 and 3 of WALKER. The coordinates are not checked here, so
// callers must keep them on the map.
bool passable(int32_t x, int32_t y)
{
    const mesh_cell *cell = get_mesh_cell(x, y);
    return !(WALKER & (1u << (cell->flags & 15))) && !(WALKER & (1u << ((cell->flags >> 4) & 15)));
}

// The generated map in a folder of its own, loaded once, with the units and queries of the benchmarks.
struct obstacle_world : bench::exclusive_fixture {
    std::string path;
    std::vector<std::pair<world_point2d, world_point2d>> queries;
    int16_t walker = NONE, crowded = NONE;

    // The order matters: the tag files are written before they are opened, the mesh is loaded
    // before passable() reads it, and the units exist before paths and scenery are laid out from
    // their positions.
    obstacle_world()
    {
        char pattern[] = "/tmp/vesk_bench_path_XXXXXX";
        path = bench::enter_bench_folder(pattern);

        obstacle_map_parameters parameters;
        parameters.submesh_width = 8;
        parameters.submesh_height = 8;
        parameters.seed = 2026;
        obstacle_map generated = build_obstacle_map(parameters);
        // These tags form a chain that must agree with the files written below: the header names
        // the landscape and the media, the media names a collection reference, and the reference
        // names the landscape again.
        generated.map.header.landscape_collection_tag = DEMO_LANDSCAPE_TAG;
        generated.map.header.media_tag = DEMO_MEDIA_TAG;
        media_definition media = default_content_media_definition();
        media.collection_reference_tag = DEMO_MEDIA_COLLECTION_REFERENCE_TAG;
        write_foundation_files({{make_mesh_tag(OBSTACLE_BENCH_MAP_TAG, "obstacle map", generated.map),
            make_collection_tag(DEMO_LANDSCAPE_TAG, "landscape", build_landscape_collection(generated.map)),
            make_media_tag(DEMO_MEDIA_TAG, "water", media),
            make_collection_reference_tag(DEMO_MEDIA_COLLECTION_REFERENCE_TAG, "water", DEMO_LANDSCAPE_TAG)}});
        bench::open_tag_files_and_start_map_loader();
        initialize_objects();
        bench::initialize_monsters_once();

        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        load_map_definitions(DEMO_MEDIA_TAG);
        initialize_mesh_for_new_map(OBSTACLE_BENCH_MAP_TAG);
        initialize_monsters_for_new_map();
        // The units' kind: the default record, with no object of its own.
        monster_definition kind = *get_default_monster_definition();
        kind.object_type = NONE;
        new_definition(&monster_definitions, make_tag("bm00"), &kind);

        uint32_t state = 4242;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        // Draws cells from x0 to x0 + spread - 1, and likewise in y, until one is passable, so the
        // square must contain such a cell. The result is the cell's centre in world units.
        auto passable_cell = [&](int32_t x0, int32_t y0, int32_t spread) {
            for (;;) {
                int32_t x = x0 + int32_t(next() % uint32_t(spread)), y = y0 + int32_t(next() % uint32_t(spread));
                if (passable(x, y))
                    return world_point2d{x * WORLD_ONE + WORLD_ONE_HALF, y * WORLD_ONE + WORLD_ONE_HALF};
            }
        };
        // Queries across the window, some ending at its edge.
        for (int32_t i = 0; i < QUERY_COUNT; ++i)
            queries.push_back({passable_cell(64, 64, 128), passable_cell(32, 32, 192)});

        walker = new_unit(passable_cell(40, 40, 8));
        crowded = new_unit(passable_cell(180, 180, 8));
        for (int16_t m : {walker, crowded}) {
            const world_point3d &p = get_object_data(get_monster_data(m)->object_index)->location.position;
            path_variables variables = {};
            variables.terrain_impassability_flags = WALKER;
            variables.p0 = {p.x, p.y};
            variables.p1 = {p.x + 3000, p.y + 200};
            int16_t path = new_path(m, &variables);
            // The steering benchmarks make no path of their own, so the one found here stays with
            // the unit. A negative result means no path and is stored as NONE.
            get_monster_data(m)->path_index = path >= 0 ? path : NONE;
        }
        // 64 solid pieces of scenery in the crowded unit's box, off its line.
        const world_point3d &c = get_object_data(get_monster_data(crowded)->object_index)->location.position;
        for (int32_t i = 0; i < OBSTACLES_IN_BOX; ++i) {
            new_object_data data = {};
            data.type = NONE;
            data.owner = _object_is_scenery;
            data.scale = SHORT_FIXED_ONE;
            // The offsets run from -1500 to 4499 in x and from 600 to 3099 in y. The unit's goal
            // is only 200 away in y, so a piece at 600 with its radius of 40 still leaves 360
            // between its edge and the goal's y.
            data.location.position = {c.x - 1500 + int32_t(next() % 6000), c.y + 600 + int32_t(next() % 2500), 0};
            int16_t index = new_object(&data);
            get_object_data(index)->radius = 40;
            get_object_data(index)->flags |= _object_is_solid_flag;
        }
    }
    ~obstacle_world()
    {
        dispose_monsters_from_old_map();
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }

    // Links a monster and its object both ways. The monster entry comes first because the object
    // records its index as owner; the object's index is then written back into the monster.
    static int16_t new_unit(world_point2d position)
    {
        int16_t index = int16_t(new_datum(&monster_data_globals));
        new_object_data data = {};
        data.type = NONE;
        data.owner = _object_is_monster;
        data.owner_index = index;
        data.scale = SHORT_FIXED_ONE;
        data.location.position = {position.x, position.y, 0};
        int16_t object_index = new_object(&data);
        get_object_data(object_index)->radius = 40;
        get_object_data(object_index)->flags |= _object_is_solid_flag;
        monster_data *monster = get_monster_data(index);
        monster->object_index = object_index;
        monster->path_index = NONE;
        monster->target_monster_index = NONE;
        monster->avoiding_object_index = NONE;
        monster->pick_up_object_index = NONE;
        monster->action = _monster_action_moving;
        monster->base_movement_speed = 25;
        return index;
    }
};

obstacle_world &world()
{
    return bench::exclusive<obstacle_world>();
}

void BM_new_path(benchmark::State &state)
{
    obstacle_world &w = world();
    size_t i = 0;
    for (auto _ : state) {
        const auto &[p0, p1] = w.queries[i++ % w.queries.size()];
        path_variables variables = {};
        variables.terrain_impassability_flags = WALKER;
        variables.p0 = p0;
        variables.p1 = p1;
        int16_t path = new_path(w.walker, &variables);
        benchmark::DoNotOptimize(path);
        // Only a found path is released, so paths do not pile up over the iterations. The release
        // is part of the measured time.
        if (path >= 0) delete_path(&path);
    }
}
BENCHMARK(BM_new_path)->Unit(benchmark::kMicrosecond);

// The plain search: every reachable cell of the same 128-cell window, in breadth-first order, under the same
// half-triangle direction masks, until the goal or the window's edge.
int32_t breadth_first_path(world_point2d p0, world_point2d p1)
{
    static uint8_t seen[128 * 128];
    std::fill(std::begin(seen), std::end(seen), uint8_t(0));
    int32_t sx = p0.x >> WORLD_FRACTIONAL_BITS, sy = p0.y >> WORLD_FRACTIONAL_BITS;
    int32_t gx = p1.x >> WORLD_FRACTIONAL_BITS, gy = p1.y >> WORLD_FRACTIONAL_BITS;
    // The window starts 64 cells before the start cell but is held inside the map, which must be
    // at least 128 cells each way. With a width of 256, sx = 150 gives columns 86 to 213, and sx =
    // 230 gives 128 to 255.
    int32_t ox = sx < 64 ? 0 : std::min(sx - 64, mesh_globals.mesh_width - 128);
    int32_t oy = sy < 64 ? 0 : std::min(sy - 64, mesh_globals.mesh_height - 128);
    static std::deque<int32_t> open;
    open.clear();
    // A cell is packed into one number with y above bit 16: x = 70, y = 90 becomes 5898310, and
    // the mask and shift below recover both.
    open.push_back(sy << 16 | sx);
    int32_t visited = 0;
    while (!open.empty()) {
        int32_t x = open.front() & 0xFFFF, y = open.front() >> 16;
        open.pop_front();
        ++visited;
        if (x == gx && y == gy) return visited;
        const mesh_cell *cell = get_mesh_cell(x, y);
        bool high = WALKER & (1u << ((cell->flags >> 4) & 15)), low = WALKER & (1u << (cell->flags & 15));
        bool odd = (x + y) & 1;
        // Bit d set means direction d may be tried, so 0x05 leaves directions 0 and 2. Cells with
        // x + y odd take the first value of each pair, the others the second.
        uint8_t mask = high && low ? (odd ? 0x0A : 0x05)
            : high                 ? (odd ? 0x3B : 0x67)
            : low                  ? (odd ? 0xCE : 0x9D)
                                   : 0xFF;
        for (int16_t d = 0; d < NUMBER_OF_DIRECTIONS; ++d) {
            if (!(mask & (1u << d))) continue;
            int32_t nx = x + direction_delta_x[d], ny = y + direction_delta_y[d];
            if (nx < 0 || ny < 0 || nx >= mesh_globals.mesh_width || ny >= mesh_globals.mesh_height) continue;
            if (!passable(nx, ny)) continue;
            // This comes after the passable() test, so a blocked cell outside the window is passed
            // over and only an open one ends the search. The value returned counts cells taken
            // from the queue, not the length of a path.
            if (nx < ox || ny < oy || nx >= ox + 128 || ny >= oy + 128) return visited;
            uint8_t &s = seen[(ny - oy) * 128 + (nx - ox)];
            if (s) continue;
            s = 1;
            open.push_back(ny << 16 | nx);
        }
    }
    return visited;
}

void BM_breadth_first_path(benchmark::State &state)
{
    obstacle_world &w = world();
    size_t i = 0;
    for (auto _ : state) {
        const auto &[p0, p1] = w.queries[i++ % w.queries.size()];
        benchmark::DoNotOptimize(breadth_first_path(p0, p1));
    }
}
BENCHMARK(BM_breadth_first_path)->Unit(benchmark::kMicrosecond);
BENCHMARK_RATIO("BM_new_path", "BM_breadth_first_path");

void BM_adjust_path_destination_64_obstacles(benchmark::State &state)
{
    obstacle_world &w = world();
    for (auto _ : state) {
        adjust_path_destination_for_obstacles(w.crowded);
        benchmark::DoNotOptimize(get_monster_data(w.crowded)->path_destination);
    }
}
BENCHMARK(BM_adjust_path_destination_64_obstacles);

// The walker's path was requested with the same offsets as the crowded unit's, but no scenery was
// laid out around it, which makes this the base cost of the steering.
void BM_adjust_path_destination_no_obstacles(benchmark::State &state)
{
    obstacle_world &w = world();
    for (auto _ : state) {
        adjust_path_destination_for_obstacles(w.walker);
        benchmark::DoNotOptimize(get_monster_data(w.walker)->path_destination);
    }
}
BENCHMARK(BM_adjust_path_destination_no_obstacles);

} // namespace
