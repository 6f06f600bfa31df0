// alliances.h: which teams stand on the same side.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct monster_data;

inline constexpr int32_t MAXIMUM_ALLIANCE_TEAMS = 16;

// Cleared at every map start by the players' build.
void initialize_alliances_for_new_map();
// A team is its own ally, whatever the options (-1 with -1 too); otherwise false for a team that is negative or
// past the map's teams, else whether team0 holds team1 an ally (the matrix is directional).
bool teams_are_allied(int16_t team0, int16_t team1);
// Berserk units and ambient life are allied with nobody; otherwise as their teams are.
bool monsters_are_allied(const monster_data *monster0, const monster_data *monster1);
// team0 forms (or withdraws) its alliance with team1, announced to the local player; ignored unless alliances are
// allowed and both teams exist.
void ally_with_team(int16_t team0, int16_t team1, boolean form_alliance);
// Clears every alliance between two teams, with the broken-alliance sound where alliances are allowed.
void break_all_alliances();

} // namespace vesk
