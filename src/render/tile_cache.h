// tile_cache.h: the terrain's tile cache: 14 x 14-cell tiles and their colour-map texture pages.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct mesh_region;
struct render_map_overlay;

// One 14 x 14-cell tile of the mesh and the texture page it is drawn from.
struct mesh_tile {
    int16_t u_off, v_off;  // a vertex of cell x has u = x + u_off (cells)
    word x, y;             // texel position of the tile's first cell
    word page_x, page_y;   // texel position of its page in the atlas
    word mesh_x, mesh_y;   // first cells
    word mesh_x1, mesh_y1; // last cells
    int16_t page;          // -1 none, -2 none could be had
    render_map_overlay *light_map_overlays;
    render_map_overlay *shadow_map_overlays;
};
// The map's tiles, row-major over the mesh's tile grid; null while the map is not in tile mode.
mesh_tile *get_mesh_tiles();

// At the start of each frame in tile mode: the overlay lists of the region's tiles are emptied.
void prepare_tile_cache(mesh_region *region);
// In tile mode, once per frame from the terrain maps' update: texture pages for the region's tiles, rebuilt when a
// tick has passed.
void cache_tiles_for_region(mesh_region *region, bool tick_count_changed);

} // namespace vesk
