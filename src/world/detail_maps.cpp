// detail_maps.cpp: detail maps and detail textures.

#include "world/detail_maps.h"

namespace vesk {

definition_globals detail_texture_definitions = {make_tag("dtex"), "detail_texture_definitions", false};
definition_globals detail_map_definitions = {make_tag("dmap"), "detail_map_definitions", false};

} // namespace vesk
