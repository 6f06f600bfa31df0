// monster_entrances.h: units appearing on and leaving the map, and changing hands.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

enum : int16_t {
    _monster_entrance_default,
    _monster_entrance_world_knot,
    _monster_entrance_tain,
    _monster_entrance_fade_in,
    NUMBER_OF_MONSTER_ENTRANCES
};

// Brings the unit of a monster marker onto the map (placing it when the marker holds none); its slot or NONE.
int16_t make_monster_visible(int16_t marker_identifier, int16_t entrance_type);
// Gives a unit to another player (its unit type, owner and team); silent: no announcer sound.
void detach_monster(int16_t monster_index, int16_t new_owner_player_index, boolean silent);

} // namespace vesk
