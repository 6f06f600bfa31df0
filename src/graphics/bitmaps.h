// bitmaps.h: the image record shared by sprites, screen buffers and textures (least version: what the screen uses).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "graphics/shapes.h"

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

// Least version: the encodings and flags of the full record, by their final names, for the texture cache; the
// record itself keeps the fields the screen uses until the bitmap module is built.
enum : int16_t {
    _16bit_555_encoding = 1,
    _16bit_565_encoding,
    _32bit_encoding,
    _16bit_88_encoding,
    _8bit_encoding,
    _16bit_xrgb_1555_texture_encoding,
    _16bit_argb_1555_texture_encoding,
    _16bit_argb_4444_texture_encoding,
    _32bit_xrgb_8888_texture_encoding,
    _32bit_argb_8888_texture_encoding,
    _24bit_rgb_888_texture_encoding,
    _r8g8b8a5h3_sprite_rle_bitmap_encoding,
    NUMBER_OF_BITMAP_ENCODINGS = 18
};

enum : int16_t {
    _power_of_two_flag = 1,
    _bitmap_color_key_transparency_flag = 2,
    _1bit_transparency_encoded_flag = 4,
    _4bit_transparency_encoded_flag = 16,
    _no_row_address_table_flag = 32,
    _word_aligned_encoding_flag = 64,
    _bitmap_is_overlay_flag = 2048,
    _bitmap_changed_flag = 4096,
    _bitmap_in_collection_flag = 8192,
    _bitmap_extended_encoding_flag = 16384,
};

inline constexpr int16_t ENCODED_TRANSPARENCY_BIT_OFFSET = 8;
inline constexpr int16_t uOPAQUE = 0;
inline constexpr int16_t uTRANSPARENT = 15;

struct span_header {
    int16_t span_count;
    int16_t pixel_count;
};
struct encoded_span {
    int16_t start; // first column
    int16_t end;   // one past the last
};

struct color_table {
    int32_t color_count;
    int32_t seed;
    uint32_t acceleration_cookie;
    int32_t unused[5];
    rgb_color colors[256];
};

// Bytes per pixel of an encoding; -1 for none or an unknown one, 0 where rows hold no plain pixels.
int16_t get_encoding_byte_depth(int16_t encoding);
int32_t next_highest_power_of_two(int32_t x);
// The index of the highest set bit; 0 for k <= 1.
int16_t find_first_one(int32_t k);

struct bitmap_data {
    int16_t width;
    int16_t height;
    int16_t bytes_per_row;
    int16_t flags;
    int16_t bit_depth;
    int16_t encoding;
    int16_t pixel_upshift; // log2 of the bytes per pixel
    int16_t collection_index; // of a collection bitmap, set when the collection hands it out
    int16_t bitmap_index;
    int16_t padding;
    byte **row_addresses; // one per row; the first is the pixels' start
};

// bytes_per_row <= 0 packs the rows. Null when a positive bytes_per_row is too small, the encoding has no plain
// pixels or memory runs out. One block holding header, row table and pixels, released with free().
bitmap_data *new_bitmap(int16_t width, int16_t height, int16_t bytes_per_row, int16_t encoding, int16_t flags);
void set_bitmap_encoding(bitmap_data *bitmap, int16_t encoding);
// Fills every row address from the first and the bytes per row.
void precalculate_bitmap_row_addresses(bitmap_data *bitmap);
void zero_bitmap_pixels(bitmap_data *bitmap);

} // namespace vesk
