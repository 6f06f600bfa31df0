// monster_items.cpp: what units carry: artifacts, ammunition and the object in hand.

#include "units/monster_items.h"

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

} // namespace vesk
