// render_bitmaps.h: one bitmap of a collection made into frame surfaces: a screen-aligned sprite rectangle, a
// textured quadrilateral of two object triangles, or such a quad laid along a direction of motion; and the record of
// what they were given.
#pragma once

#include <cstdint>

#include "graphics/shape_file.h"
#include "render/render.h"

namespace vesk {

struct quad_triangle_data {
    int32_t flags;         // surface flags of both triangles, bits 0-10
    boolean is_reflection; // the triangles take the reflection colour-table permutation
    int16_t collection_index;
    int16_t color_table_index;
    fixed_fraction transparency;
    bitmap_instance_data *bitmap_instance;
    render_vertex **vertices; // the quad's four corners, in order around it
    world_distance surface_z;
};

enum : int32_t {
    _is_reflection_bit,
    _orient_about_bitmap_center_bit,

    _is_reflection_flag = 1 << _is_reflection_bit,
    // Centred on the position by the bitmap's own extents, instead of stretched back over the motion.
    _orient_about_bitmap_center_flag = 1 << _orient_about_bitmap_center_bit,
};

struct build_bitmap_triangles_data {
    int32_t flags;
    int16_t collection_index;
    int16_t color_table_index;
    fixed_fraction transparency;
    short_fixed horizontal_scale; // 8.8
    short_fixed vertical_scale;
    int32_t overlap_amount; // added to the length of a stretched motion
};

// The interpolants of the quad's corners, 64 short of every edge.
inline constexpr uint16_t QUAD_TEXTURE_NEAR = 0x0040, QUAD_TEXTURE_FAR = 0xFFC0;

// The screen box arrives as left, right, top, bottom; add_surface_to_surface_list clips it.
void build_bitmap_surface_rectangle(bitmap_instance_data *instance, view_data *view, int16_t collection_index,
    int16_t color_table_index, fixed_fraction transparency, const world_point3d *transformed_position,
    const rectangle2d_32 *viewer_rect, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
// Triangles (0, 3, 2) and (2, 1, 0): both share corners 0 and 2.
void quad_into_triangles(view_data *view, const quad_triangle_data *data, render_surface_list *surfaces);
// transformed_position is in viewer space (mirrored already for a reflection); direction is a world vector.
void build_extended_bitmap_surface_triangles(bitmap_instance_data *instance, const world_point3d *transformed_position,
    const world_vector3d *direction, view_data *view, render_surface_list *surfaces,
    const build_bitmap_triangles_data *data);

// Test seams: the record the tests read of what the builders were given.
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
