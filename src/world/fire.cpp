// fire.cpp: fire on the mesh.

#include "world/fire.h"

namespace vesk {

// Least version: fire is not built yet, so there is nothing to set up.
void initialize_fire()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_fire_for_new_map()
{
}

void dispose_fire_from_old_map()
{
}

void update_fire()
{
}

// Least version: fire is not built yet, so no cell burns.
bool cell_is_on_fire(int16_t, int16_t)
{
    return false;
}

} // namespace vesk

namespace vesk {

// Least version: no mirror group exists yet, so there is nothing to draw.
void build_mirror_groups_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
