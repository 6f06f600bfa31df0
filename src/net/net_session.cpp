// net_session.cpp: the session's records: one network game session of one application.

#include "net/net_session.h"

namespace vesk {

int16_t find_server_player_index(const server_data *server, int16_t player_id)
{
    for (int16_t i = 0; i < MAXIMUM_NETWORK_PLAYERS; i++) {
        if (server->server_players[i].player_id == player_id) return i;
    }
    return NONE;
}

} // namespace vesk
