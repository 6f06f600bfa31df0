// particle_systems.cpp: particle systems and weather.

#include "world/particle_systems.h"

#include "render/render_scene.h"

namespace vesk {

// Least version: particle systems are not built yet; only the weather's place in the frame is registered.
void initialize_particle_system()
{
    register_prerender_effect(-2, build_particle_system_surface_list);
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_particle_system_for_new_map(tag /*particle_system_tag*/)
{
}

void dispose_particle_system_from_old_map()
{
}

void update_particle_clock()
{
}

void update_particles(int32_t /*ticks_elapsed*/)
{
}

} // namespace vesk

namespace vesk {

// Least version: no particle system runs yet, so no particle splashes or falls in view.
void build_particle_system_splashes(view_data *, mesh_region *)
{
}

// Least version: no particle system runs yet, so there is no weather to draw.
void build_particle_system_surface_list(view_data *, mesh_region *, render_surface_list *)
{
}

} // namespace vesk
