// detail_maps.cpp: detail maps and detail textures.

#include "world/detail_maps.h"

namespace vesk {

// The record, its byte swapping and its hooks come with the module that reads it; until then the kind only has its
// table.
definition_globals detail_texture_definitions = {"detail_textures", make_tag("dtex"), 1, 128, 16, nullptr, nullptr,
    nullptr, nullptr, nullptr, DEFINITION_GLOBALS_VERSION_CODE};
definition_globals detail_map_definitions = {"detail_maps", make_tag("dmap"), 2, 1, 256, nullptr, nullptr, nullptr,
    nullptr, nullptr, DEFINITION_GLOBALS_VERSION_CODE};

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

// Least version: false, since no detail map can be loaded yet.
bool detail_maps_enabled()
{
    return false;
}

bool detail_maps_active()
{
    return false;
}

// Least version: no map has detail layers yet, so detail mapping stays inactive.
bool toggle_detail_maps()
{
    return false;
}

void dispose_detail_textures_from_old_map()
{
}

void dispose_detail_maps_from_old_map()
{
}

// Least version: no map has detail layers yet (detail mapping never becomes active), so there is no layer.
const mesh_cell_detail_info *get_detail_map_layer_info(int32_t *width)
{
    if (width) *width = 0;
    return nullptr;
}

} // namespace vesk
