// monster_update.h: every unit's tick.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The tick of every unit on the map (gameplay 1301 and newer), and the oldest versions' form.
void update_monsters();
void update_monsters_13();

// Test seams: compiled in for the tests, not used by the game.
// How many times the staggered scan published the visibility picture since the last reset.
int32_t get_visibility_swaps_by_scan();
void reset_visibility_swaps_by_scan();

} // namespace vesk
