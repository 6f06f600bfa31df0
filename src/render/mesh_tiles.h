// mesh_tiles.h: the terrain's tile cache (14 x 14-cell tiles and their colour-map texture pages) and the colour-map
// textures the hardware rasterisers are drawn from.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct mesh_region;
struct render_map_overlay;

inline constexpr int32_t MESH_TILE_TEXTURE_WIDTH = 128; // the 14 cells and a one-cell border all round
inline constexpr int16_t PAGE_COUNT = 256;
inline constexpr int16_t PAGE_X_COUNT = 16;
inline constexpr int32_t PAGE_ATLAS_WIDTH = PAGE_X_COUNT * MESH_TILE_TEXTURE_WIDTH;

enum : int16_t {
    _mesh_tile_no_page = -1,
    _mesh_tile_page_unavailable = -2,
};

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

struct page_info {
    int16_t x, y; // texel position in the atlas; both 0 when each page is a texture of its own
    int16_t tile;
    byte mark; // held by a visible tile this frame
};

enum cmap_texture_mode : int16_t {
    _cmap_texture_mode_16bit,
    _cmap_texture_mode_32bit,
    _cmap_texture_mode_32bit_unblended, // the shadow in the top byte, for the shader to apply
};

// The map's tiles, row-major over the mesh's tile grid; null while the map is not in tile mode.
mesh_tile *get_mesh_tiles();
int32_t get_mesh_tile_count();
const page_info *get_tile_cache_page(int16_t page);

// Per map; the first puts the terrain maps into tile mode, the second back into volatile mode.
void initialize_tile_cache_for_new_map(bool cache_in_texture_array);
void dispose_tile_cache_from_old_map();
void initialize_cmap_shading_tables_for_new_map();
void dispose_cmap_shading_tables_from_old_map();

// At the start of each frame in tile mode: the overlay lists of the region's tiles are emptied.
void prepare_tile_cache(mesh_region *region);
// In tile mode, once per frame from the terrain maps' update: texture pages for the region's tiles; flush on a new
// tick, when the shadows may have changed. Sets the region's dirty tile list.
void cache_tiles_for_region(mesh_region *region, bool flush);
// Every tile loses its page.
void flush_tile_cache();

// The texel of a (shadow, colour) pair in a mode; the shading tables must exist.
uint32_t cmap_texel(int16_t mode, byte shadow, byte color);
// The tile's 128 x 128 texels (4 bytes each in the 32-bit modes, 2 in the 16-bit one), rows stride texels apart.
void build_mesh_tile_texture(const mesh_tile *tile, void *destination, int32_t stride, int16_t mode);
// 64 x 64 texels of the volatile maps from (source_x0, source_y0) into the destination from element
// (destination_y0 * destination_width + destination_x0), rows destination_width elements apart.
void build_volatile_chunk_texture(void *destination, int32_t destination_x0, int32_t destination_y0,
    int32_t destination_width, int32_t source_x0, int32_t source_y0, int16_t mode);

// Subtextures of 6 x 6 cells with a one-cell border: 64 x 64 texels; index = (row << 8) | column.
void build_volatile_subtexture(int32_t index, byte *buffer, bool color);
void build_volatile_subtexture_16bit(int32_t index, uint16_t *buffer);
void build_volatile_subtexture_32bit(int32_t index, uint32_t *buffer);

} // namespace vesk
