// render_bitmaps.h: the bitmap surface builders the world's effects share: a textured quad, a bitmap stretched
// along a motion and a screen-aligned sprite rectangle; and, until they rasterise, the record of what they were given.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace vesk {

struct bitmap_instance_data;

struct quad_triangle_data {
    int32_t flags; // surface flags of both triangles
    boolean is_reflection;
    int16_t collection_index;
    int16_t color_table_index;
    fixed_fraction transparency;
    bitmap_instance_data *bitmap_instance;
    render_vertex **vertices; // four, in order around the quad
    world_distance surface_z;
};
void quad_into_triangles(view_data *view, const quad_triangle_data *data, render_surface_list *surfaces);

enum : int32_t { _is_reflection_flag = 1, _orient_about_bitmap_center_flag = 2 };
struct build_bitmap_triangles_data {
    int32_t flags;
    int16_t collection_index;
    int16_t color_table_index;
    fixed_fraction transparency;
    short_fixed horizontal_scale;
    short_fixed vertical_scale;
    int32_t overlap_amount;
};
// A texture bitmap from a viewer-space position along a world direction.
void build_extended_bitmap_surface_triangles(bitmap_instance_data *instance, const world_point3d *transformed_position,
    const world_vector3d *direction, view_data *view, render_surface_list *surfaces,
    const build_bitmap_triangles_data *data);
// The screen box arrives as left, right, top, bottom.
void build_bitmap_surface_rectangle(bitmap_instance_data *instance, view_data *view, int16_t collection_index,
    int16_t color_table_index, fixed_fraction transparency, const world_point3d *transformed_position,
    const rectangle2d_32 *viewer_rect, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

// What the builders above and the overlay builder were given, oldest first, until they draw; for tests and for the
// demo's check that its effects reach the renderer. The record keeps the last RECORDED_SURFACE_CAPACITY.
enum : int16_t {
    _scene_surface_bitmap_rectangle, // build_bitmap_surface_rectangle
    _scene_surface_bitmap_triangles, // build_extended_bitmap_surface_triangles
    _scene_surface_quad,             // quad_into_triangles
    _scene_surface_map_overlay,      // build_render_map_overlay
};
struct scene_surface {
    int16_t kind;
    int16_t index;               // bitmap index, or shadow map index
    int32_t x, y, z;             // viewer-space position, or an overlay's world position
    fixed_fraction transparency; // the opacity of an overlay
    int32_t flags;
    int16_t collection_index, color_table_index;
    short_fixed horizontal_scale, vertical_scale;
    int32_t overlap_amount;
    world_vector3d direction;
    int32_t x0, y0, x1, y1; // screen rectangle
    world_distance height_above_ground;
};
inline constexpr int32_t RECORDED_SURFACE_CAPACITY = 4096;
void record_scene_surface(const scene_surface &surface);
int32_t get_scene_surface_count();
const scene_surface *get_scene_surface(int32_t index);
void clear_scene_surfaces();

} // namespace vesk
