// metaserver_game_hooks.h: what a network game asks of the online lobby while it runs: whether a lobby session
// exists, keeping it alive, and keeping the listed game up to date.
#pragma once

namespace vesk {

bool metaserver_connected();
void idle_metaserver_while_in_game();
void synchronize_game_with_metaserver();
// Whether the current network session was created or joined through the lobby.
bool current_game_uses_metaserver();
void disconnect_from_metaserver_for_game();

} // namespace vesk
