// netgame_validity.h: whether this installation can play a described network game, the dialogs that say why not,
// the hosted game's listing in the online lobby, and the hand-over from the online lobby's dialog to a session and
// its pre-game lobby.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct net_game_description;
struct new_game_data;
struct new_player_data;

inline constexpr tag JOIN_GAME_FAILED_DIALOG = make_tag("jogf");
inline constexpr tag JOIN_GAME_FAILED_DIALOG_BACKGROUND = make_tag("injg");
inline constexpr uint32_t JOIN_GAME_FAILED_DIALOG_FLAGS = 16;
enum : int16_t {
    iJG_OK_BUTTON = 1,
    iJG_STATIC_TEXT_0,
    iJG_STATIC_TEXT_1,
    iJG_STATIC_TEXT_2,
    iJG_STATIC_TEXT_3,
    iJG_STATIC_TEXT_4,
};
// The missing-plugins dialog borrows the component chooser's layout 'srsw'; its list is made at run time.
inline constexpr uint32_t MISSING_PLUGINS_DIALOG_FLAGS = 24;
enum : int16_t {
    iMP_OK_BUTTON = 1,
    iMP_HIDDEN_ITEM,
    iMP_LIST_PLACE,
    iMP_TEXT,
    iMISSING_PLUGINS_LIST,
};
inline constexpr int16_t MISSING_PLUGINS_LIST_HEIGHT = 204;
inline constexpr int16_t MAXIMUM_MISSING_PLUGINS_SHOWN = 64;
// The longest text do_join_game_failed_dialog shows.
inline constexpr int32_t MAXIMUM_JOIN_FAILED_MESSAGE_LENGTH = 1023;
inline constexpr int32_t NETGAME_VALIDITY_ERROR_SIZE = 256;

// The version every release of this protocol states, and the range of versions that can join it.
inline constexpr int32_t NETGAME_CURRENT_VERSION = 2180;
inline constexpr int32_t NETGAME_LOWEST_COMPATIBLE_VERSION = 2130;
inline constexpr int32_t NETGAME_HIGHEST_COMPATIBLE_VERSION = 2199;

// Handed in by the online lobby's dialog for a game of a lobby room.
struct metaserver_scoring_data {
    uint32_t local_player_id; // the lobby's user id
    int32_t game_id;          // the lobby's game id
    int16_t local_player_caste;
};

// Whether this installation can play the described game; error (NETGAME_VALIDITY_ERROR_SIZE characters, may be
// null) says why not, and is empty when the foundation checksum differs.
boolean is_net_game_valid(const net_game_description *description, boolean use_checksum, char *error);
// Tells why a join failed (game may be null): a game that lacks plugins lists them instead, or refreshes the list
// already open (true). False once the player has read the message.
boolean do_join_game_failed_dialog(const char *error_string, const net_game_description *game, int16_t called_from);
// open_missing_plugins_dialog and show_network_error are declared with the module manager.

// Creates or joins the game chosen in the lobby dialog (scoring_data and should_retry may be null) and runs the
// pre-game lobby; true when a game is to start. should_retry says the join or create itself failed.
boolean setup_network_game_for_new_netgame_session(new_game_data *data, net_game_description *game,
    new_player_data *player, int16_t verb, uint32_t protocol, const metaserver_scoring_data *scoring_data,
    boolean *should_retry);

// Host, with the lobby connected: the hosted game's listing follows its description, players and state.
void synchronize_netgame_description_with_metaserver();
// The listing flags of a hosted game: closed while refusing players or full, in progress while played.
uint16_t netgame_listing_flags(boolean accepting_players, int16_t state, int16_t player_count, int16_t maximum_players);

// One modal step of a network dialog, then the caller kind's network work (NONE: none, as for the error box); the
// item hit, NONE when none.
int16_t network_dialog_modal_step(dialog_data *dialog, tag dialog_tag, int16_t called_from);
// Test seam: every such step goes to the procedure (given the dialog and its layout) instead of the modal loop;
// null: the modal loop again.
using network_dialog_modal_step_proc = int16_t (*)(dialog_data *dialog, tag dialog_tag);
void set_network_dialog_modal_step_for_tests(network_dialog_modal_step_proc step);

} // namespace vesk
