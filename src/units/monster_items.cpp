// monster_items.cpp: what units carry: artifacts, ammunition and the object in hand.

#include "units/monster_items.h"

#include "units/monsters.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"

namespace vesk {

// Least version: carried objects come with the inventory orders, so picking up takes nothing.
void monster_picking_up(int16_t /*monster_index*/)
{
}

// Least version: carried objects come with the inventory orders, so a new unit starts with no artifacts.
void give_artifacts_from_projectile_group(int16_t /*monster_index*/, int16_t /*projectile_group_type*/)
{
}

// Least version: carried objects come with the inventory orders; no unit can take anything yet.
uint32_t monster_could_pick_up_object(int16_t /*monster_index*/, int16_t /*object_index*/,
    int16_t /*object_identifier*/)
{
    return 0;
}

// Least version: carried objects come with the inventory orders, so no unit holds one that could run out.
void delete_monster_carried_object_monsters(int16_t /*monster_index*/)
{
}

// Least version: the inventory rules come with the inventory orders; the artifact in hand is just the one the
// carried object's projectile names, which is all a thrown or used-up object needs settled.
void switch_monster_artifact(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *carried = try_and_get_object_data(monster->carrying_object_index);
    const projectile_definition *projectile = carried ? get_projectile_definition(carried->owner_index) : nullptr;
    monster->artifact_index = projectile ? projectile->artifact_index : int16_t(NONE);
}

} // namespace vesk
