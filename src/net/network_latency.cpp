#include "net/network_latency.h"

namespace vesk {

// Least version: there are no network sessions yet, so no host exists that could answer pings.
bool networked_game_supports_ping()
{
    return false;
}

// Least version: with no session the local player is in no host's latency table, so the latency is unknown.
uint16_t get_local_player_latency()
{
    return 0xFFFF;
}

} // namespace vesk
