// session_routing_bench.cpp: the host relaying one 4096-byte message to the 15 players of a full session in one
// pass, against 15 copies of it; and a message into a queue and out again, against two copies of it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "net/connection_manager.h"
#include "net/net_session.h"
#include "net/session_routing.h"
#include "net/session_sides.h"

namespace {

using namespace vesk;

// Times message relaying without a network. relaying_host builds a host in memory with its players
// logged in; the benchmark puts one message into a player's incoming queue, lets net_process
// spread it over the outgoing queues and then empties those by hand, because no connection does.
// The second pair isolates a single circular queue, with one message in and out per pass. Within a
// pair both sides count their bytes by the same formula, so the rates compare directly.
constexpr int32_t PLAYERS = 15;

// A host whose 15 players have joined, the connections left out: the pass sends nothing, so only the relaying is
// measured.
struct relaying_host {
    // Owned here: net_enter creates it and the destructor gives it to net_exit, so a relaying_host
    // must not be copied.
    net_game_data *game;
    std::vector<uint8_t> message = std::vector<uint8_t>(MAXIMUM_SINGLE_PACKET_SIZE, 0x5A);

    relaying_host()
    {
        game = net_enter(0, SESSION_QUEUE_SIZE, SESSION_QUEUE_SIZE, nullptr, nullptr, 4, nullptr, nullptr, nullptr);
        game->server = static_cast<server_data *>(calloc(1, sizeof(server_data)));
        for (int16_t i = 0; i < MAXIMUM_NETWORK_PLAYERS; i++) {
            // calloc leaves every id 0, which is a real player's id below, so each slot is marked
            // free before any player is added.
            game->server->server_players[i].player_id = NONE;
            allocate_circular_queue("s incoming", &game->server->server_players[i].incoming_buffer, SESSION_QUEUE_SIZE);
            allocate_circular_queue("s outgoing", &game->server->server_players[i].outgoing_buffer, SESSION_QUEUE_SIZE);
        }
        for (int16_t id = 0; id < PLAYERS; id++) {
            add_player_to_topology(game, "", nullptr, id);
            // Assigned after the player is added, and not or-ed in, so this is the only flag left
            // set.
            game->server->server_players[id].flags = _server_player_logged_in_flag;
        }
        game->state = _net_up_but_disconnected; // received and relayed, never written out
        message[0] = 0;                         // application kind 2 to everyone, big-endian as it arrives
        message[1] = 2;
        // The length covers the whole message with its header: 4096 is 0x1000, so the bytes are
        // 0x10 and 0x00.
        message[2] = uint8_t(MAXIMUM_SINGLE_PACKET_SIZE >> 8);
        message[3] = uint8_t(MAXIMUM_SINGLE_PACKET_SIZE);
        message[4] = kSendToAllPlayers;
    }
    ~relaying_host() { net_exit(game); }
};

void BM_relay_to_15_players(benchmark::State &state)
{
    relaying_host host;
    circular_queue *from = &host.game->server->server_players[1].incoming_buffer;
    for (auto _ : state) {
        copy_data_into_circular_queue(host.message.data(), MAXIMUM_SINGLE_PACKET_SIZE, from);
        net_process(host.game);
        // Without this the outgoing queues would fill up: 16383 bytes hold three messages of 4096,
        // 12288 bytes in all, but not a fourth.
        for (int16_t id = 0; id < PLAYERS; id++) {
            circular_queue *queue = &host.game->server->server_players[id].outgoing_buffer;
            queue->read_index = queue->write_index; // as if written out
        }
    }
    if (circular_buffer_size(&host.game->server->server_players[PLAYERS - 1].outgoing_buffer) != 0) {
        state.SkipWithError("the relay did not happen");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PLAYERS * MAXIMUM_SINGLE_PACKET_SIZE);
}
BENCHMARK(BM_relay_to_15_players);

void BM_memcpy_15_times(benchmark::State &state)
{
    std::vector<uint8_t> message(MAXIMUM_SINGLE_PACKET_SIZE, 0x5A);
    std::vector<std::vector<uint8_t>> copies(PLAYERS, std::vector<uint8_t>(SESSION_QUEUE_SIZE));
    size_t offset = 0;
    for (auto _ : state) {
        for (auto &copy : copies) memcpy(copy.data() + offset, message.data(), message.size());
        offset = (offset + MAXIMUM_SINGLE_PACKET_SIZE) % SESSION_QUEUE_SIZE;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * PLAYERS * MAXIMUM_SINGLE_PACKET_SIZE);
}
BENCHMARK(BM_memcpy_15_times);
BENCHMARK_RATIO("BM_relay_to_15_players", "BM_memcpy_15_times");

void BM_message_through_a_queue(benchmark::State &state)
{
    circular_queue queue;
    allocate_circular_queue("bench", &queue, SESSION_QUEUE_SIZE);
    std::vector<uint8_t> message(MAXIMUM_SINGLE_PACKET_SIZE, 0x5A), out(MAXIMUM_SINGLE_PACKET_SIZE);
    // The header has to carry the true length; left at the filler it would read 0x5A5A, 23130
    // bytes, more than the 4096 there are.
    message[2] = uint8_t(MAXIMUM_SINGLE_PACKET_SIZE >> 8);
    message[3] = uint8_t(MAXIMUM_SINGLE_PACKET_SIZE);
    // 4096 does not divide 16383, so the ring's end moves through the messages.
    for (auto _ : state) {
        // In a ring of 16383 bytes the fourth message starts at 12288, so 4095 of its bytes fit
        // before the end and the last one goes to the start.
        copy_data_into_circular_queue(message.data(), MAXIMUM_SINGLE_PACKET_SIZE, &queue);
        if (!get_next_packet_from_queue(&queue, out.data(), MAXIMUM_SINGLE_PACKET_SIZE, true)) {
            state.SkipWithError("no message");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Compares the last message read. A loop left early by the break comes through here too, so
    // the queue is still freed.
    if (out != message) state.SkipWithError("the message changed on its way");
    free_circular_queue(&queue);
    state.SetBytesProcessed(int64_t(state.iterations()) * MAXIMUM_SINGLE_PACKET_SIZE);
}
BENCHMARK(BM_message_through_a_queue);

void BM_memcpy_in_and_out(benchmark::State &state)
{
    std::vector<uint8_t> message(MAXIMUM_SINGLE_PACKET_SIZE, 0x5A), ring(SESSION_QUEUE_SIZE),
        out(MAXIMUM_SINGLE_PACKET_SIZE);
    size_t offset = 0;
    for (auto _ : state) {
        memcpy(ring.data() + offset, message.data(), message.size());
        memcpy(out.data(), ring.data() + offset, message.size());
        offset = (offset + MAXIMUM_SINGLE_PACKET_SIZE) % SESSION_QUEUE_SIZE;
        benchmark::DoNotOptimize(out.data());
    }
    // Counts each message once although it is copied twice, 8192 bytes moved, as the queue
    // benchmark does.
    state.SetBytesProcessed(int64_t(state.iterations()) * MAXIMUM_SINGLE_PACKET_SIZE);
}
BENCHMARK(BM_memcpy_in_and_out);
BENCHMARK_RATIO("BM_message_through_a_queue", "BM_memcpy_in_and_out");

} // namespace
