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
// Once per frame: the world's per-frame entries in their order, then the surface builders into the scene list.
void render_scene();

// The scene's memory: one bounded pool a frame, emptied at the start of each scene build. Null, and the failure
// mark set for the rest of the frame, when it is used up.
inline constexpr int32_t RENDER_POOL_SIZE = 1 << 20;
void *render_malloc(int32_t size);
bool render_malloc_fail();

// The surfaces the last scene build recorded, in build order.
enum : int16_t { _scene_surface_object };
struct scene_surface {
    int16_t kind;
    int16_t index;
    int32_t x, y, z;
};
int32_t get_scene_surface_count();
const scene_surface *get_scene_surface(int32_t index);
// New bitmaps in one allocated block; the caller frees them. Null on failure.
bitmap_data *capture_screenshot();
bitmap_data *render_screenshot(int16_t width, int16_t height);

// ---- effects drawn around the scene
// Post-rasterisation effects draw over every finished scene, highest priority first; pre-render effects add their
// surfaces before the scene builders run.
inline constexpr int32_t MAXIMUM_POSTRASTERIZATION_EFFECTS = 8;
inline constexpr int32_t MAXIMUM_PRERENDER_EFFECTS = 2;
using postrasterization_effect_proc = void (*)(view_data *view);
using prerender_effect_proc = void (*)(view_data *view, mesh_region *region, render_surface_list *list);
void register_postrasterization_effect(int16_t priority, postrasterization_effect_proc proc);
void register_prerender_effect(int16_t priority, prerender_effect_proc proc);
void rasterize_postrasterization_effects(view_data *view);
void run_prerender_effects(view_data *view, mesh_region *region, render_surface_list *list);

} // namespace vesk
