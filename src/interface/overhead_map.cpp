// overhead_map.cpp: the overhead map.

#include "interface/overhead_map.h"

#include "render/render_rasterize.h"

namespace vesk {

// Least version: the overhead map is not built yet, so there is nothing to set up.
void initialize_overhead_map()
{
    register_postrasterization_effect(3, rasterize_overhead_map);
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_overhead_map_for_new_game()
{
}

void dispose_overhead_map_from_old_game()
{
}

// Least version: no overhead map is drawn yet, so no action lands on it.
bool action_for_overhead_map(action_data *)
{
    return false;
}

// Least version: no overhead map is drawn yet, so it has no colouring to cycle.
void toggle_overhead_map_drawing_state()
{
}

} // namespace vesk

namespace vesk {

void get_overhead_map_view_projection_corners(world_point2d origin, angle yaw, world_point2d corners[4])
{
    // Whole table steps, so the corners match the drawn camera.
    int32_t c = table_cosine(yaw), s = table_sine(yaw);
    int32_t c1 = table_cosine(yaw + 16384), s1 = table_sine(yaw + 16384);
    auto corner = [&](int32_t ahead, int32_t side) {
        return world_point2d{origin.x + ((ahead * c + side * c1) >> 14), origin.y + ((ahead * s + side * s1) >> 14)};
    };
    corners[0] = corner(15360, -7680);
    corners[1] = corner(15360, 7680);
    corners[2] = corner(3072, 3584);
    corners[3] = corner(3072, -3584);
}

// Least version: the overhead map is not built yet, so a frame shows none.
void rasterize_overhead_map(view_data *)
{
}

} // namespace vesk
