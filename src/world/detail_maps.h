// detail_maps.h: detail maps and detail textures.
#pragma once

#include "foundation/definitions.h"

namespace vesk {

extern definition_globals detail_texture_definitions;
extern definition_globals detail_map_definitions;

bool detail_maps_enabled();
bool detail_maps_active();
// Active exactly when it was not and the map has layers; the new state.
bool toggle_detail_maps();
void dispose_detail_textures_from_old_map();
void dispose_detail_maps_from_old_map();

} // namespace vesk
