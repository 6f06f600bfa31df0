// render_objects.h: every object's sprite or triangles and its overlays, and the local sprites' state.
#pragma once

#include "render/render.h"

namespace vesk {

struct mesh_region;

void initialize_local_sprites();
void build_objects_surface_list(view_data *view, mesh_region *region);

} // namespace vesk
