// byte_swapping_bench.cpp: the code-table interpreter against plain copies and hand-written byte reversal.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "foundation/byte_swapping.h"
#include "foundation/datum_arrays.h"

namespace {

// The 64-byte datum table control record: a name, then a typical mix of 16- and 32-bit fields.
constexpr int32_t RECORD_COUNT = 4096;

void BM_byte_swap_data(benchmark::State &state)
{
    const vesk::byte_swap_definition &definition = vesk::datum_globals_header_definition;
    std::vector<vesk::byte> records(size_t(definition.size) * RECORD_COUNT, 0x5A);
    for (auto _ : state) {
        vesk::byte_swap_data(definition.name, records.data(), definition.size, RECORD_COUNT, definition.codes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(records.size()));
}
BENCHMARK(BM_byte_swap_data);

void BM_memcpy_records_baseline(benchmark::State &state)
{
    std::vector<vesk::byte> source(sizeof(vesk::datum_globals_header) * RECORD_COUNT, 0x5A);
    std::vector<vesk::byte> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_memcpy_records_baseline);

// Up to 32,767 values go through a table; beyond that a direct loop.
void BM_byte_swap_memory(benchmark::State &state)
{
    std::vector<uint32_t> values(size_t(state.range(0)), 0x01020304u);
    for (auto _ : state) {
        vesk::byte_swap_memory("values", values.data(), int32_t(values.size()), vesk::_4byte);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_byte_swap_memory)->Arg(16384)->Arg(65536);

void BM_bswap32_loop_baseline(benchmark::State &state)
{
    std::vector<uint32_t> values(size_t(state.range(0)), 0x01020304u);
    for (auto _ : state) {
        for (uint32_t &value : values) value = __builtin_bswap32(value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_bswap32_loop_baseline)->Arg(16384)->Arg(65536);

BENCHMARK_RATIO("BM_byte_swap_data", "BM_memcpy_records_baseline");
BENCHMARK_RATIO("BM_byte_swap_memory/16384", "BM_bswap32_loop_baseline/16384");
BENCHMARK_RATIO("BM_byte_swap_memory/65536", "BM_bswap32_loop_baseline/65536");

} // namespace
