// render.h: the per-frame scene pipeline.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct bitmap_data;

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

} // namespace vesk
