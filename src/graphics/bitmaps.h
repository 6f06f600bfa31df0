// bitmaps.h: the image record shared by sprites, screen buffers and textures (least version: what the screen uses).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/files.h"

namespace vesk {

struct rgb_color {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t flags;
};
static_assert(sizeof(rgb_color) == 8);

// A palette of 8-bit bitmaps; only the first color_count colours mean anything.
struct color_table {
    int32_t color_count;
    int32_t seed;
    uint32_t acceleration_cookie;
    int32_t unused[5];
    rgb_color colors[256];
};

struct point2d {
    int16_t x, y;
};

// Right and bottom are exclusive.
struct rectangle2d {
    int16_t top, left, bottom, right;
};

enum : int16_t {
    _bitmap_encoding_8bit = 0,
    _bitmap_encoding_16bit = 2,
    _bitmap_encoding_32bit = 3,
};

// The stored encodings the files and collections carry.
enum : int16_t {
    _16bit_555_encoding = 1,
    _16bit_565_encoding = 2,
    _32bit_encoding = 3,
    _8bit_encoding = 5,
};

struct bitmap_data {
    int16_t width;
    int16_t height;
    int16_t bytes_per_row;
    int16_t flags;
    int16_t bit_depth;
    int16_t encoding;
    int16_t pixel_upshift; // log2 of the bytes per pixel
    int16_t padding;
    byte **row_addresses; // one per row; the first is the pixels' start
};

void set_bitmap_encoding(bitmap_data *bitmap, int16_t encoding);
// Fills every row address from the first and the bytes per row.
void precalculate_bitmap_row_addresses(bitmap_data *bitmap);
void zero_bitmap_pixels(bitmap_data *bitmap);

// A bitmap of 8-bit pixels in one allocation (header, row table and pixels), freed by the caller; bytes_per_row
// of 0 or less packs the rows.
bitmap_data *new_bitmap(int16_t width, int16_t height, int16_t bytes_per_row, int16_t encoding, int16_t flags);
// Reverses every row of an 8- or 16-bit bitmap in place.
void mirror_bitmap_horizontally(bitmap_data *bitmap);
// A Windows BMP file; the colour table is needed for 8-bit bitmaps only.
bool write_bitmap_to_file(const bitmap_data *bitmap, const color_table *colors, file_reference *file);
// The file named in a folder below the working folder, made when missing; a partly written file is deleted.
bool write_bitmap_to_file_highlevel(const bitmap_data *bitmap, const color_table *colors, const char *directory,
    const char *filename);

} // namespace vesk
