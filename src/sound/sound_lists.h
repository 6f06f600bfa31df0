// sound_lists.h: sound lists.
#pragma once

#include "foundation/definitions.h"

namespace vesk {

extern definition_globals sound_list_definitions;

} // namespace vesk
