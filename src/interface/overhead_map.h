// overhead_map.h: the overhead map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_overhead_map();

void initialize_overhead_map_for_new_game();
void dispose_overhead_map_from_old_game();

} // namespace vesk
