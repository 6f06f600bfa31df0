// bitmap_drawing_test.cpp: rectangles and points, placement modes, pixel addresses, lines, fills and the blitter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/bitmap_writer.h"
#include "foundation/definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_drawing.h"
#include "render/render_tables.h"
#include "support/bitmap_fixtures.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

// Rectangles read top, left, bottom, right.
void expect_rectangle(const rectangle2d &actual, const rectangle2d &expected)
{
    // Each edge is compared on its own, so a failure reports which edge is wrong. EXPECT lets the
    // remaining edges be checked too.
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.bottom, expected.bottom);
    EXPECT_EQ(actual.right, expected.right);
}

// The bounds here sit on the limits of the half-open convention: top and left belong to a
// rectangle, bottom and right do not.
TEST(rectangles, the_edge_cases)
{
    // Touching along a row edge: no overlap, all zero.
    rectangle2d a = {0, 0, 10, 10}, b = {10, 0, 20, 10}, result = {1, 2, 3, 4};
    // The result starts as {1, 2, 3, 4}, so the zeros checked next must have been written by the
    // failed intersection and not left over.
    EXPECT_FALSE(intersect_rectangles2d(&a, &b, &result));
    expect_rectangle(result, {0, 0, 0, 0});
    // Left and top edges are inside, right and bottom outside.
    const struct {
        // Points read x, y while rectangles read top, left, bottom, right. Thus {10, 5} lies on
        // the right edge and {5, 10} on the bottom edge.
        point2d point;
        bool inside;
    } points[] = {{{0, 0}, true}, {{9, 9}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-1, 5}, false}};
    for (const auto &p : points)
        EXPECT_EQ(point2d_in_rectangle2d(&a, &p.point), p.inside) << p.point.x << "," << p.point.y;
    // A rectangle counts as interior to itself, so shared edges do not disqualify it.
    EXPECT_TRUE(interior_rectangle2d(&a, &a));
    // Centring a source larger than bounds at the corner clamps at 0.
    rectangle2d screen = {0, 0, 480, 640}, big = {0, 0, 600, 800};
    // Plain centring would give top (480 - 600) / 2 = -60 and left (640 - 800) / 2 = -80. Both
    // become 0 and the size stays 600 x 800, so the result runs past the screen at the bottom and
    // right.
    expect_rectangle(*adjust_rectangle2d(&screen, &big, &result, _adjust_rectangle_center), {0, 0, 600, 800});
    // Alerts sit a third of the free height down.
    rectangle2d alert = {0, 0, 180, 300};
    // Free height is 480 - 180 = 300, and a third of it puts the top at 100. Horizontally the
    // alert is centred: (640 - 300) / 2 = 170.
    expect_rectangle(*adjust_rectangle2d(&screen, &alert, &result, _adjust_rectangle_alert), {100, 170, 280, 470});
    // 200 x 100 into 100 x 100 at scale one: 100 x 50, 25 down.
    rectangle2d square = {0, 0, 100, 100}, wide = {0, 0, 100, 200};
    // Scale 256 stands for one. The width is the tighter fit at 100 / 200, so the height halves to
    // 50 and the free 50 rows split into 25 above and 25 below.
    expect_rectangle(*scale_rectangle2d(&square, &wide, &result, 256), {25, 0, 75, 100});
}

// The steps on r build on one another, so each expected rectangle depends on the calls before it.
// Reordering them changes the numbers.
TEST(rectangles, in_place_operations_and_unions)
{
    rectangle2d r = {10, 20, 30, 40};
    // The first amount moves left and right, the second top and bottom: 20 + 2 and 40 - 2, 10 + 3
    // and 30 - 3.
    expect_rectangle(*inset_rectangle2d(&r, 2, 3), {13, 22, 27, 38});
    // Negative amounts grow the rectangle, so this undoes the inset and brings back the starting
    // values.
    expect_rectangle(*inset_rectangle2d(&r, -2, -3), {10, 20, 30, 40});
    // Offsets follow the same x, y order: columns move by -5 and rows by 7.
    expect_rectangle(*offset_rectangle2d(&r, -5, 7), {17, 15, 37, 35});
    rectangle2d other = {0, 30, 20, 50};
    // Results may be an input.
    EXPECT_TRUE(intersect_rectangles2d(&r, &other, &r));
    // The larger top and left (17, 30) and the smaller bottom and right (20, 35) are kept. An
    // implementation that wrote the output before reading all of its input would fail here.
    expect_rectangle(r, {17, 30, 20, 35});
    // After the intersection r lies inside other, so the union must equal other even though it is
    // written over that input.
    union_rectangles2d(&r, &other, &other);
    expect_rectangle(other, {0, 30, 20, 50});
    EXPECT_TRUE(equal_rectangle2d(&other, &other));
    point2d p = {3, 4}, q = {3, 5};
    // The two points differ in y alone, so a comparison of x by itself would wrongly pass them as
    // equal.
    EXPECT_FALSE(equal_point2d(&p, &q));
    // Half-scale fitting keeps the centre.
    rectangle2d bounds = {0, 0, 100, 100}, tall = {0, 0, 200, 100}, result;
    // A 100 x 200 source fits 100 x 100 as 50 x 100, and scale 128 halves that to 25 x 50.
    // Centred, the left is (100 - 25) / 2 = 37 after truncation and the right is 37 + 25 = 62.
    expect_rectangle(*scale_rectangle2d(&bounds, &tall, &result, 128), {25, 37, 75, 62});
}

TEST(rectangles, placement_modes)
{
    // Neither rectangle starts at the origin, so a mode that forgot to add the bounds' own top or
    // left, or to keep the source's, would show.
    rectangle2d bounds = {10, 20, 111, 221}, source = {5, 6, 25, 57}, result;
    // Horizontal centring leaves the source's rows 5 to 25 alone and vertical centring its columns
    // 6 to 57. The alert top is 10 + (101 - 20) / 3 = 37.
    const struct {
        int16_t mode;
        rectangle2d expected;
    } cases[] = {
        // bounds 201 x 101, source 51 x 20: halves truncate separately (100 - 25, 50 - 10).
        {_adjust_rectangle_center, {50, 95, 70, 146}},
        {_adjust_rectangle_hcenter, {5, 95, 25, 146}},
        {_adjust_rectangle_vcenter, {50, 6, 70, 57}},
        {_adjust_rectangle_alert, {37, 95, 57, 146}},
    };
    for (const auto &c : cases) expect_rectangle(*adjust_rectangle2d(&bounds, &source, &result, c.mode), c.expected);
    test::log_capture log;
    // An unknown mode logs its number and hands back the source rectangle unmoved, so a caller
    // still gets a usable result.
    expect_rectangle(*adjust_rectangle2d(&bounds, &source, &result, 9), source);
    EXPECT_NE(log.text().find("vpause: adjust_rectangle2d() can't handle mode #9"), std::string::npos);
}

// An address is the row's start plus the column times the pixel size, except in run-length rows,
// where a column has no fixed byte position.
TEST(bitmap_address, fixed_rows_and_run_length_rows)
{
    // Eight 16-bit pixels need 16 bytes, yet the row is given 20. The address check below fails if
    // the row step is worked out from the width instead of the stored row size.
    bitmap_data *bitmap = new_bitmap(8, 4, 20, _16bit_565_encoding, 0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap_address(bitmap, 3, 2), bitmap->row_addresses[0] + 2 * 20 + 6);
    // The checks above use EXPECT, which does not return on failure, so this hand-owned bitmap is
    // released either way.
    free(bitmap);
    byte pixels[4 * 10];
    bitmap_data lite;
    // The lite form describes memory the caller owns, here the stack array, so nothing is freed
    // for it. Column 9 of row 3 is 3 * 10 + 9 = 39, the last byte of the array.
    initialize_bitmap_data_lite(&lite, pixels, 10, 4, 0, _8bit_encoding);
    EXPECT_EQ(bitmap_address(&lite, 9, 3), pixels + 39);
    // Column 0 of a run-length row is its span header.
    bitmap_data run_length = {};
    // The fields are filled by hand because just the row's address is asked for; pixels lends a
    // pointer to compare with and is not read as spans.
    run_length.width = 4;
    run_length.height = 1;
    run_length.flags = _1bit_transparency_encoded_flag | _word_aligned_encoding_flag;
    run_length.row_addresses[0] = pixels;
    EXPECT_EQ(bitmap_address(&run_length, 0, 0), pixels);
    // Colour channels run over the full 16 bits, so full intensity is 65535 and not 255.
    EXPECT_EQ(white.red, 65535);
    EXPECT_EQ(blue.blue, 65535);
    EXPECT_EQ(black.green, 0);
}

// ---------- lines and fills

std::string text_of(const testing::Message &message)
{
    // Lets a test build expected log text by streaming. Pointers then come out through the same
    // stream formatting as in other messages, which the checks on logged bitmap addresses rely on.
    return message.GetString();
}

using test::bitmap_pointer;

// The zeroed pixels are the baseline that drawn() measures against. The result is null when the
// bitmap cannot be made, which callers that depend on it check with ASSERT_TRUE.
bitmap_pointer blank_bitmap(int16_t width, int16_t height, int16_t encoding, int16_t flags = 0)
{
    bitmap_pointer bitmap(new_bitmap(width, height, 0, encoding, flags));
    if (bitmap) zero_bitmap_pixels(bitmap.get());
    return bitmap;
}

// Reads one pixel of 1, 2 or 4 bytes into the low bytes of a 32-bit value. There is no bounds
// check, so x and y must lie inside the bitmap.
uint32_t pixel_at(const bitmap_data *bitmap, int16_t x, int16_t y)
{
    const byte *p = bitmap_address(bitmap, x, y);
    // Starting from 0 keeps the upper bytes clear when the pixel is narrower than four bytes. The
    // copy puts pixel bytes first in memory, which makes them the low bytes on a little-endian
    // machine.
    uint32_t value = 0;
    memcpy(&value, p, size_t(1) << bitmap->pixel_upshift);
    return value;
}

void set_pixel(bitmap_data *bitmap, int16_t x, int16_t y, uint32_t value)
{
    // The low bytes of value are stored and the rest dropped, the mirror of pixel_at(), so a value
    // that fits the pixel reads back unchanged.
    memcpy(bitmap_address(bitmap, x, y), &value, size_t(1) << bitmap->pixel_upshift);
}

// Gives blending tests a background other than 0, so that a blend has something to mix with.
void fill_pixels(bitmap_data *bitmap, uint32_t value)
{
    for (int16_t y = 0; y < bitmap->height; ++y)
        for (int16_t x = 0; x < bitmap->width; ++x) set_pixel(bitmap, x, y, value);
}

// Every pixel that is no longer 0, row by row.
std::set<std::pair<int, int>> drawn(const bitmap_data *bitmap)
{
    // Pairs hold x first, then y. A pixel drawn with the value 0 cannot be told from an untouched
    // one, so tests that use this must draw nonzero pixels.
    std::set<std::pair<int, int>> points;
    for (int16_t y = 0; y < bitmap->height; ++y)
        for (int16_t x = 0; x < bitmap->width; ++x)
            if (pixel_at(bitmap, x, y)) points.insert({x, y});
    return points;
}

// Builds the expected pixels of one row, with right excluded as in rectangles. When left is not
// below right the set is empty.
std::set<std::pair<int, int>> row_span(int y, int left, int right)
{
    std::set<std::pair<int, int>> points;
    for (int x = left; x < right; ++x) points.insert({x, y});
    return points;
}

// A hardware frame-buffer bitmap: no pixels, a region of the frame buffer.
bitmap_data hardware_bitmap(int16_t width, int16_t height)
{
    // Value initialisation leaves the row addresses null, so a drawing routine that tried to touch
    // pixels in software would have nowhere to write.
    bitmap_data bitmap = {};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.flags = _no_row_address_table_flag;
    bitmap.logical_bit_depth = -1;
    bitmap.encoding = _opengl_frame_buffer_encoding;
    return bitmap;
}

// The shapes module builds the transparency tables when it starts.
const byte *normal_transparency_table()
{
    // The start-up runs when no collection definitions are loaded yet, so the first test to ask
    // pays for it and tests can run in any order or alone. The returned table belongs to the
    // shapes module and must not be freed by callers.
    if (!collection_definitions.definitions) initialize_shapes();
    return get_transparency_table(_transparency_normal);
}

// The channels differ from each other, so swapped red, green or blue shows up in the pixel value.
// Their top bytes FF, 80 and 40 reappear in the hardware test as 0xFFFF8040.
const rgb_color drawing_color = {0xFFFF, 0x8000, 0x4000, 0}; // an 8-bit destination draws index 0xFF

// Line drawing accepts these four encodings. Fills take the first three, which is why the fill
// tests name their own lists.
constexpr int16_t drawable_encodings[] = {_16bit_555_encoding, _16bit_565_encoding, _32bit_encoding, _8bit_encoding};

// Each case is checked twice: which pixels changed, and that each of them holds the colour
// converted for that encoding.
TEST(draw_line, plots_the_steps_of_each_line_on_every_encoding)
{
    using points = std::set<std::pair<int, int>>;
    // The longer axis takes one pixel a step. From (0, 0) to (3, 1) x advances each time and y
    // steps once, halfway, between x = 1 and x = 2. The other slopes swap the axes or run x
    // backwards, and a line from a point to itself is one pixel.
    const struct {
        point2d p0, p1;
        rectangle2d clip; // all zero: none
        points expected;
    } cases[] = {
        {{5, 5}, {5, 5}, {}, {{5, 5}}},
        {{0, 0}, {3, 1}, {}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{0, 0}, {1, 3}, {}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {{3, 0}, {0, 1}, {}, {{3, 0}, {2, 0}, {1, 1}, {0, 1}}},
        {{4, 2}, {4, 5}, {}, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        // Only the pixels inside the clip box; the clip box never reaches beyond the bitmap.
        {{0, 0}, {15, 15}, {2, 3, 6, 20}, {{3, 3}, {4, 4}, {5, 5}}},
        {{-5, 2}, {30, 2}, {0, 0, 100, 100}, row_span(2, 0, 16)},
    };
    for (int16_t encoding : drawable_encodings) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "encoding " << encoding << " from " << c.p0.x << "," << c.p0.y);
            // A fresh bitmap for each case keeps earlier lines out of the drawn set.
            bitmap_pointer bitmap = blank_bitmap(16, 12, encoding);
            ASSERT_TRUE(bitmap);
            // The right edge alone decides, since an empty {} clip has right 0 and the real clip
            // boxes here do not. The unclipped cases pass a null clip.
            bool clipped = c.clip.right != 0;
            draw_line(bitmap.get(), &drawing_color, 0, nullptr, clipped ? &c.clip : nullptr, &c.p0, &c.p1);
            EXPECT_EQ(drawn(bitmap.get()), c.expected);
            uint32_t pel = rgb_color_to_pixel(bitmap.get(), &drawing_color, 0);
            for (const auto &p : c.expected)
                EXPECT_EQ(pixel_at(bitmap.get(), int16_t(p.first), int16_t(p.second)), pel);
        }
    }
    // Drawn upward, a line plots the pixels of the same line drawn downward.
    bitmap_pointer up = blank_bitmap(16, 12, _16bit_565_encoding), down = blank_bitmap(16, 12, _16bit_565_encoding);
    // The line spans 8 columns and 7 rows, so it has 8 + 1 = 9 pixels along x. Equal sets mean
    // that rounding does not depend on which end is given first.
    point2d a = {10, 8}, b = {2, 1};
    draw_line(up.get(), &drawing_color, 0, nullptr, nullptr, &a, &b);
    draw_line(down.get(), &drawing_color, 0, nullptr, nullptr, &b, &a);
    EXPECT_EQ(drawn(up.get()), drawn(down.get()));
    EXPECT_EQ(drawn(up.get()).size(), 9u);
}

// Outlines are made of lines that include both end points, so neighbouring lines meet on the same
// pixel. With an opaque colour that is invisible; with transparency the corner is blended again.
TEST(draw_line, outlines_polygons_and_transparent_corners)
{
    bitmap_pointer bitmap = blank_bitmap(12, 12, _16bit_555_encoding);
    point2d vertices[] = {{3, 4}, {8, 4}, {8, 9}};
    // With no vertices there is nothing to close, so the bitmap must stay blank even though the
    // array itself holds points.
    frame_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, vertices, 0);
    EXPECT_TRUE(drawn(bitmap.get()).empty());
    // A single vertex is joined to itself and gives one pixel.
    frame_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, vertices, 1);
    EXPECT_EQ(drawn(bitmap.get()), (std::set<std::pair<int, int>>{{3, 4}}));
    // The pixel left by the previous call is a corner of this triangle, so the count below is
    // right without clearing the bitmap first.
    frame_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, vertices, 3);
    EXPECT_EQ(drawn(bitmap.get()).size(), 6u + 5u + 4u); // three lines of six pixels sharing their corners

    // Each corner is drawn by two lines, so it blends twice; the edges between blend once.
    const byte *table = normal_transparency_table();
    ASSERT_TRUE(table);
    bitmap_pointer framed = blank_bitmap(10, 10, _16bit_555_encoding);
    // A 555 pixel uses 15 bits, and the mask keeps the top bit clear.
    const uint16_t background = 0x1234 & 0x7FFF;
    fill_pixels(framed.get(), background);
    // Bottom 7 and right 8 are excluded, so the frame's last row is 6 and its last column 7. The
    // second corner checked below is therefore (7, 6).
    rectangle2d r = {2, 2, 7, 8};
    frame_rectangle_clipped(framed.get(), &white, &r, nullptr, 0x8000, table);
    const byte *level = transparency_table_level(table, 0x8000);
    // The result of one blend becomes the background of the next, which is how the twice-drawn
    // corner value is worked out below.
    uint16_t once = blend_555_pixel(level, 0x7FFF, background);
    EXPECT_EQ(pixel_at(framed.get(), 2, 2), blend_555_pixel(level, 0x7FFF, once));
    EXPECT_EQ(pixel_at(framed.get(), 7, 6), blend_555_pixel(level, 0x7FFF, once));
    // The last four samples are the top edge, the left edge, the inside, and the column just past
    // the right edge. The first two blend once and the other two keep the background.
    EXPECT_EQ(pixel_at(framed.get(), 4, 2), once);
    EXPECT_EQ(pixel_at(framed.get(), 2, 4), once);
    EXPECT_EQ(pixel_at(framed.get(), 4, 4), background);
    EXPECT_EQ(pixel_at(framed.get(), 8, 2), background);
}

// The same drawing calls are made with a frame-buffer bitmap, and the record kept by the hardware
// layer shows what reached it. Lines and polygons arrive with their vertices as given, while
// rectangles arrive already clipped.
TEST(drawing_primitives, hardware_destinations_go_whole_to_the_hardware_layer)
{
    bitmap_data hardware = hardware_bitmap(640, 480);
    // The record outlives a single call, so it is cleared here to let the call counts below start
    // from 0.
    reset_hardware_drawing_record();
    // Both ends lie outside the bitmap and the clip box. Finding them unchanged in the record
    // shows that the line was not cut in software.
    point2d a = {700, 900}, b = {-20, 1};
    rectangle2d clip = {0, 0, 10, 10};
    draw_line(&hardware, &drawing_color, 0x4000, nullptr, &clip, &a, &b);
    // The pointer is fetched once and read again after each later call, because the record is
    // updated in place. Checks on one call must come before the next call overwrites them.
    const hardware_drawing_record *record = get_hardware_drawing_record();
    EXPECT_EQ(record->call_count, 1);
    EXPECT_EQ(record->operation, _hardware_drawing_line);
    EXPECT_EQ(record->destination, &hardware);
    // Transparency 0x4000 has the top byte 0x40, and 0xFF - 0x40 = 0xBF is the alpha.
    EXPECT_EQ(record->pel, 0xBFFF8040u); // alpha from the transparency
    ASSERT_EQ(record->vertex_count, 2);
    EXPECT_TRUE(equal_point2d(&record->vertices[0], &b)); // the upper point first
    EXPECT_TRUE(equal_point2d(&record->vertices[1], &a));

    // The rectangle overhangs at the top, bottom and right of 640 x 480. What is recorded is the
    // overlap, columns 600 to 640 and rows 0 to 480.
    rectangle2d r = {-5, 600, 500, 700};
    fill_rectangle_clipped(&hardware, &drawing_color, &r, nullptr, 0, nullptr);
    EXPECT_EQ(record->operation, _hardware_drawing_rectangle);
    // Transparency 0 gives the full alpha 0xFF.
    EXPECT_EQ(record->pel, 0xFFFF8040u);
    EXPECT_EQ(record->left, 600);
    EXPECT_EQ(record->right, 640);
    EXPECT_EQ(record->top, 0);
    EXPECT_EQ(record->bottom, 480);

    // No vertex limit for the hardware.
    point2d many[40];
    // Forty points zigzag between rows 0 and 50. That is more than the 32 vertices the software
    // fill accepts, so a limit applied before the hardware check would lose them.
    for (int i = 0; i < 40; ++i) many[i] = {int16_t(i * 3), int16_t(i % 2 ? 50 : 0)};
    fill_polygon(&hardware, &drawing_color, &clip, 0, nullptr, many, 40);
    EXPECT_EQ(record->operation, _hardware_drawing_polygon);
    EXPECT_EQ(record->vertex_count, 40);
    EXPECT_TRUE(equal_point2d(&record->vertices[39], &many[39]));

    bitmap_pointer source = blank_bitmap(40, 20, _16bit_555_encoding);
    point2d at = {100, 50};
    // With no clip the whole source is taken, and its 40 x 20 size is added to the point: rows 50
    // to 70, columns 100 to 140.
    copy_bitmap(&hardware, &at, source.get(), nullptr, nullptr, 0x2000, nullptr);
    EXPECT_EQ(record->operation, _hardware_drawing_copy);
    EXPECT_EQ(record->source, source.get());
    expect_rectangle(record->source_rectangle, {0, 0, 20, 40});
    expect_rectangle(record->destination_rectangle, {50, 100, 70, 140}); // unscaled at the point
    EXPECT_EQ(record->transparency, 0x2000);
    // Line, rectangle, polygon and copy each made exactly one hardware call.
    EXPECT_EQ(record->call_count, 4);
}

// Refusal has two causes here: a drawable encoding whose flags rule it out, and an encoding the
// drawing code does not know. Either way the pixels must stay 0.
TEST(drawing_primitives, refused_destinations_stay_unchanged)
{
    point2d a = {0, 0}, b = {3, 3};
    rectangle2d r = {0, 0, 4, 4};
    // The first two rows pair a supported 16-bit encoding with a flag that makes the destination
    // unusable. The last has no flags and fails on the encoding itself.
    const struct {
        int16_t encoding, flags;
        const char *line_text, *fill_text; // null: nothing logged
    } cases[] = {
        {_16bit_555_encoding, _4bit_transparency_encoded_flag, "vpause: draw_line() can't handle destination @",
            "vpause: can't fill_rectangle("},
        {_16bit_565_encoding, _grayscale_bitmap_flag, "bit depth: 16 flags: 0x", "vpause: can't fill_rectangle("},
        {_16bit_88_encoding, 0, "has bad encoding #4", "has bad encoding #4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        bitmap_pointer bitmap = blank_bitmap(8, 8, c.encoding, c.flags);
        ASSERT_TRUE(bitmap);
        test::log_capture log;
        draw_line(bitmap.get(), &drawing_color, 0, nullptr, nullptr, &a, &b);
        EXPECT_TRUE(log.contains(c.line_text)) << log.text();
        // The fill gets a capture of its own, because the last case expects the same text from
        // both calls and the line's message must not satisfy the fill's check.
        test::log_capture fill_log;
        fill_rectangle_clipped(bitmap.get(), &drawing_color, &r, nullptr, 0, nullptr);
        EXPECT_TRUE(fill_log.contains(c.fill_text)) << fill_log.text();
        point2d triangle[] = {{0, 0}, {5, 0}, {0, 5}};
        fill_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, triangle, 3);
        // One check covers the line, the rectangle and the polygon, since a write by any of them
        // would leave a nonzero pixel.
        EXPECT_TRUE(drawn(bitmap.get()).empty());
    }
    // An 8-bit destination takes lines but no fills.
    bitmap_pointer indexed = blank_bitmap(8, 8, _8bit_encoding);
    // The diagonal from (0, 0) to (3, 3) is four pixels, the count that the two fills must not
    // raise.
    draw_line(indexed.get(), &drawing_color, 0, nullptr, nullptr, &a, &b);
    EXPECT_EQ(drawn(indexed.get()).size(), 4u);
    fill_rectangle_clipped(indexed.get(), &drawing_color, &r, nullptr, 0, nullptr);
    // This triangle lies in rows 4 to 6, clear of the diagonal, and the rectangle before it covers
    // sixteen pixels. Had either been filled, the count would exceed 4.
    point2d triangle[] = {{0, 4}, {7, 4}, {0, 7}};
    fill_polygon(indexed.get(), &drawing_color, nullptr, 0, nullptr, triangle, 3);
    EXPECT_EQ(drawn(indexed.get()).size(), 4u);
}

// Opaque fills are checked for their exact extent, blended fills for their exact pixel value, and
// 16-bit opaque rows for each alignment and length.
TEST(fill_rectangle_clipped, clips_clamps_and_blends_through_the_normal_table)
{
    for (int16_t encoding : {_16bit_555_encoding, _16bit_565_encoding, _32bit_encoding}) {
        SCOPED_TRACE(encoding);
        bitmap_pointer bitmap = blank_bitmap(10, 16, encoding);
        // Right is 20 on a bitmap 10 wide, so columns 5 to 9 are expected. The bitmap is taller
        // than wide, which would expose rows and columns being swapped in the clamp.
        rectangle2d r = {5, 5, 10, 20};
        fill_rectangle_clipped(bitmap.get(), &drawing_color, &r, nullptr, 0, nullptr);
        std::set<std::pair<int, int>> expected;
        // Merging moves the row's points into the set. Rows do not overlap, so nothing is left
        // behind.
        for (int y = 5; y < 10; ++y) expected.merge(row_span(y, 5, 10));
        EXPECT_EQ(drawn(bitmap.get()), expected);
        EXPECT_EQ(pixel_at(bitmap.get(), 7, 7), rgb_color_to_pixel(bitmap.get(), &drawing_color, 0));

        bitmap_pointer untouched = blank_bitmap(10, 16, encoding);
        // The rectangle lies inside the bitmap but misses the clip box, so their overlap is empty
        // and nothing may be drawn.
        rectangle2d far = {0, 0, 3, 3}, clip = {4, 4, 8, 8};
        fill_rectangle_clipped(untouched.get(), &drawing_color, &far, &clip, 0, nullptr);
        // This one ends at row -2, above the bitmap. Its clipped height must be treated as empty
        // and not as a negative count.
        rectangle2d beyond = {-10, 12, -2, 30};
        fill_rectangle_clipped(untouched.get(), &drawing_color, &beyond, nullptr, 0, nullptr);
        EXPECT_TRUE(drawn(untouched.get()).empty());
    }
    // Transparency 0x8000 blends at level 8 of the normal table, which a null table stands for.
    const byte *table = normal_transparency_table();
    for (int16_t encoding : {_16bit_555_encoding, _16bit_565_encoding, _32bit_encoding}) {
        SCOPED_TRACE(encoding);
        bitmap_pointer bitmap = blank_bitmap(6, 2, encoding);
        // The 32-bit background carries 0xFF in its top byte. One 16-bit value serves both 16-bit
        // encodings, which split its bits differently.
        uint32_t background = encoding == _32bit_encoding ? 0xFF204060u : 0x1863u;
        fill_pixels(bitmap.get(), background);
        // The rectangle covers row 0 alone. Row 1 keeps the background and shows that the blend
        // stops at the bottom edge.
        rectangle2d r = {0, 0, 1, 6};
        fill_rectangle_clipped(bitmap.get(), &white, &r, nullptr, 0x8000, nullptr);
        // A level is the top four bits of the transparency, 0x8000 >> 12 = 8, and each level takes
        // 1024 bytes of the table. The expected value is built from the real table although the
        // fill was given null.
        const byte *level = table + 8 * 1024;
        uint32_t pel = rgb_color_to_pixel(bitmap.get(), &white, 0);
        uint32_t expected = encoding == _16bit_555_encoding
            ? blend_555_pixel(level, uint16_t(pel), uint16_t(background))
            : encoding == _16bit_565_encoding ? blend_565_pixel(level, uint16_t(pel), uint16_t(background))
                                              : blend_32bit_pixel(level, pel, background);
        // If the blend happened to equal the background, the pixel checks would pass without any
        // drawing. This rules that out.
        EXPECT_NE(expected, background);
        for (int16_t x = 0; x < 6; ++x) EXPECT_EQ(pixel_at(bitmap.get(), x, 0), expected) << x;
        EXPECT_EQ(pixel_at(bitmap.get(), 0, 1), background);
    }
    // Opaque 16-bit rows of every start and length, two pixels a store after the first word boundary.
    bitmap_pointer wide = blank_bitmap(21, 1, _16bit_565_encoding);
    // Starting columns 0 to 3 cover both positions within a two-pixel word, and each right edge up
    // to 21 covers odd and even lengths. When right equals left the row must stay blank.
    for (int16_t left = 0; left < 4; ++left) {
        for (int16_t right = left; right <= 21; ++right) {
            zero_bitmap_pixels(wide.get());
            rectangle2d r = {0, left, 1, right};
            fill_rectangle_clipped(wide.get(), &drawing_color, &r, nullptr, 0, nullptr);
            EXPECT_EQ(drawn(wide.get()), row_span(0, left, right)) << left << ".." << right;
        }
    }
}

// On each row the edge crossings are sorted and filled in pairs, from the first to the second, the
// third to the fourth. A row belongs to an edge from its top vertex down to, but not including,
// its bottom one.
TEST(fill_polygon, scan_converts_by_the_even_odd_rule)
{
    bitmap_pointer bitmap = blank_bitmap(64, 64, _16bit_555_encoding);
    point2d triangle[] = {{0, 0}, {10, 0}, {0, 10}};
    fill_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, triangle, 3);
    std::set<std::pair<int, int>> expected;
    for (int y = 0; y < 10; ++y) expected.merge(row_span(y, 0, 10 - y));
    EXPECT_EQ(drawn(bitmap.get()), expected); // row 0 x 0-9, row 5 x 0-4, row 9 x 0, no row 10

    // Clipped at row 20: the rows from 20 with the edges' x for those rows.
    zero_bitmap_pixels(bitmap.get());
    // The slanted edge drops one row for each column, so its x is y - 10. On the first clipped
    // row, 20, that gives 10 pixels; an edge not advanced to the clip's top would start at 0
    // pixels.
    point2d tall[] = {{0, 10}, {30, 40}, {0, 40}};
    rectangle2d clip = {20, 0, 64, 64};
    fill_polygon(bitmap.get(), &drawing_color, &clip, 0, nullptr, tall, 3);
    expected.clear();
    for (int y = 20; y < 40; ++y) expected.merge(row_span(y, 0, y - 10));
    EXPECT_EQ(drawn(bitmap.get()), expected);

    // Horizontal edges add nothing: a rectangle's rows are its side edges' spans.
    zero_bitmap_pixels(bitmap.get());
    // The side edges are at x 2 and 8 over rows 2 to 5, so each row fills columns 2 to 7.
    point2d box[] = {{2, 2}, {8, 2}, {8, 6}, {2, 6}};
    fill_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, box, 4);
    expected.clear();
    for (int y = 2; y < 6; ++y) expected.merge(row_span(y, 2, 8));
    EXPECT_EQ(drawn(bitmap.get()), expected);

    // A self-crossing bow tie leaves its middle crossing point to the even-odd rule: two triangles.
    zero_bitmap_pixels(bitmap.get());
    // On row 2 the edges cross at x 0, 2, 18 and 20, which fills columns 0 to 1 and 18 to 19 and
    // leaves column 10 empty. On row 10 the two diagonals meet at x 10, so the two spans touch.
    point2d bow[] = {{0, 0}, {20, 20}, {20, 0}, {0, 20}};
    fill_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, bow, 4);
    EXPECT_TRUE(pixel_at(bitmap.get(), 1, 10));
    EXPECT_TRUE(pixel_at(bitmap.get(), 1, 2));
    EXPECT_FALSE(pixel_at(bitmap.get(), 10, 2));
    EXPECT_TRUE(pixel_at(bitmap.get(), 19, 2));

    // 32 vertices draw, 33 are refused with the soft assertion.
    point2d ring[33];
    // Points 0 to 15 run right along row 30 and the others run back left along row 50, so the
    // first 32 already enclose an area. Adding the last point changes little but the count.
    for (int i = 0; i < 33; ++i) ring[i] = {int16_t(i < 16 ? i * 2 : (32 - i) * 2), int16_t(i < 16 ? 30 : 50)};
    zero_bitmap_pixels(bitmap.get());
    fill_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, ring, 32);
    EXPECT_FALSE(drawn(bitmap.get()).empty());
    // The accepted polygon's pixels must go first, or the check that the 33-vertex call draws
    // nothing would fail on them.
    zero_bitmap_pixels(bitmap.get());
    test::log_capture log;
    fill_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, ring, 33);
    EXPECT_TRUE(drawn(bitmap.get()).empty());
    EXPECT_TRUE(log.contains("vertex_count<=MAXIMUM_EDGES_PER_POLYGON")) << log.text();
}

// The scan conversion of fill_polygon worked in 64 bits throughout: 16.16 edges that cannot overflow.
std::set<std::pair<int, int>> reference_fill(const std::vector<point2d> &vertices, int width, int height)
{
    // Rows y0 up to but not including y1 belong to the edge. x0 is the position at y0 and dx the
    // change for each row, both with 16 fraction bits.
    struct edge {
        int64_t y0, y1, x0, dx;
    };
    std::vector<edge> edges;
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Each vertex is joined to the one before it, and the first to the last, which closes the
        // polygon.
        point2d a = vertices[i == 0 ? vertices.size() - 1 : i - 1], b = vertices[i];
        // A horizontal edge crosses no row. Skipping it also keeps the division below from having
        // a zero divisor.
        if (a.y == b.y) continue;
        point2d top = a.y < b.y ? a : b, bottom = a.y < b.y ? b : a;
        // An x-change of 65534 times 65536 is about 4.29 billion, beyond 32 bits, so the widening
        // to 64 bits comes before the multiplication. The division truncates toward zero, which
        // sets the last fraction bits and so can decide a border pixel.
        edges.push_back(
            {top.y, bottom.y, int64_t(top.x) * 65536, int64_t(bottom.x - top.x) * 65536 / (bottom.y - top.y)});
    }
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < height; ++y) {
        std::vector<int64_t> xs;
        // Excluding the bottom row means that a vertex joining an upper and a lower edge counts
        // once on its row. Counting it twice would shift the pairing of all later crossings. For
        // the edge from (10, 0) to (0, 10), row 3 gives x = 10 - 3 = 7.
        for (const edge &e : edges)
            if (e.y0 <= y && y < e.y1) xs.push_back(e.x0 + (y - e.y0) * e.dx);
        // Edges come in vertex order, not left to right, so the crossings must be sorted before
        // they can be paired.
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // The left crossing rounds down and the right one rounds up, so a span from 2.5 to
            // 5.25 fills columns 2 to 5. Both are limited to the bitmap here, while the crossings
            // themselves may lie far outside it.
            int64_t left = std::max<int64_t>(0, xs[i] >> 16),
                    right = std::min<int64_t>(width, (xs[i + 1] + 0xFFFF) >> 16);
            for (int64_t x = left; x < right; ++x) points.insert({int(x), y});
        }
    }
    return points;
}

// The vertices go near the limits of 16-bit coordinates, where edge steps no longer fit in 32
// bits. The fill must still match reference_fill() pixel for pixel.
TEST(fill_polygon, wide_edges_fill_as_a_64_bit_reference_does)
{
    // An x-change of 32768 is one more than a signed 16-bit value holds, and the single row 65534
    // wide gives the steepest step possible between these limits. The last shape stays small and
    // checks that ordinary polygons agree too.
    const struct {
        const char *name;
        std::vector<point2d> vertices;
        int minimum_pixels; // what the shape surely covers of the 64 x 48 bitmap
    } cases[] = {
        {"below the diagonal, from the far corners", {{-32767, -32767}, {32767, 32767}, {-32767, 32767}}, 1100},
        {"the plane from the four far corners", {{-32767, -32767}, {32767, -32767}, {32767, 32767}, {-32767, 32767}},
            64 * 48},
        {"an x-change of exactly 32768", {{-1, 0}, {32767, 40}, {-1, 40}}, 40},
        {"one row 65534 wide", {{-32767, 10}, {32767, 11}, {0, 30}}, 20},
        {"a sliver from far left to far right", {{-32767, 0}, {32767, 47}, {32767, 48}, {-32767, 1}}, 40},
        {"small enough for 16 bits", {{3, 2}, {60, 9}, {11, 45}}, 500},
    };
    bitmap_pointer bitmap = blank_bitmap(64, 48, _32bit_encoding);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zero_bitmap_pixels(bitmap.get());
        fill_polygon(bitmap.get(), &drawing_color, nullptr, 0, nullptr, c.vertices.data(), int16_t(c.vertices.size()));
        std::set<std::pair<int, int>> expected = reference_fill(c.vertices, 64, 48);
        // Two empty sets would also be equal, so the reference must first show that the shape
        // covers a fair part of the bitmap. Below the diagonal, for example, row y has y pixels,
        // and rows 0 to 47 add up to 1128.
        EXPECT_GE(int(expected.size()), c.minimum_pixels);
        EXPECT_EQ(drawn(bitmap.get()), expected);
    }
}

// ---------- the blitter

struct source_kind {
    // The name is used in failure traces; the other three fields are what the mode choice reads
    // from a source.
    const char *name;
    int16_t encoding, depth, flags;
};
// Indexed sources have no encoding of their own, so depth and flags tell them apart.
constexpr source_kind source_8bit = {"8-bit", _bitmap_no_encoding, 8, 0};
constexpr source_kind source_8bit_key = {"8-bit key", _bitmap_no_encoding, 8, _bitmap_color_key_transparency_flag};
constexpr source_kind source_555 = {"555", _16bit_555_encoding, 16, 0};
constexpr source_kind source_565 = {"565", _16bit_565_encoding, 16, 0};
constexpr source_kind source_32 = {"32-bit", _32bit_encoding, 32, 0};
// These pixels take 16 bits: the colour index in the low byte and the transparency level in the
// high byte. That is why the depth is 16 although the colours go through a table.
constexpr source_kind source_4bit = {"4-bit", _bitmap_no_encoding, 16, _4bit_transparency_encoded_flag};
constexpr source_kind source_4bit_key = {"4-bit key", _bitmap_no_encoding, 16,
    _4bit_transparency_encoded_flag | _bitmap_color_key_transparency_flag};
constexpr source_kind source_grey = {"grey", _bitmap_no_encoding, 8, _grayscale_bitmap_flag};

// Builds a source header with null row addresses. That is enough for choosing a mode, but a caller
// that copies must set the rows first, as copy_one_pixel() does.
bitmap_data record_of(const source_kind &kind, int16_t width = 4, int16_t height = 4)
{
    bitmap_data bitmap = {};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.flags = kind.flags;
    bitmap.logical_bit_depth = kind.depth;
    // The shift turns columns into bytes: 2 for four-byte pixels, 1 for two, 0 for one. A row of
    // four 16-bit pixels is then 4 << 1 = 8 bytes.
    bitmap.pixel_upshift = int16_t(kind.depth == 32 ? 2 : kind.depth == 16 ? 1 : 0);
    bitmap.bytes_per_row = int16_t(width << bitmap.pixel_upshift);
    bitmap.encoding = kind.encoding;
    return bitmap;
}

bitmap_data destination_of(int16_t encoding)
{
    if (is_hardware_encoding(encoding)) return hardware_bitmap(4, 4);
    bitmap_data bitmap = {};
    // The initialiser needs an address to work from, and this small buffer gives it one without
    // holding a full bitmap.
    byte pixels[4];
    initialize_bitmap_data_lite(&bitmap, pixels, 4, 4, 0, encoding);
    // The buffer ends with this function, so its address is removed before the header is returned.
    // The result serves the mode choice, not drawing.
    bitmap.row_addresses[0] = nullptr;
    return bitmap;
}

// The mode follows from the destination's encoding, the source's kind, the transparency and
// whether a colour table is given. The cases cover accepted combinations for each kind of
// destination, then the refusals.
TEST(copy_bitmap, chooses_its_mode_by_the_ordered_rules)
{
    // The entries are all 0 because the choice depends on whether a table is present, not on its
    // contents.
    const uint16_t table[256] = {};
    // Some neighbours behave differently: a 32-bit source with transparency is copied opaquely to
    // 555 but blended onto 32 bits, and a 555 source with transparency is blended onto 555 but
    // refused on 32 bits.
    const struct {
        int16_t destination;
        source_kind source;
        fixed_fraction transparency;
        bool with_table;
        int16_t expected;
    } cases[] = {
        {_opengl_frame_buffer_encoding, source_grey, 0, false, _copy_to_hardware},
        {_16bit_555_encoding, source_8bit, 0, true, _copy_8bit_to_16bit},
        {_16bit_555_encoding, source_8bit_key, 0, true, _copy_8bit_to_16bit_color_key},
        {_16bit_555_encoding, source_555, 0, false, _copy_16bit_to_16bit},
        {_16bit_555_encoding, source_565, 0, false, _copy_16bit_565_to_16bit_555},
        {_16bit_555_encoding, source_32, 0, false, _copy_32bit_to_16bit_555},
        {_16bit_555_encoding, source_32, 0x4000, false, _copy_32bit_to_16bit_555}, // the transparency is ignored
        {_16bit_555_encoding, source_4bit, 0, true, _copy_8bit_encoded_transparency_to_16bit_555},
        {_16bit_555_encoding, source_4bit, 0x4000, true, _copy_8bit_constant_and_encoded_transparency_to_16bit_555},
        {_16bit_555_encoding, source_8bit, 0x4000, true, _copy_8bit_transparency_to_16bit_555},
        {_16bit_555_encoding, source_8bit_key, 0x4000, true, _copy_8bit_transparency_to_16bit_555_color_key},
        {_16bit_555_encoding, source_555, 0x4000, false, _copy_16bit_transparency_to_16bit_555},
        {_16bit_565_encoding, source_8bit, 0, true, _copy_8bit_to_16bit},
        {_16bit_565_encoding, source_555, 0, false, _copy_16bit_555_to_16bit_565},
        {_16bit_565_encoding, source_565, 0, false, _copy_16bit_to_16bit},
        {_16bit_565_encoding, source_32, 0, false, _copy_32bit_to_16bit_565},
        {_16bit_565_encoding, source_4bit, 0, true, _copy_8bit_encoded_transparency_to_16bit_565},
        {_16bit_565_encoding, source_4bit, 0x4000, true, _copy_8bit_constant_and_encoded_transparency_to_16bit_565},
        {_16bit_565_encoding, source_8bit, 0x4000, true, _copy_8bit_transparency_to_16bit_565},
        {_16bit_565_encoding, source_8bit_key, 0x4000, true, _copy_8bit_transparency_to_16bit_565_color_key},
        {_16bit_565_encoding, source_565, 0x4000, false, _copy_16bit_transparency_to_16bit_565},
        {_32bit_encoding, source_8bit, 0, true, _copy_8bit_to_32bit},
        {_32bit_encoding, source_8bit_key, 0, true, _copy_8bit_to_32bit_color_key},
        {_32bit_encoding, source_555, 0, false, _copy_16bit_555_to_32bit},
        {_32bit_encoding, source_565, 0, false, _copy_16bit_565_to_32bit},
        {_32bit_encoding, source_32, 0, false, _copy_32bit_to_32bit},
        {_32bit_encoding, source_32, 0x4000, false, _copy_32bit_transparency_to_32bit},
        {_32bit_encoding, source_8bit, 0x4000, true, _copy_8bit_transparency_to_32bit},
        {_32bit_encoding, source_8bit_key, 0x4000, true, _copy_8bit_transparency_to_32bit_color_key},
        {_32bit_encoding, source_4bit, 0, true, _copy_8bit_encoded_transparency_to_32bit},
        {_32bit_encoding, source_4bit, 0x4000, true, _copy_8bit_constant_and_encoded_transparency_to_32bit},
        {_8bit_encoding, source_8bit, 0, false, _copy_8bit_to_8bit},
        // Refused.
        {_16bit_555_encoding, source_grey, 0, true, NONE},
        {_16bit_555_encoding, source_4bit_key, 0, true, NONE},
        {_32bit_encoding, source_4bit_key, 0x4000, true, NONE},
        {_32bit_encoding, source_grey, 0, true, NONE},
        {_32bit_encoding, source_555, 0x4000, false, NONE},
        {_8bit_encoding, source_555, 0, false, NONE},
        {_16bit_565_encoding, source_8bit, 0, false, NONE}, // nothing to draw the indexes through
        {_16bit_88_encoding, source_8bit, 0, true, NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "destination " << c.destination << ", source " << c.source.name
                                        << ", transparency " << c.transparency << ", table " << c.with_table);
        // Both headers are made anew for each case, and their addresses form part of the log text
        // searched for below.
        bitmap_data destination = destination_of(c.destination), source = record_of(c.source);
        test::log_capture log;
        EXPECT_EQ(choose_copy_bitmap_mode(&destination, &source, c.with_table ? table : nullptr, c.transparency),
            c.expected);
        bool refused = log.contains(text_of(testing::Message()
            << "copy_bitmap(" << static_cast<void *>(&destination) << " depth=" << destination.logical_bit_depth << ", "
            << static_cast<void *>(&source) << " depth=" << c.source.depth << ") not supported"));
        // This works in both directions: a refusal must be logged, and an accepted combination
        // must not log one.
        EXPECT_EQ(refused, c.expected == NONE) << log.text();
    }
    // A source of another depth onto a 32-bit destination without transparency says why it is odd.
    bitmap_data destination = destination_of(_32bit_encoding), source = record_of(source_grey);
    // With the grey flag cleared, the depth of 24 is the one thing left to refuse, and that leads
    // to the extra message.
    source.flags = 0;
    source.logical_bit_depth = 24;
    test::log_capture log;
    EXPECT_EQ(choose_copy_bitmap_mode(&destination, &source, table, 0), NONE);
    EXPECT_TRUE(log.contains("Tried to copy 24 bit source to 32 bit dest.  Why did we try to do this?")) << log.text();
    bitmap_data bad = destination_of(_16bit_555_encoding);
    // The header is made valid first and its encoding spoiled afterwards, so nothing but the
    // encoding number is wrong with the destination.
    bad.encoding = 40;
    EXPECT_EQ(choose_copy_bitmap_mode(&bad, &source, table, 0), NONE);
    EXPECT_TRUE(log.contains("has bad encoding #40")) << log.text();
}

// One source pixel copied onto one destination pixel in a given mode's pair.
uint32_t copy_one_pixel(const source_kind &kind, uint32_t source_pixel, int16_t destination_encoding,
    uint32_t destination_pixel, const void *table, fixed_fraction transparency)
{
    // The one-pixel source header is built by hand around a local variable, which lives until the
    // copy is done.
    bitmap_data source = record_of(kind, 1, 1);
    uint32_t source_storage = source_pixel;
    // A narrower pixel is read from the first bytes of the 32-bit variable, which are its low
    // bytes on a little-endian machine. That matches how set_pixel() and pixel_at() treat values.
    source.row_addresses[0] = reinterpret_cast<byte *>(&source_storage);
    bitmap_pointer destination = blank_bitmap(1, 1, destination_encoding);
    set_pixel(destination.get(), 0, 0, destination_pixel);
    // The transparency table is passed on opaque copies as well, so one helper serves all modes.
    // When a mode leaves the pixel alone, the destination value given by the caller comes back.
    copy_bitmap(destination.get(), nullptr, &source, nullptr, table, transparency, normal_transparency_table());
    return pixel_at(destination.get(), 0, 0);
}

TEST(copy_bitmap, converts_and_blends_each_pixel_as_its_mode_says)
{
    const byte *table = normal_transparency_table();
    // Levels are 1024 bytes apart in the table. The expected blends name their level directly,
    // which checks the blitter's own step from transparency to level.
    const byte *level4 = table + 4 * 1024, *level9 = table + 9 * 1024, *level15 = table + 15 * 1024;
    uint16_t t16[256];
    uint32_t t32[256];
    // Each index gets its own entry, so a wrong lookup is noticed: index 7 gives 0x0707 on 16
    // bits, and index 9 gives 0xFF09121B on 32.
    for (int i = 0; i < 256; ++i)
        t16[i] = uint16_t(i * 0x0101 & 0x7FFF), t32[i] = 0xFF000000u | uint32_t(i) * 0x010203u;
    // Neither background is 0 or equal to entry 0 of its table. A skipped pixel can therefore be
    // told from a drawn index 0.
    const uint16_t under16 = 0x2108;
    const uint32_t under32 = 0xFF406080u;
    // Constant transparency uses its top four bits, so 0x4FFF is level 4, just as 0x4000 is. With
    // a level in the pixel as well, the larger one counts. Level 15 in the pixel leaves a 32-bit
    // destination alone when there is no constant transparency, but blends when there is one.
    const struct {
        const char *what;
        source_kind source;
        uint32_t pixel;
        int16_t destination;
        fixed_fraction transparency;
        uint32_t expected;
    } cases[] = {
        {"555 to 32-bit: top bits, top byte 0xFF", source_555, 0x7C1F, _32bit_encoding, 0, 0xFFF800F8u},
        {"555 green to 32-bit", source_555, 0x03E0, _32bit_encoding, 0, 0xFF00F800u},
        {"565 to 32-bit: the top five green bits", source_565, 0x07E0 | 0x1F, _32bit_encoding, 0, 0xFF00F8F8u},
        {"32-bit to 555", source_32, 0xFF80C0F8u, _16bit_555_encoding, 0, (0x10u << 10) | (0x18u << 5) | 0x1Fu},
        {"32-bit to 565: green's lowest bit 0", source_32, 0xFF80C0F8u, _16bit_565_encoding, 0,
            (0x10u << 11) | (0x18u << 6) | 0x1Fu},
        {"555 to 565 repeats the low green bit", source_555, 0x0021, _16bit_565_encoding, 0, 0x0061},
        {"555 to 565, red up one bit", source_555, 0x7C00, _16bit_565_encoding, 0, 0xF800},
        {"565 to 555 drops the low green bit", source_565, 0xFFFF, _16bit_555_encoding, 0, 0x7FFF},
        {"565 to 555, green", source_565, 0x0040, _16bit_555_encoding, 0, 0x0020},
        {"8-bit through the table", source_8bit, 7, _16bit_555_encoding, 0, t16[7]},
        {"8-bit to 32-bit through the table", source_8bit, 7, _32bit_encoding, 0, t32[7]},
        {"index 0 under a colour key leaves the destination", source_8bit_key, 0, _16bit_565_encoding, 0, under16},
        {"index 0 under a colour key on 32 bits", source_8bit_key, 0, _32bit_encoding, 0, under32},
        {"index 0 without a key is drawn", source_8bit, 0, _16bit_565_encoding, 0, t16[0]},
        {"4-bit level 0 writes", source_4bit, 0x0009, _16bit_555_encoding, 0, t16[9]},
        {"4-bit level 15 blends on 16 bits", source_4bit, 0x0F09, _16bit_555_encoding, 0,
            blend_555_pixel(level15, t16[9], under16)},
        {"4-bit level 15 leaves 32 bits", source_4bit, 0x0F09, _32bit_encoding, 0, under32},
        {"4-bit level 9 blends on 32 bits", source_4bit, 0x0909, _32bit_encoding, 0,
            blend_32bit_pixel(level9, t32[9], under32)},
        {"4-bit level 9 in 565", source_4bit, 0x0909, _16bit_565_encoding, 0, blend_565_pixel(level9, t16[9], under16)},
        {"the larger level: constant 4 over pixel 0", source_4bit, 0x0009, _16bit_555_encoding, 0x4000,
            blend_555_pixel(level4, t16[9], under16)},
        {"the larger level: pixel 9 over constant 4", source_4bit, 0x0909, _16bit_565_encoding, 0x4000,
            blend_565_pixel(level9, t16[9], under16)},
        {"the larger level on 32 bits, 15 blends", source_4bit, 0x0F09, _32bit_encoding, 0x4000,
            blend_32bit_pixel(level15, t32[9], under32)},
        {"constant level over 555", source_555, 0x7FFF, _16bit_555_encoding, 0x4FFF,
            blend_555_pixel(level4, 0x7FFF, under16)},
        {"constant level over 565", source_565, 0xFFFF, _16bit_565_encoding, 0x4FFF,
            blend_565_pixel(level4, 0xFFFF, under16)},
        {"constant level through the table", source_8bit, 5, _16bit_565_encoding, 0x9000,
            blend_565_pixel(level9, t16[5], under16)},
        {"constant level with a key", source_8bit_key, 5, _16bit_555_encoding, 0x9000,
            blend_555_pixel(level9, t16[5], under16)},
        {"constant level 32 over 32", source_32, 0xFF102030u, _32bit_encoding, 0x9000,
            blend_32bit_pixel(level9, 0xFF102030u, under32)},
        {"constant level, 8-bit to 32", source_8bit_key, 5, _32bit_encoding, 0x9000,
            blend_32bit_pixel(level9, t32[5], under32)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool wide = c.destination == _32bit_encoding;
        // Indexed sources need a table whose entries have the destination's pixel size, 32 or 16
        // bits. Sources that carry their own colours get none.
        const void *lookup = c.source.depth == 8 || (c.source.flags & _4bit_transparency_encoded_flag)
            ? (wide ? static_cast<const void *>(t32) : static_cast<const void *>(t16))
            : nullptr;
        uint32_t under = wide ? under32 : under16;
        EXPECT_EQ(copy_one_pixel(c.source, c.pixel, c.destination, under, lookup, c.transparency), c.expected);
    }
}

// Clipping has to move the source's start along with the destination's. For run-length rows that
// means stepping over stored spans, since columns cannot be addressed directly.
TEST(copy_bitmap, clips_to_the_destination_and_walks_run_length_spans)
{
    // A 16 x 16 source at (-4, -4) into 10 x 10: source columns and rows 4 to 13 from (0, 0).
    bitmap_pointer source = blank_bitmap(16, 16, _16bit_555_encoding);
    // The value encodes row and column, and the added 1 keeps pixel (0, 0) from being 0. A copy
    // shifted by one row or column therefore shows at each pixel.
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) set_pixel(source.get(), x, y, uint32_t(y << 5 | x) + 1);
    bitmap_pointer destination = blank_bitmap(10, 10, _16bit_555_encoding);
    point2d at = {-4, -4};
    copy_bitmap(destination.get(), &at, source.get(), nullptr, nullptr, 0, nullptr);
    for (int16_t y = 0; y < 10; ++y)
        for (int16_t x = 0; x < 10; ++x)
            ASSERT_EQ(pixel_at(destination.get(), x, y), uint32_t((y + 4) << 5 | (x + 4)) + 1) << x << "," << y;

    // A clip box: only inside it; outside the destination entirely: nothing.
    zero_bitmap_pixels(destination.get());
    // The clip box keeps rows 2 to 4 and columns 3 to 6.
    rectangle2d clip = {2, 3, 5, 7};
    point2d origin = {0, 0};
    copy_bitmap(destination.get(), &origin, source.get(), &clip, nullptr, 0, nullptr);
    std::set<std::pair<int, int>> expected;
    for (int y = 2; y < 5; ++y) expected.merge(row_span(y, 3, 7));
    EXPECT_EQ(drawn(destination.get()), expected);
    // The pixel keeps its own source position: clipping hides part of the source but does not
    // slide it to the corner of the box.
    EXPECT_EQ(pixel_at(destination.get(), 3, 2), uint32_t(2 << 5 | 3) + 1);
    zero_bitmap_pixels(destination.get());
    // Column 10 is the first one past the destination, so the overlap is empty by a single pixel.
    point2d away = {10, 0};
    copy_bitmap(destination.get(), &away, source.get(), nullptr, nullptr, 0, nullptr);
    rectangle2d outside = {20, 20, 30, 30};
    copy_bitmap(destination.get(), nullptr, source.get(), &outside, nullptr, 0, nullptr);
    EXPECT_TRUE(drawn(destination.get()).empty());

    // Spans [2, 5) and [7, 9) with the source rectangle's left at 3: stored pixels 2 and 3, then columns 7 and 8.
    content_bitmap sprite;
    sprite.width = 10;
    sprite.height = 2;
    sprite.flags = _bitmap_color_key_transparency_flag;
    // Row 0 has two spans with a gap between them. Row 1 has a span that ends left of the visible
    // part and a single pixel in the last column, so the walk must pass over the first to reach
    // the second.
    sprite.pixels = {0, 0, 11, 12, 13, 0, 0, 14, 15, 0, /**/ 21, 22, 0, 0, 0, 0, 0, 0, 0, 29};
    std::vector<byte> stored = stored_run_length_bitmap(sprite);
    bitmap_pointer loaded(unpack_stored_bitmap(stored.data(), int32_t(stored.size())));
    ASSERT_TRUE(loaded);
    uint16_t t16[256];
    // Entry 0 is 0x100 and not 0, so a gap drawn as index 0 would be visible in the output.
    for (int i = 0; i < 256; ++i) t16[i] = uint16_t(0x100 + i);
    for (bool key : {true, false}) {
        SCOPED_TRACE(key);
        // The spans already leave out the gaps, so the result must be the same with the colour key
        // flag set or cleared.
        loaded->flags = int16_t(key ? loaded->flags | _bitmap_color_key_transparency_flag
                                    : loaded->flags & ~_bitmap_color_key_transparency_flag);
        bitmap_pointer out = blank_bitmap(8, 2, _16bit_565_encoding);
        // Source column 3 lands on destination column 0. Columns 3 and 4 come first, the gap at 5
        // and 6 stays 0, and columns 7 and 8 land on 4 and 5. The destination's last column lies
        // past the source's ten.
        point2d left3 = {-3, 0};
        copy_bitmap(out.get(), &left3, loaded.get(), nullptr, t16, 0, nullptr);
        std::vector<uint32_t> got;
        for (int16_t x = 0; x < 8; ++x) got.push_back(pixel_at(out.get(), x, 0));
        EXPECT_EQ(got, (std::vector<uint32_t>{t16[12], t16[13], 0, 0, t16[14], t16[15], 0, 0}));
        got.clear();
        for (int16_t x = 0; x < 8; ++x) got.push_back(pixel_at(out.get(), x, 1));
        // The pixels 21 and 22 fall left of the destination and are skipped. The 29 in source
        // column 9 lands on 9 - 3 = 6.
        EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, t16[29], 0}));
    }
}

// The destination is shared by all three refusals and is not cleared between them, so a write by
// an earlier one would also fail the later checks.
TEST(copy_bitmap, refusals_leave_the_destination_unchanged)
{
    bitmap_pointer grey = blank_bitmap(4, 4, _8bit_encoding, _grayscale_bitmap_flag);
    bitmap_pointer destination = blank_bitmap(4, 4, _16bit_555_encoding);
    uint16_t t16[256];
    // Each index maps to a nonzero colour. The sources are blank, index 0 throughout, so even they
    // would leave a mark if they were drawn.
    for (int i = 0; i < 256; ++i) t16[i] = 0x7FFF;
    test::log_capture log;
    copy_bitmap(destination.get(), nullptr, grey.get(), nullptr, t16, 0, nullptr);
    EXPECT_TRUE(drawn(destination.get()).empty());
    EXPECT_TRUE(log.contains("not supported")) << log.text();

    // A constant transparency without a transparency table is asserted and drawn nowhere.
    bitmap_pointer plain = blank_bitmap(4, 4, _8bit_encoding);
    test::log_capture table_log;
    copy_bitmap(destination.get(), nullptr, plain.get(), nullptr, t16, 0x4000, nullptr);
    EXPECT_TRUE(drawn(destination.get()).empty());
    EXPECT_TRUE(table_log.contains("(!transparency && !(source->flags&_4bit_transparency_encoded_flag)) || "
                                   "transparency_table"))
        << table_log.text();

    // A run-length destination cannot be written.
    bitmap_data run_length = *destination;
    // This header was copied from the destination and still holds its row address, so a write
    // through it would show up when the destination is checked below.
    run_length.flags = _1bit_transparency_encoded_flag;
    test::log_capture flags_log;
    copy_bitmap(&run_length, nullptr, plain.get(), nullptr, t16, 0, nullptr);
    EXPECT_TRUE(drawn(destination.get()).empty());
    EXPECT_TRUE(flags_log.contains("!(destination->flags&(_1bit_transparency_encoded_flag")) << flags_log.text();
}

// The two copies run on equal buffers with the same offsets, so the single-pixel version defines
// the right answer, overlaps included.
TEST(copy_bitmap, two_pixels_a_store_equal_the_single_pixel_copy)
{
    // Aligned and unaligned rows, long and short, apart and overlapping in both directions.
    alignas(4) byte reference[128], fast[128];
    // Offsets are in bytes and counts in pixels. An offset of 2 starts halfway through a four-byte
    // word, so 2 with 66 shares its misalignment and 0 with 66 does not. In 0 with 8 the
    // destination lies below an overlapping source, and in 8 with 0 above it.
    const struct {
        int destination_offset, source_offset, count;
    } cases[] = {{0, 64, 30}, {2, 66, 30}, {0, 66, 30}, {2, 64, 13}, {0, 64, 12}, {0, 64, 13}, {0, 8, 30}, {8, 0, 30},
        {4, 0, 40}, {0, 4, 40}, {2, 0, 1}, {0, 0, 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.destination_offset << " " << c.source_offset << " " << c.count);
        // Both buffers are refilled for each case. Multiplying by 7 makes all 128 bytes differ, so
        // a pixel taken from the wrong place cannot go unnoticed.
        for (int i = 0; i < 128; ++i) reference[i] = fast[i] = byte(i * 7 + 3);
        copy_16bit_pixels_one_at_a_time(reference + c.destination_offset, reference + c.source_offset, c.count);
        copy_16bit_pixels(fast + c.destination_offset, fast + c.source_offset, c.count);
        // The whole buffer is compared, not just the copied part, which also catches a two-pixel
        // store that runs past an odd count.
        EXPECT_EQ(memcmp(reference, fast, sizeof(fast)), 0);
    }
}

TEST(mirror_bitmap_horizontally, reverses_8_and_16_bit_rows_and_refuses_others)
{
    for (int16_t encoding : {_8bit_encoding, _16bit_565_encoding}) {
        // Width 1 has nothing to swap, 4 swaps in two pairs, and 5 has a middle pixel that must
        // stay where it is.
        for (int16_t width : {1, 4, 5}) {
            SCOPED_TRACE(testing::Message() << encoding << " " << width);
            bitmap_pointer bitmap = blank_bitmap(width, 3, encoding);
            for (int16_t y = 0; y < 3; ++y)
                for (int16_t x = 0; x < width; ++x) set_pixel(bitmap.get(), x, y, uint32_t(y * 16 + x + 1));
            // The rows are reversed in place. With width 5, column 0 of row 1 held 17 and
            // afterwards holds 16 + 4 + 1 = 21, the old column 4.
            mirror_bitmap_horizontally(bitmap.get());
            for (int16_t y = 0; y < 3; ++y)
                for (int16_t x = 0; x < width; ++x)
                    EXPECT_EQ(pixel_at(bitmap.get(), x, y), uint32_t(y * 16 + (width - 1 - x) + 1));
        }
    }
    bitmap_pointer wide = blank_bitmap(3, 1, _32bit_encoding);
    // One marked pixel at the left end is enough: in a mirrored row of three it would have moved
    // to column 2.
    set_pixel(wide.get(), 0, 0, 1);
    test::log_capture log;
    mirror_bitmap_horizontally(wide.get());
    EXPECT_EQ(pixel_at(wide.get(), 0, 0), 1u);
    bitmap_pointer no_rows = blank_bitmap(3, 1, _8bit_encoding);
    // NONE in place of a row size means that the rows have no fixed length, so there is no common
    // width in bytes to reverse, even for 8-bit pixels.
    no_rows->bytes_per_row = NONE;
    mirror_bitmap_horizontally(no_rows.get());
    // Both refusals go to the same capture and are told apart by the address of the bitmap in the
    // message.
    EXPECT_TRUE(
        log.contains(text_of(testing::Message() << "couldn't mirror bitmap @" << static_cast<void *>(wide.get()))));
    EXPECT_TRUE(
        log.contains(text_of(testing::Message() << "couldn't mirror bitmap @" << static_cast<void *>(no_rows.get()))));
}

} // namespace
} // namespace vesk
