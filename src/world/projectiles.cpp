// projectiles.cpp: projectiles.

#include "world/projectiles.h"

namespace vesk {

void initialize_projectiles()
{
}

} // namespace vesk

namespace vesk {

// Least versions: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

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

} // namespace vesk
