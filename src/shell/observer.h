// observer.h: the camera.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_observer();

} // namespace vesk
