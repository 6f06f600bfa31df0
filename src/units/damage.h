// damage.h: damage and explosions.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_explosions();

} // namespace vesk
