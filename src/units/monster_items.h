// monster_items.h: what units carry: artifacts, ammunition and the object in hand.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The picking-up action's procedure.
void monster_picking_up(int16_t monster_index);
// The pick-up flags with which the unit could take the object of that identifier, 0 when it could not.
uint32_t monster_could_pick_up_object(int16_t monster_index, int16_t object_index, int16_t object_identifier);
// Removes the object in hand when its timed artifact has run out.
void delete_monster_carried_object_monsters(int16_t monster_index);
// Gives a new unit the artifacts of its definition's initial artifacts group.
void give_artifacts_from_projectile_group(int16_t monster_index, int16_t projectile_group_type);
// Re-derives what depends on the object in hand after it changed.
void switch_monster_artifact(int16_t monster_index);

} // namespace vesk
