// network_setup.h: the network game set-up the main menu opens: the service, the lobby and the game's players.
#pragma once

#include <cstdint>

namespace vesk {

struct service_provider_data;
struct new_game_data;

enum : int16_t {
    _network_setup_cancelled = 0,
    _network_setup_game_ready = 1,
    _network_setup_quit = 2,
};

// A game ready to start fills data; the answer is one of the results above.
int16_t setup_network_game(service_provider_data *service, new_game_data *data);

} // namespace vesk
