// local_projectiles.cpp: presentation-only projectiles.

#include "world/local_projectiles.h"

namespace vesk {

// Least version: local projectiles are not built yet, so there is nothing to set up.
void initialize_local_projectiles()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_local_projectiles_for_new_map()
{
}

void dispose_local_projectiles_from_old_map()
{
}

void saved_game_update_local_projectile_groups(int32_t /*ticks*/)
{
}

} // namespace vesk
