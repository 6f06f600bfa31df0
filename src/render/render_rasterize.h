// render_rasterize.h: the software rasterisers of the scene.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

// ---- the terrain triangles

// A terrain triangle's corner as the terrain rasteriser reads it: the projected screen point and the two texture
// interpolants (one unit is 8 texels of the volatile maps).
struct mesh_triangle_corner {
    int16_t x, y;
    uint16_t u, v;
};
// The filtered mode's neighbour offsets into the 512-wide maps, by sub-texel column (low 2 bits) and row.
extern const int16_t secondary_address_offset_table[16];
// One terrain triangle from the volatile maps into a 16- or 32-bit screen, the corners clockwise on the screen.
void rasterize_mesh_triangle_corners_16bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered);
void rasterize_mesh_triangle_corners_32bit(bitmap_data *screen, const mesh_triangle_corner corners[3], bool filtered);

} // namespace vesk
