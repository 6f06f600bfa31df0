// model_effects.h: model effects.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_model_effects();

} // namespace vesk
