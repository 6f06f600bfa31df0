// vesk_networking.h: the game's side of a network session: its state, its list of the session's players, what it
// does with every message the session delivers, and the entry points the shell calls.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "game/new_game_data.h"
#include "net/net_module_manager.h"
#include "net/network_preferences.h"

namespace vesk {

struct net_game_data;
struct net_message_header;
struct command_header;

inline constexpr tag VESK_NETWORKING_STRINGS_TAG = make_tag("inmn");
inline constexpr tag INTERNAL_NETWORKING_STRING_TAG = make_tag("inns");
inline constexpr tag NETWORKING_UNAVAILABLE_STRING_LIST_TAG = make_tag("innu");
inline constexpr tag CONFIGURE_NETGAME_TAG = make_tag("ne#1");
inline constexpr tag ENDGAME_TAG = make_tag("endi");
inline constexpr int32_t MAXIMUM_COOPERATIVE_PLAYERS = 14;
inline constexpr uint32_t NET_SYNC_TIMEOUT = 180000;
inline constexpr int32_t VESK_NETWORK_QUEUE_SIZE = 16384;
inline constexpr int32_t VESK_PLAYER_DATA_SIZE = int32_t(sizeof(new_player_data));
inline constexpr int32_t VESK_NETWORK_PLAYERS = 16;

enum : int16_t {
    _join_team_string_index,
    _disband_team_string_index,
    _leave_team_string_index,
    _join_game_failed_with_formatting_index,
    _waiting_for_player_n_with_formatting_index,
    _waiting_for_everyone_index,
    _waiting_for_server_index,
    _player_n_has_left_game_with_formatting_index,
    _netgame_with_formatting_index,
    _no_modules_installed_index,
    _protocol_supports_up_to_n_index,
    _no_information_available_index,
    _guest_button_title_index,
    _login_button_title_index,
    _ok_button_index,
    _close_game_index,
    _open_game_index,
    _zorvex_net_description,
    _ten_net_description,
    _create_game_failed,
    _no_longer_connected_msg,
    _out_of_memory_network_structures,
    _prematurely_left_game_msg_0,
    _prematurely_left_game_msg_1,
    _default_game_name_index,
    _default_team_name_formatting_index,
    _create_game_failed_with_formatting_index,
    _unable_to_get_config_index,
    _warn_server_not_to_quit_game_index,
    _warn_player_not_to_quit_game_index,
    _bad_player_data_index,
    _unused_networking_string_index,
    _lock_team_index,
    _unlock_team_index,
    _team_captain_notification_msg_index,
    _unready_string,
    _ready_string,
    NUMBER_OF_VESK_NETWORKING_STRINGS
};
static_assert(NUMBER_OF_VESK_NETWORKING_STRINGS == 37);

enum : int16_t {
    _vesk_net_down,
    _net_idle,
    _net_configuring_game,
    _net_game_in_progress,
    _vesk_net_coming_down,
    _net_reenter_game,
    NUMBER_OF_VESK_NET_STATES
};


struct vesk_networking_globals {
    int16_t state;
    file_tag dialog_tag;
    uint32_t protocol;
    net_game_data *game;
    void *configure_dialog;
    int16_t item_hit_via_network;
    int16_t player_count;
    new_player_data players[VESK_NETWORK_PLAYERS]; // unique_identifier: the network player id
    int32_t game_time_at_last_command;
    int32_t metaserver_game_id;
    bool in_configure_game_dialog;
    net_game_description current_game_description;
    net_game_description originator_game_description_mem;
    net_game_description *originator_game_description;
    bool server_sending_null_commands;
    bool endgame_raised;
    // The autohost and the lobby's start.
    bool autohost_on;
    int32_t autohost_countdown_start;       // millisecond tick the start countdown began; -1 when none runs
    int16_t autohost_countdown_next_update; // seconds into the countdown of the next announcement
    int32_t game_start_time;                // tick the lobby opened, moved on by the autohost
    bool change_settings;                   // the autohost moves to the next playlist entry
    void *missing_plugins_dialog;           // the open missing-plugins dialog; cleared from outside to close it
};

// Entry points of the shell (setdown_network_game, vesk_net_process, local_player_is_network_originator,
// remove_player_from_player_list and get_networking_string are declared with the module manager).
bool vesk_networking_available(char *failure_reason);
void force_network_endgame(int16_t forced_endgame_type);
bool is_vesk_networking();
bool net_i_am_host_in_netgame_lobby();
const char *get_internal_network_string(int16_t index);
// A format text of "inmn" taking one string: shown as a format only when it takes exactly one "%s", else as text.
void format_networking_string(char *buffer, size_t size, int16_t index, const char *argument);
void vesk_server_send_data(uint8_t to, void *buffer, int32_t length);

bool allocate_network_structures_for_game_session(uint32_t protocol);
void setdown_network_game_from_old_netgame_session(bool disconnect_metaserver_session_as_well, bool error_occurred);
void send_command(const command_header *command);
void send_server_command(int16_t verb);
void send_configuration_packet(bool send_to_originator, int16_t item, int32_t param0);
void handle_player_data_changed(int16_t player_id, const new_player_data *data, int32_t length);
bool allow_vesk_player_to_join(const void *player_data, int16_t player_data_length, char *refusal_reason);
// The session's application handler: a delivered message in host order.
void handle_packet(net_message_header *header);
// On the host: a player that broke the protocol leaves the session; its own player never does.
void drop_network_player(int16_t player_id);
// Takes a player out of the session (on the host: tells everyone).
void delete_network_player(int16_t player_id);

// The record; the other modules of the game networking work on it.
vesk_networking_globals *get_vesk_networking_globals();
// The player-list index of a network player id, NONE when it is not listed.
int16_t vesk_player_index_of_id(int16_t player_id);
// Sends a message built in host order through the session.
void vesk_send(void *buffer);
// One pump: the steps of vesk_net_process.
void vesk_net_pump();

// Test seams: every message sent goes to the procedure instead of the session (null: the session again); a session
// set up by the test (or none), in the state given, with no library session opened here.
using vesk_send_proc = void (*)(void *buffer);
void set_vesk_send_proc_for_test(vesk_send_proc procedure);
using vesk_drop_proc = void (*)(int16_t player_id);
void set_vesk_drop_proc_for_test(vesk_drop_proc procedure);
void set_vesk_networking_session_for_test(net_game_data *game, int16_t state);

// In a ranked lobby room, whether enough players are present to start; true everywhere else.
boolean enough_players_for_ranked_game();
// Test seam: what the least version answers.
void set_enough_players_for_ranked_game(boolean enough);

} // namespace vesk
