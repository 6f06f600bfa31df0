// overhead_map.h: the overhead map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_overhead_map();

} // namespace vesk
