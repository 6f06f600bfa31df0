// render_models.cpp: the models' surfaces: the visible triangles of every model on the mesh.

#include "render/render_models.h"

namespace vesk {

bool whole_model_transparent_hack_required = false;

// Least version: the model builder is not built yet; a frame without model triangles is a valid frame.
void build_models_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
