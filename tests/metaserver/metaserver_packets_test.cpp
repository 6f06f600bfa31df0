// metaserver_packets_test.cpp: the lobby stream's framing, the client's packets byte for byte, conversion by kind
// there and back, the list readers, the player info unpack, and what a hostile server's packets come to.

#include "metaserver/metaserver_packets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "metaserver/metaserver_lib.h"
#include "net/message_queues.h"
#include "support/big_endian.h"
#include "support/log_capture.h"
#include "units/postgame_reports.h"

namespace vesk {
namespace {

using bytes = std::vector<byte>;

// A packet in wire order: the header, then the body.
bytes wire_packet(int16_t type, const bytes &body, int32_t length_field)
{
    bytes packet(8);
    // The length field comes from the caller instead of being worked out here, so a test can write
    // a header that lies about the packet's size.
    test::put_be16(packet, 0, PACKET_IDENTIFIER);
    test::put_be16(packet, 2, uint16_t(type));
    test::put_be32(packet, 4, uint32_t(length_field));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// Fills in the true length, which counts the 8 header bytes as well as the body: an empty body
// gives 8, a 40-byte body gives 48.
bytes wire_packet(int16_t type, const bytes &body)
{
    return wire_packet(type, body, int32_t(8 + body.size()));
}

void append_be16(bytes &b, uint16_t value)
{
    // The high byte goes first, so 3453 (0x0D7D) is appended as 0D 7D. A negative value cast by
    // the caller keeps its two's complement bits: -1 goes out as FF FF.
    b.push_back(byte(value >> 8));
    b.push_back(byte(value));
}

void append_be32(bytes &b, uint32_t value)
{
    // The shift must stay signed. It runs 24, 16, 8, 0 and then -8, which ends the loop; an
    // unsigned counter would wrap and go on.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(byte(value >> shift));
}

void append_text(bytes &b, const char *text)
{
    // The + 1 takes the terminator along, since texts in these packets are told apart by their
    // zero byte: "ann" adds four bytes.
    b.insert(b.end(), text, text + strlen(text) + 1);
}

// A player entry's head in wire order.
void append_player_head(bytes &b, uint32_t player_id, int16_t data_length)
{
    // The fields add up to 24 bytes, the stride the list tests count on. Only the head is written:
    // the caller appends the data itself, so data_length can agree with what follows or not.
    append_be16(b, _add_player_verb);
    append_be16(b, _player_is_anonymous_flag);
    append_be32(b, 1234); // ranking
    append_be32(b, player_id);
    append_be32(b, 3); // room id
    append_be16(b, 9); // caste
    append_be16(b, uint16_t(data_length));
    append_be16(b, 1); // order
    append_be16(b, 0);
}

// Writes a game entry's 32-byte head and leaves the data to the caller, so data_length may claim
// more than is there. The fields up to and including data_length take 22 bytes.
void append_game_head(bytes &b, int32_t game_id, int16_t data_length)
{
    append_be32(b, uint32_t(game_id));
    append_be32(b, 0x7F000001);
    append_be16(b, 3453);
    b.push_back(_add_game_verb);
    b.push_back(1);
    append_be32(b, 600);
    append_be32(b, 77);
    append_be16(b, uint16_t(data_length));
    // Ten zero bytes fill the head from 22 up to its full 32.
    b.insert(b.end(), 10, 0);
}

// Holds one packet with the rest of the space set to 0xEE, so a write beyond the packet's end
// shows up as a changed byte. The packet constructor delegates to the filling one first and then
// copies over its start; the packet must not be larger than data.
struct packet_buffer {
    // The alignment lets the start of the array be read as a packet_header, whose length is a
    // 32-bit integer.
    alignas(8) byte data[MAXIMUM_LINEAR_BUFFER_SIZE];
    packet_buffer() { memset(data, 0xEE, sizeof(data)); }
    explicit packet_buffer(const bytes &packet) : packet_buffer() { memcpy(data, packet.data(), packet.size()); }
    // The fields read correctly only while the packet is in host order, which means after
    // byteswap_packet(data, false) for a packet that came off the wire.
    const packet_header *header() const { return reinterpret_cast<const packet_header *>(data); }
};

// Ties the ring's allocation and release to a scope, so a failed ASSERT that leaves the test early
// still frees it.
struct owned_queue {
    circular_queue queue;
    // EXPECT is used because the ASSERT macros return from the enclosing function, which a
    // constructor does not allow.
    owned_queue() { EXPECT_TRUE(allocate_circular_queue("ms incoming", &queue, MAXIMUM_METASERVER_BUFFER_SIZE)); }
    ~owned_queue() { free_circular_queue(&queue); }
    void push(const bytes &b, size_t from = 0, size_t count = SIZE_MAX)
    {
        // The default count of SIZE_MAX is cut down to what is left after from. from must not
        // exceed the size of b, or the unsigned subtraction wraps.
        count = std::min(count, b.size() - from);
        ASSERT_TRUE(copy_data_into_circular_queue(b.data() + from, int32_t(count), &queue));
    }
};

// ---------- framing

TEST(metaserver_packets, a_packet_is_framed_only_once_all_of_it_is_queued)
{
    // With the header this makes a 48-byte packet, and the chunks in each row below add up to 48,
    // for example 3 + 5 + 1 + 30 + 9.
    bytes body(40);
    // 7 is odd, so its multiples do not repeat modulo 256 within 40 steps. A byte lost, doubled or
    // moved at the ring's end therefore shows in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = byte(i * 7);
    const bytes packet = wire_packet(_room_broadcast_packet, body);
    struct row {
        const char *what;
        // Starting 5 short of the size makes the 8-byte header wrap. Starting 20 short leaves the
        // header whole and wraps inside the body.
        int32_t start_index; // where the ring's indexes begin
        std::vector<size_t> chunks;
    };
    const row rows[] = {
        {"in one chunk", 0, {48}},
        {"in several chunks", 0, {3, 5, 1, 30, 9}},
        {"the header across the ring's end", MAXIMUM_METASERVER_BUFFER_SIZE - 5, {48}},
        {"the body across the ring's end, in two chunks", MAXIMUM_METASERVER_BUFFER_SIZE - 20, {10, 38}},
    };
    for (const row &r : rows) {
        owned_queue q;
        // Both indexes move together, because equal indexes mean an empty queue; only the place
        // where the data will wrap changes.
        q.queue.read_index = r.start_index;
        q.queue.write_index = r.start_index;
        packet_buffer out;
        size_t sent = 0;
        for (size_t chunk : r.chunks) {
            // Preset to the wrong answer, so the check below passes only if the parser itself
            // clears the flag for a packet that is merely incomplete.
            bool broken = true;
            // The parser is asked before each chunk is queued. In the second row it sees 0, 3, 8,
            // 9 and 39 bytes, so both a partial header and a complete header without its body must
            // be refused and left in the queue.
            EXPECT_FALSE(parse_network_stream(&q.queue, out.data, &broken)) << r.what << " after " << sent;
            EXPECT_FALSE(broken) << r.what;
            q.push(packet, sent, chunk);
            sent += chunk;
        }
        // The flag is optional: a null pointer is accepted in its place.
        ASSERT_TRUE(parse_network_stream(&q.queue, out.data, nullptr)) << r.what;
        EXPECT_EQ(bytes(out.data, out.data + packet.size()), packet) << r.what;
        EXPECT_TRUE(is_circular_queue_empty(&q.queue)) << r.what;
    }
}

// The length in the header is the sole boundary between packets. The first call takes 8 bytes and
// must leave the following 17 untouched for the second.
TEST(metaserver_packets, two_packets_in_one_chunk_take_two_calls)
{
    bytes chunk = wire_packet(_keepalive_packet, {});
    const bytes second = wire_packet(_server_message_packet, {0, 0, 0, 13, 'f', 'u', 'l', 'l', 0});
    chunk.insert(chunk.end(), second.begin(), second.end());
    owned_queue q;
    q.push(chunk);
    packet_buffer out;
    ASSERT_TRUE(parse_network_stream(&q.queue, out.data, nullptr));
    // Framing copies the bytes as they arrived. The result is still in wire order and needs
    // byteswap_packet before its fields are read.
    EXPECT_EQ(bytes(out.data, out.data + 8), wire_packet(_keepalive_packet, {}));
    ASSERT_TRUE(parse_network_stream(&q.queue, out.data, nullptr));
    EXPECT_EQ(bytes(out.data, out.data + second.size()), second);
    EXPECT_FALSE(parse_network_stream(&q.queue, out.data, nullptr));
}

// A usable length lies between 8, a bare header, and 16383. Anything else is reported as broken
// from the header alone: 16384 fails at once with just 8 bytes queued, where a merely incomplete
// packet would be waited for.
TEST(metaserver_packets, a_length_that_can_never_be_framed_breaks_the_stream_without_consuming)
{
    struct row {
        int32_t length;
        bool broken;
    };
    const row rows[] = {{0, true}, {7, true}, {16384, true}, {-1, true}, {8, false}, {16383, false}};
    for (const row &r : rows) {
        owned_queue q;
        bytes packet = wire_packet(_keepalive_packet, {}, r.length);
        // The largest accepted length needs its bytes really present. With the header alone the
        // parser would wait for more and return false without setting broken.
        if (r.length == 16383) packet.resize(16383, 0);
        q.push(packet);
        packet_buffer out;
        // Starts as the opposite of the expected result, so a parser that left the flag alone
        // would fail in either case.
        bool broken = !r.broken;
        EXPECT_EQ(parse_network_stream(&q.queue, out.data, &broken), !r.broken) << r.length;
        EXPECT_EQ(broken, r.broken) << r.length;
        // A broken stream keeps its bytes in the queue, 8 in these rows, while an accepted packet
        // leaves it empty.
        EXPECT_EQ(circular_buffer_size(&q.queue), r.broken ? int32_t(packet.size()) : 0) << r.length;
    }
}

// ---------- the client's packets, byte for byte

// What a builder wrote, converted to wire order as it is sent.
bytes sent_bytes(void *buffer, int32_t length)
{
    // Compared before the conversion, while the header's length is still in host order; afterwards
    // the same read would give the swapped value on a little-endian host.
    EXPECT_EQ(length, reinterpret_cast<packet_header *>(buffer)->length);
    // The conversion works in place, so the buffer no longer holds a host-order packet after this.
    // The bytes are returned as a copy, which lets callers build the next packet in the same
    // buffer.
    EXPECT_TRUE(byteswap_packet(buffer, true));
    const byte *at = static_cast<const byte *>(buffer);
    return bytes(at, at + length);
}

TEST(metaserver_packets, the_client_packets_go_out_as_laid_down)
{
    alignas(8) static byte buffer[MAXIMUM_OUTGOING_BUFFER_SIZE];
    const byte token[MAXIMUM_HANDOFF_TOKEN_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    game_search_query query{};
    // The values differ in sign and size so that a swapped or misplaced filter is visible: -1 must
    // come out as FF FF, 2 as 00 02 and 0x0102 as 01 02.
    query.s_game_type = 3;
    query.s_game_scoring = -1;
    query.veterans = 0;
    query.unit_trading = 1;
    query.teams = -1;
    query.alliances = 0;
    query.enemy_visibility = 2;
    query.unused = 0x0102;
    strlcpy(query.sz_game_name, "g", sizeof(query.sz_game_name));
    strlcpy(query.sz_map_name, "map", sizeof(query.sz_map_name));
    const byte key[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

    // The token has a fixed 32 bytes and no terminator, so the name starts right after it at body
    // offset 32.
    auto with_token = [&](const char *name) {
        bytes body(token, token + 32);
        append_text(body, name);
        return body;
    };
    struct row {
        const char *what;
        bytes sent;
        bytes expected;
    };
    // All rows share one buffer. This works because a braced list is evaluated from left to right
    // and sent_bytes copies its result before the next builder overwrites it. The numbers are
    // chosen to fill more than one byte where possible: 300 is 01 2C, 3453 is 0D 7D and 600 is 02
    // 58.
    const row rows[] = {
        {"keepalive", sent_bytes(buffer, build_keepalive_packet(buffer)), {0xDE, 0xAD, 0x00, 0xCA, 0, 0, 0, 8}},
        {"session key in its bytes", sent_bytes(buffer, build_sessionkey_packet(buffer, key, 8)),
            wire_packet(_session_key_packet, bytes(key, key + 8))},
        {"start game with zero reserved words", sent_bytes(buffer, build_start_game_packet(buffer, 0x01020304)),
            wire_packet(_start_game_packet, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"game search query: eight filters in record order, then the texts",
            sent_bytes(buffer, build_game_search_query_packet(buffer, &query)),
            wire_packet(_game_search_query_packet,
                {0, 3, 0xFF, 0xFF, 0, 0, 0, 1, 0xFF, 0xFF, 0, 0, 0, 2, 1, 2, 'g', 0, 'm', 'a', 'p', 0})},
        {"room login: token, then the name", sent_bytes(buffer, build_room_login_packet(buffer, token, "ann")),
            wire_packet(_room_login_packet, with_token("ann"))},
        {"set player mode deaf", sent_bytes(buffer, build_set_player_mode_packet(buffer, _player_mode_deaf)),
            wire_packet(_set_player_mode_packet, {0, 1})},
        {"update buddy", sent_bytes(buffer, build_update_buddy_packet(buffer, 0x0A0B0C0D, 1)),
            wire_packet(_update_buddy_packet, {0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 1})},
        {"version control", sent_bytes(buffer, build_version_control_packet(buffer, 300, 2, 3, 4)),
            wire_packet(_version_control_packet, {0, 0, 1, 0x2C, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4})},
        {"create game: port, order, data", sent_bytes(buffer, build_game_packet(buffer, 3453, 1, "xy", 2)),
            wire_packet(_create_game_packet, {0x0D, 0x7D, 0, 1, 'x', 'y'})},
        {"directed data", sent_bytes(buffer, build_directed_data_packet(buffer, 9, -1, "d", 1)),
            wire_packet(_directed_data_packet, {0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF, 'd'})},
        {"player search query with its terminator", sent_bytes(buffer, build_player_search_query_packet(buffer, "bob")),
            wire_packet(_player_search_query_packet, {'b', 'o', 'b', 0})},
        {"recording stream end", sent_bytes(buffer, build_recording_stream_end_packet(buffer, 600)),
            wire_packet(_recording_stream_end_packet, {0, 0, 2, 0x58})},
    };
    for (const row &r : rows) EXPECT_EQ(r.sent, r.expected) << r.what;

    // The game player list grows an entry at a time.
    start_building_game_player_list_packet(buffer, 5);
    add_game_player_data_to_packet(buffer, 0x01020304);
    // Adding an entry returns the packet's length so far, so the last call's value is the one to
    // send: 8 header bytes, 4 for the game id and 4 for each of two players, 20 in all.
    int32_t length = add_game_player_data_to_packet(buffer, 6);
    EXPECT_EQ(sent_bytes(buffer, length), wire_packet(_game_player_list_packet, {0, 0, 0, 5, 1, 2, 3, 4, 0, 0, 0, 6}));
}

TEST(metaserver_packets, the_login_and_score_packets_keep_their_layouts)
{
    alignas(8) static byte buffer[MAXIMUM_OUTGOING_BUFFER_SIZE];
    // Value-initialised, so the parts of the record the test does not set are zero and the byte
    // comparisons have a fixed answer.
    login_data login{};
    login.platform_type = _platform_is_linux;
    login.flags = _reset_player_data_flag;
    login.user_id = -1;
    login.max_authentication = 2;
    login.player_data_size = 3;
    strlcpy(login.application, "VESK2", sizeof(login.application));
    strlcpy(login.username, "ann", sizeof(login.username));
    login.player_data[0] = 0xAB;
    login.country_code = 0x0102;
    bytes sent = sent_bytes(buffer, build_login_packet(buffer, &login));
    ASSERT_EQ(sent.size(), 8u + 276u);
    const byte *body = sent.data() + 8;
    // The integers are packed at the front without gaps: -1 shows as four FF bytes, and the
    // authentication limit 2 and data size 3 are the last two 16-bit words.
    EXPECT_EQ(bytes(body, body + 16), (bytes{0, 0, 0x01, 0x2C, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0, 3}));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(body + 16)), "VESK2");
    // Texts here sit in fixed-width fields, not one after another. The username stays at offset
    // 112 however short the application name at 16 is.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(body + 112)), "ann");
    EXPECT_EQ(body[144], 0xAB);
    // The country code is swapped like the other integers and followed by two zero bytes, which
    // bring the body from 274 up to 276.
    EXPECT_EQ(bytes(body + 272, body + 276), (bytes{1, 2, 0, 0}));

    zorvex_net_game_standings standings{};
    standings.game_ended_code = 2;
    standings.game_version = 1;
    standings.number_of_teams = 0x0304;
    // The last elements of both arrays are set, because a conversion that stopped short of the
    // sixteenth entry would leave them unswapped.
    standings.teams[15].time_of_elimination = 0x05060708;
    standings.players[15].zorvex_net_player_id = 0x090A0B0C;
    sent = sent_bytes(buffer, build_game_score_packet(buffer, 42, &standings));
    // The 676 bytes are the 8-byte header, the 4-byte game id and 664 bytes of standings, so an
    // offset inside the standings is read at 12 plus that offset below.
    ASSERT_EQ(sent.size(), 676u);
    EXPECT_EQ(test::get_be32(sent, 8), 42u);
    EXPECT_EQ(sent[12 + 1], 2);
    EXPECT_EQ(test::get_be32(sent, 12 + 4), 1u);
    EXPECT_EQ(sent[12 + 22], 3);
    // Teams start 24 bytes into the standings and take 12 bytes each, with the elimination time 8
    // bytes into a team: 12 + 24 + 180 + 8 is byte 224.
    EXPECT_EQ(test::get_be32(sent, 12 + 24 + 15 * 12 + 8), 0x05060708u);
    EXPECT_EQ(test::get_be32(sent, 676 - 4), 0x090A0B0Cu);
}

// The limit covers the four texts with their terminators but not the header. That leaves 428
// characters to share: after a city of 4 and a state of 300, the country gets 124 of its 200 and
// the last text none.
TEST(metaserver_packets, the_personal_texts_are_cut_to_432_bytes_at_the_first_that_overflows)
{
    alignas(8) static byte buffer[MAXIMUM_OUTGOING_BUFFER_SIZE];
    const std::string long_city(500, 'c'), state(300, 's'), country(200, 'k');
    struct row {
        const char *what;
        const char *texts[4];
        size_t lengths[4];
    };
    const row rows[] = {
        {"a city of 500", {long_city.c_str(), "st", "co", "me"}, {428, 0, 0, 0}},
        {"short texts stay whole", {"c", "s", "k", "p"}, {1, 1, 1, 1}},
        {"the country overflows", {"city", state.c_str(), country.c_str(), "me"}, {4, 300, 124, 0}},
    };
    for (const row &r : rows) {
        int32_t length = build_update_player_information_packet(buffer, r.texts[0], r.texts[1], r.texts[2], r.texts[3]);
        const char *text = reinterpret_cast<const char *>(buffer + 8);
        size_t total = 0;
        for (int i = 0; i < 4; ++i) {
            // A text that no longer fits still leaves its terminator, so a reader can step over
            // four texts whatever was cut.
            EXPECT_EQ(strlen(text), r.lengths[i]) << r.what << " text " << i;
            total += strlen(text) + 1;
            text += strlen(text) + 1;
        }
        // The returned length must match the walk over the texts, so no bytes are counted beyond
        // the last terminator: the long city gives 8 + 432 = 440.
        EXPECT_EQ(size_t(length), 8 + total) << r.what;
        EXPECT_LE(total, 432u) << r.what;
    }
}

TEST(metaserver_packets, a_builder_refuses_data_that_would_overrun_the_outgoing_buffer)
{
    alignas(8) static byte buffer[MAXIMUM_OUTGOING_BUFFER_SIZE + 64];
    static byte data[32767];
    // The 64 bytes after the nominal buffer are a guard band; they are checked once all four
    // builds have run.
    memset(buffer + MAXIMUM_OUTGOING_BUFFER_SIZE, 0x77, 64);
    test::log_capture log;
    EXPECT_EQ(build_room_broadcast_packet(buffer, data, 32767), 0);
    // Counts the packet's own head as well: 8 for the header, 8 for the two integers and 16380 of
    // data come to 16396.
    EXPECT_EQ(build_directed_data_packet(buffer, 1, 0, data, 16380), 0);
    // The length is signed, so a negative one needs its own refusal; a check against the upper
    // limit alone would let it through.
    EXPECT_EQ(build_room_broadcast_packet(buffer, data, -5), 0);
    // The limit is inclusive: data that fills the buffer to its last byte is accepted, and the
    // returned length is the buffer's full size.
    EXPECT_EQ(build_room_broadcast_packet(buffer, data, MAXIMUM_OUTGOING_BUFFER_SIZE - 8),
        MAXIMUM_OUTGOING_BUFFER_SIZE);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(buffer[MAXIMUM_OUTGOING_BUFFER_SIZE + i], 0x77);

    // An entry added to a buffer no packet was begun in is reported and not added.
    memset(buffer, 0, 8);
    // The first 8 bytes were zeroed because the broadcast built above left a valid identifier
    // there, and the entry would have been checked against that.
    EXPECT_EQ(add_game_player_data_to_packet(buffer, 3), 0);
    EXPECT_TRUE(log.contains("assert: header->packet_identifier==PACKET_IDENTIFIER"));
}

// ---------- conversion by kind

struct kind_layout {
    // The rows serve twice: host_packet builds a sample from them, and the conversion test uses
    // them to know which bytes must be reversed. A list has a head of 0 when its entries start
    // directly after the header.
    int16_t type;
    int32_t head;        // body bytes of its fixed head
    int32_t first_field; // width of the head's first integer, 0 when the head is raw bytes or absent
    // Zero-terminated texts that follow the head.
    int32_t texts;
};

// Every kind, with the head it must hold as laid down for it.
constexpr kind_layout every_kind[] = {{_player_list_packet, 0, 0, 0}, {_game_list_packet, 0, 0, 0},
    {_server_message_packet, 4, 4, 1}, {_url_packet, 4, 4, 2}, {_data_chunk_packet, 16, 4, 0},
    {_password_challenge_packet, 18, 2, 0}, {_user_successful_login_packet, 40, 4, 0},
    {_set_player_data_from_metaserver_packet, 24, 2, 0}, {_room_login_successful_packet, 8, 4, 0},
    {_message_of_the_day_packet, 0, 0, 1}, {_send_versions_packet, 0, 0, 0}, {_game_list_pref_packet, 0, 0, 0},
    {_player_search_list_packet, 0, 0, 0}, {_buddy_list_packet, 0, 0, 0}, {_order_list_packet, 0, 0, 0},
    {_player_info_packet, 4356, 4, 0}, {_update_info_packet, 12, 4, 0}, {_update_player_buddy_list_packet, 128, 4, 0},
    {_update_order_member_list_packet, 4, 4, 0}, {_you_just_got_vrelmed_sucka_packet, 0, 0, 0},
    {_room_list_packet, 0, 0, 0}, {_login_packet, 276, 2, 0}, {_room_login_packet, 32, 0, 1}, {_logout_packet, 0, 0, 0},
    {_set_player_data_packet, 0, 0, 0}, {_create_game_packet, 4, 2, 0}, {_remove_game_packet, 0, 0, 0},
    {_change_room_packet, 2, 2, 0}, {_set_player_mode_packet, 2, 2, 0}, {_data_chunk_reply_packet, 16, 4, 0},
    {_password_response_packet, 0, 0, 0}, {_request_full_update_packet, 0, 0, 0}, {_game_player_list_packet, 4, 4, 0},
    {_game_score_packet, 668, 4, 0}, {_reset_game_packet, 0, 0, 0}, {_start_game_packet, 12, 4, 0},
    {_version_control_packet, 16, 4, 0}, {_game_search_query_packet, 16, 2, 2}, {_player_search_query_packet, 0, 0, 1},
    {_buddy_query_packet, 0, 0, 0}, {_order_query_packet, 0, 0, 0}, {_update_buddy_packet, 8, 4, 0},
    {_player_info_query_packet, 4, 4, 0}, {_update_player_information_packet, 0, 0, 4},
    {_room_broadcast_packet, 0, 0, 0}, {_directed_data_packet, 8, 4, 0}, {_keepalive_packet, 0, 0, 0},
    {_session_key_packet, 0, 0, 0}, {_recording_stream_header_packet, 0, 0, 0},
    {_recording_stream_command_packet, 0, 0, 0}, {_recording_stream_end_packet, 4, 4, 0}};

// A packet of the kind in host order: its head of counting bytes, its texts, and one entry of each list.
bytes host_packet(const kind_layout &kind)
{
    bytes body(size_t(kind.head));
    // Gives 0x20 to 0x79, so no byte is zero and neighbours differ. A 4-byte field starting 20 21
    // 22 23 must come out as 23 22 21 20, and a field left unswapped is noticed.
    for (size_t i = 0; i < body.size(); ++i) body[i] = byte(0x20 + i % 90);
    for (int32_t i = 0; i < kind.texts; ++i) append_text(body, "text");
    // Copies the value in host order with memcpy, because the offset need not be aligned for a
    // 16-bit store.
    auto host16 = [](bytes &b, size_t at, int16_t v) { memcpy(b.data() + at, &v, 2); };
    switch (kind.type) {
    // One room entry, 24 bytes long.
    case _room_list_packet: body.assign(24, 0x31); break;
    case _player_list_packet:
    case _player_search_list_packet:
    case _buddy_list_packet:
    case _order_list_packet: {
        // The search, buddy and order lists put a 4-byte room id before each player head; the
        // plain player list does not.
        size_t prefix = kind.type == _player_list_packet ? 0 : 4;
        body.assign(prefix + 24 + 3, 0x41);
        // The conversion follows this length to the next entry, so the fill must be overwritten.
        // Left at 0x4141 it would claim 16705 bytes of data where 3 follow.
        host16(body, prefix + offsetof(metaserver_player_aux_data, player_data_length), 3);
        break;
    }
    case _game_list_packet:
    case _game_list_pref_packet:
        body.assign(32 + 2, 0x51);
        host16(body, offsetof(metaserver_game_aux_data, game_data_size), 2);
        break;
    case _update_order_member_list_packet: {
        // Replaces the counting bytes in the head, which would otherwise read as a huge member
        // count, with the one 8-byte member appended below.
        int32_t count = 1;
        memcpy(body.data(), &count, 4);
        body.insert(body.end(), 8, 0x61);
        break;
    }
    // Two entries, as a player id takes 4 bytes.
    case _game_player_list_packet: body.insert(body.end(), 8, 0x71); break;
    default: break;
    }
    bytes packet(8 + body.size());
    packet_header header = {PACKET_IDENTIFIER, kind.type, int32_t(packet.size())};
    memcpy(packet.data(), &header, 8);
    std::copy(body.begin(), body.end(), packet.begin() + 8);
    return packet;
}

TEST(metaserver_packets, every_kind_converts_to_wire_order_and_back)
{
    // Checks the wire form as well as the round trip, because a field skipped in both directions
    // would come back unchanged and pass the second check alone. Kinds without a fixed head rest
    // on the round trip and the header checks.
    for (const kind_layout &kind : every_kind) {
        const bytes original = host_packet(kind);
        packet_buffer packet(original);
        ASSERT_TRUE(byteswap_packet(packet.data, true)) << kind.type;
        bytes wire(packet.data, packet.data + original.size());
        EXPECT_EQ(test::get_be32(wire, 4), original.size()) << kind.type;
        EXPECT_EQ(wire[2] << 8 | wire[3], kind.type) << kind.type;
        if (kind.first_field) {
            for (int32_t i = 0; i < kind.first_field; ++i) {
                // Expects the byte order reversed, which holds on a little-endian host: for a
                // 4-byte field, wire byte 8 equals host byte 11.
                EXPECT_EQ(wire[size_t(8 + i)], original[size_t(8 + kind.first_field - 1 - i)]) << kind.type;
            }
        } else if (kind.head) {
            // Reached for the room login, whose 32 token bytes are not an integer and must pass
            // through unswapped.
            EXPECT_TRUE(std::equal(original.begin() + 8, original.begin() + 8 + kind.head, wire.begin() + 8))
                << kind.type;
        }
        ASSERT_TRUE(byteswap_packet(packet.data, false)) << kind.type;
        EXPECT_EQ(bytes(packet.data, packet.data + original.size()), original) << kind.type;
    }
}

TEST(metaserver_packets, the_lists_are_read_entry_by_entry_once_converted)
{
    // Two players, the second without data.
    bytes body;
    append_player_head(body, 0x01020304, 3);
    body.insert(body.end(), {'a', 'b', 'c'});
    // The first entry takes 24 + 3 bytes, so this one starts at packet offset 35. Heads are
    // therefore not aligned, and the reader hands them out as a copy in aux.
    append_player_head(body, 5, 0);
    packet_buffer players(wire_packet(_player_list_packet, body));
    // Must come before any reader, since they walk the entries by their data lengths in host
    // order.
    ASSERT_TRUE(byteswap_packet(players.data, false));
    metaserver_player_aux_data aux;
    int32_t length = -1;
    const byte *data = get_indexed_player_data_from_packet(players.data, 0, &aux, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(aux.player_id, 0x01020304u);
    EXPECT_EQ(aux.ranking, 1234);
    EXPECT_EQ(aux.flags, _player_is_anonymous_flag);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(memcmp(data, "abc", 3), 0);
    // An entry without data still gives a non-null pointer, so null can stand for an index past
    // the last entry.
    ASSERT_NE(get_indexed_player_data_from_packet(players.data, 1, &aux, &length), nullptr);
    EXPECT_EQ(aux.player_id, 5u);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(get_indexed_player_data_from_packet(players.data, 2, &aux, &length), nullptr);
    {
        // A reader handed another kind says so, and reads no further than the packet.
        test::log_capture log;
        int16_t count, id, games, type;
        uint32_t host;
        uint16_t port;
        word flags;
        // The body is 24 + 3 + 24 = 51 bytes, which holds two whole 24-byte room entries. Index 1
        // therefore succeeds although the fields mean nothing, and index 2 would need 72 bytes.
        EXPECT_TRUE(
            get_indexed_room_data_from_packet(players.data, 1, &count, &host, &port, &id, &games, &type, &flags));
        EXPECT_FALSE(
            get_indexed_room_data_from_packet(players.data, 2, &count, &host, &port, &id, &games, &type, &flags));
        EXPECT_TRUE(log.contains("assert: header->type==_room_list_packet"));
    }

    // A search entry carries its room id first.
    body.clear();
    append_be32(body, 17);
    append_player_head(body, 8, 1);
    body.push_back('z');
    packet_buffer search(wire_packet(_buddy_list_packet, body));
    ASSERT_TRUE(byteswap_packet(search.data, false));
    int32_t room_id = 0;
    ASSERT_NE(get_indexed_player_data_from_search_packet(search.data, 0, &room_id, &aux, &length), nullptr);
    EXPECT_EQ(room_id, 17);
    EXPECT_EQ(aux.player_id, 8u);
    EXPECT_EQ(get_indexed_player_data_from_search_packet(search.data, 1, &room_id, &aux, &length), nullptr);

    // A game list whose last 32 bytes hold only an entry's head yields no entry for it.
    body.clear();
    append_game_head(body, 40, 2);
    body.insert(body.end(), {'g', 'd'});
    append_game_head(body, 41, 0);
    packet_buffer games(wire_packet(_game_list_packet, body));
    ASSERT_TRUE(byteswap_packet(games.data, false));
    metaserver_game_aux_data game;
    ASSERT_NE(get_indexed_game_data_from_packet(games.data, 0, &game, &length), nullptr);
    EXPECT_EQ(game.game_id, 40);
    EXPECT_EQ(game.host, 0x7F000001u);
    EXPECT_EQ(game.port, 3453);
    EXPECT_EQ(game.seconds_remaining, 600);
    EXPECT_EQ(length, 2);
    // Differs from the player list above, where a closing entry of a bare head is still returned.
    // An index is accepted here only if bytes remain after the head.
    EXPECT_EQ(get_indexed_game_data_from_packet(games.data, 1, &game, &length), nullptr);

    // A tail too short for an entry's head is reported, and the entries before it are still converted.
    body.clear();
    append_player_head(body, 0x0A0B0C0D, 0);
    body.insert(body.end(), {1, 2, 3});
    packet_buffer tail(wire_packet(_player_list_packet, body));
    // Created before the conversion because that is the step that reports the tail; the 3 in the
    // message is 27 body bytes less the 24-byte head.
    test::log_capture log;
    ASSERT_TRUE(byteswap_packet(tail.data, false));
    EXPECT_TRUE(log.contains("vassert: bad length: 3 - length==0"));
    ASSERT_NE(get_indexed_player_data_from_packet(tail.data, 0, &aux, &length), nullptr);
    EXPECT_EQ(aux.player_id, 0x0A0B0C0Du);
    EXPECT_EQ(get_indexed_player_data_from_packet(tail.data, 1, &aux, &length), nullptr);
}

TEST(metaserver_packets, a_room_list_of_50_bytes_gives_two_rooms_and_reports_its_length)
{
    bytes body;
    // Builds two 24-byte rooms whose ids, hosts and ports differ, so reading index 1 proves the
    // stride: its id is 5 and its port 6323.
    for (int16_t room = 0; room < 2; ++room) {
        append_be16(body, uint16_t(room + 4)); // id
        append_be16(body, 6);                  // players
        append_be32(body, room ? 0x0A000001 : 0);
        append_be16(body, uint16_t(6322 + room));
        append_be16(body, 2); // games
        append_be16(body, _ranked_room);
        append_be16(body, 1); // flags
        body.insert(body.end(), 8, 0);
    }
    body.insert(body.end(), {0xAA, 0xBB});
    packet_buffer packet(wire_packet(_room_list_packet, body));
    test::log_capture log;
    ASSERT_TRUE(byteswap_packet(packet.data, false));
    // The length check is reported but does not reject the packet: 2 x 24 is 48, not 50, and both
    // rooms are converted all the same.
    EXPECT_TRUE(log.contains("assert: header_size+(elem_count*dynamic_entry_size)==packet_length"));
    int16_t players, id, games, type;
    uint32_t host;
    uint16_t port;
    word flags;
    ASSERT_TRUE(get_indexed_room_data_from_packet(packet.data, 1, &players, &host, &port, &id, &games, &type, &flags));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(host, 0x0A000001u);
    EXPECT_EQ(port, 6323);
    EXPECT_EQ(type, _ranked_room);
    EXPECT_EQ(flags, 1);
    EXPECT_FALSE(get_indexed_room_data_from_packet(packet.data, 2, &players, &host, &port, &id, &games, &type, &flags));
    // Offset 56 is the 8-byte header plus 48 bytes of rooms.
    EXPECT_EQ(packet.data[56], 0xAA); // the stray bytes are left as they came
}

TEST(metaserver_packets, the_single_player_and_url_packets_are_read_inside_their_length)
{
    bytes body;
    append_player_head(body, 12, 20); // says more than follows
    body.insert(body.end(), {'p', 'q'});
    packet_buffer player(wire_packet(_set_player_data_from_metaserver_packet, body));
    // Unlike an overlong entry in a list, which drops the packet, the excessive length is let
    // through here and cut down by the reader.
    ASSERT_TRUE(byteswap_packet(player.data, false));
    test::log_capture log;
    metaserver_player_aux_data aux;
    int32_t length = -1;
    const byte *data = get_player_data_from_metaserver(player.data, &length, &aux);
    ASSERT_NE(data, nullptr);
    // The packet is 8 + 24 + 2 = 34 bytes long and the data starts at 32, so the 20 claimed bytes
    // are limited to 2.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(aux.player_id, 12u);
    EXPECT_TRUE(log.contains("header->length: 34 offset: 32 player_aux: 20"));

    body = {0, 0, 0, 1};
    append_text(body, "see here");
    append_text(body, "http://127.0.0.1/");
    packet_buffer url(wire_packet(_url_packet, body));
    ASSERT_TRUE(byteswap_packet(url.data, false));
    // Two texts follow the 4-byte head, the message first; the second reader has to step over it
    // to reach the other.
    EXPECT_STREQ(get_url_message_from_packet(url.data), "see here");
    EXPECT_STREQ(get_url_from_packet(url.data), "http://127.0.0.1/");
}

// ---------- texts and the player info unpack

TEST(metaserver_packets, extract_string_never_reads_past_the_packet)
{
    struct row {
        const char *what;
        bytes source;
        // Size of the destination including the terminator: a size of 3 leaves room for two
        // characters of "abcd".
        int32_t size;
        const char *copied;
        // The cut text resumes after its terminator, at 5 and not at 2, so the remainder is not
        // taken for the next text. Without a terminator the result stops at the end.
        ptrdiff_t next; // from the source's start
    };
    const row rows[] = {
        {"a text that fits", {'a', 'b', 0, 'x'}, 8, "ab", 3},
        {"an over-long text is cut and skipped", {'a', 'b', 'c', 'd', 0, 'x'}, 3, "ab", 5},
        {"no terminator before the end", {'a', 'b', 'c'}, 8, "abc", 3},
        {"nothing left", {}, 8, "", 0},
    };
    for (const row &r : rows) {
        char destination[8];
        // A fill without zeros makes the string comparison depend on the terminator being written,
        // even when the source is empty.
        memset(destination, 'Z', sizeof(destination));
        const byte *end = r.source.data() + r.source.size();
        const byte *next = extract_string(destination, r.source.data(), r.size, end);
        EXPECT_STREQ(destination, r.copied) << r.what;
        EXPECT_EQ(next - r.source.data(), r.next) << r.what;
    }
}

TEST(metaserver_packets, a_player_info_unpacks_its_record_and_packs_its_texts)
{
    bytes body(SIZEOF_PLAYER_INFO_PACKET, 0);
    test::put_be32(body, 0, 1);            // administrator
    test::put_be16(body, 8, 3);            // order index
    test::put_be16(body, 12, 0xFFFF);      // primary red
    // There are 36 score records of 48 bytes starting at 28; the last one ends at 28 + 36 * 48 =
    // 1756, where the ranking data begins.
    test::put_be16(body, 28 + 35 * 48, 9); // the last score datum's games played
    test::put_be32(body, 1756, 5000);      // total users
    memcpy(body.data() + 1756 + 8, "champ", 6);
    // The rank records start 8 bytes into the ranking data, each opening with a 32-byte name that
    // the average points follow.
    test::put_be32(body, 1756 + 8 + 32, 77); // the first rank record's average points
    append_text(body, "a_login_longer_than_fifteen");
    append_text(body, "Ann");
    append_text(body, "Order");
    // Longer than its share of the description, so it must be cut to 47 characters without
    // disturbing the text after it.
    append_text(body, std::string(100, 'c').c_str());
    append_text(body, "st");
    // the country and personal texts are missing
    packet_buffer packet(wire_packet(_player_info_packet, body));
    // Succeeds with two texts missing, because this kind is required to hold its 4356-byte head,
    // and the texts after it are left to the unpacking.
    ASSERT_TRUE(byteswap_packet(packet.data, false));

    metaserver_player_stats stats;
    // Takes the body without the header, so both the pointer and the length are moved by 8.
    ASSERT_TRUE(
        build_metaserver_player_stats_from_player_info_packet(&stats, packet.data + 8, packet.header()->length - 8));
    EXPECT_EQ(stats.administrator_flag, 1);
    EXPECT_EQ(stats.order_index, 3);
    EXPECT_EQ(stats.primary_color.red, 0xFFFF);
    EXPECT_EQ(stats.score_datums[35].games_played, 9);
    EXPECT_EQ(stats.overall_rank_data.total_users, 5000u);
    EXPECT_STREQ(stats.overall_rank_data.ranks[0].top_ranked_player, "champ");
    EXPECT_EQ(stats.overall_rank_data.ranks[0].points.average, 77u);
    EXPECT_STREQ(stats.login, "a_login_longer_");
    EXPECT_STREQ(stats.name, "Ann");
    EXPECT_STREQ(stats.order_name, "Order");
    // The four texts lie back to back here, each right after the previous terminator, so they are
    // found by stepping over strlen + 1 and not at fixed offsets.
    const char *text = stats.description;
    EXPECT_EQ(std::string(text), std::string(47, 'c'));
    text += strlen(text) + 1;
    EXPECT_STREQ(text, "st");
    text += strlen(text) + 1;
    // Texts the packet did not hold come out as empty strings, each with its own terminator, so
    // the walk still finds four.
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(text + 1, "");

    // A body shorter than the fixed head is refused, even though the buffer behind the pointer
    // holds more.
    EXPECT_FALSE(build_metaserver_player_stats_from_player_info_packet(&stats, packet.data + 8, 100));
}

// ---------- what a hostile server sends

TEST(metaserver_packets, a_hostile_packet_is_dropped_whole_or_converted_only_inside_itself)
{
    bytes negative, overrun, members, short_info, endless, unknown, unused, truncated_head;
    // A negative length would move the walk backwards if it were added to the position as it
    // stands.
    append_player_head(negative, 1, -4);
    negative.insert(negative.end(), 8, 0);
    append_game_head(overrun, 1, 100);
    overrun.insert(overrun.end(), 10, 0);
    // The count claims far more members than the two appended below, and at 8 bytes each the
    // claimed size does not fit in 32 bits.
    append_be32(members, 0x7FFFFFFF);
    for (int i = 0; i < 2; ++i) {
        append_be32(members, uint32_t(i + 1));
        append_be32(members, 1);
    }
    short_info.assign(100, 0);
    endless = {0, 0, 0, 3, 'n', 'o', ' ', 'e', 'n', 'd'};
    truncated_head = {0, 1};
    struct row {
        const char *what;
        int16_t type;
        const bytes *body;
        bool kept;
        // Null where the packet is expected to be converted, and no message is then checked.
        const char *logged;
    };
    const row rows[] = {
        {"a negative data length", _player_list_packet, &negative, false, "an entry runs past its end"},
        {"a data length past the end", _game_list_packet, &overrun, false, "an entry runs past its end"},
        {"a member count of 2^31 - 1", _update_order_member_list_packet, &members, true, nullptr},
        {"a player info of 100 bytes", _player_info_packet, &short_info, false, "hold no head of 4356"},
        {"a text without its end", _server_message_packet, &endless, false, "a text has no end"},
        {"a challenge without its salt", _password_challenge_packet, &truncated_head, false, "hold no head of 18"},
        {"kind 300", 300, &unknown, false, "halt: What is packet type 0x12c?"},
        {"the unused kind", _unused_packet0, &unused, false, "What is packet type 0xb?"},
    };
    for (const row &r : rows) {
        const bytes wire = wire_packet(r.type, *r.body);
        packet_buffer packet(wire);
        test::log_capture log;
        EXPECT_EQ(byteswap_packet(packet.data, false), r.kept) << r.what;
        if (r.logged) {
            EXPECT_TRUE(log.contains(r.logged)) << r.what << "\n" << log.text();
        }
        if (!r.kept) {
            // Compares the header too: a refused packet must be unchanged from its first byte, so
            // the checks have to finish before anything is swapped.
            EXPECT_EQ(bytes(packet.data, packet.data + wire.size()), wire) << r.what;
        }
        // Runs for kept packets as well, which matters most for the inflated member count, where a
        // loop that followed the count would change the 0xEE fill.
        for (size_t i = wire.size(); i < sizeof(packet.data); ++i) ASSERT_EQ(packet.data[i], 0xEE) << r.what;
    }

    // The members the packet holds are converted, no more.
    const bytes wire = wire_packet(_update_order_member_list_packet, members);
    packet_buffer packet(wire);
    ASSERT_TRUE(byteswap_packet(packet.data, false));
    order_member second;
    // The second member lies after the 8-byte header, the 4-byte count and one 8-byte member, at
    // offset 20.
    memcpy(&second, packet.data + 12 + 8, sizeof(second));
    EXPECT_EQ(second.player_id, 2u);
    EXPECT_EQ(second.online, 1);
}

} // namespace
} // namespace vesk
