// tile_cache.cpp: the terrain's tile cache: 14 x 14-cell tiles and their colour-map texture pages.

#include "render/tile_cache.h"

namespace vesk {

// Least version: the tile cache is not built, so no map ever enters tile mode and no tile holds overlays.
void prepare_tile_cache(mesh_region *)
{
}

// Least version: no map enters tile mode before the tile cache is built, so there are no tiles.
mesh_tile *get_mesh_tiles()
{
    return nullptr;
}

// Least version: no map enters tile mode before the tile cache is built, so no tile needs a page.
void cache_tiles_for_region(mesh_region *, bool)
{
}

} // namespace vesk
