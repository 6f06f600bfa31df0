// render_mesh.cpp: the terrain's surfaces: the triangles of the visible mesh region.

#include "render/render_mesh.h"

namespace vesk {

// Least version: the terrain builder is not built yet; a frame without terrain triangles is a valid frame.
void build_mesh_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
