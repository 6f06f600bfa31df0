// render_maps.h: the terrain's colour and shadow maps: stains burned into them and the media coverage of each texel.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

// A stain to burn into the colour map: its sequence, the frame and mirroring chooser and its texel in the mesh.
struct permanent_overlay_data {
    uint8_t collection_index;
    uint8_t sequence_index;
    uint16_t index;
    point2d origin;
};

// Whether a stored region (big-endian words) lists, for every texel row of the mesh, strictly increasing texel x
// coordinates ending at 8 times the mesh width, and fills its size exactly. An empty region is valid: all dry.
bool media_coverage_region_is_valid(const byte *stored, int32_t size, int32_t mesh_width, int32_t mesh_height);

// The region's words are already in host order.
void initialize_media_coverage_region(const uint16_t *region, int32_t size);
void dispose_media_coverage_region();
bool mesh_texture_pixel_is_media(int32_t x, int32_t y);

// ---- the maps of a frame

struct view_data;

// Volatile: two 512 x 512 maps refilled around the view (software, and OpenGL without colour-map tiles); tiles:
// the tile cache's texture pages.
enum : int16_t {
    _maps_mode_tiles,
    _maps_mode_volatile,
};
extern int16_t global_maps_mode;

// Once per frame after the object and model builders: the maps take in the frame's shadow and light overlays.
void update_maps(view_data *view);

void rasterize_permanent_overlay(const permanent_overlay_data *overlay);
// The stains burned since the map started, in order; the drawing itself comes with the terrain rasteriser.
int32_t get_permanent_overlay_count();
const permanent_overlay_data *get_permanent_overlay(int32_t index);

} // namespace vesk
