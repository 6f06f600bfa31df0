// projectiles.cpp: projectiles.

#include "world/projectiles.h"

namespace vesk {

// Least version: projectiles are not built yet, so there is nothing to set up.
void initialize_projectiles()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_projectiles_for_new_map()
{
}

void dispose_projectiles_from_old_map()
{
}

void initialize_internal_projectiles_for_new_map()
{
}

void update_projectiles()
{
}

// Least version: the projectile kind is not built yet, so no palette entry resolves.
void new_projectile_palette_entry(marker_palette_entry * /*entry*/)
{
}

// Least version: the projectile kind is not built yet, so a marker places no projectile.
int16_t new_projectile_from_marker(marker_data * /*marker*/)
{
    return NONE;
}


// Least version: no projectile flies before projectiles are built, so none has definition flags.
uint32_t get_projectile_definition_flags(int16_t)
{
    return 0;
}

// Least version: no projectile flies before projectiles are built, so there is no target to forget.
void clear_projectile_target(int16_t)
{
}

// Least version: the projectile table is not built yet, so no projectile is made.
int16_t new_projectile(new_projectile_data * /*data*/)
{
    return NONE;
}

// Least version: the projectile table is not built yet, so a burst makes nothing.
void new_projectile_group(const new_projectile_group_data * /*data*/)
{
}

} // namespace vesk
