// bitmap_drawing_test.cpp: rectangle and point operations, placement modes and pixel addresses.

#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/bitmap_drawing.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

// Rectangles read top, left, bottom, right.
void expect_rectangle(const rectangle2d &actual, const rectangle2d &expected)
{
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.bottom, expected.bottom);
    EXPECT_EQ(actual.right, expected.right);
}

TEST(rectangles, the_edge_cases)
{
    // Touching along a row edge: no overlap, all zero.
    rectangle2d a = {0, 0, 10, 10}, b = {10, 0, 20, 10}, result = {1, 2, 3, 4};
    EXPECT_FALSE(intersect_rectangles2d(&a, &b, &result));
    expect_rectangle(result, {0, 0, 0, 0});
    // Left and top edges are inside, right and bottom outside.
    const struct {
        point2d point;
        bool inside;
    } points[] = {{{0, 0}, true}, {{9, 9}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-1, 5}, false}};
    for (const auto &p : points) EXPECT_EQ(point2d_in_rectangle2d(&a, &p.point), p.inside) << p.point.x << "," << p.point.y;
    EXPECT_TRUE(interior_rectangle2d(&a, &a));
    // Centring a source larger than bounds at the corner clamps at 0.
    rectangle2d screen = {0, 0, 480, 640}, big = {0, 0, 600, 800};
    expect_rectangle(*adjust_rectangle2d(&screen, &big, &result, _adjust_rectangle_center), {0, 0, 600, 800});
    // Alerts sit a third of the free height down.
    rectangle2d alert = {0, 0, 180, 300};
    expect_rectangle(*adjust_rectangle2d(&screen, &alert, &result, _adjust_rectangle_alert), {100, 170, 280, 470});
    // 200 x 100 into 100 x 100 at scale one: 100 x 50, 25 down.
    rectangle2d square = {0, 0, 100, 100}, wide = {0, 0, 100, 200};
    expect_rectangle(*scale_rectangle2d(&square, &wide, &result, 256), {25, 0, 75, 100});
}

TEST(rectangles, in_place_operations_and_unions)
{
    rectangle2d r = {10, 20, 30, 40};
    expect_rectangle(*inset_rectangle2d(&r, 2, 3), {13, 22, 27, 38});
    expect_rectangle(*inset_rectangle2d(&r, -2, -3), {10, 20, 30, 40});
    expect_rectangle(*offset_rectangle2d(&r, -5, 7), {17, 15, 37, 35});
    rectangle2d other = {0, 30, 20, 50};
    // Results may be an input.
    EXPECT_TRUE(intersect_rectangles2d(&r, &other, &r));
    expect_rectangle(r, {17, 30, 20, 35});
    union_rectangles2d(&r, &other, &other);
    expect_rectangle(other, {0, 30, 20, 50});
    EXPECT_TRUE(equal_rectangle2d(&other, &other));
    point2d p = {3, 4}, q = {3, 5};
    EXPECT_FALSE(equal_point2d(&p, &q));
    // Half-scale fitting keeps the centre.
    rectangle2d bounds = {0, 0, 100, 100}, tall = {0, 0, 200, 100}, result;
    expect_rectangle(*scale_rectangle2d(&bounds, &tall, &result, 128), {25, 37, 75, 62});
}

TEST(rectangles, placement_modes)
{
    rectangle2d bounds = {10, 20, 111, 221}, source = {5, 6, 25, 57}, result;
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
    expect_rectangle(*adjust_rectangle2d(&bounds, &source, &result, 9), source);
    EXPECT_NE(log.text().find("vpause: adjust_rectangle2d() can't handle mode #9"), std::string::npos);
}

TEST(bitmap_address, fixed_rows_and_run_length_rows)
{
    bitmap_data *bitmap = new_bitmap(8, 4, 20, _16bit_565_encoding, 0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap_address(bitmap, 3, 2), bitmap->row_addresses[0] + 2 * 20 + 6);
    free(bitmap);
    byte pixels[4 * 10];
    bitmap_data lite;
    initialize_bitmap_data_lite(&lite, pixels, 10, 4, 0, _8bit_encoding);
    EXPECT_EQ(bitmap_address(&lite, 9, 3), pixels + 39);
    // Column 0 of a run-length row is its span header.
    bitmap_data run_length = {};
    run_length.width = 4;
    run_length.height = 1;
    run_length.flags = _1bit_transparency_encoded_flag | _word_aligned_encoding_flag;
    run_length.row_addresses[0] = pixels;
    EXPECT_EQ(bitmap_address(&run_length, 0, 0), pixels);
    EXPECT_EQ(white.red, 65535);
    EXPECT_EQ(blue.blue, 65535);
    EXPECT_EQ(black.green, 0);
}

} // namespace
} // namespace vesk
