// scenery.h: scenery objects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_scenery();

void initialize_scenery_for_new_map();
void dispose_scenery_from_old_map();
void update_animating_scenery();

} // namespace vesk
