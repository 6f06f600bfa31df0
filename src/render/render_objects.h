// render_objects.h: every object's sprite or triangles and its overlays, and the local sprites' state.
#pragma once

#include "render/render.h"

namespace vesk {

struct mesh_region;

void initialize_local_sprites();
void build_objects_surface_list(view_data *view, mesh_region *region);
// A shadow map of a collection hung on the terrain at a world position; fainter the higher it floats.
void build_render_map_overlay(view_data *view, mesh_region *region, int16_t collection_index, int16_t shadow_map_index,
    int16_t transfer_mode, int16_t transfer_phase, const world_point3d *position, world_distance height_above_ground,
    fixed_fraction opacity);

} // namespace vesk
