// pregame_lobby.h: the pre-game lobby 'ne#1' between joining and playing: the host's description, teams, ready
// marks, chat, the start and the autohost.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct new_game_data;
struct new_player_data;
struct net_game_description;
struct net_message_header;

inline constexpr tag CONFIGURE_NETGAME_BACKGROUND_TAG = make_tag("innd");
inline constexpr uint32_t CONFIGURE_NETGAME_DIALOG_FLAGS = 24;
// Frames a modal step of the lobby or endgame dialog waits for a hit: none, so that every pass pumps the network
// (joins, chat, the host's start) whether or not the player touches anything.
inline constexpr int16_t CONFIGURE_NETGAME_SLEEP_TIME = 0;
// The sequence of the dialog elements collection "baie" that the team and ready buttons draw.
inline constexpr int16_t LOBBY_TEAM_BUTTON_SEQUENCE = 20;
inline constexpr int16_t MINIMUM_NUMBER_OF_PLAYERS_PER_ORDER = 3;
inline constexpr int32_t TIME_GAME_MUST_STAY_OPEN = 5000;

// Items of 'ne#1'.
enum : int16_t {
    iTITLE_GRAPHIC = 1,
    iGAME_GRAPHIC = 2,
    iGAME_OPTIONS = 3,
    iLEAVE_GAME = 4,
    iSTART_GAME = 5,
    iPLAYER_LIST = 6,
    iMAP = 7,
    iCHAT_LIST = 8,
    iCHAT_TEXT_ENTRY = 9,
    iSEND_BUTTON = 10,
    iJOIN_TEAM = 11,
    iBOOT_PLAYER = 12,
    iCLOSE_NETGAME = 13,
    iBOOT_PLAYER_FROM_TEAM = 14,
    iLOCK_TEAM = 15,
    iREADY_TO_PLAY = 16,
    NUMBER_OF_CONFIGURE_NETGAME_ITEMS = 16,
    iBEGIN_GAME = 100,
    iTAB = 125,
};

// Runs the lobby. True when a game is to start (data holds it; on the host game holds the final description);
// false when the player left.
boolean configure_netgame(new_game_data *data, net_game_description *game, boolean continuation,
    boolean start_immediately);
// Host: sends its description to everyone, with fresh seeds.
void synchronize_game_description();

// Refreshes the player list rows from the game networking's players.
void update_player_list(dialog_data *dialog, int16_t player_count);
// Names and enables the Join team item.
void enable_teams_button_if_appropriate(dialog_data *dialog);
// Part of the start rule: observers and their team mates do not count.
boolean enough_players_to_start_game();
// Handlers of the configuration and game description messages.
void handle_configuration_packet(net_message_header *header);
void handle_vesk_game_description_packet(net_message_header *header);
// Host: the team decision for a player's request; team_id NONE leaves the team.
void handle_join_team_request(int16_t player_id, int32_t team_id);
// Host: the team clean-up when a player leaves, before its entry is removed.
void update_teams_for_player_leaving(int16_t player_id);
// A player leaves the session while the lobby is open, still listed: the host breaks up his team, and his row goes.
void lobby_player_leaving(int16_t player_id, bool host);
// A player has been added to the listed players while the lobby or the endgame dialog is open: the list shows him,
// and the host sends its description to everyone, the newcomer included.
void lobby_player_added(int16_t player_id);
// A listed player's record has changed (already stored) while the lobby or the endgame dialog is open.
void lobby_player_data_changed(const new_player_data *record);
// After a listed player's entry has gone while the lobby or the endgame dialog is open.
void lobby_player_left();
// Reacts to a new current description while the lobby is open.
void handle_game_description_updated();
// On the begin signal: builds the new game from the current description and the listed players.
void setup_new_game_data_network_players(new_game_data *data);

// The autohost's step of a lobby pass at now (the networking clock): the pass's item, NONE for the dialog's step.
int16_t autohost_lobby_step(uint32_t now);
// The host's Start: false when it was refused; otherwise the begin signal is on its way.
bool start_network_game();
// The begin signal on this machine: true when it takes part (data then holds the new game).
bool begin_network_game(new_game_data *data, net_game_description *game);

// Test seams: the lobby's modal step (null: the dialog's own), and where player records go instead of the session
// (null: the session).
using pregame_lobby_modal_step_proc = int16_t (*)(dialog_data *dialog);
void set_pregame_lobby_modal_step_for_tests(pregame_lobby_modal_step_proc step);
using pregame_lobby_record_proc = void (*)(int16_t player_id, const new_player_data *record);
void set_pregame_lobby_record_proc_for_tests(pregame_lobby_record_proc procedure);

} // namespace vesk
