// private_lists_bench.cpp: the list engine's page scroll and redraw, sorted adds and adds at the row cap, each
// against the plain work underneath it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "dialogs/private_lists.h"

namespace {

using namespace vesk;

// Times the list engine in three benchmarks and pairs each with a baseline doing the same copying,
// sorting or moving on plain memory. Each engine benchmark makes its own list over BOUNDS and
// disposes of it, and rows are drawn through copy_row_proc, which writes into row_sink. The pairs
// are joined by name in the BENCHMARK_RATIO lines at the end, so renaming a benchmark means
// changing its string there too.
constexpr rectangle2d BOUNDS = {0, 0, 304, 200}; // a window of 300: 20 rows of 15

byte row_sink[256];

// Copies the row's bytes: the least a row drawing does.
void copy_row_proc(bitmap_data *, const rectangle2d *, const rectangle2d *, const void *data, int16_t length, int16_t,
    int16_t)
{
    // Longer rows are cut to the 256 bytes of the sink. The length must not be negative, as size_t
    // would turn it into a huge count.
    memcpy(row_sink, data, size_t(std::min<int16_t>(length, sizeof(row_sink))));
    // Nothing reads row_sink, so without this barrier the copy could be optimized away.
    benchmark::ClobberMemory();
}

int compare_keys(const void *a, int16_t, const void *b, int16_t)
{
    uint32_t ka = *static_cast<const uint32_t *>(a), kb = *static_cast<const uint32_t *>(b);
    // Compares instead of subtracting, because the difference of two 32-bit keys, such as 0 and
    // 4,000,000,000, does not fit an int.
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

std::vector<uint32_t> random_keys(size_t count)
{
    // Seeded by the count, so the sorted adds and the stable sort get the same 10,000 keys.
    std::mt19937 random{uint32_t(count)};
    std::vector<uint32_t> keys(count);
    for (auto &key : keys) key = uint32_t(random());
    return keys;
}

private_list_data *filled_list(int count, word flags = 0)
{
    private_list_data *list = new_private_list(&BOUNDS, flags);
    for (int32_t i = 0; i < count; ++i) add_data_to_private_list(&i, sizeof(i), list, 15, true);
    return list;
}

void BM_list_page_and_redraw(benchmark::State &state)
{
    private_list_data *list = filled_list(10000, _list_dont_draw_scrollbars_flag);
    set_list_draw_proc(list, copy_row_proc);
    for (auto _ : state) {
        move_private_list(list, _in_page_down);
        // Past row 9,000 a delta far larger than the row count sends the list back, so that paging
        // does not end up stuck at the last page. This relies on the move stopping at the first
        // row.
        if (list->top_visible_row > 9000) move_private_list_by_delta(list, -1 << 30);
        draw_private_list(nullptr, list, true);
    }
    dispose_private_list(list);
}
BENCHMARK(BM_list_page_and_redraw);

void BM_draw_one_row_baseline(benchmark::State &state)
{
    int32_t value = 7;
    rectangle2d row = {0, 0, 15, 200};
    // Called through the pointer the engine calls, so that it is not inlined away.
    draw_list_proc volatile proc = copy_row_proc;
    for (auto _ : state) proc(nullptr, &row, &row, &value, sizeof(value), 0, 0);
}
BENCHMARK(BM_draw_one_row_baseline);

void BM_list_sorted_adds(benchmark::State &state)
{
    const std::vector<uint32_t> keys = random_keys(10000);
    for (auto _ : state) {
        private_list_data *list = new_private_list(&BOUNDS, 0);
        // Set while the list is empty, so the order holds for all 10,000 adds.
        set_list_sort_proc(list, compare_keys);
        for (uint32_t key : keys) add_data_to_private_list(&key, sizeof(key), list, 15, true);
        benchmark::DoNotOptimize(list->rows);
        dispose_private_list(list);
    }
}
BENCHMARK(BM_list_sorted_adds)->Unit(benchmark::kMillisecond);

void BM_stable_sort_10000_keys_baseline(benchmark::State &state)
{
    const std::vector<uint32_t> input = random_keys(10000);
    std::vector<uint32_t> keys(input.size());
    for (auto _ : state) {
        // The last pass left the keys sorted, so the unsorted input is copied back, inside the
        // timing.
        keys = input;
        std::stable_sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_stable_sort_10000_keys_baseline)->Unit(benchmark::kMillisecond);

void BM_list_adds_at_cap(benchmark::State &state)
{
    private_list_data *list = new_private_list(&BOUNDS, 0);
    set_list_maximum_row_count(list, 1024);
    // Fills the list exactly to its cap, so each timed add below meets a full list.
    for (int32_t i = 0; i < 1024; ++i) add_data_to_private_list(&i, sizeof(i), list, 15, true);
    for (auto _ : state) {
        for (int32_t i = 0; i < 100; ++i) add_data_to_private_list(&i, sizeof(i), list, 15, true);
    }
    dispose_private_list(list);
}
BENCHMARK(BM_list_adds_at_cap);

void BM_memmove_rows_baseline(benchmark::State &state)
{
    std::vector<row_data> rows(1024);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            // Source and destination overlap, hence memmove; rows 1 to 1023 move down over row 0.
            memmove(rows.data(), rows.data() + 1, sizeof(row_data) * 1023);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_memmove_rows_baseline);

BENCHMARK_RATIO("BM_list_page_and_redraw", "BM_draw_one_row_baseline");
BENCHMARK_RATIO("BM_list_sorted_adds", "BM_stable_sort_10000_keys_baseline");
BENCHMARK_RATIO("BM_list_adds_at_cap", "BM_memmove_rows_baseline");

} // namespace
