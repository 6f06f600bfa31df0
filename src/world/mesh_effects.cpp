// mesh_effects.cpp: effects that move the mesh (shockwaves).

#include "world/mesh_effects.h"

namespace vesk {

// Least version: mesh effects are not built yet, so there is nothing to set up.
void initialize_mesh_effects()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_mesh_effects_for_new_map()
{
}

void dispose_mesh_effects_from_old_map()
{
}

void update_mesh_effects()
{
}

} // namespace vesk

namespace vesk {

// Least version: no mesh effect exists yet, so there is nothing to draw.
void build_mesh_effect_surface_list(view_data *, mesh_region *)
{
}

// Least version: no effect moves the mesh before mesh effects are built, so none is started.
int16_t new_mesh_effect(const new_mesh_effect_data * /*data*/)
{
    return NONE;
}

} // namespace vesk
