// prologue_control_test.cpp: the crawl's row fades, its blend against a per-pixel reference of the formula in each
// encoding, the opacity, the mask and its height, the scroll and its end, and a second text.

#include <gtest/gtest.h>

#include <cstring>

#include "content/picture_controls_writer.h"
#include "dialogs/prologue_control.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"

namespace vesk {
namespace {

class prologue : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override { start(_32bit_encoding, 32); }
    void TearDown() override { stop(); }
    // Returns the item's extra data, which tests read and set directly, while the control's
    // functions reach the same item through the dialog and its id.
    prologue_control_extra_data *make(int16_t id, rectangle2d bounds)
    {
        add(PROLOGUE_CONTROL_TAG, id, bounds);
        return static_cast<prologue_control_extra_data *>(get_dialog_item_extra_data(dialog, id));
    }
};

// The formula written out per pixel and per component, from the table's layout.
static uint32_t reference_pixel(int16_t encoding, uint32_t destination, byte c, int32_t m, const rgb_color &color)
{
    // The table has 32 by 32 bytes for each level, indexed by destination and then source, both
    // cut to five bits.
    const byte *table = get_transparency_table(0);
    const uint32_t r = color.red >> 11, g = color.green >> 11, b = color.blue >> 11;
    // A mask byte of 255 is no ink and leaves the pixel alone; 0 is full ink and writes the colour
    // outright, whatever m is. Only the values between go through the table.
    if (c == 255) return destination;
    // Level 0 is the colour and 15 the weakest blend. With c at 1, m 255 gives 255 * 254 >> 12 =
    // 15 and so level 0, while m 11 gives 0 and level 15. As m and 255 - c are at most 255 here,
    // the level stays in 0 to 15.
    int32_t level = m == 256 ? c / 16 : 15 - ((m * (255 - c)) >> 12);
    auto blend = [&](uint32_t d, uint32_t s) { return uint32_t(table[level * 1024 + int32_t(d) * 32 + int32_t(s)]); };
    switch (encoding) {
    case _16bit_555_encoding:
        if (c == 0) return r << 10 | g << 5 | b;
        return blend((destination >> 10) & 31, r) << 10 | blend((destination >> 5) & 31, g) << 5
            | blend(destination & 31, b);
    case _16bit_565_encoding:
        // Full ink keeps green's six bits. The blend below has only five, placed in the upper
        // five, so its lowest green bit is 0.
        if (c == 0) return r << 11 | (color.green >> 10) << 5 | b;
        return blend(destination >> 11, r) << 11 | blend((destination >> 6) & 31, g) << 6 | blend(destination & 31, b);
    default:
        if (c == 0)
            return 0xFF000000u | uint32_t(color.red >> 8) << 16 | uint32_t(color.green >> 8) << 8 | color.blue >> 8;
        // Each component is blended from its top five bits and put back there, so the low three
        // bits are 0 and a blended white is F8, not FF.
        return 0xFF000000u | blend((destination >> 19) & 31, r) << 19 | blend((destination >> 11) & 31, g) << 11
            | blend((destination >> 3) & 31, b) << 3;
    }
}

// The values fit ramps of 256 * n / 20, cut down, with n counted from 1 at either edge: 12 at the
// first row, 243 at the nineteenth, then 256. In an item of 30 the ramps meet. Row 10 is still on
// the top one, 256 * 11 / 20 = 140, and row 11, nineteenth from the bottom, takes 243 from the
// other.
TEST_F(prologue, rows_fade_in_at_the_bottom_and_out_at_the_top)
{
    struct row {
        int32_t height, row, opacity;
    };
    const row rows[] = {
        {100, 0, 12},
        {100, 18, 243},
        {100, 19, 256},
        {100, 80, 256},
        {100, 81, 243},
        {100, 99, 12},
        {30, 0, 12},
        {30, 10, 140},
        {30, 11, 243},
        {30, 29, 12}, // the bottom ramp from row 11
        {1, 0, 12},
    };
    for (const row &r : rows) EXPECT_EQ(prologue_row_opacity(r.row, r.height), r.opacity) << r.height << "/" << r.row;
}

// Every mask value over a ramp of destination pixels, at three opacities, in the three encodings.
TEST_F(prologue, the_blend_is_the_formula_in_every_encoding)
{
    const int16_t width = 256, height = 40;
    // The mask has no row address table, so its pixels are reached from row 0 as y * width + x.
    // With 256 columns each row holds each byte value once.
    test::bitmap_pointer mask(new_bitmap(width, 1536, width, _8bit_encoding, _no_row_address_table_flag));
    for (int16_t y = 0; y < 1536; ++y) {
        for (int16_t x = 0; x < width; ++x) mask->row_addresses[0][y * width + x] = byte((x + 7 * y) & 255);
    }
    const rgb_color color = {0xE000, 0x9000, 0x3000, 0};
    for (const test::golden_screen &screen : test::GOLDEN_SCREENS) {
        for (short_fixed transparency : {short_fixed(255), short_fixed(128), short_fixed(0)}) {
            // The bitmap is ten rows taller than the part drawn, which starts at row 5. The five
            // rows above and the five below must come out unchanged.
            test::bitmap_pointer drawn(new_bitmap(width, height + 10, 0, screen.encoding, 0));
            for (int16_t y = 0; y < drawn->height; ++y) {
                for (int16_t x = 0; x < width; ++x) {
                    const rgb_color ground = {uint16_t(x * 256), uint16_t(y * 1200), uint16_t(65535 - x * 200), 0};
                    const rectangle2d dot = {y, x, int16_t(y + 1), int16_t(x + 1)};
                    fill_rectangle_clipped(drawn.get(), &ground, &dot, nullptr, 0, nullptr);
                }
            }
            // The blend reads the destination it overwrites, so the reference needs a copy of the
            // pixels from before the draw.
            test::bitmap_pointer before(new_bitmap(width, height + 10, 0, screen.encoding, 0));
            memcpy(before->row_addresses[0], drawn->row_addresses[0], size_t(drawn->bytes_per_row) * drawn->height);
            draw_prologue_mask(drawn.get(), mask.get(), 3, 0, 5, height, &color, transparency);
            int mismatches = 0;
            for (int16_t y = 0; y < drawn->height; ++y) {
                for (int16_t x = 0; x < width; ++x) {
                    uint32_t old = test::frame_pixel(before.get(), x, y), wanted = old;
                    if (y >= 5 && y < 5 + height) {
                        int32_t i = y - 5, opacity = prologue_row_opacity(i, height);
                        // The row's fade and the control's opacity multiply: a middle row of 256
                        // at 128 gives m 128. The mask is read from row 3, hence the i + 3 below.
                        int32_t m = transparency == 256 ? opacity : (opacity * transparency) >> 8;
                        wanted = reference_pixel(screen.encoding, old, mask->row_addresses[0][(i + 3) * width + x], m,
                            color);
                    }
                    mismatches += test::frame_pixel(drawn.get(), x, y) != wanted;
                }
            }
            EXPECT_EQ(mismatches, 0) << screen.name << " opacity " << transparency;
        }
    }
}

TEST_F(prologue, inked_pixels_by_row_and_opacity)
{
    const rgb_color color = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    test::bitmap_pointer mask(new_bitmap(4, 1536, 4, _8bit_encoding, _no_row_address_table_flag));
    // The mask is 1 and not 0, because 0 would be written as the plain colour and neither the fade
    // nor the opacity would show.
    memset(mask->row_addresses[0], 1, 4 * 1536);
    struct row {
        short_fixed transparency;
        int16_t row;
        bool white;
    };
    // At 255 a pixel of 1 in a middle row is level 0 (the colour); in row 0, m is 11 and the level 15.
    const row rows[] = {{255, 50, true}, {255, 0, false}, {0, 50, false}, {0, 0, false}};
    for (const row &r : rows) {
        test::bitmap_pointer drawn(new_bitmap(4, 100, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(drawn.get());
        draw_prologue_mask(drawn.get(), mask.get(), 0, 0, 0, 100, &color, r.transparency);
        // The top byte is masked off, as a blended pixel has it set to FF even where the colour
        // stays black.
        uint32_t got = test::frame_pixel(drawn.get(), 1, r.row) & 0xFFFFFF;
        EXPECT_EQ(got, r.white ? 0xF8F8F8u : 0u) << r.transparency << "/" << r.row;
    }
}

TEST_F(prologue, an_encoding_without_a_mode_halts)
{
    test::bitmap_pointer mask(new_bitmap(4, 1536, 4, _8bit_encoding, _no_row_address_table_flag));
    // A mask of 0 is full ink, so a draw that went ahead in spite of the halt would change the
    // first pixel.
    memset(mask->row_addresses[0], 0, 4 * 1536);
    test::bitmap_pointer drawn(new_bitmap(4, 10, 0, _8bit_encoding, 0));
    zero_bitmap_pixels(drawn.get());
    const rgb_color color = {0xFFFF, 0, 0, 0};
    test::log_capture log;
    draw_prologue_mask(drawn.get(), mask.get(), 0, 0, 0, 10, &color, 255);
    EXPECT_TRUE(log.contains("halt"));
    EXPECT_EQ(drawn->row_addresses[0][0], 0);
}

TEST_F(prologue, the_text_scrolls_up_and_is_done_about_80_rows_past_the_bottom)
{
    const rectangle2d bounds = {20, 10, 120, 210};
    prologue_control_extra_data *data = make(1, bounds);
    // The position is the mask row at the item's top. It starts at minus the item's height of 100,
    // which puts the first row of text just under the bottom edge.
    EXPECT_EQ(data->text_vertical_position, -100);
    EXPECT_EQ(data->transparency, 255);
    EXPECT_EQ(data->local_time_at_last_update, -1);
    const std::string text = prologue_text(10);
    const int16_t font = get_interface_font_index(0);
    const rgb_color color = {0xFFFF, 0xE000, 0x8000, 0};
    set_prologue_control_data(dialog, 1, 5, &color, font, text.c_str());
    ASSERT_NE(data->text_bitmap, nullptr);
    EXPECT_EQ(data->text_bitmap->width, 200);
    EXPECT_EQ(data->text_bitmap->height, PROLOGUE_OFFSCREEN_HEIGHT);
    // The end of the text is where the layout left its pen: the same for an item of another height.
    const int16_t text_end = int16_t(data->maximum_vertical_position + 100 - 20);
    EXPECT_GE(text_end, 10 * get_font_line_height(font));
    prologue_control_extra_data *lower = make(2, {130, 10, 180, 210});
    set_prologue_control_data(dialog, 2, 5, &color, font, text.c_str());
    EXPECT_EQ(lower->maximum_vertical_position, text_end - 50 + 20);
    // Blank mask bytes are 255, so a row is inked if one of its 200 bytes differs.
    auto row_inked = [&](int16_t y) {
        for (int16_t x = 0; x < 200; ++x) {
            if (data->text_bitmap->row_addresses[0][y * 200 + x] != 255) return true;
        }
        return false;
    };
    bool any = false;
    for (int16_t y = 0; y < text_end; ++y) any = any || row_inked(y);
    EXPECT_TRUE(any);
    EXPECT_FALSE(row_inked(int16_t(text_end + 20))) << "nothing drawn past the text";

    EXPECT_EQ(inked(draw(1).get()), 0) << "the text starts below the item";
    int updates = 0;
    // The limit of 5000 ends the loop if the control is never done; the exact count is checked
    // afterwards.
    while (!prologue_control_done(dialog, 1) && updates < 5000) {
        update_prologue_control(dialog, 1);
        ++updates;
        if (updates == 100 + text_end / 2) {
            EXPECT_GT(inked(draw(1).get()), 0) << "half-way";
        }
    }
    EXPECT_EQ(updates, text_end + 82);
    EXPECT_TRUE(dirty_then_clean(1));
}

TEST_F(prologue, a_text_past_the_mask_is_cut_and_a_second_text_replaces_the_first)
{
    prologue_control_extra_data *data = make(1, {0, 0, 100, 120});
    const int16_t font = get_interface_font_index(0);
    const rgb_color color = {0xFFFF, 0xFFFF, 0xFFFF, 0};
    // Enough lines for about twice the mask's height, so the layout has to stop at the bottom edge
    // instead of writing past it.
    const std::string long_text = prologue_text(int16_t(2 * PROLOGUE_OFFSCREEN_HEIGHT / get_font_line_height(font)));
    set_prologue_control_data(dialog, 1, 0, &color, font, long_text.c_str());
    ASSERT_NE(data->text_bitmap, nullptr);
    bool last_rows_inked = false;
    // Looks through a band of the lowest 41 rows, since the very last row may fall in a gap
    // between lines.
    for (int32_t i = 1535 * 120 - 40 * 120; i < 1536 * 120; ++i) {
        last_rows_inked = last_rows_inked || data->text_bitmap->row_addresses[0][i] != 255;
    }
    EXPECT_TRUE(last_rows_inked) << "the text runs to the mask's bottom";
    // From row 1500 only 36 rows of the mask are left for an item of 100, so the draw has to stop
    // at row 1536.
    data->text_vertical_position = 1500;
    EXPECT_GT(inked(draw(1).get()), 0);
    data->text_vertical_position = 1536;
    EXPECT_EQ(inked(draw(1).get()), 0) << "nothing past the mask";

    test::log_capture log;
    set_prologue_control_data(dialog, 1, 0, &color, font, "");
    EXPECT_TRUE(log.contains("!data->text_bitmap"));
    ASSERT_NE(data->text_bitmap, nullptr);
    // With each byte at 255, no ink of the long text has survived in the mask. ASSERT stops at the
    // first bad byte, where EXPECT could report up to 184320.
    for (int32_t i = 0; i < 1536 * 120; ++i) ASSERT_EQ(data->text_bitmap->row_addresses[0][i], 255) << i;
}

TEST_F(prologue, opacity_is_the_inverse_of_the_fraction)
{
    prologue_control_extra_data *data = make(1, {0, 0, 100, 120});
    struct row {
        fixed_fraction set;
        short_fixed opacity;
    };
    // The opacity is 65535 less the fraction, over 256 and cut down: 32768 leaves 32767 and gives
    // 127, and 256 leaves 65279 and gives 254.
    const row rows[] = {{0, 255}, {65535, 0}, {32768, 127}, {256, 254}};
    for (const row &r : rows) {
        set_prologue_item_transparency(dialog, 1, r.set);
        EXPECT_EQ(data->transparency, r.opacity) << r.set;
    }
    add(DIALOG_BUTTON_TAG, 2, {100, 0, 120, 60}, "Button");
    test::log_capture log;
    // A button's data lacks the prologue's cookie, so the call logs the failed check and answers
    // false.
    EXPECT_FALSE(prologue_control_done(dialog, 2));
    EXPECT_TRUE(log.contains("data->cookie==PROLOGUE_CONTROL_COOKIE"));
}

} // namespace
} // namespace vesk
