// commands_bench.cpp: a film's worth of commands queued and taken against copying the same bytes in and out of a
// ring buffer; a 126-unit movement order encoded and decoded against copying its bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "content/film_builder.h"
#include "units/commands.h"
#include "units/monster_commands.h"
#include "units/monsters.h"

namespace vesk {
namespace {

// The scripted commands of a 3000-tick film, in host order, as the film player hands them to the queue.
struct film_commands_data {
    // Each entry is one whole command, header and payload back to back, so it can be queued
    // without further assembly.
    std::vector<std::vector<byte>> commands;
    int64_t bytes = 0;
    film_commands_data()
    {
        for (const film_command &scripted : scripted_commands(3000, 7)) {
            std::vector<byte> command(sizeof(command_header) + scripted.payload.size());
            // The size field counts the header as well as the payload. It is 16 bits wide, so a
            // command must stay within 32,767 bytes.
            command_header header = {int16_t(command.size()), scripted.verb, int8_t(NONE), scripted.frame};
            memcpy(command.data(), &header, sizeof(header));
            // The payload starts at byte 8, which has to equal sizeof(command_header). Empty
            // payloads are skipped because data() of an empty vector may be null, which memcpy
            // does not allow.
            if (!scripted.payload.empty()) memcpy(command.data() + 8, scripted.payload.data(), scripted.payload.size());
            // Added up before the move below, after which the vector's size can no longer be
            // relied on.
            bytes += int64_t(command.size());
            commands.push_back(std::move(command));
        }
    }
};

// Built on the first call and kept, so both benchmarks work on the same commands. They call it
// ahead of their loops, which keeps the building out of the timing.
const film_commands_data &film_commands()
{
    static const film_commands_data data;
    return data;
}

void BM_queue_and_take_film_commands(benchmark::State &state)
{
    const film_commands_data &film = film_commands();
    initialize_commands();
    for (auto _ : state) {
        // Each iteration starts with a fresh queue. This reset is inside the loop, so its cost is
        // part of the result, spread over all the film's commands.
        dispose_commands_from_old_map();
        initialize_commands_for_new_map();
        for (const std::vector<byte> &command : film.commands) {
            queue_incoming_command(reinterpret_cast<const command_header *>(command.data()));
            // Taken straight after it is queued, so commands do not pile up and the film may be
            // longer than the queue's buffer.
            benchmark::DoNotOptimize(dequeue_incoming_command(INT32_MAX));
        }
        benchmark::ClobberMemory();
    }
    dispose_commands_from_old_map();
    state.SetBytesProcessed(state.iterations() * film.bytes);
}
BENCHMARK(BM_queue_and_take_film_commands);

// The same bytes copied into a ring of the incoming queue's size and out again, one command at a time.
void BM_film_commands_memcpy_baseline(benchmark::State &state)
{
    const film_commands_data &film = film_commands();
    static byte ring[INCOMING_QUEUE_BUFFER_SIZE];
    alignas(command_header) static byte taken[MAXIMUM_COMMAND_SIZE];
    for (auto _ : state) {
        size_t offset = 0;
        for (const std::vector<byte> &command : film.commands) {
            // A command that would run past the end starts again at offset 0, so none is ever
            // split in two. This needs every command to fit into the ring by itself.
            if (offset + command.size() > sizeof(ring)) offset = 0;
            memcpy(ring + offset, command.data(), command.size());
            memcpy(taken, ring + offset, command.size());
            offset += command.size();
            // Marks the copy as used, so the compiler cannot leave out the two memcpy calls.
            benchmark::DoNotOptimize(taken);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * film.bytes);
}
BENCHMARK(BM_film_commands_memcpy_baseline);
BENCHMARK_RATIO("BM_queue_and_take_film_commands", "BM_film_commands_memcpy_baseline");

// A movement order of 126 units and 4 waypoints, as the builder encodes it.
struct movement_order {
    // The 4 agrees with the number of waypoints listed below.
    command_movement_data movement = {1 << _command_movement_formation_bit, 4, 16384, 0};
    int16_t identifiers[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER] = {{1000, 2000}, {3000, 4000}, {5000, 6000}, {7000, 8000}};
    movement_order()
    {
        // Identifiers have the top bit set, so as int16_t they are negative: 0x8000 is -32768, and
        // the last of 126, 0x807D, is -32643.
        for (int16_t i = 0; i < MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND; i++) identifiers[i] = int16_t(0x8000 + i);
    }
    // Builds the command in the caller's buffer: the header, the fixed movement data, then
    // identifiers and waypoints, each part with its own byte-swapping codes. The decoder expects
    // this order. The buffer must be aligned for command_header and large enough for the whole
    // order; callers here use MAXIMUM_COMMAND_SIZE.
    command_header *encode(void *buffer) const
    {
        command_codec_state state;
        command_encode_new(&state, buffer, _command_movement);
        command_encode_data(&state, int32_t(sizeof(movement)), &movement, command_movement_data_bs_data);
        command_encode_array(&state, MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND, int32_t(sizeof(int16_t)), identifiers,
            monster_identifier_bs_data);
        command_encode_array(&state, MAXIMUM_WAYPOINTS_PER_MONSTER, int32_t(sizeof(world_point2d)), waypoints,
            world_point2d_bs_data);
        return state.header;
    }
};

void BM_encode_and_decode_126_unit_move(benchmark::State &state)
{
    const movement_order order;
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    for (auto _ : state) {
        // Encoded anew in every iteration, so the time covers the full round trip and each decode
        // starts from a newly built command.
        command_header *command = order.encode(buffer);
        decoded_command decoded;
        benchmark::DoNotOptimize(decode_monster_command(command, &decoded));
        benchmark::ClobberMemory();
    }
    // Encodes once more outside the loop, just to learn the command's size.
    state.SetBytesProcessed(state.iterations() * int64_t(order.encode(buffer)->size));
}
BENCHMARK(BM_encode_and_decode_126_unit_move);

// The order's bytes copied into the command and out again.
void BM_126_unit_move_copy_baseline(benchmark::State &state)
{
    const movement_order order;
    alignas(command_header) byte buffer[MAXIMUM_COMMAND_SIZE];
    alignas(command_header) byte copy[MAXIMUM_COMMAND_SIZE];
    // The order is encoded once before the loop, which fixes the number of bytes that each pass
    // copies out.
    int32_t size = order.encode(buffer)->size;
    for (auto _ : state) {
        memcpy(buffer + 8, &order.movement, sizeof(order.movement));
        // The identifiers take 252 bytes from offset 18 and end at 270; two bytes are left between
        // the arrays, and the waypoints follow at 272. These offsets mirror the encoded layout and
        // must change with it.
        memcpy(buffer + 18, order.identifiers, sizeof(order.identifiers));
        memcpy(buffer + 18 + sizeof(order.identifiers) + 2, order.waypoints, sizeof(order.waypoints));
        memcpy(copy, buffer, size_t(size));
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_126_unit_move_copy_baseline);
BENCHMARK_RATIO("BM_encode_and_decode_126_unit_move", "BM_126_unit_move_copy_baseline");

} // namespace
} // namespace vesk
