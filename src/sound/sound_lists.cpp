// sound_lists.cpp: sound lists.

#include "sound/sound_lists.h"

namespace vesk {

// The record, its byte swapping and its hooks come with the module that reads it; until then the kind only has its
// table.
definition_globals sound_list_definitions = {"sound list", make_tag("soli"), 1, 16, 256, nullptr, nullptr, nullptr,
    nullptr, nullptr, DEFINITION_GLOBALS_VERSION_CODE};

} // namespace vesk
