// pick.h: what lies under a screen point or inside a screen rectangle, read from the last frame's surfaces: units,
// ground locations, model triangles and mesh or model vertices, one hit per call.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "graphics/bitmaps.h"
#include "world/world.h"

namespace vesk {

struct view_data;
struct render_surface;
struct render_surface_list;

enum : uint32_t {
    _pick_by_point_flag = 1,
    _pick_by_rectangle_flag = 2,
    _pick_with_slop_flag = 4,
    _pick_only_solid_objects_flag = 8,
    _pick_mesh_vertices_flag = 16,
    _pick_mesh_triangles_flag = 32,
    _pick_model_vertices_flag = 64,
    _pick_model_triangles_flag = 128,
    _pick_objects_flag = 256,
    _pick_initialized_flag = 512,
    NUMBER_OF_PICK_FLAGS = 10,
    _pick_triangle_flags = _pick_mesh_triangles_flag | _pick_model_triangles_flag,
};

inline constexpr int16_t SLOP_RADIUS = 15;
inline constexpr int16_t VERTEX_PICK_RADIUS = 6;

// One iteration over one frame's surfaces: valid until the next frame is built.
struct pick_state {
    uint32_t flags;
    point2d point;
    rectangle2d rectangle;
    uint32_t return_flags; // the kind of the last hit, or 0
    point2d mesh_vertex;
    world_point2d mesh_location;
    int16_t object_index;
    int16_t padding;
    boolean sloppy_object_pick;
    int16_t model_index, model_triangle_index;
    world_point3d model_location;
    render_surface *surface; // where the next call goes on
    int16_t surface_vertex_index;
    int16_t slop;
};

void new_pick_by_point_state(pick_state *state, const point2d *point, uint32_t flags);
void new_pick_by_rectangle_state(pick_state *state, const rectangle2d *rectangle, uint32_t flags);
// The next hit's kind (16, 32, 64, 128 or 256), or 0 when nothing more is found.
uint32_t pick(pick_state *state);

// The same over a given view and list, as the last frame's are handed to the three above.
void new_pick_by_point_state_in_view(pick_state *state, const point2d *point, uint32_t flags, const view_data *view,
    render_surface_list *list);
void new_pick_by_rectangle_state_in_view(pick_state *state, const rectangle2d *rectangle, uint32_t flags,
    const view_data *view, render_surface_list *list);
uint32_t pick_in_view(pick_state *state, const view_data *view);

} // namespace vesk
