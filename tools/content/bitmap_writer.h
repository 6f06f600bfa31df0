// bitmap_writer.h: stored bitmaps and colour tables in the form collections hold them, and generated 24-bit images
// with their zentile streams for detail textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cseries.h"
#include "graphics/bitmaps.h"

namespace vesk {

// A bitmap's pixels as the engine holds them in memory: width x height pixels, packed, native byte order.
struct content_bitmap {
    int16_t width = 0;
    int16_t height = 0;
    int16_t flags = 0;             // _bitmap_color_key_transparency_flag, _4bit_transparency_encoded_flag...
    int16_t logical_bit_depth = 8; // 8 or 16
    int16_t encoding = _bitmap_no_encoding;
    std::vector<byte> pixels;
};

// One run-length row of native pixels (1 or 2 bytes each): opaque spans with gaps wherever index 0 stands, or with
// 16-bit pixels wherever the 4-bit transparency is 15; padded to an even length. Native byte order.
std::vector<byte> encode_run_length_row(const byte *pixels, int16_t width, int16_t pixel_upshift);

// The stored form: the big-endian header, then fixed rows of bytes_per_row bytes (0: packed) or run-length rows,
// converted by the engine's own code tables.
std::vector<byte> stored_fixed_bitmap(const content_bitmap &bitmap, int16_t bytes_per_row = 0);
std::vector<byte> stored_run_length_bitmap(const content_bitmap &bitmap);
// All 2080 bytes, big-endian.
std::vector<byte> stored_color_table(const color_table &colors);

// Generated 24-bit images, 3 bytes a pixel, rows packed.
std::vector<byte> gradient_image(int32_t width, int32_t height);
std::vector<byte> seeded_noise_image(int32_t width, int32_t height, uint32_t seed);
std::vector<byte> uniform_image(int32_t width, int32_t height, byte c0, byte c1, byte c2);

struct content_detail_image {
    std::string name;
    int32_t width, height;
    std::vector<byte> pixels;
    std::vector<byte> stream; // its zentile stream
};
// The detail-texture images of the world: gradient, seeded noise, uniform, 1 x N, 9 x 8 and 4095 wide.
std::vector<content_detail_image> detail_texture_images();

} // namespace vesk
