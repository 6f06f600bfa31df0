// object_movement.h: one tick of an object's motion and its collisions with the ground, media, models and solid objects.
#pragma once

#include <cstdint>

#include "world/objects.h"

namespace vesk {

enum : uint32_t {
    _object_struck_ground_flag = 1,
    _object_struck_ceiling_flag = 2,
    _object_struck_object_flag = 4,
    _object_struck_objects_flag = 8,
    _object_struck_cell_flag = 16,
    _object_struck_edge_of_mesh_flag = 32,
    _object_struck_object_softly_flag = 64,
    _object_changed_cells_flag = 128,
    _object_entered_media_flag = 256,
    _object_exited_media_flag = 512,
    NUMBER_OF_MOVE_OBJECT_FLAGS = 10,
    _object_struck_obstacle_flags = 23,
};
// The struck object's index rides in the high half of the result.
inline int16_t move_object_struck_object_index(uint32_t result)
{
    return int16_t(result >> 16);
}

uint32_t move_object(int32_t object_index);

// ---- what a unit's step (units/monster_collision.cpp) shares with an object's move

// The border zone of 992 units at either side of an extent: a coordinate inside it is brought to its inner edge,
// and the answer is whether it was.
inline constexpr int32_t MESH_BORDER_ZONE = 2 * WORLD_ONE - 32;
bool clamp_to_mesh_border(world_distance *coordinate, int32_t extent);
// The offsets in cells of the four cells whose objects can touch a point: its own, the neighbours towards its
// nearer x and y edges, then the diagonal one between them.
void nearest_cell_offsets(const world_point3d *p, int32_t offsets[4]);
// Whether a moving object can strike another: a solid, visible object other than itself and its transparent one.
bool object_can_strike(int32_t object_index, const object_data *object, int32_t other_index, const object_data *other);
// Whether an object standing at p overlaps another, their centres nearer than r, their heights crossing.
bool object_overlaps_at(const object_data *object, const world_point3d *p, const object_data *other, int32_t r);
// The point r from a centre along the direction of trigonometric table entry t.
world_point2d point_at_distance_along(const world_point3d *center, int32_t t, int32_t r);
// Moves an object from the list of its old cell to the head of the list of its new one.
void relink_object_to_cell(int32_t object_index, mesh_cell *old_cell, mesh_cell *new_cell);
int16_t nearest_obstruction(int32_t transparent_object_index, const world_point3d *origin, int32_t yaw, int32_t pitch,
    int32_t radius);

} // namespace vesk
