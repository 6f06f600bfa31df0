// particle_systems.h: particle systems and weather.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_particle_system();

void initialize_particle_system_for_new_map(tag particle_system_tag);
void dispose_particle_system_from_old_map();
void update_particle_clock();
void update_particles(int32_t ticks_elapsed);

} // namespace vesk
