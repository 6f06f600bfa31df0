// render_mesh.h: the terrain's surfaces: the triangles of the visible mesh region.
#pragma once

#include "render/render.h"

namespace vesk {

struct mesh_region;

// Last in the scene: the terrain is built from the maps brought up to date this frame.
void build_mesh_surface_list(view_data *view, mesh_region *region);

} // namespace vesk
