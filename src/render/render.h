// render.h: the per-frame scene pipeline.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_render();

bool initialize_render_for_new_map();
void dispose_render_from_old_map();
void set_vsync_interval(int16_t interval);
void initialize_rasterizer_mesh_parameters_for_new_map();
void render_scene();

} // namespace vesk
