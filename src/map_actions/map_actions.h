// map_actions.h: the map-action engine.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_map_actions();

} // namespace vesk
