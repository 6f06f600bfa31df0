// metaserver_lib.cpp: the lobby client session: the film stream.

#include "metaserver/metaserver_lib.h"

#include "foundation/errors.h"

namespace vesk {

static recording_stream_proc recording_stream_listener;

void set_recording_stream_listener(recording_stream_proc procedure)
{
    recording_stream_listener = procedure;
}

// Least version: there is no lobby connection, so nothing is sent; the listener hears what would go.
void send_recording_stream_header_to_metaserver(const void *data, int32_t length)
{
    if (recording_stream_listener) recording_stream_listener(_recording_stream_header, data, length);
}

// Least version: no lobby connection yet, as above.
void send_recording_stream_command_to_metaserver(const void *data, int32_t length)
{
    if (recording_stream_listener) recording_stream_listener(_recording_stream_command, data, length);
}

// Least version: no lobby connection yet, as above.
void send_recording_stream_end_to_metaserver(int32_t end_time)
{
    if (recording_stream_listener)
        recording_stream_listener(_recording_stream_end, &end_time, int32_t(sizeof(end_time)));
}

// ---------- lobby queries

static void note_metaserver_rooms_changed();
static void reset_metaserver_room_changes();

// Least version: there is no lobby connection yet, so the room table, the buddies and the stored query hold what
// the tests put there, and each query is only counted.
static struct {
    metaserver_room_entry rooms[MAXIMUM_METASERVER_ROOMS];
    struct {
        uint32_t uid;
        byte status;
    } buddies[MAXIMUM_METASERVER_BUDDIES];
    game_search_query preferred_query;
    metaserver_query_counts counts;
} metaserver_lobby;

boolean get_metaserver_room_data(int16_t room_id, int16_t *player_count, int16_t *game_count, uint32_t *host,
    uint16_t *port, int16_t *room_type, word *room_flags)
{
    if (!vassert_true(room_id >= 0 && room_id < MAXIMUM_METASERVER_ROOMS,
            "room_id>=0 && room_id<metaserver_room_globals.maximum_room_count")) {
        return false;
    }
    const metaserver_room_entry &room = metaserver_lobby.rooms[room_id];
    if (!room.used) return false;
    if (player_count) *player_count = room.player_count;
    if (game_count) *game_count = room.game_count;
    if (host) *host = room.host;
    if (port) *port = room.port;
    if (room_type) *room_type = room.room_type;
    if (room_flags) *room_flags = room.room_flags;
    return true;
}

void set_metaserver_room_entry(int16_t room_id, const metaserver_room_entry *entry)
{
    if (room_id < 0 || room_id >= MAXIMUM_METASERVER_ROOMS) return;
    metaserver_lobby.rooms[room_id] = entry ? *entry : metaserver_room_entry{};
    if (entry) metaserver_lobby.rooms[room_id].used = true;
    note_metaserver_rooms_changed();
}

byte get_player_buddy_status(uint32_t uid)
{
    for (const auto &buddy : metaserver_lobby.buddies) {
        if (buddy.status != INACTIVE && buddy.uid == uid) return buddy.status;
    }
    return INACTIVE;
}

void set_player_buddy_status(uint32_t uid, byte status)
{
    for (auto &buddy : metaserver_lobby.buddies) {
        if (buddy.status != INACTIVE && buddy.uid == uid) {
            buddy.status = status;
            return;
        }
    }
    if (status == INACTIVE) return;
    for (auto &buddy : metaserver_lobby.buddies) {
        if (buddy.status == INACTIVE) {
            buddy = {uid, status};
            return;
        }
    }
}

// Least version: no lobby connection, so the header-only packet is counted, not sent.
void send_buddy_query()
{
    ++metaserver_lobby.counts.buddy_queries;
}

// Least version: no lobby connection, as above.
void send_order_query()
{
    ++metaserver_lobby.counts.order_queries;
}

void set_preferred_game_query(const game_search_query *query)
{
    metaserver_lobby.preferred_query = *query;
    metaserver_lobby.preferred_query.sz_game_name[sizeof(query->sz_game_name) - 1] = 0;
    metaserver_lobby.preferred_query.sz_map_name[sizeof(query->sz_map_name) - 1] = 0;
    send_preferred_game_query();
}

// Least version: never connected; a query the lobby would be sent (a name or a scoring filter) is counted.
void send_preferred_game_query()
{
    const game_search_query &query = metaserver_lobby.preferred_query;
    if (query.sz_game_name[0] || query.sz_map_name[0] || query.s_game_scoring != -1)
        ++metaserver_lobby.counts.preferred_queries_sent;
}

metaserver_query_counts get_metaserver_query_counts()
{
    return metaserver_lobby.counts;
}

const game_search_query *get_preferred_game_query()
{
    return &metaserver_lobby.preferred_query;
}

void reset_metaserver_lobby_queries()
{
    metaserver_lobby = {};
    reset_metaserver_room_changes();
}

// The room table's occupied entries, for the room pickers.
int metaserver_room_count()
{
    int count = 0;
    for (const metaserver_room_entry &room : metaserver_lobby.rooms) count += room.used ? 1 : 0;
    return count;
}

boolean metaserver_room_available(int room_id)
{
    return room_id >= 0 && room_id < MAXIMUM_METASERVER_ROOMS && metaserver_lobby.rooms[room_id].used;
}

void set_metaserver_rooms_for_tests(int room_count)
{
    for (int16_t room_id = 0; room_id < MAXIMUM_METASERVER_ROOMS; ++room_id) {
        const metaserver_room_entry entry = {};
        set_metaserver_room_entry(room_id, room_id < room_count ? &entry : nullptr);
    }
}

// ---------- room changes

// Least version: there is no room server yet, so entering a room only records the request, the limit per room is
// what the tests set (the lobby's usual 64 otherwise), and a room is unreachable only when a test says so.
static constexpr int16_t DEFAULT_MAXIMUM_PLAYERS_PER_ROOM = 64;
static struct {
    boolean dirty;
    int16_t maximum_players;
    uint64_t unreachable; // a bit per room id
    metaserver_room_change_request last_request;
} metaserver_room_changes = {false, DEFAULT_MAXIMUM_PLAYERS_PER_ROOM, 0, {0, NONE, 0, NONE}};
static_assert(MAXIMUM_METASERVER_ROOMS <= 64);

static void note_metaserver_rooms_changed()
{
    metaserver_room_changes.dirty = true;
}

static void reset_metaserver_room_changes()
{
    metaserver_room_changes = {true, DEFAULT_MAXIMUM_PLAYERS_PER_ROOM, 0, {0, NONE, 0, NONE}};
}

int16_t maximum_metaserver_room_index()
{
    return MAXIMUM_METASERVER_ROOMS;
}

int16_t maximum_players_per_metaserver_room()
{
    return metaserver_room_changes.maximum_players;
}

void set_maximum_players_per_metaserver_room(int16_t limit)
{
    metaserver_room_changes.maximum_players = limit;
}

boolean metaserver_rooms_dirty()
{
    boolean dirty = metaserver_room_changes.dirty;
    metaserver_room_changes.dirty = false;
    return dirty;
}

void set_metaserver_room_reachable(int16_t room_id, boolean reachable)
{
    if (room_id < 0 || room_id >= MAXIMUM_METASERVER_ROOMS) return;
    const uint64_t bit = uint64_t(1) << room_id;
    metaserver_room_changes.unreachable = reachable ? metaserver_room_changes.unreachable & ~bit
                                                    : metaserver_room_changes.unreachable | bit;
}

metaserver_room_change_request get_metaserver_room_change_request()
{
    return metaserver_room_changes.last_request;
}

int16_t change_metaserver_room(dialog_data * /*lobby_dialog*/, int16_t /*room_graphic_item*/, int16_t room_id,
    int16_t direction)
{
    metaserver_room_change_request &request = metaserver_room_changes.last_request;
    ++request.count;
    request.room_id = room_id;
    request.direction = direction;
    request.room_entered = NONE;
    const int16_t step = direction < 0 ? int16_t(-1) : int16_t(1);
    for (int16_t id = room_id; id >= 0 && id < MAXIMUM_METASERVER_ROOMS; id = int16_t(id + step)) {
        if (!metaserver_room_available(id)) continue;
        if (metaserver_room_changes.unreachable & (uint64_t(1) << id)) {
            set_metaserver_room_entry(id, nullptr);
            continue;
        }
        request.room_entered = id;
        break;
    }
    return request.room_entered;
}

} // namespace vesk
