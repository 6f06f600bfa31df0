// detail_maps.h: detail maps and detail textures.
#pragma once

#include "foundation/definitions.h"

namespace vesk {

extern definition_globals detail_texture_definitions;
extern definition_globals detail_map_definitions;

// The detail layer's word of each terrain triangle of a cell; the renderer copies them into its triangles.
struct mesh_cell_detail_info {
    uint32_t triangle_info[2];
};
// The current map's detail layer, one entry per cell and *width entries a row; null without one.
const mesh_cell_detail_info *get_detail_map_layer_info(int32_t *width);

bool detail_maps_enabled();
bool detail_maps_active();
// Active exactly when it was not and the map has layers; the new state.
bool toggle_detail_maps();
void dispose_detail_textures_from_old_map();
void dispose_detail_maps_from_old_map();

} // namespace vesk
