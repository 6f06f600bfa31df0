// mesh_effects.cpp: effects that move the mesh (shockwaves).

#include "world/mesh_effects.h"

namespace vesk {

void initialize_mesh_effects()
{
}

} // namespace vesk
