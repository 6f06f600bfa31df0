// fire.h: fire on the mesh.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_fire();

} // namespace vesk
