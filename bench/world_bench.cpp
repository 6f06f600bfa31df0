// world_bench.cpp: the integer root, distances and table look-ups against the floating-point computation of the same values.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_ratio.h"
#include "world/world.h"

namespace {

using namespace vesk;

// A power of two, since over_samples wraps its index by masking with SAMPLE_COUNT - 1; each list
// in samples must hold exactly this many entries.
constexpr size_t SAMPLE_COUNT = 65536; // too many for the branch predictor to learn

// Fixed inputs, the same every run, so the ratios compare like with like.
struct samples {
    std::vector<uint32_t> squares;
    std::vector<world_point2d> points2d;
    std::vector<world_point3d> points3d;
    std::vector<int32_t> angles;
    std::vector<world_point2d> directions;

    samples()
    {
        initialize_world();
        uint32_t state = 12345;
        // A linear congruential step modulo 2^32, relying on unsigned wrap-around. The low bits
        // repeat after short periods (bit 0 just alternates), so draws that need fewer bits shift
        // the high ones down.
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
            squares.push_back(next());
            // The top 14 bits, 0 to 16383, moved to -8192 to 8191. Two coordinates thus differ by
            // at most 16383, and three squared differences add up to at most 805208067, which fits
            // an int32_t.
            auto coordinate = [&] { return static_cast<int32_t>(next() >> 18) - 8192; };
            points2d.push_back({coordinate(), coordinate()});
            points3d.push_back({coordinate(), coordinate(), coordinate()});
            angles.push_back(static_cast<int32_t>(next() >> 16));
            directions.push_back({coordinate(), coordinate()});
        }
    }
};

const samples &inputs()
{
    // Built on the first call, which a benchmark makes while passing arguments to over_samples, so
    // neither the filling nor initialize_world is timed.
    static const samples s;
    return s;
}

// Runs body on each sample and the one after it, in turn.
template <typename Sample, typename Body>
void over_samples(benchmark::State &state, const std::vector<Sample> &list, Body body)
{
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps both indices: at i = 65535 the second sample is entry 0. DoNotOptimize
        // keeps the otherwise unused result from being dropped.
        benchmark::DoNotOptimize(body(list[i & (SAMPLE_COUNT - 1)], list[(i + 1) & (SAMPLE_COUNT - 1)]));
        ++i;
    }
}

void BM_isqrt(benchmark::State &state)
{
    over_samples(state, inputs().squares, [](uint32_t x, uint32_t) { return isqrt(x); });
}
BENCHMARK(BM_isqrt);

void BM_isqrt_bit_by_bit(benchmark::State &state)
{
    over_samples(state, inputs().squares, [](uint32_t x, uint32_t) { return isqrt_bit_by_bit(x); });
}
BENCHMARK(BM_isqrt_bit_by_bit);

void BM_isqrt_std_sqrt_baseline(benchmark::State &state)
{
    // Adding 0.5 before the truncating cast rounds to nearest: 7 has the root 2.65, which becomes
    // 3.15 and then 3.
    over_samples(state, inputs().squares, [](uint32_t x, uint32_t) { return uint32_t(std::sqrt(double(x)) + 0.5); });
}
BENCHMARK(BM_isqrt_std_sqrt_baseline);

void BM_distance2d(benchmark::State &state)
{
    over_samples(state, inputs().points2d,
        [](const world_point2d &p0, const world_point2d &p1) { return distance2d(&p0, &p1); });
}
BENCHMARK(BM_distance2d);

void BM_distance2d_std_sqrt_baseline(benchmark::State &state)
{
    over_samples(state, inputs().points2d, [](const world_point2d &p0, const world_point2d &p1) {
        double dx = p0.x - p1.x, dy = p0.y - p1.y;
        return int32_t(std::sqrt(dx * dx + dy * dy) + 0.5);
    });
}
BENCHMARK(BM_distance2d_std_sqrt_baseline);

void BM_distance3d(benchmark::State &state)
{
    over_samples(state, inputs().points3d,
        [](const world_point3d &p0, const world_point3d &p1) { return distance3d(&p0, &p1); });
}
BENCHMARK(BM_distance3d);

void BM_distance3d_std_sqrt_baseline(benchmark::State &state)
{
    over_samples(state, inputs().points3d, [](const world_point3d &p0, const world_point3d &p1) {
        double dx = p0.x - p1.x, dy = p0.y - p1.y, dz = p0.z - p1.z;
        return int32_t(std::sqrt(dx * dx + dy * dy + dz * dz) + 0.5);
    });
}
BENCHMARK(BM_distance3d_std_sqrt_baseline);

void BM_guess_distance2d(benchmark::State &state)
{
    // Reads points3d, while its ratio below uses the 2-D baseline over points2d: other draws, but
    // from the same range.
    over_samples(state, inputs().points3d,
        [](const world_point3d &p0, const world_point3d &p1) { return guess_distance2d(&p0, &p1); });
}
BENCHMARK(BM_guess_distance2d);

void BM_table_sine_cosine(benchmark::State &state)
{
    // The sum depends on both look-ups, so neither can be optimized away.
    over_samples(state, inputs().angles,
        [](int32_t theta, int32_t) { return table_sine(theta) + table_cosine(theta); });
}
BENCHMARK(BM_table_sine_cosine);

void BM_sine_cosine_std_baseline(benchmark::State &state)
{
    over_samples(state, inputs().angles, [](int32_t theta, int32_t) {
        double radians = theta * (6.283185307179586 / FULL_CIRCLE);
        return int32_t(std::sin(radians) * TRIG_MAGNITUDE) + int32_t(std::cos(radians) * TRIG_MAGNITUDE);
    });
}
BENCHMARK(BM_sine_cosine_std_baseline);

void BM_arctangent(benchmark::State &state)
{
    over_samples(state, inputs().directions,
        [](const world_point2d &d, const world_point2d &) { return arctangent(d.x, d.y); });
}
BENCHMARK(BM_arctangent);

void BM_arctangent_std_atan2_baseline(benchmark::State &state)
{
    over_samples(state, inputs().directions, [](const world_point2d &d, const world_point2d &) {
        // y comes first here, unlike in arctangent. The result runs from -0.5 to 0.5 turns.
        double turns = std::atan2(double(d.y), double(d.x)) * (1 / 6.283185307179586);
        // The mask brings negative angles into 0 to FULL_CIRCLE - 1, so -0.25 turns becomes three
        // quarters of FULL_CIRCLE; this needs FULL_CIRCLE to be a power of two.
        return int32_t(std::lround(turns * FULL_CIRCLE)) & (FULL_CIRCLE - 1);
    });
}
BENCHMARK(BM_arctangent_std_atan2_baseline);

// The names are strings that repeat the function names above, so renaming a benchmark means
// changing them here too.
BENCHMARK_RATIO("BM_isqrt", "BM_isqrt_std_sqrt_baseline");
BENCHMARK_RATIO("BM_isqrt_bit_by_bit", "BM_isqrt_std_sqrt_baseline");
BENCHMARK_RATIO("BM_distance2d", "BM_distance2d_std_sqrt_baseline");
BENCHMARK_RATIO("BM_distance3d", "BM_distance3d_std_sqrt_baseline");
BENCHMARK_RATIO("BM_guess_distance2d", "BM_distance2d_std_sqrt_baseline");
BENCHMARK_RATIO("BM_table_sine_cosine", "BM_sine_cosine_std_baseline");
BENCHMARK_RATIO("BM_arctangent", "BM_arctangent_std_atan2_baseline");

} // namespace
