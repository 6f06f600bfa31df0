// network_setup.h: the network game's road as the shell sees it: from the main menu to a started lobby, from a
// finished game back to the lobby or out, and the networking preferences kept between runs.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct new_game_data;
struct new_player_data;
struct net_game_description;
struct net_game_data;
struct player_appearance_data;
struct dialog_data;

// The way to play the shell hands in: service_type 0 (the one service) and the players it allows.
struct service_provider_data {
    int16_t service_type;
    int16_t player_count;
};

enum : int16_t {
    _network_setup_cancelled = 0,
    _network_setup_game_ready = 1,
    _network_setup_quit = 2,
    _setup_network_game_failure = _network_setup_cancelled,
    _setup_network_game_success = _network_setup_game_ready,
    _setup_network_game_quit_immediately = _network_setup_quit,
};

// A game ready to start fills data; the answer is one of the results above.
int16_t setup_network_game(service_provider_data *service, new_game_data *data);

// Session verbs of join_or_create_new_netgame_session.
enum : int16_t {
    _use_ui = 0,
    _join_host_and_port = 1,
    _create_host_and_port = 2,
};
// Creates or joins a session for an allocated session record.
bool join_or_create_new_netgame_session(net_game_description *game, new_player_data *player, uint32_t protocol,
    int16_t verb);
// Reads the networking preferences into the given records (each may be null); false when they cannot be read.
bool load_netgame_preferences(net_game_description *game, new_player_data *player, new_game_data *data,
    uint32_t *protocol);
// Writes the given parts (each may be null) into the networking preferences; a password is never kept.
void save_netgame_preferences(const net_game_description *game, const new_player_data *player,
    const new_game_data *data, const uint32_t *protocol);

// The endgame dialog 'endi'.
inline constexpr int16_t ENDGAME_DIALOG_FLAGS = 24;
inline constexpr int16_t ENDGAME_CARNAGE_BUTTON_SEQUENCE = 10;    // of the dialog elements
inline constexpr uint32_t TIME_GAME_MUST_STAY_AT_ENDGAME = 30000; // ms before the autohost moves everyone on
enum : int16_t {
    iENDGAME_TITLE_GRAPHIC = 1,
    iENDGAME_GAME_GRAPHIC,
    iENDGAME_SAVE_REPLAY,
    iENDGAME_LEAVE_GAME,
    iENDGAME_START_GAME,
    iENDGAME_PLAYER_LIST,
    iENDGAME_PLACEHOLDER_MAP,
    iENDGAME_CHAT_LIST,
    iENDGAME_CHAT_TEXT_ENTRY,
    iENDGAME_SEND_BUTTON,
    iENDGAME_HEADER,
    iENDGAME_STATS,
    iENDGAME_GRAPHS,
    iENDGAME_CARNAGE_BUTTON_1,
    iENDGAME_CARNAGE_BUTTON_7 = iENDGAME_CARNAGE_BUTTON_1 + 6,
    iENDGAME_BEGIN_GAME = 100, // no control: the host's signal to go back to the lobby
};

// The endgame comes back with the players in a lobby (true) or out of the session.
bool handle_network_endgame(new_game_data *data, int16_t endgame_state, int16_t forced_endgame_type, boolean error);

// Test seams: the calls the road makes into the modules around it (null entries and a null table: the modules'
// own), so that each step can be driven without the dialogs or the session they open.
struct network_setup_calls {
    int16_t (*select_protocol)(player_appearance_data *appearance, uint32_t *protocol, uint32_t *flags, char *login,
        char *password);
    bool (*allocate_session)(uint32_t protocol);
    boolean (*create_or_join)(uint32_t protocol, net_game_data *session, const char *player_name, char *game_name,
        char *password, void *player_data, int16_t player_data_size);
    boolean (
        *configure)(new_game_data *data, net_game_description *game, boolean continuation, boolean start_immediately);
    bool (*unsync)();
    int16_t (*endgame_step)(dialog_data *dialog); // one modal step of 'endi'
    boolean (*key_held)(int16_t key);
    void (*idle)(int16_t called_from); // the network work between two steps
    void (*setdown)(bool disconnect_metaserver_session_as_well, bool error_occurred);
};
void set_network_setup_calls_for_tests(const network_setup_calls *calls);

} // namespace vesk
