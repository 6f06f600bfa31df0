// metaserver_game_hooks.h: what a network game asks of the online lobby while it runs: whether a lobby session
// exists, keeping it alive, and keeping the listed game up to date.
#pragma once

#include <cstdint>

namespace vesk {

struct net_game_description;

enum : int16_t {
    _synchronize_with_metaserver_create_game_verb,
    _synchronize_with_metaserver_change_game_verb,
    _synchronize_with_metaserver_delete_game_verb,
    NUMBER_OF_SYNCHRONIZE_WITH_METASERVER_VERBS
};

bool metaserver_connected();
void idle_metaserver_while_in_game();
void synchronize_game_with_metaserver();
// Lists, updates or removes the hosted game in the room, with the listing flags given.
void synchronize_game_with_metaserver(int16_t verb, const net_game_description *game, uint16_t flags);
// Whether the current network session was created or joined through the lobby.
bool current_game_uses_metaserver();
// Set by the network set-up when it joins or creates the session: by host and port through the lobby, or not.
void set_current_game_uses_metaserver(bool uses_metaserver);
void disconnect_from_metaserver_for_game();
// Test seam: a lobby session the test stands in for.
void set_metaserver_connected_for_tests(bool connected);

} // namespace vesk
