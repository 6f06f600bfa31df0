// cseries_bench.cpp: the radix sorts against std::stable_sort and the heap sort against std::sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "foundation/cseries.h"
#include "foundation/radix_sorting.h"

namespace {

// Times three sorts of the foundation library, each beside a standard sort given the same input.
// The generator is seeded with the count, so a subject and its baseline of equal size get
// identical keys, on every run. Each benchmark builds its input and buffers once, then copies and
// sorts in the timed loop. The ratios at the end pair the results by name and size.
std::vector<uint32_t> random_keys(size_t count)
{
    std::mt19937 random{uint32_t(count)};
    std::vector<uint32_t> keys(count);
    for (auto &key : keys) key = uint32_t(random());
    return keys;
}

// 16 bytes, so sorting records in place moves four times the data of a bare key, while the pointer
// sorts leave the records where they are.
struct record {
    int32_t key;
    int32_t id;
    uint32_t rest[2];
};

std::vector<record> random_records(size_t count)
{
    std::vector<uint32_t> keys = random_keys(count);
    std::vector<record> records(count);
    // Keys from 0x80000000 up turn negative here: 0xFFFFFFFF becomes -1. Signed and unsigned
    // comparisons therefore order these records differently.
    for (size_t i = 0; i < count; ++i) records[i] = {int32_t(keys[i]), int32_t(i), {0, 0}};
    return records;
}

int compare_records(const void *a, const void *b)
{
    // Compared rather than subtracted, because a difference can overflow: 2000000000 -
    // (-2000000000) does not fit in 32 bits.
    int32_t ka = static_cast<const record *>(a)->key, kb = static_cast<const record *>(b)->key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Each iteration sorts a fresh copy of the same input; the copy costs subject and baseline alike.

void BM_fastradix(benchmark::State &state)
{
    const std::vector<uint32_t> input = random_keys(size_t(state.range(0)));
    std::vector<uint32_t> keys(input.size()), temp0(input.size()), temp1(input.size());
    for (auto _ : state) {
        // The sizes match, so the assignment reuses the storage and allocates nothing in the timed
        // loop.
        keys = input;
        benchmark::DoNotOptimize(
            vesk::fastradix(keys.data(), temp0.data(), temp1.data(), uint32_t(keys.size()), 3, vesk::radix_mode_keys));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fastradix)->Arg(1000)->Arg(1000000);

void BM_stable_sort_keys_baseline(benchmark::State &state)
{
    const std::vector<uint32_t> input = random_keys(size_t(state.range(0)));
    std::vector<uint32_t> keys(input.size());
    for (auto _ : state) {
        keys = input;
        // Any scratch memory this sort takes is allocated inside the timing, whereas fastradix is
        // handed its buffers ready made.
        std::stable_sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_stable_sort_keys_baseline)->Arg(1000)->Arg(1000000);

void BM_radix_sort_struct_pointers2(benchmark::State &state)
{
    std::vector<record> records = random_records(size_t(state.range(0)));
    std::vector<void *> input(records.size()), pointers(records.size());
    // These addresses hold only while records is not resized.
    for (size_t i = 0; i < records.size(); ++i) input[i] = &records[i];
    // The size is counted in 32-bit words and rounded up to whole 64-bit ones, so 5 words take (5
    // + 1) / 2 = 3 elements. The 64-bit elements also align the buffer for pointers.
    std::vector<uint64_t> temp((vesk::radix_pointer_sort_temp_words(records.size()) + 1) / 2);
    for (auto _ : state) {
        pointers = input;
        benchmark::DoNotOptimize(vesk::radix_sort_struct_pointers2(pointers.data(),
            reinterpret_cast<uint32_t *>(temp.data()), uint32_t(pointers.size()), 0, 0xFFFFFFFFu, false));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_radix_sort_struct_pointers2)->Arg(1000)->Arg(1000000);

void BM_stable_sort_pointers_baseline(benchmark::State &state)
{
    std::vector<record> records = random_records(size_t(state.range(0)));
    std::vector<record *> input(records.size()), pointers(records.size());
    for (size_t i = 0; i < records.size(); ++i) input[i] = &records[i];
    for (auto _ : state) {
        pointers = input;
        // Keys are compared as unsigned, so -1 counts as 0xFFFFFFFF and comes last.
        std::stable_sort(pointers.begin(), pointers.end(),
            [](const record *a, const record *b) { return uint32_t(a->key) < uint32_t(b->key); });
        benchmark::DoNotOptimize(pointers.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_stable_sort_pointers_baseline)->Arg(1000)->Arg(1000000);

void BM_qsort_private(benchmark::State &state)
{
    const std::vector<record> input = random_records(size_t(state.range(0)));
    std::vector<record> records(input.size());
    for (auto _ : state) {
        records = input;
        // The comparison goes through a function pointer on untyped records, while std::sort below
        // gets a lambda the compiler can inline.
        vesk::qsort_private(records.data(), records.size(), sizeof(record), compare_records);
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_qsort_private)->Arg(1000)->Arg(100000);

void BM_std_sort_baseline(benchmark::State &state)
{
    const std::vector<record> input = random_records(size_t(state.range(0)));
    std::vector<record> records(input.size());
    for (auto _ : state) {
        records = input;
        std::sort(records.begin(), records.end(), [](const record &a, const record &b) { return a.key < b.key; });
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_std_sort_baseline)->Arg(1000)->Arg(100000);

} // namespace

// The part after the slash is the Arg value, so a changed size must be changed in these names too.
BENCHMARK_RATIO("BM_fastradix/1000", "BM_stable_sort_keys_baseline/1000");
BENCHMARK_RATIO("BM_fastradix/1000000", "BM_stable_sort_keys_baseline/1000000");
BENCHMARK_RATIO("BM_radix_sort_struct_pointers2/1000", "BM_stable_sort_pointers_baseline/1000");
BENCHMARK_RATIO("BM_radix_sort_struct_pointers2/1000000", "BM_stable_sort_pointers_baseline/1000000");
BENCHMARK_RATIO("BM_qsort_private/1000", "BM_std_sort_baseline/1000");
BENCHMARK_RATIO("BM_qsort_private/100000", "BM_std_sort_baseline/100000");
