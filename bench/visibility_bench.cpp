// visibility_bench.cpp: 400 units' sight circles painted into a 128 x 128-cell picture by
// rasterize_visibility_bitmap against a plain loop ORing the same cells' bits into the same layout one by one.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"
#include "world/mesh.h"

namespace {

using namespace vesk;

constexpr int32_t UNITS = MAXIMUM_MONSTERS_PER_MAP;
constexpr int32_t CELLS = 128;
constexpr int32_t WORDS_PER_ROW = CELLS / VISIBILITY_CELLS_PER_WORD;

struct circle_cell {
    int16_t dx, dy;
    uint32_t bits;
};

// The pictures of a 128 x 128-cell map (only its size is set: painting reads nothing else of the mesh), with the centres of 400 units of the four sight types, some near the edges.
// The cells of each circle are read back from a painted picture, so that the plain loop sets exactly those cells.
struct visibility_world : bench::exclusive_fixture {
    mesh_globals_data saved_mesh = mesh_globals;
    uint32_t saved_options = game_.option_flags;
    struct unit {
        int16_t type, x, y;
    };
    std::vector<unit> units;
    std::vector<circle_cell> circles[NUMBER_OF_VISIBILITY_BITMAPS];

    visibility_world()
    {
        initialize_monster_visibility();
        mesh_globals.mesh_width = mesh_globals.mesh_height = CELLS;
        game_.option_flags |= _game_option_limited_visibility_flag;
        initialize_monster_visibility_for_new_map();
        for (int16_t type = 0; type < NUMBER_OF_VISIBILITY_BITMAPS; ++type) {
            rasterize_visibility_bitmap(type, CELLS / 2, CELLS / 2, false);
            swap_visibility_buffers();
            for (int32_t y = 0; y < CELLS; ++y) {
                for (int32_t x = 0; x < CELLS; ++x) {
                    if (uint32_t bits = get_local_cell_visibility(x, y))
                        circles[type].push_back({int16_t(x - CELLS / 2), int16_t(y - CELLS / 2), bits});
                }
            }
        }
        std::mt19937 generator(400);
        for (int32_t i = 0; i < UNITS; ++i) {
            units.push_back({int16_t(i % NUMBER_OF_VISIBILITY_BITMAPS), int16_t(generator() % CELLS),
                int16_t(generator() % CELLS)});
        }
    }
    ~visibility_world() override
    {
        dispose_monster_visibility_from_old_map();
        mesh_globals = saved_mesh;
        game_.option_flags = saved_options;
    }
};

void BM_rasterize_400_visibility_circles(benchmark::State &state)
{
    visibility_world &world = bench::exclusive<visibility_world>();
    int64_t painted = 0;
    for (auto _ : state) {
        for (const visibility_world::unit &u : world.units) rasterize_visibility_bitmap(u.type, u.x, u.y, false);
        // Now and then a swap, so that the circle count and centre sums stay small.
        if ((++painted & 255) == 0) swap_visibility_buffers();
    }
    benchmark::DoNotOptimize(visibility_front_buffer);
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_rasterize_400_visibility_circles);

void BM_set_400_visibility_circles_cell_by_cell_baseline(benchmark::State &state)
{
    visibility_world &world = bench::exclusive<visibility_world>();
    std::vector<uint32_t> picture(size_t(CELLS * WORDS_PER_ROW), 0);
    for (auto _ : state) {
        for (const visibility_world::unit &u : world.units) {
            for (const circle_cell &cell : world.circles[u.type]) {
                int32_t x = u.x + cell.dx, y = u.y + cell.dy;
                if (x < 0 || y < 0 || x >= CELLS || y >= CELLS) continue;
                picture[size_t(y * WORDS_PER_ROW + x / VISIBILITY_CELLS_PER_WORD)] |= cell.bits
                    << (VISIBILITY_BITS_PER_CELL * (x % VISIBILITY_CELLS_PER_WORD));
            }
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_set_400_visibility_circles_cell_by_cell_baseline);
BENCHMARK_RATIO("BM_rasterize_400_visibility_circles", "BM_set_400_visibility_circles_cell_by_cell_baseline");

} // namespace
