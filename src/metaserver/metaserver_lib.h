// metaserver_lib.h: the lobby client session: the film stream sent to the lobby while a listed game is recorded.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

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

// ---------- lobby queries: rooms, buddies, orders and the preferred-game search

// Buddy states of get_player_buddy_status.
enum : byte {
    INACTIVE = 0,
    UNACKNOWLEDGED,
    ACTIVE,
    OFFLINE,
};
enum : int16_t {
    _unranked_room = 0,
    _ranked_room,
    _tournament_room,
};
inline constexpr int16_t MAXIMUM_METASERVER_ROOMS = 64;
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

boolean get_metaserver_room_data(int16_t room_id, int16_t *player_count, int16_t *game_count, uint32_t *host,
    uint16_t *port, int16_t *room_type, word *room_flags);
byte get_player_buddy_status(uint32_t uid);
void send_buddy_query();
void send_order_query();
void set_preferred_game_query(const game_search_query *query);
void send_preferred_game_query();

// Test seams: what the lobby would have told the client, and what the client sent.
struct metaserver_room_entry {
    boolean used;
    int16_t player_count;
    int16_t game_count;
    uint32_t host;
    uint16_t port;
    int16_t room_type;
    word room_flags;
};
void set_metaserver_room_entry(int16_t room_id, const metaserver_room_entry *entry); // null empties the slot
void set_player_buddy_status(uint32_t uid, byte status);                             // INACTIVE removes the buddy
struct metaserver_query_counts {
    int32_t buddy_queries;
    int32_t order_queries;
    int32_t preferred_queries_sent;
};
metaserver_query_counts get_metaserver_query_counts();
const game_search_query *get_preferred_game_query();
void reset_metaserver_lobby_queries();

// The lobby's room table: the occupied entries, and whether an entry holds a room.
int metaserver_room_count();
boolean metaserver_room_available(int room_id);
// Test seam: rooms 0 .. count - 1 in the table, empty, the others none.
void set_metaserver_rooms_for_tests(int room_count);

// Room changes. Room ids run from 0 to maximum_metaserver_room_index() - 1.
int16_t maximum_metaserver_room_index();
int16_t maximum_players_per_metaserver_room();
// Whether a room was added, changed or deleted since the last call; the call clears the report.
boolean metaserver_rooms_dirty();
// Enters room_id, or else the next room of the table in direction (+1 or -1), dropping rooms that cannot be reached;
// the room entered, NONE when none is left.
int16_t change_metaserver_room(dialog_data *lobby_dialog, int16_t room_graphic_item, int16_t room_id,
    int16_t direction);
// Test seams: the limit per room, rooms that cannot be reached, and the last change asked for.
void set_maximum_players_per_metaserver_room(int16_t limit);
void set_metaserver_room_reachable(int16_t room_id, boolean reachable);
struct metaserver_room_change_request {
    int32_t count;
    int16_t room_id;
    int16_t direction;
    int16_t room_entered;
};
metaserver_room_change_request get_metaserver_room_change_request();

} // namespace vesk
