// render.h: the per-frame scene pipeline.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "world/world.h"

namespace vesk {

struct bitmap_data;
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
void render_scene();
// New bitmaps in one allocated block; the caller frees them. Null on failure.
bitmap_data *capture_screenshot();
bitmap_data *render_screenshot(int16_t width, int16_t height);

} // namespace vesk
