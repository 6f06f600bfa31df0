// render_test.cpp: screenshots of the software screen equal what the frame drew, byte for byte, at each depth.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "graphics/bitmaps.h"
#include "render/render.h"
#include "support/screen_fixture.h"

namespace vesk {
namespace {

class render_screenshots : public test::screen_under_dummy_driver, public ::testing::WithParamInterface<int16_t> {};

TEST_P(render_screenshots, capture_screenshot_equals_the_render_destination)
{
    // The software device offers its modes at one depth; the mode is asked at the depth under test.
    device_info *device = get_screen_device(software);
    device->modes[0].bit_depth = GetParam();
    open_mode(0);
    ASSERT_EQ(active_screen.bit_depth, GetParam());
    rectangle2d bounds;
    get_screen_bounds(&bounds);
    bitmap_data *frame = get_render_destination(&bounds);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->logical_bit_depth, GetParam());
    size_t row_bytes = size_t(frame->width) << frame->pixel_upshift;
    for (int16_t y = 0; y < frame->height; ++y)
        for (size_t i = 0; i < row_bytes; ++i) frame->row_addresses[y][i] = byte(i * 13 + size_t(y) * 7 + 1);

    bitmap_data *shot = capture_screenshot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, frame->width);
    EXPECT_EQ(shot->height, frame->height);
    EXPECT_EQ(shot->encoding, frame->encoding);
    for (int16_t y = 0; y < frame->height; ++y)
        ASSERT_EQ(memcmp(shot->row_addresses[y], frame->row_addresses[y], row_bytes), 0) << "row " << y;
    free(shot);
    release_render_destination(frame);
}

INSTANTIATE_TEST_SUITE_P(depths, render_screenshots, ::testing::Values(int16_t(16), int16_t(32)),
    [](const ::testing::TestParamInfo<int16_t> &info) { return "depth_" + std::to_string(info.param); });

} // namespace
} // namespace vesk
