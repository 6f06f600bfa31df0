// demo_ridge.cpp: the demo map's ridge with its one pass.

#include "content/demo_ridge.h"

namespace vesk {

inline constexpr uint8_t RIDGE_TERRAIN = 0xEE; // impassable to walkers in both triangles
inline constexpr int16_t RIDGE_RISE = 160;

void add_demo_ridge(content_map &map)
{
    const int32_t width = content_map_width(map), height = content_map_height(map);
    for (int32_t y = 0; y < height; ++y) {
        if (y >= DEMO_RIDGE_PASS_FIRST_ROW && y < DEMO_RIDGE_PASS_FIRST_ROW + DEMO_RIDGE_PASS_ROWS) continue;
        for (int32_t x = DEMO_RIDGE_COLUMN; x <= DEMO_RIDGE_COLUMN + 1 && x < width; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            // The ridge's own cells only; the cells under media stay water.
            if (map.terrain[i] == 0x11) continue;
            if (x == DEMO_RIDGE_COLUMN) map.terrain[i] = RIDGE_TERRAIN;
            map.heights[i] = int16_t(map.heights[i] + RIDGE_RISE);
        }
    }
}

} // namespace vesk
