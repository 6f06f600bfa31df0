// font_definitions.cpp: font definitions and the text state.

#include "graphics/font_definitions.h"

namespace vesk {

// Least version: no font is read yet, so there is nothing to set up.
void initialize_font_definitions()
{
}

} // namespace vesk

namespace vesk {

// Least version: no font is read yet, so a map has none to load or free.

void initialize_font_definitions_for_new_map()
{
}

void dispose_font_definitions_from_old_map()
{
}

} // namespace vesk
