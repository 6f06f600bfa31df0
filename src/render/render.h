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
void render_scene(view_data *view = nullptr);

// The scene's memory: one bounded pool a frame, emptied at the start of each scene build. Null, and the failure
// mark set for the rest of the frame, when it is used up.
inline constexpr int32_t RENDER_POOL_SIZE = 1 << 20;
void *render_malloc(int32_t size);
bool render_malloc_fail();
template <typename record> inline record *render_new(int32_t count = 1)
{
    return static_cast<record *>(render_malloc(int32_t(sizeof(record)) * count));
}

// The surfaces the last scene build recorded, in build order.
enum : int16_t { _scene_surface_object, _scene_surface_quad, _scene_surface_overlay };
struct scene_surface {
    int16_t kind;
    int16_t index;
    int32_t x, y, z;
};
int32_t get_scene_surface_count();
// ---- what the world's surface builders hand the scene

enum : uint32_t {
    _surface_reflection_flag = 4,
    _surface_transparent_flag = 8,
    _surface_mirror_vertical_flag = 64,
};

struct render_vertex {
    uint16_t flags;
    point2d mesh_vertex;
    world_point3d p; // viewer space
    point2d screen;
};

struct quad_triangle_data {
    uint32_t flags;
    boolean is_reflection;
    int16_t collection_index;
    int16_t color_table_index;
    fixed_fraction transparency;
    const bitmap_instance_data *bitmap_instance;
    render_vertex *vertices[4]; // in order around the quad
    world_distance surface_z;
};

enum : int16_t { _overlay_animated_shadow_map = 2 };

struct render_map_overlay {
    world_distance x0, y0;
    const byte *pixels;
    int16_t width, height, bytes_per_row;
    fixed_fraction density;
    int16_t mode;
};

// Nearer than this in front of the viewer (viewer z of -34 or more) a point cannot be drawn.
inline constexpr world_distance MINIMUM_VIEW_DISTANCE = 34;

bool point_in_visible_mesh_region(const world_point2d *point, const mesh_region *region);
// A reflection is first mirrored about the media height of the cell under the point.
void transform_world_point_to_viewer_space(const view_data *view, const world_point3d *world, world_point3d *result,
    boolean is_reflection);
void quad_into_triangles(view_data *view, const quad_triangle_data *data, render_surface_list *list);
void add_overlay_to_overlay_lists(view_data *view, const render_map_overlay *overlay);

const scene_surface *get_scene_surface(int32_t index);
// New bitmaps in one allocated block; the caller frees them. Null on failure.
bitmap_data *capture_screenshot();
bitmap_data *render_screenshot(int16_t width, int16_t height);

} // namespace vesk
