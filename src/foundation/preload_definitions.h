// preload_definitions.h: preload lists: the tags a map loads ahead.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_preloading();

} // namespace vesk
