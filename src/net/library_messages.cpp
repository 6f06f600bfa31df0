// library_messages.cpp: the session library's own messages and status messages: builders append their parts in
// order, readers scan only inside messageLen, and conversion touches headers and ids, never texts or opaque data.

#include "net/library_messages.h"

#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "net/net_session.h"

namespace vesk {

// Messages are built in place in the caller's buffer: start_packet writes the header, the append
// functions add each part at messageLen and move it on, and the builder returns the final length.
// The parsing functions expect the same layout in host order and hand out pointers into the
// packet, which stay good only as long as the buffer does. byteswap_packet_norm converts between
// host and network order in either direction, and passes messages without the library's bit to the
// game's own function.
static net_message_header *header_of(void *packet)
{
    return static_cast<net_message_header *>(packet);
}

static const net_message_header *header_of(const void *packet)
{
    return static_cast<const net_message_header *>(packet);
}

// messageLen starts at the header's own size, so it counts the whole message and not just the
// body. The buffer should hold MAXIMUM_SINGLE_PACKET_SIZE bytes, the only limit append_part knows.
static uint8_t *start_packet(void *buffer, uint16_t kind, uint8_t to, uint8_t from = 0)
{
    net_message_header header = {uint16_t(kNetLibPacketBit | kind), uint16_t(SIZEOF_NET_MESSAGE_HEADER), to, from, 0};
    memcpy(buffer, &header, sizeof(header));
    return static_cast<uint8_t *>(buffer);
}

// Appends a part, refusing one that would take the message past its limit.
static void append_part(void *buffer, const void *part, int32_t length)
{
    net_message_header *header = header_of(buffer);
    // A part of no length is skipped, so a builder can be given null data with length 0.
    if (length <= 0) return;
    if (!vassert_true(header->messageLen + length <= MAXIMUM_SINGLE_PACKET_SIZE,
            "header->messageLen <= MAXIMUM_SINGLE_PACKET_SIZE")) {
        return;
    }
    // messageLen is both the size so far and the offset where the next part goes.
    memcpy(static_cast<uint8_t *>(buffer) + header->messageLen, part, size_t(length));
    header->messageLen = uint16_t(header->messageLen + length);
}

// The NUL goes along, since it is all that separates a text from the next part; an empty text
// still takes one byte.
static void append_text(void *buffer, const char *text)
{
    append_part(buffer, text, int32_t(strlen(text)) + 1);
}

static void append_int16(void *buffer, int16_t value)
{
    append_part(buffer, &value, sizeof(value));
}

// No length is sent for the player data: it is whatever follows the second NUL. The name "Ann", an
// empty password and 10 bytes of data give 8 + 4 + 1 + 10 = 23. Neither text may be null.
int32_t build_join_request_packet(void *buffer, uint8_t to, const char *name, const char *password,
    const void *player_data, int32_t player_data_length)
{
    start_packet(buffer, _join_request_packet, to);
    append_text(buffer, name);
    append_text(buffer, password);
    append_part(buffer, player_data, player_data_length);
    return header_of(buffer)->messageLen;
}

// The id sits right behind the header, at offset 8, and the data runs to the end of the message
// without a length of its own.
int32_t build_player_data_changed_packet(void *buffer, uint8_t to, int16_t player_id, const void *data,
    int32_t data_length)
{
    start_packet(buffer, _player_data_changed_packet, to);
    append_int16(buffer, player_id);
    append_part(buffer, data, data_length);
    return header_of(buffer)->messageLen;
}

int32_t build_game_data_changed_packet(void *buffer, uint8_t to, const void *data, int32_t data_length)
{
    start_packet(buffer, _game_data_changed_packet, to);
    append_part(buffer, data, data_length);
    return header_of(buffer)->messageLen;
}

int32_t build_new_player_packet(void *buffer, uint8_t to, int16_t player_id, const char *name, const void *data,
    int32_t data_length)
{
    start_packet(buffer, _new_player_packet, to);
    append_int16(buffer, player_id);
    // Set when the message goes to the new player itself. It is written as 0 otherwise, so that
    // the name keeps its offset.
    append_int16(buffer, int16_t(to == player_id ? _sent_new_player_packet_to_owner_flag : 0));
    append_text(buffer, name);
    append_part(buffer, data, data_length);
    return header_of(buffer)->messageLen;
}

int32_t build_join_request_denied_packet(void *buffer, uint8_t to, const char *reason)
{
    start_packet(buffer, _join_request_denied_packet, to);
    // Cut in a local copy, so that a long reason is shortened with its NUL in place; append_part
    // would leave out whole a text that did not fit.
    char text[MAXIMUM_DENIAL_TEXT_LENGTH + 1];
    strlcpy(text, reason, sizeof(text));
    append_text(buffer, text);
    return header_of(buffer)->messageLen;
}

int32_t build_server_deleted_player_packet(void *buffer, uint8_t to, int16_t player_id)
{
    start_packet(buffer, _server_deleted_player_packet, to);
    append_int16(buffer, player_id);
    return header_of(buffer)->messageLen;
}

int32_t build_game_data_packet(void *buffer, uint8_t to, const void *data, int32_t data_length)
{
    start_packet(buffer, _game_data_packet, to);
    append_part(buffer, data, data_length);
    return header_of(buffer)->messageLen;
}

// The kind says it all, so the message is the header alone.
int32_t build_client_connection_closed_packet(void *buffer, uint8_t to)
{
    start_packet(buffer, _client_connection_closed_packet, to);
    return header_of(buffer)->messageLen;
}

int32_t build_player_added_packet_public(void *buffer, uint8_t to, const char *name, int16_t player_id,
    const void *data, int32_t data_length)
{
    // The public messages name kSendToServer as their sender, where the builders above leave it at
    // 0.
    start_packet(buffer, _player_added_packet_public, to, kSendToServer);
    // A fixed width puts player_id at the same offset whatever the name. The zero fill keeps stack
    // bytes behind a short name out of the message.
    char fixed_name[NETWORK_PLAYER_NAME_LENGTH + 1] = {};
    strlcpy(fixed_name, name, sizeof(fixed_name));
    append_part(buffer, fixed_name, sizeof(fixed_name));
    append_int16(buffer, player_id);
    append_part(buffer, data, data_length);
    return header_of(buffer)->messageLen;
}

int32_t build_player_deleted_packet_public(void *buffer, uint8_t to, int16_t player_id)
{
    start_packet(buffer, _player_deleted_packet_public, to, kSendToServer);
    append_int16(buffer, player_id);
    return header_of(buffer)->messageLen;
}

int32_t build_player_left_game_packet_public(void *buffer, uint8_t to)
{
    start_packet(buffer, _player_left_game_packet_public, to, kSendToServer);
    return header_of(buffer)->messageLen;
}

// Unlike build_player_data_changed_packet, this one states the length of its data, at offset 10
// between the id and the data, and extract_player_data_from_packet compares it with messageLen.
int32_t build_player_data_changed_packet_public(void *buffer, uint8_t to, int16_t player_id, const void *data,
    int32_t data_length)
{
    start_packet(buffer, _player_data_changed_packet_public, to, kSendToServer);
    append_int16(buffer, player_id);
    append_int16(buffer, int16_t(data_length));
    append_part(buffer, data, data_length);
    return header_of(buffer)->messageLen;
}

// With no id in front, the length is at offset 8 and the data at 10.
int32_t build_game_data_packet_public(void *buffer, uint8_t to, const void *data, int32_t data_length)
{
    start_packet(buffer, _game_data_packet_public, to, kSendToServer);
    append_int16(buffer, int16_t(data_length));
    append_part(buffer, data, data_length);
    return header_of(buffer)->messageLen;
}

// Copied out because the offset need not be aligned. The caller must know that both bytes lie
// inside the message.
int16_t packet_field(const void *packet, int32_t offset)
{
    int16_t value;
    memcpy(&value, static_cast<const uint8_t *>(packet) + offset, sizeof(value));
    return value;
}

// The offset just past the NUL of the text at start, or -1 when the message ends first.
static int32_t end_of_text(const void *packet, int32_t start)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(packet);
    int32_t length = header_of(packet)->messageLen;
    // A start at or past messageLen gives -1 without a read. The result equals messageLen when the
    // text is the last part.
    for (int32_t i = start; i < length; i++) {
        if (bytes[i] == 0) return i + 1;
    }
    return -1;
}

// Undoes build_join_request_packet. For the 23-byte example there, password_start is 12,
// data_start is 13 and the data length is 10. The outputs are written only on success.
bool parse_join_request_packet(const void *packet, const char **name, const char **password, const void **player_data,
    int32_t *player_data_length)
{
    const char *bytes = static_cast<const char *>(packet);
    int32_t length = header_of(packet)->messageLen;
    if (length <= SIZEOF_NET_MESSAGE_HEADER) return false;
    int32_t password_start = end_of_text(packet, SIZEOF_NET_MESSAGE_HEADER);
    // A name that ends exactly at messageLen leaves no byte for the password's NUL.
    if (password_start < 0 || password_start >= length) return false;
    int32_t data_start = end_of_text(packet, password_start);
    // Equality with length is allowed here: it means that there is no player data.
    if (data_start < 0) return false;
    *name = bytes + SIZEOF_NET_MESSAGE_HEADER;
    *password = bytes + password_start;
    *player_data = bytes + data_start;
    *player_data_length = length - data_start;
    return true;
}

// The mask takes the library bit off what, so kind is given without it.
static bool is_kind(const void *packet, uint16_t kind, const char *expression)
{
    return vassert_true((header_of(packet)->what & kNetLibPacketMask) == kind, "%s", expression);
}

const char *get_name_from_new_player_packet(const void *packet)
{
    if (!is_kind(packet, _new_player_packet,
            "(((struct net_message_header *)packet)->what & kNetLibPacketMask)==_new_player_packet")) {
        return nullptr;
    }
    // Makes sure the NUL lies inside the message, so the caller can use the result as a C string.
    if (end_of_text(packet, NEW_PLAYER_PACKET_NAME_OFFSET) < 0) return nullptr;
    return static_cast<const char *>(packet) + NEW_PLAYER_PACKET_NAME_OFFSET;
}

// The length is 0 whenever null comes back. A message that ends with the name also gives 0, with a
// pointer just past its end.
const void *get_player_data_from_new_player_packet(const void *packet, int32_t *length)
{
    *length = 0;
    if (!is_kind(packet, _new_player_packet,
            "(((struct net_message_header *)packet)->what & kNetLibPacketMask)==_new_player_packet")) {
        return nullptr;
    }
    int32_t data_start = end_of_text(packet, NEW_PLAYER_PACKET_NAME_OFFSET);
    if (!vassert_true(data_start >= 0, "*length>=0")) return nullptr;
    *length = header_of(packet)->messageLen - data_start;
    return static_cast<const uint8_t *>(packet) + data_start;
}

// length_offset is where the data's length is stored; the data follows 2 bytes later. With 20
// bytes of player data the length is at 10, the data at 12, and messageLen is 20 + 10 + 2 = 32.
static const void *extract_data(const void *packet, uint16_t kind, int32_t length_offset, int32_t *length)
{
    *length = 0;
    if (!is_kind(packet, kind, "packet kind")) return nullptr;
    const net_message_header *header = header_of(packet);
    int32_t data_length = header->messageLen >= length_offset + 2 ? uint16_t(packet_field(packet, length_offset)) : -1;
    if (!vassert_true(header->messageLen == data_length + length_offset + 2,
            "packet->header.messageLen==packet->length+sizeof(struct player_data_changed_packet_public)")) {
        return nullptr;
    }
    *length = data_length;
    return static_cast<const uint8_t *>(packet) + length_offset + 2;
}

const void *extract_player_data_from_packet(const void *packet, int32_t *length)
{
    // Offset 10 is the 8-byte header and the 2-byte player id.
    return extract_data(packet, _player_data_changed_packet_public, 10, length);
}

const void *extract_game_data_from_packet(const void *packet, int32_t *length)
{
    return extract_data(packet, _game_data_packet_public, 8, length);
}

// The kind is the index into the table below, so the rows must stay in the order of the kinds'
// numbers.
struct packet_conversion {
    int16_t mode;
    const byte_swap_code *codes;
    const char *name;
};

// By library kind; names, passwords, texts and opaque data are never converted.
static const packet_conversion packet_conversions[NUMBER_OF_NETWORK_PACKETS] = {
    {_just_swap_header, net_message_header_byte_swapping_codes, "header only byteswap packet"},
    {_custom, player_id_packet_byte_swapping_codes, "player data changed packet"},
    {_just_swap_header, net_message_header_byte_swapping_codes, "header only byteswap packet"},
    {_custom, new_player_packet_byte_swapping_codes, "new player packet"},
    {_just_swap_header, net_message_header_byte_swapping_codes, "header only byteswap packet"},
    {_full_byteswap, player_id_packet_byte_swapping_codes, "full byteswap packet"},
    {_just_swap_header, net_message_header_byte_swapping_codes, "header only byteswap packet"},
    {_just_swap_header, net_message_header_byte_swapping_codes, "header only byteswap packet"},
};

// Converts in place. One table serves both directions, because swapping the same fields again
// restores them; outgoing decides how the kind is read before the swap.
void byteswap_packet_norm(net_game_data *game, void *packet, bool outgoing)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(packet);
    uint16_t what;
    if (outgoing) {
        what = header_of(packet)->what;
    } else {
        // An incoming header is still big-endian, so the value is put together from its bytes:
        // 0x12 and 0x34 give 0x1234 on any machine.
        what = uint16_t((bytes[0] << 8) | bytes[1]);
    }
    if (!(what & kNetLibPacketBit)) {
        // Without a game or a function of its own, the message is left unconverted.
        if (game && game->byteswap_function)
            game->byteswap_function(static_cast<net_message_header *>(packet), outgoing);
        return;
    }
    int32_t type = what & kNetLibPacketMask;
    // A kind outside the table is left as it is, since using it as an index would read past the
    // last row.
    if (!vassert_true(type >= 0 && type < NUMBER_OF_NETWORK_PACKETS, "type>=0 && type<NUMBER_OF_NETWORK_PACKETS")) {
        return;
    }
    const packet_conversion &conversion = packet_conversions[type];
    // Every table is a fixed run of the message's first bytes, which every kind of it holds.
    int32_t size = get_byte_swap_struct_size(conversion.codes);
    byte_swap_data(conversion.name, packet, size, 1, conversion.codes);
}

} // namespace vesk
