// local_projectiles.cpp: presentation-only projectiles.

#include "world/local_projectiles.h"

#include "world/local_projectile_definitions.h"

namespace vesk {

// Least version: the groups are not built yet, so only their definition kinds are registered.
void initialize_local_projectiles()
{
    initialize_local_projectile_definitions();
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_local_projectiles_for_new_map()
{
    initialize_local_projectile_definitions_for_new_map();
}

void dispose_local_projectiles_from_old_map()
{
    dispose_local_projectile_definitions_from_old_map();
}

void saved_game_update_local_projectile_groups(int32_t /*ticks*/)
{
}

// Least version: the local projectile group kind is not registered yet, so no group type resolves and none is made.
int16_t new_local_projectile_group(const new_local_projectile_group_data * /*request*/)
{
    return NONE;
}

// Least version: with no group made there is no target to keep.
void set_local_projectile_group_target_number(int16_t /*group_index*/, int16_t /*target_number*/)
{
}

// Least version: with no group made there is no sprite to add.
int16_t new_stationary_local_projectile(int16_t /*group_index*/, const world_point3d * /*location*/)
{
    return NONE;
}

// Least version: no group type resolves yet, so a marker places no group.
int16_t new_local_projectile_group_from_marker(marker_data * /*marker*/)
{
    return NONE;
}

// Least version: no group is made yet, so there is none to delete.
void delete_local_projectile_group(int16_t /*group_index*/)
{
}

} // namespace vesk
