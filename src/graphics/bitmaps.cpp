// bitmaps.cpp: the image record shared by sprites, screen buffers and textures (least version).

#include "graphics/bitmaps.h"

#include <cstdlib>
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

// Least version: the one allocation the full module makes, over today's record; its pixels start zeroed.
bitmap_data *new_bitmap(int16_t width, int16_t height, int16_t bytes_per_row, int16_t encoding, int16_t flags)
{
    int16_t depth = get_encoding_byte_depth(encoding);
    if (depth <= 0 || width < 0 || height < 0) return nullptr;
    int32_t packed = int32_t(width) * depth;
    if (bytes_per_row > 0 && bytes_per_row < packed) return nullptr;
    int32_t row_bytes = bytes_per_row > 0 ? bytes_per_row : packed;
    if (row_bytes > INT16_MAX) return nullptr;
    size_t rows = (flags & _no_row_address_table_flag) || height < 1 ? 1 : size_t(height);
    size_t header = sizeof(bitmap_data) + rows * sizeof(byte *);
    bitmap_data *bitmap = static_cast<bitmap_data *>(calloc(1, header + size_t(row_bytes) * size_t(height)));
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytes_per_row = int16_t(row_bytes);
    bitmap->flags = int16_t(flags | _bitmap_extended_encoding_flag);
    bitmap->encoding = encoding;
    bitmap->bit_depth = int16_t(8 * depth);
    bitmap->pixel_upshift = int16_t(depth / 2);
    bitmap->row_addresses = reinterpret_cast<byte **>(bitmap + 1);
    bitmap->row_addresses[0] = reinterpret_cast<byte *>(bitmap) + header;
    if (!(flags & _no_row_address_table_flag)) precalculate_bitmap_row_addresses(bitmap);
    return bitmap;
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
