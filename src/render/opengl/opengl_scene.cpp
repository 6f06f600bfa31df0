// opengl_scene.cpp: the OpenGL scene rasteriser: a sorted frame's categories drawn through OpenGL.

#include "render/opengl/opengl_scene.h"

namespace vesk {

// Least version: the OpenGL scene rasteriser is not built yet; the frame buffer keeps what was cleared into it.
void rasterize_scene_opengl(view_data *, render_surface_list *)
{
}

} // namespace vesk
