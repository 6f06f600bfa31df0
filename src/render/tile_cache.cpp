// tile_cache.cpp: the terrain's tile cache: 14 x 14-cell tiles and their colour-map texture pages.

#include "render/tile_cache.h"

namespace vesk {

// Least version: the tile cache is not built, so no map ever enters tile mode and no tile holds overlays.
void prepare_tile_cache(mesh_region *)
{
}

} // namespace vesk
