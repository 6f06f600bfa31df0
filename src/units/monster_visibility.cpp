// monster_visibility.cpp: what the local player's units see.

#include "units/monster_visibility.h"

namespace vesk {

// Least version: limited visibility comes with the unit tick, so there is no picture to paint into.
void rasterize_visibility_bitmap(int16_t /*visibility_type*/, int16_t /*cell_x*/, int16_t /*cell_y*/,
    boolean /*invisible_observer*/)
{
}

// Least versions: limited visibility comes with the unit tick.
void build_initial_monster_visibility()
{
}

void initialize_monster_visibility()
{
}

void initialize_monster_visibility_for_new_map()
{
}

void dispose_monster_visibility_from_old_map()
{
}

void swap_visibility_buffers()
{
}

boolean get_local_monster_visibility(int16_t /*monster_index*/)
{
    return true;
}

world_point2d *get_center_of_visibility_buffer(world_point2d *center)
{
    *center = {0, 0};
    return center;
}

boolean should_draw_overhead_observer_position()
{
    return false;
}

} // namespace vesk
