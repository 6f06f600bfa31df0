// session_routing.h: what the session sends, receives and relays, and the status messages it gives the application.
// Nothing is sent or received outside net_process.
#pragma once

#include <cstdint>

#include "net/net_module_manager.h"

namespace vesk {

struct net_game_data;
struct net_message_header;

// The application's send: the message, complete in host order, is converted to wire order in place.
void net_send(net_game_data *game, net_message_header *packet, int32_t flags);
// The library's own send: from 254 when machine_is_server, else this machine's player id.
void net_send_private(net_game_data *game, net_message_header *packet, int32_t flags, bool machine_is_server);
// One processing pass.
void net_process(net_game_data *game);

void queue_player_added_packet(net_game_data *game, const char *name, int16_t player_id, const void *data,
    int32_t data_length);
void queue_player_deleted_packet(net_game_data *game, int16_t player_id);
// Tells the application, through the status queue, that this machine is no longer in the game.
void queue_game_exited_packet(net_game_data *game);
void queue_player_data_changed_packet(net_game_data *game, int16_t player_id, const void *data, int32_t data_length);
// original_packet is a converted library game-data message; its body is the data.
void queue_game_data_changed_packet(net_game_data *game, const net_message_header *original_packet);

bool drop_player_due_to_error(net_game_data *game, int16_t player_id);
void handle_send_packet_err(net_game_data *game, int16_t player_id_to_delete, NMErr err);

} // namespace vesk
