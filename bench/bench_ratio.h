// bench_ratio.h: pairs of benchmarks whose times are reported as a ratio, subject over baseline, from one run.
#pragma once

namespace vesk::bench {

// Full benchmark names as Google Benchmark prints them, for example "BM_fastradix/1000".
// Returns an int so that a file can register its pairs in a static initialiser.
int report_ratio(const char *subject, const char *baseline);

} // namespace vesk::bench

#define VESK_BENCH_CONCAT2(a, b) a##b
#define VESK_BENCH_CONCAT(a, b) VESK_BENCH_CONCAT2(a, b)
#define BENCHMARK_RATIO(subject, baseline) \
    static int VESK_BENCH_CONCAT(vesk_bench_ratio_, __LINE__) = ::vesk::bench::report_ratio(subject, baseline)
