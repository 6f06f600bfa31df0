// session_sides.cpp: the host's and the client's sides of a session: who is listed, who joins and who leaves.

#include "net/session_sides.h"

#include <cstring>

#include "foundation/cseries.h"
#include "foundation/errors.h"
#include "net/net_clock.h"
#include "net/net_session.h"

namespace vesk {

int16_t server_player_id_to_server_players_index(const net_game_data *game, int16_t player_id)
{
    for (int16_t i = 0; i < MAXIMUM_NETWORK_PLAYERS; i++) {
        if (game->server->server_players[i].player_id == player_id) return i;
    }
    return NONE;
}

int16_t take_next_player_id(net_game_data *game)
{
    server_data *server = game->server;
    if (server->next_player_id < kSendToServer) return server->next_player_id++;
    for (int16_t id = 1; id < kSendToServer; id++) {
        if (server_player_id_to_server_players_index(game, id) == NONE) return id;
    }
    return NONE;
}

// Least version: the library's messages are not built yet, so a listed player is told nothing and tells nobody; it
// only takes its slot and its place in the list, which is all the connection manager needs of it.
int16_t add_player_to_topology(net_game_data *game, const char *name, PEndpointRef endpoint, int16_t player_id)
{
    server_data *server = game->server;
    if (!vesk_assert_true(server)) return NONE;
    int16_t slot = server_player_id_to_server_players_index(game, NONE);
    if (player_id == NONE || slot == NONE || server->game_desc.player_count >= MAXIMUM_NETWORK_PLAYERS) {
        if (endpoint) ProtocolCloseEndpoint(endpoint, false);
        return NONE;
    }
    server_net_player_data *player = &server->server_players[slot];
    player->player_id = player_id;
    player->flags = 0;
    player->endpoint = endpoint;
    player->opened_at = net_tick_count();
    reset_circular_queue(&player->incoming_buffer);
    reset_circular_queue(&player->outgoing_buffer);
    net_player_data *listed = &server->game_desc.players[server->game_desc.player_count++];
    memset(listed, 0, sizeof(*listed));
    strlcpy(listed->name, name, sizeof(listed->name));
    listed->player_id = player_id;
    return int16_t(server->game_desc.player_count - 1);
}

// Least version: with no library messages yet nobody can be told of a deletion, so removing a player only frees its
// slot and closes the gap in the list.
void remove_player_from_topology(net_game_data *game, int16_t player_id, bool send_delete_packets)
{
    (void)send_delete_packets;
    server_data *server = game->server;
    if (!vesk_assert_true(server)) return;
    int16_t slot = server_player_id_to_server_players_index(game, player_id);
    if (slot != NONE) {
        server_net_player_data *player = &server->server_players[slot];
        player->player_id = NONE;
        player->flags = 0;
        player->endpoint = nullptr;
    }
    net_game_description_2 *list = &server->game_desc;
    for (int16_t i = 0; i < list->player_count; i++) {
        if (list->players[i].player_id != player_id) continue;
        memmove(&list->players[i], &list->players[i + 1],
            sizeof(list->players[0]) * size_t(list->player_count - i - 1));
        list->player_count--;
        break;
    }
}

} // namespace vesk
