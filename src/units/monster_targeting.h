// monster_targeting.h: which unit a unit attacks.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The best target for a unit in one of four search modes, NONE for none.
int16_t closest_most_appropriate_target(int16_t monster_index, int16_t mode);
// Whether the unit now has the possible target (newly or already).
bool try_and_switch_target_indexes(int16_t monster_index, int16_t possible_target_monster_index, uint16_t flags);

} // namespace vesk
