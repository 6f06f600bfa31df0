// opengl_scene.h: the OpenGL scene rasteriser: a sorted frame's categories drawn through OpenGL.
#pragma once

namespace vesk {

struct view_data;
struct render_surface_list;

void rasterize_scene_opengl(view_data *view, render_surface_list *surfaces);

} // namespace vesk
