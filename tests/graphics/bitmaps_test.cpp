// bitmaps_test.cpp: the bitmap record, its rows and expansion, colours and the colour math.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/resource.h>

#include "content/bitmap_writer.h"
#include "graphics/bitmaps.h"
#include "support/bitmap_fixtures.h"
#include "support/bmp_reader.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

using test::bitmap_pointer;

// One row of the table below: the arguments handed to new_bitmap first, then what the finished
// record must hold. A bytes_per_row of 0 or -1 leaves the row length to new_bitmap, which packs
// the pixels tightly (64 pixels of 4 bytes give 256), while a positive value that is long enough
// is kept, as 24 is for 10 pixels of 2 bytes.
struct new_bitmap_case {
    int16_t width, height, bytes_per_row, encoding, flags;
    int16_t expected_bytes_per_row;
    int16_t hardware_width, hardware_height, hardware_width_bits, hardware_height_bits;
    bool power_of_two;
    int16_t width_bits, height_bits, pixel_upshift, logical_bit_depth;
};

TEST(new_bitmap, sizes_rows_and_power_of_two_fields)
{
    // The hardware sizes are the bitmap sizes rounded up to a power of two, with the exponent
    // beside them: 100 becomes 128 with 7 bits, 10 becomes 16 with 4. width_bits and height_bits
    // are filled in only where both sizes are powers of two already, so 64 x 32 has 6 and 5 but
    // 100 x 10 has 0 and 0. An empty bitmap counts as no power of two, although its hardware size
    // is 1 x 1.
    const new_bitmap_case cases[] = {
        // w    h   bpr  enc flags  bpr  hw   hh  hwb hhb pow2  wb hb up depth
        {100, 10, -1, 5, 0, 100, 128, 16, 7, 4, false, 0, 0, 0, 8},
        {64, 32, 0, 3, 0, 256, 64, 32, 6, 5, true, 6, 5, 2, 32},
        {10, 10, 24, 1, 0, 24, 16, 16, 4, 4, false, 0, 0, 1, 16},
        {1, 1, 0, 2, 0, 2, 1, 1, 0, 0, true, 0, 0, 1, 16},
        {1, 16, 0, 5, _bitmap_color_key_transparency_flag, 1, 1, 16, 0, 4, true, 0, 4, 0, 8},
        {0, 0, 0, 5, 0, 0, 1, 1, 0, 0, false, 0, 0, 0, 8},
        // Three-byte pixels carry the upshift 3 / 2; a frame buffer gives every row its first address.
        {5, 3, 0, 11, 0, 15, 8, 4, 3, 2, false, 0, 0, 1, 24},
        {4, 3, 0, 16, 0, 0, 4, 4, 2, 2, false, 0, 0, 0, 0},
    };
    for (const new_bitmap_case &c : cases) {
        // Names the failing table row in the output, since the checks below are shared by all of
        // them.
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " encoding " << c.encoding);
        bitmap_pointer bitmap(new_bitmap(c.width, c.height, c.bytes_per_row, c.encoding, c.flags));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->bytes_per_row, c.expected_bytes_per_row);
        EXPECT_EQ(bitmap->hardware_width, c.hardware_width);
        EXPECT_EQ(bitmap->hardware_height, c.hardware_height);
        EXPECT_EQ(bitmap->hardware_width_bits, c.hardware_width_bits);
        EXPECT_EQ(bitmap->hardware_height_bits, c.hardware_height_bits);
        EXPECT_EQ((bitmap->flags & _power_of_two_flag) != 0, c.power_of_two);
        EXPECT_EQ(bitmap->width_bits, c.width_bits);
        EXPECT_EQ(bitmap->height_bits, c.height_bits);
        EXPECT_EQ(bitmap->pixel_upshift, c.pixel_upshift);
        EXPECT_EQ(bitmap->logical_bit_depth, c.logical_bit_depth);
        // new_bitmap adds flags of its own to the requested ones, so the flags are tested bit by
        // bit and not for equality.
        EXPECT_TRUE(bitmap->flags & _bitmap_extended_encoding_flag);
        EXPECT_EQ(bitmap->flags & c.flags, c.flags);
        // The pixels follow the header in the same block, rows bytes_per_row apart.
        byte *block = reinterpret_cast<byte *>(bitmap.get());
        // The header size depends on the height because the row address table sits in the header,
        // and on the flags because one of them drops that table.
        EXPECT_EQ(bitmap->row_addresses[0], block + bitmap_header_size(c.height, c.flags));
        // Starts at 1 because each row is measured against the one before it; heights 0 and 1 have
        // no such pair. For the frame buffer the distance is 0, so its row addresses are all
        // equal.
        for (int16_t y = 1; y < c.height; ++y) {
            ASSERT_NE(bitmap->row_addresses[y], nullptr) << "row " << y;
            EXPECT_EQ(bitmap->row_addresses[y] - bitmap->row_addresses[y - 1], c.expected_bytes_per_row);
        }
        // The second argument is the number of pixel bytes behind the header, multiplied in 64
        // bits. It is 0 for the empty bitmap and for the frame buffer, and the layout must still
        // be accepted.
        EXPECT_TRUE(bitmap_layout_valid(bitmap.get(), int64_t(c.height) * c.expected_bytes_per_row));
        // The whole block is addressable: the last row's last byte (ASan checks it).
        if (c.height && c.expected_bytes_per_row)
            bitmap->row_addresses[c.height - 1][c.expected_bytes_per_row - 1] = 0xAA;
    }
}

TEST(new_bitmap, refuses_short_rows_and_encodings_without_a_pixel_size)
{
    // Ten 16-bit pixels take 20 bytes, so rows of 12 cannot hold them.
    EXPECT_EQ(new_bitmap(10, 10, 12, _16bit_555_encoding, 0), nullptr);
    EXPECT_EQ(new_bitmap(10, 10, 0, _bitmap_no_encoding, 0), nullptr);
    // Run-length sprite rows have no pixel size either: the layout check refuses the bitmap, so it is not made.
    EXPECT_EQ(new_bitmap(10, 10, 0, _r8g8b8a5h3_sprite_rle_bitmap_encoding, 0), nullptr);
    // The capture starts here so that the text searched below comes from the next call alone. That
    // call passes the first value past the last encoding, and the failed range check must both be
    // logged and end in a null result.
    test::log_capture log;
    EXPECT_EQ(new_bitmap(10, 10, 0, NUMBER_OF_BITMAP_ENCODINGS, 0), nullptr);
    EXPECT_NE(log.text().find("encoding>=0 && encoding<NUMBER_OF_BITMAP_ENCODINGS"), std::string::npos);
}

TEST(bitmap_helpers, powers_of_two_sizes_and_depths)
{
    // next_power is the smallest power of two not below x, and 1 for zero and negative input.
    // first_one is the position of the highest set bit, not the lowest: 5 is binary 101 and gives
    // 2, 1000 lies between 512 and 1024 and gives 9. Zero and negative input give 0.
    const struct {
        int32_t x, next_power, first_one;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {5, 8, 2}, {8, 8, 3}, {9, 16, 3}, {1000, 1024, 9}, {-4, 1, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(next_highest_power_of_two(c.x), c.next_power) << c.x;
        EXPECT_EQ(find_first_one(c.x), c.first_one) << c.x;
    }
    // The fixed part of the record holds the first row address, and each further row adds 4 bytes:
    // 52 + 9 * 4 = 88 for ten rows. Without the table the height does not matter.
    EXPECT_EQ(sizeof_bitmap(10, 0), 88);
    EXPECT_EQ(sizeof_bitmap(10, _no_row_address_table_flag), 52);
    // A 32-byte header and 8 bytes for each colour: 32 + 256 * 8 = 2080.
    EXPECT_EQ(sizeof_color_table(256), 2080);
    EXPECT_EQ(sizeof_color_table(0), 32);
    // Bytes per pixel, indexed by the encoding's number; -1 and 0 mark encodings that have no
    // pixel size. The loop runs to NUMBER_OF_BITMAP_ENCODINGS, so a new encoding needs an entry
    // here or the loop reads past the array.
    const int8_t expected_depths[] = {-1, 2, 2, 4, 2, 1, 2, 2, 2, 4, 4, 3, 0, 0, 0, 0, 0, 0};
    for (int16_t e = 0; e < NUMBER_OF_BITMAP_ENCODINGS; ++e) EXPECT_EQ(get_encoding_byte_depth(e), expected_depths[e]);
}

TEST(bitmap_lite, fills_a_caller_record_over_caller_pixels)
{
    // Room for the larger of the two layouts: 4 rows of 8 three-byte pixels, 96 bytes. The second
    // layout uses 64 of them.
    byte pixels[8 * 3 * 4];
    bitmap_data bitmap;
    // Garbage in place of zeros, so that a field the call forgets to set fails its check instead
    // of passing as 0.
    memset(&bitmap, 0x55, sizeof(bitmap));
    initialize_bitmap_data_lite(&bitmap, pixels, 8, 4, 0, _24bit_rgb_888_texture_encoding);
    EXPECT_EQ(bitmap.bytes_per_row, 24);
    EXPECT_EQ(bitmap.logical_bit_depth, 24);
    // This differs from new_bitmap, which gives the same three-byte pixels an upshift of 1.
    EXPECT_EQ(bitmap.pixel_upshift, 0); // 24 is no power of two
    // The caller's record has room for one row address only, so the flag says that there is no
    // table and later rows must be found from bytes_per_row.
    EXPECT_EQ(bitmap.flags, _no_row_address_table_flag);
    EXPECT_EQ(bitmap.row_addresses[0], pixels);
    EXPECT_EQ(bitmap.width_bits, 0);
    initialize_bitmap_data_lite(&bitmap, pixels, 4, 4, 0, _32bit_xrgb_8888_texture_encoding);
    EXPECT_EQ(bitmap.pixel_upshift, 2);
    EXPECT_EQ(bitmap.bytes_per_row, 16);
}

TEST(postprocess, clears_run_time_flags_and_keeps_run_length_bitmaps_off_power_of_two)
{
    bitmap_data bitmap = {};
    bitmap.width = 16;
    bitmap.height = 8;
    // The first two flags describe how the pixels are stored and must survive. The other three
    // hold state from a running program and must be gone after the call.
    bitmap.flags = _1bit_transparency_encoded_flag | _word_aligned_encoding_flag | _bitmap_changed_flag
        | _pixel_free_flag | _bitmap_in_collection_flag;
    bitmap.encoding = _8bit_encoding;
    postprocess_extracted_bitmap(&bitmap);
    EXPECT_EQ(bitmap.flags, _1bit_transparency_encoded_flag | _word_aligned_encoding_flag);
    // 16 x 8 would pass as a power of two, but run-length rows differ in length, so a column and
    // row cannot be turned into an address by shifting. The flag and the bit counts therefore stay
    // clear, while the hardware sizes are still worked out.
    EXPECT_EQ(bitmap.width_bits, 0);
    EXPECT_EQ(bitmap.encoding, _bitmap_no_encoding); // no extended-encoding flag
    EXPECT_EQ(bitmap.hardware_width, 16);
    EXPECT_EQ(bitmap.hardware_height_bits, 3);
}

// One 8-bit run-length row with the given spans over pixels 1, 2, 3...
std::vector<byte> run_length_row(std::initializer_list<std::pair<int16_t, int16_t>> spans)
{
    // The span count is known at once, but pixel_count grows in the loop, so the header is copied
    // into the row only after it.
    span_header header = {int16_t(spans.size()), 0};
    // Holds the place of the 4-byte header. The layout is header, then all spans, then all pixels,
    // which is why the pixels are gathered in a vector of their own until the spans are complete.
    std::vector<byte> row(4);
    byte next = 1;
    std::vector<byte> pixels;
    for (auto [start, end] : spans) {
        encoded_span span = {start, end};
        row.insert(row.end(), reinterpret_cast<byte *>(&span), reinterpret_cast<byte *>(&span) + 4);
        // A span includes its start and excludes its end, so {2, 5} covers columns 2, 3 and 4 and
        // adds 3 to the pixel count.
        for (int16_t x = start; x < end; ++x) pixels.push_back(next++);
        header.pixel_count = int16_t(header.pixel_count + end - start);
    }
    memcpy(row.data(), &header, 4);
    row.insert(row.end(), pixels.begin(), pixels.end());
    // Rows have even length, in step with the word-aligned flag that run_length_bitmap sets.
    if (row.size() & 1) row.push_back(0);
    return row;
}

// Joins the rows into *pixels and builds a record whose first row address points into that vector.
// The caller must keep the vector alive, and must not change its size, for as long as the bitmap
// is used.
bitmap_pointer run_length_bitmap(int16_t width, const std::vector<std::vector<byte>> &rows, std::vector<byte> *pixels)
{
    pixels->clear();
    for (const auto &row : rows) pixels->insert(pixels->end(), row.begin(), row.end());
    // The zeroed block has space for one address per row, but only the first is set here; the code
    // under test has to find the others by walking the rows.
    bitmap_pointer bitmap(static_cast<bitmap_data *>(calloc(1, bitmap_header_size(int16_t(rows.size()), 0))));
    bitmap->width = width;
    bitmap->height = int16_t(rows.size());
    bitmap->flags = _1bit_transparency_encoded_flag | _word_aligned_encoding_flag;
    bitmap->logical_bit_depth = 8;
    bitmap->row_addresses[0] = pixels->data();
    return bitmap;
}

TEST(run_length_rows, row_lengths_and_the_row_table)
{
    std::vector<byte> pixels;
    // A row without spans still takes its 4-byte header, with both counts 0.
    auto empty = run_length_row({});
    auto three = run_length_row({{2, 5}});
    EXPECT_EQ(empty.size(), 4u);
    EXPECT_EQ(three.size(), 12u); // 4 + 4 + 3, padded
    bitmap_pointer bitmap = run_length_bitmap(8, {empty, three, empty}, &pixels);
    // Rows of uneven length can only be located in sequence: each row's own header and spans tell
    // where the next one begins. The byte count bounds that walk.
    ASSERT_TRUE(precalculate_bitmap_row_addresses(bitmap.get(), int64_t(pixels.size())));
    EXPECT_EQ(bitmap->row_addresses[1] - bitmap->row_addresses[0], 4);
    EXPECT_EQ(bitmap->row_addresses[2] - bitmap->row_addresses[1], 12);
    // One byte short of the last row's end is refused.
    EXPECT_FALSE(precalculate_bitmap_row_addresses(bitmap.get(), int64_t(pixels.size()) - 1));
}

TEST(decompress, expands_indexes_and_opacities)
{
    // Two rows of 4 pixels: 8-bit indexes 0, 7, 0, 200 and 1, 0, 0, 9.
    byte source[] = {0, 7, 0, 200, 1, 0, 0, 9};
    bitmap_data bitmap;
    initialize_bitmap_data_lite(&bitmap, source, 4, 2, 0, _8bit_encoding);
    // Rows of 5 entries for 4 pixels, and 3 rows for a source of 2, so that there is padding on
    // the right and an empty row below.
    uint16_t out[3 * 5];
    // The filler shows whether the unused entries are written: the fifth column and the third row
    // must come out as 0, not 0xEEEE.
    memset(out, 0xEE, sizeof(out));
    ASSERT_TRUE(decompress_bitmap(nullptr, &bitmap, sizeof(source), out, 4, 3, 10, _decompress_bitmap_88, false));
    // The high byte is the opacity and the low byte the index. Index 0 is the gap and gives 0
    // altogether; any other index here is opaque, so 200 becomes 0xFFC8.
    const uint16_t expected[] = {0, 0xFF07, 0, 0xFFC8, 0, 0xFF01, 0, 0, 0xFF09, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(out[i], expected[i]) << i;

    // In the one-byte format the index is written alone, with no opacity. Rows of 5 bytes again
    // leave one byte of padding, which is cleared.
    byte indexes[2 * 5];
    ASSERT_TRUE(decompress_bitmap(nullptr, &bitmap, sizeof(source), indexes, 4, 2, 5, _decompress_bitmap_8, false));
    const byte expected_indexes[] = {0, 7, 0, 200, 0, 1, 0, 0, 9, 0};
    EXPECT_EQ(memcmp(indexes, expected_indexes, sizeof(indexes)), 0);

    test::log_capture log;
    // Four pixels of 2 bytes need 8 bytes in a row, one more than the 7 offered.
    EXPECT_FALSE(decompress_bitmap(nullptr, &bitmap, sizeof(source), out, 4, 2, 7, _decompress_bitmap_88, false));
    EXPECT_NE(log.text().find("won't fit in #7 bytes per row"), std::string::npos);
}

TEST(decompress, bitmaps_without_index_pixels_are_not_expanded)
{
    // A frame buffer has no pixels to read and a 24-bit bitmap no indexes; both once walked past their bytes.
    byte source[12] = {};
    byte out[16];
    for (int16_t encoding : {_opengl_frame_buffer_encoding, _24bit_rgb_888_texture_encoding}) {
        SCOPED_TRACE(encoding);
        bitmap_data bitmap;
        initialize_bitmap_data_lite(&bitmap, source, 4, 1, 0, encoding);
        // With an upshift of 0 the record looks like one-byte pixels, so the refusal cannot come
        // from the upshift alone.
        bitmap.pixel_upshift = 0;
        EXPECT_FALSE(decompress_bitmap(nullptr, &bitmap, sizeof(source), out, 4, 1, 4, _decompress_bitmap_8, false));
    }
}

TEST(decompress, four_bit_transparency_and_overlay_opacity)
{
    // Index 5 at transparency 0, 15 and 5.
    uint16_t source[] = {0x0005, 0x0F05, 0x0505};
    bitmap_data bitmap;
    initialize_bitmap_data_lite(&bitmap, reinterpret_cast<byte *>(source), 3, 1, 0, _16bit_88_encoding);
    // initialize_bitmap_data_lite does not set this flag. With it, bits 8 to 11 of a pixel are
    // read as a transparency from 0 to 15.
    bitmap.flags |= _4bit_transparency_encoded_flag;
    uint16_t out[3];
    ASSERT_TRUE(decompress_bitmap(nullptr, &bitmap, sizeof(source), out, 3, 1, 6, _decompress_bitmap_88, false));
    // Opacity is (15 - transparency) * 17, which spreads 16 levels over 0 to 255: transparency 0
    // gives 255, 15 gives 0, and 5 gives 170.
    EXPECT_EQ(out[0], 0xFF05);
    EXPECT_EQ(out[1], 0x0005);
    EXPECT_EQ(out[2], (10 * 17) << 8 | 5);

    // An overlay's opacity is the brightest component of its colour.
    color_table colors = {};
    // The table must be longer than the index used, 5. The largest component of that entry is
    // 0x8000, and its high byte, 0x80, becomes the opacity.
    colors.color_count = 8;
    colors.colors[5] = {0x1200, 0x8000, 0x3400, 0};
    bitmap.flags |= _bitmap_is_overlay_flag;
    ASSERT_TRUE(decompress_bitmap(&colors, &bitmap, sizeof(source), out, 3, 1, 6, _decompress_bitmap_88, false));
    EXPECT_EQ(out[0], 0x8005);
    // This pixel was fully transparent before; for an overlay the colour's opacity replaces the
    // pixel's own transparency.
    EXPECT_EQ(out[1], 0x8005);
}

TEST(decompress, run_length_rows_and_the_bleeding_pass)
{
    std::vector<byte> pixels;
    // 4 x 3: row 0 has pixel 1 at column 1; row 1 has nothing; row 2 has pixel 2 at column 3.
    bitmap_pointer bitmap = run_length_bitmap(4,
        {run_length_row({{1, 2}}), run_length_row({}), run_length_row({{3, 4}})}, &pixels);
    // run_length_row numbers each row's pixels from 1, so without this change both drawn pixels
    // would be 1 and the bleeding below could not show which neighbour was used. The row is 4 + 4
    // + 1 bytes plus one of padding, which puts the pixel second from the end.
    pixels[pixels.size() - 2] = 2; // the last row's pixel (before its padding)
    uint16_t out[12];
    // No row table was built for this bitmap beyond its first address, so the expansion has to
    // step through the run-length rows itself, within the byte count it is given.
    ASSERT_TRUE(
        decompress_bitmap(nullptr, bitmap.get(), int64_t(pixels.size()), out, 4, 3, 8, _decompress_bitmap_88, false));
    const uint16_t plain[] = {0, 0xFF01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF02};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], plain[i]) << i;

    // The last argument turns on the bleeding pass. An empty pixel takes just the index of a
    // neighbour and keeps opacity 0, so the picture looks the same but its gaps carry a nearby
    // colour.
    ASSERT_TRUE(
        decompress_bitmap(nullptr, bitmap.get(), int64_t(pixels.size()), out, 4, 3, 8, _decompress_bitmap_88, true));
    // Scan order, neighbours right, below, left, above, wrapping; pixels filled earlier count.
    // row 0: (0,0) right=(1,0)=FF01 -> 01; (2,0) right=(3,0)=0, below=(2,1)=0, left=(1,0)=FF01 -> 01;
    //        (3,0) right=(0,0)=01 -> 01.
    // row 1: (0,1) right=0, below=(0,2)=0, left=(3,1)=0, above=(0,0)=01 -> 01; (1,1) right=0, below=0, left=01 -> 01;
    //        (2,1) right=0, below=0, left=01 -> 01; (3,1) right=(0,1)=01 -> 01.
    // row 2: (0,2) right=0, below wraps to (0,0)=01 -> 01; (1,2) right=0, below=(1,0)=FF01 -> 01;
    //        (2,2) right=(3,2)=FF02 -> 02.
    const uint16_t expected[] = {1, 0xFF01, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0xFF02};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(remap, maps_indexes_to_the_nearest_new_colour)
{
    // Red is entry 1 in the old table and 2 in the new, and blue the reverse. The new shades are
    // 60000 and not 65535, so the match has to be by nearness and not by equality.
    color_table original = {}, replacement = {};
    original.color_count = 3;
    original.colors[1] = {65535, 0, 0, 0};
    original.colors[2] = {0, 0, 65535, 0};
    replacement.color_count = 3;
    replacement.colors[0] = {0, 0, 0, 0};
    replacement.colors[1] = {0, 0, 60000, 0};
    replacement.colors[2] = {60000, 0, 0, 0};
    byte pixels[] = {0, 1, 2, 5};
    bitmap_data bitmap;
    initialize_bitmap_data_lite(&bitmap, pixels, 4, 1, 0, _8bit_encoding);
    // The indexes are rewritten in place, in the caller's own array.
    remap_bitmap(&bitmap, &original, &replacement);
    const byte expected[] = {0, 2, 1, 0}; // 5 is beyond the old table: 0
    EXPECT_EQ(memcmp(pixels, expected, 4), 0);

    // The low bytes are indexes 1 and 2, which would become 2 and 1 if they were mapped. Pixels of
    // this 16-bit form are left as they are.
    byte pixels16[] = {1, 0, 2, 0};
    initialize_bitmap_data_lite(&bitmap, pixels16, 2, 1, 0, _16bit_88_encoding);
    bitmap.flags |= _4bit_transparency_encoded_flag;
    remap_bitmap(&bitmap, &original, &replacement);
    const byte unchanged[] = {1, 0, 2, 0};
    EXPECT_EQ(memcmp(pixels16, unchanged, 4), 0);
}

TEST(colors, nearest_colour_ties_and_empty_tables)
{
    color_table colors = {};
    colors.color_count = 8;
    // White is far from the wanted colour, so only entries 3 and 7 compete. They are equal at
    // first, and the lower index wins the tie.
    for (auto &c : colors.colors) c = {65535, 65535, 65535, 0};
    colors.colors[3] = {1000, 2000, 3000, 0};
    colors.colors[7] = {1000, 2000, 3000, 0};
    rgb_color wanted = {1010, 2000, 3000, 0};
    EXPECT_EQ(closest_color_in_color_table(&colors, &wanted), 3);
    // Differences floor-divide by 16: -1 becomes -1 and counts, +1 becomes 0 and does not.
    colors.colors[3] = {1001, 2000, 3000, 0};
    // The difference is the wanted component minus the table's. Entry 3 gives 1000 - 1001 = -1,
    // which counts, and entry 7 gives 1000 - 999 = 1, which divides to 0, so the later entry wins
    // although both are one step away.
    colors.colors[7] = {999, 2000, 3000, 0};
    rgb_color exact = {1000, 2000, 3000, 0};
    EXPECT_EQ(closest_color_in_color_table(&colors, &exact), 7);
    // The entries are still filled in; the count alone decides that there is nothing to choose
    // from.
    colors.color_count = 0;
    EXPECT_EQ(closest_color_in_color_table(&colors, &wanted), NONE);
}

TEST(colors, rgb_and_hsv_conversions)
{
    // Hue runs from 0 to 65535 for a full turn from red, so green lies at a third, 21845, and blue
    // at two thirds, 43690. Greys and black have no hue and get 0. The flags pass through
    // unchanged.
    const struct {
        rgb_color rgb;
        hsv_color hsv;
    } cases[] = {
        {{65535, 65535, 65535, 0}, {0, 0, 65535, 0}},
        {{0, 65535, 0, 0}, {21845, 65535, 65535, 0}},
        {{0, 0, 65535, 0}, {43690, 65535, 65535, 0}},
        {{65535, 0, 0, _color_reversed_flag}, {0, 65535, 65535, _color_reversed_flag}},
        {{0, 0, 0, _color_unused_flag}, {0, 0, 0, _color_unused_flag}},
    };
    for (const auto &c : cases) {
        hsv_color hsv;
        rgb_color_to_hsv_color(&c.rgb, &hsv);
        EXPECT_EQ(hsv.hue, c.hsv.hue);
        EXPECT_EQ(hsv.saturation, c.hsv.saturation);
        EXPECT_EQ(hsv.value, c.hsv.value);
        EXPECT_EQ(hsv.flags, c.hsv.flags);
    }
    // With saturation 0 the hue has no effect: all three components equal the value, as the first
    // two cases show with hues 12345 and 40000. In the last case the hue is just past the half
    // turn, where green starts to fall below blue, hence 32767 against 32768.
    const struct {
        hsv_color hsv;
        rgb_color rgb;
    } back[] = {
        {{12345, 0, 65535, 3}, {65535, 65535, 65535, 3}},
        {{40000, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 65535, 65535, _color_use_global_tint_flag}, {65535, 0, 0, _color_use_global_tint_flag}},
        // q and t are rounded to single precision, so one turn short of a sector edge leaves a trace.
        {{21845, 65535, 65535, 0}, {1, 65535, 0, 0}},
        {{32768, 65535, 32768, 0}, {0, 32767, 32768, 0}},
    };
    for (const auto &c : back) {
        rgb_color rgb;
        hsv_color_to_rgb_color(&c.hsv, &rgb);
        EXPECT_EQ(rgb.red, c.rgb.red) << c.hsv.hue;
        EXPECT_EQ(rgb.green, c.rgb.green) << c.hsv.hue;
        EXPECT_EQ(rgb.blue, c.rgb.blue) << c.hsv.hue;
        EXPECT_EQ(rgb.flags, c.rgb.flags);
    }
}

TEST(colors, pixel_values_per_encoding)
{
    // Only the red component of index matters: an 8-bit pixel takes its low byte, 0x34, as the
    // palette index.
    const rgb_color white = {65535, 65535, 65535, 0}, index = {0x1234, 0, 0, 0}, mixed = {0x8000, 0x4000, 0x2000, 0};
    // Components keep their top bits: for 555, red 0x8000 becomes 16 and lands at bit 10 as
    // 0x4000, while the six-bit green of 565 turns 0x4000 into 16 at bit 5, 0x200. The 32-bit
    // encoding ignores the transparency. The frame buffer stores it inverted in the top byte, so 0
    // gives 0xFF and 0x8000 gives 0x7F.
    const struct {
        int16_t encoding;
        const rgb_color *color;
        fixed_fraction transparency;
        uint32_t expected;
    } cases[] = {
        {_16bit_555_encoding, &white, 0, 0x7FFF},
        {_16bit_565_encoding, &white, 0, 0xFFFF},
        {_32bit_encoding, &white, 0x8000, 0xFFFFFF},
        {_16bit_555_encoding, &mixed, 0, 0x4000 | 0x100 | 0x4},
        {_16bit_565_encoding, &mixed, 0, 0x8000 | 0x200 | 0x4},
        {_32bit_encoding, &mixed, 0, 0x804020},
        {_8bit_encoding, &index, 0, 0x34},
        {_opengl_frame_buffer_encoding, &white, 0, 0xFFFFFFFF},
        {_opengl_frame_buffer_encoding, &mixed, 0x8000, 0x7F804020},
    };
    for (const auto &c : cases) {
        bitmap_data destination = {};
        set_bitmap_encoding(&destination, c.encoding);
        EXPECT_EQ(rgb_color_to_pixel(&destination, c.color, c.transparency), c.expected) << c.encoding;
    }
}

TEST(colors, blends_through_a_transparency_level)
{
    // A level that always answers the destination's component plus one, to see each field's route.
    byte level_table[TRANSPARENCY_TABLE_SIZE];
    // The table is indexed by level, then destination, then source, with 32 steps for each
    // component, so one level takes 1024 bytes. Level 2 answers the source instead, for the last
    // check of this test.
    for (int level = 0; level < 16; ++level)
        for (int d = 0; d < 32; ++d)
            for (int s = 0; s < 32; ++s) level_table[level * 1024 + d * 32 + s] = byte(level == 2 ? s : (d + 1) & 31);
    // A level spans 4096 steps of transparency: 0x1FFF is the last value of level 1 and 0x2000 the
    // first of level 2.
    const byte *level = transparency_table_level(level_table, 0x1FFF); // level 1
    EXPECT_EQ(level, level_table + 1024);
    // The arguments are level, source, destination. Components 1, 2 and 3 become 2, 3 and 4, and
    // the destination's top bit, which belongs to no 555 component, is dropped.
    EXPECT_EQ(blend_555_pixel(level, 0x7FFF, 0x8000 | 1 << 10 | 2 << 5 | 3), 2 << 10 | 3 << 5 | 4);
    EXPECT_EQ(blend_565_pixel(level, 0, 1 << 11 | 5 << 5 | 3), 2 << 11 | 3 << 6 | 4); // green's top 5 bits: 2 -> 3
    // Each 8-bit component is cut to 5 bits, looked up and shifted back: 0x08 is 1, becomes 2 and
    // returns as 0x10. The top byte of the result is set to 0xFF even though the destination's was
    // 0.
    EXPECT_EQ(blend_32bit_pixel(level, 0, 0x00081018), 0xFF101820u);
    const byte *source_level = transparency_table_level(level_table, 0x2000);
    EXPECT_EQ(blend_32bit_pixel(source_level, 0x00FFFFFF, 0), 0xFFF8F8F8u); // low 3 bits become 0
}

// ---------- stored bitmaps

// An 8-bit sprite, 6 x 3, with gaps at index 0; row 1 has two spans.
content_bitmap eight_bit_sprite()
{
    content_bitmap bitmap;
    bitmap.width = 6;
    bitmap.height = 3;
    bitmap.logical_bit_depth = 8;
    // Row 0 has one span, columns 1 to 3. Row 1 has column 0 and columns 3 to 4, and row 2 is
    // empty. The byte offsets in the corruption test depend on this layout, so change both
    // together.
    bitmap.pixels = {0, 4, 5, 6, 0, 0, 7, 0, 0, 8, 9, 0, 0, 0, 0, 0, 0, 0};
    return bitmap;
}

// A 16-bit sprite with 4-bit transparency: 15 is the gap, anything else is stored.
content_bitmap four_bit_sprite()
{
    content_bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 2;
    bitmap.flags = _4bit_transparency_encoded_flag;
    bitmap.logical_bit_depth = 16;
    // The gaps here carry indexes of their own, such as 0x0F01, to show where an encoding loses
    // them. 0x0E08 is nearly transparent but still a stored pixel.
    const uint16_t pixels[] = {0x0F01, 0x0002, 0x0703, 0x0F04, 0x0005, 0x0F06, 0x0F07, 0x0E08};
    bitmap.pixels.resize(sizeof(pixels));
    memcpy(bitmap.pixels.data(), pixels, sizeof(pixels));
    return bitmap;
}

// Keeps the bytes and the record together because the record's row addresses point into the bytes.
// Moving the struct is harmless to them, since a moved vector keeps its buffer.
struct unpacked {
    std::vector<byte> bytes; // exactly the stored bytes, so that ASan sees any read beyond them
    bitmap_pointer bitmap;
};

unpacked unpack(const std::vector<byte> &stored, size_t size)
{
    // Works on a copy, as unpacking swaps the bytes where they lie and callers compare with the
    // original afterwards. size may be smaller than stored, to cut a bitmap short, but must not be
    // larger.
    unpacked result{std::vector<byte>(stored.begin(), stored.begin() + long(size)), nullptr};
    result.bitmap.reset(unpack_stored_bitmap(result.bytes.data(), int32_t(size)));
    return result;
}

// What a loaded bitmap draws: the native pixel (or 0 in a gap) of every column of every row.
std::vector<uint16_t> expanded_pixels(const bitmap_data *bitmap)
{
    std::vector<uint16_t> result;
    size_t pixel_size = size_t(1) << bitmap->pixel_upshift;
    for (int16_t y = 0; y < bitmap->height; ++y) {
        // Starts the row as all gaps. For 16-bit pixels that is 0x0F00, transparency 15 with index
        // 0; for 8-bit pixels it is index 0.
        std::vector<uint16_t> row(size_t(bitmap->width), bitmap->pixel_upshift ? 0x0F00 : 0);
        const byte *start = bitmap->row_addresses[y];
        if (bitmap->flags & _1bit_transparency_encoded_flag) {
            span_header header;
            memcpy(&header, start, 4);
            // The pixels start behind the last span and are packed without gaps, so this pointer
            // runs on from one span to the next while x jumps to each span's start.
            const byte *pixel = start + 4 + 4 * header.span_count;
            for (int i = 0; i < header.span_count; ++i) {
                encoded_span span;
                memcpy(&span, start + 4 + 4 * i, 4);
                for (int16_t x = span.start; x < span.end; ++x, pixel += pixel_size) {
                    // An 8-bit pixel overwrites only the low byte of the entry, so the entry is
                    // cleared first.
                    row[size_t(x)] = 0;
                    memcpy(&row[size_t(x)], pixel, pixel_size);
                }
            }
        } else {
            for (int16_t x = 0; x < bitmap->width; ++x) {
                row[size_t(x)] = 0;
                memcpy(&row[size_t(x)], start + x * pixel_size, pixel_size);
            }
        }
        result.insert(result.end(), row.begin(), row.end());
    }
    return result;
}

std::vector<uint16_t> content_pixels(const content_bitmap &bitmap)
{
    std::vector<uint16_t> result;
    if (bitmap.logical_bit_depth == 8) {
        // Widens each index to 16 bits, so that both depths can be compared with what
        // expanded_pixels returns.
        result.assign(bitmap.pixels.begin(), bitmap.pixels.end());
    } else {
        result.resize(bitmap.pixels.size() / 2);
        memcpy(result.data(), bitmap.pixels.data(), bitmap.pixels.size());
    }
    return result;
}

TEST(stored_bitmaps, swap_to_native_and_back_to_the_same_bytes)
{
    const struct {
        const char *what;
        content_bitmap source;
        bool run_length;
        int16_t bytes_per_row;
    } cases[] = {
        {"8-bit run-length", eight_bit_sprite(), true, 0},
        {"16-bit 4-bit transparency run-length", four_bit_sprite(), true, 0},
        {"8-bit fixed rows", eight_bit_sprite(), false, 8},
        {"16-bit fixed rows", four_bit_sprite(), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // bytes_per_row matters for fixed rows only. The 8 given for the sprite of width 6 leaves
        // two bytes of padding in each row, which must survive the round trip too.
        std::vector<byte> stored = c.run_length ? stored_run_length_bitmap(c.source)
                                                : stored_fixed_bitmap(c.source, c.bytes_per_row);
        unpacked loaded = unpack(stored, stored.size());
        ASSERT_TRUE(loaded.bitmap);
        bitmap_data *bitmap = loaded.bitmap.get();
        EXPECT_EQ(bitmap->width, c.source.width);
        EXPECT_EQ(bitmap->height, c.source.height);
        EXPECT_EQ((bitmap->flags & _1bit_transparency_encoded_flag) != 0, c.run_length);
        // The pixels are used in place: the first row lies in the loaded bytes, directly behind
        // the stored header.
        EXPECT_EQ(bitmap->row_addresses[0], loaded.bytes.data() + sizeof_bitmap(bitmap->height, bitmap->flags));
        std::vector<uint16_t> expected = content_pixels(c.source);
        // A run-length row stores nothing for a gap, so 0x0F01 reads back as 0x0F00. Fixed rows
        // store every pixel and keep the index.
        if (c.source.flags & _4bit_transparency_encoded_flag) {
            // Gaps of a run-length row read back as fully transparent pixels of index 0.
            for (uint16_t &pixel : expected)
                if (c.run_length && (pixel >> 8) == 15) pixel = 0x0F00;
        }
        EXPECT_EQ(expanded_pixels(bitmap), expected);

        int64_t pixel_bytes = int64_t(loaded.bytes.size()) - sizeof_bitmap(bitmap->height, bitmap->flags);
        // Undoes the loading in two parts: the pixels, guided by the native record, and then the
        // stored header at the front of the buffer. Both are needed before the buffer can equal
        // the stored bytes again.
        ASSERT_TRUE(byte_swap_bitmap_pixels(bitmap, pixel_bytes, _byte_swap_to_stored));
        byte_swap_bitmap(reinterpret_cast<stored_bitmap_data *>(loaded.bytes.data()));
        EXPECT_EQ(loaded.bytes, stored);
    }
}

TEST(stored_bitmaps, corrupt_bitmaps_are_refused_without_a_read_outside)
{
    std::vector<byte> sprite = stored_run_length_bitmap(eight_bit_sprite());
    const size_t rows = size_t(sizeof_bitmap(3, 0)); // the first row's span header
    // Takes the vector by value, so each case damages its own copy and the sprite stays whole. The
    // value is written high byte first, the order of the stored form.
    auto big_endian = [](std::vector<byte> bytes, size_t offset, int16_t value) {
        bytes[offset] = byte(uint16_t(value) >> 8);
        bytes[offset + 1] = byte(value);
        return bytes;
    };
    // Row 0: 4 + 4 + 3 pixels, padded to 12; row 1 begins at rows + 12 with two spans.
    const size_t row_1 = rows + 12;
    // Each case breaks one rule. From a row's start, the span count is at 0, the pixel count at 2,
    // and the first span's start and end at 4 and 6. In row 0 an end of 7 passes the width of 6,
    // an end of 1 makes the span [1, 4) empty, and a pixel count of 2 contradicts its 3 pixels.
    // Setting the second span of row 1 to start at 0 puts it over the first, which is [0, 1).
    const struct {
        const char *what;
        std::vector<byte> stored;
        size_t size;
    } cases[] = {
        {"encoding 18", big_endian(sprite, 16, 18), sprite.size()},
        {"negative encoding", big_endian(sprite, 16, -1), sprite.size()},
        {"negative span count", big_endian(sprite, rows, -1), sprite.size()},
        {"span count past the rows", big_endian(sprite, rows, 3000), sprite.size()},
        {"span past the width", big_endian(sprite, rows + 6, 7), sprite.size()},
        {"spans overlapping", big_endian(sprite, row_1 + 8, 0), sprite.size()},
        {"span ending where it starts", big_endian(sprite, rows + 6, 1), sprite.size()},
        {"pixel count above the width", big_endian(sprite, rows + 2, 7), sprite.size()},
        {"pixel count other than the spans hold", big_endian(sprite, rows + 2, 2), sprite.size()},
        {"a row one byte past the end", sprite, sprite.size() - 1},
        {"a header cut short", sprite, 20},
        {"negative height", big_endian(sprite, 2, -3), sprite.size()},
        {"depth against upshift", big_endian(sprite, 8, 16), sprite.size()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(unpack(c.stored, c.size).bitmap);
    }
    // The untouched sprite loads, which shows that the refusals above come from the single change
    // in each case.
    EXPECT_TRUE(unpack(sprite, sprite.size()).bitmap);

    std::vector<byte> fixed = stored_fixed_bitmap(four_bit_sprite());
    EXPECT_TRUE(unpack(fixed, fixed.size()).bitmap);
    // Four 16-bit pixels need 8 bytes, one more than the 7 written here.
    EXPECT_FALSE(unpack(big_endian(fixed, 4, 7), fixed.size()).bitmap) << "rows narrower than the width";
    EXPECT_FALSE(unpack(fixed, fixed.size() - 1).bitmap) << "the last row past the end";
    EXPECT_FALSE(unpack(big_endian(fixed, 16, _8bit_encoding), fixed.size()).bitmap) << "encoding against depth";
}

TEST(stored_bitmaps, colour_tables_and_run_length_rows_from_the_writer)
{
    color_table colors = {};
    colors.color_count = 2;
    colors.seed = 0x01020304;
    colors.colors[1] = {0x1122, 0x3344, 0x5566, 0x0002};
    std::vector<byte> stored = stored_color_table(colors);
    ASSERT_EQ(stored.size(), 2080u);
    // The stored form is big-endian: the count, 2, and then the seed, four bytes each.
    const byte expected_start[] = {0, 0, 0, 2, 1, 2, 3, 4};
    EXPECT_EQ(memcmp(stored.data(), expected_start, 8), 0);
    const byte expected_colour[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0x02};
    // Skips the 32-byte header and the 8 bytes of entry 0 to reach entry 1.
    EXPECT_EQ(memcmp(stored.data() + 32 + 8, expected_colour, 8), 0);
    color_table back;
    memcpy(&back, stored.data(), sizeof(back));
    byte_swap_color_table(&back);
    // Compares the whole record, so the entries beyond color_count have to come back as zeros as
    // well.
    EXPECT_EQ(memcmp(&back, &colors, sizeof(back)), 0);

    const byte row_pixels[] = {0, 0, 3, 0};
    std::vector<byte> row = encode_run_length_row(row_pixels, 4, 0);
    const std::vector<byte> expected_row = {1, 0, 1, 0, 2, 0, 3, 0, 3, 0};
    EXPECT_EQ(row, expected_row); // native: one span [2, 3), one pixel, padded
}

// ---------- BMP files

bitmap_pointer patterned_bitmap(int16_t width, int16_t height, int16_t encoding, int16_t bytes_per_row = 0)
{
    // The pattern fills the padding as well as the pixels, and each row starts 31 higher than the
    // one before, so padding in the file or rows in the wrong order would show. The result is not
    // checked for null, so the sizes and encoding must be ones that new_bitmap accepts.
    bitmap_pointer bitmap(new_bitmap(width, height, bytes_per_row, encoding, 0));
    for (int16_t y = 0; y < height; ++y)
        for (int32_t i = 0; i < bitmap->bytes_per_row; ++i) bitmap->row_addresses[y][i] = byte(y * 31 + i);
    return bitmap;
}

std::vector<byte> row_bytes(const bitmap_data *bitmap, int16_t y)
{
    const byte *row = bitmap->row_addresses[y];
    // Takes the pixels without the padding. The shift gives the right length for pixels of 1, 2 or
    // 4 bytes, which are the sizes used here.
    return std::vector<byte>(row, row + (size_t(bitmap->width) << bitmap->pixel_upshift));
}

TEST(bmp_writer, headers_masks_and_rows_read_back)
{
    test::temporary_working_folder folder;
    // The headers take 54 bytes, and the three masks of a 16-bit file another 12, which makes 66.
    // File rows are padded to a multiple of 4 bytes: 5 pixels of 2 bytes take 12. The bitmap's own
    // padding is left out, so 7 pixels of 4 bytes give 28 although its rows are 40 long.
    const struct {
        int16_t width, height, encoding, bytes_per_row;
        uint32_t file_size, offset, compression;
        uint16_t bit_count;
        uint32_t masks[3];
    } cases[] = {
        {640, 480, _16bit_565_encoding, 0, 614466, 66, 3, 16, {0xF800, 0x7E0, 0x1F}},
        {5, 3, _16bit_555_encoding, 0, 66 + 12 * 3, 66, 3, 16, {0x7C00, 0x3E0, 0x1F}},
        {7, 2, _32bit_encoding, 40, 54 + 28 * 2, 54, 0, 32, {}},
        {3, 4, _8bit_encoding, 0, 54 + 4 * 4, 54, 0, 8, {}}, // no colour table: no palette
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " encoding " << c.encoding);
        bitmap_pointer bitmap = patterned_bitmap(c.width, c.height, c.encoding, c.bytes_per_row);
        ASSERT_TRUE(write_bitmap_to_file_highlevel(bitmap.get(), nullptr, "screenshots", "shot.bmp"));
        std::string bytes = test::read_file("screenshots/shot.bmp");
        test::parsed_bmp bmp = test::parse_bmp(bytes);
        ASSERT_TRUE(bmp.valid);
        EXPECT_EQ(bmp.file_size, c.file_size);
        EXPECT_EQ(bmp.pixel_offset, c.offset);
        EXPECT_EQ(bmp.width, c.width);
        // A negative height marks a BMP whose rows run from top to bottom, so file row y is bitmap
        // row y.
        EXPECT_EQ(bmp.height, -c.height);
        EXPECT_EQ(bmp.bit_count, c.bit_count);
        EXPECT_EQ(bmp.compression, c.compression);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bmp.masks[i], c.masks[i]);
        ASSERT_EQ(bmp.rows.size(), size_t(c.height));
        for (int16_t y = 0; y < c.height; ++y) EXPECT_EQ(bmp.rows[size_t(y)], row_bytes(bitmap.get(), y)) << y;
    }
}

TEST(bmp_writer, palettes_of_eight_bit_bitmaps)
{
    test::temporary_working_folder folder;
    color_table colors = {};
    // The low byte 0x7F in red must be dropped, as a BMP palette keeps 8 bits per component. Red
    // rises and green falls with the index, so a swap of components or entries changes the result.
    for (int i = 0; i < 256; ++i) colors.colors[i] = {uint16_t(i << 8 | 0x7F), uint16_t((255 - i) << 8), 0x4400, 0};
    bitmap_pointer bitmap = patterned_bitmap(3, 2, _8bit_encoding);
    // With 16 colours the pixels of row 1 start at 31, beyond the palette, and must still be
    // written unchanged.
    for (int32_t count : {256, 16}) {
        colors.color_count = count;
        ASSERT_TRUE(write_bitmap_to_file_highlevel(bitmap.get(), &colors, "stained_maps", "map.bmp"));
        test::parsed_bmp bmp = test::parse_bmp(test::read_file("stained_maps/map.bmp"));
        ASSERT_TRUE(bmp.valid) << count;
        EXPECT_EQ(bmp.pixel_offset, uint32_t(54 + 4 * count));
        EXPECT_EQ(bmp.colors_used, uint32_t(count));
        ASSERT_EQ(bmp.palette.size(), size_t(4 * count));
        // A BMP palette entry is ordered blue, green, red, zero: 0x44, then 255 - 5 = 250, then 5.
        const uint8_t entry_5[] = {0x44, 250, 5, 0};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bmp.palette[5 * 4 + size_t(i)], entry_5[i]);
        EXPECT_EQ(bmp.rows[1], row_bytes(bitmap.get(), 1));
    }
}

TEST(bmp_writer, refuses_other_encodings_and_leaves_no_partial_file)
{
    test::temporary_working_folder folder;
    byte pixels[16];
    bitmap_data texture;
    initialize_bitmap_data_lite(&texture, pixels, 2, 2, 0, _32bit_argb_8888_texture_encoding);
    EXPECT_FALSE(write_bitmap_to_file_highlevel(&texture, nullptr, "screenshots", "texture.bmp"));
    EXPECT_FALSE(test::file_exists("screenshots/texture.bmp"));

    // A file-size limit below the image makes the pixel write fail part way.
    test::child_result result = test::run_in_child([] {
        // Writing past the size limit raises this signal, which ends the process by default.
        // Ignored, it lets the write return an error that the writer has to handle. The signal
        // setting and the limit apply to a whole process, hence the child.
        signal(SIGXFSZ, SIG_IGN);
        // The headers fit in 4096 bytes but the 614400 bytes of pixels do not, so the file exists
        // already when the write fails and has to be removed.
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        bitmap_pointer bitmap = patterned_bitmap(640, 480, _16bit_565_encoding);
        bool written = write_bitmap_to_file_highlevel(bitmap.get(), nullptr, "screenshots", "big.bmp");
        // The child reports through its exit status: 0 only if the call failed and the file is
        // gone.
        _exit(!written && !test::file_exists("screenshots/big.bmp") ? 0 : 1);
    });
    // A child ended by a signal has no exit status to trust, so a normal exit is required as well
    // as status 0.
    EXPECT_TRUE(result.exited && result.exit_status == 0) << result.output;
}

} // namespace
} // namespace vesk
