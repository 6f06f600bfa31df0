// detail_maps.cpp: detail maps and detail textures.

#include "world/detail_maps.h"

namespace vesk {

definition_globals detail_texture_definitions = {make_tag("dtex"), "detail_texture_definitions", false};
definition_globals detail_map_definitions = {make_tag("dmap"), "detail_map_definitions", false};

} // namespace vesk

namespace vesk {

// Least versions: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

bool detail_maps_enabled()
{
    return false;
}

void dispose_detail_textures_from_old_map()
{
}

void dispose_detail_maps_from_old_map()
{
}

} // namespace vesk
