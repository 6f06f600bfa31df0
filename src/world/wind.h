// wind.h: the wind.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_wind();

} // namespace vesk
