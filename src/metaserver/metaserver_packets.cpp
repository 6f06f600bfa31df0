// metaserver_packets.cpp: the lobby stream's packets: builders, framing, conversion by kind and the list readers.
//
// What a server sends is outside input. A packet is framed only by a length the queue can hold, and before any of
// it is converted its kind's layout is checked against its length as a whole: the head the kind needs, the
// terminators of the texts that follow it, and every list entry's data length. A packet that fails is dropped
// whole, so the readers afterwards only ever walk a packet whose entries fit; they still bound every step by the
// header's length, since the client's own code hands them packets too.

#include "metaserver/metaserver_packets.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "metaserver/metaserver_lib.h"
#include "net/message_queues.h"
#include "units/postgame_reports.h"

namespace vesk {

// Builds, frames, converts and reads the packets of the lobby stream. Builders write a packet in
// the machine's own byte order and return its length, or 0 on failure; byteswap_packet then turns
// it into stream order. Coming in, parse_network_stream lifts one whole packet off the queue,
// byteswap_packet checks and converts it in place, and the readers walk the result. Both
// directions share the table in layout_of_kind, so a builder, its layout and its reader must agree
// on the head and on what follows it.
static_assert(sizeof(zorvex_net_game_standings) + 4 == SIZEOF_GAME_SCORE_BODY);
// The score body is a 4-byte game id followed by the standings, in the order
// build_game_score_packet writes them. With the 8-byte header, 668 bytes of body make 676.
static_assert(sizeof(packet_header) + SIZEOF_GAME_SCORE_BODY == 676);

// ---------- the heads of the kinds, as laid out in the header's records

inline constexpr byte_swap_code one_long_codes[] = {_begin_bs_array, 1, _4byte, _end_bs_array};
inline constexpr byte_swap_code two_longs_codes[] = {_begin_bs_array, 2, _4byte, _end_bs_array};
inline constexpr byte_swap_code three_longs_codes[] = {_begin_bs_array, 3, _4byte, _end_bs_array};
inline constexpr byte_swap_code four_longs_codes[] = {_begin_bs_array, 4, _4byte, _end_bs_array};
inline constexpr byte_swap_code one_short_codes[] = {_begin_bs_array, 1, _2byte, _end_bs_array};
inline constexpr byte_swap_code two_shorts_codes[] = {_begin_bs_array, 2, _2byte, _end_bs_array};
inline constexpr byte_swap_code eight_shorts_codes[] = {_begin_bs_array, 8, _2byte, _end_bs_array};
// The salt is a plain run of bytes, so its entry is a length to step over and only the leading
// short is converted.
inline constexpr byte_swap_code password_challenge_codes[] = {_begin_bs_array, 1, _2byte, MAXIMUM_SALT_SIZE,
    _end_bs_array};
// Ties the codes to the size of the data: a field added to one and not to the other stops the
// build instead of shifting every later field.
static_assert(byte_swap_codes_measure(password_challenge_codes, SIZEOF_PASSWORD_CHALLENGE_DATA));
inline constexpr byte_swap_code user_successful_login_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    MAXIMUM_HANDOFF_TOKEN_SIZE, _end_bs_array};
static_assert(byte_swap_codes_measure(user_successful_login_codes, sizeof(user_successful_login_data)));
inline constexpr byte_swap_code room_login_successful_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(room_login_successful_codes, sizeof(room_login_successful_data)));
inline constexpr byte_swap_code update_info_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(update_info_codes, sizeof(update_info_packet)));
// The repeat count covers the whole table, so one conversion pass handles all buddies. In each
// entry a long is converted and four bytes are stepped over.
inline constexpr byte_swap_code buddy_list_codes[] = {_begin_bs_array, MAXIMUM_BUDDIES, _4byte, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(buddy_list_codes, MAXIMUM_BUDDIES * sizeof(buddy_entry)));
inline constexpr byte_swap_code order_member_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _end_bs_array};
static_assert(byte_swap_codes_measure(order_member_codes, sizeof(order_member)));
// Adds up to 4 for the game id, 24 for the standings' head, 16 team rows of 12 bytes (192) and 16
// player rows of 28 (448): 668 in all.
inline constexpr byte_swap_code game_score_codes[] = {_begin_bs_array, 1, _4byte,
    // the standings' head
    _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _2byte, _2byte,
    // team rows
    _begin_bs_array, 16, _2byte, _2byte, _2byte, _2byte, _4byte, _end_bs_array,
    // player rows
    _begin_bs_array, 16, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _end_bs_array, _end_bs_array};
static_assert(byte_swap_codes_measure(game_score_codes, SIZEOF_GAME_SCORE_BODY));
inline constexpr byte_swap_code room_id_codes[] = {_begin_bs_array, 1, _4byte, _end_bs_array};

// ---------- the layout of each kind

enum packet_layout_kind : int8_t {
    // Must stay zero: layout_of_kind returns an empty layout for a kind it does not know, and
    // byteswap_packet recognises it by this value.
    _unknown_layout = 0,
    _fixed_head_layout,    // a head, then texts or raw bytes
    _fixed_list_layout,    // a head, then entries of one size
    _variable_list_layout, // entries each of a head and the data its head measures
    _member_list_layout,   // a count, then at most that many entries
};

// Describes how one kind's body is checked and converted. The helpers below fill it by position,
// so a field moved here must be moved in each initializer too.
struct packet_layout {
    packet_layout_kind kind;
    int32_t head_size; // body bytes the kind needs at least
    // Null when the head holds nothing to convert, such as the token of a room login;
    // swap_by_codes then leaves the bytes alone.
    const byte_swap_code *head_codes;
    int32_t text_count; // terminated texts right after the head
    int32_t entry_size; // lists: one entry, or a variable entry's head without its room id
    const byte_swap_code *entry_codes;
    int32_t entry_prefix; // variable lists: the room id before a search entry's head
};

// Only the head's size and the given number of texts are checked. Whatever else follows passes
// through unconverted, so its reader has to bound and interpret it.
static constexpr packet_layout head_only(int32_t head_size, const byte_swap_code *codes, int32_t text_count = 0)
{
    return {_fixed_head_layout, head_size, codes, text_count, 0, nullptr, 0};
}

// The head size is 0 because an empty list is a valid packet. The prefix is 0 for a room's player
// list and 4 where a room id precedes each entry.
static constexpr packet_layout player_entries(int32_t prefix)
{
    return {_variable_list_layout, 0, nullptr, 0, int32_t(sizeof(metaserver_player_aux_data)),
        metaserver_player_aux_data_byte_swapping_codes, prefix};
}

static constexpr packet_layout game_entries()
{
    return {_variable_list_layout, 0, nullptr, 0, int32_t(sizeof(metaserver_game_aux_data)),
        metaserver_game_aux_data_byte_swapping_codes, 0};
}

// The one place that says how a kind is laid out, for packets going out as well as coming in. A
// kind without a case here is refused by byteswap_packet, so a new builder needs its case as well.
static constexpr packet_layout layout_of_kind(int16_t type)
{
    switch (type) {
    case _room_list_packet:
        return {_fixed_list_layout, 0, nullptr, 0, int32_t(sizeof(room_info)), room_info_byte_swapping_codes, 0};
    case _player_list_packet: return player_entries(0);
    case _game_list_packet:
    case _game_list_pref_packet: return game_entries();
    case _server_message_packet: return head_only(4, one_long_codes, 1);
    case _url_packet: return head_only(4, one_long_codes, 2);
    case _data_chunk_packet:
    case _data_chunk_reply_packet: return head_only(int32_t(sizeof(data_chunk_identifier_data)), four_longs_codes);
    case _password_challenge_packet: return head_only(SIZEOF_PASSWORD_CHALLENGE_DATA, password_challenge_codes);
    case _user_successful_login_packet:
        return head_only(int32_t(sizeof(user_successful_login_data)), user_successful_login_codes);
    case _set_player_data_from_metaserver_packet:
        return head_only(int32_t(sizeof(metaserver_player_aux_data)), metaserver_player_aux_data_byte_swapping_codes);
    case _room_login_successful_packet:
        return head_only(int32_t(sizeof(room_login_successful_data)), room_login_successful_codes);
    case _message_of_the_day_packet: return head_only(0, nullptr, 1);
    case _send_versions_packet:
    case _you_just_got_vrelmed_sucka_packet: return head_only(0, nullptr);
    case _player_search_list_packet:
    case _buddy_list_packet:
    case _order_list_packet: return player_entries(4);
    // The texts behind this head are not counted here;
    // build_metaserver_player_stats_from_player_info_packet bounds them itself through
    // extract_string.
    case _player_info_packet: return head_only(SIZEOF_PLAYER_INFO_PACKET, player_info_packet_byte_swapping_codes);
    case _update_info_packet: return head_only(int32_t(sizeof(update_info_packet)), update_info_codes);
    case _update_player_buddy_list_packet:
        return head_only(MAXIMUM_BUDDIES * int32_t(sizeof(buddy_entry)), buddy_list_codes);
    case _update_order_member_list_packet:
        return {_member_list_layout, 4, one_long_codes, 0, int32_t(sizeof(order_member)), order_member_codes, 0};
    case _login_packet: return head_only(int32_t(sizeof(login_data)), login_data_byte_swapping_codes);
    case _room_login_packet: return head_only(MAXIMUM_HANDOFF_TOKEN_SIZE, nullptr, 1);
    case _logout_packet:
    case _set_player_data_packet:
    case _remove_game_packet:
    case _password_response_packet:
    case _request_full_update_packet:
    case _reset_game_packet:
    case _buddy_query_packet:
    case _order_query_packet:
    case _room_broadcast_packet:
    case _keepalive_packet:
    case _session_key_packet:
    case _recording_stream_header_packet:
    // For these kinds no minimum length is asked and no body byte is converted, so data handed to
    // their builders travels exactly as given.
    case _recording_stream_command_packet: return head_only(0, nullptr);
    case _create_game_packet: return head_only(4, two_shorts_codes);
    case _change_room_packet:
    case _set_player_mode_packet: return head_only(2, one_short_codes);
    // A game id followed by player ids of 4 bytes each, as start_building_game_player_list_packet
    // and add_game_player_data_to_packet write them.
    case _game_player_list_packet: return {_fixed_list_layout, 4, one_long_codes, 0, 4, one_long_codes, 0};
    case _game_score_packet: return head_only(SIZEOF_GAME_SCORE_BODY, game_score_codes);
    case _start_game_packet: return head_only(12, three_longs_codes);
    case _version_control_packet: return head_only(16, four_longs_codes);
    case _game_search_query_packet: return head_only(SIZEOF_GAME_SEARCH_QUERY_HEAD, eight_shorts_codes, 2);
    case _player_search_query_packet: return head_only(0, nullptr, 1);
    case _update_buddy_packet:
    case _directed_data_packet: return head_only(8, two_longs_codes);
    case _player_info_query_packet:
    case _recording_stream_end_packet: return head_only(4, one_long_codes);
    // Four terminators are required even when the texts are empty, which is why the builder always
    // reserves room for them.
    case _update_player_information_packet: return head_only(0, nullptr, 4);
    default: return {};
    }
}

// ---------- small readers of the packet in either order

static int32_t read_long(const byte *at, bool big_endian)
{
    uint32_t value;
    // Copied rather than read through a cast, since a field may lie at any offset after data of
    // variable length. The swap for big_endian assumes a little-endian machine.
    memcpy(&value, at, sizeof(value));
    return int32_t(big_endian ? __builtin_bswap32(value) : value);
}

static int16_t read_short(const byte *at, bool big_endian)
{
    uint16_t value;
    memcpy(&value, at, sizeof(value));
    return int16_t(big_endian ? __builtin_bswap16(value) : value);
}

static void swap_by_codes(byte *data, int32_t size, int32_t count, const byte_swap_code *codes)
{
    // Accepts null codes and a count of 0, so callers need not single out heads without numbers or
    // empty lists.
    if (codes && count > 0) byte_swap_data(nullptr, data, size, count, codes);
}

// ---------- builders

static packet_header *header_of(void *buffer)
{
    return static_cast<packet_header *>(buffer);
}

// The body of a new packet of body_length bytes, or null when it would not fit.
static byte *begin_packet(void *buffer, int16_t type, int32_t body_length)
{
    int32_t length = int32_t(sizeof(packet_header)) + body_length;
    // Checked before the header is written, so a refused packet leaves the buffer as it was.
    if (!vassert_true(body_length >= 0 && length <= MAXIMUM_OUTGOING_BUFFER_SIZE, "packet type %d of %d bytes",
            int(type), int(length))) {
        return nullptr;
    }
    packet_header *header = header_of(buffer);
    header->packet_identifier = PACKET_IDENTIFIER;
    header->type = type;
    // The length counts the header too and is in the machine's order. append_to_packet uses it as
    // the write position, so all appending must be done before byteswap_packet converts it.
    header->length = length;
    return static_cast<byte *>(buffer) + sizeof(packet_header);
}

// Appends to a packet already begun; the new length, or 0 when the bytes do not fit (nothing is appended then).
static int32_t append_to_packet(void *buffer, const void *data, int32_t length)
{
    packet_header *header = header_of(buffer);
    (void)VESK_CHECK(_assertion_plain, header->packet_identifier == PACKET_IDENTIFIER,
        "header->packet_identifier==PACKET_IDENTIFIER", nullptr);
    // Compares with the maximum minus length instead of adding, so the sum cannot overflow; the
    // test that length is not negative has to come first for that to hold.
    if (!vassert_true(length >= 0 && header->length >= int32_t(sizeof(packet_header))
                && header->length <= MAXIMUM_OUTGOING_BUFFER_SIZE - length,
            "packet type %d of %d bytes gains %d", int(header->type), int(header->length), int(length))) {
        return 0;
    }
    // An empty append may come with null data, as append_text_to_packet does for a null text, so
    // memcpy is not called then.
    if (length) memcpy(static_cast<byte *>(buffer) + header->length, data, size_t(length));
    header->length += length;
    return header->length;
}

// A text of at most maximum characters, sent with its terminator.
static int32_t append_text_to_packet(void *buffer, const char *text, size_t maximum = MAXIMUM_OUTGOING_BUFFER_SIZE)
{
    // A null text is sent as an empty one. The limit also bounds the search for the terminator, so
    // a character array filled to its end is not read beyond it.
    size_t length = text ? strnlen(text, maximum) : 0;
    // The characters and the terminator are appended separately. A 0 from either step can leave
    // part of the text in the buffer, so the caller has to give up the packet and not send it.
    if (!append_to_packet(buffer, text, int32_t(length))) return 0;
    const char terminator = 0;
    return append_to_packet(buffer, &terminator, 1);
}

// Zero can stand for failure because even a packet without a body has the header's length.
static int32_t build_fixed_packet(void *buffer, int16_t type, const void *body, int32_t body_length)
{
    byte *at = begin_packet(buffer, type, body_length);
    if (!at) return 0;
    if (body_length) memcpy(at, body, size_t(body_length));
    return header_of(buffer)->length;
}

static int32_t build_data_packet(void *buffer, int16_t type, const void *data, int16_t length)
{
    // Tests the caller's 16-bit length first, so that the message names the data's own size and
    // not the packet's.
    if (!vassert_true(length >= 0, "packet type %d with data of %d bytes", int(type), int(length))) return 0;
    return build_fixed_packet(buffer, type, data, length);
}

int32_t build_sessionkey_packet(void *buffer, const byte *key, int32_t key_size)
{
    return build_fixed_packet(buffer, _session_key_packet, key, key_size);
}

int32_t build_login_packet(void *buffer, const login_data *login)
{
    return build_fixed_packet(buffer, _login_packet, login, int32_t(sizeof(*login)));
}

// The token always has its full fixed size, so the name starts at a known place and needs no
// length of its own.
int32_t build_room_login_packet(void *buffer, const byte *token, const char *user_name)
{
    if (!build_fixed_packet(buffer, _room_login_packet, token, MAXIMUM_HANDOFF_TOKEN_SIZE)) return 0;
    return append_text_to_packet(buffer, user_name);
}

int32_t build_logout_packet(void *buffer)
{
    return build_fixed_packet(buffer, _logout_packet, nullptr, 0);
}

int32_t build_set_player_data_packet(void *buffer, const void *player_data, int16_t size)
{
    return build_data_packet(buffer, _set_player_data_packet, player_data, size);
}

int32_t build_game_packet(void *buffer, int16_t game_port, int16_t order, const void *game_data, int16_t length)
{
    // Checked before the packet is begun. The two shorts after it are the head that
    // byteswap_packet converts; the game data behind them goes out as given.
    if (!vassert_true(length >= 0, "game data of %d bytes", int(length))) return 0;
    const int16_t head[2] = {game_port, order};
    if (!build_fixed_packet(buffer, _create_game_packet, head, int32_t(sizeof(head)))) return 0;
    return append_to_packet(buffer, game_data, length);
}

int32_t build_remove_game_packet(void *buffer)
{
    return build_fixed_packet(buffer, _remove_game_packet, nullptr, 0);
}

int32_t build_change_room_packet(void *buffer, int16_t new_room_id)
{
    return build_fixed_packet(buffer, _change_room_packet, &new_room_id, int32_t(sizeof(new_room_id)));
}

int32_t build_set_player_mode_packet(void *buffer, int16_t mode)
{
    return build_fixed_packet(buffer, _set_player_mode_packet, &mode, int32_t(sizeof(mode)));
}

int32_t build_data_chunk_reply_packet(void *buffer, const data_chunk_identifier_data *chunk)
{
    return build_fixed_packet(buffer, _data_chunk_reply_packet, chunk, int32_t(sizeof(*chunk)));
}

// Takes the answer with the byte count encrypt_password returned: 64 for the digest form, 16 for
// the others. The packet carries no form number, only the bytes.
int32_t build_password_response_packet(void *buffer, const byte *answer, int16_t length)
{
    return build_data_packet(buffer, _password_response_packet, answer, length);
}

int32_t build_request_full_update_packet(void *buffer)
{
    return build_fixed_packet(buffer, _request_full_update_packet, nullptr, 0);
}

// Begins a packet that holds only the game id; add_game_player_data_to_packet then extends it in
// the same buffer. The last length returned is the one to send: with three players 8 + 4 + 12 = 24
// bytes.
int32_t start_building_game_player_list_packet(void *buffer, int32_t game_id)
{
    return build_fixed_packet(buffer, _game_player_list_packet, &game_id, int32_t(sizeof(game_id)));
}

int32_t add_game_player_data_to_packet(void *buffer, uint32_t player_id)
{
    return append_to_packet(buffer, &player_id, int32_t(sizeof(player_id)));
}

int32_t build_game_score_packet(void *buffer, int32_t game_id, const zorvex_net_game_standings *standings)
{
    // Id and standings are written in two steps, since they come from different places. Only both
    // together reach the 668 bytes the layout demands.
    if (!build_fixed_packet(buffer, _game_score_packet, &game_id, int32_t(sizeof(game_id)))) return 0;
    return append_to_packet(buffer, standings, int32_t(sizeof(*standings)));
}

int32_t build_reset_game_packet(void *buffer)
{
    return build_fixed_packet(buffer, _reset_game_packet, nullptr, 0);
}

int32_t build_start_game_packet(void *buffer, int32_t game_time_in_seconds)
{
    // The two zeros fill the head: the layout asks for three longs, and byteswap_packet would drop
    // a packet of one.
    const int32_t body[3] = {game_time_in_seconds, 0, 0};
    return build_fixed_packet(buffer, _start_game_packet, body, int32_t(sizeof(body)));
}

int32_t build_version_control_packet(void *buffer, int32_t platform_type, int32_t application_version,
    int32_t patch_number, int32_t build_number)
{
    const int32_t body[4] = {platform_type, application_version, patch_number, build_number};
    return build_fixed_packet(buffer, _version_control_packet, body, int32_t(sizeof(body)));
}

int32_t build_game_search_query_packet(void *buffer, const game_search_query *query)
{
    // The order is the wire order, and the array makes eight shorts of the fields as the layout's
    // codes expect. The two texts must follow in the order name, map.
    const int16_t filters[8] = {query->s_game_type, query->s_game_scoring, query->veterans, query->unit_trading,
        query->teams, query->alliances, query->enemy_visibility, query->unused};
    if (!build_fixed_packet(buffer, _game_search_query_packet, filters, int32_t(sizeof(filters)))) return 0;
    if (!append_text_to_packet(buffer, query->sz_game_name, sizeof(query->sz_game_name) - 1)) return 0;
    return append_text_to_packet(buffer, query->sz_map_name, sizeof(query->sz_map_name) - 1);
}

int32_t build_player_search_query_packet(void *buffer, const char *search_text)
{
    if (!build_fixed_packet(buffer, _player_search_query_packet, nullptr, 0)) return 0;
    return append_text_to_packet(buffer, search_text);
}

int32_t build_buddy_query_packet(void *buffer)
{
    return build_fixed_packet(buffer, _buddy_query_packet, nullptr, 0);
}

int32_t build_order_query_packet(void *buffer)
{
    return build_fixed_packet(buffer, _order_query_packet, nullptr, 0);
}

int32_t build_update_buddy_packet(void *buffer, int32_t buddy_player_id, boolean add)
{
    // The flag is widened to a long so that the body is the two longs of the layout.
    const int32_t body[2] = {buddy_player_id, add};
    return build_fixed_packet(buffer, _update_buddy_packet, body, int32_t(sizeof(body)));
}

int32_t build_player_info_query_packet(void *buffer, int32_t player_id)
{
    return build_fixed_packet(buffer, _player_info_query_packet, &player_id, int32_t(sizeof(player_id)));
}

// The four texts share a room of MAXIMUM_DESCRIPTION_LENGTH + 1 bytes, terminators included.
// Earlier texts take what they need and later ones get what is left, down to nothing, but each
// keeps its terminator so the receiver can still tell them apart.
int32_t build_update_player_information_packet(void *buffer, const char *city, const char *state, const char *country,
    const char *personal)
{
    const char *texts[4] = {city, state, country, personal};
    constexpr int32_t room = MAXIMUM_DESCRIPTION_LENGTH + 1;
    if (!build_fixed_packet(buffer, _update_player_information_packet, nullptr, 0)) return 0;
    int32_t used = 0; // characters and terminators of the texts so far
    int32_t length = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Every text after this one still needs its terminator.
        int32_t left = room - used - (4 - i);
        int32_t characters = int32_t(
            std::min<size_t>(strnlen(texts[i] ? texts[i] : "", size_t(room)), size_t(std::max(left, 0))));
        // A null text has been counted as 0 characters, so its pointer is passed on but never
        // read.
        if (!append_to_packet(buffer, texts[i], characters)) return 0;
        const char terminator = 0;
        length = append_to_packet(buffer, &terminator, 1);
        used += characters + 1;
    }
    return length;
}

int32_t build_room_broadcast_packet(void *buffer, const void *data, int16_t length)
{
    return build_data_packet(buffer, _room_broadcast_packet, data, length);
}

int32_t build_directed_data_packet(void *buffer, uint32_t player_id, int32_t echo, const void *data, int16_t length)
{
    if (!vassert_true(length >= 0, "directed data of %d bytes", int(length))) return 0;
    // The player id and the echo value form the head; the data after it is not converted.
    const int32_t head[2] = {int32_t(player_id), echo};
    if (!build_fixed_packet(buffer, _directed_data_packet, head, int32_t(sizeof(head)))) return 0;
    return append_to_packet(buffer, data, length);
}

int32_t build_keepalive_packet(void *buffer)
{
    return build_fixed_packet(buffer, _keepalive_packet, nullptr, 0);
}

int32_t build_recording_stream_header_packet(void *buffer, const void *data, int16_t length)
{
    return build_data_packet(buffer, _recording_stream_header_packet, data, length);
}

int32_t build_recording_stream_command_packet(void *buffer, const void *data, int16_t length)
{
    return build_data_packet(buffer, _recording_stream_command_packet, data, length);
}

int32_t build_recording_stream_end_packet(void *buffer, int32_t end_time)
{
    return build_fixed_packet(buffer, _recording_stream_end_packet, &end_time, int32_t(sizeof(end_time)));
}

// ---------- framing

bool parse_network_stream(circular_queue *queue, void *packet, bool *stream_broken)
{
    if (stream_broken) *stream_broken = false;
    if (!vassert_true(valid_queue(queue), "queue %s is invalid!", queue->name)) return false;
    byte header[sizeof(packet_header)];
    // Peeking leaves the bytes in the queue. Too few for a header is no error: the call returns
    // false with stream_broken still false, and the caller tries again when more has arrived.
    if (!peek_circular_queue(queue, header, int32_t(sizeof(header)))) return false;
    int32_t length = read_long(header + offsetof(packet_header, length), true);
    // A length below the header's would make no sense of the bytes that follow, and one above the
    // limit could never be completed. With no way to find the next packet's start, the stream as a
    // whole is reported broken.
    if (length < int32_t(sizeof(packet_header)) || length > MAXIMUM_FRAMED_PACKET_LENGTH) {
        log_message(__FILE__, __LINE__, "The lobby stream cannot be framed: a packet of %d bytes.", int(length));
        if (stream_broken) *stream_broken = true;
        return false;
    }
    // Nothing is consumed until the whole packet is there, so the next call meets the same header
    // again.
    if (!peek_circular_queue(queue, packet, length)) return false;
    // The read position wraps at the end of the ring: in a queue of 100 bytes, reading 24 from
    // position 90 leaves it at 14. The packet handed out is still in stream order.
    queue->read_index = int32_t((queue->read_index + length) % queue->size);
    return true;
}

// ---------- conversion

// Whether text_count terminated texts begin at offset and end inside the body.
static bool texts_are_terminated(const byte *body, int32_t body_length, int32_t offset, int32_t text_count)
{
    for (int32_t i = 0; i < text_count; ++i) {
        // A text that would start at the very end of the body has no terminator either and fails.
        // For a URL body of 4 bytes, "hi" and "x", the offset goes from 4 to 7 to 9, the body's
        // length.
        const void *end = offset < body_length ? memchr(body + offset, 0, size_t(body_length - offset)) : nullptr;
        if (!end) return false;
        offset = int32_t(static_cast<const byte *>(end) - body) + 1;
    }
    return true;
}

// Walks a variable list in the order it is in; false when an entry's data length is negative or overruns. A tail
// too short for an entry's head is reported and left alone.
static bool variable_list_fits(const packet_layout &layout, const byte *body, int32_t body_length, bool big_endian)
{
    const int32_t head = layout.entry_prefix + layout.entry_size;
    // The two kinds of entry keep their data length in different places; the codes pointer tells
    // which kind the list holds. The search lists' room id shifts the field by the prefix.
    const int32_t length_offset = layout.entry_prefix
        + (layout.entry_codes == metaserver_game_aux_data_byte_swapping_codes
                ? int32_t(offsetof(metaserver_game_aux_data, game_data_size))
                : int32_t(offsetof(metaserver_player_aux_data, player_data_length)));
    int32_t offset = 0;
    // Each pass needs a full head before its length is read. With heads of 20 and a body of 50, a
    // first entry with 10 bytes of data leaves 20, so a second entry fits only with a data length
    // of 0.
    while (body_length - offset >= head) {
        int32_t data_length = read_short(body + offset + length_offset, big_endian);
        if (data_length < 0 || data_length > body_length - offset - head) return false;
        offset += head + data_length;
    }
    int32_t length = body_length - offset;
    (void)VESK_CHECK(_assertion_vassert, length == 0, "length==0", assertion_text("bad length: %d", int(length)));
    return true;
}

// Relies on variable_list_fits having accepted the same body: data lengths are not checked again,
// and a bad one would lead the walk out of the packet.
static void convert_variable_list(const packet_layout &layout, byte *body, int32_t body_length, bool outgoing)
{
    const int32_t head = layout.entry_prefix + layout.entry_size;
    const bool games = layout.entry_codes == metaserver_game_aux_data_byte_swapping_codes;
    int32_t offset = 0;
    while (body_length - offset >= head) {
        byte *entry = body + offset + layout.entry_prefix;
        // Read before the entry is converted, in the order the packet still has. Read afterwards
        // it would come out with its bytes reversed and give a wrong step to the next entry.
        int32_t data_length = read_short(entry
                + (games ? offsetof(metaserver_game_aux_data, game_data_size)
                         : offsetof(metaserver_player_aux_data, player_data_length)),
            !outgoing);
        if (layout.entry_prefix) byte_swap_records<room_id_codes>(body + offset, 4, 1);
        if (games) {
            byte_swap_records<metaserver_game_aux_data_byte_swapping_codes>(entry, layout.entry_size, 1);
        } else {
            byte_swap_records<metaserver_player_aux_data_byte_swapping_codes>(entry, layout.entry_size, 1);
        }
        offset += head + data_length;
    }
}

// Converts a packet in place, to stream order when outgoing and to the machine's order otherwise.
// False means it must not be used; every refusal comes before the first byte is changed. It must
// run once per direction, since a second run with the same flag would read the header in the wrong
// order.
bool byteswap_packet(void *packet, bool outgoing)
{
    byte *bytes = static_cast<byte *>(packet);
    const bool big_endian = !outgoing; // the order the packet is in now
    int16_t type = read_short(bytes + offsetof(packet_header, type), big_endian);
    int32_t length = read_long(bytes + offsetof(packet_header, length), big_endian);
    // The length is the only measure of the packet, so the buffer's size bounds it before anything
    // behind the header is looked at.
    if (!vassert_true(length >= int32_t(sizeof(packet_header)) && length <= MAXIMUM_LINEAR_BUFFER_SIZE,
            "packet type %d of %d bytes", int(type), int(length))) {
        return false;
    }
    const packet_layout layout = layout_of_kind(type);
    if (layout.kind == _unknown_layout) {
        vhalt("What is packet type 0x%x?", unsigned(uint16_t(type)));
        // Returns as well after the report, because an empty layout would pass the checks below
        // and the body would go on unconverted.
        return false;
    }
    byte *body = bytes + sizeof(packet_header);
    const int32_t body_length = length - int32_t(sizeof(packet_header));

    // The whole layout is checked before a byte is converted.
    if (body_length < layout.head_size) {
        log_message(__FILE__, __LINE__, "Dropped a lobby packet of type %d: %d bytes hold no head of %d.", int(type),
            int(body_length), int(layout.head_size));
        return false;
    }
    if (!texts_are_terminated(body, body_length, layout.head_size, layout.text_count)) {
        log_message(__FILE__, __LINE__, "Dropped a lobby packet of type %d: a text has no end.", int(type));
        return false;
    }
    // Only variable lists need the walk; in the other layouts, entries have a fixed size and their
    // number follows from the body's length.
    if (layout.kind == _variable_list_layout && !variable_list_fits(layout, body, body_length, big_endian)) {
        log_message(__FILE__, __LINE__, "Dropped a lobby packet of type %d: an entry runs past its end.", int(type));
        return false;
    }

    // Type and length were read before this in the old order; from here on only the local copies
    // are used, so swapping the header does not disturb the steps below.
    byte_swap_records<packet_header_byte_swapping_codes>(bytes, int32_t(sizeof(packet_header)), 1);
    switch (layout.kind) {
    // Texts and raw bytes behind the head have no byte order and stay as they are.
    case _fixed_head_layout: swap_by_codes(body, layout.head_size, 1, layout.head_codes); break;
    case _fixed_list_layout: {
        swap_by_codes(body, layout.head_size, 1, layout.head_codes);
        const int32_t list_length = body_length - layout.head_size;
        // For a game's player list with a body of 16 bytes, 12 remain after the id and make 3
        // entries. A remainder is reported, and only the whole entries are converted.
        const int32_t elem_count = list_length / layout.entry_size;
        (void)VESK_CHECK(_assertion_plain, elem_count * layout.entry_size == list_length,
            "header_size+(elem_count*dynamic_entry_size)==packet_length", nullptr);
        swap_by_codes(body + layout.head_size, layout.entry_size, elem_count, layout.entry_codes);
        break;
    }
    case _variable_list_layout: convert_variable_list(layout, body, body_length, outgoing); break;
    case _member_list_layout: {
        // The count lies in the head that the next line converts, so it has to be read first.
        int32_t member_count = read_long(body, big_endian);
        swap_by_codes(body, layout.head_size, 1, layout.head_codes);
        // The count is the sender's word: the entries converted are those the packet holds, and at most 50.
        const int32_t held = (body_length - layout.head_size) / layout.entry_size;
        // Entries are 8 bytes, so a body of 28 holds (28 - 4) / 8 = 3: a count of 10 converts 3
        // and a count of -1 none. Entries beyond the count keep the sender's byte order, and the
        // count in the packet is not corrected, so a reader must bound it again.
        const int32_t count = std::clamp(member_count, 0, std::min(held, MAXIMUM_ORDER_MEMBERS));
        swap_by_codes(body + layout.head_size, layout.entry_size, count, layout.entry_codes);
        break;
    }
    case _unknown_layout: break;
    }
    return true;
}

// ---------- readers

static const packet_header *header_of(const void *packet)
{
    return static_cast<const packet_header *>(packet);
}

// The body's bytes by the header's length, never negative and never beyond the packet buffer.
static int32_t body_length_of(const void *packet)
{
    return std::clamp(header_of(packet)->length, int32_t(sizeof(packet_header)), MAXIMUM_LINEAR_BUFFER_SIZE)
        - int32_t(sizeof(packet_header));
}

// Does no checking of its own; callers stay within body_length_of. The readers expect a packet
// that byteswap_packet has already converted.
static const byte *body_of(const void *packet)
{
    return static_cast<const byte *>(packet) + sizeof(packet_header);
}

bool get_indexed_room_data_from_packet(const void *packet, int32_t index, int16_t *player_count, uint32_t *host,
    uint16_t *port, int16_t *room_id, int16_t *game_count, int16_t *room_type, word *room_flags)
{
    const packet_header *header = header_of(packet);
    (void)VESK_CHECK(_assertion_plain, header->type == _room_list_packet, "header->type==_room_list_packet", nullptr);
    constexpr int32_t entry_size = int32_t(sizeof(room_info));
    // Whole entries only, so a cut-off tail cannot be read. When this returns false the outputs
    // are untouched, and a caller can count up from 0 until that happens.
    if (index < 0 || index >= body_length_of(packet) / entry_size) return false;
    room_info room;
    memcpy(&room, body_of(packet) + index * entry_size, sizeof(room));
    *player_count = room.player_count;
    *host = room.host;
    *port = room.port;
    *room_id = room.room_id;
    *game_count = room.game_count;
    *room_type = room.room_type;
    *room_flags = room.flags;
    return true;
}

// Entry index of a variable list whose entries are prefix bytes, a head of head_size and the data the head
// measures; read_only_beyond_head: an entry needs more bytes than its head alone to be read.
template <typename aux_type> static const byte *indexed_entry(const void *packet, int32_t index, int32_t prefix,
    bool read_only_beyond_head, int16_t aux_type::*data_length_field, aux_type *aux, int32_t *length, int32_t *room_id)
{
    const byte *at = body_of(packet);
    int32_t left = body_length_of(packet);
    const int32_t head = prefix + int32_t(sizeof(aux_type));
    // The condition never changes during the loop: it only turns away a negative index, and every
    // other end is a return inside.
    for (int32_t i = 0; index >= 0; ++i) {
        // When exactly one head's length is left, the room's player list still reads the entry,
        // while the search and game lists treat it as the end.
        if (read_only_beyond_head ? left <= head : left < head) return nullptr;
        aux_type entry;
        memcpy(&entry, at + prefix, sizeof(entry));
        int32_t data_length = entry.*data_length_field;
        // Tested for each entry passed over as well as for the one wanted, so both the step to the
        // next entry and the data returned stay inside the packet.
        if (data_length < 0 || data_length > left - head) return nullptr;
        if (i == index) {
            // The room id is the 4-byte prefix in front of the head; lists without a prefix pass
            // null here.
            if (room_id) memcpy(room_id, at, sizeof(*room_id));
            *aux = entry;
            *length = data_length;
            // Points into the packet itself, so the data lasts only as long as the caller's buffer
            // keeps this packet. The outputs are set only on this path.
            return at + head;
        }
        at += head + data_length;
        left -= head + data_length;
    }
    return nullptr;
}

const byte *get_indexed_player_data_from_packet(const void *packet, int32_t index, metaserver_player_aux_data *aux,
    int32_t *length)
{
    const packet_header *header = header_of(packet);
    (void)VESK_CHECK(_assertion_plain, header->type == _player_list_packet, "header->type==_player_list_packet",
        nullptr);
    return indexed_entry(packet, index, 0, false, &metaserver_player_aux_data::player_data_length, aux, length,
        nullptr);
}

const byte *get_indexed_player_data_from_search_packet(const void *packet, int32_t index, int32_t *room_id,
    metaserver_player_aux_data *aux, int32_t *length)
{
    const packet_header *header = header_of(packet);
    (void)VESK_CHECK(_assertion_plain,
        header->type == _player_search_list_packet || header->type == _buddy_list_packet
            || header->type == _order_list_packet,
        "header->type==_player_search_list_packet || header->type==_buddy_list_packet || "
        "header->type==_order_list_packet",
        nullptr);
    // The prefix of 4 must match the one layout_of_kind gives these three kinds.
    return indexed_entry(packet, index, 4, true, &metaserver_player_aux_data::player_data_length, aux, length, room_id);
}

// Serves both game list kinds, which share one layout. Nothing here tests the type, so the caller
// has to pass one of them.
const byte *get_indexed_game_data_from_packet(const void *packet, int32_t index, metaserver_game_aux_data *aux,
    int32_t *length)
{
    return indexed_entry(packet, index, 0, true, &metaserver_game_aux_data::game_data_size, aux, length, nullptr);
}

// Reads a single player record, not a list: the fixed head goes to aux and the result points at
// the data behind it. Null means the body is too short for the head.
const byte *get_player_data_from_metaserver(const void *packet, int32_t *length, metaserver_player_aux_data *aux)
{
    const int32_t body_length = body_length_of(packet);
    constexpr int32_t offset = int32_t(sizeof(packet_header) + sizeof(metaserver_player_aux_data));
    if (body_length < int32_t(sizeof(*aux))) return nullptr;
    memcpy(aux, body_of(packet), sizeof(*aux));
    const int32_t packet_length = header_of(packet)->length;
    // A mismatch only gives a warning; the length handed back is cut to what the packet holds, so
    // it may be smaller than aux->player_data_length.
    vwarn(packet_length == offset + aux->player_data_length, "header->length: %d offset: %d player_aux: %d",
        int(packet_length), int(offset), int(aux->player_data_length));
    *length = std::clamp<int32_t>(aux->player_data_length, 0, body_length - int32_t(sizeof(*aux)));
    return body_of(packet) + sizeof(*aux);
}

// The text at offset of the body, or null when the body holds no terminated text there.
static const char *terminated_text_at(const void *packet, int32_t offset)
{
    const int32_t body_length = body_length_of(packet);
    // Offset may equal the body's length when an earlier text ended the packet; there is no text
    // there, not even an empty one.
    if (offset < 0 || offset >= body_length) return nullptr;
    const byte *text = body_of(packet) + offset;
    return memchr(text, 0, size_t(body_length - offset)) ? reinterpret_cast<const char *>(text) : nullptr;
}

const char *get_url_message_from_packet(const void *packet)
{
    const packet_header *header = header_of(packet);
    vassert(header->type == _url_packet, "should have been url_packet, was %d", int(header->type));
    // The message starts after the 4-byte number that forms the head of this kind.
    return terminated_text_at(packet, 4);
}

const char *get_url_from_packet(const void *packet)
{
    const char *message = get_url_message_from_packet(packet);
    if (!message) return nullptr;
    // The URL begins right after the message's terminator: for the message "hi" at 4 + 2 + 1 = 7.
    // strlen may be used because the message was only returned with its terminator inside the
    // body.
    return terminated_text_at(packet, 4 + int32_t(strlen(message)) + 1);
}

// Copies one text and returns where the next begins, so calls can be chained. With room for 4
// bytes, "hello" gives "hel", and the rest and its terminator are skipped. At packet_end it yields
// an empty text and stays there, so missing texts come out empty.
const byte *extract_string(char *destination, const byte *source, int32_t destination_size, const byte *packet_end)
{
    int32_t copied = 0;
    while (source < packet_end && *source && copied < destination_size - 1) {
        destination[copied++] = char(*source++);
    }
    if (destination_size > 0) destination[copied] = 0;
    while (source < packet_end && *source) ++source; // the rest of an over-long text
    return source < packet_end ? source + 1 : packet_end;
}

// Takes the body without the packet header. The stats are zeroed first, so a body too short for
// the head gives false and an all-zero record.
bool build_metaserver_player_stats_from_player_info_packet(metaserver_player_stats *stats, const void *body,
    int32_t data_length)
{
    memset(stats, 0, sizeof(*stats));
    if (data_length < SIZEOF_PLAYER_INFO_PACKET) return false;
    player_info_packet info;
    // Copied to a local because the body need not be aligned for the struct.
    memcpy(&info, body, sizeof(info));
    stats->administrator_flag = info.administrator_flag;
    stats->zorvex_employee_flag = info.zorvex_employee_flag;
    stats->order_index = info.order_index;
    stats->icon_index = info.icon_index;
    stats->primary_color = info.primary_color;
    stats->secondary_color = info.secondary_color;
    static_assert(offsetof(player_info_packet, overall_rank_data) - offsetof(player_info_packet, unranked_score_datum)
        == sizeof(stats->score_datums));
    // Copies all score fields in one go, from the unranked one up to the overall rank. That rests
    // on their lying in a row and on the array having the same size, which the assertion above
    // checks; a field added between them has to appear in both.
    memcpy(stats->score_datums, &info.unranked_score_datum, sizeof(stats->score_datums));
    stats->overall_rank_data = info.overall_rank_data;

    const byte *at = static_cast<const byte *>(body) + SIZEOF_PLAYER_INFO_PACKET;
    const byte *end = static_cast<const byte *>(body) + data_length;
    // The three calls must follow the order on the wire. A text too long for its field is cut, yet
    // the next one still starts in the right place.
    at = extract_string(stats->login, at, int32_t(sizeof(stats->login)), end);
    at = extract_string(stats->name, at, int32_t(sizeof(stats->name)), end);
    at = extract_string(stats->order_name, at, int32_t(sizeof(stats->order_name)), end);
    // City, state, country and personal, packed one after another with their terminators.
    constexpr int32_t limits[4] = {48, 48, 48, 255};
    char *description = stats->description;
    int32_t room = int32_t(sizeof(stats->description));
    // Each limit includes the terminator, so the first three texts keep at most 47 characters and
    // the last 254.
    for (int32_t limit : limits) {
        int32_t size = std::min(limit, room);
        at = extract_string(description, at, size, end);
        // Measures what was kept, not what was sent: after "Oslo" the next text starts 5 bytes on
        // and the room shrinks by 5. A reader finds the four texts by stepping over the
        // terminators.
        int32_t used = int32_t(strlen(description)) + 1;
        description += used;
        room -= used;
    }
    return true;
}

} // namespace vesk
