// session_routing.cpp: what the session sends, receives and relays, and the status messages it gives the application.

#include "net/session_routing.h"

#include "net/net_session.h"

namespace vesk {

inline constexpr uint16_t _player_left_game_packet_public = 2;

void queue_game_exited_packet(net_game_data *game)
{
    // Status messages are built in host order and never travel.
    net_message_header header = {uint16_t(kNetLibPacketBit | _player_left_game_packet_public),
        uint16_t(SIZEOF_NET_MESSAGE_HEADER), uint8_t(game->client.local_player_id), kSendToServer, 0};
    copy_data_into_circular_queue(&header, SIZEOF_NET_MESSAGE_HEADER, &game->status_buffer);
}

} // namespace vesk
