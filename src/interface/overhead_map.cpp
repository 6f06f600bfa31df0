// overhead_map.cpp: the overhead map.

#include "interface/overhead_map.h"

#include <algorithm>
#include <cstring>

#include "render/render_rasterize.h"
#include "units/monster_commands.h"

namespace vesk {

// Least version: the overhead map is not built yet, so there is nothing to set up.
void initialize_overhead_map()
{
    register_postrasterization_effect(3, rasterize_overhead_map);
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

static void reset_shown_sketch();

// Every game starts with an empty sketch.
void initialize_overhead_map_for_new_game()
{
    reset_shown_sketch();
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

namespace vesk {

namespace {

struct sketch_globals_data {
    sketch_point2d points[MAXIMUM_SHOWN_SKETCH_POINTS];
    int16_t point_count;
};

sketch_globals_data sketch_globals;

} // namespace

static void reset_shown_sketch()
{
    sketch_globals.point_count = 0;
}

// Least version: the overhead map is not drawn yet, so the shown sketch is only its points.
void submit_sketch_points_to_overhead_map(int16_t, int16_t point_count, const sketch_point2d *points)
{
    int16_t count = point_count < 0 ? int16_t(0) : std::min(point_count, MAXIMUM_SHOWN_SKETCH_POINTS);
    if (!points) count = 0;
    int16_t keep = std::min<int16_t>(sketch_globals.point_count, int16_t(MAXIMUM_SHOWN_SKETCH_POINTS - count));
    memmove(sketch_globals.points, sketch_globals.points + (sketch_globals.point_count - keep),
        sizeof(sketch_point2d) * size_t(keep));
    if (count > 0) memcpy(sketch_globals.points + keep, points, sizeof(sketch_point2d) * size_t(count));
    sketch_globals.point_count = int16_t(keep + count);
}

// Least version: the overhead map is not drawn yet, so there is no colouring to apply once the points are gone.
void erase_sketch_points(boolean forward)
{
    sketch_globals.point_count = 0;
    if (forward) {
        command_sketch_data erase = {int16_t(1 << _command_sketch_erase_bit)};
        queue_sketch_command(&erase, 0, nullptr);
    }
}

int16_t get_shown_sketch_points(sketch_point2d *points, int16_t maximum)
{
    int16_t count = std::min(sketch_globals.point_count, maximum);
    if (count > 0) memcpy(points, sketch_globals.points, sizeof(sketch_point2d) * size_t(count));
    return sketch_globals.point_count;
}

// Least version: the map does not take presses on the ground yet, so no press is ever on it.
boolean get_overhead_map_click_location(world_point2d * /*location*/)
{
    return false;
}

} // namespace vesk
