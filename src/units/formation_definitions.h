// formation_definitions.h: formation definitions.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_formation_definitions();

void initialize_formation_definitions_for_new_map(tag formation_tag);
void dispose_formation_definitions_from_old_map();
void broadcast_formation_definition();

} // namespace vesk
