// particle_systems.h: particle systems and weather.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_particle_system();

} // namespace vesk
