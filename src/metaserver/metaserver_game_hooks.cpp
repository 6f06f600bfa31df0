// metaserver_game_hooks.cpp: the lobby's hooks for network games.

#include "metaserver/metaserver_game_hooks.h"

namespace vesk {

// Least version: the lobby client is not built, so no lobby session exists.
bool metaserver_connected()
{
    return false;
}

// Least version: with no lobby session there is nothing to keep alive.
void idle_metaserver_while_in_game()
{
}

// Least version: with no lobby session no game is listed.
void synchronize_game_with_metaserver()
{
}

// Least version: with no lobby session every network game was set up directly.
bool current_game_uses_metaserver()
{
    return false;
}

// Least version: with no lobby session there is nothing to disconnect.
void disconnect_from_metaserver_for_game()
{
}

} // namespace vesk
