// objects_bench.cpp: a tick of move_object for 1,000 objects on the demo map against a plain loop adding the same
// velocities to the same records, and a frame's interpolated copies against memcpy of the same bytes.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "shell/object_tracking.h"
#include "shell/observer.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/motion_interpolation.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/random.h"

namespace {

using namespace vesk;

constexpr int32_t MOVING_OBJECTS = 1000;

// The demo folder in a folder of its own, its map loaded once with 1,000 objects in flight.
struct object_world : bench::exclusive_fixture {
    std::string path;
    std::vector<int16_t> objects;

    object_world()
    {
        char pattern[] = "/tmp/vesk_bench_objects_XXXXXX";
        path = bench::start_demo_folder(pattern);
        initialize_objects();
        current_gameplay_version = CURRENT_GAMEPLAY_VERSION;
        bench::load_demo_map_definitions();
        initialize_mesh_for_new_map(DEMO_MAP_TAG);
        game_preferences.flags |= _game_pref_motion_interpolation_flag;
        initialize_motion_interpolation_for_new_map();
        set_random_seed(77);
        const int32_t extent = mesh_globals.mesh_width * WORLD_ONE;
        for (int32_t i = 0; i < MOVING_OBJECTS; ++i) {
            new_object_data data = {};
            data.type = NONE;
            data.owner = _object_is_projectile;
            data.scale = SHORT_FIXED_ONE;
            data.location.position = {vesk_random() % extent, vesk_random() % extent, 100000};
            int16_t index = new_object(&data);
            get_object_data(index)->location.velocity = {int16_t(vesk_random() % 41 - 20),
                int16_t(vesk_random() % 41 - 20), 0};
            objects.push_back(index);
        }
    }
    ~object_world()
    {
        dispose_motion_interpolation_from_old_map();
        bench::dispose_demo_map();
        bench::remove_demo_folder(path);
    }
};

object_world &world()
{
    return bench::exclusive<object_world>();
}

// Keeps the objects in the air and in motion between ticks, in both benchmarks alike.
void relaunch(object_data *object)
{
    object->flags &= ~_object_movement_flags;
    if (object->location.position.z < 1000) object->location.position.z = 100000;
    object->location.velocity.k = 0;
}

void BM_move_object_tick(benchmark::State &state)
{
    object_world &w = world();
    for (auto _ : state) {
        for (int16_t index : w.objects) {
            relaunch(get_object_data(index));
            benchmark::DoNotOptimize(move_object(index));
        }
    }
}
BENCHMARK(BM_move_object_tick)->Unit(benchmark::kMicrosecond);

void BM_plain_velocity_tick(benchmark::State &state)
{
    object_world &w = world();
    for (auto _ : state) {
        for (int16_t index : w.objects) {
            object_data *object = get_object_data(index);
            relaunch(object);
            object->location.position.x += object->location.velocity.i;
            object->location.position.y += object->location.velocity.j;
            object->location.position.z += object->location.velocity.k;
            benchmark::DoNotOptimize(object);
        }
    }
}
BENCHMARK(BM_plain_velocity_tick)->Unit(benchmark::kMicrosecond);
BENCHMARK_RATIO("BM_move_object_tick", "BM_plain_velocity_tick");

void BM_interpolate_object_history(benchmark::State &state)
{
    world();
    record_object_history();
    for (auto _ : state) {
        begin_motion_interpolated_frame();
        interpolate_object_history();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_interpolate_object_history)->Unit(benchmark::kMicrosecond);

void BM_memcpy_object_table(benchmark::State &state)
{
    world();
    size_t bytes = size_t(object_data_globals.count) * sizeof(object_data);
    std::vector<byte> copy(bytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), object_data_globals.data, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_object_table)->Unit(benchmark::kMicrosecond);
BENCHMARK_RATIO("BM_interpolate_object_history", "BM_memcpy_object_table");

// Camera tracking's tick with its five entries full, against the frame loop: five fast objects of the moving
// ones are offered again each tick (as units and projectiles offer themselves) and the list aged and chosen from.
void BM_update_object_tracking(benchmark::State &state)
{
    object_world &w = world();
    std::vector<int16_t> tracked;
    for (int16_t index : w.objects) {
        if (tracked.size() < size_t(MAXIMUM_NUMBER_OF_TRACKED_ITEMS) && get_object_data(index)->location.velocity.i > 4)
            tracked.push_back(index);
    }
    int16_t saved_flags = get_camera_control_flags();
    set_camera_control_flags(_camera_controlled_by_object_tracking_flag);
    initialize_object_tracking_for_new_map();
    for (auto _ : state) {
        for (int16_t index : tracked) add_tracking_object(index);
        update_object_tracking();
        benchmark::DoNotOptimize(get_tracking_data()->target_location);
    }
    set_camera_control_flags(saved_flags);
    dispose_object_tracking_from_old_map();
}
BENCHMARK(BM_update_object_tracking);

// The same five objects read and averaged in a plain loop: what choosing among them must at least touch.
void BM_plain_tracking_loop(benchmark::State &state)
{
    object_world &w = world();
    std::vector<int16_t> tracked;
    for (int16_t index : w.objects) {
        if (tracked.size() < size_t(MAXIMUM_NUMBER_OF_TRACKED_ITEMS) && get_object_data(index)->location.velocity.i > 4)
            tracked.push_back(index);
    }
    for (auto _ : state) {
        world_point3d sum = {0, 0, 0};
        for (int16_t index : tracked) {
            const world_point3d &p = get_object_data(index)->location.position;
            sum.x += p.x;
            sum.y += p.y;
            sum.z += p.z;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_plain_tracking_loop);
BENCHMARK_RATIO("BM_update_object_tracking", "BM_plain_tracking_loop");

} // namespace
