// overhead_map_pieces_test.cpp: the overhead map's sizes, colour slots, explored window, icons, coordinates, fades,
// blip order and sketch queue, each on small fixtures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/bitmaps.h"
#include "interface/overhead_map.h"

namespace vesk {
namespace {

TEST(overhead_map_pieces, window_size_and_fitted_scale)
{
    // Windows are square and grow in steps of 128 from 128 to 512. The last row sits just past the
    // first: 800 x 600 still gives 128, while 801 x 641 already gives 256.
    struct {
        int16_t w, h, window_w, window_h;
    } windows[] = {{800, 600, 128, 128}, {1280, 1024, 256, 256}, {1680, 1400, 384, 384}, {1920, 1440, 512, 512},
        {801, 641, 256, 256}};
    for (auto &c : windows) {
        point2d size = overhead_map_window_size(c.w, c.h);
        EXPECT_EQ(size.x, c.window_w) << c.w;
        EXPECT_EQ(size.y, c.window_h) << c.h;
    }
    // 154 pixels across at 1024 x 768 for a 256-pixel picture.
    EXPECT_EQ(int(256 * overhead_map_fitted_scale(1024, 768, 256, 256)), 154);
    // The tighter axis wins.
    EXPECT_FLOAT_EQ(overhead_map_fitted_scale(2048, 768, 256, 256), 154.0f / 256.0f);

    // Room is the pixels free on each axis, passed here as the same value for both. A 256-pixel
    // picture in 512 pixels of room can grow to 512 / 256 = 2 at most, so 4 comes down to 2. With
    // 64 pixels the room alone would give 0.25, but the floor of 0.5 wins over the room, so the
    // map may be larger than the space it was given.
    struct {
        float scale;
        int32_t room;
        float expected;
    } clamps[] = {{0.3f, 1000, 0.5f}, {1.0f, 1000, 1.0f}, {4.0f, 512, 2.0f}, {1.0f, 64, 0.5f}};
    for (auto &c : clamps) EXPECT_FLOAT_EQ(clamp_overhead_map_scale(c.scale, c.room, c.room, 256, 256), c.expected);
    // Stable: clamping the clamped scale gives it back.
    EXPECT_FLOAT_EQ(clamp_overhead_map_scale(clamp_overhead_map_scale(0.3f, 64, 64, 256, 256), 64, 64, 256, 256), 0.5f);
}

TEST(overhead_map_pieces, pictures_refused_and_sizes)
{
    // Fills in just the header fields a case is about and leaves the rest zero, so no pixel memory
    // stands behind these bitmaps and the check has to decide from the header.
    auto picture = [](int16_t w, int16_t h, int16_t flags, int16_t encoding, int16_t bytes_per_row) {
        bitmap_data b{};
        b.width = w, b.height = h, b.flags = flags, b.encoding = encoding, b.bytes_per_row = bytes_per_row;
        return b;
    };
    // A null error means the picture is accepted. Each refused row breaks one rule and keeps its
    // other fields consistent: 4096 is still allowed and 4097 is not, on either axis; the 16-bit
    // row has the 512 bytes per row that 256 pixels need, so its encoding is what fails; 128 bytes
    // per row is too short for 256 pixels. The size rows expect their own message, so a picture
    // that is too large must not be reported as a wrong format.
    struct {
        bitmap_data bitmap;
        const char *error;
    } cases[] = {
        {picture(256, 256, 0, _8bit_encoding, 256), nullptr},
        {picture(4096, 4096, 0, _8bit_encoding, 4096), nullptr},
        {picture(256, 4097, 0, _8bit_encoding, 256), "overhead map dimensions exceed 4096x4096"},
        {picture(4097, 16, 0, _8bit_encoding, 4097), "overhead map dimensions exceed 4096x4096"},
        {picture(256, 256, _1bit_transparency_encoded_flag, _8bit_encoding, 256),
            "incorrect bitmap format for overhead map"},
        {picture(256, 256, _no_row_address_table_flag, _8bit_encoding, 256),
            "incorrect bitmap format for overhead map"},
        {picture(256, 256, 0, _16bit_555_encoding, 512), "incorrect bitmap format for overhead map"},
        {picture(256, 256, 0, _8bit_encoding, 128), "incorrect bitmap format for overhead map"},
        {picture(0, 256, 0, _8bit_encoding, 0), "incorrect bitmap format for overhead map"},
    };
    for (auto &c : cases) {
        char text[128];
        const char *error = check_overhead_map_picture(&c.bitmap, text, sizeof text);
        if (c.error) {
            ASSERT_NE(error, nullptr) << c.error;
            EXPECT_STREQ(error, c.error);
        } else {
            EXPECT_EQ(error, nullptr) << error;
        }
    }
    char text[128];
    EXPECT_STREQ(check_overhead_map_picture(nullptr, text, sizeof text), "bitmap not found in overhead map collection");

    // The working image shrinks to the window only when the map is limited and also scrolls, and
    // then each axis is capped separately: a 100 x 1024 picture in a 256 x 256 window becomes 100
    // x 256. A limited map that does not scroll keeps its full size, as does an unlimited one.
    struct {
        int16_t w, h;
        bool limited, doesnt_scroll;
        int16_t expected_w, expected_h;
    } sizes[] = {{1024, 1024, true, false, 256, 256}, {100, 1024, true, false, 100, 256},
        {1024, 1024, true, true, 1024, 1024}, {1024, 512, false, false, 1024, 512}};
    for (auto &c : sizes) {
        point2d size = overhead_map_working_size(c.w, c.h, c.limited, c.doesnt_scroll, {256, 256});
        EXPECT_EQ(size.x, c.expected_w);
        EXPECT_EQ(size.y, c.expected_h);
    }
    // Sketch coordinates are single bytes, so when the sketch must cover the whole picture, one
    // step stands for enough pixels to keep the far edge within a byte. The division rounds up:
    // 1024 / 256 gives 4, 257 gives 2 and 200 gives 1. Without covering, a step stays one pixel
    // whatever the size.
    struct {
        int16_t w, h;
        bool covering;
        int16_t gx, gy;
    } granularities[] = {{1024, 200, true, 4, 1}, {257, 256, true, 2, 1}, {1024, 1024, false, 1, 1}};
    for (auto &c : granularities) {
        point2d g = overhead_map_sketch_granularity(c.w, c.h, c.covering);
        EXPECT_EQ(g.x, c.gx) << c.w;
        EXPECT_EQ(g.y, c.gy) << c.h;
    }
}

TEST(overhead_map_pieces, colours_pack_and_read_back)
{
    // The colours chosen have channels either full or empty, so each packed value shows the
    // channel masks directly: yellow in 555 is 0x7C00 + 0x03E0 = 0x7FE0, and in 565 it is 0xF800 +
    // 0x07E0 = 0xFFE0.
    struct {
        int16_t encoding;
        int16_t slot;
        uint32_t packed;
    } cases[] = {
        {_16bit_555_encoding, _observer_color_index, 0x7FE0},
        {_16bit_555_encoding, _sketch_color_index, 0x7C00},
        {_16bit_555_encoding, _friendly_unit_color_index, 0x03E0},
        {_16bit_565_encoding, _observer_color_index, 0xFFE0},
        {_16bit_565_encoding, _sketch_color_index, 0xF800},
        {_16bit_565_encoding, _friendly_unit_color_index, 0x07E0},
        {_32bit_encoding, _observer_color_index, 0xFFFF00},
        {_32bit_encoding, _sketch_color_index, 0xFF0000},
        {_32bit_encoding, _friendly_unit_color_index, 0x00FF00},
        {_32bit_encoding, _neutral_unit_color_index, 0x0000FF},
    };
    for (auto &c : cases) {
        rgb_color color = overhead_map_slot_color(c.slot);
        uint32_t packed = pack_overhead_map_color(color, c.encoding);
        EXPECT_EQ(packed, c.packed) << c.encoding << " " << c.slot;
        // Packing to 16 bits drops the low bits of each 16-bit channel, so the round trip is
        // compared on the top five bits, which every encoding here keeps.
        rgb_color back = shaded_color_to_rgb_color(packed, c.encoding);
        EXPECT_EQ(back.red >> 11, color.red >> 11);
        EXPECT_EQ(back.blue >> 11, color.blue >> 11);
        // 565 reads green back through its top five bits.
        EXPECT_EQ(back.green >> 11, color.green >> 11);
    }
    // A team past the two fallback colours takes the neutral unit colour.
    EXPECT_EQ(overhead_map_slot_color(7).blue, 65535);
    EXPECT_EQ(overhead_map_slot_color(7).red, 0);
}

// A dark palette: entries 1..3 almost black, the rest bright; the least-used entries are dark ones close to entry 0.
struct dark_fixture {
    rgb_color palette[256];
    std::vector<byte> pixels;
    dark_fixture()
    {
        // Dark entries climb by 16 per index and stay at 112 or below out of 65535. The bright
        // ones differ from each other in blue by their index, so no two palette entries are equal
        // and a nearest-colour search has one answer.
        for (int i = 0; i < 256; i++)
            palette[i] = {uint16_t(i < 8 ? i * 16 : 40000), uint16_t(i < 8 ? i * 16 : 40000),
                uint16_t(i < 8 ? i * 16 : 40000 + i), 0};
        palette[0] = {0, 0, 0, 0};
        // Every dark entry appears once, every bright one many times: the dark ones are freed first.
        for (int i = 1; i < 8; i++) pixels.push_back(byte(i));
        // Ten pixels for each bright entry against one for each dark entry makes the usage counts
        // decide the order. Entry 0 gets no pixel at all. The seven dark pixels come first in the
        // vector, and the test relies on finding them at positions 0 to 6.
        for (int i = 8; i < 256; i++)
            for (int k = 0; k < 10; k++) pixels.push_back(byte(i));
    }
};

TEST(overhead_map_pieces, freed_slots_never_turn_pixels_transparent_or_into_slots)
{
    // Slots are palette entries taken from the picture so that the map's own colours can be drawn
    // with them. Pixels that used a taken entry must move to another one, but never to 0, which
    // shows as transparent, and never to another slot, which would change colour with that slot.
    dark_fixture f;
    byte slots[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    choose_overhead_map_color_slots(f.pixels.data(), int32_t(f.pixels.size()), f.palette, 6, slots);
    // The least used, lowest first: entries 1..6.
    for (int i = 0; i < 6; i++) EXPECT_EQ(slots[i], i + 1);
    // Six slots were asked for; the remaining places in the array are marked 255 rather than left
    // unset.
    for (int i = 6; i < MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS; i++) EXPECT_EQ(slots[i], 255);
    for (byte p : f.pixels) {
        EXPECT_NE(p, 0);
        for (int i = 0; i < 6; i++) EXPECT_NE(p, slots[i]);
    }
    // Each freed dark pixel went to the one dark entry left.
    for (int i = 0; i < 7; i++) EXPECT_EQ(f.pixels[size_t(i)], 7);
    for (int i = 0; i < 6; i++) EXPECT_EQ(f.palette[slots[i]].red, 0);

    // A second start on the changed picture and palette frees the same slots.
    byte again[MAXIMUM_NUMBER_OF_OVERHEAD_MAP_COLORS];
    // After the first run entries 1 to 6 have no pixels left, while entry 7 has gathered seven, so
    // the same six are again the least used. Entry 0 is just as unused and still must not be
    // picked. Without this stability, setting the map up again on the same collection would move
    // the slots.
    choose_overhead_map_color_slots(f.pixels.data(), int32_t(f.pixels.size()), f.palette, 6, again);
    EXPECT_EQ(memcmp(slots, again, sizeof slots), 0);

    rgb_color colors[6];
    for (int16_t i = 0; i < 6; i++) colors[i] = overhead_map_slot_color(i);
    uint32_t table[256];
    // The table turns a palette index into a screen pixel: index 0 stays 0, the slot indices take
    // the colours passed in, and other indices such as 200 take their palette colour in the target
    // encoding.
    fill_overhead_map_shading_table(f.palette, 6, slots, colors, _16bit_565_encoding, table);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[slots[_sketch_color_index]], 0xF800u);
    EXPECT_EQ(table[slots[_friendly_unit_color_index]], 0x07E0u);
    EXPECT_EQ(table[200], pack_overhead_map_color(f.palette[200], _16bit_565_encoding));
}

// Bounds are inclusive at both ends, so a minimum above its maximum, as in {1, 0, 1, 0}, describes
// an area with no cells.
struct explored_cells {
    int32_t min_x, max_x, min_y, max_y;
};
bool cell_explored(int32_t x, int32_t y, void *context)
{
    // The context comes back untyped, so the pointer handed to the window builder must be an
    // explored_cells that lives through the call.
    auto *e = static_cast<explored_cells *>(context);
    return x >= e->min_x && x <= e->max_x && y >= e->min_y && y <= e->max_y;
}

// Picture pixels are all 9 and window pixels start at 77, so a window pixel is 9 if copied, 0 if
// blanked and 77 if the builder missed it. The vectors must stay declared before the images:
// members are initialised in declaration order, and the images keep pointers into the vectors'
// storage. Copying the struct would leave the new images pointing at the old vectors.
struct window_fixture {
    std::vector<byte> picture_pixels = std::vector<byte>(64 * 64, 9);
    std::vector<byte> window_pixels = std::vector<byte>(32 * 32, 77);
    overhead_map_image picture{picture_pixels.data(), 64, 64, 64};
    overhead_map_image window{window_pixels.data(), 32, 32, 32};
    byte at(int x, int y) const { return window_pixels[size_t(y * 32 + x)]; }
};

TEST(overhead_map_pieces, explored_window)
{
    {
        window_fixture f;
        // With 64 pixels for 16 cells, a cell is 4 pixels. The centre cell 8 lies at pixel 32 on
        // both axes, and taking off half the 32-pixel window gives the offset 16. The offset is
        // set even though nothing is explored and the whole window is blank.
        explored_cells none{1, 0, 1, 0};
        point2d offset, visual;
        build_limited_overhead_map_window(f.picture, f.window, 16, 16, {8, 8}, cell_explored, &none, &offset, &visual);
        for (byte p : f.window_pixels) ASSERT_EQ(p, 0);
        EXPECT_EQ(offset.x, 16);
        EXPECT_EQ(offset.y, 16);
    }
    {
        // Everything explored: the picture shows with the corners cut 4, 2, 1, 1 from each end.
        window_fixture f;
        explored_cells all{0, 15, 0, 15};
        point2d offset, visual;
        build_limited_overhead_map_window(f.picture, f.window, 16, 16, {8, 8}, cell_explored, &all, &offset, &visual);
        // Rows 0 to 3 and 31 to 28 mirror each other, and the first rows without a cut, 4 and 27,
        // are listed to show where the rounding stops.
        struct {
            int row, cut;
        } cuts[] = {{0, 4}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {31, 4}, {30, 2}, {29, 1}, {28, 1}, {27, 0}};
        for (auto &c : cuts) {
            // A row with no cut has no blank pixel to look at; column -1 would read the last pixel
            // of the row above instead.
            if (c.cut) {
                EXPECT_EQ(f.at(c.cut - 1, c.row), 0) << c.row;
            }
            EXPECT_EQ(f.at(c.cut, c.row), 9) << c.row;
            if (c.cut) {
                EXPECT_EQ(f.at(31 - (c.cut - 1), c.row), 0) << c.row;
            }
            EXPECT_EQ(f.at(31 - c.cut, c.row), 9) << c.row;
        }
        EXPECT_EQ(visual.x, 0);
        EXPECT_EQ(visual.y, 0);
    }
    {
        // One explored block off to a side: the visual offset centres it. Cells 8..11 in x are columns 16..31 of the
        // picture (x runs backwards), so window columns 0..15; cells 8..9 in y are rows 32..39, window rows 16..23.
        window_fixture f;
        explored_cells block{8, 11, 8, 9};
        point2d offset, visual;
        build_limited_overhead_map_window(f.picture, f.window, 16, 16, {8, 8}, cell_explored, &block, &offset, &visual);
        EXPECT_EQ(f.at(5, 20), 9);
        EXPECT_EQ(f.at(20, 20), 0);
        // The extent is last minus first, not a count of pixels: columns 0 to 15 give 15, so x is
        // 17 / 2 = 8, and rows 16 to 23 give 7, so y is 25 / 2 - 16 = -4. A negative value moves
        // the picture up.
        EXPECT_EQ(visual.x, (32 - 15) / 2 - 0);
        EXPECT_EQ(visual.y, (32 - 7) / 2 - 16);
    }
    {
        // The window is clamped at the picture's edges.
        struct {
            // The offset may run from 0 to 64 - 32 = 32. Centre cell 0 is picture column 64, since
            // x runs backwards, so the left edge wants 48 and is held at 32, while the top wants
            // -16 and is held at 0. Centre cell 16 gives the opposite pair. Cells 1 and 15 want 44
            // or -12 and are clamped too.
            point2d center;
            int16_t left, top;
        } edges[] = {{{0, 0}, 32, 0}, {{16, 16}, 0, 32}, {{15, 15}, 0, 32}, {{1, 1}, 32, 0}};
        for (auto &c : edges) {
            window_fixture f;
            explored_cells all{0, 15, 0, 15};
            point2d offset, visual;
            build_limited_overhead_map_window(f.picture, f.window, 16, 16, c.center, cell_explored, &all, &offset,
                &visual);
            EXPECT_EQ(offset.x, c.left) << c.center.x;
            EXPECT_EQ(offset.y, c.top) << c.center.y;
        }
    }
}

TEST(overhead_map_pieces, flag_icons_alternate_and_clip)
{
    std::vector<byte> pixels(16 * 16, 0);
    overhead_map_image image{pixels.data(), 16, 16, 16};
    // The icon is 6 x 6 and reaches from 3 pixels before the given point to 2 after it, so at (8,
    // 8) it fills 5 to 10, and its hole falls on 7 and 8. The inverted form draws just the bits
    // the normal one leaves out, which is why (5, 5) stays 0 and the hole is filled.
    draw_overhead_map_flag_icon(image, 8, 8, 0, 5, false);
    // Banner: a square with a 2 x 2 hole in rows 2..3, columns 2..3.
    EXPECT_EQ(pixels[5 * 16 + 5], 5);
    EXPECT_EQ(pixels[7 * 16 + 7], 0);
    EXPECT_EQ(pixels[10 * 16 + 10], 5);
    std::fill(pixels.begin(), pixels.end(), 0);
    draw_overhead_map_flag_icon(image, 8, 8, 0, 5, true);
    EXPECT_EQ(pixels[5 * 16 + 5], 0);
    EXPECT_EQ(pixels[7 * 16 + 7], 5);
    EXPECT_EQ(pixels[8 * 16 + 8], 5);
    // Token, inverted: the clear bits of the cross.
    std::fill(pixels.begin(), pixels.end(), 0);
    draw_overhead_map_flag_icon(image, 8, 8, 1, 5, true);
    EXPECT_EQ(pixels[5 * 16 + 5], 0);
    EXPECT_EQ(pixels[5 * 16 + 7], 5);
    // An icon that does not fit whole leaves the image alone.
    std::fill(pixels.begin(), pixels.end(), 0);
    // Each of the first three points pushes the 6 x 6 icon over an edge by one pixel: x = 2 would
    // start at -1, and 14 would end at 16 in a 16-pixel image. Such an icon is dropped whole,
    // while lines are cut at the edge.
    for (point2d p : {point2d{2, 8}, point2d{14, 8}, point2d{8, 14}, point2d{-100, -100}})
        draw_overhead_map_flag_icon(image, p.x, p.y, 0, 5, false);
    for (byte p : pixels) ASSERT_EQ(p, 0);
    // Lines past the image's edges are clipped, the part inside drawn.
    draw_overhead_map_line(image, -10, 3, 300, 3, 4);
    for (int x = 0; x < 16; x++) EXPECT_EQ(pixels[3 * 16 + x], 4);
    EXPECT_EQ(pixels[4 * 16], 0);
}

TEST(overhead_map_pieces, blips_and_sketch_in_the_working_image)
{
    std::vector<byte> pixels(32 * 32, 0);
    overhead_map_image image{pixels.data(), 32, 32, 32};
    auto count = [&](byte color) { return std::count(pixels.begin(), pixels.end(), color); };
    // A blip is a 2 x 2 block with the given point as its upper left pixel, so (4, 6) also covers
    // (5, 7). Its last allowed position in a 32-pixel image is therefore 30, and at 31 the whole
    // blip is skipped instead of being cut.
    draw_overhead_map_blip(image, 4, 6, 3);
    EXPECT_EQ(count(3), 4);
    EXPECT_EQ(pixels[7 * 32 + 5], 3);
    // Past an edge by one pixel: nothing.
    for (point2d p : {point2d{31, 5}, point2d{5, 31}, point2d{-1, 5}}) draw_overhead_map_blip(image, p.x, p.y, 9);
    EXPECT_EQ(count(9), 0);

    // Two strokes: (2,2)-(10,2), an end, (2,8)-(2,12), an end. The ends break the line.
    sketch_point2d points[] = {{2, 2}, {10, 2}, {0, 0}, {2, 8}, {2, 12}, {0, 0}};
    std::fill(pixels.begin(), pixels.end(), 0);
    draw_overhead_map_sketch(image, points, 6, {1, 1}, 1.0f, {0, 0}, 5);
    // Both end points of a stroke are drawn: columns 2 to 10 make 9 pixels and rows 8 to 12 make
    // 5. Pixel (6, 5), checked below, is the middle of the line that would join (10, 2) to (2, 8)
    // if the (0, 0) marker did not break the stroke.
    EXPECT_EQ(count(5), 9 + 5);
    EXPECT_EQ(pixels[2 * 32 + 10], 5);
    EXPECT_EQ(pixels[5 * 32 + 6], 0);
    // Granularity and scale stretch it; the window offset moves it back to where it was drawn.
    std::fill(pixels.begin(), pixels.end(), 0);
    // Point (10, 2) is multiplied by the granularity of 2 and lands on (20, 4). With the window
    // offset (4, 4) in the next drawing, that offset is subtracted afterwards and the same point
    // lands on (16, 0).
    draw_overhead_map_sketch(image, points, 3, {2, 2}, 1.0f, {0, 0}, 5);
    EXPECT_EQ(pixels[4 * 32 + 20], 5);
    std::fill(pixels.begin(), pixels.end(), 0);
    draw_overhead_map_sketch(image, points, 3, {2, 2}, 1.0f, {4, 4}, 5);
    EXPECT_EQ(pixels[0 * 32 + 16], 5);
    EXPECT_EQ(pixels[4 * 32 + 20], 0);
    // Byte points far past a small window are clipped.
    sketch_point2d far[] = {{250, 250}, {1, 250}, {250, 5}, {1, 5}};
    std::fill(pixels.begin(), pixels.end(), 0);
    draw_overhead_map_sketch(image, far, 4, {1, 1}, 1.0f, {0, 0}, 5);
    // Of the three segments only the last, along row 5 from column 250 to 1, crosses the 32 x 32
    // image. It leaves columns 1 to 31, which is 31 pixels. The first lies on row 250, and the
    // slanted one passes far beyond the lower right corner.
    EXPECT_EQ(count(5), 31);
    EXPECT_EQ(pixels[5 * 32 + 31], 5);
}

TEST(overhead_map_pieces, a_fully_known_picture_copies_whole_rows_and_no_padding)
{
    // Rows of 5 pixels padded to 8 bytes each side, and unpadded; the padding of the image keeps its bytes.
    struct {
        int16_t picture_row, image_row;
    } cases[] = {{8, 8}, {5, 5}, {8, 5}, {5, 8}};
    // When both rows are equally long, copying everything in one block is tempting, but with rows
    // of 8 it would also overwrite the three padding bytes. That is why {8, 8} is listed beside
    // the unpadded {5, 5}. Each source byte holds its own index, so a row read at the wrong stride
    // shows up as a wrong value.
    for (auto &c : cases) {
        std::vector<byte> source(size_t(c.picture_row) * 4), destination(size_t(c.image_row) * 4, 0xEE);
        for (size_t i = 0; i < source.size(); i++) source[i] = byte(i);
        overhead_map_image picture{source.data(), 5, 4, c.picture_row}, image{destination.data(), 5, 4, c.image_row};
        copy_overhead_map_picture(picture, image);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < c.image_row; x++) {
                byte expected = x < 5 ? byte(y * c.picture_row + x) : byte(0xEE);
                EXPECT_EQ(destination[size_t(y * c.image_row + x)], expected) << c.picture_row << c.image_row;
            }
        }
    }
}

TEST(overhead_map_pieces, flag_slots_clicks_and_drags)
{
    // The local team is 1. A plain flag takes slot 4 for its own team, 5 for another team and 2
    // without an owner. A numbered flag ignores its owner: it stays 2 until captured and then
    // counts as the local team's. Team colours use 4 plus the team, so owner 2 gives 6, and the
    // captured flag with owner 0 gives 4 + 1 = 5.
    struct {
        bool numbered;
        int16_t owner;
        bool captured;
        bool team_colors;
        int16_t slot;
    } flags[] = {{false, 1, false, false, 4}, {false, 2, false, false, 5}, {false, NONE, false, false, 2},
        {true, 2, false, false, 2}, {true, 2, true, false, 4}, {false, 2, false, true, 6}, {true, 0, true, true, 5}};
    for (auto &c : flags)
        EXPECT_EQ(overhead_map_flag_slot(c.numbered, c.owner, c.captured, 1, c.team_colors), c.slot)
            << c.numbered << c.owner << c.captured << c.team_colors;

    // A limited map's window: explored only in its left half.
    std::vector<byte> pixels(16 * 16, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) pixels[size_t(y * 16 + x)] = 9;
    overhead_map_image image{pixels.data(), 16, 16, 16};
    // The map's corner is at (100, 50), and the point is the pointer's distance from it divided by
    // the scale. Pointer 112 gives column 12, unexplored and so refused on a limited map, but at
    // scale 2 it gives column 6, which is explored. The point is written even when the answer is
    // false, as -1 and 40 show, so a caller must test the result before using it.
    struct {
        point2d pointer;
        float scale;
        bool limited, valid;
        int16_t x, y;
    } clicks[] = {{{103, 52}, 1.0f, true, true, 3, 2}, {{112, 52}, 1.0f, true, false, 12, 2},
        {{112, 52}, 1.0f, false, true, 12, 2}, {{112, 52}, 2.0f, true, true, 6, 1},
        {{99, 52}, 1.0f, true, false, -1, 2}, {{140, 52}, 1.0f, true, false, 40, 2}};
    for (auto &c : clicks) {
        point2d point{};
        EXPECT_EQ(is_valid_overhead_map_point(c.pointer, {100, 50}, c.scale, c.limited, image, &point), c.valid)
            << c.pointer.x;
        EXPECT_EQ(point.x, c.x) << c.pointer.x;
        EXPECT_EQ(point.y, c.y) << c.pointer.x;
    }

    // Dragging from the top edge down enlarges; above the top nothing.
    float scale = 0;
    // The scale is the first value plus a half, divided by the second plus a half: 40.5 / 0.5 =
    // 81. The halves keep a drag that began at 0 from dividing by zero.
    EXPECT_TRUE(overhead_map_drag_scale(40, 0, &scale));
    EXPECT_FLOAT_EQ(scale, 81.0f);
    EXPECT_TRUE(overhead_map_drag_scale(20, 39, &scale));
    EXPECT_FLOAT_EQ(scale, 20.5f / 39.5f);
    EXPECT_FALSE(overhead_map_drag_scale(-1, 10, &scale));
    EXPECT_FALSE(overhead_map_drag_scale(10, -1, &scale));
}

TEST(overhead_map_pieces, world_and_click_agree)
{
    // A cell is 512 world units, so the map is 8192 units wide and one of its 256 pixels covers 32
    // units. World x runs against the picture: x = 1 gives 8191 / 32, truncated to 255, while x =
    // 0 gives exactly 256, one past the last column. That point is reported as outside although
    // its coordinates are still filled in.
    const int32_t mesh = 16, image = 256;
    struct {
        world_point2d world;
        int16_t u, v;
        bool inside;
    } cases[] = {{{0, 0}, 256, 0, false}, {{1, 0}, 255, 0, true}, {{512 * mesh - 1, 0}, 0, 0, true},
        {{512 * mesh / 2, 512 * mesh / 2}, 128, 128, true}};
    // x = 0 lands on the right edge, the far x edge in column 0.
    for (auto &c : cases) {
        point2d p;
        bool inside = world_to_overhead_point(c.world, mesh, mesh, image, image, {0, 0}, 1.0f, image, image, &p);
        EXPECT_EQ(inside, c.inside) << c.world.x;
        EXPECT_EQ(p.x, c.u) << c.world.x;
        EXPECT_EQ(p.y, c.v) << c.world.y;
    }
    point2d outside;
    EXPECT_FALSE(world_to_overhead_point({-1000, 0}, mesh, mesh, image, image, {0, 0}, 1.0f, image, image, &outside));
    // The pointer at a map corner gives a world point that maps back to that corner.
    point2d origin{700, 5};
    for (point2d pixel : {point2d{0, 0}, point2d{255, 0}, point2d{0, 255}, point2d{255, 255}, point2d{100, 40}}) {
        for (point2d offset : {point2d{0, 0}, point2d{32, 16}}) {
            world_point2d world = overhead_map_click_to_world({int16_t(origin.x + pixel.x),
                                                                  int16_t(origin.y + pixel.y)},
                origin, offset, 1.0f, image, image, mesh, mesh);
            point2d back;
            // The returned flag is not checked here. With offset 32, pixel 255 stands for picture
            // column 287, past the 256 columns, yet the conversion must still lead back to the
            // same pixel and not be clamped on the way.
            world_to_overhead_point(world, mesh, mesh, image, image, offset, 1.0f, image, image, &back);
            EXPECT_EQ(back.x, pixel.x) << pixel.x << "," << pixel.y << " offset " << offset.x;
            EXPECT_EQ(back.y, pixel.y) << pixel.x << "," << pixel.y << " offset " << offset.x;
        }
    }
}

TEST(overhead_map_pieces, camera_arrow_head)
{
    // The tip is the second point. For an arrow from (0, 0) to (10000, 0) the tails sit at 10000 -
    // 2560 = 7440, and 2560 x 0.5773077 = 1477.9 is cut to 1477. Order matters: with a direction
    // (dx, dy), the first tail lies on the (dy, -dx) side. When both points are the same there is
    // no direction, and both tails fall on the point itself.
    struct {
        world_point2d a, b, tail0, tail1;
    } cases[] = {
        // Along x: the tails 2560 back, 2560 x 0.5773077 to each side, truncated.
        {{0, 0}, {10000, 0}, {7440, -1477}, {7440, 1477}},
        {{0, 0}, {0, 5000}, {1477, 2440}, {-1477, 2440}},
        {{100, 100}, {100, 100}, {100, 100}, {100, 100}},
    };
    for (auto &c : cases) {
        world_point2d tails[2];
        overhead_map_arrow_head(c.a, c.b, tails);
        EXPECT_EQ(tails[0].x, c.tail0.x);
        EXPECT_EQ(tails[0].y, c.tail0.y);
        EXPECT_EQ(tails[1].x, c.tail1.x);
        EXPECT_EQ(tails[1].y, c.tail1.y);
    }
}

TEST(overhead_map_pieces, fade_table)
{
    // A fade lasts 15 ticks. The overlay moves 65535 / 15 = 4369 per tick between opaque and
    // invisible, while the map stops at 16384 and so covers a span of 49151. Five ticks into the
    // fade-in the map is at 65535 - 16383 = 49152. The cast after the complement matters, because
    // ~ works on a wider int and gives a negative number. In the two resting states the tick count
    // is ignored.
    struct {
        int16_t state;
        int32_t ticks;
        uint16_t overlay, map;
    } cases[] = {
        {_overhead_map_invisible, 7, 65535, 65535},
        {_overhead_map_becoming_visible, 0, 65535, 65535},
        {_overhead_map_becoming_visible, 5, uint16_t(~(5 * 4369)), uint16_t(~(5 * 49151 / 15))},
        {_overhead_map_becoming_visible, 15, 0, 16384},
        {_overhead_map_visible, 3, 0, 16384},
        {_overhead_map_becoming_transparent, 0, 0, 16384},
        {_overhead_map_becoming_transparent, 9, 9 * 4369, 9 * 49151 / 15 + 16384},
        {_overhead_map_becoming_transparent, 15, 65535, 65535},
    };
    for (auto &c : cases) {
        uint16_t overlay, map;
        overhead_map_fade_transparencies(c.state, c.ticks, &overlay, &map);
        EXPECT_EQ(overlay, c.overlay) << c.state << " " << c.ticks;
        EXPECT_EQ(map, c.map) << c.state << " " << c.ticks;
    }
}

TEST(overhead_map_pieces, fade_reversals)
{
    // Turning round in the middle of a fade sets the tick count to 14 minus the current one, so
    // the picture carries on from about the same strength: 5 becomes 9, and a hide just begun at 0
    // becomes 14 and needs one more tick to be fully shown.
    struct step {
        int16_t show; // 1 show, 0 hide, -1 only ticks
        int32_t ticks;
        int16_t state;
        int32_t expected_ticks;
    };
    struct {
        const char *name;
        std::vector<step> steps;
    } cases[] = {
        {"hiding 5 ticks into the fade-in fades out from 9",
            {{1, 0, _overhead_map_becoming_visible, 0}, {-1, 5, _overhead_map_becoming_visible, 5},
                {0, 0, _overhead_map_becoming_transparent, 9}, {-1, 6, _overhead_map_invisible, 15}}},
        {"a full fade-in, then a hide from shown starts at 0",
            {{1, 0, _overhead_map_becoming_visible, 0}, {-1, 15, _overhead_map_visible, 15},
                {0, 0, _overhead_map_becoming_transparent, 0}, {1, 0, _overhead_map_becoming_visible, 14},
                {-1, 1, _overhead_map_visible, 15}}},
        {"hiding the hidden map does nothing", {{0, 0, _overhead_map_invisible, 0}}},
    };
    for (auto &c : cases) {
        overhead_map_fade fade{};
        for (auto &s : c.steps) {
            if (s.show >= 0) set_overhead_map_fade_visibility(fade, s.show != 0);
            advance_overhead_map_fade(fade, s.ticks);
            EXPECT_EQ(fade.state, s.state) << c.name;
            EXPECT_EQ(fade.ticks, s.expected_ticks) << c.name;
            uint16_t overlay, map;
            // Ticks can go past 15 once a fade has finished, so they are capped before the
            // expected transparencies are worked out.
            overhead_map_fade_transparencies(fade.state, std::min(fade.ticks, 15), &overlay, &map);
            EXPECT_EQ(fade.overlay_transparency, overlay) << c.name;
            EXPECT_EQ(fade.map_transparency, map) << c.name;
        }
    }
    // The transparencies start at 0 and no time passes, so the 16384 can only come from the
    // advance recomputing them on each call, even for a fade that is already complete.
    overhead_map_fade shown{_overhead_map_visible, 20, 0, 0};
    advance_overhead_map_fade(shown, 0);
    EXPECT_EQ(shown.overlay_transparency, 0);
    EXPECT_EQ(shown.map_transparency, 16384);
}

TEST(overhead_map_pieces, unit_slots)
{
    // Begins with a team 0 unit on a visible cell and lets each case change only what it is about,
    // so a row's name and its changes give the whole situation.
    auto unit = [](auto change) {
        overhead_map_unit_facts facts{};
        facts.team = 0;
        facts.cell_visible = true;
        change(facts);
        return facts;
    };
    using facts = overhead_map_unit_facts;
    // The rows fix which fact wins when several are set. Being under media beats enemies being
    // shown, and being hunted beats being off the map. A hunted creature also keeps slot 2 when
    // team colours would give 4 + 3 = 7. A hidden cell suppresses a unit only if visibility is
    // tested for it; otherwise cell_visible is ignored.
    struct {
        const char *name;
        overhead_map_unit_facts unit;
        int16_t slot;
    } cases[] = {
        {"ambient life", unit([](facts &f) { f.ambient_life_class = true, f.friendly_or_allied = true; }), NONE},
        {"own unit", unit([](facts &f) { f.friendly_or_allied = true, f.owned_and_obeying = true; }), 4},
        {"an ally's unit", unit([](facts &f) { f.friendly_or_allied = true; }), 1},
        {"enemy, not shown", unit([](facts &) {}), NONE},
        {"enemy, shown", unit([](facts &f) { f.enemies_shown = true; }), 5},
        {"enemy under media", unit([](facts &f) { f.enemies_shown = true, f.hidden_from_enemies = true; }), NONE},
        {"ambient, targetable", unit([](facts &f) { f.ambient = true, f.targetable_when_ambient = true; }), 5},
        {"ambient", unit([](facts &f) { f.ambient = true; }), 2},
        {"ambient, off the map", unit([](facts &f) { f.ambient = true, f.invisible_on_overhead_map = true; }), NONE},
        {"hunted creature off the map",
            unit([](facts &f) { f.ambient = true, f.invisible_on_overhead_map = true, f.hunted = true; }), 2},
        {"hunted creature in team colours",
            unit([](facts &f) { f.ambient = true, f.hunted = true, f.team_colors = true, f.team = 3; }), 2},
        {"team colours", unit([](facts &f) { f.friendly_or_allied = true, f.team_colors = true, f.team = 2; }), 6},
        {"own unit on a hidden cell",
            unit([](facts &f) { f.friendly_or_allied = true, f.visibility_tested = true, f.cell_visible = false; }),
            NONE},
        {"ally's unit, not tested", unit([](facts &f) { f.friendly_or_allied = true, f.cell_visible = false; }), 1},
        {"watching without a team, teamless unit",
            unit([](facts &f) { f.enemies_shown = true, f.network_without_local_team = true, f.team = NONE; }), 3},
        {"watching without a team",
            unit([](facts &f) { f.enemies_shown = true, f.network_without_local_team = true, f.team = 1; }), 5},
    };
    for (auto &c : cases) EXPECT_EQ(overhead_map_unit_slot(c.unit), c.slot) << c.name;
}

TEST(overhead_map_pieces, friendly_blips_drawn_last)
{
    overhead_map_blip blips[] = {{0, 4}, {1, 5}, {2, 2}, {3, 1}, {4, 7}, {5, 4}, {6, 3}, {7, 5}};
    sort_overhead_map_blips(blips, 8);
    // Blips are drawn in array order, so a later one covers an earlier one where they overlap. By
    // slot the order is 7, 3, 1, 2, 5, 4. Equal slots keep ascending object indices, 1 before 7
    // and 0 before 5, so overlapping blips do not swap places from one frame to the next.
    int16_t expected[][2] = {{4, 7}, {6, 3}, {3, 1}, {2, 2}, {1, 5}, {7, 5}, {0, 4}, {5, 4}};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(blips[i].object_index, expected[i][0]) << i;
        EXPECT_EQ(blips[i].color_index, expected[i][1]) << i;
    }
}

// The send callback takes no context argument, so what it receives is gathered in these two lists,
// one entry in each per command. They outlive a single test and must be cleared before the next.
std::vector<std::vector<sketch_point2d>> sent_commands;
std::vector<int16_t> sent_flags;
void record_sketch(int16_t flags, int16_t count, const sketch_point2d *points)
{
    sent_flags.push_back(flags);
    // Copies the points, so a queue that is emptied or refilled after sending cannot change what
    // was recorded. A count of 0 records an empty command.
    sent_commands.emplace_back(points, points + count);
}

// Shown sketch points are kept outside the queue object, since they are read back without naming a
// queue. A fresh local queue is therefore not enough, and the map's state is reset both before and
// after each test.
class overhead_map_sketch : public ::testing::Test {
protected:
    void SetUp() override
    {
        sent_commands.clear();
        sent_flags.clear();
        initialize_overhead_map_for_new_game();
    }
    void TearDown() override { initialize_overhead_map_for_new_game(); }
};

TEST_F(overhead_map_sketch, spacing_rules)
{
    // Distances are from the last queued point: a pointer wobbling by 2 units stays within 2 of it.
    struct {
        // A point is taken if it lies far enough from the last one queued, and within a single
        // tick it must be farther still. Steps of 5 with two actions per tick keep every second
        // point, while steps of 11 are taken even in the same tick. Steps of 2 are refused until
        // two of them add up to 4, which gives 5 of 10.
        int step;
        bool wobble;
        int actions_per_tick;
        int expected;
    } cases[] = {{2, true, 1, 1}, {2, true, 2, 1}, {5, false, 2, 5}, {11, false, 2, 10}, {5, false, 1, 10},
        {2, false, 1, 5}};
    for (auto &c : cases) {
        overhead_map_sketch_queue queue{};
        int accepted = 0;
        // Ten actions, the clock advancing every actions_per_tick of them.
        for (int i = 0; i < 10; i++) {
            // The largest x is 10 + 11 * 9 = 109, so the narrowing to a byte loses nothing.
            int x = 10 + c.step * (c.wobble ? i % 2 : i);
            accepted += queue_overhead_map_sketch_point(queue, {uint8_t(x), 50}, i / c.actions_per_tick, record_sketch);
        }
        EXPECT_EQ(accepted, c.expected) << c.step << " every " << c.actions_per_tick;
    }
}

TEST_F(overhead_map_sketch, long_stroke_goes_out_in_commands_of_twenty)
{
    overhead_map_sketch_queue queue{};
    for (int i = 0; i < 40; i++)
        queue_overhead_map_sketch_point(queue, {uint8_t(5 + 5 * (i % 40)), uint8_t(9)}, i, record_sketch);
    // Flushes what is left and closes the stroke. The 40 points run from x = 5 to 200, one per
    // tick, so spacing drops none of them.
    send_overhead_map_sketch_queue(queue, true, 0, record_sketch);
    ASSERT_EQ(sent_commands.size(), 3u);
    EXPECT_EQ(sent_commands[0].size(), 20u);
    EXPECT_EQ(sent_commands[1].size(), 20u);
    for (auto &command : sent_commands) {
        EXPECT_EQ(command.back().x, 0);
        EXPECT_EQ(command.back().y, 0);
    }
    // Each next command starts with the last real point of the one before.
    EXPECT_EQ(sent_commands[0][0].x, 5);
    EXPECT_EQ(sent_commands[0][18].x, 95);
    EXPECT_EQ(sent_commands[1][0].x, 95);
    EXPECT_EQ(sent_commands[2][0].x, sent_commands[1][18].x);
    // A command holds 20 entries, the last being the end marker, so 19 are real points. The first
    // carries points 0 to 18, the second 18 to 36 and the third 36 to 39, which is 4 points and
    // the end, 5 in all. Repeating the joining point keeps the line unbroken, because each command
    // ends its own stroke.
    EXPECT_EQ(sent_commands[2].size(), 40u - 19 - 18 + 1 + 1);
    EXPECT_EQ(queue.count, 0);
    // Shown: the 40 points and the stroke's end.
    sketch_point2d shown[MAXIMUM_SHOWN_SKETCH_POINTS];
    // The repeated joining points and the markers between commands are left out here: 45 entries
    // were sent in three commands, but the local drawing holds one stroke of 41.
    EXPECT_EQ(get_shown_sketch_points(shown, MAXIMUM_SHOWN_SKETCH_POINTS), 41);
    EXPECT_EQ(shown[40].x, 0);

    // Flags alone go out without points; nothing at all goes nowhere.
    sent_commands.clear();
    // With an empty queue, asking to end the stroke is not enough to send anything. Only a nonzero
    // flags value makes a command without points worth sending.
    send_overhead_map_sketch_queue(queue, true, 0, record_sketch);
    EXPECT_TRUE(sent_commands.empty());
    send_overhead_map_sketch_queue(queue, false, 1, record_sketch);
    ASSERT_EQ(sent_commands.size(), 1u);
    EXPECT_TRUE(sent_commands[0].empty());
    EXPECT_EQ(sent_flags.back(), 1);
}

} // namespace
} // namespace vesk
