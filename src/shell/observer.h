// observer.h: the camera.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_observer();

// Whether extended zoom may be used now; false for good once switched off.
bool extended_zoom_enabled();
// Switches extended zoom off until the program ends; whether it had been allowed just before (false when it was
// already off).
bool perma_disable_extended_zoom();

} // namespace vesk
