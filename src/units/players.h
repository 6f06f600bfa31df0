// players.h: players and teams.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct new_player_data;

void initialize_players();

void initialize_players_for_new_map(int16_t player_count, const new_player_data *players, int16_t local_player_index);
void dispose_players_from_old_map();
void reset_permanent_player_rankings();
int16_t local_player_index();
// The local player's team; NONE for none (an observer, a replay).
int16_t local_player_team_index();
// Whether the local player captains its team (or plays alone).
bool local_player_is_team_captain();
// Records the local player, its team and whether it captains it (the players' map start; tests).
void set_local_player(int16_t player_index, int16_t team_index, bool team_captain);
bool team_has_been_eliminated(int16_t team_index);
int16_t number_of_players_on_team(int16_t team_index);
// Tests answer the team count here until the team record holds players.
extern int16_t (*number_of_players_on_team_proc)(int16_t team_index);

} // namespace vesk
