// render_objects.cpp: every object's sprite or triangles and its overlays, and the local sprites' state.

#include "render/render_objects.h"

namespace vesk {

// Least version: the object sprites are not built yet, so they keep no state to reset.
void initialize_local_sprites()
{
}

// Least version: the object builder is not built yet; a frame without object surfaces is a valid frame.
void build_objects_surface_list(view_data *, mesh_region *)
{
}

} // namespace vesk
