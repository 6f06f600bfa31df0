// network_setup.cpp: the network game set-up the main menu opens.

#include "net/network_setup.h"

namespace vesk {

// Least version: the set-up dialogs are not built yet, so the player always backs out of them.
int16_t setup_network_game(service_provider_data *, new_game_data *)
{
    return _network_setup_cancelled;
}

} // namespace vesk
