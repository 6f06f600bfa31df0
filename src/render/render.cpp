// render.cpp: the per-frame scene pipeline.

#include "render/render.h"

#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_setup.h"
#include "render/rasterizer.h"
#include "shell/screen.h"

namespace vesk {

void initialize_render()
{
}

} // namespace vesk

namespace vesk {

// Least versions: of the pipeline only the OpenGL rasteriser's life per map is built; the scene itself has nothing
// to set up, run or free yet.

bool initialize_render_for_new_map()
{
    if (active_screen.rasterizer_code == _rasterizer_opengl) return initialize_opengl_rasterizer_for_new_map();
    return true;
}

void dispose_render_from_old_map()
{
    if (opengl_rasterizer_initialized()) dispose_opengl_rasterizer_from_old_map();
}

void set_vsync_interval(int16_t interval)
{
    if (active_screen.rasterizer_code == _rasterizer_opengl) set_vsync_interval_opengl(interval);
}

void initialize_rasterizer_mesh_parameters_for_new_map()
{
}

void render_scene()
{
}

} // namespace vesk
