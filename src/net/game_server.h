// game_server.h: the host's game server: it stamps every command with the host's tick and its sender, relays it to
// everyone, and sends null commands while nobody commands, so that every machine knows how far time has moved.
#pragma once

#include <cstdint>

namespace vesk {

inline constexpr int32_t SERVER_NULL_EVENT_TIME = 3;
inline constexpr int32_t SERVER_TICKS_PER_SECOND = 30;
// No outgoing queue and no film holds a longer command; the relay carries nothing longer.
inline constexpr int32_t MAXIMUM_RELAYED_COMMAND_SIZE = 2048;

void initialize_game_server_for_new_game();
void dispose_game_server();
void idle_game_server();
// A game message in host order addressed to pid_to by pid_from; true when the server took it.
bool handle_game_server_packet(void *buffer, int32_t size, uint8_t pid_to, uint8_t pid_from);

// Test seams.
bool game_server_started();
uint32_t game_server_tick_now();

} // namespace vesk
