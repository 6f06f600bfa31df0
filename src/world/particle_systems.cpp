// particle_systems.cpp: particle systems and weather.

#include "world/particle_systems.h"

namespace vesk {

// Least version: particle systems are not built yet, so there is nothing to set up.
void initialize_particle_system()
{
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

// Least version: there is no weather before particle systems are built, so nothing puts a projectile out.
fixed_fraction particle_system_intensity(const world_point2d * /*point*/)
{
    return 0;
}

} // namespace vesk
