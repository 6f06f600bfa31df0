// world_action_procs.h: the procedures through which a script changes the shared world and single units: weather,
// lightning, cells, model animations and effects, hidden items, unit control, world knots and moving markers.
#pragma once

#include <cstdint>

#include "map_actions/map_actions.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_CELLS_PER_ACTION_PROC = 64;
inline constexpr int16_t MAXIMUM_OBJECTS_PER_OBJECT_CONTROL = 512;

uint32_t particle_system_action_proc(int16_t action_index);
uint32_t lightning_action_proc(int16_t action_index);
uint32_t mesh_cell_action_proc(int16_t action_index);
uint32_t model_animation_action_proc(int16_t action_index);
uint32_t model_effect_action_proc(int16_t action_index);
uint32_t object_control_action_proc(int16_t action_index);
uint32_t unit_control_action_proc(int16_t action_index);
uint32_t world_knot_action_proc(int16_t action_index);
uint32_t move_marker_action_proc(int16_t action_index);

// The knot's geometry: the centre of the points (their mean, or the middle of their bounding box) and the largest
// distance from it to their extremes on either axis; (-1, -1) and 0 for no point.
world_distance get_centerpoint_of_points(int32_t count, const world_point2d *points, world_point2d *center,
    bool use_bounding_box);
// The identifiers of the visible units strictly inside the circle, in table order, at most 32.
int32_t get_monster_identifiers_inside_radius(const world_point2d *center, world_distance radius, int16_t *identifiers);

} // namespace vesk
