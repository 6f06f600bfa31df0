// monster_target_orders.cpp: giving units targets and spots to attack.

#include "units/monsters.h"

namespace vesk {

// Least version: the target orders come with the orders issue; a unit given a spot ignores it.
void set_monster_target_location(int16_t /*monster_index*/, const world_point3d * /*point*/, uint16_t /*flags*/)
{
}

} // namespace vesk
