// projectiles.h: projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_projectiles();

} // namespace vesk
