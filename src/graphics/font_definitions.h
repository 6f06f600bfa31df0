// font_definitions.h: font definitions and the text state.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_font_definitions();
void initialize_font_definitions_for_new_map();
void dispose_font_definitions_from_old_map();

} // namespace vesk
