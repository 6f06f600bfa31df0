// monster_movement.cpp: a unit walking, turning and closing on its target.

#include "units/monster_movement.h"

namespace vesk {

// Least version: movement comes with the unit tick, so a moving unit stays where it is.
void monster_moving(int16_t /*monster_index*/)
{
}

} // namespace vesk
