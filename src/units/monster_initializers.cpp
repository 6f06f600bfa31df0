// monster_initializers.cpp: veterans, the units that survive from one game into the next.

#include "units/monster_initializers.h"

namespace vesk {

namespace {

monster_initializer *offered_veteran = nullptr;

} // namespace

// Least version: veterans are kept only as their stored records until the veterans issue, so none is found but the
// one a test offers, when it is unused and of the unit's tag or monster tag.
monster_initializer *get_monster_initializer(tag unit_tag, tag monster_tag, int16_t /*player_index*/)
{
    monster_initializer *veteran = offered_veteran;
    if (!veteran || (veteran->flags & _monster_initializer_used_flag)) return nullptr;
    if (veteran->unit_tag != unit_tag && veteran->monster_tag != monster_tag) return nullptr;
    veteran->flags |= _monster_initializer_used_flag;
    return veteran;
}

void offer_monster_initializer(monster_initializer *veteran)
{
    offered_veteran = veteran;
}

} // namespace vesk
