// model_effects.h: model effects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_model_effects();

void initialize_model_effects_for_new_map();
void dispose_model_effects_from_old_map();
void update_model_effects();

} // namespace vesk
