// media_definitions.cpp: media definitions (water and lava).

#include "world/media_definitions.h"

namespace vesk {

definition_globals media_definitions = {make_tag("medi"), "media_definitions", false};

} // namespace vesk
