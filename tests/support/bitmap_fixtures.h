// bitmap_fixtures.h: small bitmaps built in memory for the texture tests: plain rows of 8- or 16-bit pixels, or
// run-length span rows; an owner for the bitmaps new_bitmap makes; and the colours of a 32-bit bitmap's pixels.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/bitmaps.h"

namespace vesk::test {

// new_bitmap's block (and the loader's records) are released with free().
struct free_deleter {
    void operator()(void *p) const { free(p); }
};
using bitmap_pointer = std::unique_ptr<bitmap_data, free_deleter>;

// A pixel of a 32-bit bitmap (such as the screen read back) without its top byte: its three colour channels.
inline uint32_t rgb_at(const bitmap_data *bitmap, int x, int y)
{
    uint32_t pixel;
    memcpy(&pixel, bitmap->row_addresses[y] + 4 * x, 4);
    return pixel & 0xFFFFFF;
}

// Whether two such colours are within the step given in each channel: a blend of the software path and OpenGL's
// rounds apart.
inline bool near_rgb(uint32_t a, uint32_t b, int step)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > step || d < -step) return false;
    }
    return true;
}

// One stored span: its columns and its pixels in order.
struct test_span {
    int16_t start, end;
    std::vector<uint16_t> pixels;
};

// The header with its row table in one block, over pixels of its own.
struct test_bitmap {
    explicit test_bitmap(size_t row_count)
        : header((bitmap_header_size(int16_t(row_count), 0) + 7) / 8 + 1),
          bitmap(*reinterpret_cast<bitmap_data *>(header.data()))
    {
    }
    void set_rows(const std::vector<byte *> &rows)
    {
        for (size_t i = 0; i < rows.size(); ++i) bitmap.row_addresses[i] = rows[i];
    }
    std::vector<uint64_t> header;
    std::vector<byte> pixels;
    bitmap_data &bitmap;
};

// Rows of width pixels of bytes_per_pixel bytes each, bytes_per_row apart (0: packed).
inline std::unique_ptr<test_bitmap> make_plain_bitmap(int16_t width, int16_t height, int16_t encoding, int16_t flags,
    int bytes_per_pixel, const std::vector<uint32_t> &values, int16_t bytes_per_row = 0)
{
    auto result = std::make_unique<test_bitmap>(size_t(height > 0 ? height : 1));
    if (bytes_per_row <= 0) bytes_per_row = int16_t(width * bytes_per_pixel);
    result->pixels.assign(size_t(bytes_per_row) * size_t(height > 0 ? height : 1) + 4, 0);
    for (size_t i = 0; i < values.size() && width > 0; ++i) {
        size_t y = i / size_t(width), x = i % size_t(width);
        byte *pixel = result->pixels.data() + y * size_t(bytes_per_row) + x * size_t(bytes_per_pixel);
        for (int b = 0; b < bytes_per_pixel; ++b) pixel[b] = byte(values[i] >> (8 * b));
    }
    std::vector<byte *> rows;
    for (int16_t y = 0; y < (height > 0 ? height : 1); ++y)
        rows.push_back(result->pixels.data() + size_t(y) * size_t(bytes_per_row));
    bitmap_data &bitmap = result->bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bytes_per_row = bytes_per_row;
    bitmap.flags = flags;
    set_bitmap_encoding(&bitmap, encoding);
    result->set_rows((flags & _no_row_address_table_flag) ? std::vector<byte *>{rows[0]} : rows);
    return result;
}

// Span rows (flag _1bit_transparency_encoded_flag added), pixels of bytes_per_pixel bytes.
inline std::unique_ptr<test_bitmap> make_span_bitmap(int16_t width, int16_t encoding, int16_t flags,
    int bytes_per_pixel, const std::vector<std::vector<test_span>> &rows)
{
    auto result = std::make_unique<test_bitmap>(rows.size() ? rows.size() : 1);
    std::vector<size_t> offsets;
    for (const auto &spans : rows) {
        offsets.push_back(result->pixels.size());
        int16_t pixel_count = 0;
        for (const test_span &span : spans) pixel_count = int16_t(pixel_count + span.pixels.size());
        auto put16 = [&](int16_t value) {
            result->pixels.push_back(byte(value & 0xFF));
            result->pixels.push_back(byte((value >> 8) & 0xFF));
        };
        put16(int16_t(spans.size()));
        put16(pixel_count);
        for (const test_span &span : spans) {
            put16(span.start);
            put16(span.end);
        }
        for (const test_span &span : spans)
            for (uint16_t value : span.pixels)
                for (int b = 0; b < bytes_per_pixel; ++b) result->pixels.push_back(byte(value >> (8 * b)));
        if (result->pixels.size() & 1) result->pixels.push_back(0);
    }
    result->pixels.resize(result->pixels.size() + 4);
    std::vector<byte *> row_addresses;
    for (size_t offset : offsets) row_addresses.push_back(result->pixels.data() + offset);
    result->set_rows(row_addresses);
    bitmap_data &bitmap = result->bitmap;
    bitmap.width = width;
    bitmap.height = int16_t(rows.size());
    bitmap.bytes_per_row = -1;
    bitmap.flags = int16_t(flags | _1bit_transparency_encoded_flag | _word_aligned_encoding_flag);
    set_bitmap_encoding(&bitmap, encoding);
    return result;
}

} // namespace vesk::test
