// vesk_controls.h: the game's own dialog item kinds.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// At start-up, before any dialog is made: the generic kinds, then the game's 22 in their order; the result of the
// last registration.
boolean register_vesk_controls();

} // namespace vesk
