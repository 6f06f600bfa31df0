// texture_decompression_test.cpp: sprites into texels: alphas by decoder and overlay, the three layouts straight and
// premultiplied, borders, span rows with their colour extension, and the dilation.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/bitmaps.h"
#include "render/texture_decompression.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::make_plain_bitmap;
using test::make_span_bitmap;
using test::test_span;

// A 32-bit table: index i is 0x00RRGGBB with every channel distinct.
std::vector<uint32_t> table_32bit()
{
    std::vector<uint32_t> table(256);
    // Index 5, for example, is 0x0005FA23. The top byte is zero, so alpha in a result must come
    // from the converter, and index 0 is 0x0000FF00, so a texel of 0 cannot have come from a table
    // look-up.
    for (uint32_t i = 0; i < 256; ++i) table[i] = (i << 16) | ((255 - i) << 8) | ((i * 7) & 0xFF);
    return table;
}

// A 555 table.
std::vector<uint16_t> table_16bit()
{
    std::vector<uint16_t> table(256);
    // Index 9 gives red 9, green 1 and blue 22, or 0x2436. Bit 15 stays clear, which lets the 1555
    // tests tell the converter's alpha bit from the table's colour.
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = uint16_t(((i & 31) << 10) | (((i >> 3) & 31) << 5) | ((31 - (i & 31))));
    return table;
}

// Width and height are those of the output, border included: a 2 x 1 sprite with a border needs 4
// x 3. The converter is told the row length but not the buffer size, so a caller that passes too
// small a size here makes it write past the vector.
template <class pixel> std::vector<pixel> convert(const bitmap_data *bitmap, int encoding, int width, int height,
    const void *table, bool premultiply, bool border, const color_table *colors = nullptr)
{
    // The fill pattern makes untouched texels visible. For 16-bit pixels the cast cuts it to
    // 0x5A5A.
    std::vector<pixel> texels(size_t(width) * size_t(height), pixel(0x5A5A5A5A));
    decompress_and_copy_pixels(bitmap, colors, reinterpret_cast<byte *>(texels.data()), encoding,
        int(width * sizeof(pixel)), table, premultiply, border);
    return texels;
}

// Index 0 is the transparent one. Its texel gets the colour of index 5 with alpha 0, so that
// filtering between the two does not blend in a foreign colour at the sprite's edge.
TEST(texture_decompression, a_transparent_pixel_takes_its_neighbours_colour_without_alpha)
{
    const std::vector<uint32_t> table = table_32bit();
    auto sprite = make_plain_bitmap(2, 1, _8bit_encoding, 0, 1, {0, 5});
    auto texels = convert<uint32_t>(&sprite->bitmap, _32bit_argb_8888_texture_encoding, 2, 1, table.data(), false,
        false);
    EXPECT_EQ(texels, (std::vector<uint32_t>{table[5], 0xFF000000 | table[5]}));

    // With a border: 4 x 3, the opaque texel at (2, 1); its eight neighbours take its colour, the left column not.
    texels = convert<uint32_t>(&sprite->bitmap, _32bit_argb_8888_texture_encoding, 4, 3, table.data(), false, true);
    // The transparent pixel lands at (1, 1) and is filled like a border texel. Column 0 is two
    // texels away from the opaque one and stays 0, because the colour spreads by a single texel.
    const uint32_t c = table[5], o = 0xFF000000 | table[5];
    EXPECT_EQ(texels, (std::vector<uint32_t>{0, c, c, c, 0, c, o, c, 0, c, c, c}));
}

// The low nibble of the high byte is transparency, not alpha: 0 is opaque and 15 invisible. The
// 8-bit alpha is (15 - t) * 17, and the narrower layouts keep its top bits. So t=8 gives 119,
// which is 7 in four bits and 0 in one, while t=7 gives 136, which is 8 and 1.
TEST(texture_decompression, masked_alphas_in_each_layout)
{
    const std::vector<uint32_t> table32 = table_32bit();
    const std::vector<uint16_t> table16 = table_16bit();
    struct row {
        uint16_t t;
        uint32_t alpha_8888, alpha_4444, bit_1555;
    };
    const row rows[] = {{8, 119, 7, 0}, {7, 136, 8, 1}, {0, 255, 15, 1}, {15, 0, 0, 0}};
    for (const row &r : rows) {
        // The low byte is a fixed index 9, since only the alpha bits of the result are looked at.
        auto sprite = make_plain_bitmap(1, 1, _16bit_88_encoding, _4bit_transparency_encoded_flag, 2,
            {uint32_t(r.t << 8 | 9)});
        EXPECT_EQ(convert<uint32_t>(&sprite->bitmap, _32bit_argb_8888_texture_encoding, 1, 1, table32.data(), false,
                      false)[0]
                >> 24,
            r.alpha_8888)
            << "t=" << r.t;
        EXPECT_EQ(convert<uint16_t>(&sprite->bitmap, _16bit_argb_4444_texture_encoding, 1, 1, table16.data(), false,
                      false)[0]
                >> 12,
            r.alpha_4444)
            << "t=" << r.t;
        EXPECT_EQ(convert<uint16_t>(&sprite->bitmap, _16bit_argb_1555_texture_encoding, 1, 1, table16.data(), false,
                      false)[0]
                >> 15,
            r.bit_1555)
            << "t=" << r.t;
    }
}

// Palette components are 16 bits wide. The largest of entry 3 is 0x8000, whose top byte 0x80
// becomes the alpha: 8 in four bits, and just enough to set the single bit of 1555.
TEST(texture_decompression, overlays_take_alpha_from_the_brightest_palette_component)
{
    color_table colors = {};
    colors.color_count = 256;
    colors.colors[3] = {0x8000, 0x1000, 0x0000, 0};
    const std::vector<uint32_t> table32 = table_32bit();
    const std::vector<uint16_t> table16 = table_16bit();
    // The transparency nibble of a 16-bit overlay pixel is not used.
    auto opaque = make_plain_bitmap(1, 1, _8bit_encoding, _bitmap_is_overlay_flag, 1, {3});
    auto masked = make_plain_bitmap(1, 1, _16bit_88_encoding, _bitmap_is_overlay_flag | _4bit_transparency_encoded_flag,
        2, {0x0F03});
    // Both bitmaps must give the same results. The masked one has nibble 15, which would mean
    // alpha 0 in an ordinary sprite, so a converter that read it would fail here.
    for (const bitmap_data *bitmap : {&opaque->bitmap, &masked->bitmap}) {
        EXPECT_EQ(convert<uint32_t>(bitmap, _32bit_argb_8888_texture_encoding, 1, 1, table32.data(), false, false,
                      &colors)[0],
            0x80000000 | table32[3]);
        EXPECT_EQ(convert<uint16_t>(bitmap, _16bit_argb_1555_texture_encoding, 1, 1, table16.data(), false, false,
                      &colors)[0],
            0x8000 | table16[3]);
        EXPECT_EQ(convert<uint16_t>(bitmap, _16bit_argb_4444_texture_encoding, 1, 1, table16.data(), false, false,
                      &colors)[0]
                >> 12,
            8u);
    }
    // Without a colour table an overlay converts as an ordinary bitmap.
    EXPECT_EQ(convert<uint32_t>(&opaque->bitmap, _32bit_argb_8888_texture_encoding, 1, 1, table32.data(), false,
                  false)[0],
        0xFF000000 | table32[3]);
}

// Plain per-component forms of the premultiplied layouts.
uint32_t premultiplied_8888_reference(uint32_t c, uint32_t a8)
{
    // Scaling by a8 + 1 over 256 leaves a component unchanged at alpha 255 and takes it to 0 at
    // alpha 0. In between it rounds down: 200 at alpha 119 is 200 * 120 / 256 = 93.
    uint32_t r = ((c >> 16) & 0xFF) * (a8 + 1) / 256, g = ((c >> 8) & 0xFF) * (a8 + 1) / 256,
             b = (c & 0xFF) * (a8 + 1) / 256;
    return (a8 << 24) | (r << 16) | (g << 8) | b;
}
uint16_t premultiplied_4444_reference(uint16_t c, uint32_t a8)
{
    // The source is 555, so dividing by 32 scales by alpha and drops the fifth bit in one step: 31
    // at full alpha is 31 * 16 / 32 = 15.
    uint32_t a4 = a8 >> 4;
    uint32_t r = ((c >> 10) & 31) * (a4 + 1) / 32, g = ((c >> 5) & 31) * (a4 + 1) / 32, b = (c & 31) * (a4 + 1) / 32;
    return uint16_t((a4 << 12) | (r << 8) | (g << 4) | b);
}

// One pixel for each of the 16 transparency values. The indices run 3, 19, 35 and so on up to 243,
// so none is the transparent index 0 and every zero in a result comes from the alpha.
TEST(texture_decompression, premultiplied_layouts_scale_each_component)
{
    const std::vector<uint32_t> table32 = table_32bit();
    const std::vector<uint16_t> table16 = table_16bit();
    std::vector<uint32_t> values;
    for (uint32_t t = 0; t < 16; ++t) values.push_back(t << 8 | (t * 16 + 3));
    auto sprite = make_plain_bitmap(16, 1, _16bit_88_encoding, _4bit_transparency_encoded_flag, 2, values);
    auto wide = convert<uint32_t>(&sprite->bitmap, _32bit_argb_8888_texture_encoding, 16, 1, table32.data(), true,
        false);
    auto narrow = convert<uint16_t>(&sprite->bitmap, _16bit_argb_4444_texture_encoding, 16, 1, table16.data(), true,
        false);
    auto bit = convert<uint16_t>(&sprite->bitmap, _16bit_argb_1555_texture_encoding, 16, 1, table16.data(), true,
        false);
    for (uint32_t t = 0; t < 16; ++t) {
        uint32_t a8 = (15 - t) * 17, index = t * 16 + 3;
        EXPECT_EQ(wide[t], premultiplied_8888_reference(table32[index], a8)) << "t=" << t;
        EXPECT_EQ(narrow[t], premultiplied_4444_reference(table16[index], a8)) << "t=" << t;
        // A one-bit alpha scales by all or nothing: up to t=7 the alpha is at least 136 and the
        // colour stays whole, from t=8 on it is at most 119 and the texel is 0.
        EXPECT_EQ(bit[t], t <= 7 ? uint16_t(0x8000 | table16[index]) : 0) << "t=" << t;
    }
    // Opaque 8-bit pixels keep their colour, index 0 becomes 0, and nothing is dilated.
    auto opaque = make_plain_bitmap(2, 1, _8bit_encoding, 0, 1, {0, 5});
    // In the straight form the first texel would take the colour of its neighbour; premultiplied,
    // a texel without alpha has to be 0, or it would add light when blended.
    EXPECT_EQ(convert<uint32_t>(&opaque->bitmap, _32bit_argb_8888_texture_encoding, 2, 1, table32.data(), true, false),
        (std::vector<uint32_t>{0, 0xFF000000 | table32[5]}));
}

// A span is given as start, end and pixels, with the end exclusive: 3 to 5 covers columns 3 and 4.
// In the straight layout the first colour runs left to the row's start and the last runs right to
// its end, further than the one texel of dilation. Premultiplied, the same columns are 0.
TEST(texture_decompression, span_rows_extend_colours_straight_and_zero_them_premultiplied)
{
    const std::vector<uint32_t> table = table_32bit();
    auto single = make_span_bitmap(10, _8bit_encoding, 0, 1, {{{3, 5, {20, 21}}}});
    const uint32_t first = table[20], last = table[21];
    EXPECT_EQ(convert<uint32_t>(&single->bitmap, _32bit_argb_8888_texture_encoding, 10, 1, table.data(), false, false),
        (std::vector<uint32_t>{first, first, first, 0xFF000000 | first, 0xFF000000 | last, last, last, last, last,
            last}));
    EXPECT_EQ(convert<uint32_t>(&single->bitmap, _32bit_argb_8888_texture_encoding, 10, 1, table.data(), true, false),
        (std::vector<uint32_t>{0, 0, 0, 0xFF000000 | first, 0xFF000000 | last, 0, 0, 0, 0, 0}));

    // Two spans that touch leave no gap to fill, so columns 2 to 5 hold four opaque texels, and
    // the extension appears at the two ends of the row alone.
    auto adjacent = make_span_bitmap(8, _8bit_encoding, 0, 1, {{{2, 4, {30, 31}}, {4, 6, {32, 33}}}});
    const uint32_t o = 0xFF000000;
    EXPECT_EQ(convert<uint32_t>(&adjacent->bitmap, _32bit_argb_8888_texture_encoding, 8, 1, table.data(), false, false),
        (std::vector<uint32_t>{table[30], table[30], o | table[30], o | table[31], o | table[32], o | table[33],
            table[33], table[33]}));

    // With a border the row's range takes in both border texels; rows without spans are zero.
    auto bordered = make_span_bitmap(3, _8bit_encoding, 0, 1, {{{1, 2, {40}}}, {}});
    // The 3 x 2 bitmap becomes 5 x 4. The pixel at column 1 moves to column 2 of the second output
    // row and its colour fills the rest of that row. The border rows above and below stay 0, so
    // span colours do not spread vertically.
    auto texels = convert<uint32_t>(&bordered->bitmap, _32bit_argb_8888_texture_encoding, 5, 4, table.data(), false,
        true);
    const uint32_t c = table[40];
    EXPECT_EQ(texels, (std::vector<uint32_t>{0, 0, 0, 0, 0, c, c, o | c, c, c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The span claims columns 2 to 8 of a row four wide. Two of its seven pixels fit, values 1 and 2
// at columns 2 and 3, and the rest must be cut off.
TEST(texture_decompression, span_data_outside_the_row_writes_nothing_outside_it)
{
    const std::vector<uint32_t> table = table_32bit();
    test::log_capture log;
    // A span past the width and a pixel count above the width.
    auto broken = make_span_bitmap(4, _8bit_encoding, 0, 1, {{{2, 9, {1, 2, 3, 4, 5, 6, 7}}}});
    // Eight texels for a row of four: the second half is a guard zone. The call bypasses convert,
    // whose buffer would have no room behind the row.
    std::vector<uint32_t> texels(8, 0x5A5A5A5A);
    decompress_and_copy_pixels(&broken->bitmap, nullptr, reinterpret_cast<byte *>(texels.data()),
        _32bit_argb_8888_texture_encoding, 16, table.data(), false, false);
    EXPECT_EQ(texels[4], 0x5A5A5A5Au);
    EXPECT_EQ(texels[3], 0xFF000000 | table[2]);
    EXPECT_TRUE(log.contains("header->pixel_count >= 0 && header->pixel_count <= bitmap->width"));
}

// A bitmap of height 0 with a border would be border alone, 6 x 2, yet nothing is written and the
// fill pattern stays. The second case asks for a 24-bit target, which the converter does not
// produce: it logs a halt and leaves the texel as it was.
TEST(texture_decompression, nothing_is_written_for_an_empty_bitmap_or_an_unknown_encoding)
{
    const std::vector<uint32_t> table = table_32bit();
    auto empty = make_plain_bitmap(4, 0, _8bit_encoding, 0, 1, {});
    auto texels = convert<uint32_t>(&empty->bitmap, _32bit_argb_8888_texture_encoding, 6, 2, table.data(), false, true);
    EXPECT_EQ(texels, std::vector<uint32_t>(12, 0x5A5A5A5A));
    auto sprite = make_plain_bitmap(1, 1, _8bit_encoding, 0, 1, {5});
    test::log_capture log;
    texels = convert<uint32_t>(&sprite->bitmap, _24bit_rgb_888_texture_encoding, 1, 1, table.data(), false, false);
    EXPECT_EQ(texels[0], 0x5A5A5A5Au);
    EXPECT_TRUE(log.contains("halt"));
}

// The mask 0x8000 tells opaque texels from empty ones, and the copied colour loses that bit. The
// centre touches both opaque texels and takes 0x0011, which comes first in scan order.
TEST(texture_decompression, dilation_spreads_one_texel_from_the_first_neighbour_in_scan_order)
{
    // 3 x 3 of 16-bit texels: opaque colours above-left and below-right of the centre; the centre takes the upper one.
    std::vector<uint16_t> texels = {0x8000 | 0x0011, 0, 0, 0, 0, 0, 0, 0, 0x8000 | 0x0022};
    dilate_nonpremultiplied_colors(3, 3, reinterpret_cast<byte *>(texels.data()), 6, 0x8000);
    // The two other corners stay 0 although they end up next to filled texels: a filled texel has
    // no alpha, so it does not pass its colour on.
    EXPECT_EQ(texels, (std::vector<uint16_t>{0x8011, 0x0011, 0, 0x0011, 0x0011, 0x0022, 0, 0x0022, 0x8022}));
}

} // namespace
} // namespace vesk
