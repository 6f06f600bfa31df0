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

// Least version: the scenery kind is not built yet, so no palette entry resolves.
void new_scenery_palette_entry(marker_palette_entry * /*entry*/)
{
}

// Least version: the scenery kind is not built yet, so a marker places nothing.
int16_t new_scenery(marker_data * /*marker*/)
{
    return NONE;
}

// Least version: scenery is not built yet, so it answers no damage.
void accelerate_scenery(const damage_definition * /*definition*/, damage_data * /*damage*/, int16_t /*object_index*/)
{
}

// Least version: the 'scen' kind is not built yet, so no index names a loaded definition.
scenery_definition *get_scenery_definition(int16_t)
{
    return nullptr;
}

} // namespace vesk
