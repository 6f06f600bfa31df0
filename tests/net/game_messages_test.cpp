// game_messages_test.cpp: the game's message kinds byte for byte, their conversion both ways and their readers.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/game_messages.h"
#include "net/net_clock.h"
#include "net/network_preferences.h"
#include "units/commands.h"

namespace vesk {
namespace {

// Builds game messages in one zeroed buffer, checks their bytes, puts them in wire order with
// out() and back in host order with in(), then hands them to the readers. A converted message has
// to go through in() before a reader gets it. Both conversions work from the header at the start
// of the buffer, whose kind decides what is swapped. Messages that end too early are made by
// writing a smaller messageLen over a good one.
struct message_buffer {
    alignas(8) byte bytes[MAXIMUM_SINGLE_PACKET_SIZE] = {};
    net_message_header *header() { return reinterpret_cast<net_message_header *>(bytes); }
    // As the session sends it and the receiver takes it back.
    void out() { vesk_packet_byteswapping(header(), true); }
    void in() { vesk_packet_byteswapping(header(), false); }
};

TEST(game_messages, a_chat_text_is_offset_on_the_wire_and_read_back)
{
    message_buffer buffer;
    chat_appearance appearance = {"Tam", 1, 2, 3, 0};
    int32_t length = build_chat_packet(buffer.bytes, 0, &appearance, _sending_to_originator_flag,
        _broadcast_chat_message, 7, "abc");
    // The text starts at byte 56, so 60 is 56 plus three characters and the closing zero. The
    // offset is added to the characters and not to that zero.
    EXPECT_EQ(length, 60);
    EXPECT_EQ(buffer.bytes[56], byte('a' + CHAT_TEXT_OFFSET));
    EXPECT_EQ(buffer.bytes[57], byte('b' + CHAT_TEXT_OFFSET));
    EXPECT_EQ(buffer.bytes[58], byte('c' + CHAT_TEXT_OFFSET));
    EXPECT_EQ(buffer.bytes[59], 0);
    buffer.out();
    const byte wire_head[] = {0, 0, 0, 60, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(buffer.bytes, wire_head, sizeof(wire_head)), 0);
    EXPECT_EQ(buffer.bytes[41], 1) << "red, big-endian after the name";
    EXPECT_EQ(buffer.bytes[51], _broadcast_chat_message);
    buffer.in();
    char text[MAXIMUM_CHAT_LENGTH + 1];
    read_chat_text(buffer.bytes, text, sizeof(text));
    EXPECT_STREQ(text, "abc");

    // A text that runs to the end of the message without its zero is not read.
    buffer.header()->messageLen = 58;
    // A length of 58 leaves the message text bytes 56 and 57, and now neither is zero. The old
    // zero at 59 is still in the buffer, so the empty result shows that the reader goes by
    // messageLen.
    buffer.bytes[57] = 'x';
    read_chat_text(buffer.bytes, text, sizeof(text));
    EXPECT_STREQ(text, "");
}

TEST(game_messages, a_description_travels_without_its_password_and_the_reader_keeps_its_own)
{
    net_game_description sent = {};
    strcpy(sent.name, "abc");
    strcpy(sent.map_name, "xyz");
    strcpy(sent.password, "secret");
    sent.parameters.scoring = 5;
    sent.parameters.random_seed = 0x01020304;
    sent.parameters.buildnum = 428;
    sent.public_tags_checksum = 0xAABBCCDD;
    sent.private_tags_checksum = 17;
    sent.flags = _net_game_in_progress_flag;
    sent.player_count = 3;

    message_buffer buffer;
    int32_t length = build_vesk_game_description_packet(buffer.bytes, kSendToAllPlayers, &sent);
    EXPECT_EQ(length, 588);
    // The builder changes its input too: finding a password, it adds the flag to sent.flags, so
    // the later comparison with read.flags includes that bit.
    EXPECT_EQ(sent.flags, _net_game_in_progress_flag | _net_game_has_password_flag);
    EXPECT_EQ(memmem(buffer.bytes, size_t(length), "secret", 6), nullptr);
    buffer.out();
    // The parameters follow the 8-byte header and hold the seed 24 bytes in, at byte 32.
    EXPECT_EQ(buffer.bytes[8 + 24], 0x01) << "the seed big-endian";
    EXPECT_EQ(buffer.bytes[564], 0xAA);
    EXPECT_EQ(buffer.bytes[577], _net_game_in_progress_flag | _net_game_has_password_flag);
    EXPECT_EQ(buffer.bytes[578], 3);
    buffer.in();

    net_game_description read = {};
    strcpy(read.password, "mine");
    read.port = 99;
    ASSERT_TRUE(game_description_packet_to_net_game_description(buffer.bytes, &read));
    EXPECT_STREQ(read.name, "abc");
    EXPECT_STREQ(read.map_name, "xyz");
    EXPECT_STREQ(read.password, "mine");
    EXPECT_EQ(read.parameters.scoring, 5);
    EXPECT_EQ(read.parameters.random_seed, 0x01020304u);
    EXPECT_EQ(read.public_tags_checksum, 0xAABBCCDDu);
    EXPECT_EQ(read.private_tags_checksum, 17u);
    EXPECT_EQ(read.flags, sent.flags);
    EXPECT_EQ(read.player_count, 3);
    EXPECT_EQ(read.port, 0) << "host, port and the rest start again from zero";

    // Names that do not end inside the message are refused and nothing is read.
    buffer.header()->messageLen = 583;
    // The shorter length drops the last five of 588 bytes. The whole structure is compared, so a
    // refusal may not leave even one field written.
    net_game_description untouched = read;
    EXPECT_FALSE(game_description_packet_to_net_game_description(buffer.bytes, &untouched));
    EXPECT_EQ(memcmp(&untouched, &read, sizeof(read)), 0);
}

uint32_t fixed_clock()
{
    return 0x11223344;
}

TEST(game_messages, a_ping_carries_the_latencies_and_its_answer_the_same_time)
{
    set_net_clock(fixed_clock);
    const uint16_t latencies[4] = {0, 40, 0xFFFF, 300};
    message_buffer ping;
    // 8 bytes of header, 4 of time and four latencies of 2 bytes make 20. The second latency, at
    // bytes 14 and 15, is big-endian before out() has run, so the builder itself writes that
    // order.
    EXPECT_EQ(build_ping_packet(ping.bytes, 3, latencies, 4), 20);
    EXPECT_EQ(ping.bytes[14], 0) << "40, big-endian";
    EXPECT_EQ(ping.bytes[15], 40);
    ping.out();
    ping.in();
    uint16_t read[4] = {};
    extract_ping_packet_latencies(read, 4, ping.bytes);
    EXPECT_EQ(std::vector<uint16_t>(read, read + 4), std::vector<uint16_t>(latencies, latencies + 4));

    message_buffer pong;
    EXPECT_EQ(build_pong_packet(pong.bytes, ping.bytes), 12);
    EXPECT_EQ(pong.header()->to, kSendToServer);
    EXPECT_EQ(reinterpret_cast<vesk_ping_packet *>(pong.bytes)->ping_time, 0x11223344u);

    // A table for more players than the ping holds leaves the caller's as it was.
    uint16_t kept[5] = {1, 2, 3, 4, 5};
    // Five entries are asked for and the ping has four, so nothing is copied, not even the four it
    // has: kept[0] would otherwise become 0.
    extract_ping_packet_latencies(kept, 5, ping.bytes);
    EXPECT_EQ(kept[0], 1);
    set_net_clock(nullptr);
}

TEST(game_messages, conversion_out_and_back_gives_the_same_bytes_and_leaves_unknown_kinds)
{
    message_buffer command;
    const byte body[] = {0, 12, _command_chat, 2, 0, 0, 1, 0, 0, 0, 'h', 0};
    byte host_order[12];
    memcpy(host_order, body, sizeof(body));
    command_header *header = reinterpret_cast<command_header *>(host_order);
    // Written through the structure, size and time are in host order, which out() expects. On the
    // wire 12 becomes the bytes 0, 12 and 256 becomes 0, 0, 1, 0, as in body.
    header->size = 12;
    header->time = 256;
    build_command_packet(command.bytes, kSendToServer, host_order, 12);
    std::vector<byte> before(command.bytes, command.bytes + 20);
    command.out();
    EXPECT_EQ(memcmp(command.bytes + 8, body, 8), 0) << "the command's header big-endian on the wire";
    command.in();
    EXPECT_EQ(std::vector<byte>(command.bytes, command.bytes + 20), before);

    message_buffer configuration;
    build_configuration_packet(configuration.bytes, 0, _sending_to_originator_flag, 5, 0x01020304);
    configuration.out();
    const byte wire[] = {0, 2, 0, 16, 0, 0, 0, 0, 0, 1, 0, 5, 1, 2, 3, 4};
    EXPECT_EQ(memcmp(configuration.bytes, wire, sizeof(wire)), 0);

    message_buffer unknown;
    const byte kind_10[] = {0, 10, 0, 16, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    memcpy(unknown.bytes, kind_10, sizeof(kind_10));
    // An unknown kind keeps even its header as it came, length included, in both directions.
    unknown.in();
    EXPECT_EQ(memcmp(unknown.bytes, kind_10, sizeof(kind_10)), 0);
    unknown.out();
    EXPECT_EQ(memcmp(unknown.bytes, kind_10, sizeof(kind_10)), 0);
}

TEST(game_messages, fixed_sizes_of_the_other_kinds)
{
    message_buffer buffer;
    const byte data[3] = {1, 2, 3};
    EXPECT_EQ(build_player_sync_data_packet(buffer.bytes, 0, 4, _player_sync_data_packet_destined_for_server_flag, data,
                  3),
        15);
    int32_t length = 0;
    const byte *read = static_cast<const byte *>(extract_player_sync_data(buffer.bytes, &length));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(read[2], 3);
    // 600 bytes are more than a block may hold; the returned length counts the 12 bytes before the
    // data and only the part that was kept.
    const std::vector<byte> too_long(600, 7);
    EXPECT_EQ(build_player_sync_data_packet(buffer.bytes, 0, 4, 0, too_long.data(), 600),
        12 + MAXIMUM_DATA_BETWEEN_PLAYERS)
        << "a block is cut to what a player may send";
    EXPECT_EQ(build_begin_sync_data_packet(buffer.bytes, kSendToAllPlayers), 8);
    EXPECT_EQ(build_server_command_packet(buffer.bytes, kSendToServer, _stop_sending_null_commands), 10);
    EXPECT_EQ(build_vesk_player_data_packet(buffer.bytes, 0, 1, 0, data, 3), 17);
}

} // namespace
} // namespace vesk
