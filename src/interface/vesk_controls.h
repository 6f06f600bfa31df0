// vesk_controls.h: the game's own dialog control kinds.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void register_vesk_controls();

} // namespace vesk
