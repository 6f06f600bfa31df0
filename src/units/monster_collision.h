// monster_collision.h: a unit's steps against other objects, the map's edge and the terrain it cannot enter.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

// Which triangles of a point's cell (bits 0 and 1) and of the four cells beside it (bits 4..7: towards lower y,
// lower x, higher y, higher x) have a terrain type closed by the impassability flags.
byte build_cell_impassability_flags(uint16_t terrain_impassability_flags, const world_point2d *p);
// Sets the position's height for an object arriving there (on the ground, on the media when it floats, or at a
// constant height over the mesh) and whether the point lies over media.
void get_height_for_new_position(world_point3d *new_position, boolean floats, boolean maintain_constant_height,
    short_world_distance current_height_above_mesh, boolean *new_position_over_media);
// Appends the world rectangle of a model cell with impassable terrain, grown by radius; the caller holds the room.
void report_obstructed_cell_bounds(int32_t x, int32_t y, world_rectangle2d *bounds, int32_t *count, int32_t radius);
// Moves a unit's object one step by its velocity, resolving collisions; the _object_struck_..._flag results.
uint32_t move_monster_object(int16_t object_index);

} // namespace vesk
