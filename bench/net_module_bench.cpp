// net_module_bench.cpp: the module layer on 127.0.0.1: a 64-byte message there and back through the manager against
// a plain TCP ping-pong, and an idle of 16 open endpoints with nothing to read against one poll over 16 sockets.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "bench_loopback_config.h"
#include "bench_ratio.h"
#include "net/config_strings.h"
#include "net/net_module_manager.h"
#include "net/tcpip_module.h"

namespace {

using namespace vesk;
using vesk::bench::loopback_config;

// Times the module layer against plain TCP sockets, once carrying a message both ways and once
// idling with nothing to read. Everything runs on one thread: the manager's endpoints make
// progress only when idled, and their callbacks record accepted endpoints and received bytes in an
// owner's state. The helpers idle until that state shows what they wait for, with a limit on the
// passes. The plain pairs use blocking calls and need no such loop.
constexpr size_t MESSAGE_SIZE = 64;
constexpr int ENDPOINT_PAIRS = 8;

struct owner_state {
    std::vector<PEndpointRef> accepted;
    char *buffer = nullptr; // where the stream-data callback takes the message
    size_t received = 0;
};

// Accepted endpoints get this same callback and the listener's owner, so whatever a client sends
// is recorded in the listener's state.
void owner_callback(PEndpointRef endpoint, void *context, NMCallbackCode code, NMErr, void *cookie)
{
    owner_state *owner = static_cast<owner_state *>(context);
    switch (code) {
    case kNMConnectRequest: ProtocolAcceptConnection(endpoint, cookie, owner_callback, owner); break;
    // The cookie is the new endpoint here, whereas for a connect request it is what the accept
    // call needs.
    case kNMHandoffComplete: owner->accepted.push_back(static_cast<PEndpointRef>(cookie)); break;
    case kNMStreamData:
        // As a connection owner does: the bytes are taken inside the callback, so the next pass finds nothing.
        if (owner->buffer && owner->received < MESSAGE_SIZE) {
            // Asks only for what is missing and stores it behind what has come: after 40 of 64
            // bytes the next call asks for 24 at offset 40. The call puts the number really
            // received back into size.
            NMUInt32 size = NMUInt32(MESSAGE_SIZE - owner->received);
            NMFlags flags;
            if (ProtocolReceive(endpoint, owner->buffer + owner->received, &size, &flags) == 0) {
                owner->received += size;
            }
        }
        break;
    default: break;
    }
}

// A listener and some clients through the manager, each client accepted; torn down with the manager.
struct manager_connections {
    owner_state listener_owner, client_owner;
    PConfigRef listener_config = nullptr, client_config = nullptr;
    PEndpointRef listener = nullptr;
    std::vector<PEndpointRef> clients;

    // False at any step leaves a half-open set behind, which the destructor then takes down.
    bool open(int clients_wanted)
    {
        InitUber();
        listener_config = loopback_config(0);
        if (!listener_config) return false;
        if (ProtocolOpenEndpoint(listener_config, owner_callback, &listener_owner, &listener, kOpenNone)) return false;
        tcp_endpoint_test_state state;
        // The listener was opened on port 0, so the port it really got has to be read back before
        // a client can be pointed at it.
        get_tcp_endpoint_test_state(listener->module, &state);
        client_config = loopback_config(state.port);
        for (int i = 0; i < clients_wanted; i++) {
            PEndpointRef client = nullptr;
            if (ProtocolOpenEndpoint(client_config, owner_callback, &client_owner, &client, kOpenActive)) return false;
            clients.push_back(client);
        }
        // Idling the listener is what lets it take the waiting clients. The limit turns a
        // connection that never completes into a failure instead of a hang.
        for (int i = 0; i < 1000 && int(listener_owner.accepted.size()) < clients_wanted; i++) ProtocolIdle(listener);
        return int(listener_owner.accepted.size()) == clients_wanted;
    }

    ~manager_connections()
    {
        // The manager ends first, while the configurations and both owners still exist; the
        // owners, being members, are destroyed only after this body.
        EndUber();
        ProtocolDisposeConfig(listener_config);
        ProtocolDisposeConfig(client_config);
    }
};

// Sends a message and idles the far side until its owner has taken it.
bool carry_message(PEndpointRef from, PEndpointRef to, owner_state *to_owner, char *buffer)
{
    if (ProtocolSend(from, buffer, MESSAGE_SIZE, kNMBlocking) != NMSInt32(MESSAGE_SIZE)) return false;
    // Set only for the length of this call: the callback takes no bytes while the pointer is null,
    // and the buffer lives on the caller's stack, so the pointer must not outlast the message.
    to_owner->buffer = buffer;
    to_owner->received = 0;
    for (int i = 0; i < 100000 && to_owner->received < MESSAGE_SIZE; i++) ProtocolIdle(to);
    to_owner->buffer = nullptr;
    return to_owner->received == MESSAGE_SIZE;
}

void BM_net_module_ping_pong(benchmark::State &state)
{
    manager_connections connections;
    if (!connections.open(1)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    PEndpointRef client = connections.clients[0];
    PEndpointRef accepted = connections.listener_owner.accepted[0];
    char buffer[MESSAGE_SIZE] = {};
    for (auto _ : state) {
        // The owner passed must be that of the receiving end: the accepted endpoint reports to the
        // listener's owner, the client to its own.
        if (!carry_message(client, accepted, &connections.listener_owner, buffer)
            || !carry_message(accepted, client, &connections.client_owner, buffer)) {
            state.SkipWithError("a message was lost");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_net_module_ping_pong);

// Two plain connected sockets on 127.0.0.1, blocking, with default options.
struct raw_pair {
    // -1 marks a descriptor not opened yet, so the destructor closes just those that were, however
    // far open() got.
    int listener = -1, client = -1, accepted = -1;
    bool open()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // Binding to port 0 lets the system choose; the last call writes the chosen port into the
        // address that the client connects to.
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0
            || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return false;
        }
        client = socket(AF_INET, SOCK_STREAM, 0);
        // The system completes the connection from the listener's queue, so this returns before
        // accept is called and one thread can do both.
        if (connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) return false;
        accepted = accept(listener, nullptr, nullptr);
        return accepted >= 0;
    }
    ~raw_pair()
    {
        for (int descriptor : {listener, client, accepted}) {
            if (descriptor >= 0) close(descriptor);
        }
    }
};

bool raw_message(int from, int to, char *buffer)
{
    if (send(from, buffer, MESSAGE_SIZE, MSG_NOSIGNAL) != ssize_t(MESSAGE_SIZE)) return false;
    size_t received = 0;
    while (received < MESSAGE_SIZE) {
        // TCP may deliver a message in pieces, so reading goes on until all 64 bytes are in. Zero
        // means the other end closed, a negative count an error.
        ssize_t count = recv(to, buffer + received, MESSAGE_SIZE - received, 0);
        if (count <= 0) return false;
        received += size_t(count);
    }
    return true;
}

void BM_raw_tcp_ping_pong_baseline(benchmark::State &state)
{
    raw_pair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    char buffer[MESSAGE_SIZE] = {};
    for (auto _ : state) {
        if (!raw_message(pair.client, pair.accepted, buffer) || !raw_message(pair.accepted, pair.client, buffer)) {
            state.SkipWithError("a message was lost");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_raw_tcp_ping_pong_baseline);

BENCHMARK_RATIO("BM_net_module_ping_pong", "BM_raw_tcp_ping_pong_baseline");

// 8 clients and the 8 endpoints that accepted them: 16 open endpoints (and their listener), nothing to read.
void BM_net_module_idle_16_endpoints(benchmark::State &state)
{
    manager_connections connections;
    if (!connections.open(ENDPOINT_PAIRS)) {
        state.SkipWithError("no loopback connections");
        return;
    }
    // Every socket has reported itself writable once, so nothing is left to do.
    for (int i = 0; i < 10; i++) ProtocolIdle(connections.listener);
    PEndpointRef endpoint = connections.clients[0];
    // A single idle per iteration, to be compared with a single poll call.
    for (auto _ : state) benchmark::DoNotOptimize(ProtocolIdle(endpoint));
}
BENCHMARK(BM_net_module_idle_16_endpoints);

void BM_poll_16_sockets_baseline(benchmark::State &state)
{
    // On an early return the pairs not yet opened still hold -1, so their destructors close
    // nothing.
    raw_pair pairs[ENDPOINT_PAIRS];
    std::vector<pollfd> descriptors;
    for (raw_pair &pair : pairs) {
        if (!pair.open()) {
            state.SkipWithError("no loopback connections");
            return;
        }
        // Both ends of each of the 8 pairs make 16 entries; the listeners are left out.
        descriptors.push_back({pair.client, POLLIN | POLLPRI, 0});
        descriptors.push_back({pair.accepted, POLLIN | POLLPRI, 0});
    }
    // A timeout of 0 makes poll return at once. Nothing was ever sent on these sockets, so the
    // cost is that of looking them over.
    for (auto _ : state) benchmark::DoNotOptimize(poll(descriptors.data(), nfds_t(descriptors.size()), 0));
}
BENCHMARK(BM_poll_16_sockets_baseline);

BENCHMARK_RATIO("BM_net_module_idle_16_endpoints", "BM_poll_16_sockets_baseline");

} // namespace
