// models.h: models placed on the map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_models();

} // namespace vesk
