// particle_systems.h: particle systems and weather.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

void initialize_particle_system();

void initialize_particle_system_for_new_map(tag particle_system_tag);
void dispose_particle_system_from_old_map();
void update_particle_clock();
void update_particles(int32_t ticks_elapsed);

// What projectiles see: 0 without weather or for a system that does not affect them.
fixed_fraction particle_system_intensity(const world_point2d *point);

} // namespace vesk
