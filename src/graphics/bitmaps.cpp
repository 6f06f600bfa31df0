// bitmaps.cpp: the image record shared by sprites, screen buffers and textures (least version).

#include "graphics/bitmaps.h"

#include <cstring>

#include "foundation/files.h"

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

namespace {

void put_16(byte *at, uint32_t value)
{
    at[0] = byte(value);
    at[1] = byte(value >> 8);
}

void put_32(byte *at, uint32_t value)
{
    put_16(at, value);
    put_16(at + 2, value >> 16);
}

} // namespace

// Least version: only the 16-bit (565) and 32-bit encodings of the screen exist yet, which is all a screenshot
// holds; 8-bit bitmaps need the colour table record, which is not built, and are refused.
boolean write_bitmap_to_file(const bitmap_data *bitmap, const color_table *, file_reference *file)
{
    int32_t prefix;
    switch (bitmap->encoding) {
    case _bitmap_encoding_16bit: prefix = 66; break;
    case _bitmap_encoding_32bit: prefix = 54; break;
    default: return false;
    }
    int32_t row_bytes = int32_t(bitmap->width) << bitmap->pixel_upshift;
    int32_t padded_row_bytes = (row_bytes + 3) & ~3;
    int32_t file_size = prefix + padded_row_bytes * bitmap->height;

    byte header[66] = {};
    header[0] = 'B';
    header[1] = 'M';
    put_32(header + 2, uint32_t(file_size));
    put_32(header + 10, uint32_t(prefix));
    put_32(header + 14, 40);
    put_32(header + 18, uint32_t(int32_t(bitmap->width)));
    put_32(header + 22, uint32_t(-int32_t(bitmap->height)));
    put_16(header + 26, 1);
    put_16(header + 28, uint32_t(bitmap->bit_depth));
    if (bitmap->encoding == _bitmap_encoding_16bit) {
        put_32(header + 30, 3);
        put_32(header + 54, 0xF800);
        put_32(header + 58, 0x7E0);
        put_32(header + 62, 0x1F);
    }
    if (!file_write(file, prefix, header)) return false;

    if (padded_row_bytes == row_bytes && bitmap->bytes_per_row == row_bytes)
        return file_write(file, row_bytes * bitmap->height, bitmap->row_addresses[0]);
    static const byte padding[3] = {0, 0, 0};
    bool written = true;
    for (int16_t row = 0; row < bitmap->height && written; ++row) {
        written = file_write(file, row_bytes, bitmap->row_addresses[row]);
        if (written && padded_row_bytes > row_bytes) written = file_write(file, padded_row_bytes - row_bytes, padding);
    }
    return written;
}

boolean write_bitmap_to_file_highlevel(const bitmap_data *bitmap, const color_table *table, const char *directory,
    const char *filename)
{
    file_reference file;
    file_reference_create(&file, _file_reference_application_relative);
    file_reference_add_directory(&file, directory);
    if (!file_exists(&file)) file_create(&file);
    file_reference_set_name(&file, filename);
    if (!file_create(&file)) return false;
    bool written = file_open(&file, _permission_write_flag);
    if (written) {
        written = write_bitmap_to_file(bitmap, table, &file);
        file_close(&file);
    }
    if (!written) file_delete(&file);
    return written;
}

} // namespace vesk
