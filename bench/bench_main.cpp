// bench_main.cpp: runs every benchmark, then prints each registered pair as a ratio of the times of this one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_demo_folder.h"
#include "bench_ratio.h"

namespace vesk::bench {

static std::vector<std::pair<std::string, std::string>> &ratio_pairs()
{
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

int report_ratio(const char *subject, const char *baseline)
{
    ratio_pairs().emplace_back(subject, baseline);
    return 0;
}

class ratio_reporter : public benchmark::ConsoleReporter {
public:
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vesk::bench::ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vesk::bench::end_exclusive_fixture();
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
