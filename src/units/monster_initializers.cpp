// monster_initializers.cpp: veterans, the units that survive from one game into the next.

#include "units/monster_initializers.h"

namespace vesk {

// Least version: veterans are kept only as their stored records until the veterans issue, so none is found.
monster_initializer *get_monster_initializer(tag /*unit_tag*/, tag /*monster_tag*/, int16_t /*player_index*/)
{
    return nullptr;
}

} // namespace vesk
