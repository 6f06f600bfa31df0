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

// Least version: there is no lobby connection yet, so the buddies and the stored query hold what the tests put
// there, and each query is only counted.
static struct {
    struct {
        uint32_t uid;
        byte status;
    } buddies[MAXIMUM_METASERVER_BUDDIES];
    game_search_query preferred_query;
    metaserver_query_counts counts;
} metaserver_lobby;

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
    reset_metaserver_rooms_for_tests();
}

// ---------- moving between servers

// Least version: there is no room server connection yet, so every room is entered unless a test named its server
// as refusing; without a session no room list arrives, so the game itself never asks.
static struct {
    struct {
        uint32_t host;
        uint16_t port;
    } servers[MAXIMUM_METASERVER_ROOMS];
    int16_t count;
} refusing_room_servers;

static int16_t refusing_room_server_index(uint32_t host, uint16_t port)
{
    for (int16_t i = 0; i < refusing_room_servers.count; ++i) {
        if (refusing_room_servers.servers[i].host == host && refusing_room_servers.servers[i].port == port) return i;
    }
    return NONE;
}

boolean change_to_room(uint32_t host, uint16_t port)
{
    return refusing_room_server_index(host, port) == NONE;
}

void set_room_server_refuses_for_tests(uint32_t host, uint16_t port, boolean refuses)
{
    const int16_t index = refusing_room_server_index(host, port);
    if (refuses && index == NONE && refusing_room_servers.count < MAXIMUM_METASERVER_ROOMS) {
        refusing_room_servers.servers[refusing_room_servers.count++] = {host, port};
    } else if (!refuses && index != NONE) {
        refusing_room_servers.servers[index] = refusing_room_servers.servers[--refusing_room_servers.count];
    }
}

void reset_room_server_refusals_for_tests()
{
    refusing_room_servers = {};
}

// Least version: there is no lobby connection to serve yet, so idling it only counts the call.
static struct {
    int32_t idle_count;
} metaserver_session;

void idle_metaserver()
{
    ++metaserver_session.idle_count;
}

int32_t get_metaserver_idle_count()
{
    return metaserver_session.idle_count;
}

} // namespace vesk
