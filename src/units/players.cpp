// players.cpp: players and teams.

#include "units/players.h"

namespace vesk {

// Least version: players are not built yet, so there is nothing to set up.
void initialize_players()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_players_for_new_map(int16_t /*player_count*/, const new_player_data * /*players*/,
    int16_t /*local_player_index*/)
{
}

void dispose_players_from_old_map()
{
}

void reset_permanent_player_rankings()
{
}

namespace {

struct local_player_globals {
    int16_t player_index;
    int16_t team_index;
    bool team_captain;
};

// Least version: the players are not made from the joining records yet, so the local player is the one every game
// without players has, of no team, until set_local_player says otherwise.
local_player_globals local_player = {0, NONE, false};

} // namespace

int16_t local_player_index()
{
    return local_player.player_index;
}

int16_t local_player_team_index()
{
    return local_player.team_index;
}

bool local_player_is_team_captain()
{
    return local_player.team_captain;
}

void set_local_player(int16_t player_index, int16_t team_index, bool team_captain)
{
    local_player = {player_index, team_index, team_captain};
}

// Least version: no teams are made yet, so none has been eliminated.
bool team_has_been_eliminated(int16_t)
{
    return false;
}

// Least version: no team record holds players yet, so every team answers none; tests set the answer.
int16_t (*number_of_players_on_team_proc)(int16_t team_index) = nullptr;

int16_t number_of_players_on_team(int16_t team_index)
{
    return number_of_players_on_team_proc ? number_of_players_on_team_proc(team_index) : 0;
}

} // namespace vesk
