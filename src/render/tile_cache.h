// tile_cache.h: the terrain's tile cache: 14 x 14-cell tiles and their colour-map texture pages.
#pragma once

namespace vesk {

struct mesh_region;

// At the start of each frame in tile mode: the overlay lists of the region's tiles are emptied.
void prepare_tile_cache(mesh_region *region);

} // namespace vesk
