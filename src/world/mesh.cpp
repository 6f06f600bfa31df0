// mesh.cpp: the terrain mesh and map loading.

#include "world/mesh.h"

namespace vesk {

void initialize_mesh()
{
}

} // namespace vesk
