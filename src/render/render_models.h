// render_models.h: the models' surfaces: the visible triangles of every model on the mesh.
#pragma once

#include "render/render.h"

namespace vesk {

struct mesh_region;

void build_models_surface_list(view_data *view, mesh_region *region);

// Set by the OpenGL rasteriser for a map drawn without shaders, whose models cannot be tinted per triangle.
extern bool whole_model_transparent_hack_required;

} // namespace vesk
