// data_bench.cpp: a data-array create, look-up and delete cycle against indexing a std::vector of the same records.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_ratio.h"
#include "foundation/data.h"

namespace {

// Times filling, summing and emptying a set of small records, reached by handle in the data array
// and by index in the vector. Both sides store and sum the same values, so the gap between them is
// the price of the handles. Each pass deletes the data it made, which leaves room for the next
// pass to create the full count again.
struct bench_datum {
    int16_t identifier;
    int16_t value;
    int32_t payload[3];
};

void BM_data_array_cycle(benchmark::State &state)
{
    const int16_t count = int16_t(state.range(0));
    vesk::data_array *data = vesk::data_new("bench", count, sizeof(bench_datum));
    vesk::data_make_valid(data);
    std::vector<int32_t> handles(static_cast<size_t>(count));
    for (auto _ : state) {
        for (int16_t i = 0; i < count; ++i) {
            handles[size_t(i)] = vesk::datum_new(data);
            static_cast<bench_datum *>(vesk::datum_try_and_get(data, handles[size_t(i)]))->value = i;
        }
        int32_t sum = 0;
        for (int32_t handle : handles) sum += static_cast<bench_datum *>(vesk::datum_try_and_get(data, handle))->value;
        benchmark::DoNotOptimize(sum);
        for (int32_t handle : handles) vesk::datum_delete(data, handle);
    }
    vesk::data_dispose(data);
}
BENCHMARK(BM_data_array_cycle)->Arg(1024);

void BM_vector_indexing_baseline(benchmark::State &state)
{
    const int16_t count = int16_t(state.range(0));
    std::vector<bench_datum> records(static_cast<size_t>(count));
    for (auto _ : state) {
        // Setting the top bit keeps the identifier nonzero even for record 0; record 5 gets
        // 0x8005.
        for (int16_t i = 0; i < count; ++i) records[size_t(i)] = bench_datum{int16_t(0x8000 | i), i, {}};
        int32_t sum = 0;
        for (int16_t i = 0; i < count; ++i) sum += records[size_t(i)].value;
        benchmark::DoNotOptimize(sum);
        // Clearing the identifier is the baseline's counterpart of deleting the datum.
        for (int16_t i = 0; i < count; ++i) records[size_t(i)].identifier = 0;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_vector_indexing_baseline)->Arg(1024);

BENCHMARK_RATIO("BM_data_array_cycle/1024", "BM_vector_indexing_baseline/1024");

} // namespace
