// slprintf_bench.cpp: bounded formatting against the C library's snprintf.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_ratio.h"
#include "foundation/cseries.h"

// Times vesk::slprintf and std::snprintf on the same format and arguments, so that their ratio
// compares the formatters alone; the result, "units.cpp, line #1234: text", has 27 characters, so
// the 64-byte buffer does not cut it short.
static void BM_slprintf(benchmark::State &state)
{
    char buffer[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk::slprintf(buffer, sizeof(buffer), "%s, line #%d: %s", "units.cpp", 1234, "text"));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_slprintf);

static void BM_snprintf_baseline(benchmark::State &state)
{
    char buffer[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), "%s, line #%d: %s", "units.cpp", 1234, "text"));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_snprintf_baseline);

BENCHMARK_RATIO("BM_slprintf", "BM_snprintf_baseline");
