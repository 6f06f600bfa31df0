// lan_enumeration_test.cpp: games found on 127.0.0.1: the request and answer bytes, what an enumeration keeps and
// drops, and which datagrams a hosting endpoint answers or leaves to its owner.

#include "net/lan_enumeration.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "net/net_fixture.h"

namespace vesk {
namespace {

struct enumeration_event {
    NMEnumerationCommand command;
    NMHostID id;
    std::string name;
};

// The context is the vector handed over at the start of the enumeration. Id and name are copied,
// so an event can still be checked after its game has left the list; an event without an item is
// kept as id 0 and an empty name.
void record_enumeration(void *context, NMEnumerationCommand command, NMEnumerationItem *item)
{
    static_cast<std::vector<enumeration_event> *>(context)->push_back(
        {command, item ? item->id : 0, item && item->name ? item->name : ""});
}

// Builds the answer in the machine's byte order and then swaps it into the order of the wire. The
// claimed host and port let a test put an address into the packet that differs from the socket it
// is sent from.
std::vector<uint8_t> answer_bytes(NMUInt32 game_id, const char *name, uint32_t claimed_host = 0,
    uint16_t claimed_port = 0)
{
    std::vector<uint8_t> bytes(SIZEOF_IP_ENUMERATION_RESPONSE);
    build_ip_enumeration_response_packet(bytes.data(), game_id, kVersion, claimed_host, claimed_port, name, 0, nullptr);
    byteswap_ip_enumeration_packet(bytes.data());
    return bytes;
}

// Waits at most 100 ms for a datagram; its size, or -1.
ssize_t receive_within(int descriptor, void *buffer, size_t size)
{
    pollfd ready = {descriptor, POLLIN, 0};
    // A timeout gives 0 and an error -1, and both count as nothing received; without the poll,
    // recv could block the test for good.
    if (poll(&ready, 1, 100) != 1) return -1;
    return recv(descriptor, buffer, size, 0);
}

class lan_enumeration : public test::net_fixture {
protected:
    void SetUp() override
    {
        test::net_fixture::SetUp();
        set_net_clock(test::test_clock);
        set_enumeration_broadcast_address(INADDR_LOOPBACK);
        test::test_clock_now() = 1000;
    }
    void TearDown() override
    {
        // Reached with an enumeration still running when an ASSERT left the test early. A test
        // that ends its enumeration itself sets the pointer to null, so it is not ended twice.
        if (enumerating_) ProtocolEndEnumeration(enumerating_);
        set_enumeration_broadcast_address(INADDR_BROADCAST);
        // Advertising is one switch for the whole program, so a test that failed while it was off
        // would silence the hosts of later tests.
        tcp_NMStartAdvertising(nullptr);
        test::net_fixture::TearDown();
    }

    // An enumerating configuration whose requests go to 127.0.0.1 at the port.
    NMConfigRef start_enumerating(uint16_t port)
    {
        enumerating_ = make_config(3, "127.0.0.1", port);
        if (!enumerating_) return nullptr;
        enumerating_->configuration_data->port = port;
        // events_heard is the context record_enumeration writes to, so its first entry is the
        // clear event of this start. The configuration returned below can still be read after
        // ProtocolEndEnumeration, which the tests use to check the calls refused then.
        EXPECT_EQ(ProtocolStartEnumeration(enumerating_, record_enumeration, &events_heard, false), 0);
        return enumerating_->configuration_data;
    }
    uint16_t enumeration_port() const
    {
        sockaddr_in address = {};
        socklen_t length = sizeof(address);
        // The configuration's port is where requests go, not where this socket listens, so the
        // socket itself is asked for its port.
        getsockname(enumerating_->configuration_data->enumeration_socket, reinterpret_cast<sockaddr *>(&address),
            &length);
        return ntohs(address.sin_port);
    }
    void send_to_enumerator(const test::raw_socket &from, const std::vector<uint8_t> &bytes)
    {
        sockaddr_in to = test::raw_socket::loopback_address(enumeration_port());
        // A failed ASSERT leaves this helper alone and not the calling test, which then goes on
        // and fails at its counts.
        ASSERT_EQ(sendto(from.descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
            ssize_t(bytes.size()));
    }
    int32_t count(NMEnumerationCommand command) const
    {
        int32_t n = 0;
        for (const enumeration_event &event : events_heard) n += event.command == command;
        return n;
    }

    PConfigRef enumerating_ = nullptr;
    std::vector<enumeration_event> events_heard;
};

TEST(lan_enumeration_packets, the_request_and_the_answer_have_their_fixed_bytes)
{
    uint8_t request[kQuerySize + 8];
    ASSERT_EQ(build_ip_enumeration_request_packet(request), kQuerySize);
    for (int32_t offset = 0; offset < kQuerySize; offset += 4) {
        ASSERT_EQ(0, memcmp(request + offset, "\xFA\xFB\xFC\xFD", 4)) << offset;
    }

    uint8_t answer[SIZEOF_IP_ENUMERATION_RESPONSE];
    char long_name[64];
    // 63 letters are more than the name field holds. The 20 bytes before it and its own 32 end at
    // byte 52, so 31 letters and a closing zero remain; four more bytes make the 56.
    memset(long_name, 'n', sizeof(long_name) - 1);
    long_name[63] = 0;
    ASSERT_EQ(build_ip_enumeration_response_packet(answer, 0x76657368, 256, 0x7F000001, 3453, long_name, 0, nullptr),
        56);
    byteswap_ip_enumeration_packet(answer);
    // Numbers stand with the high byte first: 256 as 0 0 1 0, the address as 127 0 0 1, and port
    // 3453 as 0x0D 0x7D.
    const uint8_t head[20] = {0xAF, 0xBF, 0xCF, 0xDF, 'v', 'e', 's', 'h', 0, 0, 1, 0, 127, 0, 0, 1, 0x0D, 0x7D, 0, 0};
    EXPECT_EQ(0, memcmp(answer, head, sizeof(head)));
    for (int32_t i = 20; i < 51; ++i) EXPECT_EQ(answer[i], 'n') << i;
    EXPECT_EQ(answer[51], 0) << "the name's last byte";
    EXPECT_EQ(0, memcmp(answer + 52, "\0\0\0\0", 4)) << "no custom data";
    // The swap is its own inverse.
    byteswap_ip_enumeration_packet(answer);
    IPEnumerationResponsePacket packet;
    // Copied rather than cast, because a byte array need not be aligned for the packet's 32-bit
    // fields.
    memcpy(&packet, answer, sizeof(packet));
    EXPECT_EQ(packet.responseCode, kReplyFlag);
    EXPECT_EQ(packet.port, 3453);
    EXPECT_EQ(extract_enumeration_data_from_ip_response(answer), answer + 56);
}

TEST(lan_enumeration_packets, only_512_bytes_of_the_pattern_make_a_request)
{
    uint8_t bytes[600];
    build_ip_enumeration_request_packet(bytes);
    // 88 is a multiple of 4, so the second request continues the pattern of the first and all 600
    // bytes match. The case of 511 bytes therefore fails by its length alone.
    build_ip_enumeration_request_packet(bytes + 88);
    const struct {
        int32_t length;
        int32_t spoiled_byte; // -1: none
        bool request;
    } cases[] = {
        {512, -1, true},
        {600, -1, true}, // bytes past 512 are not looked at
        {511, -1, false},
        {0, -1, false},
        {512, 0, false},
        {512, 511, false},
        {512, 257, false},
    };
    for (const auto &c : cases) {
        uint8_t copy[600];
        memcpy(copy, bytes, sizeof(copy));
        // The exclusive or changes the byte whatever it was. The spoiled places are the first
        // byte, the last one, and 257, which lies inside a group of four, so a check of the ends
        // or of group starts alone would not pass.
        if (c.spoiled_byte >= 0) copy[c.spoiled_byte] ^= 0x10;
        EXPECT_EQ(is_ip_request_packet(copy, c.length), c.request) << c.length << " " << c.spoiled_byte;
    }
}

TEST_F(lan_enumeration, a_hosted_game_is_listed_bound_and_dropped_two_seconds_after_it_went_silent)
{
    test::endpoint_events &host_events = new_events();
    uint16_t stream_port = 0;
    PEndpointRef host = open_listener(3, &host_events, &stream_port);
    ASSERT_NE(host, nullptr);
    const uint16_t datagram_port = test::endpoint_state(host).datagram_port;
    NMConfigRef config = start_enumerating(datagram_port);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(events_heard.size(), 1u);
    EXPECT_EQ(events_heard[0].command, kNMEnumClear);

    // Both ends run in this one thread and have to be idled in turn. The test clock stands still,
    // so no second request falls due; the limit on passes ends the loop when no answer comes.
    for (int32_t pass = 0; pass < 200 && count(kNMEnumAdd) == 0; ++pass) {
        ProtocolIdleEnumeration(enumerating_); // the first sends the request
        ProtocolIdle(host);
        usleep(200);
    }
    ASSERT_EQ(count(kNMEnumAdd), 1);
    EXPECT_EQ(events_heard[1].id, INADDR_LOOPBACK);
    EXPECT_EQ(events_heard[1].name, "loopback game");
    ASSERT_EQ(config->game_count, 1);
    EXPECT_EQ(config->games[0].port, datagram_port) << "the answer's source port";
    EXPECT_EQ(host_events.count(kNMDatagramData), 0) << "the request never reached the host's owner";

    EXPECT_EQ(tcp_NMBindEnumerationItemToConfig(config, INADDR_LOOPBACK + 1), kNMInvalidConfigErr);
    // A name left from before, to show that binding empties it. Binding takes the numeric address
    // and port from the listed game, and an address not in the list is refused.
    strlcpy(config->host_name, "somewhere", sizeof(config->host_name));
    EXPECT_EQ(tcp_NMBindEnumerationItemToConfig(config, INADDR_LOOPBACK), 0);
    EXPECT_STREQ(config->host_name, "");
    EXPECT_EQ(uint32_t(config->host), INADDR_LOOPBACK);
    EXPECT_EQ(config->port, datagram_port);

    ProtocolCloseEndpoint(host, false);
    // Read while the entry still exists. If the last answer came at 1000, the game is kept at 3000
    // and dropped at 3001, as the comparison is strict. The host is closed by then, so nothing can
    // refresh the entry.
    const uint32_t last_answer = uint32_t(config->games[0].ticks_at_last_response);
    test::test_clock_now() = last_answer + TICKS_BEFORE_GAME_DROPPED;
    ProtocolIdleEnumeration(enumerating_);
    EXPECT_EQ(count(kNMEnumDelete), 0) << "2000 ms is not yet more than 2000";
    test::test_clock_now() = last_answer + TICKS_BEFORE_GAME_DROPPED + 1;
    ProtocolIdleEnumeration(enumerating_);
    ASSERT_EQ(count(kNMEnumDelete), 1);
    EXPECT_EQ(events_heard.back().id, INADDR_LOOPBACK);
    EXPECT_EQ(config->game_count, 0);

    EXPECT_EQ(tcp_NMBindEnumerationItemToConfig(config, INADDR_LOOPBACK), kNMInvalidConfigErr);
    EXPECT_EQ(ProtocolEndEnumeration(enumerating_), 0);
    enumerating_ = nullptr;
    // The refusals differ: a running enumeration without the game gives kNMInvalidConfigErr, while
    // after the end idling, ending again and binding all give kNMNotEnumeratingErr.
    EXPECT_EQ(tcp_NMIdleEnumeration(config), kNMNotEnumeratingErr);
    EXPECT_EQ(tcp_NMEndEnumeration(config), kNMNotEnumeratingErr);
    EXPECT_EQ(tcp_NMBindEnumerationItemToConfig(config, INADDR_LOOPBACK), kNMNotEnumeratingErr);
    EXPECT_EQ(config->enumeration_socket, -1);
}

TEST_F(lan_enumeration, what_one_idle_takes_of_the_answers_that_arrived)
{
    const struct {
        const char *what;
        int32_t senders;        // sockets, each on a port of its own
        int32_t answers_each;   // answers sent by each
        bool other_game;        // a game id not the configuration's
        int32_t size;           // bytes of each answer sent
        int32_t games_expected; // entries after the idle
        int32_t adds_expected;
    } cases[] = {
        {"one answer", 1, 1, false, 56, 1, 1},
        {"another game id never appears", 1, 1, true, 56, 0, 0},
        {"a 40-byte answer is ignored", 1, 1, false, 40, 0, 0},
        {"the same host and port twice in one idle are two entries", 1, 2, false, 56, 2, 2},
        {"another port is another game", 3, 1, false, 56, 3, 3},
        {"twelve answers in one idle give ten", 1, 12, false, 56, 10, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the requests a port to arrive at where nobody answers, so the answers sent below
        // are the ones that count.
        test::raw_socket far_end(SOCK_DGRAM);
        ASSERT_TRUE(far_end.bind_loopback());
        NMConfigRef config = start_enumerating(far_end.port());
        ASSERT_NE(config, nullptr);
        // A deque adds elements at its end without moving those already there, so the sockets need
        // not be movable and keep their addresses.
        std::deque<test::raw_socket> senders;
        for (int32_t i = 0; i < c.senders; ++i) senders.emplace_back(SOCK_DGRAM);
        std::vector<uint8_t> answer = answer_bytes(c.other_game ? 0x6F746872 : test::NET_TEST_GAME_ID, "far game",
            0x01020304, 99);
        // 40 bytes cut the answer inside its name field; 56 leave it whole.
        answer.resize(size_t(c.size));
        for (test::raw_socket &sender : senders) {
            ASSERT_TRUE(sender.bind_loopback());
            for (int32_t i = 0; i < c.answers_each; ++i) send_to_enumerator(sender, answer);
        }
        // Gives all the answers time to lie waiting, since a single idle has to take them
        // together. Within that idle, two answers from one socket become two entries.
        usleep(2000);
        ProtocolIdleEnumeration(enumerating_);
        EXPECT_EQ(config->game_count, c.games_expected);
        EXPECT_EQ(count(kNMEnumAdd), c.adds_expected);
        for (int32_t i = 0; i < config->game_count; ++i) {
            EXPECT_EQ(uint32_t(config->games[i].host), INADDR_LOOPBACK) << "the sender's address, not the claimed one";
            // Entries stand in the order the answers were sent: with three senders entry 2 belongs
            // to the third, and with a single sender the remainder is 0 for them all.
            EXPECT_EQ(config->games[i].port, senders[size_t(i) % senders.size()].port());
            EXPECT_STREQ(config->games[i].name, "far game");
        }
        // Answers of a known game in a later idle refresh it instead of adding one.
        if (c.games_expected == 1) {
            // 1500 ms is less than the 2000 after which a silent game is dropped, so the entry is
            // still there to be refreshed and its time moves to the new clock value.
            test::test_clock_now() += 1500;
            send_to_enumerator(senders[0], answer);
            usleep(2000);
            ProtocolIdleEnumeration(enumerating_);
            EXPECT_EQ(config->game_count, 1);
            EXPECT_EQ(uint32_t(config->games[0].ticks_at_last_response), test::test_clock_now());
            EXPECT_EQ(count(kNMEnumAdd), 1);
        }
        ProtocolEndEnumeration(enumerating_);
        enumerating_ = nullptr;
        // Each case counts its adds from zero, so events of the case before must not remain.
        events_heard.clear();
    }
}

TEST_F(lan_enumeration, requests_go_out_every_half_second_and_a_second_start_is_refused)
{
    test::raw_socket far_end(SOCK_DGRAM);
    ASSERT_TRUE(far_end.bind_loopback());
    NMConfigRef config = start_enumerating(far_end.port());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(tcp_NMStartEnumeration(config, record_enumeration, &events_heard, false), kNMAlreadyEnumeratingErr);
    // More than 500 ms must have passed since the last request sent: 1500 is exactly 500 after
    // 1000 and stays silent, 1501 sends, and the next comes at 2002, which is 501 later. The
    // refused second start above leaves the first one running.
    const struct {
        uint32_t now;
        bool sent;
    } steps[] = {{1000, true}, {1400, false}, {1500, false}, {1501, true}, {1700, false}, {2002, true}};
    for (const auto &step : steps) {
        test::test_clock_now() = step.now;
        ProtocolIdleEnumeration(enumerating_);
        uint8_t bytes[1024];
        ssize_t size = receive_within(far_end.descriptor, bytes, sizeof(bytes));
        EXPECT_EQ(size, step.sent ? kQuerySize : -1) << step.now;
        if (size == kQuerySize) {
            EXPECT_TRUE(is_ip_request_packet(bytes, int32_t(size)));
        }
    }
}

TEST_F(lan_enumeration, a_host_answers_requests_only_and_not_while_advertising_is_off)
{
    // A full request is never the owner's, even when advertising is off and nobody answers it;
    // anything shorter or altered is passed on and gets no answer.
    const struct {
        const char *what;
        int32_t length;
        bool spoiled;
        bool advertising;
        bool answered;
        bool owner_hears;
    } cases[] = {
        {"a request is answered", 512, false, true, true, false},
        {"advertising off takes the request without answering", 512, false, false, false, false},
        {"511 bytes of the pattern are the owner's", 511, false, true, false, true},
        {"512 bytes not all pattern are the owner's", 512, true, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::endpoint_events &host_events = new_events();
        uint16_t stream_port = 0;
        PEndpointRef host = open_listener(1, &host_events, &stream_port);
        ASSERT_NE(host, nullptr);
        if (!c.advertising) ProtocolStopAdvertising(host);
        test::raw_socket asker(SOCK_DGRAM);
        ASSERT_TRUE(asker.bind_loopback());
        uint8_t request[kQuerySize];
        build_ip_enumeration_request_packet(request);
        // The pattern has no zero byte, so this spoils the request while its length stays 512.
        if (c.spoiled) request[300] = 0;
        sockaddr_in to = test::raw_socket::loopback_address(test::endpoint_state(host).datagram_port);
        ASSERT_EQ(sendto(asker.descriptor, request, size_t(c.length), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
            c.length);
        // The condition comes true when the owner hears the datagram. For a request it stays false
        // and the wait runs to its limit, which gives the host the idling it needs to answer.
        idle_until(
            host, [&] { return host_events.count(kNMDatagramData) > 0; }, 50);
        EXPECT_EQ(host_events.count(kNMDatagramData) > 0, c.owner_hears);

        uint8_t answer[1024];
        ssize_t size = receive_within(asker.descriptor, answer, sizeof(answer));
        EXPECT_EQ(size, c.answered ? SIZEOF_IP_ENUMERATION_RESPONSE : -1);
        if (size == SIZEOF_IP_ENUMERATION_RESPONSE) {
            byteswap_ip_enumeration_packet(answer);
            IPEnumerationResponsePacket packet;
            memcpy(&packet, answer, sizeof(packet));
            EXPECT_EQ(packet.responseCode, kReplyFlag);
            EXPECT_EQ(packet.gameID, test::NET_TEST_GAME_ID);
            EXPECT_EQ(packet.version, kVersion);
            EXPECT_EQ(packet.host, INADDR_LOOPBACK);
            EXPECT_EQ(packet.port, test::endpoint_state(host).datagram_port);
            EXPECT_STREQ(packet.name, "loopback game");
        }
        EXPECT_EQ(advertising_games(), c.advertising);
        // Turned on again before the next case, because the switch outlasts the endpoint that was
        // used to turn it off.
        ProtocolStartAdvertising(host);
        ProtocolCloseEndpoint(host, false);
    }
}

} // namespace
} // namespace vesk
