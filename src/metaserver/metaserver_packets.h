// metaserver_packets.h: the lobby stream's packets: the header, the kinds and their bodies, the client's builders,
// the framing of the incoming byte queue, the conversion of a whole packet by kind and the readers of the lists.
//
// Every integer on the wire is big-endian. Builders write host order; a packet is converted whole just before it
// is sent and just after it is framed. Bodies travel wrapped once the session key is set; everything here sees
// them plain. A change to any record below changes the wire format for every server: keep its size check and its
// code table together with it.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct circular_queue;
struct game_search_query;
struct zorvex_net_game_standings;

inline constexpr uint16_t PACKET_IDENTIFIER = 0xDEAD;
inline constexpr int32_t MAXIMUM_METASERVER_BUFFER_SIZE = 16384;
inline constexpr int32_t MAXIMUM_LINEAR_BUFFER_SIZE = 16384;
inline constexpr int32_t MAXIMUM_OUTGOING_BUFFER_SIZE = 16384;
inline constexpr uint16_t DEFAULT_METASERVER_PORT = 6321;
inline constexpr int32_t METASERVER_PACKET_VERSION = 1;
inline constexpr int16_t FIRST_CLIENT_PACKET_ID = 100;
inline constexpr int16_t FIRST_BOTH_PACKET_ID = 200;
inline constexpr int16_t NUMBER_OF_METASERVER_PACKETS = 207;
// The largest packet the stream can frame: the incoming queue holds one byte less than its size.
inline constexpr int32_t MAXIMUM_FRAMED_PACKET_LENGTH = MAXIMUM_METASERVER_BUFFER_SIZE - 1;

enum : int16_t {
    // server to client
    _room_list_packet = 0,
    _player_list_packet,
    _game_list_packet,
    _server_message_packet,
    _url_packet,
    _data_chunk_packet,
    _password_challenge_packet,
    _user_successful_login_packet,
    _set_player_data_from_metaserver_packet,
    _room_login_successful_packet,
    _message_of_the_day_packet,
    _unused_packet0,
    _send_versions_packet,
    _game_list_pref_packet,
    _player_search_list_packet,
    _buddy_list_packet,
    _order_list_packet,
    _player_info_packet,
    _update_info_packet,
    _update_player_buddy_list_packet,
    _update_order_member_list_packet,
    _you_just_got_vrelmed_sucka_packet,
    // client to server
    _login_packet = FIRST_CLIENT_PACKET_ID,
    _room_login_packet,
    _logout_packet,
    _set_player_data_packet,
    _create_game_packet,
    _remove_game_packet,
    _change_room_packet,
    _set_player_mode_packet,
    _data_chunk_reply_packet,
    _password_response_packet,
    _request_full_update_packet,
    _game_player_list_packet,
    _game_score_packet,
    _reset_game_packet,
    _start_game_packet,
    _version_control_packet,
    _game_search_query_packet,
    _player_search_query_packet,
    _buddy_query_packet,
    _order_query_packet,
    _update_buddy_packet,
    _player_info_query_packet,
    _update_player_information_packet,
    // both ways, then client to server
    _room_broadcast_packet = FIRST_BOTH_PACKET_ID,
    _directed_data_packet,
    _keepalive_packet,
    _session_key_packet,
    _recording_stream_header_packet,
    _recording_stream_command_packet,
    _recording_stream_end_packet,
};

// The error_code of a server message.
enum : int32_t {
    _syntax_error_msg = 0,
    _login_failed_games_not_allowed,
    _login_failed_invalid_version,
    _login_failed_bad_user_or_password,
    _user_not_logged_in_msg,
    _bad_metaserver_version_msg,
    _user_already_logged_in_msg,
    _unknown_game_type_msg,
    _login_successful_msg,
    _logout_successful_msg,
    _player_not_in_room_msg,
    _game_already_exists_msg,
    _account_already_logged_in,
    _room_full_msg,
    _metaserver_account_locked_msg,
    _metaserver_not_supported,
    NUMBER_OF_MESSAGE_TYPES
};

enum : int16_t {
    _platform_is_macintosh_classic = 100,
    _platform_is_macintosh_modern = 101,
    _platform_is_windows_classic = 200,
    _platform_is_windows_modern = 201,
    _platform_is_linux = 300,
};

enum : int32_t {
    _reset_player_data_flag = 1,
    _application_is_demo_flag = 2,
};

enum : int16_t {
    _player_mode_listening = 0,
    _player_mode_deaf = 1,
};

enum : word {
    _add_player_verb = 0,
    _delete_player_verb,
    _change_player_verb,
};
enum : word {
    _player_is_administrator_flag = 1,
    _player_is_anonymous_flag = 2,
    _player_is_zorvex_caste_icon_flag = 4,
};
enum : byte {
    _add_game_verb = 0,
    _delete_game_verb,
    _change_game_verb,
};
// A room's flags (_room_supports_recording_stream_flag 1, _room_requires_recording_stream_flag 2) are declared
// with the room graphic control, which draws them.

inline constexpr int32_t MAXIMUM_LOGIN_LENGTH = 15;
inline constexpr int32_t MAXIMUM_PASSWORD_LENGTH = 15;
// MAXIMUM_PLAYER_NAME_LENGTH (31) is the new game data's.
inline constexpr int32_t MAXIMUM_ORDER_NAME_LENGTH = 63;
inline constexpr int32_t MAXIMUM_DESCRIPTION_LENGTH = 431;
inline constexpr int32_t MAXIMUM_METASERVER_GAME_NAME = 31;
inline constexpr int32_t MAXIMUM_METASERVER_USERNAME = 31;
inline constexpr int32_t MAXIMUM_METASERVER_PASSWORD = 15;
inline constexpr int32_t MAXIMUM_METASERVER_APPLICATION_NAME = 31;
inline constexpr int32_t MAXIMUM_METASERVER_BUILD_DATE = 31;
inline constexpr int32_t MAXIMUM_METASERVER_BUILD_TIME = 31;
inline constexpr int32_t MAXIMUM_METASERVER_GAME_DATA_SIZE = 1024;
inline constexpr int32_t MAXIMUM_METASERVER_PLAYER_DATA_SIZE = 128;
inline constexpr int32_t MAXIMUM_PLAYERS_PER_METASERVER_HOSTED_GAME = 16;
inline constexpr int32_t NUMBER_OF_SCORING_DATUMS_IN_PLAYER_INFO_PACKET = 36;
inline constexpr int32_t NUMBER_OF_GAME_RANK_DATAS_IN_OVERALL_RANKING_DATA = 36;
inline constexpr int32_t MAXIMUM_BUDDIES = 16;
inline constexpr int32_t MAXIMUM_ORDER_MEMBERS = 50;
inline constexpr int32_t MAXIMUM_HANDOFF_TOKEN_SIZE = 32;
inline constexpr int32_t MAXIMUM_SALT_SIZE = 16;
inline constexpr int32_t MAXIMUM_SERVER_MESSAGE_SIZE = 128;

struct packet_header {
    uint16_t packet_identifier;
    int16_t type;
    int32_t length; // the whole packet, header included
};
static_assert(sizeof(packet_header) == 8);
inline constexpr byte_swap_code packet_header_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte,
    _end_bs_array};
static_assert(byte_swap_codes_measure(packet_header_byte_swapping_codes, sizeof(packet_header)));

struct login_data {
    int16_t metaserver_version;
    int16_t platform_type;
    int32_t flags;
    int32_t user_id;
    int16_t max_authentication;
    int16_t player_data_size;
    char application[32];
    char build_date[32];
    char build_time[32];
    char username[32];
    byte player_data[MAXIMUM_METASERVER_PLAYER_DATA_SIZE];
    int16_t country_code;
    int16_t padding;
};
static_assert(sizeof(login_data) == 276);
inline constexpr byte_swap_code login_data_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte,
    _2byte, _2byte, 4 * 32 + MAXIMUM_METASERVER_PLAYER_DATA_SIZE, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(login_data_byte_swapping_codes, sizeof(login_data)));

struct room_info {
    int16_t room_id;
    int16_t player_count;
    uint32_t host; // 0: the login server's host
    uint16_t port;
    int16_t game_count;
    int16_t room_type;
    word flags;
    int16_t unused[4];
};
static_assert(sizeof(room_info) == 24);
inline constexpr byte_swap_code room_info_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _2byte,
    _2byte, _2byte, _2byte, _begin_bs_array, 4, _2byte, _end_bs_array, _end_bs_array};
static_assert(byte_swap_codes_measure(room_info_byte_swapping_codes, sizeof(room_info)));

struct metaserver_player_aux_data {
    word verb;
    word flags;
    int32_t ranking;
    uint32_t player_id;
    int32_t room_id;
    int16_t caste;
    int16_t player_data_length; // the player data that follows the entry's head
    int16_t order;
    int16_t pad;
};
static_assert(sizeof(metaserver_player_aux_data) == 24);
inline constexpr byte_swap_code metaserver_player_aux_data_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte, _2byte,
    _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _end_bs_array};
static_assert(
    byte_swap_codes_measure(metaserver_player_aux_data_byte_swapping_codes, sizeof(metaserver_player_aux_data)));

struct metaserver_game_aux_data {
    int32_t game_id;
    uint32_t host;
    uint16_t port;
    byte verb;
    byte version;
    int32_t seconds_remaining;
    int32_t creating_player_id;
    int16_t game_data_size; // the game data that follows the entry's head
    byte unused_short[2];
    byte unused[8];
};
static_assert(sizeof(metaserver_game_aux_data) == 32);
inline constexpr byte_swap_code metaserver_game_aux_data_byte_swapping_codes[] = {_begin_bs_array, 1, _4byte, _4byte,
    _2byte, 2, _4byte, _4byte, _2byte, 10, _end_bs_array};
static_assert(byte_swap_codes_measure(metaserver_game_aux_data_byte_swapping_codes, sizeof(metaserver_game_aux_data)));

struct data_chunk_identifier_data {
    int32_t flags;
    int32_t type;
    int32_t offset;
    int32_t length;
};
static_assert(sizeof(data_chunk_identifier_data) == 16);

struct buddy_entry {
    uint32_t player_id; // -1: an unused entry
    byte active;
    byte pad[3];
};
static_assert(sizeof(buddy_entry) == 8);

struct order_member {
    uint32_t player_id;
    boolean online;
};
static_assert(sizeof(order_member) == 8);

struct room_login_successful_data {
    uint32_t user_id;
    int16_t maximum_players_per_room;
    int16_t unused;
};
static_assert(sizeof(room_login_successful_data) == 8);

struct update_info_packet {
    int32_t size;
    uint32_t host;
    uint16_t port;
    int16_t unused_short;
};
static_assert(sizeof(update_info_packet) == 12);

struct password_challenge_data {
    int16_t authentication_type;
    byte salt[MAXIMUM_SALT_SIZE];
};
static_assert(sizeof(password_challenge_data) == 18);
inline constexpr int32_t SIZEOF_PASSWORD_CHALLENGE_DATA = 18;

struct user_successful_login_data {
    int32_t user_id;
    int16_t order;
    int16_t unused_short;
    byte token[MAXIMUM_HANDOFF_TOKEN_SIZE];
};
static_assert(sizeof(user_successful_login_data) == 40);

struct zorvex_net_player_score_datum {
    int16_t games_played;
    int16_t wins;
    int16_t losses;
    int16_t ties;
    int32_t damage_inflicted;
    int32_t damage_received;
    int16_t disconnects;
    uint16_t pad;
    int16_t points;
    int16_t rank;
    int16_t highest_points;
    int16_t highest_rank;
    uint32_t numerical_ranking;
    byte unused[16];
};
static_assert(sizeof(zorvex_net_player_score_datum) == 48);
inline constexpr byte_swap_code zorvex_net_player_score_datum_byte_swapping_codes[] = {_begin_bs_array, 1, _2byte,
    _2byte, _2byte, _2byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, 16, _end_bs_array};
static_assert(
    byte_swap_codes_measure(zorvex_net_player_score_datum_byte_swapping_codes, sizeof(zorvex_net_player_score_datum)));

struct ranking_data {
    uint32_t average;
    uint32_t best;
};

struct game_rank_data {
    char top_ranked_player[32];
    ranking_data points;
    ranking_data games_played;
    ranking_data wins;
    ranking_data damage_inflicted;
    ranking_data damage_received;
};
static_assert(sizeof(game_rank_data) == 72);

struct overall_ranking_data {
    uint32_t total_users;
    uint32_t total_orders;
    game_rank_data ranks[NUMBER_OF_GAME_RANK_DATAS_IN_OVERALL_RANKING_DATA]; // unranked, ranked, by type, orders'
};
static_assert(sizeof(overall_ranking_data) == 2600);
inline constexpr byte_swap_code overall_ranking_data_byte_swapping_codes[] = {_begin_bs_array, 1, _4byte, _4byte,
    _begin_bs_array, NUMBER_OF_GAME_RANK_DATAS_IN_OVERALL_RANKING_DATA, 32, _begin_bs_array, 10, _4byte, _end_bs_array,
    _end_bs_array, _end_bs_array};
static_assert(byte_swap_codes_measure(overall_ranking_data_byte_swapping_codes, sizeof(overall_ranking_data)));

struct player_info_packet {
    boolean administrator_flag;
    boolean zorvex_employee_flag;
    int16_t order_index; // 0: in no order
    int16_t icon_index;
    rgb_color primary_color;
    rgb_color secondary_color;
    zorvex_net_player_score_datum unranked_score_datum;
    zorvex_net_player_score_datum ranked_score_datum;
    zorvex_net_player_score_datum ranked_score_datum_by_game_type[16];
    zorvex_net_player_score_datum order_unranked_score_datum;
    zorvex_net_player_score_datum order_ranked_score_datum;
    zorvex_net_player_score_datum order_ranked_score_datum_by_game_type[16];
    overall_ranking_data overall_rank_data;
    // then the texts login, name, order name, city, state, country and personal
};
static_assert(sizeof(player_info_packet) == 4356);
inline constexpr int32_t SIZEOF_PLAYER_INFO_PACKET = 4356;
inline constexpr byte_swap_code player_info_packet_byte_swapping_codes[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte,
    _2byte, _begin_bs_array, 8, _2byte, _end_bs_array,
    // the 36 score datums
    _begin_bs_array, NUMBER_OF_SCORING_DATUMS_IN_PLAYER_INFO_PACKET, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, 16, _end_bs_array,
    // the overall rank data
    _4byte, _4byte, _begin_bs_array, NUMBER_OF_GAME_RANK_DATAS_IN_OVERALL_RANKING_DATA, 32, _begin_bs_array, 10, _4byte,
    _end_bs_array, _end_bs_array, _end_bs_array};
static_assert(byte_swap_codes_measure(player_info_packet_byte_swapping_codes, sizeof(player_info_packet)));

// The client's unpacked form of a player info packet.
struct metaserver_player_stats {
    boolean administrator_flag;
    boolean zorvex_employee_flag;
    int16_t order_index;
    int16_t icon_index;
    rgb_color primary_color;
    rgb_color secondary_color;
    zorvex_net_player_score_datum score_datums[NUMBER_OF_SCORING_DATUMS_IN_PLAYER_INFO_PACKET];
    char login[MAXIMUM_LOGIN_LENGTH + 1];
    char name[32];
    char order_name[MAXIMUM_ORDER_NAME_LENGTH + 1];
    char description[MAXIMUM_DESCRIPTION_LENGTH + 1]; // city, state, country, personal, each terminated
    overall_ranking_data overall_rank_data;
};

// The body sizes that the kinds with a fixed head must hold at least.
inline constexpr int32_t SIZEOF_GAME_SCORE_BODY = 4 + 664;
inline constexpr int32_t SIZEOF_GAME_SEARCH_QUERY_HEAD = 8 * 2;

// ---------- builders: each writes the header and the body in host order and returns the packet's length; one that
// would not fit in MAXIMUM_OUTGOING_BUFFER_SIZE builds nothing and returns 0.

int32_t build_sessionkey_packet(void *buffer, const byte *key, int32_t key_size);
int32_t build_login_packet(void *buffer, const login_data *login);
int32_t build_room_login_packet(void *buffer, const byte *token, const char *user_name);
int32_t build_logout_packet(void *buffer);
int32_t build_set_player_data_packet(void *buffer, const void *player_data, int16_t size);
int32_t build_game_packet(void *buffer, int16_t game_port, int16_t order, const void *game_data, int16_t length);
int32_t build_remove_game_packet(void *buffer);
int32_t build_change_room_packet(void *buffer, int16_t new_room_id);
int32_t build_set_player_mode_packet(void *buffer, int16_t mode);
int32_t build_data_chunk_reply_packet(void *buffer, const data_chunk_identifier_data *chunk);
int32_t build_password_response_packet(void *buffer, const byte *answer, int16_t length);
int32_t build_request_full_update_packet(void *buffer);
int32_t start_building_game_player_list_packet(void *buffer, int32_t game_id);
int32_t add_game_player_data_to_packet(void *buffer, uint32_t player_id);
int32_t build_game_score_packet(void *buffer, int32_t game_id, const zorvex_net_game_standings *standings);
int32_t build_reset_game_packet(void *buffer);
int32_t build_start_game_packet(void *buffer, int32_t game_time_in_seconds);
int32_t build_version_control_packet(void *buffer, int32_t platform_type, int32_t application_version,
    int32_t patch_number, int32_t build_number);
int32_t build_game_search_query_packet(void *buffer, const game_search_query *query);
int32_t build_player_search_query_packet(void *buffer, const char *search_text);
int32_t build_buddy_query_packet(void *buffer);
int32_t build_order_query_packet(void *buffer);
int32_t build_update_buddy_packet(void *buffer, int32_t buddy_player_id, boolean add);
int32_t build_player_info_query_packet(void *buffer, int32_t player_id);
// The four texts with their terminators take at most MAXIMUM_DESCRIPTION_LENGTH + 1 bytes: the text at which they
// overflow is cut and those after it go empty.
int32_t build_update_player_information_packet(void *buffer, const char *city, const char *state, const char *country,
    const char *personal);
int32_t build_room_broadcast_packet(void *buffer, const void *data, int16_t length);
int32_t build_directed_data_packet(void *buffer, uint32_t player_id, int32_t echo, const void *data, int16_t length);
int32_t build_keepalive_packet(void *buffer);
int32_t build_recording_stream_header_packet(void *buffer, const void *data, int16_t length);
int32_t build_recording_stream_command_packet(void *buffer, const void *data, int16_t length);
int32_t build_recording_stream_end_packet(void *buffer, int32_t end_time);

// ---------- the incoming stream

// Takes the next whole packet off the queue into packet (MAXIMUM_LINEAR_BUFFER_SIZE bytes), still in wire order.
// False, consuming nothing, while fewer than a header's bytes or fewer than its length are queued. A header whose
// length is below 8 or above MAXIMUM_FRAMED_PACKET_LENGTH can never be framed: false with *stream_broken set, and
// the caller closes the connection (stream_broken may be null).
bool parse_network_stream(circular_queue *queue, void *packet, bool *stream_broken);

// Converts the packet of header->length bytes in place, to wire order when outgoing and to host order otherwise.
// False for a packet that must be dropped whole: a length that cannot frame one, a kind of no known layout, a head
// its kind needs that the packet does not hold, a text without its terminator, or a list entry whose data length
// is negative or runs past the packet's end. Nothing is converted or read outside the packet then.
bool byteswap_packet(void *packet, bool outgoing);

// ---------- readers of a packet in host order; each reads only inside the header's length.

bool get_indexed_room_data_from_packet(const void *packet, int32_t index, int16_t *player_count, uint32_t *host,
    uint16_t *port, int16_t *room_id, int16_t *game_count, int16_t *room_type, word *room_flags);
// Each returns the entry's data and sets its head and data length, or null past the last entry.
const byte *get_indexed_player_data_from_packet(const void *packet, int32_t index, metaserver_player_aux_data *aux,
    int32_t *length);
const byte *get_indexed_player_data_from_search_packet(const void *packet, int32_t index, int32_t *room_id,
    metaserver_player_aux_data *aux, int32_t *length);
const byte *get_indexed_game_data_from_packet(const void *packet, int32_t index, metaserver_game_aux_data *aux,
    int32_t *length);
const byte *get_player_data_from_metaserver(const void *packet, int32_t *length, metaserver_player_aux_data *aux);
// Null when the packet holds no such text.
const char *get_url_message_from_packet(const void *packet);
const char *get_url_from_packet(const void *packet);

// Copies a text of packet data, at most destination_size - 1 characters, always terminated, never reading at or
// past packet_end; the position after the source's terminator, or packet_end when there is none.
const byte *extract_string(char *destination, const byte *source, int32_t destination_size, const byte *packet_end);

// From a player info body of data_length bytes (header excluded). False, leaving stats cleared, for a body shorter
// than its fixed record.
bool build_metaserver_player_stats_from_player_info_packet(metaserver_player_stats *stats, const void *body,
    int32_t data_length);

} // namespace vesk
