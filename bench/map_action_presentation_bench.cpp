// map_action_presentation_bench.cpp: the tutorial watch's look at a 2,048-byte command against copying it, and a
// script update carrying 200 local procedures restricted away from the local player against the same update without
// them and against a plain loop over the same 200 records.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "content/map_action_presentation_writer.h"
#include "game/game.h"
#include "game/vesk_versions.h"
#include "map_actions/map_actions.h"
#include "map_actions/sniffing.h"
#include "units/commands.h"

namespace {

using namespace vesk;

constexpr int16_t COMMAND_BYTES = 2048;
constexpr int32_t RESTRICTED_ACTIONS = 200;

// A stop order padded to 2,048 bytes: the watch copies all of it and decodes the copy.
std::vector<byte> long_command()
{
    std::vector<byte> bytes(COMMAND_BYTES, 0);
    auto *header = reinterpret_cast<command_header *>(bytes.data());
    header->size = COMMAND_BYTES;
    header->verb = _command_general;
    header->player_index = 0;
    header->time = 0;
    return bytes;
}

void BM_command_sniffing(benchmark::State &state)
{
    const game_data saved = game_;
    game_.type = _game_type_local;
    game_.game_time = 0;
    initialize_map_actions_for_new_map();
    initialize_sniffing_for_new_map();
    // No errors within the run: the look is timed, not the reports.
    const new_sniffing_data data = {0, 1, _test_command_stop, 1 << 30, 0, 0};
    toggle_sniffing(&data);
    std::vector<byte> command = long_command();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle_command_sniffing(reinterpret_cast<command_header *>(command.data())));
        benchmark::ClobberMemory();
    }
    dispose_sniffing_from_old_map();
    dispose_map_actions_from_old_map();
    game_ = saved;
}
BENCHMARK(BM_command_sniffing);

void BM_command_copy_baseline(benchmark::State &state)
{
    const std::vector<byte> command = long_command();
    std::vector<byte> copy(MAXIMUM_COMMAND_SIZE);
    for (auto _ : state) {
        memcpy(copy.data(), command.data(), command.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_command_copy_baseline);

BENCHMARK_RATIO("BM_command_sniffing", "BM_command_copy_baseline");

// The running script: restricted sounds for player 7, due at every update, or nothing.
void start_script(int32_t restricted)
{
    dispose_map_actions_from_old_map();
    initialize_map_actions_for_new_map();
    for (int32_t k = 0; k < restricted; ++k) {
        content_map_action row = content_sound_action(make_tag("snd0"), {},
            {content_long_parameter(make_tag("plyr"), _parameter_integer, {7})});
        const int16_t index = new_map_action(NONE);
        set_map_action_tag(index, row.tag);
        for (const content_map_action_parameter &parameter : row.parameters) {
            auto count = int16_t(parameter.elements.size() / size_t(get_parameter_size(parameter.type, 1, false)));
            set_unique_map_action_parameter(index, parameter.field_name, parameter.type, count,
                parameter.elements.data());
        }
        map_action *action = get_map_action(index);
        action->deactivation_mode = _map_action_deactivates_never;
        activate_map_action(index);
    }
}

void update_script(benchmark::State &state, int32_t restricted)
{
    const game_data saved = game_;
    const int32_t saved_version = current_gameplay_version;
    current_gameplay_version = GAMEPLAY_VERSION_180;
    game_.type = _game_type_local;
    start_script(restricted);
    int32_t time = 0;
    for (auto _ : state) {
        time += MAP_ACTION_FREQUENCY;
        game_.game_time = time;
        update_map_actions();
    }
    dispose_map_actions_from_old_map();
    current_gameplay_version = saved_version;
    game_ = saved;
}

void BM_update_with_restricted_local_actions(benchmark::State &state)
{
    update_script(state, RESTRICTED_ACTIONS);
}
BENCHMARK(BM_update_with_restricted_local_actions);

void BM_update_without_them(benchmark::State &state)
{
    update_script(state, 0);
}
BENCHMARK(BM_update_without_them);

// The same 200 records read once each, as the update's walk over them must at the least.
void BM_restricted_records_loop_baseline(benchmark::State &state)
{
    std::vector<map_action> records(RESTRICTED_ACTIONS);
    for (map_action &record : records)
        record = {1, _map_action_deactivates_never, make_tag("soun"), 0, 0, 0, 2, 8, 0, 0, {}, 0};
    int32_t time = 0;
    for (auto _ : state) {
        time += MAP_ACTION_FREQUENCY;
        int32_t due = 0;
        for (map_action &record : records) {
            if (record.trigger_time <= time) {
                record.trigger_time = time;
                ++due;
            }
        }
        benchmark::DoNotOptimize(due);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_restricted_records_loop_baseline);

BENCHMARK_RATIO("BM_update_with_restricted_local_actions", "BM_update_without_them");
BENCHMARK_RATIO("BM_update_with_restricted_local_actions", "BM_restricted_records_loop_baseline");

} // namespace
