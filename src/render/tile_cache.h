// tile_cache.h: the terrain's tile cache: 14 x 14-cell tiles and their colour-map texture pages.
#pragma once

namespace vesk {

struct mesh_region;

// At the start of each frame in tile mode: the overlay lists of the region's tiles are emptied.
void prepare_tile_cache(mesh_region *region);
// In tile mode, once per frame from the terrain maps' update: texture pages for the region's tiles, rebuilt when a
// tick has passed.
void cache_tiles_for_region(mesh_region *region, bool tick_count_changed);

} // namespace vesk
