// world_effects_bench.cpp: the weather's particles, picking and the detail layers, each as a ratio to the plain
// work it stands beside: the same moves in a plain loop, a plain scan of the surfaces' rectangles, and a memset of
// the descriptors' bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_weather.h"
#include "render/render.h"
#include "world/detail_maps.h"
#include "world/particle_systems.h"
#include "world/pick.h"

namespace {

using namespace vesk;

// The demo map with its rain at full density, 256 particles.
struct demo_weather : bench::exclusive_fixture {
    std::string path;
    // Stays false unless both map initializers succeed; the benchmark checks it before timing.
    bool ready = false;
    demo_weather()
    {
        char pattern[] = "/tmp/vesk_bench_weather_XXXXXX";
        path = bench::start_demo_folder(pattern);
        initialize_particle_system();
        bench::load_demo_map_definitions();
        // The && order matters: the particle system is set up for the map only once the mesh has
        // loaded.
        ready = initialize_mesh_for_new_map(DEMO_MAP_TAG)
            && initialize_particle_system_for_new_map(DEMO_PARTICLE_SYSTEM_TAG);
        set_target_particle_number_multiplier(4 * SHORT_FIXED_ONE);
        generate_particles();
    }
    // Undoes the set-up in reverse: the particles, then the map, and last the folder its files
    // came from.
    ~demo_weather()
    {
        dispose_particle_system_from_old_map();
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

demo_weather &weather()
{
    return bench::exclusive<demo_weather>();
}

void BM_update_particles(benchmark::State &state)
{
    if (!weather().ready) {
        state.SkipWithError("the demo weather did not start");
        return;
    }
    for (auto _ : state) {
        // Each iteration advances the same particles by one more tick, so the state carries over
        // instead of being reset.
        update_particles(1);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = double(get_particle_count());
}
BENCHMARK(BM_update_particles);

// The same moves and wraps over 256 plain records, without the table, the animation or the cell lists.
void BM_plain_particle_moves(benchmark::State &state)
{
    // Positions are whole units, velocities 16.16 fixed point, hence the shift by 16 in the loop.
    struct plain {
        int32_t x, y, z, vi, vj, vk;
    };
    std::vector<plain> particles(256);
    for (size_t i = 0; i < particles.size(); ++i)
        particles[i] = {int32_t(i * 13 % 4096), int32_t(i * 29 % 4096), 2048, -2 << 16, 1 << 15, -40 << 16};
    // A power of two, so the mask can wrap a coordinate: x = 0 moving by -2 becomes 4094 & 4095 =
    // 4094. Adding box first keeps the sum positive.
    const int32_t box = 4096;
    for (auto _ : state) {
        for (plain &p : particles) {
            p.z += p.vk >> 16;
            p.x = (p.x + (p.vi >> 16) + box) & (box - 1);
            p.y = (p.y + (p.vj >> 16) + box) & (box - 1);
            // Falling 40 a pass from 2048, a particle reaches 8 after 51 passes, goes to -32 on
            // the next and restarts at the top.
            if (p.z < 0) p.z = 2048;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_plain_particle_moves);

constexpr int32_t SURFACE_COUNT = 10000;

// Sprites spread over a 640 x 480 view, none under the picked point until the last.
struct surfaces {
    view_data view = {};
    render_surface_list list = {};
    // A deque, because emplace_back leaves references to its earlier elements valid. The list
    // links point into these rectangles, and a growing vector would move them. For the same reason
    // a copy of this struct would still link to the original's rectangles.
    std::deque<render_rectangle> rectangles;
    surfaces()
    {
        view.screen_width = 640;
        view.screen_height = 480;
        for (int32_t i = 0; i < SURFACE_COUNT; ++i) {
            render_rectangle &r = rectangles.emplace_back();
            r = {};
            set_surface_kind(&r.header, _surface_type_rectangle, _surface_subtype_object_rectangle);
            bool last = i == SURFACE_COUNT - 1;
            // All but the last stay within x 0 to 519 and y 0 to 419: sprite 1234 starts at 234,
            // 34.
            r.x0 = int16_t(last ? 600 : i % 500);
            r.y0 = int16_t(last ? 440 : i % 400);
            r.x1 = int16_t(r.x0 + 20);
            r.y1 = int16_t(r.y0 + 20);
            r.object_index = NONE; // read as no object, so the walk costs only the walk and the tests
            // Appends at the tail, so the list keeps the order of creation. The last next_surface
            // stays null from the clearing above, which ends the scan.
            if (list.last_surface) list.last_surface->next_surface = &r.header;
            else list.first_surface = &r.header;
            list.last_surface = &r.header;
        }
    }
};

void BM_pick_surfaces(benchmark::State &state)
{
    // Static, so the 10000 surfaces are built once, before timing, even if the library calls this
    // function repeatedly to settle its iteration count.
    static surfaces s;
    point2d point = {630, 470};
    for (auto _ : state) {
        // A fresh state for each pick, so every iteration starts anew; setting it up is part of
        // the measured time.
        pick_state pick;
        new_pick_by_point_state_in_view(&pick, &point, _pick_objects_flag | _pick_mesh_triangles_flag, &s.view,
            &s.list);
        benchmark::DoNotOptimize(pick_in_view(&pick, &s.view));
    }
}
BENCHMARK(BM_pick_surfaces);

void BM_plain_rectangle_scan(benchmark::State &state)
{
    static surfaces s;
    point2d point = {630, 470};
    for (auto _ : state) {
        int32_t hits = 0;
        for (const render_surface *surface = s.list.first_surface; surface; surface = surface->next_surface) {
            // The links point at headers, so the cast needs header to be the first member of
            // render_rectangle.
            auto *r = reinterpret_cast<const render_rectangle *>(surface);
            // Adds the test's 0 or 1 without leaving early, so each pass visits the whole list.
            // Edges count as inside.
            hits += point.x >= r->x0 && point.x <= r->x1 && point.y >= r->y0 && point.y <= r->y1;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_plain_rectangle_scan);

constexpr int32_t LAYER_SIZE = 256;

void BM_detail_layers(benchmark::State &state)
{
    // One byte per vertex and two per cell for the triangles, 65536 and 131072 in all; the
    // triangle bytes stay zero.
    std::vector<byte> vertices(size_t(LAYER_SIZE * LAYER_SIZE)), triangles(size_t(LAYER_SIZE * LAYER_SIZE) * 2, 0);
    // Values cycle through 1, 2, 3 in runs of about 43 and are never 0: i = 42 gives 294 / 300 =
    // 0, so 1; i = 43 gives 301 / 300 = 1, so 2.
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = byte(1 + (i * 7 / 300) % 3);
    std::vector<mesh_cell_detail_info> layers(size_t(LAYER_SIZE * LAYER_SIZE));
    for (auto _ : state) {
        build_detail_map_layers(vertices.data(), triangles.data(), LAYER_SIZE, LAYER_SIZE, layers.data());
        benchmark::DoNotOptimize(layers.data());
    }
}
BENCHMARK(BM_detail_layers);

void BM_memset_layers(benchmark::State &state)
{
    std::vector<mesh_cell_detail_info> layers(size_t(LAYER_SIZE * LAYER_SIZE));
    for (auto _ : state) {
        // Fills as many descriptors as the builder is given, but reads no input.
        std::memset(layers.data(), 0x5A, layers.size() * sizeof(mesh_cell_detail_info));
        benchmark::DoNotOptimize(layers.data());
    }
}
BENCHMARK(BM_memset_layers);

} // namespace

// Both sides of each pair handle equal amounts per iteration (256 particles, 10000 surfaces, 65536
// descriptors); change one side's size and the other must follow.
BENCHMARK_RATIO("BM_update_particles", "BM_plain_particle_moves");
BENCHMARK_RATIO("BM_pick_surfaces", "BM_plain_rectangle_scan");
BENCHMARK_RATIO("BM_detail_layers", "BM_memset_layers");
