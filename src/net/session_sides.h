// session_sides.h: the host's and the client's sides of a session: who is listed, who may join, who is told of
// whom, and who leaves.
#pragma once

#include <cstdint>

#include "net/net_module_manager.h"

namespace vesk {

struct net_game_data;
struct net_message_header;

// Host side.
// The slot holding a player id: the first whose id matches; NONE when no slot does.
int16_t server_player_id_to_server_players_index(const net_game_data *game, int16_t player_id);
// The id the host gives the next connection: next_player_id, taken; once ids reach 254, the lowest of 1 to 253 that
// no listed player holds (at most 15 are listed, so one is always free).
int16_t take_next_player_id(net_game_data *game);
// Lists a player in the host's lists, in a free slot with its connection (none for the host's own player); its index
// in the host's list, NONE when every slot is taken (the connection is then closed).
int16_t add_player_to_topology(net_game_data *game, const char *name, PEndpointRef endpoint, int16_t player_id);
// Takes a player out of the host's lists; send_delete_packets tells the players who remain.
void remove_player_from_topology(net_game_data *game, int16_t player_id, bool send_delete_packets);
bool server_delete_player_from_game(net_game_data *game, int16_t player_id);
void server_delete_player(net_game_data *game, int16_t server_player_index);
bool delete_server_connections(net_game_data *game);
// Closes a connection that has not joined in time, or whose refusal has been written out.
void close_unwelcome_connection(net_game_data *game, int16_t player_id);

bool handle_join_request_packet(net_game_data *game, net_message_header *packet);
bool handle_player_data_changed_packet(net_game_data *game, net_message_header *packet);
bool handle_game_data_changed_packet(net_game_data *game, net_message_header *packet);

// Client side.
bool handle_new_player_packet(net_game_data *game, net_message_header *packet);
bool handle_join_request_denied_packet(net_game_data *game, net_message_header *packet);
bool handle_server_deleted_player_packet(net_game_data *game, net_message_header *packet);
bool handle_game_data_packet(net_game_data *game, net_message_header *packet);
bool handle_client_connection_closed_packet(net_game_data *game, net_message_header *packet);

void send_join_request(net_game_data *game, const char *name, const char *password, const void *player_data,
    int16_t player_data_length);
void net_set_player_data(net_game_data *game, int16_t player_id, const void *data);
void net_set_game_data(net_game_data *game, const void *data, int16_t length);
void change_client_state(net_game_data *game, int16_t new_state);
bool delete_local_client_endpoint(net_game_data *game);
bool net_delete_player(net_game_data *game, int16_t player_id);

} // namespace vesk
