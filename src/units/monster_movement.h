// monster_movement.h: a unit walking, turning and closing on its target.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The procedure of the moving, turning, holding-for-attack and aiming actions.
void monster_moving(int16_t monster_index);

} // namespace vesk
