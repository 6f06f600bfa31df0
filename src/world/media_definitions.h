// media_definitions.h: media definitions (water and lava).
#pragma once

#include "foundation/definitions.h"

namespace vesk {

extern definition_globals media_definitions;

} // namespace vesk
