// library_messages_test.cpp: the golden wire bytes of every library and status message, bounded reading of join
// requests and new-player messages, and what conversion touches.

#include "net/library_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/net_session.h"

using namespace vesk;

namespace {

// Copies a full MAXIMUM_SINGLE_PACKET_SIZE bytes, so buffer must be that large even for an
// eight-byte message. The copy is turned to wire order and then cut to length, which leaves the
// caller's buffer in host order.
std::vector<uint8_t> to_wire(const uint8_t *buffer, int32_t length)
{
    std::vector<uint8_t> wire(buffer, buffer + MAXIMUM_SINGLE_PACKET_SIZE);
    // Converting before the cut gives the converter a full-size packet to work in; true is the
    // outgoing direction, host to wire.
    byteswap_packet_norm(nullptr, wire.data(), true);
    wire.resize(size_t(length));
    return wire;
}

// Takes ints so that a row can mix character literals with numbers; a value keeps its low eight
// bits.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// Lives outside the converter because that function is handed just a header and a direction. The
// test that reads it sets it to zero first.
int application_conversions = 0;
void count_application_conversion(net_message_header *, bool)
{
    application_conversions++;
}

} // namespace

// The first eight bytes of a row are the header, high bytes first: a two-byte kind with 0x8000
// set, the two-byte length of the whole message, receiver, sender and two zeros. In the first row
// 8 for the header, 3 for "Al" with its NUL and 1 for the empty password make 12.
TEST(library_messages, golden_wire_bytes_of_the_library_kinds)
{
    const uint8_t data[3] = {0xD1, 0xD2, 0xD3};
    struct row {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing; the sample data
        // reaches them as the argument.
        std::vector<uint8_t> (*build)(const uint8_t *data);
        std::vector<uint8_t> expected;
    };
    const row rows[] = {
        {"join request, empty password, no data",
            [](const uint8_t *) {
                // b starts uninitialised here and in the rows below, so expected zeros, such as
                // the header's last two bytes, are not left over from a cleared buffer.
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                return to_wire(b, build_join_request_packet(b, 254, "Al", "", nullptr, 0));
            },
            bytes({0x80, 0, 0, 12, 254, 0, 0, 0, 'A', 'l', 0, 0})},
        {"join request with password and data",
            [](const uint8_t *d) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                // Data follows the password's NUL directly, with no length of its own: 8 + 2 + 3 +
                // 3 = 16.
                return to_wire(b, build_join_request_packet(b, 254, "A", "pw", d, 3));
            },
            bytes({0x80, 0, 0, 16, 254, 0, 0, 0, 'A', 0, 'p', 'w', 0, 0xD1, 0xD2, 0xD3})},
        {"player data changed",
            [](const uint8_t *d) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                // The id 0x0102 goes out as 1, 2, and the size is 8 + 2 + 3 = 13.
                return to_wire(b, build_player_data_changed_packet(b, 254, 0x0102, d, 3));
            },
            bytes({0x80, 1, 0, 13, 254, 0, 0, 0, 1, 2, 0xD1, 0xD2, 0xD3})},
        {"game data changed",
            [](const uint8_t *d) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                return to_wire(b, build_game_data_changed_packet(b, 254, d, 2));
            },
            bytes({0x80, 2, 0, 10, 254, 0, 0, 0, 0xD1, 0xD2})},
        {"new player to its subject",
            [](const uint8_t *d) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                // Receiver and new player are both 3, which sets the two-byte field after the id
                // to 1; the next row tells player 1 about player 3 and expects 0 there.
                return to_wire(b, build_new_player_packet(b, 3, 3, "Bo", d, 1));
            },
            bytes({0x80, 3, 0, 16, 3, 0, 0, 0, 0, 3, 0, 1, 'B', 'o', 0, 0xD1})},
        {"new player to another",
            [](const uint8_t *d) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                return to_wire(b, build_new_player_packet(b, 1, 3, "Bo", d, 1));
            },
            bytes({0x80, 3, 0, 16, 1, 0, 0, 0, 0, 3, 0, 0, 'B', 'o', 0, 0xD1})},
        {"join denied",
            [](const uint8_t *) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                return to_wire(b, build_join_request_denied_packet(b, 2, "no"));
            },
            bytes({0x80, 4, 0, 11, 2, 0, 0, 0, 'n', 'o', 0})},
        {"server deleted player",
            [](const uint8_t *) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                return to_wire(b, build_server_deleted_player_packet(b, 2, 0x0105));
            },
            bytes({0x80, 5, 0, 10, 2, 0, 0, 0, 1, 5})},
        {"game data",
            [](const uint8_t *d) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                return to_wire(b, build_game_data_packet(b, 2, d, 3));
            },
            bytes({0x80, 6, 0, 11, 2, 0, 0, 0, 0xD1, 0xD2, 0xD3})},
        {"connection closed",
            [](const uint8_t *) {
                uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
                return to_wire(b, build_client_connection_closed_packet(b, 2));
            },
            bytes({0x80, 7, 0, 8, 2, 0, 0, 0})},
    };
    for (const row &r : rows) EXPECT_EQ(r.build(data), r.expected) << r.name;
}

// Nothing is converted here, so numbers are read back in host order through memcpy and
// packet_field.
TEST(library_messages, status_messages_in_host_order)
{
    uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE];
    std::vector<uint8_t> data(124, 0x44);
    // 8 for the header, 32 for the name field, 2 for the id and 124 of data make 166, which puts
    // the id at 40 and the data at 42.
    ASSERT_EQ(build_player_added_packet_public(b, 2, "a name of more than thirty-one letters", 7, data.data(), 124),
        166);
    net_message_header header;
    memcpy(&header, b, sizeof(header));
    EXPECT_EQ(header.what, 0x8000);
    EXPECT_EQ(header.to, 2);
    EXPECT_EQ(header.from, 254);
    // The name field holds 31 letters and a NUL, so the text is cut just after the space behind
    // "thirty-one".
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b + 8)), "a name of more than thirty-one ");
    EXPECT_EQ(packet_field(b, 40), 7);
    EXPECT_EQ(b[42], 0x44);

    EXPECT_EQ(build_player_deleted_packet_public(b, 2, 9), 10);
    EXPECT_EQ(packet_field(b, 8), 9);
    EXPECT_EQ(build_player_left_game_packet_public(b, 2), 8);

    // Here 12 bytes stand before the data, so 20 bytes of it make 32; the game data message below
    // has 10 before its 30, which makes 40.
    ASSERT_EQ(build_player_data_changed_packet_public(b, 2, 5, data.data(), 20), 32);
    int32_t length = 0;
    EXPECT_EQ(extract_player_data_from_packet(b, &length), b + 12);
    EXPECT_EQ(length, 20);
    ASSERT_EQ(build_game_data_packet_public(b, 2, data.data(), 30), 40);
    EXPECT_EQ(extract_game_data_from_packet(b, &length), b + 10);
    EXPECT_EQ(length, 30);
    uint16_t disagreeing = 39; // messageLen one short of its length field
    memcpy(b + 2, &disagreeing, 2);
    // 10 bytes before the data and 30 of data need a messageLen of 40. At 39 the data would run
    // past the message, so the extractor returns null.
    EXPECT_EQ(extract_game_data_from_packet(b, &length), nullptr);
}

TEST(library_messages, join_requests_and_new_player_messages_are_read_inside_their_length)
{
    // Wire bytes, converted as a receiver does.
    struct row {
        const char *name;
        std::vector<uint8_t> wire;
        bool parses;
        const char *player, *password;
        int32_t data_length;
    };
    // Two refused rows put a NUL just behind the stated length: "name runs to the end" says 10 and
    // has its first NUL at offset 10. A reader that searched past the length would find it and
    // accept the message.
    const std::vector<row> rows = {
        {"name, password, data", bytes({0x80, 0, 0, 14, 254, 1, 0, 0, 'A', 0, 'p', 0, 9, 9}), true, "A", "p", 2},
        {"empty name and password", bytes({0x80, 0, 0, 10, 254, 1, 0, 0, 0, 0}), true, "", "", 0},
        {"header only", bytes({0x80, 0, 0, 8, 254, 1, 0, 0}), false, nullptr, nullptr, 0},
        {"name runs to the end", bytes({0x80, 0, 0, 10, 254, 1, 0, 0, 'A', 'B', 0, 0}), false, nullptr, nullptr, 0},
        {"no password after the name", bytes({0x80, 0, 0, 10, 254, 1, 0, 0, 'A', 0}), false, nullptr, nullptr, 0},
        {"password runs to the end", bytes({0x80, 0, 0, 11, 254, 1, 0, 0, 'A', 0, 'p', 0}), false, nullptr, nullptr, 0},
    };
    for (const row &r : rows) {
        std::vector<uint8_t> packet = r.wire;
        // The filler is not zero, so bytes behind the message cannot end a text by accident.
        packet.resize(MAXIMUM_SINGLE_PACKET_SIZE, 0x55);
        byteswap_packet_norm(nullptr, packet.data(), false);
        const char *name = nullptr, *password = nullptr;
        const void *data = nullptr;
        // Starting at -1 shows that the parser writes the length itself, even when it is 0.
        int32_t length = -1;
        ASSERT_EQ(parse_join_request_packet(packet.data(), &name, &password, &data, &length), r.parses) << r.name;
        if (!r.parses) continue;
        EXPECT_STREQ(name, r.player) << r.name;
        EXPECT_STREQ(password, r.password) << r.name;
        EXPECT_EQ(length, r.data_length) << r.name;
    }

    // The name starts at 12, after header, id and a two-byte field; "B" and its NUL put the data
    // at 14, with one byte left of the stated 15.
    std::vector<uint8_t> new_player = bytes({0x80, 3, 0, 15, 1, 254, 0, 0, 0, 3, 0, 0, 'B', 0, 0x77});
    new_player.resize(64, 0x55);
    byteswap_packet_norm(nullptr, new_player.data(), false);
    EXPECT_STREQ(get_name_from_new_player_packet(new_player.data()), "B");
    int32_t length = 0;
    EXPECT_EQ(get_player_data_from_new_player_packet(new_player.data(), &length), new_player.data() + 14);
    EXPECT_EQ(length, 1);
    new_player[13] = 'x'; // the name's NUL gone: the name runs to the end of the message
    EXPECT_EQ(get_name_from_new_player_packet(new_player.data()), nullptr);
}

// Texts and data are pairs of unequal bytes, so a swap in the wrong place would change the
// sequence.
TEST(library_messages, conversion_touches_headers_and_ids_only)
{
    uint8_t b[MAXIMUM_SINGLE_PACKET_SIZE] = {};
    // Kind 0: the header only; the texts and data stay as they are.
    int32_t length = build_join_request_packet(b, 254, "\x01\x02", "\x03\x04", "\x05\x06", 2);
    std::vector<uint8_t> wire = to_wire(b, length);
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 8, wire.end()), bytes({1, 2, 0, 3, 4, 0, 5, 6}));
    // Kind 5 converts its id too, both ways.
    std::vector<uint8_t> deleted = to_wire(b, build_server_deleted_player_packet(b, 1, 0x0203));
    EXPECT_EQ(deleted[8], 2);
    EXPECT_EQ(deleted[9], 3);
    // to_wire cut the vector to 10 bytes, so it is grown to give the converter a full-size packet
    // again.
    deleted.resize(MAXIMUM_SINGLE_PACKET_SIZE);
    byteswap_packet_norm(nullptr, deleted.data(), false);
    EXPECT_EQ(packet_field(deleted.data(), 8), 0x0203);

    // An application message goes to the session's converter, both ways; without one it stays as it is.
    net_game_data game = {};
    game.byteswap_function = count_application_conversion;
    // The kind 9 lacks the 0x8000 that marks the library's messages.
    net_message_header application = {9, 8, 255, 1, 0};
    application_conversions = 0;
    byteswap_packet_norm(&game, &application, true);
    byteswap_packet_norm(&game, &application, false);
    EXPECT_EQ(application_conversions, 2);
    byteswap_packet_norm(nullptr, &application, true);
    // Still 8 in host order: without a session not even the header is swapped.
    EXPECT_EQ(application.messageLen, 8);

    // A library kind above 7 is left alone.
    uint8_t unknown[8] = {0x80, 0x09, 0, 8, 1, 2, 0, 0};
    byteswap_packet_norm(nullptr, unknown, false);
    // The length keeps its wire bytes 0, 8; conversion on a little-endian host would have made
    // them 8, 0.
    EXPECT_EQ(unknown[3], 8);
    EXPECT_EQ(unknown[2], 0);
}
