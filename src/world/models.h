// models.h: models placed on the map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_models();

void initialize_models_for_new_map();
void dispose_models_from_old_map();

} // namespace vesk
