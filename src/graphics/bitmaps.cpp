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

// Least version: only 8-bit pixels are made, the one depth the stained map and the colour maps need.
bitmap_data *new_bitmap(int16_t width, int16_t height, int16_t bytes_per_row, int16_t encoding, int16_t flags)
{
    if (width < 0 || height < 0 || encoding != _8bit_encoding) return nullptr;
    if (bytes_per_row > 0 && bytes_per_row < width) return nullptr;
    if (bytes_per_row <= 0) bytes_per_row = width;
    size_t rows = height > 0 ? size_t(height) : 1;
    size_t header = sizeof(bitmap_data) + rows * sizeof(byte *);
    auto *bitmap = static_cast<bitmap_data *>(calloc(1, header + size_t(bytes_per_row) * size_t(height)));
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytes_per_row = bytes_per_row;
    bitmap->flags = flags;
    bitmap->bit_depth = 8;
    bitmap->encoding = encoding;
    bitmap->row_addresses = reinterpret_cast<byte **>(bitmap + 1);
    bitmap->row_addresses[0] = reinterpret_cast<byte *>(bitmap) + header;
    precalculate_bitmap_row_addresses(bitmap);
    return bitmap;
}

// Least version: the depths are those of the least bitmap record.
void mirror_bitmap_horizontally(bitmap_data *bitmap)
{
    int32_t depth = 1 << bitmap->pixel_upshift;
    if (depth != 1 && depth != 2) return;
    for (int16_t row = 0; row < bitmap->height; ++row) {
        byte *left = bitmap->row_addresses[row];
        byte *right = left + (bitmap->width - 1) * depth;
        for (; left < right; left += depth, right -= depth) {
            for (int32_t b = 0; b < depth; ++b) {
                byte t = left[b];
                left[b] = right[b];
                right[b] = t;
            }
        }
    }
}

namespace {

void put_le16(byte *p, uint32_t v)
{
    p[0] = byte(v);
    p[1] = byte(v >> 8);
}

void put_le32(byte *p, uint32_t v)
{
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}

} // namespace

// Least version: of the encodings the least bitmap record holds, only 8-bit pixels are written.
bool write_bitmap_to_file(const bitmap_data *bitmap, const color_table *colors, file_reference *file)
{
    if (bitmap->bit_depth != 8 || !colors || colors->color_count < 0 || colors->color_count > 256) return false;
    uint32_t color_count = uint32_t(colors->color_count);
    uint32_t row_bytes = uint32_t(bitmap->width);
    uint32_t padded = (row_bytes + 3) & ~3u;
    uint32_t offset = 54 + 4 * color_count;
    byte head[54] = {'B', 'M'};
    put_le32(head + 2, offset + padded * uint32_t(bitmap->height));
    put_le32(head + 10, offset);
    put_le32(head + 14, 40);
    put_le32(head + 18, uint32_t(bitmap->width));
    put_le32(head + 22, uint32_t(-int32_t(bitmap->height)));
    put_le16(head + 26, 1);
    put_le16(head + 28, 8);
    put_le32(head + 46, color_count);
    if (!file_write(file, 54, head)) return false;
    for (uint32_t i = 0; i < color_count; ++i) {
        const rgb_color *color = &colors->colors[i];
        byte quad[4] = {byte(color->blue >> 8), byte(color->green >> 8), byte(color->red >> 8), 0};
        if (!file_write(file, 4, quad)) return false;
    }
    byte padding[3] = {};
    bool written = true;
    for (int16_t row = 0; row < bitmap->height && written; ++row) {
        written = file_write(file, int32_t(row_bytes), bitmap->row_addresses[row]);
        if (written && padded > row_bytes) written = file_write(file, int32_t(padded - row_bytes), padding);
    }
    return written;
}

// Least version: writes what write_bitmap_to_file writes.
bool write_bitmap_to_file_highlevel(const bitmap_data *bitmap, const color_table *colors, const char *directory,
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
        written = write_bitmap_to_file(bitmap, colors, &file);
        file_close(&file);
    }
    if (!written) file_delete(&file);
    return written;
}

} // namespace vesk
