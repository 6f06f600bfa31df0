// session_host_test.cpp: the library as host against raw loopback clients: ids and the join fan-out, passwords and
// the join policy, routing by `to` with the real sender written in, and hostile peers dropped while others go on.

#include <gtest/gtest.h>

#include <chrono>
#include <new>

#include "net/session_fixture.h"
#include "support/log_capture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class session_host : public session_fixture {};

} // namespace

// A joiner hears of the players already in by id, then of itself twice with the owner flag: the
// second gets 0, 1, 2, 2 and the third 0, 1, 2, 3, 3. The waits for 4 and 5 messages rest on that.
// The game has no password, so the third's "x" does not matter.
TEST_F(session_host, ids_in_joining_order_and_the_third_joiner_hears_of_everyone_then_itself_twice)
{
    ASSERT_TRUE(start_host(""));
    EXPECT_EQ(game_->client.local_player_id, 0);
    EXPECT_EQ(listed_id(0), 0);
    EXPECT_STREQ(game_->server->game_desc.players[0].name, "");
    raw_client &first = join_client("one", "");
    raw_client &second = join_client("two", "");
    ASSERT_TRUE(pump_until([&] { return second.of_kind(0x8003).size() == 4; }));
    raw_client &third = join_client("three", "x");
    ASSERT_TRUE(pump_until([&] { return third.of_kind(0x8003).size() == 5; }));
    EXPECT_EQ(game_->server->game_desc.player_count, 4);

    std::vector<wire_message> told = third.of_kind(0x8003);
    struct expected {
        int16_t about;
        int16_t flags;
        const char *name;
    };
    const expected order[] = {{0, 0, ""}, {1, 0, "one"}, {2, 0, "two"}, {3, 1, "three"}, {3, 1, "three"}};
    ASSERT_EQ(told.size(), std::size(order));
    for (size_t i = 0; i < told.size(); i++) {
        EXPECT_EQ(told[i].to, 3) << i;
        EXPECT_EQ(told[i].from, 254) << i;
        EXPECT_EQ(told[i].field(8), order[i].about) << i;
        EXPECT_EQ(told[i].field(10), order[i].flags) << i;
        EXPECT_EQ(told[i].text(12), order[i].name) << i;
        // Header, id, flags, name with its NUL, then data: for "one" 12 + 3 + 1 + 4 = 20.
        EXPECT_EQ(told[i].length, 12 + strlen(order[i].name) + 1 + TEST_PLAYER_DATA_SIZE) << i;
    }
    // Those already in hear of the newcomer once, without the owner flag.
    ASSERT_TRUE(pump_until([&] { return first.of_kind(0x8003).size() == 5; }));
    // The five are 0, 1 and 1 from its own join, then 2 and 3 as the later two came.
    EXPECT_EQ(first.of_kind(0x8003).back().field(8), 3);
    EXPECT_EQ(first.of_kind(0x8003).back().field(10), 0);
    // The host's application heard each as a status message: added, and its own twice.
    pump(20);
    int added = 0;
    for (const heard_message &m : heard_messages()) added += m.what == 0x8000;
    EXPECT_EQ(added, 4);
}

TEST_F(session_host, passwords_and_the_join_policy)
{
    struct row {
        const char *game_password;
        const char *given;
        uint8_t data_first;
        const char *refusal; // null: accepted
    };
    // The password compare is case-sensitive, a game without a password takes whatever is given,
    // and the policy refuses data that begins with 0x99 even when the password is right.
    const row rows[] = {
        {"abc", "", 0x42, "Password needed"},
        {"abc", "ABC", 0x42, "Wrong password"},
        {"abc", "abc", 0x42, nullptr},
        {"", "anything", 0x42, nullptr},
        {"", "", 0x42, nullptr},
        {"abc", "abc", 0x99, "Teams are full"},
    };
    for (const row &r : rows) {
        // Each row gets a host of its own, since the password belongs to the game; the end of the
        // loop takes it down again.
        ASSERT_TRUE(start_host(r.game_password, true)) << r.game_password;
        raw_client &client = connect_client();
        ASSERT_TRUE(client.send_bytes(join_request_bytes("joiner", r.given, {r.data_first, 0, 0, 0})));
        ASSERT_TRUE(pump_until([&] { return !client.received.empty(); })) << r.given;
        if (r.refusal) {
            ASSERT_EQ(client.received[0].what, 0x8004) << r.given;
            EXPECT_EQ(client.received[0].text(8), r.refusal);
            // Once the refusal is written the connection closes, and nobody is told.
            EXPECT_TRUE(pump_until([&] { return client.closed; })) << r.given;
            EXPECT_TRUE(pump_until([&] { return game_->server->game_desc.player_count == 1; }));
        } else {
            EXPECT_EQ(client.received[0].what, 0x8003) << r.given;
        }
        for (const heard_message &m : heard_messages()) EXPECT_NE(m.what, 0x8001) << "no deletion told";
        clients_.clear();
        net_exit(game_);
        game_ = nullptr;
        heard_messages().clear();
    }
}

TEST_F(session_host, routing_by_to_with_the_real_sender)
{
    ASSERT_TRUE(start_host(""));
    raw_client &one = join_client("one", "");
    raw_client &two = join_client("two", "");
    pump(50);
    one.received.clear();
    two.received.clear();
    heard_messages().clear();

    // One pretends to be two and writes to everyone.
    ASSERT_TRUE(one.send_bytes(wire_bytes(5, 255, 2, {'h', 'i'})));
    // 255 reaches both clients, the sender included, and the 2 written as sender is replaced by
    // the id of the connection the message came on.
    ASSERT_TRUE(pump_until([&] { return one.of_kind(5).size() == 1 && two.of_kind(5).size() == 1; }));
    EXPECT_EQ(one.of_kind(5)[0].from, 1) << "the real sender";
    EXPECT_EQ(two.of_kind(5)[0].from, 1);
    ASSERT_TRUE(pump_until([&] { return !heard_messages().empty(); }));
    EXPECT_EQ(heard_messages()[0].what, 5);
    EXPECT_EQ(heard_messages()[0].from, 1);

    // To one player only; to nobody known.
    test::log_capture log;
    ASSERT_TRUE(one.send_bytes(wire_bytes(6, 2, 1, {'p'})));
    // No player 77 is listed: the message is logged and goes nowhere, and the sender is not
    // dropped for it.
    ASSERT_TRUE(one.send_bytes(wire_bytes(6, 77, 1, {'u'})));
    ASSERT_TRUE(pump_until([&] { return two.of_kind(6).size() == 1; }));
    // A copy sent to the wrong client would need time to arrive; without these passes the count of
    // 0 below could be taken too soon.
    pump(50);
    EXPECT_EQ(one.of_kind(6).size(), 0u);
    EXPECT_EQ(two.of_kind(6).size(), 1u);
    EXPECT_TRUE(log.contains("Trying to route a packet into the unknown?")) << log.text();
    EXPECT_TRUE(listed(1)) << "the sender stays";

    // The host's own message to everyone: relayed in the pass after it was sent, its own copy the pass after that.
    heard_messages().clear();
    uint8_t packet[16];
    net_message_header header = {7, 9, 255, 0, 0};
    memcpy(packet, &header, 8);
    packet[8] = 'z';
    net_send(game_, reinterpret_cast<net_message_header *>(packet), 0);
    // net_process is called by hand, one pass at a time, because pump_until could run past the
    // step being checked.
    net_process(game_);
    EXPECT_TRUE(heard_messages().empty());
    net_process(game_);
    ASSERT_EQ(heard_messages().size(), 1u);
    EXPECT_EQ(heard_messages()[0].from, 0);
    ASSERT_TRUE(pump_until([&] { return one.of_kind(7).size() == 1 && two.of_kind(7).size() == 1; }));
}

// Each row brings a new peer that sends one message out of order, then checks whether it was
// dropped, that the host's data and the game data are unchanged, and that a bystander still gets a
// broadcast.
TEST_F(session_host, hostile_peers_are_dropped_and_the_others_go_on)
{
    struct row {
        const char *name;
        bool joins_first;
        std::vector<uint8_t> bytes;
        bool dropped;
    };
    // The lengths lie outside the allowed range: 0 and 7 are below the header's 8 bytes, and 0x10
    // 0x01 is 4097. The last two rows are well-formed requests that a player may not make; they
    // have no effect and the peer stays.
    const std::vector<row> rows = {
        {"refused yet sending", false, wire_bytes(5, 255, 0, {'x'}), true},
        {"length 0", true, {0, 5, 0, 0, 255, 0, 0, 0}, true},
        {"length 7", true, {0, 5, 0, 7, 255, 0, 0, 0}, true},
        {"length 4097", true, {0, 5, 0x10, 0x01, 255, 0, 0, 0}, true},
        {"library kind 9", true, wire_bytes(0x8009, 254, 0, {}), true},
        {"application kind 10", true, wire_bytes(10, 255, 0, {}), true},
        {"a deletion notice about the host", true, wire_bytes(0x8005, 254, 254, {0, 0}), true},
        {"a join name without its NUL (refused, then closed)", false, wire_bytes(0x8000, 254, 0, {'a', 'b'}), true},
        {"another player's data", true, wire_bytes(0x8001, 254, 0, {0, 0, 9, 9, 9, 9}), false},
        {"the game data", true, wire_bytes(0x8002, 254, 0, {1, 2, 3}), false},
    };
    ASSERT_TRUE(start_host(""));
    raw_client &bystander = join_client("bystander", "");
    for (const row &r : rows) {
        raw_client &hostile = r.joins_first ? join_client("hostile", "") : connect_client();
        int16_t id = listed_id(int16_t(game_->server->game_desc.player_count - 1));
        // Lets the notice of the peer's join reach the bystander before its messages are counted.
        pump(20);
        size_t bystander_heard = bystander.received.size();
        ASSERT_TRUE(hostile.send_bytes(r.bytes)) << r.name;
        pump(100);
        EXPECT_EQ(!listed(id), r.dropped) << r.name;
        // Nothing of it reached the bystander, but the notice of a dropped player who had joined.
        for (size_t i = bystander_heard; i < bystander.received.size(); i++) {
            EXPECT_TRUE(bystander.received[i].what == 0x8005 || bystander.received[i].what == 0x8003) << r.name;
        }
        int16_t slot = server_player_id_to_server_players_index(game_, 0);
        EXPECT_EQ(game_->server->server_players[slot].player_data[0], 0xAA) << r.name << ": the host's data as it was";
        EXPECT_EQ(game_->server->game_data_length, 0) << r.name;
        // The bystander still gets what is sent to everyone.
        ASSERT_TRUE(bystander.send_bytes(wire_bytes(3, 255, 0, {'k'})));
        // Counted after the send but before a pass: the copy comes back through the host, so it
        // cannot be in yet.
        size_t before = bystander.of_kind(3).size();
        EXPECT_TRUE(pump_until([&] { return bystander.of_kind(3).size() == before + 1; })) << r.name;
        // A peer that was not dropped is removed by hand, so the next row begins with the host and
        // the bystander alone.
        if (!r.dropped) {
            server_delete_player_from_game(game_, id);
        }
    }
    EXPECT_TRUE(listed(1));
}

TEST_F(session_host, a_connection_that_never_joins_is_closed_at_fifteen_seconds)
{
    ASSERT_TRUE(start_host(""));
    raw_client &bystander = join_client("bystander", "");
    raw_client &silent = connect_client();
    int16_t id = listed_id(2);
    // One millisecond short of the limit; the single step further down lands exactly on 15000,
    // which is enough to close the connection.
    test_clock_now() += 14999;
    pump(50);
    EXPECT_TRUE(listed(id));
    ASSERT_TRUE(bystander.send_bytes(wire_bytes(3, 255, 0, {'k'})));
    ASSERT_TRUE(pump_until([&] { return bystander.of_kind(3).size() == 1; }));
    EXPECT_TRUE(silent.received.empty()) << "nothing is routed to a player who has not joined";
    test_clock_now() += 1;
    EXPECT_TRUE(pump_until([&] { return !listed(id) && silent.closed; }));
    EXPECT_TRUE(listed(1));
}

TEST_F(session_host, a_peer_that_stops_reading_is_dropped_and_the_others_get_every_message_in_order)
{
    ASSERT_TRUE(start_host(""));
    raw_client &flooder = join_client("flooder", "");
    raw_client &reader = join_client("reader", "");
    raw_client &stuck = connect_client();
    // A small receive buffer makes the kernel's share fill sooner, so fewer messages are needed
    // before the host's queue fills.
    int small = 2048;
    setsockopt(stuck.socket.descriptor, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    ASSERT_TRUE(stuck.send_bytes(join_request_bytes("stuck", "")));
    int16_t stuck_id = listed_id(3);
    // Broadcasts go to players who have joined, so the flood must not begin before the login is
    // through.
    ASSERT_TRUE(pump_until([&] { return logged_in_player(stuck_id); }));
    pump(20);
    reader.received.clear();
    flooder.received.clear();

    test::log_capture log;
    // 4008 bytes with the header, under the length of 4097 that gets a peer dropped.
    std::vector<uint8_t> body(4000, 0);
    int sent = 0;
    // The stuck client is never read again: once the kernel's buffers for it are full its queue fills, and then it
    // goes. A few more messages follow its drop.
    int after_drop = 0;
    // Three ways to end: 20 passes after the drop, 10000 messages, which still fit the two-byte
    // number, or 200000 passes if the drop never comes.
    for (int pass = 0; pass < 200000 && after_drop < 20 && sent < 10000; pass++) {
        body[0] = uint8_t(sent >> 8);
        body[1] = uint8_t(sent);
        if (flooder.send_bytes(wire_bytes(2, 255, 0, body))) sent++;
        // Not pump, which would read all of clients_ and so empty the stuck one too.
        net_process(game_);
        flooder.read_all();
        reader.read_all();
        if (!listed(stuck_id)) after_drop++;
    }
    ASSERT_TRUE(pump_until([&] { return reader.of_kind(2).size() == size_t(sent); }, 20000));
    EXPECT_FALSE(listed(stuck_id));
    EXPECT_TRUE(log.contains("Unable to route packet to player because buffer is full (dropping)"));
    std::vector<wire_message> got = reader.of_kind(2);
    // The counts were equal, so got[i] exists; number i at place i rules out a loss, a repeat and
    // a swap.
    for (int i = 0; i < sent; i++) ASSERT_EQ(uint16_t(got[i].field(8)), uint16_t(i)) << "in order";
    EXPECT_TRUE(listed(1));
    EXPECT_TRUE(listed(2));
}

TEST_F(session_host, one_byte_sends_deliver_whole_messages_and_a_lost_client_is_announced)
{
    net_fault_seam seam = {1, false, 0};
    // Installed before the host starts, so the joins run through it as well. The seam is a local
    // variable, so it must be taken out before it goes out of scope.
    set_net_fault_seam(&seam);
    ASSERT_TRUE(start_host(""));
    raw_client &one = join_client("one", "");
    raw_client &two = join_client("two", "");
    ASSERT_TRUE(pump_until([&] { return one.of_kind(0x8003).size() == 4; }));
    std::vector<uint8_t> body(300);
    // i * 7 cut to a byte: 36 gives 252 and 37 gives 3. Neighbours differ, so a lost or swapped
    // byte would show.
    for (size_t i = 0; i < body.size(); i++) body[i] = uint8_t(i * 7);
    ASSERT_TRUE(one.send_bytes(wire_bytes(8, 255, 0, body)));
    ASSERT_TRUE(pump_until([&] { return two.of_kind(8).size() == 1; }));
    const std::vector<uint8_t> whole = two.of_kind(8)[0].bytes;
    // The header is left out of the compare, because the host writes the real sender into it.
    EXPECT_EQ(std::vector<uint8_t>(whole.begin() + 8, whole.end()), body);
    set_net_fault_seam(nullptr);

    // Killed mid-session: the others, and the host's application, hear of it once.
    heard_messages().clear();
    // The explicit destructor call ends the connection, and the next line builds a new,
    // unconnected socket in the same place. The raw_client then still holds a live object for
    // read_all in later passes and for its own destructor.
    clients_[0]->socket.~raw_socket();
    new (&clients_[0]->socket) raw_socket();
    ASSERT_TRUE(pump_until([&] { return !listed(1); }));
    ASSERT_TRUE(pump_until([&] { return two.of_kind(0x8005).size() == 1; }));
    EXPECT_EQ(two.of_kind(0x8005)[0].field(8), 1);
    pump(20);
    int deleted = 0;
    for (const heard_message &m : heard_messages()) deleted += m.what == 0x8001;
    EXPECT_EQ(deleted, 1);
}

TEST_F(session_host, closing_the_session_with_a_peer_that_never_answers_ends_within_its_limits)
{
    ASSERT_TRUE(start_host(""));
    join_client("one", "");
    join_client("two", "");
    uint32_t before = test_clock_now();
    auto started = std::chrono::steady_clock::now();
    net_exit(game_);
    game_ = nullptr;
    // At most 50000 ms on the test clock. The next line bounds the real time separately, which
    // catches a wait that does not move the test clock.
    EXPECT_LE(test_clock_now() - before, 3u * 10000 + 10000 + 10000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(session_host, data_changes_by_their_owner_or_the_host_are_applied_and_announced)
{
    ASSERT_TRUE(start_host(""));
    raw_client &one = join_client("one", "");
    raw_client &two = join_client("two", "");
    pump(50);
    one.received.clear();
    two.received.clear();

    // One changes its own data: everyone hears of it, one's own copy with the owner flag.
    ASSERT_TRUE(one.send_bytes(wire_bytes(0x8001, 254, 0, {0, 1, 7, 7, 7, 7})));
    // The request body is the id, 1, and four data bytes of 7. What goes out is an ordinary
    // new-player message, and its last byte is the last data byte.
    ASSERT_TRUE(pump_until([&] { return one.of_kind(0x8003).size() == 1 && two.of_kind(0x8003).size() == 1; }));
    EXPECT_EQ(two.of_kind(0x8003)[0].field(8), 1);
    EXPECT_EQ(two.of_kind(0x8003)[0].field(10), 0);
    EXPECT_EQ(one.of_kind(0x8003)[0].field(10), 1);
    EXPECT_EQ(two.of_kind(0x8003)[0].bytes.back(), 7);

    // The host's own player arranges another's data, and sets the game data, which newcomers get as they join.
    uint8_t packet[MAXIMUM_SINGLE_PACKET_SIZE];
    const uint8_t data[TEST_PLAYER_DATA_SIZE] = {5, 5, 5, 5};
    build_player_data_changed_packet(packet, 254, 2, data, TEST_PLAYER_DATA_SIZE);
    net_send(game_, reinterpret_cast<net_message_header *>(packet), 0);
    const uint8_t game_data[3] = {1, 2, 3};
    net_set_game_data(game_, game_data, 3);
    // The second 0x8003 is this change; the first was the one to player 1.
    ASSERT_TRUE(pump_until([&] { return two.of_kind(0x8003).size() == 2 && two.of_kind(0x8006).size() == 1; }));
    EXPECT_EQ(two.of_kind(0x8003)[1].field(8), 2);
    EXPECT_EQ(two.of_kind(0x8003)[1].bytes.back(), 5);
    EXPECT_EQ(game_->server->game_data_length, 3);
    raw_client &three = join_client("three", "");
    ASSERT_TRUE(pump_until([&] { return three.of_kind(0x8003).size() == 5; }));
    ASSERT_FALSE(three.received.empty());
    EXPECT_EQ(three.received[0].what, 0x8006) << "the game data before the players";
}

TEST_F(session_host, ids_past_253_are_the_lowest_free_ones)
{
    ASSERT_TRUE(start_host(""));
    join_client("one", "");
    join_client("two", "");
    // Saves joining some 250 players. 254 and 255 serve as addresses, for the host and for
    // everyone, so from here on the host has to look for a free id.
    game_->server->next_player_id = 254;
    raw_client &late = connect_client();
    (void)late;
    EXPECT_EQ(listed_id(3), 3) << "0, 1 and 2 are listed";
    clients_[0].reset();
    ASSERT_TRUE(pump_until([&] { return !listed(1); }));
    connect_client();
    // The list closed up to three entries when 1 left, so the newcomer is entry 3 again, now with
    // the id that came free.
    EXPECT_EQ(listed_id(3), 1);
}
