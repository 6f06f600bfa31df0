// fire.h: fire on the mesh.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_fire();

void initialize_fire_for_new_map();
void dispose_fire_from_old_map();
void update_fire();

} // namespace vesk
