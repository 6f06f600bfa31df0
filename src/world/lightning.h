// lightning.h: lightning bolts.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_lightning();

} // namespace vesk
