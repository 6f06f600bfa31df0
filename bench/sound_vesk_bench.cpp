// sound_vesk_bench.cpp: the ambient channels on OpenAL's null output over the demo map: the positional update with
// 64 pond sources in range against computing their 64 distances alone, and the stereo background update against
// one channel state query.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_content.h"
#include "game/upcalls.h"
#include "sound/openal_backend.h"
#include "sound/sound_manager.h"
#include "sound/sound_preferences.h"
#include "world/markers.h"
#include "world/mesh.h"

namespace {

using namespace vesk;

inline constexpr int SOURCES = MAXIMUM_SOUND_SOURCES_PER_MAP;

// The demo map with the sound manager open and 64 sources of the pond's entry round the listener.
struct ambient_bench_world : bench::exclusive_fixture {
    ambient_bench_world()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        char pattern[] = "/tmp/vesk_ambient_bench_XXXXXX";
        path = bench::start_demo_folder(pattern);
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        bench::load_demo_map_definitions();
        loaded = initialize_mesh_for_new_map(DEMO_MAP_TAG);
        if (!loaded) return;
        initialize_markers_for_new_map();
        initialize_sound_vesk_for_new_map();
        if (sound_preferences *preferences = get_sound_preferences())
            preferences->flags |= _sound_preferences_ambient_flag;
        int32_t count = 0;
        marker_data *placed = get_marker_array_of_type(_marker_sound_source, &count);
        if (count < 1) return;
        const world_location3d *listener = sound_listener_proc();
        if (!listener) return;
        new_sound_source_palette_entry(get_marker_palette_entry(_marker_sound_source, placed->palette_index));
        // The stereo channel plays the pond's loop as the map's background, so that its update has a sound to keep.
        set_global_ambient_sound_index(
            get_marker_palette_entry(_marker_sound_source, placed->palette_index)->tag_index);
        markers.assign(SOURCES, *placed);
        for (int i = 0; i < SOURCES; i++) {
            markers[size_t(i)].identifier = int16_t(2000 + i);
            markers[size_t(i)].location.position.x = world_distance(listener->position.x + 40 * (i % 8));
            markers[size_t(i)].location.position.y = world_distance(listener->position.y + 40 * (i / 8));
            sources += new_sound_source(&markers[size_t(i)]) != NONE;
        }
    }
    ~ambient_bench_world() override
    {
        dispose_sound_vesk_from_old_map();
        dispose_sound_manager_from_old_map();
        dispose_sound_manager();
        if (loaded) dispose_mesh_from_old_map();
        dispose_map_definitions();
        bench::remove_demo_folder(path);
    }
    bool ready() const { return sound_manager_is_open() && sources == SOURCES; }

    std::string path;
    bool loaded = false;
    std::vector<marker_data> markers;
    int sources = 0;
};

ambient_bench_world &world()
{
    return bench::exclusive<ambient_bench_world>();
}

void BM_ambient_update_with_64_sources(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output or no sources");
        return;
    }
    for (auto _ : state) update_positional_ambient_sound_sources(1);
    state.SetItemsProcessed(int64_t(state.iterations()) * SOURCES);
}
BENCHMARK(BM_ambient_update_with_64_sources);

// The physical reference: the 64 distances from the listener alone.
void BM_ambient_64_distances(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output or no sources");
        return;
    }
    const world_location3d *listener = sound_listener_proc();
    const world_point2d here = {listener->position.x, listener->position.y};
    for (auto _ : state) {
        int32_t sum = 0;
        for (const marker_data &marker : world().markers) {
            const world_point2d there = {marker.location.position.x, marker.location.position.y};
            sum += distance2d(&here, &there);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SOURCES);
}
BENCHMARK(BM_ambient_64_distances);
BENCHMARK_RATIO("BM_ambient_update_with_64_sources", "BM_ambient_64_distances");

void BM_stereo_background_update(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output or no sources");
        return;
    }
    for (auto _ : state) update_stereo_background_sound();
}
BENCHMARK(BM_stereo_background_update);

// The physical reference: one state query of the stereo channel's source.
void BM_stereo_channel_state_query(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output or no sources");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(refresh_openal_channel_for_tests(STEREO_BACKGROUND_SOUND_CHANNEL));
}
BENCHMARK(BM_stereo_channel_state_query);
BENCHMARK_RATIO("BM_stereo_background_update", "BM_stereo_channel_state_query");

} // namespace
