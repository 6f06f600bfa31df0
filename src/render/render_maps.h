// render_maps.h: the terrain's colour and shadow maps: stains burned into them, the media coverage of each texel, the
// volatile maps the software terrain is drawn from and the shadows and lights printed into them.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"
#include "world/world.h"

namespace vesk {

struct view_data;

// Overlays are placed in 1/64 texel (one world unit); a texel is 64 world units, a cell 8 x 8 texels.
inline constexpr int32_t MINIMUM_SHADOW_MAP_INTENSITY = 64;
inline constexpr int32_t MAXIMUM_SHADOW_MAP_INTENSITY = 255;
inline constexpr int32_t MAXIMUM_SHADOW_MAP_WIDTH = 32;
inline constexpr int32_t FRACTIONAL_PIXEL_BITS = 6;
inline constexpr int32_t PIXEL_ONE = 63;

// The volatile maps cover 64 x 64 cells around the view.
inline constexpr int32_t VOLATILE_TEXTURE_CELL_WIDTH = 64;
// The widest overlay row whose vertical carries can be kept.
inline constexpr int32_t MAXIMUM_OVERLAY_DESTINATION_WIDTH = 512;

// Volatile: two 512 x 512 maps refilled around the view (software, and OpenGL without colour-map tiles); tiles:
// the tile cache's texture pages.
enum : int16_t {
    _maps_mode_tiles,
    _maps_mode_volatile,
};
extern int16_t global_maps_mode;

enum : int8_t {
    _overlay_shadow_map,
    _overlay_light_map,
    _overlay_animated_shadow_map,
};

// A shadow or light to print into a map; allocated from the render pool and linked into the frame's lists.
struct render_map_overlay {
    world_distance x0, y0; // world position of its top-left texel
    const byte *pixels;
    int16_t width, height, bytes_per_row;
    fixed_fraction density;
    int8_t mode;
    render_map_overlay *next_map_overlay;
};

// A stain to burn into the colour map: its sequence, the frame and view chooser and its texel in the mesh.
struct permanent_overlay_data {
    uint8_t collection_index;
    uint8_t sequence_index;
    uint16_t index;
    point2d origin;
};

// ---- media coverage

// Whether a stored region (big-endian words) lists, for every texel row of the mesh, strictly increasing texel x
// coordinates ending at 8 times the mesh width, and fills its size exactly. An empty region is valid: all dry.
bool media_coverage_region_is_valid(const byte *stored, int32_t size, int32_t mesh_width, int32_t mesh_height);

// The region's words are already in host order. Also fetches the landscape's colour-map tables.
void initialize_media_coverage_region(const uint16_t *region, int32_t size);
void dispose_media_coverage_region();
// Feeds the simulation: reads only the map's region.
bool mesh_texture_pixel_is_media(int32_t x, int32_t y);

// ---- the volatile maps
// The maps themselves and the landscape's tables are the scene's (render/render_scene.h); these say where the maps
// lie on the mesh.

struct volatile_maps_data {
    int16_t x0, y0; // the cell at the maps' top-left texel
    bool changed;   // rebuilt since the hardware renderer last took them
};
volatile_maps_data *get_volatile_maps();

// Copies the cells x0..x1 - 1 of row y from the submesh maps to the volatile maps, placed from cell (origin_x,
// origin_y); a missing submesh map gives zero texels.
void copy_cells_to_volatile_maps(int32_t y, int32_t x0, int32_t x1, int32_t origin_x, int32_t origin_y);

// ---- overlays

// One overlay into a square map of destination_width texels; x0, y0 in 1/64 texel from its top-left corner.
// A map wider than the carry row is refused.
void rasterize_volatile_shadow_map_overlay(byte *destination, int16_t destination_width, int16_t mode,
    fixed_fraction density, const byte *pixels, int16_t bytes_per_row, int16_t width, int16_t height, world_distance x0,
    world_distance y0);
// A whole list, each at its position less the destination's (world units of its top-left texel).
void rasterize_shadow_map_overlays(byte *destination, int16_t destination_width, world_distance destination_x0,
    world_distance destination_y0, const render_map_overlay *first_overlay);

// ---- stains

void rasterize_permanent_overlay(const permanent_overlay_data *overlay);
// The stains asked for since the map started.
int32_t get_permanent_overlay_count();

// ---- per frame

// Once per frame, after the object and model builders and before the terrain triangles.
void update_maps(view_data *view);

} // namespace vesk
