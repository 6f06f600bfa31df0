// monster_visibility.cpp: what the local player's units see.

#include "units/monster_visibility.h"

namespace vesk {

// Least version: limited visibility comes with the unit tick, so there is no picture to paint into.
void rasterize_visibility_bitmap(int16_t /*visibility_type*/, int16_t /*cell_x*/, int16_t /*cell_y*/,
    boolean /*invisible_observer*/)
{
}

} // namespace vesk
