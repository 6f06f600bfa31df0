// texture_decompression.h: indexed sprite bitmaps converted into the texels of hardware textures.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct bitmap_data;
struct color_table;

// Converts the whole bitmap into rows of dest_stride bytes from dest_row, in texture encoding 6 to 10. The shading
// table holds the colour of each index: 32-bit 0x00RRGGBB for encodings 9 and 10, 16-bit 555 for 6 to 8. The colour
// table serves overlay bitmaps only and may be null. With border the texels are (width + 2) x (height + 2).
void decompress_and_copy_pixels(const bitmap_data *bitmap, const color_table *color_table, byte *dest_row,
    int dest_encoding, int dest_stride, const void *shading_table, bool premultiply_alpha, bool border);

// Gives every texel without alpha the colour of its first neighbour with alpha, in one pass; alpha_mask is 0x8000 or
// 0xF000 for 16-bit texels, 0xFF000000 for 32-bit ones.
void dilate_nonpremultiplied_colors(int width, int height, byte *dest_row, int dest_stride, uint32_t alpha_mask);

} // namespace vesk
