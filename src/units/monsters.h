// monsters.h: units and their per-tick behaviour.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_monsters();

} // namespace vesk
