// ingame_fades.h: in-game fades of the screen.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_ingame_fades();

} // namespace vesk
