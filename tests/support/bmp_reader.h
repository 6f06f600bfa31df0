// bmp_reader.h: reads a BMP file back byte by byte, independently of the writer, for tests of what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

// Takes a BMP held in a string apart into header fields, palette and rows of pixel bytes.
// parse_bmp fills the struct in stages and returns at the first check that fails, so valid stays
// false while the fields read up to then can still be looked at. read_le does no bounds check; the
// length tests ahead of each group of reads stand in for it.
struct parsed_bmp {
    bool valid = false; // signature, sizes and offsets hang together
    uint32_t file_size = 0, pixel_offset = 0, info_size = 0, compression = 0, colors_used = 0;
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bit_count = 0;
    uint32_t masks[3] = {};
    std::vector<uint8_t> palette;           // blue, green, red, 0 per colour
    std::vector<std::vector<uint8_t>> rows; // top row first, without padding
    size_t actual_size = 0;
};

inline uint32_t read_le(const std::string &bytes, size_t offset, int size)
{
    uint32_t value = 0;
    // Starts at the last byte, the most significant; the uint8_t cast keeps a char of 0x80 or more
    // from sign-extending over the bytes already gathered.
    for (int i = size - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[offset + size_t(i)]);
    return value;
}

inline parsed_bmp parse_bmp(const std::string &bytes)
{
    parsed_bmp bmp;
    bmp.actual_size = bytes.size();
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return bmp;
    bmp.file_size = read_le(bytes, 2, 4);
    bmp.pixel_offset = read_le(bytes, 10, 4);
    bmp.info_size = read_le(bytes, 14, 4);
    bmp.width = int32_t(read_le(bytes, 18, 4));
    bmp.height = int32_t(read_le(bytes, 22, 4));
    bmp.planes = uint16_t(read_le(bytes, 26, 2));
    bmp.bit_count = uint16_t(read_le(bytes, 28, 2));
    bmp.compression = read_le(bytes, 30, 4);
    bmp.colors_used = read_le(bytes, 46, 4);
    // Compression 3 puts three channel masks after the 40-byte info header, at 54, 58 and 62,
    // hence the 66 bytes needed.
    if (bmp.compression == 3) {
        if (bytes.size() < 66) return bmp;
        for (int i = 0; i < 3; ++i) bmp.masks[i] = read_le(bytes, 54 + 4 * size_t(i), 4);
    }
    if (bmp.bit_count == 8) {
        if (bytes.size() < 54 + 4 * size_t(bmp.colors_used)) return bmp;
        bmp.palette.assign(bytes.begin() + 54, bytes.begin() + 54 + 4 * long(bmp.colors_used));
    }
    int32_t rows = bmp.height < 0 ? -bmp.height : bmp.height;
    size_t row_bytes = size_t(bmp.width) * bmp.bit_count / 8;
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and a stride
    // of 12.
    size_t stride = (row_bytes + 3) & ~size_t(3);
    if (bmp.file_size != bytes.size() || bmp.pixel_offset + stride * size_t(rows) != bytes.size()) return bmp;
    for (int32_t y = 0; y < rows; ++y) {
        size_t start = bmp.pixel_offset + stride * size_t(y);
        bmp.rows.emplace_back(bytes.begin() + long(start), bytes.begin() + long(start + row_bytes));
        for (size_t i = row_bytes; i < stride; ++i)
            if (bytes[start + i] != 0) return bmp; // padding is zero
    }
    bmp.valid = bmp.info_size == 40 && bmp.planes == 1;
    return bmp;
}

} // namespace vesk::test
