// game_messages.cpp: the game's message kinds: conversion between host and wire order, builders and readers.
//
// A message that arrives is converted before anything reads it, whatever its length claims; so conversion touches
// only the bytes messageLen covers, and each reader checks that the part it reads lies inside the message.

#include "net/game_messages.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/byte_swapping.h"
#include "foundation/errors.h"
#include "net/net_clock.h"
#include "net/network_preferences.h"
#include "units/commands.h"
#include "units/monster_initializers.h"

namespace vesk {

// Builds, converts and reads the messages that machines in a game send each other. A builder fills
// the caller's buffer with a header from begin_packet, the fixed fields in host order, and any
// variable data right behind them. vesk_packet_byteswapping turns such a buffer into wire order
// before it is sent and back into host order on arrival, and the readers expect it already turned
// back. The functions keep no state between calls; only the co-op pair works on data held
// elsewhere, the monster initializers.
inline constexpr int32_t COOP_VETERAN_LIMIT = 102;

// The codes list the fields in memory order: _2byte and _4byte are swapped, a plain number is a
// run of bytes left as it is. The first five entries of these lists are the message header, so one
// pass converts header and body together. The chat text behind the struct is single bytes and
// needs no code.
static constexpr byte_swap_code chat_packet_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1, _2byte, 32,
    _begin_bs_array, 8, _2byte, _end_bs_array, _end_bs_array};
// Stops the build when the struct changes size and its codes do not follow, which would otherwise
// swap the wrong bytes.
static_assert(byte_swap_codes_measure(chat_packet_codes, sizeof(chat_packet)));
static constexpr byte_swap_code configuration_packet_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1, _2byte,
    _2byte, _2byte, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(configuration_packet_codes, sizeof(configuration_packet)));
static constexpr byte_swap_code player_sync_data_packet_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1, _2byte,
    _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(player_sync_data_packet_codes, sizeof(player_sync_data_packet)));
static constexpr byte_swap_code server_command_packet_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1, _2byte,
    _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(server_command_packet_codes, sizeof(server_command_packet)));
static constexpr byte_swap_code vesk_set_player_data_packet_codes[] = {_begin_bs_array, 1, _2byte, _2byte, 1, 1, _2byte,
    _2byte, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(vesk_set_player_data_packet_codes, sizeof(vesk_set_player_data_packet)));

struct packet_swap_data {
    int32_t size; // the leading bytes converted by codes; 0: converted by its own code
    const byte_swap_code *codes;
};

// Indexed directly by the header's what, so the rows must stay in the order of the packet kinds.
// The two rows with null codes are for the kinds vesk_packet_byteswapping handles before it looks
// here. A row that has only the header's codes leaves everything behind the header in the order
// the builder wrote it.
static const packet_swap_data packet_swap_table[NUMBER_OF_VESK_PACKETS] = {
    {int32_t(sizeof(chat_packet)), chat_packet_codes},
    {0, nullptr},
    {int32_t(sizeof(configuration_packet)), configuration_packet_codes},
    {int32_t(sizeof(player_sync_data_packet)), player_sync_data_packet_codes},
    {SIZEOF_NET_MESSAGE_HEADER, net_message_header_byte_swapping_codes},
    {int32_t(sizeof(server_command_packet)), server_command_packet_codes},
    {0, nullptr},
    {int32_t(sizeof(vesk_set_player_data_packet)), vesk_set_player_data_packet_codes},
    {SIZEOF_NET_MESSAGE_HEADER, net_message_header_byte_swapping_codes},
    {SIZEOF_NET_MESSAGE_HEADER, net_message_header_byte_swapping_codes},
};

static void swap_header(net_message_header *packet)
{
    byte_swap_data("net message header", packet, SIZEOF_NET_MESSAGE_HEADER, 1, net_message_header_byte_swapping_codes);
}

// Converts a packet in place, in either direction, since swapping twice gives the original back.
// Direction matters only for reading what and messageLen, which must be in host order to choose
// the conversion. The buffer must hold at least a whole header.
void vesk_packet_byteswapping(net_message_header *packet, bool outgoing)
{
    // Both values are taken before anything is swapped, because swap_header would reverse them
    // under the code below. An incoming kind 3 lies in memory as 00 03, reads as 0x0300 on a
    // little-endian host, and becomes 3 again here.
    uint16_t what = outgoing ? packet->what : __builtin_bswap16(packet->what);
    int32_t length = outgoing ? packet->messageLen : __builtin_bswap16(packet->messageLen);
    // An unknown kind is left wholly unconverted, header included; the test also keeps the table
    // index in range.
    if (what >= NUMBER_OF_VESK_PACKETS) return;
    byte *bytes = reinterpret_cast<byte *>(packet);
    if (what == _command_packet) {
        swap_header(packet);
        // A message too short for a command header gets only its message header converted. What
        // follows the command header is not touched here at all.
        if (length >= SIZEOF_NET_MESSAGE_HEADER + int32_t(sizeof(command_header))) {
            byte_swap_command_header_big(reinterpret_cast<command_header *>(bytes + SIZEOF_NET_MESSAGE_HEADER));
        }
    } else if (what == _vesk_game_description_packet) {
        swap_header(packet);
        // The two names behind the struct are plain characters, so only the fixed part needs
        // converting, and only when the message covers all of it.
        if (length >= int32_t(sizeof(vesk_game_description_packet))) {
            vesk_game_description_packet *description = reinterpret_cast<vesk_game_description_packet *>(packet);
            byte_swap_new_game_parameter_data(&description->parameters);
            description->flags = __builtin_bswap16(description->flags);
            description->public_tags_checksum = __builtin_bswap32(description->public_tags_checksum);
            description->private_tags_checksum = __builtin_bswap32(description->private_tags_checksum);
        }
    } else {
        const packet_swap_data *swap = &packet_swap_table[what];
        if (length >= swap->size) {
            byte_swap_data("vesk packet", packet, swap->size, 1, swap->codes);
        } else {
            // Too short for its kind: the header still becomes readable, so a reader can see the
            // length and turn the message down.
            swap_header(packet);
        }
    }
}

// Writes the header in host order; from and id start at zero. length counts the whole message,
// header included, and must fit 16 bits, since messageLen holds no more.
static net_message_header *begin_packet(void *buffer, uint16_t what, uint8_t to, int32_t length)
{
    net_message_header *header = static_cast<net_message_header *>(buffer);
    header->what = what;
    header->messageLen = uint16_t(length);
    header->to = to;
    header->from = 0;
    header->id = 0;
    return header;
}

static int32_t message_length(const void *buffer)
{
    return static_cast<const net_message_header *>(buffer)->messageLen;
}

// Returns the whole message's length, which depends on the text: "hi" takes sizeof(chat_packet) +
// 3 bytes, two letters and the terminator. A null message is sent as empty text, and a long one is
// cut at MAXIMUM_CHAT_LENGTH. appearance must not be null.
int32_t build_chat_packet(void *buffer, uint8_t to, const chat_appearance *appearance, uint16_t flags, int16_t type,
    int16_t identifier, const char *message)
{
    size_t text_length = strnlen(message ? message : "", MAXIMUM_CHAT_LENGTH);
    int32_t length = int32_t(sizeof(chat_packet) + text_length + 1);
    chat_packet *packet = static_cast<chat_packet *>(buffer);
    begin_packet(buffer, _chat_packet, to, length);
    packet->appearance = *appearance;
    packet->flags = flags;
    packet->type = type;
    packet->identifier = identifier;
    packet->pad = 0;
    byte *text = static_cast<byte *>(buffer) + sizeof(chat_packet);
    // Each character is shifted by CHAT_TEXT_OFFSET, wrapping within a byte, and read_chat_text
    // shifts it back. The terminator is written unshifted, so the end can be found without
    // decoding.
    for (size_t i = 0; i < text_length; ++i) text[i] = byte(uint8_t(message[i]) + CHAT_TEXT_OFFSET);
    text[text_length] = 0;
    return length;
}

// Returns a pointer into buffer to text that is still shifted; use read_chat_text for readable
// text. Null means there is no text, or no terminator within messageLen, so a caller may scan a
// non-null result up to its zero.
const char *extract_text_from_chat_packet(const void *buffer)
{
    const net_message_header *header = static_cast<const net_message_header *>(buffer);
    vassert(header->what == _chat_packet, "((struct net_message_header *) buffer)->what==_chat_packet");
    int32_t length = header->messageLen;
    if (length <= int32_t(sizeof(chat_packet))) return nullptr;
    const char *text = static_cast<const char *>(buffer) + sizeof(chat_packet);
    if (!memchr(text, 0, size_t(length) - sizeof(chat_packet))) return nullptr;
    return text;
}

// length is the size of text, terminator included: with 4, at most three characters are kept. The
// output is emptied first, so a message without usable text gives an empty string.
void read_chat_text(const void *buffer, char *text, int32_t length)
{
    if (length <= 0) return;
    text[0] = '\0';
    const char *offset_text = extract_text_from_chat_packet(buffer);
    if (!offset_text) return;
    int32_t i = 0;
    for (; offset_text[i] && i < length - 1; ++i) text[i] = char(uint8_t(offset_text[i]) - CHAT_TEXT_OFFSET);
    text[i] = '\0';
}

int32_t build_command_packet(void *buffer, uint8_t to, const void *command, int32_t command_length)
{
    // A command that is too long is cut rather than refused, so the returned length may cover less
    // than the caller passed.
    command_length = std::clamp(command_length, 0, MAXIMUM_SINGLE_PACKET_SIZE - SIZEOF_NET_MESSAGE_HEADER);
    int32_t length = SIZEOF_NET_MESSAGE_HEADER + command_length;
    begin_packet(buffer, _command_packet, to, length);
    memcpy(static_cast<byte *>(buffer) + SIZEOF_NET_MESSAGE_HEADER, command, size_t(command_length));
    return length;
}

int32_t build_configuration_packet(void *buffer, uint8_t to, uint16_t flags, int16_t item, int32_t param0)
{
    configuration_packet *packet = static_cast<configuration_packet *>(buffer);
    begin_packet(buffer, _configuration_packet, to, int32_t(sizeof(*packet)));
    packet->flags = flags;
    packet->item = item;
    packet->param0 = param0;
    return int32_t(sizeof(*packet));
}

// Data beyond MAXIMUM_DATA_BETWEEN_PLAYERS is cut off. The data is copied as it is and never
// byte-swapped here, so both ends must agree on its layout. data may be null when data_length is
// zero or less.
int32_t build_player_sync_data_packet(void *buffer, uint8_t to, int16_t player_id_from, uint16_t flags,
    const void *data, int32_t data_length)
{
    data_length = std::clamp(data_length, 0, MAXIMUM_DATA_BETWEEN_PLAYERS);
    int32_t length = int32_t(sizeof(player_sync_data_packet)) + data_length;
    player_sync_data_packet *packet = static_cast<player_sync_data_packet *>(buffer);
    begin_packet(buffer, _player_sync_data_packet, to, length);
    packet->player_id_from = player_id_from;
    packet->flags = flags;
    if (data_length) memcpy(packet + 1, data, size_t(data_length));
    return length;
}

// The result points into buffer and lasts only as long as it does. The packet has no length field
// for its data, so the length is worked out from messageLen.
const void *extract_player_sync_data(const void *buffer, int32_t *length)
{
    const net_message_header *header = static_cast<const net_message_header *>(buffer);
    vassert(header->what == _player_sync_data_packet, "header->what==_player_sync_data_packet");
    *length = header->messageLen - int32_t(sizeof(player_sync_data_packet));
    return static_cast<const player_sync_data_packet *>(buffer) + 1;
}

int32_t build_begin_sync_data_packet(void *buffer, uint8_t to)
{
    begin_packet(buffer, _begin_sync_data_packet, to, SIZEOF_NET_MESSAGE_HEADER);
    return SIZEOF_NET_MESSAGE_HEADER;
}

int32_t build_server_command_packet(void *buffer, uint8_t to, int16_t verb)
{
    server_command_packet *packet = static_cast<server_command_packet *>(buffer);
    begin_packet(buffer, _server_command_packet, to, int32_t(sizeof(*packet)));
    packet->verb = verb;
    return int32_t(sizeof(*packet));
}

// The names follow the struct back to back, each with its own terminator and no padding: "ab" and
// "xyz" add 3 + 4 = 7 bytes. Names too long for their fields in net_game_description are cut to
// fit.
int32_t build_vesk_game_description_packet(void *buffer, uint8_t to, net_game_description *desc)
{
    // This changes the caller's description, not just the packet. The password itself is not sent;
    // the flag only tells the receiver that there is one.
    if (desc->password[0]) desc->flags |= _net_game_has_password_flag;
    size_t name_length = strnlen(desc->name, NETGAME_NAME_LENGTH - 1);
    size_t map_name_length = strnlen(desc->map_name, NETGAME_MAP_NAME_LENGTH - 1);
    int32_t length = int32_t(sizeof(vesk_game_description_packet) + name_length + 1 + map_name_length + 1);
    vesk_game_description_packet *packet = static_cast<vesk_game_description_packet *>(buffer);
    begin_packet(buffer, _vesk_game_description_packet, to, length);
    packet->parameters = desc->parameters;
    packet->public_tags_checksum = desc->public_tags_checksum;
    packet->private_tags_checksum = desc->private_tags_checksum;
    packet->unused = 0;
    packet->flags = desc->flags;
    packet->player_count = desc->player_count;
    packet->unused_char = 0;
    char *names = reinterpret_cast<char *>(packet + 1);
    memcpy(names, desc->name, name_length);
    names[name_length] = '\0';
    memcpy(names + name_length + 1, desc->map_name, map_name_length);
    names[name_length + 1 + map_name_length] = '\0';
    return length;
}

// Every check that returns false comes before the first write, so a rejected packet leaves desc as
// it was. The packet must already be in host order.
bool game_description_packet_to_net_game_description(const void *buffer, net_game_description *desc)
{
    const vesk_game_description_packet *packet = static_cast<const vesk_game_description_packet *>(buffer);
    vassert(packet->header.what == _vesk_game_description_packet,
        "packet->header.what==_vesk_game_description_packet");
    int32_t length = packet->header.messageLen;
    // The shortest valid message has two empty names, which is two terminators behind the struct.
    if (length < int32_t(sizeof(*packet)) + 2) return false;
    const char *names = reinterpret_cast<const char *>(packet + 1);
    size_t room = size_t(length) - sizeof(*packet);
    const char *name_end = static_cast<const char *>(memchr(names, 0, room));
    if (!name_end) return false;
    size_t name_length = size_t(name_end - names);
    const char *map_name = name_end + 1;
    // What is left after the first name and its terminator. With 7 bytes of names and "ab" first,
    // 7 - 2 - 1 = 4 remain for "xyz" and its zero. If nothing remains, the search below finds no
    // terminator and the packet is rejected.
    size_t map_room = room - name_length - 1;
    const char *map_name_end = static_cast<const char *>(memchr(map_name, 0, map_room));
    if (!map_name_end) return false;
    size_t map_name_length = size_t(map_name_end - map_name);

    // The packet carries no password, so the one already in desc is set aside and put back after
    // the clearing.
    char password[NETGAME_PASSWORD_LENGTH];
    memcpy(password, desc->password, sizeof(password));
    // Besides dropping old values, this supplies the terminators for both names, since the copies
    // below leave at least the last byte of each field alone.
    memset(desc, 0, sizeof(*desc));
    desc->parameters = packet->parameters;
    desc->flags = packet->flags;
    desc->public_tags_checksum = packet->public_tags_checksum;
    desc->private_tags_checksum = packet->private_tags_checksum;
    desc->player_count = packet->player_count;
    memcpy(desc->name, names, std::min(name_length, size_t(NETGAME_NAME_LENGTH - 1)));
    memcpy(desc->map_name, map_name, std::min(map_name_length, size_t(NETGAME_MAP_NAME_LENGTH - 1)));
    memcpy(desc->password, password, sizeof(password));
    desc->password[NETGAME_PASSWORD_LENGTH - 1] = '\0';
    vassert(int32_t(sizeof(*packet) + 2 + name_length + map_name_length) == length,
        "length==packet->header.messageLen");
    return true;
}

// Returns only success; the message's length is in the header's messageLen. On false the buffer
// has not been written, but the monster initializers have already been adjusted.
bool build_coop_vets_packet(void *buffer, uint8_t to, int16_t player_count, const new_player_data *players)
{
    // Must come before the export, so that the size and the data are taken from the adjusted
    // initializers.
    adjust_monster_initializers_for_coop(player_count, players, COOP_VETERAN_LIMIT);
    int32_t size = 0;
    // With a null destination this call only asks for the size, which is then checked against the
    // packet limit before memory is taken for the real export.
    export_monster_initializers(nullptr, &size);
    if (!vassert_true(size < MAXIMUM_SINGLE_PACKET_SIZE - SIZEOF_NET_MESSAGE_HEADER,
            "monster_initializers_length < MAXIMUM_SINGLE_PACKET_SIZE - sizeof(struct net_message_header)")) {
        return false;
    }
    if (size <= 0) return false;
    std::unique_ptr<byte[]> copy(new (std::nothrow) byte[size_t(size)]);
    if (!copy) return false;
    int32_t exported = size;
    export_monster_initializers(copy.get(), &exported);
    begin_packet(buffer, _coop_vets_packet, to, SIZEOF_NET_MESSAGE_HEADER + size);
    memcpy(static_cast<byte *>(buffer) + SIZEOF_NET_MESSAGE_HEADER, copy.get(), size_t(size));
    return true;
}

// The import gets everything behind the header, with its length taken from messageLen. A message
// with only a header passes a length of 0 on, and import_monster_initializers decides the result.
bool import_monster_initializers_from_coop_vets_packet(const void *buffer)
{
    int32_t length = message_length(buffer) - SIZEOF_NET_MESSAGE_HEADER;
    if (!vassert_true(length >= 0, "length>=0")) return false;
    return import_monster_initializers(static_cast<const byte *>(buffer) + SIZEOF_NET_MESSAGE_HEADER, length);
}

// Data that does not fit in a single packet is cut, and data_length records the size really
// copied. The data itself goes out without byte swapping, and may be null when length is zero or
// less.
int32_t build_vesk_player_data_packet(void *buffer, uint8_t to, int16_t player_id, uint16_t flags, const void *data,
    int32_t length)
{
    length = std::clamp(length, 0, MAXIMUM_SINGLE_PACKET_SIZE - int32_t(sizeof(vesk_set_player_data_packet)));
    int32_t message_size = int32_t(sizeof(vesk_set_player_data_packet)) + length;
    vesk_set_player_data_packet *packet = static_cast<vesk_set_player_data_packet *>(buffer);
    begin_packet(buffer, _vesk_player_data_packet, to, message_size);
    packet->player_id = player_id;
    packet->flags = flags;
    packet->data_length = int16_t(length);
    if (length) memcpy(packet + 1, data, size_t(length));
    return message_size;
}

// Sends the time of the ping along with the latency of each player, for 16 players at most.
// latencies must hold as many entries as the clamped count.
int32_t build_ping_packet(void *buffer, uint8_t to, const uint16_t *latencies, int16_t player_count)
{
    player_count = std::clamp<int16_t>(player_count, 0, 16);
    int32_t length = int32_t(sizeof(vesk_ping_packet)) + 2 * player_count;
    vesk_ping_packet *packet = static_cast<vesk_ping_packet *>(buffer);
    begin_packet(buffer, _ping_packet, to, length);
    // Conversion covers only the header of this kind, so this value stays in the sender's byte
    // order. That works because build_pong_packet returns it unread to the machine that wrote it.
    packet->ping_time = net_tick_count();
    byte *table = reinterpret_cast<byte *>(packet + 1);
    for (int16_t i = 0; i < player_count; ++i) {
        // Written high byte first by hand, because the swap table does not reach this part: 300 is
        // 0x012C and goes out as 01 2C.
        table[2 * i] = byte(latencies[i] >> 8);
        table[2 * i + 1] = byte(latencies[i]);
    }
    return length;
}

// The answer has the same kind as the ping but goes to the server and carries no latencies, only
// the time copied from the ping. The time is read before anything is written, so buffer and ping
// may be the same memory.
int32_t build_pong_packet(void *buffer, const void *ping)
{
    vesk_ping_packet *packet = static_cast<vesk_ping_packet *>(buffer);
    uint32_t ping_time = static_cast<const vesk_ping_packet *>(ping)->ping_time;
    begin_packet(buffer, _ping_packet, kSendToServer, int32_t(sizeof(*packet)));
    packet->ping_time = ping_time;
    return int32_t(sizeof(*packet));
}

// Leaves latencies untouched when the message is too short for player_count entries, as an answer
// from build_pong_packet is for one or more players, so the caller should fill in defaults first.
// The bytes 01 2C give 1 * 256 + 44 = 300 on any host.
void extract_ping_packet_latencies(uint16_t *latencies, int16_t player_count, const void *packet)
{
    if (player_count < 0 || message_length(packet) < int32_t(sizeof(vesk_ping_packet)) + 2 * player_count) return;
    const byte *table = reinterpret_cast<const byte *>(static_cast<const vesk_ping_packet *>(packet) + 1);
    for (int16_t i = 0; i < player_count; ++i) latencies[i] = uint16_t((table[2 * i] << 8) | table[2 * i + 1]);
}

} // namespace vesk
