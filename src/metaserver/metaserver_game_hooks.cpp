// metaserver_game_hooks.cpp: the lobby's hooks for network games.

#include "metaserver/metaserver_game_hooks.h"

#include "metaserver/metaserver_lib.h"

namespace vesk {

static bool metaserver_connected_for_tests = false;

void set_metaserver_connected_for_tests(bool connected)
{
    metaserver_connected_for_tests = connected;
}

// Least version: the lobby client is not built, so no lobby session exists unless a test stands in for one.
bool metaserver_connected()
{
    return metaserver_connected_for_tests;
}

// The keepalive holds the lobby connection open through a game that sends nothing else for minutes.
void idle_metaserver_while_in_game()
{
    if (metaserver_connected()) send_keepalive_to_metaserver();
}

// Least version: with no lobby session no game is listed.
void synchronize_game_with_metaserver()
{
}

// Least version: with no lobby session no game is listed.
void synchronize_game_with_metaserver(int16_t /*verb*/, const net_game_description * /*game*/, uint16_t /*flags*/)
{
}

// Set by the network set-up: whether the game was made or joined through the lobby.
static bool game_uses_metaserver = false;

bool current_game_uses_metaserver()
{
    return game_uses_metaserver;
}

void set_current_game_uses_metaserver(bool uses_metaserver)
{
    game_uses_metaserver = uses_metaserver;
}

// Least version: with no lobby session there is nothing to disconnect.
void disconnect_from_metaserver_for_game()
{
}

} // namespace vesk
