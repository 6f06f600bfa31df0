// render_models.h: the models' surfaces: the visible triangles of every model on the mesh.
#pragma once

#include "render/render.h"

namespace vesk {

struct mesh_region;

void build_models_surface_list(view_data *view, mesh_region *region);

} // namespace vesk
