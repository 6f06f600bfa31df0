// metaserver_login.cpp: the online lobby's login, its session dialog, its end-of-game report and the desired room.

#include "metaserver/metaserver_login.h"

#include <cstring>

#include "foundation/cseries.h"
#include "metaserver/metaserver_lib.h"
#include "metaserver/metaserver_rooms.h"

namespace vesk {

// The options live for the run only; the lobby's record comes with the lobby client.
static uint16_t metaserver_login_flags = _login_anonymous_flag;

// Least version: no lobby record exists yet, so the options are the run's and the local network is where a player
// starts; user name and password are empty, since nothing may be remembered before the credential store.
bool read_metaserver_login_options(metaserver_login_options *settings)
{
    memset(settings, 0, sizeof(*settings));
    settings->flags = metaserver_login_flags;
    return true;
}

// Least version: kept for the run, as above.
void write_metaserver_login_flags(uint16_t flags)
{
    metaserver_login_flags = flags;
}

// Least version: there is no lobby client to log in with, so every login fails.
int16_t login_to_metaserver(const net_game_description *, const new_player_data *, const char *, const char *)
{
    return _metaserver_login_failed;
}

// Least version: without a login there is no lobby to sit in, so the player has left it.
bool handle_metaserver_dialog_for_session(new_game_data *, net_game_description *, new_player_data *, uint32_t, bool)
{
    return false;
}

// Works in any state: a session that was never started is left alone.
void logout_of_metaserver()
{
    disconnect_from_metaserver();
    dispose_metaserver_room_list();
}

// Least version: with no lobby connection there is no one to report to.
void metaserver_handle_network_endgame(int32_t, const new_game_data *, bool)
{
}

// Least version: the lobby context is not built yet, so only its desired room is kept, the one field a room change
// writes; nothing reads it until the login does.
static int16_t desired_room = NONE;

int16_t metaserver_desired_room()
{
    return desired_room;
}

void set_metaserver_desired_room(int16_t room_id)
{
    desired_room = room_id;
}

} // namespace vesk
