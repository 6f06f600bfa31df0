// local_projectiles.h: presentation-only projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_local_projectiles();

} // namespace vesk
