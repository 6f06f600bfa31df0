// render.h: the per-frame scene pipeline.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_render();

} // namespace vesk
