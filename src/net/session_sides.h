// session_sides.h: the host's and the client's sides of a session: who is listed, who joins and who leaves.
#pragma once

#include <cstdint>

#include "net/net_module_manager.h"

namespace vesk {

struct net_game_data;

// The id the host gives the next connection: next_player_id, taken; once ids reach 254, the lowest of 1 to 253 that
// no listed player holds (at most 15 are listed, so one is always free).
int16_t take_next_player_id(net_game_data *game);
// The slot holding a player id: the first whose id matches; NONE when no slot does.
int16_t server_player_id_to_server_players_index(const net_game_data *game, int16_t player_id);
// Lists a player in the host's lists, in a free slot with its connection (none for the host's own player); its index
// in the host's list, NONE when every slot is taken (the connection is then closed).
int16_t add_player_to_topology(net_game_data *game, const char *name, PEndpointRef endpoint, int16_t player_id);
// Takes a player out of the host's lists; send_delete_packets tells the players who remain.
void remove_player_from_topology(net_game_data *game, int16_t player_id, bool send_delete_packets);

} // namespace vesk
