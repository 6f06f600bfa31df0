// mesh_effects.h: effects that move the mesh (shockwaves).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_mesh_effects();

} // namespace vesk
