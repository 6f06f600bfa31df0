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
int16_t nearest_obstruction(int32_t transparent_object_index, const world_point3d *origin, int32_t yaw, int32_t pitch,
    int32_t radius);

} // namespace vesk
