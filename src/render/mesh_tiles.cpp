// mesh_tiles.cpp: the terrain's tile cache and the colour-map textures of the hardware rasterisers. Tile pages are
// shared by the visible tiles and rebuilt only when a tile gets one, so a texture is converted once per tick at most.

#include "render/mesh_tiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "render/render_tables.h"
#include "world/mesh.h"

namespace vesk {

// Keeps one record per terrain tile and a fixed set of texture pages, and turns pairs of shadow
// and colour bytes into texels. Tiles, pages and shading tables share one static struct, which the
// two initialize functions fill for a map and the two dispose functions empty. In a frame,
// prepare_tile_cache clears the overlay lists, then cache_tiles_for_region hands out pages and
// lists the tiles whose texels must be made. build_mesh_tile_texture makes them from the submesh
// maps, while the chunk and subtexture builders read the volatile maps and need no tiles.
inline constexpr int32_t SHADE16_SIZE = 64 * 256 * int32_t(sizeof(uint16_t));
inline constexpr int32_t SHADE32_SIZE = 256 * 256 * int32_t(sizeof(uint32_t));
static_assert(SHADE16_SIZE == 32768 && SHADE32_SIZE == 262144);

// The three pointers are heap blocks owned here, null when not set up. The two arrays are stored
// in place and outlive a map, so each new map has to reset them.
struct mesh_tiles_globals_data {
    mesh_tile *tiles;
    int32_t tile_count;
    // A page and its tile name each other. The tile's page number counts only while the page still
    // names that tile.
    page_info pages[PAGE_COUNT];
    uint16_t *shade16;
    uint32_t *shade32;
    uint32_t shade32_unblended[256];
};

static mesh_tiles_globals_data mesh_tiles_globals;

mesh_tile *get_mesh_tiles()
{
    return mesh_tiles_globals.tiles;
}

int32_t get_mesh_tile_count()
{
    return mesh_tiles_globals.tile_count;
}

// Both negative page values of a tile give null, so a tile's page can be passed in unchecked.
const page_info *get_tile_cache_page(int16_t page)
{
    return page >= 0 && page < PAGE_COUNT ? &mesh_tiles_globals.pages[page] : nullptr;
}

// Disposing first frees the last map's tiles and drops to volatile mode, which is what remains if
// the allocation fails. Tile mode is set only at the end, when tiles and pages are complete.
void initialize_tile_cache_for_new_map(bool cache_in_texture_array)
{
    dispose_tile_cache_from_old_map();
    int32_t width = mesh_globals.mesh_tile_width, count = width * mesh_globals.mesh_tile_height;
    int32_t bytes = count * int32_t(sizeof(mesh_tile));
    // At least one element is asked for, so an empty mesh is not mistaken for a failed allocation.
    // The zeroing also leaves the overlay lists empty.
    mesh_tiles_globals.tiles = static_cast<mesh_tile *>(calloc(size_t(count > 0 ? count : 1), sizeof(mesh_tile)));
    if (!mesh_tiles_globals.tiles) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for mesh tiles", bytes);
        return;
    }
    mesh_tiles_globals.tile_count = count;
    for (int32_t i = 0; i < count; ++i) {
        mesh_tile &tile = mesh_tiles_globals.tiles[i];
        // Tiles are numbered row by row: with 10 tiles to a row, tile 23 is column 3 of row 2 and
        // starts at cell (42, 28).
        int32_t x = CACHE_TILE_CELLS * (i % width), y = CACHE_TILE_CELLS * (i / width);
        tile.mesh_x = word(x);
        tile.mesh_y = word(y);
        // Last cells are inclusive and clipped to the mesh: on a mesh 64 cells wide the tile
        // starting at cell 56 ends at 63, not 69.
        tile.mesh_x1 = word(std::min<int32_t>(mesh_globals.mesh_width - 1, x + CACHE_TILE_CELLS - 1));
        tile.mesh_y1 = word(std::min<int32_t>(mesh_globals.mesh_height - 1, y + CACHE_TILE_CELLS - 1));
        tile.x = word(SUBMESH_CELL_TEXTURE_WIDTH * x);
        tile.y = word(SUBMESH_CELL_TEXTURE_WIDTH * y);
        tile.page = _mesh_tile_no_page;
    }
    std::memset(mesh_tiles_globals.pages, 0, sizeof(mesh_tiles_globals.pages));
    for (int16_t i = 0; i < PAGE_COUNT; ++i) {
        page_info &page = mesh_tiles_globals.pages[i];
        // Zero would name the first tile, so an unused page needs NONE.
        page.tile = NONE;
        if (!cache_in_texture_array) {
            // Pages fill the atlas row by row, 16 to a row: page 37 lies at texel (640, 256).
            page.x = int16_t(MESH_TILE_TEXTURE_WIDTH * (i % PAGE_X_COUNT));
            page.y = int16_t(MESH_TILE_TEXTURE_WIDTH * (i / PAGE_X_COUNT));
        }
    }
    global_maps_mode = _maps_mode_tiles;
}

void dispose_tile_cache_from_old_map()
{
    free(mesh_tiles_globals.tiles);
    mesh_tiles_globals.tiles = nullptr;
    mesh_tiles_globals.tile_count = 0;
    global_maps_mode = _maps_mode_volatile;
}

void initialize_cmap_shading_tables_for_new_map()
{
    dispose_cmap_shading_tables_from_old_map();
    // Zeroed memory makes every texel black until the tables are built, which is what the early
    // return below relies on.
    mesh_tiles_globals.shade16 = static_cast<uint16_t *>(calloc(1, size_t(SHADE16_SIZE)));
    if (!mesh_tiles_globals.shade16) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for the colormap shading table", SHADE16_SIZE);
        return;
    }
    mesh_tiles_globals.shade32 = static_cast<uint32_t *>(calloc(1, size_t(SHADE32_SIZE)));
    if (!mesh_tiles_globals.shade32) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for the colormap shading table", SHADE32_SIZE);
        return;
    }
    const mesh_header *header = mesh_globals.header;
    const color_table *colors = header ? get_color_table(header->landscape_collection_index) : nullptr;
    // This array is not reallocated per map, so the last map's colours must be cleared out, also
    // beyond the new colour count.
    std::memset(mesh_tiles_globals.shade32_unblended, 0, sizeof(mesh_tiles_globals.shade32_unblended));
    if (!header || !colors) return; // black terrain rather than reading a missing collection
    // The 64 and 256 levels match the rows that cmap_texel indexes: 64 for the 16-bit table, 256
    // for the 32-bit one.
    build_colored_shading_table(1, 64, colors, mesh_tiles_globals.shade16, header->dark_fraction, &header->dark_color,
        header->transition_point, header->light_fraction, &header->light_color);
    build_colored_shading_table(3, 256, colors, mesh_tiles_globals.shade32, header->dark_fraction, &header->dark_color,
        header->transition_point, header->light_fraction, &header->light_color);
    // The count is held to 0 .. 256 so that the loop stays inside shade32_unblended.
    int32_t count = std::min<int32_t>(std::max<int32_t>(colors->color_count, 0), 256);
    for (int32_t c = 0; c < count; ++c) {
        const rgb_color &color = colors->colors[c];
        // The high byte of each channel is kept: (0xFFFF, 0x8000, 0) becomes 0x00FF8000. The top
        // byte stays zero because cmap_texel puts the shadow there.
        mesh_tiles_globals.shade32_unblended[c] = uint32_t(color.red >> 8) << 16 | uint32_t(color.green >> 8) << 8
            | uint32_t(color.blue >> 8);
    }
}

// With the pointers null, cmap_mode_is_valid turns down both blended modes until the tables are
// made again.
void dispose_cmap_shading_tables_from_old_map()
{
    free(mesh_tiles_globals.shade16);
    free(mesh_tiles_globals.shade32);
    mesh_tiles_globals.shade16 = nullptr;
    mesh_tiles_globals.shade32 = nullptr;
}

// ---- the cache

void prepare_tile_cache(mesh_region *region)
{
    mesh_tile *tiles = mesh_tiles_globals.tiles;
    if (!tiles || !region) return;
    for (uint32_t i = 0; i < region->tile_coverage_list_size; ++i) {
        mesh_tile &tile = tiles[region->tile_coverage_list[i]];
        tile.light_map_overlays = nullptr;
        tile.shadow_map_overlays = nullptr;
    }
}

// Only the tiles forget their pages; the pages keep their old tile numbers, which do no harm
// because a tile's own page is tested first.
void flush_tile_cache()
{
    for (int32_t i = 0; i < mesh_tiles_globals.tile_count; ++i) mesh_tiles_globals.tiles[i].page = _mesh_tile_no_page;
}

// Works in two passes: the first marks pages that the region's tiles still hold, the second gives
// unmarked pages to the rest. Marking everything first keeps a new tile from taking the page of a
// visible one later in the list.
void cache_tiles_for_region(mesh_region *region, bool flush)
{
    mesh_tile *tiles = mesh_tiles_globals.tiles;
    if (!tiles || !region) return;
    uint32_t count = region->tile_coverage_list_size;
    // Sized for the worst case, in which every tile of the region needs a page.
    mesh_tile **dirty = render_new<mesh_tile *>(int32_t(count > 0 ? count : 1));
    uint32_t dirty_count = 0;
    page_info *pages = mesh_tiles_globals.pages;

    // Must precede the marking pass, so that every tile of the region gets a page anew and lands
    // on the dirty list.
    if (flush) flush_tile_cache();
    for (int16_t i = 0; i < PAGE_COUNT; ++i) pages[i].mark = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t index = region->tile_coverage_list[i];
        mesh_tile &tile = tiles[index];
        // A tile that left the view may have lost its page since. If tile 5 had page 3 and tile 9
        // then took it, pages[3].tile is 9 and tile 5 starts over. A tile refused a page last time
        // is reset here too and tries again.
        if (tile.page >= 0 && pages[tile.page].tile == index) pages[tile.page].mark = 1;
        else tile.page = _mesh_tile_no_page;
    }

    // No page is unmarked during the pass, so the cursor never has to go back.
    int16_t cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t index = region->tile_coverage_list[i];
        mesh_tile &tile = tiles[index];
        // Also skips a tile listed twice, as its first entry has given it a page.
        if (tile.page >= 0) continue;
        while (cursor < PAGE_COUNT && pages[cursor].mark) ++cursor;
        if (cursor >= PAGE_COUNT) {
            tile.page = _mesh_tile_page_unavailable;
            continue;
        }
        page_info &page = pages[cursor];
        // Overwriting the number evicts a tile outside the region; that tile finds out in the
        // marking pass when it is next visible.
        page.tile = int16_t(index);
        page.mark = 1;
        tile.page = cursor;
        tile.page_x = word(page.x);
        tile.page_y = word(page.y);
        // The 1 steps over the border cell. Page x 640 is cell 80, so a tile starting at cell 42
        // gets 80 - 42 + 1 = 39, and its first cell is drawn from u = 81.
        tile.u_off = int16_t(page.x / SUBMESH_CELL_TEXTURE_WIDTH - tile.mesh_x + 1);
        tile.v_off = int16_t(page.y / SUBMESH_CELL_TEXTURE_WIDTH - tile.mesh_y + 1);
        dirty[dirty_count++] = &tile;
        ++cursor;
    }
    region->dirty_tile_list = dirty;
    region->dirty_tile_list_size = dirty_count;
}

// ---- texels

uint32_t cmap_texel(int16_t mode, byte shadow, byte color)
{
    switch (mode) {
    // Eight bits of shadow are cut to the table's 64 rows: shadow 200 and colour 17 read entry 50
    // * 256 + 17 = 12817.
    case _cmap_texture_mode_16bit: return mesh_tiles_globals.shade16[(shadow >> 2) * 256 + color];
    case _cmap_texture_mode_32bit: return mesh_tiles_globals.shade32[shadow * 256 + color];
    case _cmap_texture_mode_32bit_unblended:
        return uint32_t(shadow) << 24 | mesh_tiles_globals.shade32_unblended[color];
    default: return 0;
    }
}

// The texture builders call this before writing, so a mode without its table leaves the
// destination untouched. The unblended table is a plain array and needs no null check.
static bool cmap_mode_is_valid(int16_t mode)
{
    if (mode == _cmap_texture_mode_16bit || mode == _cmap_texture_mode_32bit
        || mode == _cmap_texture_mode_32bit_unblended) {
        // Shading tables are made per map; without them there is nothing to convert with.
        return mode == _cmap_texture_mode_32bit_unblended
            || (mode == _cmap_texture_mode_16bit ? mesh_tiles_globals.shade16 != nullptr
                                                 : mesh_tiles_globals.shade32 != nullptr);
    }
    halt();
    return false;
}

// The element counts texels, not bytes; the mode decides how wide each one is.
static void store_texel(void *destination, int32_t element, int16_t mode, uint32_t texel)
{
    if (mode == _cmap_texture_mode_16bit) static_cast<uint16_t *>(destination)[element] = uint16_t(texel);
    else static_cast<uint32_t *>(destination)[element] = texel;
}

// The submesh map holding a cell, and the offset of the cell's first texel in it; null outside the mesh.
static const byte *submesh_map_at_cell(int32_t x, int32_t y, bool colors, int32_t *offset)
{
    if (x < 0 || y < 0 || x >= mesh_globals.mesh_width || y >= mesh_globals.mesh_height) return nullptr;
    // The high bits of the cell choose the submesh and the low bits the cell within it, which
    // needs a submesh width that is a power of two.
    int16_t submesh = int16_t((x >> SUBMESH_WIDTH_BITS) + mesh_globals.submesh_width * (y >> SUBMESH_WIDTH_BITS));
    *offset = (y & (SUBMESH_WIDTH - 1)) * SUBMESH_CELL_TEXTURE_WIDTH * SUBMESH_TEXTURE_WIDTH
        + (x & (SUBMESH_WIDTH - 1)) * SUBMESH_CELL_TEXTURE_WIDTH;
    return colors ? get_submesh_color_map_base_address(submesh, false)
                  : get_submesh_shadow_map_base_address(submesh, false);
}

// Shadows are gathered in a scratch buffer first, because overlays must be added before shadow and
// colour are combined. The buffer is static, so only one call may run at a time.
void build_mesh_tile_texture(const mesh_tile *tile, void *destination, int32_t stride, int16_t mode)
{
    if (!cmap_mode_is_valid(mode)) return;
    constexpr int32_t W = MESH_TILE_TEXTURE_WIDTH, CELL = SUBMESH_CELL_TEXTURE_WIDTH, CELLS = W / CELL;
    static byte shadows[W * W];
    // Starts one cell early for the border; for a tile at the mesh edge this is -1, and
    // submesh_map_at_cell answers null.
    int32_t cell_x0 = tile->mesh_x - 1, cell_y0 = tile->mesh_y - 1;

    for (int32_t by = 0; by < CELLS; ++by) {
        for (int32_t bx = 0; bx < CELLS; ++bx) {
            int32_t offset = 0;
            const byte *map = submesh_map_at_cell(cell_x0 + bx, cell_y0 + by, false, &offset);
            for (int32_t row = 0; row < CELL; ++row) {
                byte *out = shadows + (by * CELL + row) * W + bx * CELL;
                if (map) std::memcpy(out, map + offset + row * SUBMESH_TEXTURE_WIDTH, size_t(CELL));
                else std::memset(out, 0, size_t(CELL));
            }
        }
    }
    world_distance x0 = world_distance(WORLD_ONE * cell_x0), y0 = world_distance(WORLD_ONE * cell_y0);
    // Overlays go into the scratch copy, so the submesh's own shadow map stays as it was for later
    // ticks.
    rasterize_shadow_map_overlays(shadows, int16_t(W), x0, y0, tile->shadow_map_overlays);
    rasterize_shadow_map_overlays(shadows, int16_t(W), x0, y0, tile->light_map_overlays);

    for (int32_t by = 0; by < CELLS; ++by) {
        for (int32_t bx = 0; bx < CELLS; ++bx) {
            int32_t offset = 0;
            const byte *map = submesh_map_at_cell(cell_x0 + bx, cell_y0 + by, true, &offset);
            for (int32_t row = 0; row < CELL; ++row) {
                int32_t y = by * CELL + row;
                for (int32_t column = 0; column < CELL; ++column) {
                    int32_t x = bx * CELL + column;
                    // Border cells beyond the mesh become zero texels in every mode.
                    uint32_t texel = map
                        ? cmap_texel(mode, shadows[y * W + x], map[offset + row * SUBMESH_TEXTURE_WIDTH + column])
                        : 0;
                    store_texel(destination, y * stride + x, mode, texel);
                }
            }
        }
    }
}

void build_volatile_chunk_texture(void *destination, int32_t destination_x0, int32_t destination_y0,
    int32_t destination_width, int32_t source_x0, int32_t source_y0, int16_t mode)
{
    // Missing maps leave the destination as it is. The coordinates are not checked: the caller
    // must keep the 64 x 64 block inside both images.
    if (!cmap_mode_is_valid(mode) || !volatile_color_map || !volatile_shadow_map) return;
    constexpr int32_t CHUNK = 64;
    for (int32_t row = 0; row < CHUNK; ++row) {
        int32_t source = (source_y0 + row) * VOLATILE_MAP_WIDTH + source_x0;
        int32_t element = (destination_y0 + row) * destination_width + destination_x0;
        for (int32_t column = 0; column < CHUNK; ++column) {
            store_texel(destination, element + column, mode,
                cmap_texel(mode, volatile_shadow_map[source + column], volatile_color_map[source + column]));
        }
    }
}

// ---- 6 x 6-cell subtextures

inline constexpr int32_t SUBTEXTURE_WIDTH = 64;

// The subtexture texels [first, end) on one axis that lie inside the volatile maps, and the map's offset from them.
static void subtexture_range(int32_t cell, int32_t origin, int32_t *first, int32_t *end, int32_t *shift)
{
    // Texel 8 is the first past the border, and half the border, 4 texels, is filled on each side.
    // Cell 3 with origin 12 gives a = 48, range 4 .. 60 and shift 40, so texel 8 reads map texel
    // 48. At a = 480 the end drops to 40, where the map stops at 512. A subtexture wholly outside
    // gets an empty range.
    int32_t a = (6 * cell - origin) * SUBMESH_CELL_TEXTURE_WIDTH;
    *first = std::max<int32_t>(4, 8 - a);
    *end = std::min<int32_t>(60, 520 - a);
    *shift = a - 8;
}

// Passes the output and map positions of each covered texel to the callback; texels outside the
// range keep what the buffer held.
template <typename texel_proc> static void build_subtexture(int32_t index, texel_proc texel)
{
    if (!volatile_color_map || !volatile_shadow_map) return;
    const volatile_maps_data *maps = get_volatile_maps();
    int32_t x_first, x_end, x_shift, y_first, y_end, y_shift;
    // The low byte is the column and the rest the row: 0x0203 is column 3 of row 2.
    subtexture_range(index & 0xFF, maps->x0, &x_first, &x_end, &x_shift);
    subtexture_range(index >> 8, maps->y0, &y_first, &y_end, &y_shift);
    for (int32_t y = y_first; y < y_end; ++y) {
        for (int32_t x = x_first; x < x_end; ++x) {
            texel(y * SUBTEXTURE_WIDTH + x, (y + y_shift) * VOLATILE_MAP_WIDTH + x + x_shift);
        }
    }
}

void build_volatile_subtexture(int32_t index, byte *buffer, bool color)
{
    build_subtexture(index,
        [&](int32_t out, int32_t in) { buffer[out] = color ? volatile_color_map[in] : volatile_shadow_map[in]; });
}

void build_volatile_subtexture_16bit(int32_t index, uint16_t *buffer)
{
    // This is the volatile maps' own table, not shade16. The cast checks nothing, so it must hold
    // 16-bit entries when this is called.
    const uint16_t *table = reinterpret_cast<const uint16_t *>(volatile_color_map_shading_table);
    if (!table) return;
    build_subtexture(index, [&](int32_t out, int32_t in) {
        buffer[out] = table[(volatile_shadow_map[in] >> 2) * 256 + volatile_color_map[in]];
    });
}

void build_volatile_subtexture_32bit(int32_t index, uint32_t *buffer)
{
    // Here the same pointer must lead to 32-bit entries with a row for each of the 256 shadow
    // values, so the shadow is not shifted.
    const uint32_t *table = reinterpret_cast<const uint32_t *>(volatile_color_map_shading_table);
    if (!table) return;
    build_subtexture(index,
        [&](int32_t out, int32_t in) { buffer[out] = table[volatile_shadow_map[in] * 256 + volatile_color_map[in]]; });
}

} // namespace vesk
