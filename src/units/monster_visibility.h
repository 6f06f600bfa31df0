// monster_visibility.h: what the local player's units see.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Paints one unit's sight (a circle of its visibility type) around a cell into the picture being built.
void rasterize_visibility_bitmap(int16_t visibility_type, int16_t cell_x, int16_t cell_y, boolean invisible_observer);

} // namespace vesk
