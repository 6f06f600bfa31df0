// markers.h: markers: how a map places everything on it.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_markers();

void initialize_markers_for_new_map();
void add_markers_to_new_map();

} // namespace vesk
