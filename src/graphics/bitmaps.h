// bitmaps.h: the image record shared by sprites, screen buffers and textures (least version: what the screen uses).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// Right and bottom are exclusive.
struct rectangle2d {
    int16_t top, left, bottom, right;
};

enum : int16_t {
    _bitmap_encoding_8bit = 0,
    _bitmap_encoding_16bit = 2,
    _bitmap_encoding_32bit = 3,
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

struct color_table;
struct file_reference;

// BMP files: rows top first, each padded to four bytes. The colour table is for 8-bit bitmaps only.
boolean write_bitmap_to_file(const bitmap_data *bitmap, const color_table *table, file_reference *file);
// Into directory below the working folder, made when missing; a failed write leaves no file.
boolean write_bitmap_to_file_highlevel(const bitmap_data *bitmap, const color_table *table, const char *directory,
    const char *filename);

} // namespace vesk
