// overhead_map_writer.h: a map's overhead picture drawn from its cells, and the overhead map's popup strings.
#pragma once

#include <vector>

#include "content/collection_writer.h"
#include "content/content_writer.h"

namespace vesk {

struct content_map;

inline constexpr int16_t CONTENT_OVERHEAD_MAP_SIZE = 256;
inline constexpr tag DEMO_OVERHEAD_MAP_TAG = make_tag("85om");

// A 256 x 256 8-bit picture in sequence 0: each pixel the colour of its cell's terrain shaded by height (eight
// shades), blue where the cell is under water. The palette leaves most entries unused, so the overhead map finds
// free slots for its own colours. Column 0 is the map's far x edge: the picture runs opposite to world x.
content_collection build_overhead_map_collection(const content_map &map);
// The overhead map collection and the popup's strings ('inom').
std::vector<content_tag> overhead_map_tags(tag collection_tag, const content_map &map);

} // namespace vesk
