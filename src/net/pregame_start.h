// pregame_start.h: what the lobby's modules share between its dialog (pregame_lobby) and its start and autohost
// (pregame_start); the rest of the program uses net/pregame_lobby.h.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct new_player_data;
struct vesk_networking_globals;

inline constexpr int16_t BLACKLISTED_BUILD_NUMBERS[] = {355, 422};
inline constexpr int32_t LOWEST_VERSION_START = 2180;
inline constexpr int16_t LOWEST_BUILD_START = 428;
inline constexpr int32_t OLDEST_NETWORK_VERSION = 2151;

// This machine in the lobby, read afresh: the handlers may change the list between any two calls.
struct lobby_context {
    vesk_networking_globals *globals;
    bool host;
    int16_t local_id;
    int16_t local_index; // NONE when not listed
    dialog_data *dialog; // the open lobby dialog, null when none
};
lobby_context lobby_now();

bool in_a_team(const new_player_data *player);
bool is_captain(const new_player_data *player);
int16_t team_member_count(uint32_t captain_id);
void send_player_record(int16_t index);
void dissolve_team(uint32_t captain_id);
// A line of the lobby's own, in the chat list and the back log.
void lobby_information_line(const char *text);
// Steps 3 to 8 of a settings change, once the host's description holds the new settings.
void finish_settings_change(uint32_t old_option_flags);
// The autohost's Game options: false when the settings stay as they are.
bool autohost_game_options(uint32_t old_option_flags);

} // namespace vesk
