// monster_items.h: what units carry: artifacts, ammunition and the object in hand.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The picking-up action's procedure.
void monster_picking_up(int16_t monster_index);
// Gives a new unit the artifacts of its definition's initial artifacts group.
void give_artifacts_from_projectile_group(int16_t monster_index, int16_t projectile_group_type);

} // namespace vesk
