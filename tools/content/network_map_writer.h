// network_map_writer.h: the demo's map for games on the local network: the demo valley offered to two teams, with
// the scorings it can hold, so that the game parameters dialog lists a map.
#pragma once

#include <vector>

#include "content/content_writer.h"

namespace vesk {

inline constexpr tag NETWORK_MAP_TAG = make_tag("nv01");
inline constexpr char NETWORK_MAP_NAME[] = "Valley Skirmish";

// The map's tag.
std::vector<content_tag> network_map_tags();
// The map's entry point for its own tag; false for any other tag.
bool network_map_entry_point(const content_tag &content, content_entry_point *entry_point);

} // namespace vesk
