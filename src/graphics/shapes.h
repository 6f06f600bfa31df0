// shapes.h: sprite collections and their shading and transparency tables.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_shapes();

} // namespace vesk
