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

// Least version: no group is ever made yet, so no slot is live.
int16_t get_local_projectile_group_identifier(int16_t /*group_index*/)
{
    return NONE;
}

// Least version: with no live group there are no flags to read or keep.
uint8_t get_local_projectile_group_flags(int16_t /*group_index*/)
{
    return 0;
}

// Least version: with no live group there are no flags to read or keep.
void set_local_projectile_group_flags(int16_t /*group_index*/, uint8_t /*flags*/)
{
}

// Least version: with no live group there is no type and so no stain.
bool get_local_projectile_group_stain(int16_t /*group_index*/, int16_t * /*collection_index*/,
    int16_t * /*sequence_index*/)
{
    return false;
}

} // namespace vesk

namespace vesk {

// Least version: no local projectile exists yet, so there is no history to keep, nothing to advance or interpolate
// and nothing to draw.
void record_local_projectile_history()
{
}

void update_local_projectiles(int32_t)
{
}

void interpolate_local_projectile_history()
{
}

void build_local_projectiles_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
