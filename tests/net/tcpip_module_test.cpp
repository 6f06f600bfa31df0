// tcpip_module_test.cpp: the TCP/IP module on 127.0.0.1: opening in both modes, the port exchange, bytes both
// ways, refused and silent hosts, addresses, rejects, a peer that dies, and the fault seam.

#include "net/tcpip_module.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net/net_fixture.h"

using namespace vesk;
using vesk::test::endpoint_events;
using vesk::test::raw_socket;

namespace {

// Adds two helpers to the shared fixture. connect_pair opens a listener and a client in this one
// process and hands back both ends of the connection, and receive_stream polls one end until
// enough bytes are in. Both ends are driven from the test's own thread, so a test has to idle an
// endpoint before it can expect an arrival on it.
class tcpip_module : public test::net_fixture {
protected:
    // The event records are made before any endpoint is opened, so they are set even when a step
    // fails. The endpoint pointers stay null in that case, which is why the tests assert on
    // accepted before they use the pair.
    struct connected_pair {
        PEndpointRef listener = nullptr;
        PEndpointRef client = nullptr;
        PEndpointRef accepted = nullptr;
        endpoint_events *listener_events = nullptr;
        endpoint_events *client_events = nullptr;
        endpoint_events *accepted_events = nullptr;
    };

    // A listener and a client of the mode, the client's connection accepted while its open waited.
    connected_pair connect_pair(int32_t mode)
    {
        connected_pair pair;
        pair.listener_events = &new_events();
        pair.client_events = &new_events();
        pair.accepted_events = &new_events();
        // Hooked up before the listener opens, because the connection can be accepted inside
        // open_client, before control comes back here.
        pair.listener_events->accepted_events = pair.accepted_events;
        uint16_t port = 0;
        pair.listener = open_listener(mode, pair.listener_events, &port);
        EXPECT_NE(pair.listener, nullptr);
        // An EXPECT does not stop the helper, and an ASSERT cannot be used in a function that
        // returns a value, so a failed listener leaves by this return.
        if (!pair.listener) return pair;
        EXPECT_EQ(open_client(mode, "127.0.0.1", port, pair.client_events, &pair.client), 0);
        // The accept may already have happened while the client was opening; the listener is idled
        // here if it has not.
        if (pair.listener_events->accepted.empty()) {
            idle_until(pair.listener, [&] { return !pair.listener_events->accepted.empty(); });
        }
        EXPECT_EQ(pair.listener_events->accepted.size(), 1u);
        if (!pair.listener_events->accepted.empty()) pair.accepted = pair.listener_events->accepted[0];
        return pair;
    }

    // Receives until count bytes have come or the idles run out.
    std::string receive_stream(PEndpointRef endpoint, size_t count, int32_t idles = 5000)
    {
        std::string received;
        // A pass either takes bytes or idles and sleeps 100 microseconds, so the default 5000
        // passes give a silent endpoint at least half a second. Passes that deliver bytes count
        // against the limit too, so a caller expecting many small receives must ask for more.
        for (int32_t i = 0; i < idles && received.size() < count; i++) {
            char buffer[4096];
            // Asks for no more than is still missing, so bytes past count stay in the endpoint for
            // the next call. With count 5 and 3 bytes in hand it asks for 2.
            NMUInt32 size = NMUInt32(std::min(sizeof(buffer), count - received.size()));
            NMFlags flags = 0;
            // size goes in as the room in the buffer and comes back as the number of bytes stored,
            // so it is set again on each pass.
            if (ProtocolReceive(endpoint, buffer, &size, &flags) == 0) {
                received.append(buffer, size);
            } else {
                ProtocolIdle(endpoint);
                usleep(100);
            }
        }
        return received;
    }
};

std::string pattern_bytes(size_t count)
{
    std::string bytes(count, 0);
    // The i / 251 term keeps the bytes from repeating every 256, so a lost or moved block shows up
    // in a comparison. Byte 0 is 0 and byte 1 is 7, while byte 256 is (1792 + 1) & 0xFF = 1, not 0
    // again.
    for (size_t i = 0; i < count; i++) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST_F(tcpip_module, stream_mode_carries_the_callers_bytes_first_both_ways)
{
    connected_pair pair = connect_pair(2);
    ASSERT_NE(pair.accepted, nullptr);
    // The accept has to be the first event the accepted endpoint's owner hears, ahead of any data.
    EXPECT_EQ(pair.accepted_events->heard.front().code, kNMAcceptComplete);
    EXPECT_EQ(test::endpoint_state(pair.client).datagram_port, 0) << "no datagram socket in mode 2";

    EXPECT_EQ(ProtocolSend(pair.client, "hello", 5, kNMBlocking), 5);
    // The data event is awaited before the read, so the test covers the notification as well as
    // the bytes.
    ASSERT_TRUE(idle_until(pair.accepted, [&] { return pair.accepted_events->count(kNMStreamData) > 0; }));
    EXPECT_EQ(receive_stream(pair.accepted, 5), "hello");
    EXPECT_EQ(ProtocolSend(pair.accepted, "back", 4, kNMBlocking), 4);
    EXPECT_EQ(receive_stream(pair.client, 4), "back");
}

TEST_F(tcpip_module, mode_3_exchanges_udp_ports_then_carries_datagrams_both_ways)
{
    connected_pair pair = connect_pair(3);
    ASSERT_NE(pair.accepted, nullptr);
    // Each side learns the other's port from its own stream, so one side may be ready while the
    // other still waits; the datagram checks need both.
    auto ports_known = [&] {
        return !test::endpoint_state(pair.client).remote_datagram_port_pending
            && !test::endpoint_state(pair.accepted).remote_datagram_port_pending;
    };
    ASSERT_TRUE(idle_until(pair.client, ports_known));
    tcp_endpoint_test_state client = test::endpoint_state(pair.client);
    tcp_endpoint_test_state accepted = test::endpoint_state(pair.accepted);
    // The comparison is crosswise: what one side holds as the remote port must be the port the
    // other side has bound.
    EXPECT_EQ(client.remote_datagram_port, accepted.datagram_port);
    EXPECT_EQ(accepted.remote_datagram_port, client.datagram_port);
    EXPECT_EQ(client.valid_endpoints, 3);
    EXPECT_EQ(accepted.valid_endpoints, 3);

    // A packet send answers 0 for success, unlike ProtocolSend, which answers the number of bytes
    // taken.
    ASSERT_EQ(ProtocolSendPacket(pair.client, "ping", 4, 0), 0);
    ASSERT_TRUE(idle_until(pair.accepted, [&] { return pair.accepted_events->count(kNMDatagramData) > 0; }));
    char buffer[16] = {};
    NMUInt32 size = sizeof(buffer);
    // Starts at 1 so that the later check for 0 shows that the receive wrote the flags.
    NMFlags flags = 1;
    ASSERT_EQ(ProtocolReceivePacket(pair.accepted, buffer, &size, &flags), 0);
    EXPECT_EQ(std::string(buffer, size), "ping");
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(ProtocolSendPacket(pair.accepted, "pong!", 5, 0), 0);
    ASSERT_TRUE(idle_until(pair.client, [&] { return pair.client_events->count(kNMDatagramData) > 0; }));
    // The first receive left size at 4. Without this reset the call would be offered too little
    // room for the five bytes of the reply.
    size = sizeof(buffer);
    ASSERT_EQ(ProtocolReceivePacket(pair.client, buffer, &size, &flags), 0);
    EXPECT_EQ(std::string(buffer, size), "pong!");

    // The port bytes never reach the owners: their first stream bytes are the other side's own.
    EXPECT_EQ(ProtocolSend(pair.client, "abc", 3, kNMBlocking), 3);
    EXPECT_EQ(receive_stream(pair.accepted, 3), "abc");
    EXPECT_EQ(ProtocolSend(pair.accepted, "xyz", 3, kNMBlocking), 3);
    EXPECT_EQ(receive_stream(pair.client, 3), "xyz");
}

TEST_F(tcpip_module, a_peer_port_arriving_a_byte_at_a_time_is_assembled)
{
    endpoint_events &listener_events = new_events();
    endpoint_events &accepted_events = new_events();
    listener_events.accepted_events = &accepted_events;
    uint16_t port = 0;
    PEndpointRef listener = open_listener(3, &listener_events, &port);
    ASSERT_NE(listener, nullptr);
    // The peer is a plain socket and not a module client, so the test itself decides when each
    // byte of the port goes out.
    raw_socket peer;
    ASSERT_TRUE(peer.connect_loopback(port));
    ASSERT_TRUE(idle_until(listener, [&] { return !listener_events.accepted.empty(); }));
    PEndpointRef accepted = listener_events.accepted[0];

    // The high byte goes first: 0x9C then 0x41 make 0x9C41, which is 156 * 256 + 65 = 40001.
    const uint8_t first = 0x9C, second = 0x41;
    ASSERT_EQ(send(peer.descriptor, &first, 1, 0), 1);
    // Fifty idles with 200 microsecond sleeps give the lone byte at least 10 ms to arrive and be
    // read. The port must still be pending afterwards, as half of it is not a port.
    for (int i = 0; i < 50; i++) {
        ProtocolIdle(accepted);
        usleep(200);
    }
    EXPECT_TRUE(test::endpoint_state(accepted).remote_datagram_port_pending);
    ASSERT_EQ(send(peer.descriptor, &second, 1, 0), 1);
    ASSERT_TRUE(idle_until(accepted, [&] { return !test::endpoint_state(accepted).remote_datagram_port_pending; }));
    EXPECT_EQ(test::endpoint_state(accepted).remote_datagram_port, (first << 8) | second);
    // The module consumes the port bytes itself: the owner hears no data event for them, and the
    // short first read is not taken for the end of the connection.
    EXPECT_EQ(accepted_events.count(kNMStreamData), 0);
    EXPECT_EQ(accepted_events.count(kNMEndpointDied), 0);
}

TEST_F(tcpip_module, a_refused_port_fails_the_open_at_once)
{
    // Bound but not listening: the port is held, and a connection to it is refused.
    raw_socket closed_port;
    ASSERT_TRUE(closed_port.bind_loopback());
    set_net_clock(test::test_clock);
    // Both modes are tried, since mode 3 has a datagram port besides its stream. After a failure
    // the caller's pointer must be null and neither endpoint count may show anything left behind.
    for (int32_t mode : {2, 3}) {
        endpoint_events &events = new_events();
        PEndpointRef client = nullptr;
        EXPECT_EQ(open_client(mode, "127.0.0.1", closed_port.port(), &events, &client), kNMOpenFailedErr) << mode;
        EXPECT_EQ(client, nullptr);
        EXPECT_EQ(count_endpoints_of_type(kTCPIPProtocol), 0);
        EXPECT_EQ(count_tcp_endpoints(), 0);
    }
    EXPECT_EQ(test::test_clock_now(), 0u) << "failed before any time passed";
}

TEST_F(tcpip_module, a_silent_host_fails_the_open_once_the_clock_passes_30_seconds)
{
    // A listener whose backlog is full and that never accepts leaves further connections unanswered.
    raw_socket silent;
    ASSERT_TRUE(silent.bind_loopback());
    ASSERT_EQ(listen(silent.descriptor, 0), 0);
    std::vector<std::unique_ptr<raw_socket>> fillers;
    bool stalled = false;
    // How many connections a backlog of 0 still takes is up to the system, so fillers are added
    // until one stalls, with 16 as the limit.
    for (int i = 0; i < 16 && !stalled; i++) {
        auto filler = std::make_unique<raw_socket>();
        // Set before connecting, because the filler that gets no answer would otherwise block the
        // test inside connect.
        SetNonBlockingMode(filler->descriptor);
        filler->connect_loopback(silent.port());
        pollfd descriptor = {filler->descriptor, POLLOUT, 0};
        // A finished loopback connect makes the socket writable at once, so a poll that runs out
        // its 200 ms means that this connection went unanswered.
        stalled = poll(&descriptor, 1, 200) == 0;
        fillers.push_back(std::move(filler));
    }
    ASSERT_TRUE(stalled) << "the silent listener's backlog never filled";
    // The last filler is the unanswered one and is let go. Those before it stay in the vector to
    // the end of the test, which keeps the backlog full while the module tries to connect.
    fillers.pop_back();

    set_net_clock(test::test_clock);
    endpoint_events &events = new_events();
    // Each idle during the open moves the test clock by 1000, so the 30 seconds pass in about
    // thirty idles with no real waiting.
    events.clock_step_per_open_idle = 1000;
    PEndpointRef client = nullptr;
    EXPECT_EQ(open_client(2, "127.0.0.1", silent.port(), &events, &client), kNMOpenFailedErr);
    EXPECT_GT(test::test_clock_now(), OPEN_TIME_LIMIT);
    // The bound leaves room for two steps of 1000 past the limit, since the clock moves in whole
    // steps and cannot land just behind it.
    EXPECT_LE(test::test_clock_now(), OPEN_TIME_LIMIT + 2000);
    EXPECT_EQ(count_tcp_endpoints(), 0);
}

TEST_F(tcpip_module, addresses)
{
    struct row {
        const char *text;
        bool parsed;
        uint32_t host;
        uint16_t port;
    };
    const row rows[] = {
        {"127.1.2.3:4000", true, 0x7F010203, 4000},
        {"127.168.1.5", true, 0x7FA80105, 4955},
        {"127.0.0.1:65535", true, 0x7F000001, 65535},
        {"127.2.3.255:1", true, 0x7F0203FF, 1},
        {"127.2.3.4.5", false, 0, 0},
        {"127.2a.3.4", false, 0, 0},
        {"127.2.3.300", false, 0, 0},
        {"127.2.3.256", false, 0, 0},
        {"127.2.3.4:0", false, 0, 0},
        {"127.2.3.4:65536", false, 0, 0},
        {"127.2.3.4:", false, 0, 0},
        {"127.2.3.4:80x", false, 0, 0},
        {"127.2.3.4:-80", false, 0, 0},
        {"127.2.3.4:0000080", false, 0, 0},
        {"127.2.3.4.", false, 0, 0},
    };
    for (const row &r : rows) {
        uint32_t host = 0;
        uint16_t port = 0;
        EXPECT_EQ(lookup_machine(r.text, 4955, &host, &port), r.parsed) << r.text;
        // The outputs are compared for accepted addresses alone; the test asks nothing of them
        // after a refusal.
        if (r.parsed) {
            EXPECT_EQ(host, r.host) << r.text;
            EXPECT_EQ(port, r.port) << r.text;
        }
    }
    uint32_t host = 0;
    uint16_t port = 0;
    bool is_name = false;
    // Names under .invalid are reserved never to resolve, so this goes to parse_machine_address,
    // which splits off the port and reports that the rest is a name. The host is not checked here.
    ASSERT_TRUE(parse_machine_address("game.invalid:4000", 4955, &host, &port, &is_name));
    EXPECT_TRUE(is_name);
    EXPECT_EQ(port, 4000);
    EXPECT_FALSE(parse_machine_address("game.invalid:x", 4955, &host, &port, &is_name));

    // An open with a malformed address fails before any socket is made.
    for (const char *text : {"127.2.3.4.5", "127.2a.3.4", "127.2.3.300", "127.2.3.4:0"}) {
        endpoint_events &events = new_events();
        PEndpointRef client = nullptr;
        // A bad address has its own error, apart from the kNMOpenFailedErr of a refused or silent
        // host, and the owner hears no event for it.
        EXPECT_EQ(open_client(2, text, 4000, &events, &client), kNMAddressNotFound) << text;
        EXPECT_TRUE(events.heard.empty()) << text;
    }
    EXPECT_EQ(count_tcp_endpoints(), 0);
}

TEST_F(tcpip_module, a_rejected_connection_reads_as_a_reset)
{
    endpoint_events &listener_events = new_events();
    listener_events.reject_requests = true;
    uint16_t port = 0;
    PEndpointRef listener = open_listener(2, &listener_events, &port);
    ASSERT_NE(listener, nullptr);
    raw_socket peer;
    ASSERT_TRUE(peer.connect_loopback(port));
    ASSERT_TRUE(idle_until(listener, [&] { return listener_events.count(kNMConnectRequest) > 0; }));
    EXPECT_TRUE(listener_events.accepted.empty());
    // The one endpoint left is the listener itself; the rejected connection must not stay behind
    // as a second.
    EXPECT_EQ(count_tcp_endpoints(), 1);

    pollfd descriptor = {peer.descriptor, POLLIN, 0};
    ASSERT_EQ(poll(&descriptor, 1, 5000), 1);
    char byte;
    // Either 0 or an error passes here, because this read alone does not have to tell an orderly
    // end from a reset. The send below makes the distinction.
    EXPECT_LE(recv(peer.descriptor, &byte, 1, 0), 0);
    // A connection only shut down would still take bytes; a reset one refuses them.
    errno = 0;
    // Without MSG_NOSIGNAL a write to a broken connection raises SIGPIPE, which would end the
    // whole test process. The error may be EPIPE instead of ECONNRESET, since the read above can
    // already have collected the reset.
    EXPECT_LT(send(peer.descriptor, "x", 1, MSG_NOSIGNAL), 0);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << strerror(errno);
    // Nothing more is pending.
    for (int i = 0; i < 20; i++) ProtocolIdle(listener);
    EXPECT_EQ(listener_events.count(kNMConnectRequest), 1);
}

TEST_F(tcpip_module, a_peer_killed_mid_stream_dies_once)
{
    endpoint_events &listener_events = new_events();
    endpoint_events &accepted_events = new_events();
    listener_events.accepted_events = &accepted_events;
    uint16_t port = 0;
    PEndpointRef listener = open_listener(2, &listener_events, &port);
    ASSERT_NE(listener, nullptr);
    raw_socket peer;
    ASSERT_TRUE(peer.connect_loopback(port));
    ASSERT_TRUE(idle_until(listener, [&] { return !listener_events.accepted.empty(); }));
    PEndpointRef accepted = listener_events.accepted[0];

    // The fork duplicates the peer's descriptor. Once the parent closes its own copy, killing the
    // child is what ends the connection, with no shutdown by the program.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child holds the only other copy of the socket; its watchdog ends it if the parent never does.
        alarm(20);
        send(peer.descriptor, "partial", 7, 0);
        // The child must not return from here, or it would go on to run the rest of the tests as a
        // second copy of the program.
        for (;;) pause();
    }
    close(peer.descriptor);
    // A closed descriptor number can be handed out again, so peer must not keep the old one.
    peer.descriptor = -1;
    // Reading the seven bytes first proves that the child has sent them before it is killed.
    EXPECT_EQ(receive_stream(accepted, 7), "partial");
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child and makes sure it is gone, with its sockets closed, before the test waits
    // for the death event.
    EXPECT_EQ(waitpid(child, &status, 0), child);

    ASSERT_TRUE(idle_until(accepted, [&] { return accepted_events.count(kNMEndpointDied) > 0; }));
    // Further idles give a repeated report its chance to appear; the count must stay at 1.
    for (int i = 0; i < 50; i++) ProtocolIdle(listener);
    EXPECT_EQ(accepted_events.count(kNMEndpointDied), 1);
    char buffer[8];
    NMUInt32 size = sizeof(buffer);
    NMFlags flags;
    EXPECT_EQ(ProtocolReceive(accepted, buffer, &size, &flags), kNMNoDataErr);
    // A dead endpoint still has to be closed by its owner, and that close completes with its own
    // event.
    EXPECT_EQ(ProtocolCloseEndpoint(accepted, false), 0);
    EXPECT_EQ(accepted_events.count(kNMCloseComplete), 1);
}

TEST_F(tcpip_module, the_fault_seam_splits_sends_and_receives_without_reordering)
{
    connected_pair pair = connect_pair(3);
    ASSERT_NE(pair.accepted, nullptr);
    // The first field caps the bytes one send takes, the second makes receives come a byte at a
    // time, and the third is a delay by the clock, unused here.
    net_fault_seam seam = {3, true, 0};
    set_net_fault_seam(&seam);

    const std::string bytes = pattern_bytes(2000);
    EXPECT_EQ(ProtocolSend(pair.client, bytes.data(), 10, 0), 3) << "one send takes at most 3 bytes";
    // Carries on at offset 3, where the short send stopped. The remaining 1997 bytes are 665
    // pieces of 3 and one of 2, so this one blocking call needs at least 666 sends underneath.
    EXPECT_EQ(ProtocolSend(pair.client, bytes.data() + 3, NMUInt32(bytes.size() - 3), kNMBlocking),
        NMSInt32(bytes.size() - 3));
    ASSERT_TRUE(idle_until(pair.accepted, [&] { return pair.accepted_events->count(kNMStreamData) > 0; }));
    char byte[4];
    NMUInt32 size = sizeof(byte);
    NMFlags flags;
    ASSERT_EQ(ProtocolReceive(pair.accepted, byte, &size, &flags), 0);
    EXPECT_EQ(size, 1u) << "receives come a byte at a time";
    std::string received(byte, 1);
    // At a byte per receive the other 1999 bytes need at least 1999 passes, besides those spent
    // idling, hence 20000 in place of the default.
    received += receive_stream(pair.accepted, bytes.size() - 1, 20000);
    EXPECT_EQ(received, bytes);
}

TEST_F(tcpip_module, the_fault_seam_holds_received_bytes_back_by_the_clock)
{
    connected_pair pair = connect_pair(2);
    ASSERT_NE(pair.accepted, nullptr);
    set_net_clock(test::test_clock);
    // With a delay of 500, "early" is read off the socket at 1000 and falls due at 1500, and
    // "late" is read at 1250 and falls due at 1750. The clock moves only where the test moves it,
    // so each check sits at an exact time.
    test::test_clock_now() = 1000;
    net_fault_seam seam = {0, false, 500};
    set_net_fault_seam(&seam);

    EXPECT_EQ(ProtocolSend(pair.client, "early", 5, kNMBlocking), 5);
    // These idles run while the clock stands still, so the bytes reach the module and are stamped
    // with the current time before the next step.
    for (int i = 0; i < 50; i++) {
        ProtocolIdle(pair.accepted);
        usleep(200);
    }
    test::test_clock_now() += 250;
    EXPECT_EQ(ProtocolSend(pair.client, "late", 4, kNMBlocking), 4);
    for (int i = 0; i < 50; i++) {
        ProtocolIdle(pair.accepted);
        usleep(200);
    }
    EXPECT_EQ(pair.accepted_events->count(kNMStreamData), 0);
    char buffer[16];
    NMUInt32 size = sizeof(buffer);
    NMFlags flags;
    // A direct receive must not get round the delay: at 1250 the bytes are held, yet the answer is
    // that there is no data.
    EXPECT_EQ(ProtocolReceive(pair.accepted, buffer, &size, &flags), kNMNoDataErr);

    test::test_clock_now() += 250;
    ProtocolIdle(pair.accepted);
    EXPECT_GT(pair.accepted_events->count(kNMStreamData), 0);
    size = sizeof(buffer);
    ASSERT_EQ(ProtocolReceive(pair.accepted, buffer, &size, &flags), 0);
    EXPECT_EQ(std::string(buffer, size), "early") << "the later bytes are not yet due";
    size = sizeof(buffer);
    EXPECT_EQ(ProtocolReceive(pair.accepted, buffer, &size, &flags), kNMNoDataErr);
    test::test_clock_now() += 250;
    size = sizeof(buffer);
    ASSERT_EQ(ProtocolReceive(pair.accepted, buffer, &size, &flags), 0);
    EXPECT_EQ(std::string(buffer, size), "late");

    // The end of the stream waits behind the held bytes too.
    EXPECT_EQ(ProtocolSend(pair.client, "last", 4, kNMBlocking), 4);
    // The close follows the send at once, at 1750, so both the last bytes and the end of the
    // stream are held until 2250.
    EXPECT_EQ(ProtocolCloseEndpoint(pair.client, true), 0);
    for (int i = 0; i < 50; i++) {
        ProtocolIdle(pair.accepted);
        usleep(200);
    }
    EXPECT_EQ(pair.accepted_events->count(kNMEndpointDied), 0);
    test::test_clock_now() += 500;
    size = sizeof(buffer);
    ASSERT_EQ(ProtocolReceive(pair.accepted, buffer, &size, &flags), 0);
    EXPECT_EQ(std::string(buffer, size), "last");
    // The death is reported once the held bytes have been read, so the owner loses nothing that
    // was sent before the close.
    ProtocolIdle(pair.accepted);
    EXPECT_EQ(pair.accepted_events->count(kNMEndpointDied), 1);
}

// A blocking send longer than the socket buffers returns only once all of it has gone; a thread reads the far side
// late, and a watchdog ends it.
TEST_F(tcpip_module, a_blocking_send_returns_when_every_byte_has_gone)
{
    raw_socket listener;
    ASSERT_TRUE(listener.bind_loopback());
    ASSERT_EQ(listen(listener.descriptor, 1), 0);
    const uint16_t port = listener.port();
    // More than the loopback buffers of both sides hold, so the send has to wait for the reader.
    constexpr size_t total = 24 << 20;
    std::atomic<bool> stop{false};
    std::atomic<size_t> read_so_far{0};
    // The thread uses the listener, the flags and the total by reference. They are declared before
    // the future, whose destructor waits for the thread, so they outlive it even if an ASSERT
    // leaves the test early.
    auto reader = std::async(std::launch::async, [&] {
        pollfd waiting = {listener.descriptor, POLLIN, 0};
        if (poll(&waiting, 1, 10000) != 1) return std::string();
        int descriptor = accept(listener.descriptor, nullptr, nullptr);
        // The delay lets the sender fill the buffers and come to a halt before anything is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string received;
        char buffer[65536];
        // Bounded by its own clock as well as by the test's stop.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop && received.size() < total && std::chrono::steady_clock::now() < deadline) {
            pollfd readable = {descriptor, POLLIN, 0};
            // Waits in slices of 100 ms, so that stop and the deadline are noticed even when no
            // bytes come.
            if (poll(&readable, 1, 100) != 1) continue;
            ssize_t count = recv(descriptor, buffer, sizeof(buffer), 0);
            // Both the end of the stream and an error end the loop; the short result then fails
            // the size check in the test.
            if (count <= 0) break;
            received.append(buffer, size_t(count));
            read_so_far = received.size();
        }
        close(descriptor);
        return received;
    });

    endpoint_events &events = new_events();
    PEndpointRef client = nullptr;
    ASSERT_EQ(open_client(2, "127.0.0.1", port, &events, &client), 0);
    const std::string bytes = pattern_bytes(total);
    EXPECT_EQ(ProtocolSend(client, bytes.data(), NMUInt32(total), kNMBlocking), NMSInt32(total));
    EXPECT_GT(read_so_far, 0u) << "the send waited for the reader";
    // After 30 seconds the reader is told to stop, so the get below cannot hang on a transfer that
    // stalled.
    if (reader.wait_for(std::chrono::seconds(30)) != std::future_status::ready) stop = true;
    std::string received = reader.get();
    EXPECT_EQ(received.size(), total);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 24 MiB strings on a failure.
    EXPECT_TRUE(received == bytes);

    // Without the flag a send takes what the socket takes at once: here a peer that never reads.
    raw_socket deaf;
    ASSERT_TRUE(deaf.bind_loopback());
    ASSERT_EQ(listen(deaf.descriptor, 1), 0);
    PEndpointRef deaf_client = nullptr;
    ASSERT_EQ(open_client(2, "127.0.0.1", deaf.port(), &new_events(), &deaf_client), 0);
    // Starts at the full size so that the loop is entered. It ends at the first send that takes
    // less than it was offered, or after 64 full ones.
    NMSInt32 taken = NMSInt32(total);
    for (int i = 0; i < 64 && taken == NMSInt32(total); i++) {
        taken = ProtocolSend(deaf_client, bytes.data(), NMUInt32(total), 0);
    }
    EXPECT_GE(taken, 0);
    EXPECT_LT(taken, NMSInt32(total)) << "the buffers filled";
    // A full socket is not an error for a send without the flag: it answers 0 bytes taken.
    EXPECT_EQ(ProtocolSend(deaf_client, bytes.data(), NMUInt32(total), 0), 0) << "and take nothing more";
}
