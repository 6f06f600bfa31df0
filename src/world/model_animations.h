// model_animations.h: model animations.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_model_animations();

} // namespace vesk
