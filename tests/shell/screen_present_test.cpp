// screen_present_test.cpp: the present through the window's own surface shows the same pixels as the display
// layer's update, for the whole screen and for a part of it.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/bitmaps.h"
#include "shell/screen.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

class screen_present : public test::golden_frame_fixture {
protected:
    void TearDown() override
    {
        set_present_through_window_surface(true);
        golden_frame_fixture::TearDown();
    }

    // Every pixel different from its neighbours, the unused top byte set too.
    void fill_back_buffer(uint32_t seed)
    {
        bitmap_data *bitmap = get_linear_backbuffer();
        ASSERT_NE(bitmap, nullptr);
        for (int16_t y = 0; y < bitmap->height; ++y) {
            byte *row = bitmap->row_addresses[0] + int32_t(y) * bitmap->bytes_per_row;
            for (int16_t x = 0; x < bitmap->width; ++x)
                store32(row + 4 * x, (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ seed);
        }
        release_linear_backbuffer(bitmap);
    }

    // What the display shows, colour bits only: the window's top byte is not shown.
    std::vector<uint32_t> presented()
    {
        std::vector<uint32_t> pixels;
        for (int16_t y = 0; y < test::GOLDEN_FRAME_HEIGHT; ++y)
            for (int16_t x = 0; x < test::GOLDEN_FRAME_WIDTH; ++x) pixels.push_back(presented_pixel(x, y) & 0xFFFFFF);
        return pixels;
    }

    std::vector<uint32_t> present(bool through_window_surface, const rectangle2d *part)
    {
        set_present_through_window_surface(false);
        fill_back_buffer(0);
        display_backbuffer(nullptr);
        fill_back_buffer(0x5A5A5A5A);
        set_present_through_window_surface(through_window_surface);
        display_backbuffer(part);
        return presented();
    }
};

TEST_F(screen_present, through_the_window_surface_shows_what_the_display_update_showed)
{
    ASSERT_TRUE(open_screen({"32bit", 32, _32bit_encoding}));
    const rectangle2d part = {17, 33, 301, 590}; // top, left, bottom, right
    for (const rectangle2d *rectangle : {static_cast<const rectangle2d *>(nullptr), &part}) {
        SCOPED_TRACE(rectangle ? "part of the screen" : "the whole screen");
        std::vector<uint32_t> by_update = present(false, rectangle);
        std::vector<uint32_t> by_window_surface = present(true, rectangle);
        size_t shown = 0;
        for (uint32_t pixel : by_update) shown += pixel != 0;
        ASSERT_GT(shown, by_update.size() / 4) << "the display update showed nothing to compare with";
        EXPECT_EQ(by_window_surface, by_update);
    }
}

} // namespace
} // namespace vesk
