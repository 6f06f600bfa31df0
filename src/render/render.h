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
void render_scene();
// New bitmaps in one allocated block; the caller frees them. Null on failure.
bitmap_data *capture_screenshot();
bitmap_data *render_screenshot(int16_t width, int16_t height);

} // namespace vesk
