// overhead_map.h: the overhead map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/angles.h"
#include "world/world.h"

namespace vesk {

struct action_data;

void initialize_overhead_map();

void initialize_overhead_map_for_new_game();
void dispose_overhead_map_from_old_game();
bool action_for_overhead_map(action_data *action);
void toggle_overhead_map_drawing_state();
// The camera's ground trapezoid from an origin and a facing: far corners 0 and 1, near corners 2 and 3.
void get_overhead_map_view_projection_corners(world_point2d origin, angle yaw, world_point2d corners[4]);

struct view_data;
void rasterize_overhead_map(view_data *view);

} // namespace vesk
