// network_latency.h: the game-level pings of a network game: the host's latency table, which every player keeps a
// copy of, read by the frame-rate read-out.
#pragma once

#include <cstdint>

namespace vesk {

struct net_message_header;

inline constexpr uint16_t LATENCY_UNKNOWN = 0xFFFF;
inline constexpr int16_t MINIMUM_PINGED_PLAYER_VERSION = 2180;

// A new session starts as the program does: no round or answer behind it, so its first round finds every entry
// old.
void reset_network_latency();
// The host's round: one a second.
void idle_ping();
void handle_ping_packet(net_message_header *header);
// Whether the session's host answers game-level pings.
bool networked_game_supports_ping();
// The local player's smoothed latency in milliseconds; 0xFFFF when unknown.
uint16_t get_local_player_latency();
uint32_t get_player_latency(int16_t player_id);

// Test seam: the table by player-list index.
uint16_t get_latency_of_index(int16_t index);

} // namespace vesk
