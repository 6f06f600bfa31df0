// scenery.h: scenery objects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_scenery();

} // namespace vesk
