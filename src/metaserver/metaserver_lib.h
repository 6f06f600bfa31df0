// metaserver_lib.h: the lobby client session: moving between room servers, the queries, and the film stream sent to
// the lobby while a listed game is recorded.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "metaserver/metaserver_rooms.h"

namespace vesk {

struct dialog_data;

// Each sends only while connected, hosting a listed game, with streaming on for it.
void send_recording_stream_header_to_metaserver(const void *data, int32_t length); // at most 1024 bytes
void send_recording_stream_command_to_metaserver(const void *data, int32_t length);
void send_recording_stream_end_to_metaserver(int32_t end_time);

// Test seams: compiled in for the tests, not used by the game.
// Hears every piece of the stream as it is offered, connected or not.
enum : int16_t { _recording_stream_header, _recording_stream_command, _recording_stream_end };
using recording_stream_proc = void (*)(int16_t kind, const void *data, int32_t length);
void set_recording_stream_listener(recording_stream_proc procedure);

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
// Test seams: a room server that refuses the room login (kept until the lobby queries are reset).
void set_room_server_refuses_for_tests(uint32_t host, uint16_t port, boolean refuses);
void reset_room_server_refusals_for_tests();

// The lobby connection's work between the steps of a modal dialog.
void idle_metaserver();
// Test seam: how many times the lobby was idled.
int32_t get_metaserver_idle_count();

} // namespace vesk
