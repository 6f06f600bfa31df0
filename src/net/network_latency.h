// network_latency.h: the game-level pings of a network game: the host's latency table, which every player keeps a
// copy of, read by the frame-rate read-out.
#pragma once

#include <cstdint>

namespace vesk {

// Whether the session's host answers game-level pings.
bool networked_game_supports_ping();
// The local player's smoothed latency in milliseconds; 0xFFFF when unknown.
uint16_t get_local_player_latency();

} // namespace vesk
