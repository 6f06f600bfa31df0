// sound_manager_bench.cpp: the sound manager on OpenAL's null output: the first play of the demo's largest sound
// (the stall while its samples are decoded) against reading its bytes, and an update with its channels busy against
// one state query per channel.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "content/demo_sounds.h"
#include "foundation/definitions.h"
#include "foundation/tag_files.h"
#include "game/upcalls.h"
#include "shell/vesk.h"
#include "sound/openal_backend.h"
#include "sound/sound_manager.h"

namespace {

using namespace vesk;

// The demo folder with the sound manager open on OpenAL's null output, for every benchmark of this file.
struct sound_bench_world : bench::exclusive_fixture {
    sound_bench_world()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        char pattern[] = "/tmp/vesk_sound_bench_XXXXXX";
        path = bench::start_demo_folder(pattern);
        initialize_sound_manager();
        initialize_sound_manager_for_new_map();
        bench::load_demo_map_definitions();
        for (tag sound :
            {DEMO_BARREL_BURST_SOUND_TAG, DEMO_SHOCKWAVE_SOUND_TAG, DEMO_CAMPFIRE_SOUND_TAG, DEMO_RAIN_SOUND_TAG}) {
            sounds.push_back(try_definition_tag_to_index(&sound_definitions, sound, false, false));
        }
        rain = sounds.back();
    }
    ~sound_bench_world() override
    {
        dispose_sound_manager_from_old_map();
        dispose_sound_manager();
        dispose_map_definitions();
        bench::remove_demo_folder(path);
    }
    bool ready() const { return sound_manager_is_open() && rain != NONE; }

    std::string path;
    std::vector<int16_t> sounds;
    int16_t rain = int16_t(NONE);
};

sound_bench_world &world()
{
    return bench::exclusive<sound_bench_world>();
}

const sound_definition *definition_of(int16_t index)
{
    return static_cast<const sound_definition *>(try_and_get_definition(&sound_definitions, index));
}

void BM_sound_first_play_of_the_rain(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output");
        return;
    }
    const int16_t rain = world().rain;
    for (auto _ : state) {
        stop_all_sounds();
        free_sampled_sound_headers(rain);
        play_sound_with_flags(rain, int16_t(NONE), nullptr, 256, 0);
        benchmark::DoNotOptimize(get_sampled_sound_headers(rain));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * definition_of(rain)->sound_size);
}
BENCHMARK(BM_sound_first_play_of_the_rain);

// The physical reference: reading the same sound's sample block from its tag.
void BM_sound_read_the_rains_bytes(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output");
        return;
    }
    const sound_definition *rain = definition_of(world().rain);
    const int32_t tag_index = get_definition_tag_header(&sound_definitions, world().rain);
    std::vector<byte> bytes(size_t(rain->sound_size));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tag_file_read(tag_index, rain->sound_offset, rain->sound_size, bytes.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * rain->sound_size);
}
BENCHMARK(BM_sound_read_the_rains_bytes);
BENCHMARK_RATIO("BM_sound_first_play_of_the_rain", "BM_sound_read_the_rains_bytes");

// Keeps the five foreground channels and the stereo channel busy; the demo's sounds last a second or so.
void keep_channels_busy(const std::vector<int16_t> &sounds)
{
    if (sound_is_playing(int16_t(NONE))) return;
    stop_all_sounds();
    for (int16_t sound : sounds) play_sound_with_flags(sound, int16_t(NONE), nullptr, 256, 0);
    play_sound_with_flags(sounds.front(), int16_t(NONE), nullptr, 256, _play_sound_full_volume_flag);
    play_stereo_sound(sounds.back());
}

void BM_sound_update_with_busy_channels(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output");
        return;
    }
    int32_t time = get_local_time();
    for (auto _ : state) {
        state.PauseTiming();
        keep_channels_busy(world().sounds);
        set_local_time(++time);
        state.ResumeTiming();
        update_sound_manager(1);
    }
}
BENCHMARK(BM_sound_update_with_busy_channels);

// The physical reference: one state query of each channel's source.
void BM_sound_query_each_channel(benchmark::State &state)
{
    if (!world().ready()) {
        state.SkipWithError("no sound output");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        keep_channels_busy(world().sounds);
        state.ResumeTiming();
        int32_t states = 0;
        for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) states += refresh_openal_channel_for_tests(c);
        benchmark::DoNotOptimize(states);
    }
}
BENCHMARK(BM_sound_query_each_channel);
BENCHMARK_RATIO("BM_sound_update_with_busy_channels", "BM_sound_query_each_channel");

} // namespace
