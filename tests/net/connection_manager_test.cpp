// connection_manager_test.cpp: the session's connections on 127.0.0.1: the limit and the gate, reuse of freed
// contexts, sends on closing connections, a connection that overflows its queue, a client's lost host, and the
// configuration for a host and port.

#include "net/connection_manager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "net/net_session.h"
#include "net/session_sides.h"

using namespace vesk;
using vesk::test::raw_socket;

namespace {

// A session record with its queues, as hosting or joining leaves it, without the handshake.
struct session_record {
    // Both records start zeroed because the destructor passes the queues of all slots to
    // free_circular_queue, including those that a client record never allocates.
    net_game_data game = {};
    server_data server = {};

    // Both sides get the three client queues. A host also gets two queues for each player slot and
    // a link from the game to its server data; a client returns before that.
    explicit session_record(bool host)
    {
        EXPECT_TRUE(allocate_circular_queue("client incoming", &game.incoming_buffer, SESSION_QUEUE_SIZE));
        EXPECT_TRUE(allocate_circular_queue("client outgoing", &game.outgoing_buffer, SESSION_QUEUE_SIZE));
        EXPECT_TRUE(allocate_circular_queue("client status", &game.status_buffer, SESSION_QUEUE_SIZE));
        game.state = _net_initialized;
        if (!host) return;
        for (int i = 0; i < MAXIMUM_NETWORK_PLAYERS; i++) {
            server_net_player_data *slot = &server.server_players[i];
            // Ids start at 0, so a zeroed slot would look as if it belonged to the first player.
            // NONE marks it as free.
            slot->player_id = NONE;
            EXPECT_TRUE(allocate_circular_queue("s incoming", &slot->incoming_buffer, SESSION_QUEUE_SIZE));
            EXPECT_TRUE(allocate_circular_queue("s outgoing", &slot->outgoing_buffer, SESSION_QUEUE_SIZE));
        }
        // The game now points into this same object, so a record must stay where it was made; the
        // fixture keeps its host on the heap for that.
        game.server = &server;
    }
    ~session_record()
    {
        free_circular_queue(&game.incoming_buffer);
        free_circular_queue(&game.outgoing_buffer);
        free_circular_queue(&game.status_buffer);
        for (server_net_player_data &slot : server.server_players) {
            free_circular_queue(&slot.incoming_buffer);
            free_circular_queue(&slot.outgoing_buffer);
        }
    }
};

class connection_manager : public test::net_fixture {
protected:
    void SetUp() override
    {
        test::net_fixture::SetUp();
        initialize_connection_manager();
    }
    void TearDown() override
    {
        // Whatever a test left open closes before the records it points to go.
        if (host_) {
            for (int16_t i = 0; i < get_client_context_data_count(); i++) {
                const client_context_data *context = get_client_context(i);
                // Contexts stay in the range after they are freed, so those without the used flag
                // or an endpoint are passed over.
                if ((context->flags & _context_used_flag) && context->endpoint)
                    close_connection(context->endpoint, false);
            }
            if (host_->server.listening_endpoint) close_connection(host_->server.listening_endpoint, false);
            // Closing may take further idle passes to complete. The loop waits until the listener
            // is gone from the record and no context is in use, but gives up after 200 passes so
            // that a stuck close cannot hang the run.
            for (int i = 0; i < 200 && (host_->server.listening_endpoint || used_contexts() > 0); i++) {
                idle_endpoints(&host_->game);
                ProtocolIdle(nullptr);
                usleep(200);
            }
        }
        // The records stay until the module layer has gone, since its last closes still call back into them.
        test::net_fixture::TearDown();
        // Endpoints and contexts refer to this record, so it is freed after the base fixture has
        // shut the module down. The manager is then set up anew for the next test.
        host_.reset();
        initialize_connection_manager();
    }

    // Opens a listener on port 0, which lets the system pick a free port, and reads the chosen one
    // back for the peers to connect to. The record is made first because the endpoint is opened
    // with a pointer to its game.
    PEndpointRef start_host(int16_t maximum_players, uint16_t *port)
    {
        host_ = std::make_unique<session_record>(true);
        // Set before the listener opens, so the limit already holds when the first request
        // arrives.
        set_game_maximum_players(maximum_players);
        // Starts as a failure value, so success has to be written by the call.
        int16_t error = -1;
        PEndpointRef listener = open_connection(&host_->game, make_config(2, "127.0.0.1", 0), kOpenListen, &error);
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(allow_connection_status());
        host_->server.listening_endpoint = listener;
        host_->server.listening_endpoint_valid = listener != nullptr;
        if (listener) *port = test::endpoint_port(listener);
        return listener;
    }

    // Idles the host until the condition holds; bounded.
    template <typename Condition> bool pump_until(Condition condition, int32_t passes = 5000)
    {
        // The condition is tested before each pass and once more after the last. With 5000 passes
        // of 200 microseconds, a failing wait sleeps for at least a second.
        for (int32_t i = 0; i < passes; i++) {
            if (condition()) return true;
            idle_endpoints(&host_->game);
            usleep(200);
        }
        return condition();
    }

    // Adds up the low flag bit of the contexts in the range. The result can be smaller than
    // get_client_context_data_count, since a freed context keeps its place.
    static int32_t used_contexts()
    {
        int32_t used = 0;
        for (int16_t i = 0; i < get_client_context_data_count(); i++) used += get_client_context(i)->flags & 1;
        return used;
    }

    // True once the peer has closed or reset the socket.
    static bool peer_closed(raw_socket &socket)
    {
        pollfd p = {socket.descriptor, POLLIN, 0};
        // A zero timeout makes this a look without waiting; nothing to read means that the
        // connection still stands.
        if (poll(&p, 1, 0) <= 0) return false;
        char byte;
        // A result of 0 is an orderly close and ECONNRESET a reset. A byte that does arrive is
        // consumed and counts as open, so this suits sockets on which no data is expected.
        ssize_t got = recv(socket.descriptor, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }

    // Null in tests that start no host, which is why TearDown checks it first.
    std::unique_ptr<session_record> host_;
};

} // namespace

TEST_F(connection_manager, the_limit_the_gate_and_reuse_of_freed_contexts)
{
    uint16_t port = 0;
    // A maximum of 4 lets three connections in here, and the next one is turned away.
    ASSERT_NE(start_host(4, &port), nullptr);
    std::vector<std::unique_ptr<raw_socket>> peers;
    for (int i = 0; i < 3; i++) {
        peers.push_back(std::make_unique<raw_socket>());
        ASSERT_TRUE(peers.back()->connect_loopback(port));
        // Waiting for each peer before connecting the next fixes the order of joining, and with it
        // the ids 0, 1 and 2.
        ASSERT_TRUE(pump_until([&] { return host_->server.game_desc.player_count == i + 1; })) << i;
    }
    EXPECT_EQ(used_contexts(), 3);
    for (int16_t i = 0; i < 3; i++) EXPECT_EQ(get_client_context(i)->player_id, i) << "ids in the order of joining";

    // The fourth request with three in use is refused: the peer sees its connection reset.
    raw_socket fourth;
    ASSERT_TRUE(fourth.connect_loopback(port));
    EXPECT_TRUE(pump_until([&] { return peer_closed(fourth); }));
    EXPECT_EQ(host_->server.game_desc.player_count, 3);

    // A peer that goes frees its context, and the next one takes that context rather than widening the range.
    peers[1].reset();
    ASSERT_TRUE(pump_until([&] { return used_contexts() == 2; }));
    EXPECT_EQ(host_->server.game_desc.player_count, 2);
    // Peer 1 was given id 1, so that id must no longer lead to a slot.
    EXPECT_EQ(server_player_id_to_server_players_index(&host_->game, 1), NONE)
        << "exactly the closed connection's player";
    raw_socket again;
    ASSERT_TRUE(again.connect_loopback(port));
    ASSERT_TRUE(pump_until([&] { return used_contexts() == 3; }));
    EXPECT_EQ(get_client_context_data_count(), 3);
    // Ids 0 to 2 were given out and the refused request used none up, so the newcomer gets 3 even
    // though it sits in context 1.
    EXPECT_EQ(get_client_context(1)->player_id, 3) << "a new id, in the freed context";

    // With the gate closed every request is refused, whatever the limit.
    peers.clear();
    // The socket named again is not in the cleared list, so one connection remains. That is well
    // below the limit, which leaves the gate as the reason for the refusal that follows.
    ASSERT_TRUE(pump_until([&] { return used_contexts() == 1; }));
    set_allow_connection_status(false);
    raw_socket gated;
    ASSERT_TRUE(gated.connect_loopback(port));
    EXPECT_TRUE(pump_until([&] { return peer_closed(gated); }));
    EXPECT_EQ(used_contexts(), 1);
}

TEST_F(connection_manager, bytes_reach_the_slot_queue_and_an_overflowing_connection_alone_is_closed)
{
    uint16_t port = 0;
    // Room for 16 keeps the player limit out of this test.
    ASSERT_NE(start_host(16, &port), nullptr);
    raw_socket quiet, flooder;
    ASSERT_TRUE(quiet.connect_loopback(port));
    // The quiet peer is admitted before the other connects, so it is player 0 and the flooder is
    // player 1.
    ASSERT_TRUE(pump_until([&] { return used_contexts() == 1; }));
    ASSERT_TRUE(flooder.connect_loopback(port));
    ASSERT_TRUE(pump_until([&] { return used_contexts() == 2; }));

    const char hello[] = "hello";
    ASSERT_EQ(send(quiet.descriptor, hello, 5, 0), 5);
    // The slot is looked up by player id, since its index need not equal the id.
    circular_queue *quiet_queue =
        &host_->server.server_players[server_player_id_to_server_players_index(&host_->game, 0)].incoming_buffer;
    ASSERT_TRUE(pump_until([&] { return circular_buffer_size(quiet_queue) == 5; }));
    // The queue has not been used before, so the bytes lie at the very start of its buffer.
    EXPECT_EQ(memcmp(quiet_queue->buffer, hello, 5), 0);

    // Nobody takes messages out of the queues here, so the second peer's 20000 bytes overflow its queue.
    std::vector<uint8_t> flood(20000, 0x77);
    // A non-blocking send may take part of the data, so this counts what has gone and the next
    // pass resumes there.
    size_t sent = 0;
    ASSERT_TRUE(pump_until([&] {
        // MSG_NOSIGNAL matters once the host has closed the connection: without it, writing to the
        // closed socket could end the process with a signal.
        ssize_t n = send(flooder.descriptor, flood.data() + sent, flood.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += size_t(n);
        return sent == flood.size() || server_player_id_to_server_players_index(&host_->game, 1) == NONE;
    }));
    // The loop above may end when the last byte is sent, before the host has read it all, so the
    // close is waited for separately.
    ASSERT_TRUE(pump_until([&] { return used_contexts() == 1; }));
    EXPECT_EQ(server_player_id_to_server_players_index(&host_->game, 1), NONE);
    EXPECT_NE(server_player_id_to_server_players_index(&host_->game, 0), NONE) << "the quiet connection stays";
    // Still the five bytes of the greeting: none of the flood landed in the other player's queue.
    EXPECT_EQ(circular_buffer_size(quiet_queue), 5);
}

TEST_F(connection_manager, a_closed_connection_sends_nothing_and_what_was_sent_arrives)
{
    uint16_t port = 0;
    ASSERT_NE(start_host(16, &port), nullptr);
    raw_socket peer;
    ASSERT_TRUE(peer.connect_loopback(port));
    ASSERT_TRUE(pump_until([&] { return used_contexts() == 1; }));
    PEndpointRef endpoint = get_client_context(0)->endpoint;
    ASSERT_NE(endpoint, nullptr);
    EXPECT_EQ(send_packet(endpoint, "abcd", 4, 0), 4);
    // A null endpoint is accepted and counts as nothing sent.
    EXPECT_EQ(send_packet(nullptr, "abcd", 4, 0), 0);
    close_connection(endpoint, true);
    // The module completes the close at once: the context is released and the endpoint no longer sends.
    EXPECT_EQ(used_contexts(), 0);
    EXPECT_EQ(send_packet(endpoint, "abcd", 4, 0), 0);
    char received[4] = {};
    // The condition itself takes the bytes off the socket. That works because pump_until returns
    // as soon as it holds and does not test it again.
    ASSERT_TRUE(pump_until([&] { return recv(peer.descriptor, received, 4, MSG_DONTWAIT) == 4; }));
    EXPECT_EQ(std::string(received, 4), "abcd");
}

TEST_F(connection_manager, a_client_that_loses_its_host_queues_one_game_exited_message)
{
    raw_socket listener;
    ASSERT_TRUE(listener.bind_loopback());
    // The system completes a connection to a listening socket before accept is called, so one
    // thread can open the client end first and accept afterwards.
    ASSERT_EQ(listen(listener.descriptor, 1), 0);
    session_record client(false);
    client.game.client.local_player_id = 3;
    int16_t error = -1;
    // Flags of 0 instead of kOpenListen make this an outgoing connection.
    PEndpointRef endpoint = open_connection(&client.game, make_config(2, "127.0.0.1", listener.port()), 0, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(endpoint, nullptr);
    client.game.client.endpoint = endpoint;
    // A count other than zero, so that the later check for 0 shows it was cleared when the host
    // went.
    client.game.client.game_desc.player_count = 2;
    int accepted = accept(listener.descriptor, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    // Sent just before the close: these three bytes must still reach the incoming queue, although
    // the connection ends right behind them.
    ASSERT_EQ(send(accepted, "xyz", 3, 0), 3);
    close(accepted);
    bool exited = false;
    for (int i = 0; i < 5000 && !exited; i++) {
        idle_endpoints(&client.game);
        // The loss shows in the record itself, where the endpoint set above is cleared.
        exited = client.game.client.endpoint == nullptr;
        usleep(200);
    }
    ASSERT_TRUE(exited);
    EXPECT_EQ(circular_buffer_size(&client.game.incoming_buffer), 3);
    EXPECT_EQ(client.game.client.game_desc.player_count, 0);
    uint8_t status[64];
    ASSERT_TRUE(get_next_packet_from_queue(&client.game.status_buffer, status, sizeof(status), false));
    net_message_header header;
    // The header is copied out because a byte array need not be aligned for it.
    memcpy(&header, status, sizeof(header));
    EXPECT_EQ(header.what, 0x8002);
    // The message is addressed to the local player id that was set to 3 above.
    EXPECT_EQ(header.to, 3);
    EXPECT_EQ(header.from, 254);
    EXPECT_TRUE(is_circular_queue_empty(&client.game.status_buffer)) << "exactly one";
    EXPECT_EQ(used_contexts(), 0);
}

TEST_F(connection_manager, configuration_for_a_host_and_port_and_protocol_names)
{
    // The address is a number with its first part in the highest byte: 0x7F, 0, 0 and 1 read as
    // 127.0.0.1.
    PConfigRef config = create_config_for_internet(kTCPIPProtocol, "my game", 0x7F000001, 4321);
    ASSERT_NE(config, nullptr);
    char string[256] = "";
    ASSERT_EQ(ProtocolGetConfigString(config, string, sizeof(string)), 0);
    // Each token is searched for by itself, so their order in the string is left open here.
    EXPECT_NE(strstr(string, "IPaddr=127.0.0.1"), nullptr) << string;
    EXPECT_NE(strstr(string, "IPport=4321"), nullptr) << string;
    EXPECT_NE(strstr(string, "mode=2"), nullptr) << string;
    ProtocolDisposeConfig(config);

    char name[64];
    NMType type = 0;
    EXPECT_TRUE(net_get_indexed_protocol_name(0, name, &type));
    EXPECT_STREQ(name, "TCP/IP (Internet)");
    EXPECT_EQ(type, kTCPIPProtocol);
    // Index 1 is past the end of the list, and the false result is how a caller counting upwards
    // knows to stop.
    EXPECT_FALSE(net_get_indexed_protocol_name(1, name, &type));
}
