// demo_interface.h: the interface collection: the colour-index image that names each interface colour's palette entry,
// and the palette of those colours.
#pragma once

#include <vector>

#include "content/collection_writer.h"

namespace vesk {

inline constexpr tag DEMO_INTERFACE_COLLECTION_TAG = make_tag("85ci");
// Interface colour i is palette entry DEMO_INTERFACE_FIRST_COLOR + i, so that a reader taking i itself shows.
inline constexpr byte DEMO_INTERFACE_FIRST_COLOR = 64;

// The 57 interface colours: black, a white band, green friends, red enemies, yellow allies, grey inanimate objects,
// the overhead map's six, vitality shades from red to green and their darker empty parts, a white font.
std::vector<rgb_color> demo_interface_colors();
// Bitmap 0 is a 57 x 1 image of the colours' palette entries.
content_collection demo_interface_collection();

} // namespace vesk
