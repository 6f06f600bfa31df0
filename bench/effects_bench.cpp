// effects_bench.cpp: on the demo map, the per-frame update of 2048 local projectiles over 6 ticks against a plain
// loop of the same additions; the tick of 16 shockwaves against a loop writing the same vertices; the drawing of 32
// bolts against their tick.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_effects.h"
#include "graphics/bitmaps.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "world/lightning.h"
#include "world/local_projectile_definitions.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"

namespace {

using namespace vesk;

// Times the tick of local projectiles, the tick of mesh effects and the surface building of
// lightning, each against a plain loop or copy over comparable data. The functions share one demo
// map and camera through world(), so those that time the engine fill its data arrays before the
// timed loop and empty them afterwards. The library may call a function several times, and
// leftovers would add to the next run's load. Building the bolts' surfaces also leaves a byte
// count that sizes the later copy, so those two depend on their order of registration.
constexpr int32_t GROUPS = 64, SPRITES_PER_GROUP = 32, WAVES = 16, BOLTS = 32;

struct effects_world : bench::exclusive_fixture {
    std::string path;
    int16_t shockwave = NONE, bolt = NONE, smoke = NONE;
    view_data view = {};

    effects_world()
    {
        char pattern[] = "/tmp/vesk_bench_effects_XXXXXX";
        path = bench::start_demo_folder(pattern);
        bench::load_demo_map_definitions();
        initialize_mesh_for_new_map(DEMO_MAP_TAG);
        // The tags are looked up once, after the definitions are loaded; each wave, bolt and group
        // requested later carries one of these indexes.
        shockwave = try_definition_tag_to_index(&mesh_effect_definitions, DEMO_SHOCKWAVE_TAG, true, false);
        bolt = try_definition_tag_to_index(&lightning_definitions, DEMO_LIGHTNING_TAG, true, false);
        smoke = try_definition_tag_to_index(&local_projectile_group_definitions, DEMO_CHUNK_SMOKE_GROUP_TAG, true,
            false);
        view.resolution_width = 640;
        view.resolution_height = 480;
        view.half_resolution_width = 320;
        view.half_resolution_height = 240;
        view.tan_half_fov = 0.5f;
        view.location.position = {8 * WORLD_ONE, 32 * WORLD_ONE, 4000};
        // A wrapped negative angle: 65536 - 5000 = 60536 stands for -5000.
        view.location.pitch = angle(65536 - 5000);
        // The bitmap must keep the size of the resolution set above. The fixture owns it and
        // releases it with free in the destructor.
        view.screen = new_bitmap(640, 480, 0, _16bit_555_encoding, 0);
        view_bars none = {};
        update_view_data_with_bars(&view, &none);
    }
    ~effects_world()
    {
        std::free(view.screen);
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

effects_world &world()
{
    return bench::exclusive<effects_world>();
}

// 2048 smoke sprites that neither expire nor drift, in groups spread over the map, all of them alive.
void fill_local_projectiles()
{
    effects_world &w = world();
    local_projectile_group_definition *definition = get_local_projectile_group_definition(w.smoke);
    // The edits go to the shared definition through the returned pointer, so they must come before
    // the groups are requested and they outlast this call.
    definition->flags = 0;
    // A fixed target with no delta makes the groups equal: 64 of them at 32 sprites ask for 2048.
    definition->target_number_lower_bound = SPRITES_PER_GROUP;
    definition->target_number_delta = 0;
    for (int32_t group = 0; group < GROUPS; ++group) {
        new_local_projectile_group_data request = {};
        request.type = w.smoke;
        // An 8 by 8 grid, six cells apart. Group 13 has column 5 and row 1, so it stands at cell
        // (38, 14); the last one, 63, stands at (50, 50).
        request.center = {(8 + group % 8 * 6) * WORLD_ONE, (8 + group / 8 * 6) * WORLD_ONE, 300};
        request.central_object_index = NONE;
        request.central_object_identifier = NONE;
        request.bounds_object_index = NONE;
        request.bounds_object_identifier = NONE;
        request.group_opacity = 65535;
        request.color_table_index = NONE;
        new_local_projectile_group(&request);
    }
}

void BM_update_local_projectiles(benchmark::State &state)
{
    fill_local_projectiles();
    for (auto _ : state) update_local_projectiles(6);
    // Read before the groups are deleted below, as the total would otherwise no longer describe
    // the measured load.
    state.counters["sprites"] = local_projectile_data_globals.total_count;
    for (int32_t index = 0; index < local_projectile_group_data_globals.count; ++index) {
        // A slot in the range may be empty, hence the test. Deleting the groups keeps a repeated
        // run from starting with more than 64.
        if (get_local_projectile_group(index)) delete_local_projectile_group(int16_t(index));
    }
}
BENCHMARK(BM_update_local_projectiles);

// The same motion written as the plainest loop: six ticks of a velocity added to each offset.
void BM_plain_sprite_additions(benchmark::State &state)
{
    std::vector<local_projectile_data> sprites(size_t(GROUPS * SPRITES_PER_GROUP));
    // Each sprite gets its own x velocity, in 16.16 fixed point, so the additions are not all
    // alike. The largest, 2047 << 10, times six is about 12.6 million and fits in 32 bits.
    for (size_t i = 0; i < sprites.size(); ++i)
        sprites[i].physics.linear.velocity = {int32_t(i) << 10, 3 << 16, 1 << 16};
    for (auto _ : state) {
        for (local_projectile_data &sprite : sprites) {
            const fixed_vector3d &v = sprite.physics.linear.velocity;
            // Multiplying before the shift keeps the fraction that six separate truncated steps
            // would lose: for sprite 100, 6 * 102400 >> 16 is 9, while six steps of 102400 >> 16
            // would add only 6.
            sprite.offset.x += (6 * v.i) >> 16;
            sprite.offset.y += (6 * v.j) >> 16;
            sprite.offset.z += (6 * v.k) >> 16;
            sprite.location.position = sprite.offset;
        }
        benchmark::DoNotOptimize(sprites.data());
    }
}
BENCHMARK(BM_plain_sprite_additions);
BENCHMARK_RATIO("BM_update_local_projectiles", "BM_plain_sprite_additions");

void start_waves()
{
    effects_world &w = world();
    for (int32_t i = 0; i < WAVES; ++i) {
        // A 4 by 4 grid, ten cells apart: wave 6 is centred on cell (30, 20).
        // BM_write_wave_vertices repeats this formula for its own centres, so the two have to
        // change together.
        new_mesh_effect_data data = {0, w.shockwave, {(10 + i % 4 * 10) * WORLD_ONE, (10 + i / 4 * 10) * WORLD_ONE}};
        new_mesh_effect(&data);
    }
}

// The waves are kept young, so that every iteration deforms the same rings of vertices.
void BM_update_mesh_effects(benchmark::State &state)
{
    start_waves();
    int32_t tick = 0;
    for (auto _ : state) {
        for (int32_t index = 0; index < mesh_effect_data_globals.count; ++index) {
            auto *effect = static_cast<mesh_effect_data *>(try_and_get_datum(&mesh_effect_data_globals, index));
            // The age runs from 0 to 15 and starts again, so tick 16 sets it to 0. Without this
            // the waves would grow older with the iteration count, and the cost would depend on
            // the length of the run. The walk over the array is part of the measured time.
            if (effect) effect->elapsed_time = tick % 16;
        }
        update_mesh_effects();
        ++tick;
    }
    delete_all_data(&mesh_effect_data_globals);
}
BENCHMARK(BM_update_mesh_effects);

void BM_write_wave_vertices(benchmark::State &state)
{
    const mesh_effect_definition *definition = static_cast<const mesh_effect_definition *>(
        try_and_get_definition(&mesh_effect_definitions, world().shockwave));
    // The cutoff radius in cells of 512, rounded up: 1024 gives 2 and 1025 gives 3.
    int32_t r = (definition->cutoff_radius + 511) >> 9;
    for (auto _ : state) {
        for (int32_t i = 0; i < WAVES; ++i) {
            int32_t cx = 10 + i % 4 * 10, cy = 10 + i / 4 * 10;
            // A full square of 2r + 1 cells a side, corners included: r = 2 touches 25 cells a
            // wave. The indexes are not clamped, so with the lowest centre at 10 the radius must
            // not exceed 10 cells.
            for (int32_t y = cy - r; y <= cy + r; ++y) {
                // Flipping the lowest bit forces a read and a write of each vertex, yet the
                // heights never move by more than one however long the loop runs.
                for (int32_t x = cx - r; x <= cx + r; ++x) get_mesh_cell(x, y)->height ^= 1;
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_write_wave_vertices);
BENCHMARK_RATIO("BM_update_mesh_effects", "BM_write_wave_vertices");

// Bolts that hold their target for good, grown to full length before the measurement.
void start_bolts()
{
    effects_world &w = world();
    // The getter hands out a const record; the cast lets the benchmark change the shared
    // definition in place, before any bolt is made from it.
    auto *definition = const_cast<lightning_definition *>(get_lightning_definition(w.bolt));
    definition->shock_duration = 1 << 30;
    definition->fade_duration = 1 << 30;
    definition->flags = 0;
    for (int32_t i = 0; i < BOLTS; ++i) {
        // Rows of eight, five cells apart: bolt 31 starts at cell (41, 35). Each target lies at
        // the same offset from its start, so the bolts are equally long.
        world_point3d from = {(6 + i % 8 * 5) * WORLD_ONE, (20 + i / 8 * 5) * WORLD_ONE, 800};
        world_point3d to = {from.x + 3000, from.y + 1000, 100};
        new_lightning_data data = {w.bolt, NONE, NONE, from, to};
        new_lightning(&data);
    }
    for (int tick = 0; tick < 20; ++tick) update_lightning();
}

// The bytes of the render pool one frame of the bolts fills, for the copy it is compared with.
int64_t lightning_frame_bytes = 0;

// Each frame starts its render pool afresh, as render_scene does.
void BM_build_lightning_surface_list(benchmark::State &state)
{
    start_bolts();
    effects_world &w = world();
    // A copy, because the loop stores a pointer to the local list in it; the shared view would
    // keep that pointer after the list is gone.
    view_data view = w.view;
    render_surface_list list;
    for (auto _ : state) {
        // This has to precede the region and the list: they belong to the frame being built, and
        // without the reset the pool would go on filling from one iteration to the next.
        new_render_scene(0);
        view.region = build_mesh_region(&view);
        new_surface_list(&list);
        view.main_surface_list = &list;
        build_lightning_surface_list(&view, view.region);
        benchmark::DoNotOptimize(list.surface_count);
    }
    // Since each iteration resets the pool, this is the size of the last frame alone. It must be
    // taken before the reset two lines down.
    lightning_frame_bytes = top_of_render_memory_pool - render_memory_pool;
    state.counters["surfaces"] = double(list.surface_count);
    new_render_scene(0);
    delete_all_data(&lightning_data_globals);
}
BENCHMARK(BM_build_lightning_surface_list);

// The same bytes as the frame's records and region, copied.
void BM_lightning_surface_bytes_memcpy_baseline(benchmark::State &state)
{
    // The count is still zero if the surface benchmark was filtered out or has not run; one byte
    // then stands in, so the vectors are not empty.
    std::vector<byte> source(size_t(std::max<int64_t>(lightning_frame_bytes, 1)), 7), destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_lightning_surface_bytes_memcpy_baseline);
BENCHMARK_RATIO("BM_build_lightning_surface_list", "BM_lightning_surface_bytes_memcpy_baseline");

void BM_update_lightning(benchmark::State &state)
{
    start_bolts();
    // The long durations set in start_bolts keep the same bolts going, so a late iteration does
    // the work of an early one.
    for (auto _ : state) update_lightning();
    delete_all_data(&lightning_data_globals);
}
BENCHMARK(BM_update_lightning);

} // namespace
