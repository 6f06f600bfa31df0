// particle_systems.cpp: particle systems and weather.

#include "world/particle_systems.h"

namespace vesk {

void initialize_particle_system()
{
}

} // namespace vesk
