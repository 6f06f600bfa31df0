// model_collision.h: segments against placed models: the triangle tests, the box clips, the search of the models
// near a segment and the line-of-fire test of unit attacks.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/geometry.h"
#include "world/world.h"

namespace vesk {

struct model_data;

enum : int16_t {
    _clip_x,
    _clip_y,
};

inline constexpr int32_t NO_INTERSECTION_T = 0x7FFFFFFF;
inline constexpr int32_t MODEL_SURFACE_STANDOFF_MAXIMUM_K = 16183; // steeper than a floor: the hit stands off

// One search result: the nearest hit and the segment's ends in that model's geometry space.
struct cached_intersection_data {
    int32_t smallest_t; // 0..512, NO_INTERSECTION_T for none
    short_world_point3d old_pos_geom, new_pos_geom;
    int16_t model;
    const geometry_definition *geometry;
    int16_t collision_surface;
};

using point_in_surface_triangle_proc = bool (*)(const geometry_definition *geometry, const geometry_surface *surface,
    const short_world_point3d *p);

bool point_in_surface_triangle(const geometry_definition *geometry, const geometry_surface *surface,
    const short_world_point3d *p);
bool point_in_surface_triangle_old(const geometry_definition *geometry, const geometry_surface *surface,
    const short_world_point3d *p);
// The per-map choice of the triangle test; the models' map start makes it.
void select_point_in_surface_triangle_test(bool old);
point_in_surface_triangle_proc get_point_in_surface_triangle_test();

// t of the crossing in 0..512, or NONE.
int32_t line_segment_triangle_plane_intersection(const geometry_surface *surface, const short_world_point3d *new_point,
    const short_world_point3d *old_point, const world_vector3d *d);
// The surface index of the nearest crossing inside its triangle with t below *smallest_t, or NONE.
int16_t find_surface_collided(const geometry_definition *geometry, const short_world_point3d *new_point,
    const short_world_point3d *old_point, short_world_point3d *collision_point, int32_t *smallest_t);
bool intersects_with_model_bounding_box(const model_data *model, const world_point3d *p0, const world_point3d *p1);

bool object_hit_model_index(int16_t model_index, const world_point3d *old_position, const world_point3d *new_position,
    world_point3d *collision_position, world_vector3d *collision_normal, world_distance radius);
bool object_hit_model(const world_point3d *old_position, const world_point3d *new_position,
    world_point3d *collision_position, world_vector3d *collision_normal, world_distance radius);
// The cell test of a segment walk: p1 is the caller's end point and becomes the hit point.
bool hit_model_in_cell(int16_t x, int16_t y, const world_point3d *p0, const world_point3d *p1);
void check_for_model_obstruction(const world_point3d *origin, world_point3d *target, angle pitch,
    boolean *obstructed_near, boolean *obstructed_far, boolean force_old_way);
int16_t clip_line_to_box(world_distance xmin, world_distance xmax, world_distance ymin, world_distance ymax,
    const world_point2d *p0, const world_point2d *p1, world_point2d *clip_point);

} // namespace vesk
