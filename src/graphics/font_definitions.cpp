// font_definitions.cpp: font definitions and the text state.

#include "graphics/font_definitions.h"

namespace vesk {

void initialize_font_definitions()
{
}

} // namespace vesk
