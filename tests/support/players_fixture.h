// players_fixture.h: real players and teams for tests: joining records made into the players and teams of the map
// in play by the map start's own build, and the players' state put back afterwards.
#pragma once

#include <cstring>
#include <vector>

#include "content/mesh_writer.h"
#include "game/new_game_data.h"
#include "shell/vesk.h"
#include "units/players.h"
#include "world/markers.h"

namespace vesk::test {

inline constexpr tag TEAM_PALETTE_UNIT_TAG = make_tag("tsol");
inline constexpr uint32_t OWN_CAPTAIN = 0; // a joining player that captains its own team

// A joining player of the identity who asks for the team, with its captain's identity (its own by default,
// NO_TEAM_CAPTAIN_IDENTIFIER for none).
inline new_player_data joining_player(uint32_t unique_identifier, int16_t team, uint32_t captain = OWN_CAPTAIN,
    int16_t type = _player_is_human)
{
    new_player_data player = {};
    player.team_index = team;
    player.type = type;
    player.unique_identifier = unique_identifier;
    player.team_captain_identifier = captain == OWN_CAPTAIN ? unique_identifier : captain;
    return player;
}

// A unit palette entry for each of the teams 0 to team_count - 1, so that the build finds that many teams.
inline void add_team_palette_entries(content_map *map, int16_t team_count)
{
    for (int16_t team = 0; team < team_count; ++team)
        map->palette.push_back(content_palette_entry(_marker_monster, TEAM_PALETTE_UNIT_TAG, team));
}

// Builds players and teams for the loaded map (whose unit palette gives the teams) and, on leaving, frees them and
// puts the players' state back. The build reads the game record and may change its options, as a map start does:
// the test keeps the record.
class players_scope {
public:
    players_scope()
    {
        static bool started = false;
        if (!started) initialize_players();
        started = true;
        saved_state = player_globals;
    }
    ~players_scope()
    {
        dispose_players_from_old_map();
        player_globals = saved_state;
    }
    players_scope(const players_scope &) = delete;
    players_scope &operator=(const players_scope &) = delete;

    // The records as the build left them (it edits them in place).
    const std::vector<new_player_data> &build(std::vector<new_player_data> players, int16_t local_player)
    {
        count = players.size();
        records = std::move(players);
        records.resize(MAXIMUM_NUMBER_OF_NEW_GAME_PLAYERS);
        initialize_players_for_new_map(int16_t(count), records.data(), local_player);
        return records;
    }
    // The local player on a team: alone, it captains it; otherwise it plays under a captain (player 1) of the
    // same team. NONE as the team leaves the game with no local player (a replay), one player on team 0.
    void local_player_on(int16_t team, bool captain)
    {
        if (team == NONE) {
            build({joining_player(1, 0)}, NONE);
        } else if (captain) {
            build({joining_player(1, team)}, 0);
        } else {
            build({joining_player(2, team, 1), joining_player(1, team)}, 0);
        }
    }

    std::vector<new_player_data> records;
    size_t count = 0;

private:
    player_globals_data saved_state = {};
};

} // namespace vesk::test
