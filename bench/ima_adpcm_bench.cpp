// ima_adpcm_bench.cpp: decoding IMA ADPCM packets against copying the samples they give.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "content/sound_writer.h"
#include "sound/ima_adpcm.h"

namespace {

using namespace vesk;

// About three seconds of a mono sound: 1,024 packets, 65,536 samples.
constexpr int32_t PACKETS = 1024;

const std::vector<byte> &bench_packets()
{
    // Built on the first call and kept, so making the packets stays outside the timed loop and
    // repeated runs decode the same data.
    static const std::vector<byte> packets = [] {
        content_sound_permutation permutation;
        permutation.packets = PACKETS;
        return build_sound_packets(permutation);
    }();
    return packets;
}

void BM_adpcm_packet_decompress(benchmark::State &state)
{
    const std::vector<byte> &packets = bench_packets();
    std::vector<int16_t> samples(size_t(PACKETS) * NUMBER_OF_IMA_SAMPLES_PER_PACKET);
    for (auto _ : state) {
        for (int32_t k = 0; k < PACKETS; k++) {
            const byte *packet = &packets[size_t(k) * IMA_PACKET_SIZE];
            // The first two bytes form a big-endian header: 0x12 then 0x34 gives 0x1234. The
            // compressed data starts after it, and packet k writes its own stretch of samples, so
            // with 64 samples a packet, packet 3 fills 192 to 255.
            adpcm_packet_decompress(uint16_t(packet[0] << 8 | packet[1]), packet + IMA_PACKET_HEADER_SIZE,
                &samples[size_t(k) * NUMBER_OF_IMA_SAMPLES_PER_PACKET], NUMBER_OF_IMA_SAMPLES_PER_PACKET);
        }
        benchmark::ClobberMemory();
    }
    // Counts decoded output, not packed input: 65,536 samples of two bytes make 131,072 bytes a
    // pass. The copy below counts the same way, so the two throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples.size() * sizeof(int16_t)));
}
BENCHMARK(BM_adpcm_packet_decompress);

// The physical reference: copying the same number of decoded samples.
void BM_adpcm_samples_memcpy(benchmark::State &state)
{
    std::vector<int16_t> source(size_t(PACKETS) * NUMBER_OF_IMA_SAMPLES_PER_PACKET, 0x1234);
    std::vector<int16_t> samples(source.size());
    for (auto _ : state) {
        std::memcpy(samples.data(), source.data(), samples.size() * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples.size() * sizeof(int16_t)));
}
BENCHMARK(BM_adpcm_samples_memcpy);
BENCHMARK_RATIO("BM_adpcm_packet_decompress", "BM_adpcm_samples_memcpy");

} // namespace
