// session_key_bench.cpp: the lobby wrap of a 16 KB body each way against copying it, and deriving a session key by
// one multiplication per unit of the exponent against square-and-multiply.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "metaserver/session_key.h"

namespace {

// Measures two lobby costs: wrapping and unwrapping a message body in place, and deriving a
// session key from a private and a public value. Both wrap benchmarks copy their input into a
// scratch buffer on every pass, since encodeData and decodeData work in that buffer, so a plain
// memcpy is the floor for their ratios. The two key benchmarks start from the same pair of keys,
// one going through powerMod and one through getSessionKey.
constexpr int32_t BODY_SIZE = 16384;
constexpr vesk::byte KEY[vesk::SESSION_KEY_SIZE] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

std::vector<vesk::byte> body_bytes()
{
    // Holds the body plus the room that wrapping adds, because encodeData grows the data in place;
    // 16384 bytes alone would be too few.
    std::vector<vesk::byte> body(size_t(BODY_SIZE + vesk::WRAP_OVERHEAD));
    // 31 is odd, so the low byte takes all 256 values before it repeats: 7, 38, 69, and at i = 9
    // the sum 286 wraps to 30.
    for (size_t i = 0; i < body.size(); ++i) body[i] = vesk::byte(i * 31 + 7);
    return body;
}

// The reference: the body copied into the buffer it is wrapped in, as every wrap below also does first.
void BM_lobby_body_memcpy_baseline(benchmark::State &state)
{
    const std::vector<vesk::byte> body = body_bytes();
    std::vector<vesk::byte> buffer(body.size());
    for (auto _ : state) {
        memcpy(buffer.data(), body.data(), BODY_SIZE);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BODY_SIZE);
}
BENCHMARK(BM_lobby_body_memcpy_baseline);

void BM_lobby_wrap_16k(benchmark::State &state)
{
    vesk::seed_session_key_random_for_tests(1);
    const std::vector<vesk::byte> body = body_bytes();
    std::vector<vesk::byte> buffer(body.size());
    for (auto _ : state) {
        memcpy(buffer.data(), body.data(), BODY_SIZE);
        benchmark::DoNotOptimize(vesk::encodeData(buffer.data(), BODY_SIZE, KEY));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BODY_SIZE);
    vesk::reset_session_key_random_for_tests();
}
BENCHMARK(BM_lobby_wrap_16k);

void BM_lobby_unwrap_16k(benchmark::State &state)
{
    vesk::seed_session_key_random_for_tests(1);
    std::vector<vesk::byte> wrapped = body_bytes();
    vesk::encodeData(wrapped.data(), BODY_SIZE, KEY);
    std::vector<vesk::byte> buffer(wrapped.size());
    for (auto _ : state) {
        // The overhead is copied too, since decodeData needs the whole wrapped message; it then
        // has to return the body's size alone, 16384.
        memcpy(buffer.data(), wrapped.data(), wrapped.size());
        if (vesk::decodeData(buffer.data(), int32_t(buffer.size()), KEY) != BODY_SIZE) state.SkipWithError("check");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BODY_SIZE);
    vesk::reset_session_key_random_for_tests();
}
BENCHMARK(BM_lobby_unwrap_16k);

// Private values near the top of their range, the plain form's worst case.
constexpr vesk::byte PRIVATE_KEY[vesk::SESSION_KEY_SIZE] = {0xEA, 0x7F, 0xD0, 0x7F, 0x00, 0x70, 0x55, 0x7F};
// Read low byte first, the pairs are the bases 0x1234, 0x5678, 2 and 0x7FEB.
constexpr vesk::byte PEER_PUBLIC_KEY[vesk::SESSION_KEY_SIZE] = {0x34, 0x12, 0x78, 0x56, 0x02, 0x00, 0xEB, 0x7F};

void BM_session_key_repeated_multiplication(benchmark::State &state)
{
    for (auto _ : state) {
        vesk::byte session[vesk::SESSION_KEY_SIZE];
        for (int32_t k = 0; k < 4; ++k) {
            // The shift binds tighter than the or: 0xEA and 0x7F give 0x7FEA, so the first of the
            // four parts alone takes about 32746 multiplications.
            const int32_t exponent = PRIVATE_KEY[2 * k] | PRIVATE_KEY[2 * k + 1] << 8;
            const int32_t base = PEER_PUBLIC_KEY[2 * k] | PEER_PUBLIC_KEY[2 * k + 1] << 8;
            const int32_t value = vesk::CDiffieHellman::powerMod(base, exponent, vesk::SESSION_KEY_PRIME);
            session[2 * k] = vesk::byte(value);
            session[2 * k + 1] = vesk::byte(value >> 8);
        }
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_session_key_repeated_multiplication);

void BM_session_key_square_and_multiply(benchmark::State &state)
{
    for (auto _ : state) {
        vesk::byte session[vesk::SESSION_KEY_SIZE];
        // A 15-bit exponent such as 0x7FEA takes at most 15 squarings and 15 multiplications this
        // way.
        vesk::getSessionKey(session, PRIVATE_KEY, PEER_PUBLIC_KEY);
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_session_key_square_and_multiply);

} // namespace

BENCHMARK_RATIO("BM_lobby_wrap_16k", "BM_lobby_body_memcpy_baseline");
BENCHMARK_RATIO("BM_lobby_unwrap_16k", "BM_lobby_body_memcpy_baseline");
BENCHMARK_RATIO("BM_session_key_square_and_multiply", "BM_session_key_repeated_multiplication");
