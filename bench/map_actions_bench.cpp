// map_actions_bench.cpp: the parameter lookup, the import of a full script and the store's resize, each against the
// plain memory work it stands on: a walk over the same headers, copying the same bytes, one move of the used area.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "content/map_action_writer.h"
#include "game/game.h"
#include "game/vesk_versions.h"
#include "map_actions/map_actions.h"

namespace {

using namespace vesk;

// Times the map-action store and its update loop, each beside a plain loop or memory operation of
// similar size. The helpers build a known state: a twenty-parameter action, a full script block, a
// nearly full buffer or a table of due actions. They all work on the one global store, so a
// benchmark starts it for a new map, runs its loop and disposes of it before the next begins.
// Those that change the game time or gameplay version save the old value and put it back.
// Parameter names are made from a two-letter prefix and two digits, so prefix "pa" with 7 gives
// "pa07".
tag numbered(const char *prefix, int32_t n)
{
    char name[5] = {prefix[0], prefix[1], char('0' + n / 10 % 10), char('0' + n % 10), 0};
    return make_tag(name);
}

// An action of 20 one-element integer parameters; the last one is asked for.
int16_t twenty_parameter_action()
{
    // Starts from an empty store, so the caller must dispose of the map actions once it has
    // finished with the returned action.
    initialize_map_actions_for_new_map();
    int16_t action = new_map_action(NONE);
    // Names run from pa00 to pa19 and each value equals its index. Both lookups ask for pa19, the
    // one added last.
    for (int32_t i = 0; i < 20; ++i)
        set_unique_map_action_parameter(action, numbered("pa", i), _parameter_integer, 1, &i);
    return action;
}

void BM_map_action_cached_lookup(benchmark::State &state)
{
    int16_t action = twenty_parameter_action();
    const tag wanted = numbered("pa", 19);
    for (auto _ : state) {
        map_action_parameter parameter;
        benchmark::DoNotOptimize(get_map_action_parameter(&parameter, action, 0, wanted, _parameter_integer));
        benchmark::DoNotOptimize(parameter);
    }
    dispose_map_actions_from_old_map();
}
BENCHMARK(BM_map_action_cached_lookup);

void BM_parameter_header_walk_baseline(benchmark::State &state)
{
    int16_t action = twenty_parameter_action();
    const tag wanted = numbered("pa", 19);
    // Points straight into the parameter buffer, so it holds only while nothing adds, resizes or
    // removes parameters. The loop below merely reads.
    const byte *block = reinterpret_cast<const byte *>(get_map_action_parameter_header(action, 0));
    const int16_t count = get_map_action_parameter_count(action);
    for (auto _ : state) {
        const byte *at = block;
        int16_t found = NONE;
        for (int16_t i = 0; i < count; ++i) {
            const auto *header = reinterpret_cast<const map_action_parameter_header *>(at);
            // Name, type and a non-empty count must all match, the same three things the measured
            // lookup is asked for.
            if (header->field_name == wanted && header->type == _parameter_integer && header->count > 0) {
                found = i;
                break;
            }
            // Steps over the header and the elements, rounded up to a multiple of four. One
            // integer gives (4 + 3) & ~3 = 4 bytes. The factor 4 is the size of an integer, so
            // this walk works only for actions made of such parameters.
            at += MAP_ACTION_PARAMETER_HEADER_SIZE + ((header->count * 4 + 3) & ~3);
        }
        benchmark::DoNotOptimize(found);
    }
    dispose_map_actions_from_old_map();
}
BENCHMARK(BM_parameter_header_walk_baseline);

BENCHMARK_RATIO("BM_map_action_cached_lookup", "BM_parameter_header_walk_baseline");

// 1024 actions of a name and a few points each: about 90 KB of parameters.
const std::vector<byte> &full_script(int32_t *count)
{
    // Static so that the lambda can fill it without a capture, and so that later calls, which no
    // longer run the lambda, still find the count.
    static int32_t stored_count = 0;
    // Built on the first call only. Both benchmarks then share the same bytes, and the building
    // stays out of their timed loops.
    static const std::vector<byte> block = [] {
        std::vector<content_map_action> actions(MAXIMUM_MAP_ACTIONS_PER_MAP);
        for (content_map_action &action : actions) {
            action.tag = make_tag("move");
            action.parameters = {content_text_parameter(NAME_FIELD_NAME, "a walking action"),
                content_point2d_parameter(make_tag("wayp"), {{512, 512}, {1024, 1024}, {2048, 512}}),
                content_short_parameter(make_tag("subj"), _parameter_monster_identifier, {1, 2, 3, 4, 5, 6, 7})};
        }
        std::vector<byte> stored;
        build_map_actions_block(actions, &stored_count, &stored);
        return stored;
    }();
    *count = stored_count;
    return block;
}

// A map's start with its script: the new map's buffer, the checked and swapped import, the map's end.
void BM_map_actions_import(benchmark::State &state)
{
    int32_t count = 0;
    const std::vector<byte> &block = full_script(&count);
    for (auto _ : state) {
        // Starting and ending the map are part of the timed work, because each import has to meet
        // an empty store and not the actions of the round before.
        initialize_map_actions_for_new_map();
        benchmark::DoNotOptimize(
            import_map_actions(count, int32_t(block.size()), block.data(), int32_t(block.size()), true));
        dispose_map_actions_from_old_map();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_map_actions_import);

void BM_script_copy_baseline(benchmark::State &state)
{
    int32_t count = 0;
    const std::vector<byte> &block = full_script(&count);
    // Allocated once outside the loop, so that only the copy is timed.
    std::vector<byte> copy(block.size());
    for (auto _ : state) {
        memcpy(copy.data(), block.data(), block.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_script_copy_baseline);

BENCHMARK_RATIO("BM_map_actions_import", "BM_script_copy_baseline");

// 83 actions of 900 bytes of filler and a 256-byte record: about 96 KB used. Taken in turn, the action replaced
// is always the one at the front, so every replacement moves nearly the whole used area.
constexpr int32_t STORED_ACTIONS = 83;
constexpr int16_t RECORD_SIZE = 256;

void fill_buffer(byte *record)
{
    initialize_map_actions_for_new_map();
    for (int32_t i = 0; i < STORED_ACTIONS; ++i) {
        int16_t action = new_map_action(NONE);
        set_unique_map_action_parameter(action, make_tag("fill"), _parameter_character, 892, nullptr);
        map_action_parameter filler;
        // Asks for empty arrays as well and accepts any type, so the filler is found whatever its
        // present length before that length is set below.
        get_map_action_parameter(&filler, action, _dont_resolve_links_flag | _return_empty_arrays_flag,
            make_tag("fill"), NONE);
        set_map_action_parameter(&filler, 892, nullptr);
        set_unique_map_action_parameter(action, make_tag("#glo"), _parameter_character, RECORD_SIZE, record);
    }
}

void BM_set_unique_record_in_full_buffer(benchmark::State &state)
{
    byte record[RECORD_SIZE] = {1, 2, 3};
    fill_buffer(record);
    // Used directly as an action index. The store was just started afresh, and the 83 actions are
    // taken to fill slots 0 to 82.
    int16_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            set_unique_map_action_parameter(next, make_tag("#glo"), _parameter_character, RECORD_SIZE, record));
        // Goes back to 0 after 82, so each action is replaced once before any is replaced again.
        next = int16_t((next + 1) % STORED_ACTIONS);
    }
    // Both sides of this ratio report the used size, which shows whether they move a similar
    // amount of memory.
    state.counters["used"] = get_map_action_parameter_buffer_size();
    dispose_map_actions_from_old_map();
}
BENCHMARK(BM_set_unique_record_in_full_buffer);

void BM_used_area_memmove_baseline(benchmark::State &state)
{
    byte record[RECORD_SIZE] = {1, 2, 3};
    fill_buffer(record);
    // The real store is filled just to learn how much of it is used; the timed move then works on
    // a separate buffer.
    const int32_t used = get_map_action_parameter_buffer_size();
    dispose_map_actions_from_old_map();
    // Filling with a non-zero byte writes to the whole buffer before timing starts, so first-touch
    // page costs stay out of the loop.
    std::vector<byte> buffer(size_t(PARAMETER_BUFFER_SIZE), 7);
    for (auto _ : state) {
        // Closes a gap of one record and its header, 264 bytes, at the front. With 96,612 bytes
        // used that moves 96,348. Source and target overlap, so memcpy would not do.
        memmove(buffer.data(), buffer.data() + RECORD_SIZE + 8, size_t(used - RECORD_SIZE - 8));
        benchmark::ClobberMemory();
    }
    state.counters["used"] = used;
}
BENCHMARK(BM_used_area_memmove_baseline);

BENCHMARK_RATIO("BM_set_unique_record_in_full_buffer", "BM_used_area_memmove_baseline");

// A mission at the table's limit: 1024 active logic actions of no procedure, all due at every update.
void start_due_script()
{
    initialize_map_actions_for_new_map();
    for (int32_t i = 0; i < MAXIMUM_MAP_ACTIONS_PER_MAP; ++i) {
        int16_t action = new_map_action(NONE);
        map_action *record = get_map_action(action);
        // Keeps the actions active from one update to the next; otherwise later rounds could find
        // fewer of them to visit.
        record->deactivation_mode = _map_action_deactivates_never;
        record->flags = _map_action_is_active_flag | _map_action_has_been_activated_flag
            | _map_action_only_initial_delay_flag;
        record->trigger_time = 0;
    }
    game_.game_time = 0;
    update_map_actions(); // the initial pass, once
}

void BM_map_actions_update_all_due(benchmark::State &state)
{
    // The clock is global and shared with the other benchmarks, so it is saved here and restored
    // at the end.
    const int32_t saved_time = game_.game_time;
    start_due_script();
    // Stays at 32 for the whole loop, so each update is asked about the same moment.
    game_.game_time = 32;
    for (auto _ : state) update_map_actions();
    dispose_map_actions_from_old_map();
    game_.game_time = saved_time;
}
BENCHMARK(BM_map_actions_update_all_due);

void BM_map_actions_update_between(benchmark::State &state)
{
    const int32_t saved_time = game_.game_time;
    start_due_script();
    // One tick later than in the benchmark above, with the same script; this tick is the only
    // difference between the two setups.
    game_.game_time = 33;
    for (auto _ : state) update_map_actions();
    dispose_map_actions_from_old_map();
    game_.game_time = saved_time;
}
BENCHMARK(BM_map_actions_update_between);

// The same mission of counters: 1024 "math" actions adding two constants, each writing its two results back into
// the parameter buffer at every update.
void BM_map_actions_update_all_due_counters(benchmark::State &state)
{
    const int32_t saved_time = game_.game_time, saved_version = current_gameplay_version;
    // Set before the script starts, so its first pass and the timed updates run under the same
    // version.
    current_gameplay_version = 1805;
    start_due_script();
    const int32_t one = 1, two = 2;
    for (int16_t action = 0; action < MAXIMUM_MAP_ACTIONS_PER_MAP; ++action) {
        // The actions get their tag and operands after start_due_script, so its first pass still
        // ran over actions without a procedure.
        set_map_action_tag(action, make_tag("math"));
        set_unique_map_action_parameter(action, make_tag("lint"), _parameter_integer, 1, &one);
        set_unique_map_action_parameter(action, make_tag("rint"), _parameter_integer, 1, &two);
        set_unique_map_action_parameter(action, make_tag("+___"), _parameter_flag, 0, nullptr);
    }
    int32_t time = 0;
    for (auto _ : state) {
        // Unlike the two runs above, the clock moves on by one update period per round, so each
        // update comes at a new due time and writes its results again.
        time += MAP_ACTION_FREQUENCY;
        game_.game_time = time;
        update_map_actions();
    }
    // Read after the loop, so the figure includes the results the actions have written into the
    // buffer.
    state.counters["used"] = get_map_action_parameter_buffer_size();
    dispose_map_actions_from_old_map();
    game_.game_time = saved_time;
    current_gameplay_version = saved_version;
}
BENCHMARK(BM_map_actions_update_all_due_counters);

// The plain loop over 1024 records of 64 bytes that reads what the update reads of each.
struct plain_record {
    int16_t identifier;
    int16_t mode;
    uint32_t flags;
    int32_t trigger_time;
    // Brings the record to 64 bytes: 2 + 2 + 4 + 4 make 12, and 52 fill the rest. The loop below
    // never reads it, but it sets the distance between records.
    byte rest[52];
};
static_assert(sizeof(plain_record) == 64);

void BM_due_records_loop_baseline(benchmark::State &state)
{
    std::vector<plain_record> records(static_cast<size_t>(MAXIMUM_MAP_ACTIONS_PER_MAP));
    for (plain_record &record : records) {
        record = {};
        // Must not be zero, since the loop passes over a record with identifier 0 as unused.
        record.identifier = 1;
        record.flags = _map_action_is_active_flag;
    }
    int32_t now = 32;
    // Hides the value from the compiler, which could otherwise work out the comparison with
    // trigger_time ahead of the loop.
    benchmark::DoNotOptimize(now);
    for (auto _ : state) {
        int32_t due = 0;
        for (plain_record &record : records) {
            if (record.identifier && (record.flags & _map_action_is_active_flag) && now >= record.trigger_time) {
                // Storing now keeps now >= trigger_time true for the next round, so all 1024
                // records count as due each time and each costs one write.
                record.trigger_time = now;
                due += 1;
            }
        }
        benchmark::DoNotOptimize(due);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_due_records_loop_baseline);

BENCHMARK_RATIO("BM_map_actions_update_all_due", "BM_due_records_loop_baseline");
BENCHMARK_RATIO("BM_map_actions_update_between", "BM_due_records_loop_baseline");
BENCHMARK_RATIO("BM_map_actions_update_all_due_counters", "BM_due_records_loop_baseline");

void BM_action_identifier_lookup_last_slot(benchmark::State &state)
{
    start_due_script();
    // Taken from the last slot, the worst place for a lookup that searched the table from the
    // front.
    int16_t identifier = get_map_action_identifier(MAXIMUM_MAP_ACTIONS_PER_MAP - 1);
    for (auto _ : state) {
        // Makes the identifier look changed in each round, so the lookup can't be moved out of the
        // loop.
        benchmark::DoNotOptimize(identifier);
        benchmark::DoNotOptimize(action_identifier_to_action_index(identifier));
    }
    dispose_map_actions_from_old_map();
}
BENCHMARK(BM_action_identifier_lookup_last_slot);

void BM_array_index_baseline(benchmark::State &state)
{
    std::vector<int16_t> slots(65536);
    // One entry for each possible 16-bit identifier, with the low ten bits as the slot: 1023 gives
    // 1023 and 1025 gives 1. This is the least a direct table lookup can cost.
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = int16_t(i & 1023);
    int32_t identifier = 1023;
    for (auto _ : state) {
        benchmark::DoNotOptimize(identifier);
        benchmark::DoNotOptimize(slots[size_t(identifier)]);
    }
}
BENCHMARK(BM_array_index_baseline);

BENCHMARK_RATIO("BM_action_identifier_lookup_last_slot", "BM_array_index_baseline");

} // namespace
