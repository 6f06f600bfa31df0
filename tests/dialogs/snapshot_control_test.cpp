// snapshot_control_test.cpp: the snapshot drawn centred and unscaled in each encoding (spilling over a smaller item),
// cleared by NONE, replaced, and a saved-game tag that cannot be read.

#include <gtest/gtest.h>

#include <cstring>

#include "content/picture_controls_writer.h"
#include "dialogs/snapshot_control.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

class snapshot : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override { start(_32bit_encoding, 32); }
    void TearDown() override { stop(); }
    // The item's own record, not a copy: a pointer kept by a test shows what later calls change in
    // it.
    snapshot_data *record(int16_t id) { return static_cast<snapshot_data *>(get_dialog_item_extra_data(dialog, id)); }
    // Draws the item through its handler into a fresh 320 x 240 bitmap of the encoding asked for.
    // The pixels start at zero, so any other value was put there by the drawing.
    test::bitmap_pointer draw_in(int16_t id, int16_t encoding)
    {
        test::bitmap_pointer bitmap(new_bitmap(320, 240, 0, encoding, 0));
        zero_bitmap_pixels(bitmap.get());
        param_control_draw_verb parameters = {bitmap.get(), 0, 0};
        find_control(dialog, id)->handler(_control_draw_verb, dialog, id, &parameters);
        return bitmap;
    }
};

TEST_F(snapshot, the_picture_is_centred_unscaled_and_spills_over_a_smaller_item)
{
    // The item is 100 x 100 and the picture 160 x 120, so centring lets it stick out (160 - 100) /
    // 2 = 30 pixels left and right and 10 above and below. It covers x = 20 to 179 and y = 40 to
    // 159.
    add(DIALOG_SNAPSHOT_TAG, 1, {50, 50, 150, 150});
    for (const test::golden_screen &screen : test::GOLDEN_SCREENS) {
        const std::vector<byte> pixels = snapshot_pattern_pixels(screen.encoding, 160, 120);
        set_snapshot_item_data(dialog, 1, pixels.data(), 160, 120, screen.encoding);
        EXPECT_TRUE(dirty_then_clean(1));
        test::bitmap_pointer drawn = draw_in(1, screen.encoding);
        const size_t size = screen.encoding == _32bit_encoding ? 4 : 2;
        // Copies a pixel's raw 2 or 4 bytes into a zeroed value. Picture and destination share one
        // encoding, so the pixels must match exactly, with no rounding allowed for.
        auto picture = [&](int x, int y) {
            uint32_t value = 0;
            memcpy(&value, pixels.data() + (size_t(y) * 160 + size_t(x)) * size, size);
            return value;
        };
        // From (-30, -10) relative to the item.
        int mismatches = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x)
                mismatches += test::frame_pixel(drawn.get(), int16_t(20 + x), int16_t(40 + y)) != picture(x, y);
        }
        EXPECT_EQ(mismatches, 0) << screen.name;
        // One point just beyond each edge: left, right, top and bottom. They must still be zero,
        // which shows that the picture is neither stretched nor shifted.
        const test::screen_point outside[] = {{19, 40}, {180, 40}, {20, 39}, {20, 160}};
        for (const test::screen_point &p : outside)
            EXPECT_EQ(test::frame_pixel(drawn.get(), p.x, p.y), 0u) << screen.name;
    }
}

TEST_F(snapshot, none_clears_and_replacing_frees_the_picture_before)
{
    add(DIALOG_SNAPSHOT_TAG, 1, {0, 0, 120, 160});
    const std::vector<byte> first = snapshot_pattern_pixels(_16bit_565_encoding, 160, 120);
    const std::vector<byte> second = snapshot_pattern_pixels(_32bit_encoding, 40, 30);
    set_snapshot_item_data(dialog, 1, first.data(), 160, 120, _16bit_565_encoding);
    // The second picture differs from the first in width, height and encoding, so a field left
    // over from the first would show in the checks below.
    set_snapshot_item_data(dialog, 1, second.data(), 40, 30, _32bit_encoding);
    snapshot_data *data = record(1);
    EXPECT_EQ(data->flags, uint32_t(_snapshot_valid_flag));
    EXPECT_EQ(data->width, 40);
    EXPECT_EQ(data->encoding, _32bit_encoding);
    EXPECT_EQ(memcmp(data->snapshot_data, second.data(), second.size()), 0) << "a copy of the caller's pixels";
    EXPECT_GT(inked(draw(1).get()), 0);
    // NONE in place of a tag empties the item: flags and pixel pointer are both reset, and drawing
    // it then leaves the bitmap blank.
    set_snapshot_item_tag_header(dialog, 1, NONE);
    EXPECT_EQ(data->flags, 0u);
    EXPECT_EQ(data->snapshot_data, nullptr);
    EXPECT_EQ(inked(draw(1).get()), 0);
    EXPECT_TRUE(dirty_then_clean(1));
    // The sanitizer build tells a double free or the first picture lost.
    set_snapshot_item_data(dialog, 1, first.data(), 160, 120, _16bit_565_encoding);
}

TEST_F(snapshot, a_tag_that_is_no_saved_game_leaves_the_item_empty)
{
    add(DIALOG_SNAPSHOT_TAG, 1, {0, 0, 120, 160});
    // Any existing tag of another group will do. It must not be NONE, since that would take the
    // clearing path instead of trying to read a saved game.
    const int32_t some_tag = tag_file_get_indexed_header(COLLECTION_GROUP_TAG, 0);
    ASSERT_NE(some_tag, NONE);
    set_snapshot_item_tag_header(dialog, 1, some_tag);
    // Clears whatever error the failed read left behind, so that the steps below start without
    // one.
    reset_error_state();
    EXPECT_EQ(record(1)->snapshot_data, nullptr);
    EXPECT_EQ(inked(draw(1).get()), 0);
    // The capture starts only now, so the message it must find comes from the deletion: removing
    // an item that holds no picture logs a check on that pointer.
    test::log_capture log;
    delete_control(dialog, 1);
    EXPECT_TRUE(log.contains("snapshot_data->snapshot_data"));
}

} // namespace
} // namespace vesk
