// detail_maps.h: detail maps and detail textures.
#pragma once

#include "foundation/definitions.h"

namespace vesk {

extern definition_globals detail_texture_definitions;
extern definition_globals detail_map_definitions;

} // namespace vesk
