// bitmaps.cpp: the image record shared by sprites, screen buffers and textures (least version).

#include "graphics/bitmaps.h"

#include <cstring>

namespace vesk {

void set_bitmap_encoding(bitmap_data *bitmap, int16_t encoding)
{
    bitmap->encoding = encoding;
    switch (encoding) {
    case _bitmap_encoding_16bit:
        bitmap->bit_depth = 16;
        bitmap->pixel_upshift = 1;
        break;
    case _bitmap_encoding_32bit:
        bitmap->bit_depth = 32;
        bitmap->pixel_upshift = 2;
        break;
    default:
        bitmap->bit_depth = 8;
        bitmap->pixel_upshift = 0;
        break;
    }
}

void precalculate_bitmap_row_addresses(bitmap_data *bitmap)
{
    for (int16_t row = 1; row < bitmap->height; ++row)
        bitmap->row_addresses[row] = bitmap->row_addresses[0] + int32_t(row) * bitmap->bytes_per_row;
}

void zero_bitmap_pixels(bitmap_data *bitmap)
{
    size_t row_bytes = size_t(bitmap->width) << bitmap->pixel_upshift;
    for (int16_t row = 0; row < bitmap->height; ++row) memset(bitmap->row_addresses[row], 0, row_bytes);
}

// Least version: the bytes per pixel of each encoding, as the full module's table gives them.
int16_t get_encoding_byte_depth(int16_t encoding)
{
    static constexpr int8_t depths[NUMBER_OF_BITMAP_ENCODINGS] = {
        -1, 2, 2, 4, 2, 1, 2, 2, 2, 4, 4, 3, 0, 0, 0, 0, 0, 0};
    return encoding >= 0 && encoding < NUMBER_OF_BITMAP_ENCODINGS ? depths[encoding] : -1;
}

int32_t next_highest_power_of_two(int32_t x)
{
    int32_t power = 1;
    while (power < x && power < (1 << 30)) power <<= 1;
    return power;
}

int16_t find_first_one(int32_t k)
{
    int16_t bit = 0;
    while (k > 1) {
        k >>= 1;
        ++bit;
    }
    return bit;
}

} // namespace vesk
