// session_routing.h: what the session sends, receives and relays, and the status messages it gives the application.
#pragma once

namespace vesk {

struct net_game_data;

// Tells the application, through the status queue, that this machine is no longer in the game.
void queue_game_exited_packet(net_game_data *game);

} // namespace vesk
