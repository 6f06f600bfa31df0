// render.h: the per-frame scene pipeline.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "graphics/bitmaps.h"
#include "world/world.h"

namespace vesk {

struct bitmap_data;
struct bitmap_instance_data;
struct mesh_region;
struct render_surface_list;

enum : uint32_t {
    _render_view_filtering_flag = 1,
    _render_view_omit_rasterization_effects_flag = 16,
    _render_view_omit_reflections_flag = 32,
};

// The one camera view of a frame: the camera fills its inputs, the pipeline computes the rest.
struct view_data {
    bitmap_data *screen;
    uint32_t flags;
    float tan_half_fov;
    float vertical_offset;
    float horizontal_offset;
    float perspective_top, perspective_left, perspective_bottom, perspective_right;
    world_location3d location;
    int32_t tick_count;
    int16_t game_ticks_elapsed;
    int16_t rasterizer_code;
    rectangle2d hole;
    rectangle2d viewport;
    bool tile_rendering;
    uint32_t x_tile_size, y_tile_size;
    uint32_t x_tile, y_tile;
    mesh_region *region;
    float fworld_to_screen;
    int16_t iworld_to_screen;
    int16_t clip_left, clip_right, clip_top, clip_bottom;
    int16_t xk, yk;
    int16_t window_width, window_height;
    int16_t screen_width, screen_height;
    int16_t half_screen_width, half_screen_height;
    int16_t resolution_width, resolution_height;
    int16_t half_resolution_width, half_resolution_height;
    matrix3x3 world_to_viewer_rotation;
    render_surface_list *main_surface_list;
};

void initialize_render();

bool initialize_render_for_new_map();
void dispose_render_from_old_map();
void set_vsync_interval(int16_t interval);
void initialize_rasterizer_mesh_parameters_for_new_map();
// Once per frame: the world's per-frame entries in their order, then the surface builders into the scene list.
void render_scene(view_data *view);

// The scene's memory: one bounded pool a frame, emptied at the start of each scene build. Null, and the failure
// mark set for the rest of the frame, when it is used up.
inline constexpr int32_t RENDER_POOL_SIZE = 1 << 20;
void *render_malloc(int32_t size);
bool render_malloc_fail();

// ---- what the world's surface builders hand the renderer

// The visible part of the mesh: rows y0..y1, each with its own inclusive span of columns.
struct mesh_span {
    int16_t x0, x1;
};
struct mesh_region {
    int16_t y0, y1;
    int16_t x0, x1;
    mesh_span *spans; // the span of row y is spans[y - y0]
};
bool point_in_visible_mesh_region(const world_point2d *point, const mesh_region *region);
// tile_only is set for a cell seen only through its terrain tile (it takes shadows, not objects).
bool cell_region_visibility_test(const mesh_region *region, int32_t cell_x, int32_t cell_y, bool *tile_only);
// With is_reflection the height is mirrored about the media surface of the cell under the point.
void transform_world_point_to_viewer_space(const view_data *view, const world_point3d *point,
    world_point3d *transformed, bool is_reflection);

enum : uint16_t {
    _surface_discarded_flag = 1,
    _surface_media_flag = 2,
    _surface_reflection_flag = 4,
    _surface_transparent_flag = 8,
};
enum : uint16_t { _surface_type_triangle, _surface_type_polygon, _surface_type_rectangle };
enum : uint16_t {
    _surface_subtype_mesh_triangle,
    _surface_subtype_model_triangle,
    _surface_subtype_object_triangle,
    _surface_subtype_object_rectangle,
};

struct render_vertex {
    uint16_t flags;
    int16_t padding;
    point2d mesh_vertex;
    world_point3d p; // viewer space
    point2d screen;
};

struct quad_triangle_data {
    int32_t flags;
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
// A texture bitmap stretched from a viewer-space position along a world direction.
void build_extended_bitmap_surface_triangles(bitmap_instance_data *instance, const world_point3d *transformed_position,
    const world_vector3d *direction, view_data *view, render_surface_list *surfaces,
    const build_bitmap_triangles_data *data);

struct rectangle2d_32 {
    int32_t left, top, right, bottom;
};
void build_bitmap_surface_rectangle(bitmap_instance_data *instance, view_data *view, int16_t collection_index,
    int16_t color_table_index, fixed_fraction transparency, const world_point3d *transformed_position,
    const rectangle2d_32 *viewer_rect, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
// A shadow map of a collection hung on the terrain at a world position; fainter the higher it floats.
void build_render_map_overlay(view_data *view, mesh_region *region, int16_t collection_index, int16_t shadow_map_index,
    int16_t transfer_mode, int16_t transfer_phase, const world_point3d *position, world_distance height_above_ground,
    fixed_fraction opacity);

// The bitmap word of a sprite: collection 8 bits, bitmap 14, colour table 7, shading mode 3.
struct render_bitmap_reference {
    uint32_t collection_index : 8;
    uint32_t bitmap_index : 14;
    uint32_t color_table_index : 7;
    uint32_t shading_mode : 3;
};
struct render_surface {
    render_surface *previous_surface;
    render_surface *next_surface;
    world_distance precise_z;
    world_distance obj_view_y;
    world_distance z;
    fixed_fraction transparency;
    uint16_t flags_type_subtype; // flags in bits 0..10, type 11..12, subtype 13..15
};
struct render_rectangle {
    render_surface header;
    int16_t x0, y0, x1, y1;
    int16_t clip_top, clip_bottom;
    rectangle2d_32 viewer_rect;
    int16_t viewer_clip_top, viewer_clip_bottom;
    render_bitmap_reference bitmap;
    int16_t object_index;
};
struct render_surface_list {
    render_surface *first_surface;
    render_surface *last_surface;
    int32_t surface_count;
    int32_t override_precise_z;
};
void add_surface_to_surface_list(view_data *view, render_surface *surface);

// The surfaces the last scene build recorded, in build order, with what each builder was given.
enum : int16_t {
    _scene_surface_object,
    _scene_surface_rectangle,        // a render_rectangle added to the list
    _scene_surface_bitmap_rectangle, // build_bitmap_surface_rectangle
    _scene_surface_bitmap_triangles, // build_extended_bitmap_surface_triangles
    _scene_surface_quad,             // quad_into_triangles
    _scene_surface_map_overlay,      // build_render_map_overlay
};
struct scene_surface {
    int16_t kind;
    int16_t index;   // object index, bitmap index, or shadow map index
    int32_t x, y, z; // world position of an object or overlay, else viewer-space position
    uint16_t flags_type_subtype;
    fixed_fraction transparency; // the opacity of an overlay
    int32_t flags;
    int16_t collection_index, color_table_index;
    short_fixed horizontal_scale, vertical_scale;
    int32_t overlap_amount;
    world_vector3d direction;
    int32_t x0, y0, x1, y1; // screen rectangle
    world_distance height_above_ground;
    int16_t shading_mode;
};
int32_t get_scene_surface_count();
const scene_surface *get_scene_surface(int32_t index);
// New bitmaps in one allocated block; the caller frees them. Null on failure.
bitmap_data *capture_screenshot();
bitmap_data *render_screenshot(int16_t width, int16_t height);

} // namespace vesk
