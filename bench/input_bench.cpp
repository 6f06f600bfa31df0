// input_bench.cpp: one sample of the 54 bindings, and one action queued and drained, each against copying the same
// 44-byte records.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "content/content_writer.h"
#include "foundation/tag_files.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/screen.h"
#include "shell/vesk.h"

namespace {

using namespace vesk;

// The bindings read from a fresh folder's defaults, sampled by hand.
void set_up_input_once()
{
    // Both input benchmarks call this, and the library may run each of them several times, so the
    // flag limits the setup to once per process.
    static bool done = false;
    if (done) return;
    done = true;
    // Static because the exit handler reads the name long after this function has returned; the
    // handler can capture nothing, since atexit takes a plain function pointer.
    static char pattern[] = "/tmp/vesk_input_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::perror(pattern);
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
    });
    // These relative paths land in the new folder, so they must follow the chdir and come before
    // the tag files are written and opened.
    mkdir("tags", 0755);
    mkdir("local", 0755);
    write_foundation_files();
    tag_files_initialize();
    tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
    memset(&game_, 0, sizeof(game_));
    game_.state = NONE;
    initialize_input_definition();
    initialize_actions_sampled_by_hand();
    active_screen.width = 640;
    active_screen.height = 480;
    set_keyboard_queue_task_state(true);
}

void BM_sampling_task(benchmark::State &state)
{
    set_up_input_once();
    action_data action;
    for (auto _ : state) {
        keyboard_queue_task_proc();
        // Taking an action after each sample keeps the queue from filling up as passes repeat.
        take_queued_action(&action);
        benchmark::DoNotOptimize(action);
    }
}
BENCHMARK(BM_sampling_task);

void BM_queue_and_drain(benchmark::State &state)
{
    set_up_input_once();
    action_data action = {}, out;
    action.key_code = NONE;
    for (auto _ : state) {
        queue_action(&action);
        take_queued_action(&out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_queue_and_drain);

// The baseline: the same records copied twice, in and out, with nothing else.
void BM_copy_two_actions(benchmark::State &state)
{
    action_data slots[MAXIMUM_QUEUED_ACTIONS] = {};
    action_data action = {}, out;
    int index = 0;
    for (auto _ : state) {
        // Makes the compiler assume the record may have changed, so the two copies cannot be
        // folded away.
        benchmark::DoNotOptimize(action);
        memcpy(&slots[index], &action, sizeof(action));
        memcpy(&out, &slots[index], sizeof(out));
        // Walks the slots as a ring: after the last index, the next is 0.
        index = (index + 1) % MAXIMUM_QUEUED_ACTIONS;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_copy_two_actions);

BENCHMARK_RATIO("BM_sampling_task", "BM_copy_two_actions");
BENCHMARK_RATIO("BM_queue_and_drain", "BM_copy_two_actions");

} // namespace
