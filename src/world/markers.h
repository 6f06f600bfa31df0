// markers.h: markers: how a map places everything on it.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_markers();

} // namespace vesk
