// monster_targeting.cpp: which unit a unit attacks.

#include "units/monster_targeting.h"

namespace vesk {

// Least version: target choice comes with combat, so no unit is ever a candidate.
int16_t closest_most_appropriate_target(int16_t /*monster_index*/, int16_t /*mode*/)
{
    return NONE;
}

// Least version: with no candidate ever chosen there is nothing to switch to.
bool try_and_switch_target_indexes(int16_t /*monster_index*/, int16_t /*possible_target_monster_index*/,
    uint16_t /*flags*/)
{
    return false;
}

} // namespace vesk
