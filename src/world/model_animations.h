// model_animations.h: model animations.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_model_animations();

void initialize_model_animations_for_new_map();
void dispose_model_animations_from_old_map();
void update_model_animations();

} // namespace vesk
