// scenery.cpp: scenery objects.

#include "world/scenery.h"

namespace vesk {

// Least version: scenery is not built yet, so there is nothing to set up.
void initialize_scenery()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_scenery_for_new_map()
{
}

void dispose_scenery_from_old_map()
{
}

void update_animating_scenery()
{
}

} // namespace vesk
