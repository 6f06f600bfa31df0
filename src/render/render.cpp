// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

namespace vesk {

void initialize_render()
{
}

} // namespace vesk

namespace vesk {

// Least versions: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

bool initialize_render_for_new_map()
{
    return true;
}

void dispose_render_from_old_map()
{
}

void set_vsync_interval(int16_t /*interval*/)
{
}

void initialize_rasterizer_mesh_parameters_for_new_map()
{
}

void render_scene()
{
}

} // namespace vesk
