// formation_definitions.h: formation definitions.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_formation_definitions();

} // namespace vesk
