// demo_ridge.h: the demo map's ridge: impassable ground from north to south with one pass, crossed by the wall, so
// that the units' paths over the map turn.
#pragma once

#include "content/mesh_writer.h"

namespace vesk {

inline constexpr int32_t DEMO_RIDGE_COLUMN = 31;
inline constexpr int32_t DEMO_RIDGE_PASS_FIRST_ROW = 46; // the pass is two cells wide
inline constexpr int32_t DEMO_RIDGE_PASS_ROWS = 2;

void add_demo_ridge(content_map &map);

} // namespace vesk
