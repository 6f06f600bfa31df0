// observer_bench.cpp: the camera's per-frame work on a terrain-following map whose focus cell changes every frame;
// the frame it serves is measured in frame_loop_bench.cpp.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_ratio.h"
#include "render/render.h"
#include "shell/observer.h"
#include "world/mesh.h"
#include "world/real_world.h"

namespace {

void BM_camera_control_and_view(benchmark::State &state)
{
    using namespace vesk;
    initialize_real_world();
    initialize_observer();
    static mesh_header header = {};
    header.flags = _mesh_has_terrain_following_camera_flag;
    std::vector<mesh_cell> cells(64 * 64);
    for (size_t i = 0; i < cells.size(); ++i) cells[i].height = int16_t((i * 37) % 900);
    mesh_globals_data saved = mesh_globals;
    mesh_globals.mesh_cells = cells.data();
    mesh_globals.mesh_width = mesh_globals.mesh_height = 64;
    mesh_globals.header = &header;
    set_camera_control_flags(_camera_uncontrollable_by_user_flag);
    real x = 20;
    for (auto _ : state) {
        x = x >= 40 ? 20 : x + 1; // a new focus cell every frame
        camera_sample(x, 30, 8, 0, real(5.81187), 0, _sample_all, false);
        handle_camera_control(1);
        view_data view = {};
        build_observer_view(&view, 1, 640, 480);
        benchmark::DoNotOptimize(view.location);
    }
    set_camera_control_flags(0);
    mesh_globals = saved;
}
BENCHMARK(BM_camera_control_and_view);

} // namespace
