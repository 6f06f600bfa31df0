// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

namespace vesk {

// Least version: the renderer is not built yet, so there is nothing to set up.
void initialize_render()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

// Least version: true, since a renderer with nothing to load cannot fail a map start.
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
