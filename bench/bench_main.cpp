// bench_main.cpp: runs every benchmark, then prints each registered pair as a ratio of the times of this one run.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"
#include "bench_started_shell.h"

namespace vesk::bench {

static std::vector<std::pair<std::string, std::string>> &ratio_pairs()
{
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

static std::vector<std::string> &started_shell_benchmarks()
{
    static std::vector<std::string> names;
    return names;
}

int register_started_shell_benchmark(const char *name)
{
    started_shell_benchmarks().emplace_back(name);
    return 0;
}

// The registered names as one pattern: each name, alone or with its arguments.
static std::string started_shell_pattern()
{
    std::string pattern = "^(";
    for (size_t i = 0; i < started_shell_benchmarks().size(); ++i)
        pattern += (i ? "|" : "") + started_shell_benchmarks()[i];
    return pattern + ")(/|$)";
}

int report_ratio(const char *subject, const char *baseline)
{
    ratio_pairs().emplace_back(subject, baseline);
    return 0;
}

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // Colour only at a terminal, so that a log stays plain text.
    ratio_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const
    {
        std::printf("\nRatios (subject time / baseline time, this run):\n");
        for (const auto &[subject, baseline] : ratio_pairs()) {
            auto s = times_.find(subject);
            auto b = times_.find(baseline);
            if (s == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("  %-48s / %-40s %8.3f\n", subject.c_str(), baseline.c_str(), s->second / b->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace vesk::bench

int main(int argc, char **argv)
{
    // Whatever starts sound plays to OpenAL's null output, which reads its choice once a process.
    setenv("ALSOFT_DRIVERS", "null", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vesk::bench::ratio_reporter reporter;
    // A run of everything runs the benchmarks that start the shell first (see bench_started_shell.h); a run of a
    // chosen few runs them as given.
    std::string filter = benchmark::GetBenchmarkFilter();
    if ((filter.empty() || filter == "." || filter == "all") && !vesk::bench::started_shell_benchmarks().empty()) {
        std::string shell = vesk::bench::started_shell_pattern();
        benchmark::RunSpecifiedBenchmarks(&reporter, shell);
        benchmark::RunSpecifiedBenchmarks(&reporter, "-" + shell);
    } else {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    vesk::bench::end_exclusive_fixture();
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
