// players.h: the players and teams of the map in play, built at every map start from the joining records.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/upcalls.h"
#include "game/new_game_data.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_PLAYERS_PER_MAP = 16;
inline constexpr int16_t MAXIMUM_TEAMS_PER_MAP = 16;
inline constexpr int32_t MAXIMUM_TEAM_NAME_LENGTH = 31;
inline constexpr int32_t NUMBER_OF_REPLACEMENT_COLORS = 20;

// One player of the current map; its slot in the "player" table is its player index. Memory only: films and
// peers carry the joining records instead.
struct player_data {
    int16_t identifier;
    uint16_t flags;     // _player_..._flag
    int16_t team_index; // NONE for none
    int16_t original_team_index;
    int16_t type; // _player_is_human, _player_is_computer
    int16_t padding;
    uint32_t unique_identifier; // the player's identity across the lobby, the network and films
    int32_t game_time_at_drop;
    player_appearance_data appearance;
};
static_assert(sizeof(player_data) == 104);

enum : int16_t {
    _team_has_been_eliminated_bit,
    _team_is_about_to_win_bit,
    _team_has_already_traded_units_bit,
};
enum : uint16_t {
    _team_has_been_eliminated_flag = 1u << _team_has_been_eliminated_bit,
    _team_is_about_to_win_flag = 1u << _team_is_about_to_win_bit,
    _team_has_already_traded_units_flag = 1u << _team_has_already_traded_units_bit,
};

// One team of the current map; its slot in the "team" table is its team index.
struct team_data {
    int16_t identifier;
    uint16_t flags;
    int32_t game_time_at_elimination; // NONE until eliminated
    int32_t game_time_of_possession;
    int32_t game_time_at_last_capture; // NONE at start
    int32_t game_time_at_last_score;
    int32_t game_time_at_maximum_flags_owned;
    int32_t last_game_time_at_maximum_flags_owned;
    uint32_t numbered_flags_captured_flags;
    int16_t number_of_numbered_flags_captured;
    int16_t number_of_flags_owned;
    int16_t maximum_number_of_flags_owned;
    uint8_t number_of_players;
    uint8_t original_number_of_players;
    int16_t score;
    int16_t captain_player_index; // 0 for a team that never got one
};
static_assert(sizeof(team_data) == 44);

extern datum_globals player_data_globals;
extern datum_globals team_data_globals;

inline player_data *get_player_data(int32_t index)
{
    return static_cast<player_data *>(get_datum(&player_data_globals, index));
}
inline player_data *try_and_get_player_data(int32_t index)
{
    if (player_data_globals.count == NONE) return nullptr;
    return static_cast<player_data *>(try_and_get_datum(&player_data_globals, index));
}
inline team_data *get_team_data(int32_t index)
{
    return static_cast<team_data *>(get_datum(&team_data_globals, index));
}
inline team_data *try_and_get_team_data(int32_t index)
{
    if (team_data_globals.count == NONE) return nullptr;
    return static_cast<team_data *>(try_and_get_datum(&team_data_globals, index));
}
// The number of teams of the map in play (0 between maps).
int16_t get_number_of_teams();

// The module's state, read through the calls below. Fixtures may keep a copy and put it back.
struct player_globals_data {
    int32_t local_player_index;      // NONE for none (replays, observers of a network game)
    int32_t local_player_team_index; // NONE for none
    boolean local_player_is_team_captain;
    int32_t actual_number_of_teams; // teams that got at least one player
};
extern player_globals_data player_globals;

// Teammates' colours when they clash, in rows drawn from each player's identifier.
extern const rgb_color replacement_colors[NUMBER_OF_REPLACEMENT_COLORS];

void initialize_players();

// Builds the players and teams of a new map from the joining records, which it edits in place (observers moved to
// the end, captains changed by the balancing, colours arbitrated). Draws vesk_random, and for the teams themselves
// draws under the game's team seed, putting the game's seed back afterwards.
void initialize_players_for_new_map(int16_t player_count, new_player_data *new_players, int16_t new_local_player_index);
void dispose_players_from_old_map();
// Makes the finished map's players and teams usable again, for the review after a network game.
void ressurect_players_from_old_map();
void delete_player(int16_t player_index);
// The first player of that identity, NONE for none.
int16_t player_identifier_to_player_index(uint32_t unique_identifier);
// The first call for a team marks it and announces the coming victory; later calls do nothing.
void team_is_about_to_win(int16_t team_index);

// Sorts joining records (caste descending, then identifier) and groups each captain's members behind it; with
// fix_dangling_players a record whose captain is missing also loses its captain's identifier.
void sort_new_player_data(new_player_data *players, int16_t player_count, boolean fix_dangling_players);
int compare_new_player_data(const void *a, const void *b);
// Makes primary colours distinct among captains and within each team, then gives members their captain's colour
// (their own, arbitrated, becomes their secondary).
void arbitrate_player_appearances(new_player_data *players, int16_t player_count);
void arbitrate_team_appearances(new_player_data *players, int16_t player_count);
void arbitrate_teammate_appearances(new_player_data *players, int16_t player_count, int16_t captain_index);

int16_t local_player_index();
// The local player's team; NONE for none (an observer, a replay).
int16_t local_player_team_index();
// Whether the local player captains its team (or plays alone).
bool local_player_is_team_captain();
// False for a team that does not exist.
bool team_has_been_eliminated(int16_t team_index);
// Puts a team out of the game and its units with it; nothing once the game is over, for a team already out or one
// without players (units/player_rankings).
void eliminate_team(int16_t team_index);
// Players now on the team; 0 for a team that does not exist.
int16_t number_of_players_on_team(int16_t team_index);

} // namespace vesk
