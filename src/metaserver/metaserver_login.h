// metaserver_login.h: the online lobby as the network set-up reaches it: the login options kept between runs, the
// login, the lobby's own dialog for a session, the logout and the report of a finished game; the lobby context's
// desired room.
#pragma once

#include <cstdint>

#include "net/protocol_dialog.h"

namespace vesk {

// The room the lobby context wants to be in; NONE before any room was entered.
int16_t metaserver_desired_room();
void set_metaserver_desired_room(int16_t room_id);

struct net_game_description;
struct new_player_data;
struct new_game_data;

// The login options are the protocol dialog's flags (_use_metaserver_flag and the others).
inline constexpr int32_t METASERVER_USER_NAME_LENGTH = 32;
inline constexpr int32_t METASERVER_PASSWORD_LENGTH = 16;

// What the protocol dialog starts from: the options, the user name and the remembered password (empty when none).
struct metaserver_login_options {
    uint16_t flags;
    char user[METASERVER_USER_NAME_LENGTH];
    char password[METASERVER_PASSWORD_LENGTH];
};
// False when the record cannot be read; settings is then all zero.
bool read_metaserver_login_options(metaserver_login_options *settings);
// Keeps the options; never a password.
void write_metaserver_login_flags(uint16_t flags);

// Results of login_to_metaserver.
enum : int16_t {
    _metaserver_login_failed = 0,
    _metaserver_login_succeeded = 1,
    _metaserver_login_retry = 2,
    _metaserver_login_quit = 3,
    _metaserver_login_cancelled = 4,
};
int16_t login_to_metaserver(const net_game_description *game, const new_player_data *player, const char *user_name,
    const char *password);
// The lobby's dialog for a session: true when a game was joined or created and its lobby ended ready to start.
bool handle_metaserver_dialog_for_session(new_game_data *data, net_game_description *game, new_player_data *player,
    uint32_t protocol, bool first_time);
void logout_of_metaserver();
// The result of a finished game, for the lobby's scoring; completed when the players may play on.
void metaserver_handle_network_endgame(int32_t metaserver_game_id, const new_game_data *data, bool completed);

} // namespace vesk
