// mesh.h: the terrain mesh and map loading.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_mesh();

} // namespace vesk
