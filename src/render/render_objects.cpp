// render_objects.cpp: every object's sprite or triangles and its overlays, and the local sprites' state.

#include "render/render_objects.h"

#include "render/render_bitmaps.h"

namespace vesk {

// Least version: the object sprites are not built yet, so they keep no state to reset.
void initialize_local_sprites()
{
}

// Least version: the object builder is not built yet; a frame without object surfaces is a valid frame.
void build_objects_surface_list(view_data *, mesh_region *)
{
}

// Least version: the terrain maps do not take overlays yet, so the overlay is recorded as given.
void build_render_map_overlay(view_data *, mesh_region *, int16_t collection_index, int16_t shadow_map_index,
    int16_t transfer_mode, int16_t transfer_phase, const world_point3d *position, world_distance height_above_ground,
    fixed_fraction opacity)
{
    scene_surface surface = {};
    surface.kind = _scene_surface_map_overlay;
    surface.collection_index = collection_index;
    surface.index = shadow_map_index;
    surface.flags = (int32_t(transfer_mode) << 16) | uint16_t(transfer_phase);
    surface.x = position->x;
    surface.y = position->y;
    surface.z = position->z;
    surface.height_above_ground = height_above_ground;
    surface.transparency = opacity;
    record_scene_surface(surface);
}

} // namespace vesk
