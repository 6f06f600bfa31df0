// fire.cpp: fire on the mesh.

#include "world/fire.h"

namespace vesk {

void initialize_fire()
{
}

} // namespace vesk
