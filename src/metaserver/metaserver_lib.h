// metaserver_lib.h: the lobby client session: moving between room servers, the queries, and the film stream sent to
// the lobby while a listed game is recorded.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "metaserver/metaserver_rooms.h"

namespace vesk {

struct dialog_data;
struct metaserver_login_data;
struct buddy_entry;
struct order_member;
struct zorvex_net_game_standings;

// ---------- the session with the lobby: every arrival is an event for the one handler the game supplies

enum : int16_t {
    _connection_established,
    _connection_refused_bad_version,
    _connection_refused_game_not_allowed,
    _connection_refused_bad_user_or_password,
    _connection_refused_already_logged_in,
    _connection_refused_room_full,
    _connection_refused_account_locked,
    _connection_refused_metaserver_not_supported,
    _connection_closed_by_metaserver,
    _metaserver_requires_url,
    _metaserver_requests_url,
    _metaserver_requests_url_at_exit,
    _data_chunk_message,
    _metaserver_moved,
    _metaserver_room_went_down,
    _broadcast_message,
    _directed_message,
    _player_list_message,
    _room_list_message,
    _game_list_message,
    _set_player_data_message,
    _set_player_room_id_message,
    _unknown_text_message,
    _message_of_the_day_message,
    _patch_message,
    _metaserver_awaiting_versions_message,
    _game_list_pref_message,
    _player_search_message,
    _buddy_list_message,
    _order_list_message,
    _player_info_message,
    _update_info_message,
    _update_player_buddy_list_message,
    _update_order_member_list_message,
    _you_just_got_vrelmed_sucka_message,
    NUMBER_OF_METASERVER_MESSAGES
};

// Packets handed over are in host order with plain bodies.
using metaserver_event_handler_proc = void (*)(int16_t event, const void *data, int16_t length, void *user_context);

inline constexpr uint32_t TICKS_BEFORE_SENDING_KEEPALIVE = 180000;
inline constexpr uint32_t ROOM_CHANGE_WAIT_TICKS = 4999;
inline constexpr uint32_t METASERVER_CLOSE_WAIT_TICKS = 6999;
inline constexpr int32_t METASERVER_APPLICATION_VERSION = 2180;
inline constexpr int32_t METASERVER_BUILD_NUMBER = 428;

// Connects to the login server at host_name (a name or dotted address, optionally ":port") on the lobby port and
// sends the client's public key; the rest of the login happens in later idle passes.
boolean start_metaserver_connection(const char *host_name, metaserver_event_handler_proc handler,
    const metaserver_login_data *login, void *user_context);
void disconnect_from_metaserver();
// A session exists and its endpoint is open.
boolean metaserver_session_connected();

// Each sends only while connected, hosting a listed game, with streaming on for it.
void send_recording_stream_header_to_metaserver(const void *data, int32_t length); // at most 1024 bytes
void send_recording_stream_command_to_metaserver(const void *data, int32_t length);
void send_recording_stream_end_to_metaserver(int32_t end_time);

// Test seams: compiled in for the tests, not used by the game.
// Hears every piece of the stream as it is offered, connected or not.
enum : int16_t { _recording_stream_header, _recording_stream_command, _recording_stream_end };
using recording_stream_proc = void (*)(int16_t kind, const void *data, int32_t length);
void set_recording_stream_listener(recording_stream_proc procedure);

// Senders: each checks its guard first and sends nothing when it fails.
void room_broadcast_data(const void *data, int16_t length);
void send_message_to_player(uint32_t player_id, int32_t echo, const void *data, int16_t length);
void add_game_to_room_list(int16_t game_port, int16_t order, const void *game_data, int16_t length);
void change_game_data(int16_t game_port, int16_t order, const void *game_data, int16_t length);
void remove_game_from_room_list();
void reset_metaserver_game_scoring();
void request_full_update_from_metaserver();
void send_player_search_query(const char *text);
void send_update_buddy(uint32_t player_id, boolean add);
void send_player_info_query(uint32_t player_id);
void send_player_info_update(const char *city, const char *state, const char *country, const char *personal);
void send_game_start_player_list(int32_t game_id, const uint32_t *player_ids, int16_t count);
void send_game_over_player_scores(int32_t game_id, const zorvex_net_game_standings *standings);
void send_start_game_to_metaserver(int32_t game_time_in_seconds, boolean stream);
void send_keepalive_to_metaserver();
void send_version_data_to_metaserver(int32_t patch_number);
void change_player_data(const void *player_data, int16_t length);
void set_player_deafness(boolean deaf);

// Accessors of what the lobby told the client.
int32_t get_metaserver_user_id();
int16_t get_metaserver_order_id();
void get_player_buddy_list(buddy_entry buddies[16]);
void set_player_buddy_list(const buddy_entry buddies[16]);
const order_member *get_order_member_list(int16_t *count);
void set_player_order_list(int16_t count, const order_member *members);
// "%d.%d.%d.%d", most significant byte first.
void InetNToA(uint32_t address, char *text);

// ---------- lobby queries: buddies, orders and the preferred-game search

// Buddy states of get_player_buddy_status.
enum : byte {
    INACTIVE = 0,
    UNACKNOWLEDGED,
    ACTIVE,
    OFFLINE,
};
inline constexpr int MAXIMUM_METASERVER_BUDDIES = 16;

struct game_search_query {
    int16_t s_game_type;
    int16_t s_game_scoring;
    int16_t veterans;
    int16_t unit_trading;
    int16_t teams;
    int16_t alliances;
    int16_t enemy_visibility;
    int16_t unused;
    char sz_game_name[32];
    char sz_map_name[64];
};
static_assert(sizeof(game_search_query) == 112);

byte get_player_buddy_status(uint32_t uid);
void send_buddy_query();
void send_order_query();
void set_preferred_game_query(const game_search_query *query);
void send_preferred_game_query();

// Test seams: what the lobby would have told the client, and what the client sent.
void set_player_buddy_status(uint32_t uid, byte status); // INACTIVE removes the buddy
struct metaserver_query_counts {
    int32_t buddy_queries;
    int32_t order_queries;
    int32_t preferred_queries_sent;
};
metaserver_query_counts get_metaserver_query_counts();
const game_search_query *get_preferred_game_query();
// Empties the buddies, the stored query and the counts, and resets the room table and the refusing servers.
void reset_metaserver_lobby_queries();

// Leaves the current server and logs into the room server at host (0: the login server's) and port; true when the
// room accepted the player.
boolean change_to_room(uint32_t host, uint16_t port);
// Test seams: until a session is started after the last reset, room servers are stood in for: every room is
// entered unless a test named its server as refusing (kept until the lobby queries are reset).
void set_room_server_refuses_for_tests(uint32_t host, uint16_t port, boolean refuses);
void reset_room_server_refusals_for_tests();

// Test seams: a session without an endpoint, whose bytes come from the caller as if received (what fits in the
// queue is taken: the count returned), optionally keyed; what it would send goes nowhere.
boolean start_metaserver_session_without_endpoint_for_tests(metaserver_event_handler_proc handler, void *user_context,
    const byte *session_key);
int32_t queue_metaserver_bytes_for_tests(const void *bytes, int32_t size);

// One poll of the session: idles the endpoint and hands every whole packet received to the handler.
void idle_metaserver();
// Test seam: how many times the lobby was idled.
int32_t get_metaserver_idle_count();

} // namespace vesk
