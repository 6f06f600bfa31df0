// monster_entrances.h: units appearing on and leaving the map, and changing hands.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Any other value, as a map action may pass, means no effect at all.
enum : int16_t {
    _monster_entrance_default,
    _monster_entrance_world_knot,
    _monster_entrance_tain,
    _monster_entrance_fade_in,
    NUMBER_OF_MONSTER_ENTRANCES
};
enum : int16_t {
    _monster_exit_default,
    _monster_exit_world_knot,
    _monster_exit_tain,
    _monster_exit_fade_out,
    NUMBER_OF_MONSTER_EXITS
};

inline constexpr int16_t TELEPORT_TICKS = 30;
inline constexpr int16_t TAIN_TICKS = 60;
inline constexpr int32_t TELEPORT_IN_DELAY_TICKS_DELTA = 60;
inline constexpr int32_t TAIN_IN_DELAY_TICKS_DELTA = 60;

// Brings the unit of a monster marker onto the map (placing it when the marker holds none) with an entrance
// effect; its slot or NONE.
int16_t make_monster_visible(int16_t marker_identifier, int16_t entrance_type);
// Takes the unit of a monster marker off the map with an exit effect; the unit keeps its slot.
void make_monster_invisible(int16_t marker_identifier, int16_t exit_type);
// Gives a unit to another player (its unit type, owner and team); silent: no announcer sound.
void detach_monster(int16_t monster_index, int16_t new_owner_player_index, boolean silent);

} // namespace vesk
