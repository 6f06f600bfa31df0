// game_networking_bench.cpp: the game networking on 127.0.0.1: the host's per-frame processing with fifteen idle
// joined players against one poll over their sockets, and a game description built, converted both ways and read
// against copying its bytes there and back.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "bench_loopback_config.h"
#include "bench_ratio.h"
#include "net/config_strings.h"
#include "net/game_messages.h"
#include "net/net_module_manager.h"
#include "net/net_session.h"
#include "net/network_preferences.h"
#include "net/tcpip_module.h"
#include "net/vesk_networking.h"

namespace {

using namespace vesk;
using vesk::bench::loopback_config;

// Runs a real host in this process and connects to it over loopback TCP, with plain sockets
// playing the remote players. One thread does everything, so the host only advances when
// vesk_net_process is called, and each wait on it has to keep calling that. The first benchmarks
// time an idle pass and a relayed command on such a host, against a bare poll and a bare round
// trip; the last pair needs no sockets and works on a game description in memory. Hosts are built
// and torn down outside the timed loops.
constexpr int IDLE_CLIENTS = 15;

// A hosted game whose own player and fifteen raw loopback players have joined, in a game in progress.
struct hosted_game {
    PConfigRef config = nullptr;
    // Owned here and closed by the destructor. Only sockets that did connect are added, in order
    // of joining.
    std::vector<int> sockets;

    // Stops at the first failing step and returns false; the destructor still runs then, so
    // callers need only skip the benchmark.
    bool open()
    {
        if (!InitUber() || !allocate_network_structures_for_game_session(kTCPIPProtocol)) return false;
        vesk_networking_globals *globals = get_vesk_networking_globals();
        globals->state = _net_configuring_game;
        config = loopback_config(0);
        char failure[NETWORK_MESSAGE_LENGTH + 1] = "";
        new_player_data own = {};
        own.version = NETWORK_PLAYER_VERSION;
        // The order counts: the game must exist before the host's own player can join it, and that
        // player is the first of the sixteen.
        if (!config || !create_game(globals->game, config, "", false, failure)
            || !join_game(globals->game, nullptr, "host", "", &own, VESK_PLAYER_DATA_SIZE, failure, true)) {
            return false;
        }
        tcp_endpoint_test_state state;
        // The port is asked back from the listening endpoint, so the clients connect to the one
        // the host really listens on.
        get_tcp_endpoint_test_state(globals->game->server->listening_endpoint->module, &state);
        for (int i = 0; i < IDLE_CLIENTS; ++i) {
            int descriptor = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(state.port);
            int on = 1;
            // Turns off Nagle's algorithm, so a small packet leaves at once instead of waiting for
            // an acknowledgement of earlier data.
            setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            if (connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) return false;
            sockets.push_back(descriptor);
            // A join request: the header, the name, an empty password and the player's record.
            std::vector<uint8_t> join(8 + 2 + 1 + VESK_PLAYER_DATA_SIZE, 0);
            join[0] = 0x80;
            // Only the low byte of the length is written, so the whole request must stay below 256
            // bytes; with 11 bytes ahead of it, the player's record may take up to 244.
            join[3] = uint8_t(join.size());
            join[4] = kSendToServer;
            // A one-letter name at byte 8. The zeros already at 9 and 10 end the name and make the
            // empty password, and the record starts at 11.
            join[8] = 'p';
            if (send(descriptor, join.data(), join.size(), MSG_NOSIGNAL) != ssize_t(join.size())) return false;
            // One at a time: the host accepts only while it processes.
            for (int pass = 0; pass < 20000 && globals->player_count < i + 2; ++pass) {
                vesk_net_process();
                usleep(100);
            }
        }
        // Changed only after the joining is over, so that the timed passes run in the state of a
        // game under way.
        globals->state = _net_game_in_progress;
        return globals->player_count == IDLE_CLIENTS + 1;
    }

    ~hosted_game()
    {
        // The session comes down while the raw sockets are still open, so the host does not have
        // to handle fifteen hang-ups first. EndUber comes last, as the counterpart of InitUber.
        setdown_network_game_from_old_netgame_session(false, true);
        for (int descriptor : sockets) close(descriptor);
        ProtocolDisposeConfig(config);
        EndUber();
    }
};

void BM_host_vesk_net_process_15_idle_players(benchmark::State &state)
{
    hosted_game game;
    if (!game.open()) {
        state.SkipWithError("the players did not join");
        return;
    }
    for (auto _ : state) vesk_net_process();
}
BENCHMARK(BM_host_vesk_net_process_15_idle_players);

void BM_poll_15_idle_sockets_baseline(benchmark::State &state)
{
    hosted_game game;
    if (!game.open()) {
        state.SkipWithError("the players did not join");
        return;
    }
    std::vector<pollfd> descriptors;
    // These are the clients' ends of the connections. An idle one has room to send, so POLLOUT is
    // ready at once, and the zero timeout rules out waiting in any case.
    for (int descriptor : game.sockets) descriptors.push_back({descriptor, POLLOUT, 0});
    for (auto _ : state) benchmark::DoNotOptimize(poll(descriptors.data(), descriptors.size(), 0));
}
BENCHMARK(BM_poll_15_idle_sockets_baseline);

BENCHMARK_RATIO("BM_host_vesk_net_process_15_idle_players", "BM_poll_15_idle_sockets_baseline");

// Reads what each socket holds without waiting; true once every one has at least bytes since the last reset.
bool drain(const std::vector<int> &sockets, std::vector<size_t> *received, size_t bytes)
{
    bool all = true;
    for (size_t i = 0; i < sockets.size(); ++i) {
        char buffer[4096];
        // Reads until the socket is empty, when recv gives -1, or closed, when it gives 0. Counts
        // are added to earlier ones, since a relay may arrive in pieces over several calls.
        for (ssize_t n; (n = recv(sockets[i], buffer, sizeof(buffer), MSG_DONTWAIT)) > 0;) (*received)[i] += size_t(n);
        // The test follows the reading, so one socket that is short does not keep the rest from
        // being emptied.
        all = all && (*received)[i] >= bytes;
    }
    return all;
}

// One player's command to the host's game server, until its relay has reached every raw player.
void BM_command_relayed_to_15_players(benchmark::State &state)
{
    hosted_game game;
    if (!game.open()) {
        state.SkipWithError("the players did not join");
        return;
    }
    std::vector<size_t> received(game.sockets.size());
    // Clears out what the joining left on its way to the players. Those bytes would otherwise
    // count towards the first relay and end its wait too early.
    for (int pass = 0; pass < 200; ++pass) {
        vesk_net_process();
        drain(game.sockets, &received, 0);
    }
    // A null command to the server: the header, then the command's size, verb, player and tick, big-endian.
    const uint8_t command[16] = {0, 1, 0, 16, kSendToServer, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        std::fill(received.begin(), received.end(), 0);
        if (send(game.sockets[0], command, sizeof(command), MSG_NOSIGNAL) != ssize_t(sizeof(command))) {
            state.SkipWithError("not sent");
            break;
        }
        int pass = 0;
        // Draining comes first in each pass, and the host runs only while some socket is short of
        // 16 bytes. The sender's own socket must receive its share as well. Only the number of
        // bytes is checked, not what they say.
        for (; pass < 1000000 && !drain(game.sockets, &received, sizeof(command)); ++pass) vesk_net_process();
        if (pass == 1000000) {
            state.SkipWithError("not relayed");
            break;
        }
    }
}
BENCHMARK(BM_command_relayed_to_15_players);

// Sends the same 16 bytes as the relayed command, but over a single connection, there and back.
void BM_raw_tcp_round_trip_baseline(benchmark::State &state)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    listen(listener, 1);
    // The address was bound with port 0, so the system chose a free port; this writes it back for
    // the connect below.
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // Connecting before accepting works on one thread because the system completes the handshake
    // for a listening socket by itself.
    bool connected = connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    // Without a connection, accept would block for good, so it is skipped and -1 marks the failure
    // for the loop.
    int accepted = connected ? accept(listener, nullptr, nullptr) : -1;
    if (accepted >= 0) setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    char buffer[16] = {};
    for (auto _ : state) {
        // The operands run strictly in order: out, received, back, received. MSG_WAITALL matters
        // because TCP may deliver the 16 bytes in parts.
        if (accepted < 0 || send(client, buffer, sizeof(buffer), MSG_NOSIGNAL) != ssize_t(sizeof(buffer))
            || recv(accepted, buffer, sizeof(buffer), MSG_WAITALL) != ssize_t(sizeof(buffer))
            || send(accepted, buffer, sizeof(buffer), MSG_NOSIGNAL) != ssize_t(sizeof(buffer))
            || recv(client, buffer, sizeof(buffer), MSG_WAITALL) != ssize_t(sizeof(buffer))) {
            state.SkipWithError("no loopback round trip");
            break;
        }
    }
    for (int descriptor : {listener, client, accepted}) {
        if (descriptor >= 0) close(descriptor);
    }
}
BENCHMARK(BM_raw_tcp_round_trip_baseline);

BENCHMARK_RATIO("BM_command_relayed_to_15_players", "BM_raw_tcp_round_trip_baseline");

net_game_description bench_description()
{
    net_game_description description = {};
    strcpy(description.name, "a game on loopback");
    strcpy(description.map_name, "Demo Valley");
    description.parameters.scoring = 2;
    description.parameters.random_seed = 12345;
    description.player_count = 16;
    return description;
}

void BM_game_description_build_convert_read(benchmark::State &state)
{
    net_game_description description = bench_description(), read = {};
    // The buffer is read through a message header pointer below, so it needs more than a byte's
    // alignment.
    alignas(8) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    for (auto _ : state) {
        build_vesk_game_description_packet(buffer, kSendToAllPlayers, &description);
        vesk_packet_byteswapping(reinterpret_cast<net_message_header *>(buffer), true);
        // Conversion works in place, so this second call has to restore the host's order before
        // the packet is read.
        vesk_packet_byteswapping(reinterpret_cast<net_message_header *>(buffer), false);
        benchmark::DoNotOptimize(game_description_packet_to_net_game_description(buffer, &read));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_game_description_build_convert_read);

void BM_game_description_memcpy_baseline(benchmark::State &state)
{
    net_game_description description = bench_description(), read = {};
    alignas(8) byte buffer[MAXIMUM_SINGLE_PACKET_SIZE];
    for (auto _ : state) {
        memcpy(buffer, &description, sizeof(description));
        // Makes the buffer's contents count as used, so the compiler cannot merge the two copies
        // into one.
        benchmark::DoNotOptimize(buffer);
        memcpy(&read, buffer, sizeof(read));
        benchmark::DoNotOptimize(read);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_game_description_memcpy_baseline);

BENCHMARK_RATIO("BM_game_description_build_convert_read", "BM_game_description_memcpy_baseline");

} // namespace
