// world_bench.cpp: the integer root, distances and table look-ups against the floating-point computation of the same values.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_ratio.h"
#include "world/world.h"

namespace {

using namespace vesk;

constexpr size_t SAMPLE_COUNT = 65536; // too many for the branch predictor to learn

// Fixed inputs, the same every run, so the ratios compare like with like.
struct samples {
    std::vector<uint32_t> squares;
    std::vector<world_point2d> points2d;
    std::vector<world_point3d> points3d;
    std::vector<int32_t> angles;
    std::vector<int32_t> xs, ys;

    samples()
    {
        initialize_world();
        uint32_t state = 12345;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
            squares.push_back(next());
            auto coordinate = [&] { return static_cast<int32_t>(next() >> 18) - 8192; };
            points2d.push_back({coordinate(), coordinate()});
            points3d.push_back({coordinate(), coordinate(), coordinate()});
            angles.push_back(static_cast<int32_t>(next() >> 16));
            xs.push_back(coordinate());
            ys.push_back(coordinate());
        }
    }
};

const samples &inputs()
{
    static const samples s;
    return s;
}

void BM_isqrt(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(isqrt(s.squares[i++ & (SAMPLE_COUNT - 1)]));
    }
}
BENCHMARK(BM_isqrt);

void BM_isqrt_std_sqrt_baseline(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(static_cast<uint32_t>(std::sqrt(double(s.squares[i++ & (SAMPLE_COUNT - 1)])) + 0.5));
    }
}
BENCHMARK(BM_isqrt_std_sqrt_baseline);

void BM_distance2d(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        const world_point2d &p0 = s.points2d[i & (SAMPLE_COUNT - 1)], &p1 = s.points2d[(i + 1) & (SAMPLE_COUNT - 1)];
        benchmark::DoNotOptimize(distance2d(&p0, &p1));
        ++i;
    }
}
BENCHMARK(BM_distance2d);

void BM_distance2d_std_sqrt_baseline(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        const world_point2d &p0 = s.points2d[i & (SAMPLE_COUNT - 1)], &p1 = s.points2d[(i + 1) & (SAMPLE_COUNT - 1)];
        double dx = p0.x - p1.x, dy = p0.y - p1.y;
        benchmark::DoNotOptimize(static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) + 0.5));
        ++i;
    }
}
BENCHMARK(BM_distance2d_std_sqrt_baseline);

void BM_distance3d(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        const world_point3d &p0 = s.points3d[i & (SAMPLE_COUNT - 1)], &p1 = s.points3d[(i + 1) & (SAMPLE_COUNT - 1)];
        benchmark::DoNotOptimize(distance3d(&p0, &p1));
        ++i;
    }
}
BENCHMARK(BM_distance3d);

void BM_distance3d_std_sqrt_baseline(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        const world_point3d &p0 = s.points3d[i & (SAMPLE_COUNT - 1)], &p1 = s.points3d[(i + 1) & (SAMPLE_COUNT - 1)];
        double dx = p0.x - p1.x, dy = p0.y - p1.y, dz = p0.z - p1.z;
        benchmark::DoNotOptimize(static_cast<int32_t>(std::sqrt(dx * dx + dy * dy + dz * dz) + 0.5));
        ++i;
    }
}
BENCHMARK(BM_distance3d_std_sqrt_baseline);

void BM_guess_distance2d(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        const world_point3d &p0 = s.points3d[i & (SAMPLE_COUNT - 1)], &p1 = s.points3d[(i + 1) & (SAMPLE_COUNT - 1)];
        benchmark::DoNotOptimize(guess_distance2d(&p0, &p1));
        ++i;
    }
}
BENCHMARK(BM_guess_distance2d);

void BM_table_sine_cosine(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        int32_t theta = s.angles[i++ & (SAMPLE_COUNT - 1)];
        benchmark::DoNotOptimize(table_sine(theta) + table_cosine(theta));
    }
}
BENCHMARK(BM_table_sine_cosine);

void BM_sine_cosine_std_baseline(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        double radians = s.angles[i++ & (SAMPLE_COUNT - 1)] * (6.283185307179586 / FULL_CIRCLE);
        benchmark::DoNotOptimize(
            static_cast<int32_t>(std::sin(radians) * TRIG_MAGNITUDE) + static_cast<int32_t>(std::cos(radians) * TRIG_MAGNITUDE));
    }
}
BENCHMARK(BM_sine_cosine_std_baseline);

void BM_arctangent(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        size_t k = i++ & (SAMPLE_COUNT - 1);
        benchmark::DoNotOptimize(arctangent(s.xs[k], s.ys[k]));
    }
}
BENCHMARK(BM_arctangent);

void BM_arctangent_std_atan2_baseline(benchmark::State &state)
{
    const samples &s = inputs();
    size_t i = 0;
    for (auto _ : state) {
        size_t k = i++ & (SAMPLE_COUNT - 1);
        double turns = std::atan2(double(s.ys[k]), double(s.xs[k])) * (1 / 6.283185307179586);
        benchmark::DoNotOptimize(static_cast<int32_t>(std::lround(turns * FULL_CIRCLE)) & (FULL_CIRCLE - 1));
    }
}
BENCHMARK(BM_arctangent_std_atan2_baseline);

BENCHMARK_RATIO("BM_isqrt", "BM_isqrt_std_sqrt_baseline");
BENCHMARK_RATIO("BM_distance2d", "BM_distance2d_std_sqrt_baseline");
BENCHMARK_RATIO("BM_distance3d", "BM_distance3d_std_sqrt_baseline");
BENCHMARK_RATIO("BM_guess_distance2d", "BM_distance2d_std_sqrt_baseline");
BENCHMARK_RATIO("BM_table_sine_cosine", "BM_sine_cosine_std_baseline");
BENCHMARK_RATIO("BM_arctangent", "BM_arctangent_std_atan2_baseline");

} // namespace
