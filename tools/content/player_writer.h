// player_writer.h: joining players for the new-game data of generated games, and the players' own text lists.
#pragma once

#include <cstdint>

#include "content/content_writer.h"
#include "game/new_game_data.h"

namespace vesk {

inline constexpr tag ALLIANCE_TEXTS_TAG = make_tag("inal");

// A joining player that asks for the team (NONE for none) under the captain's identity (its own for a captain,
// NO_TEAM_CAPTAIN_IDENTIFIER for none), named and coloured, using its appearance's colours.
new_player_data content_joining_player(uint32_t unique_identifier, int16_t team, uint32_t captain_identifier,
    int16_t type, const char *name, rgb_color primary, rgb_color secondary);

// The alliance lines: 0 formed and 1 broken, each a format of two team names; 2 the local team's name.
content_tag make_alliance_texts_tag();

} // namespace vesk
