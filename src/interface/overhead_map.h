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

struct sketch_point2d;
// The sketch shown on the map holds the last 200 points received.
inline constexpr int16_t MAXIMUM_SHOWN_SKETCH_POINTS = 200;
// Adds a teammate's points to the shown sketch (the player index names the sender; the sketch is one for all).
void submit_sketch_points_to_overhead_map(int16_t player_index, int16_t point_count, const sketch_point2d *points);
// Empties the shown sketch; forward also tells the team (an erase command).
void erase_sketch_points(boolean forward);

// Where a press on the map points on the ground; false while the press is not on the map.
boolean get_overhead_map_click_location(world_point2d *location);

// Test seams: compiled in for the tests, not used by the game.
// The shown sketch's points, oldest first, at most maximum of them; the number shown.
int16_t get_shown_sketch_points(sketch_point2d *points, int16_t maximum);

} // namespace vesk
