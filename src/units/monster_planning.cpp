// monster_planning.cpp: where a unit goes next: its path, its point of attack, interception and retreat.

#include "units/monster_planning.h"

#include "units/monsters.h"
#include "world/objects.h"

namespace vesk {

// Least version: replanning comes with the unit tick; the request is cleared and the unit keeps its action.
void plan_monster_path(int16_t monster_index)
{
    get_monster_data(monster_index)->flags &= ~_monster_needs_new_path_flag;
}

// Least version: every unit can attack from where it stands.
int32_t linear_distance_to_best_point_of_attack(int16_t /*monster_index*/)
{
    return 0;
}

// Least version: no enemy is known.
int32_t linear_distance_to_enemy(int16_t /*monster_index*/)
{
    return 512000;
}

// Least version: no unit charges.
boolean monster_wants_to_charge(int16_t /*monster_index*/, int32_t /*mrange*/)
{
    return false;
}

// Least version: the unit's own position.
world_point3d *get_monster_target_location(int16_t monster_index, world_point3d *p, int16_t /*object_position*/,
    int32_t /*ticks*/)
{
    *p = get_object_data(get_monster_data(monster_index)->object_index)->location.position;
    return p;
}

// Least version: no push is found.
boolean generate_point_of_retreat(int16_t /*monster_index*/, const world_point2d * /*dangerous_point*/,
    world_point2d * /*point_of_retreat*/, angle * /*facing_of_retreat*/)
{
    return false;
}

} // namespace vesk
