// lobby_packets_bench.cpp: a lobby player list of 16 KB queued, framed and converted by kind, against a plain copy
// of its bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "metaserver/metaserver_packets.h"
#include "net/message_queues.h"

namespace {

using vesk::byte;

// As a room server sends it: 255 players of 40 bytes of appearance each, 16,328 bytes in wire order.
std::vector<byte> wire_player_list()
{
    constexpr int32_t data_length = 40, entries = 255;
    // Each entry takes 24 fixed bytes and 40 of appearance, so the size is 8 + 255 * 64 = 16328.
    // Bytes not written below keep the filler 0x33.
    std::vector<byte> packet(8 + size_t(entries) * (24 + data_length), 0x33);
    // Writes the high byte first whatever the host's own order: 0x1234 is stored as 0x12, 0x34.
    auto put16 = [&packet](size_t at, uint16_t value) {
        packet[at] = byte(value >> 8);
        packet[at + 1] = byte(value);
    };
    auto put32 = [&packet](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) packet[at + size_t(i)] = byte(value >> (24 - 8 * i));
    };
    put16(0, vesk::PACKET_IDENTIFIER);
    put16(2, vesk::_player_list_packet);
    // The length counts the whole packet, its 8-byte header included.
    put32(4, uint32_t(packet.size()));
    for (int32_t i = 0; i < entries; ++i) {
        // Entry 0 starts at byte 8 and entry 1 at 72, which puts the latter's id at 80 and its
        // data length at 90.
        size_t entry = 8 + size_t(i) * (24 + data_length);
        put32(entry + 8, uint32_t(i)); // player id
        put16(entry + 18, data_length);
    }
    return packet;
}

// Each pass queues one packet and takes one out again, so the queue does not fill up over the run.
void BM_lobby_player_list_parse_and_convert(benchmark::State &state)
{
    const std::vector<byte> packet = wire_player_list();
    vesk::circular_queue queue;
    vesk::allocate_circular_queue("ms incoming", &queue, vesk::MAXIMUM_METASERVER_BUFFER_SIZE);
    // Static storage keeps a buffer of the maximum packet size off the stack.
    static byte framed[vesk::MAXIMUM_LINEAR_BUFFER_SIZE];
    for (auto _ : state) {
        vesk::copy_data_into_circular_queue(packet.data(), int32_t(packet.size()), &queue);
        if (!vesk::parse_network_stream(&queue, framed, nullptr)) state.SkipWithError("not framed");
        // The conversion works on the framed copy, leaving the source packet in wire order for the
        // next pass.
        if (!vesk::byteswap_packet(framed, false)) state.SkipWithError("dropped");
        benchmark::DoNotOptimize(framed);
        benchmark::ClobberMemory();
    }
    vesk::free_circular_queue(&queue);
    // Counts the packet once per iteration, as the reference does, so the two byte rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_lobby_player_list_parse_and_convert);

// The physical reference: the same bytes copied once.
void BM_lobby_player_list_memcpy(benchmark::State &state)
{
    // Comes from the same builder, so both benchmarks handle the same 16328 bytes.
    const std::vector<byte> packet = wire_player_list();
    static byte framed[vesk::MAXIMUM_LINEAR_BUFFER_SIZE];
    for (auto _ : state) {
        memcpy(framed, packet.data(), packet.size());
        benchmark::DoNotOptimize(framed);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}
BENCHMARK(BM_lobby_player_list_memcpy);

BENCHMARK_RATIO("BM_lobby_player_list_parse_and_convert", "BM_lobby_player_list_memcpy");

} // namespace
