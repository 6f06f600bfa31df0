// monster_movement.h: a unit walking, turning and closing on its target.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct monster_definition;

// The procedure of the moving, turning, holding-for-attack and aiming actions.
void monster_moving(int16_t monster_index);

// A running unit's distance for its walking distance (both in 1/256 world units a tick): a charger adds its running
// bonus in percent, or a fifth without one; any other runner goes twice as far.
int32_t get_monster_running_distance(const monster_definition *definition, int32_t walking_distance);

// Test seams:
// Replaces the unit's step (move_monster_object) by a procedure of the test's; null restores it.
using monster_step_proc = uint32_t (*)(int16_t object_index);
void set_monster_step_proc(monster_step_proc proc);

} // namespace vesk
