// font_definitions.h: font definitions and the text state.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_font_definitions();

} // namespace vesk
