// media_definitions.cpp: media definitions (water and lava).

#include "world/media_definitions.h"

namespace vesk {

// The record, its byte swapping and its hooks come with the module that reads it; until then the kind only has its
// table.
definition_globals media_definitions = {"media", make_tag("medi"), 1, 2, 256,
    nullptr, nullptr, nullptr, nullptr, nullptr, DEFINITION_GLOBALS_VERSION_CODE};

} // namespace vesk
