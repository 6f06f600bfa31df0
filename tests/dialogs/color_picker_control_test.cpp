// color_picker_control_test.cpp: the picker's layout, what a new picker shows, the wheel's and slider's hit tests at
// the compass points and the rim, picks while the button is down, and the direct wheel against its one-point lines.

#include <gtest/gtest.h>

#include <cstring>

#include "dialogs/color_picker.h"
#include "dialogs/color_picker_control.h"
#include "graphics/bitmap_drawing.h"
#include "support/generic_controls_fixture.h"
#include "support/golden_frames.h"
#include "world/world.h"

namespace vesk {
namespace {

// Drives the colour picker control through its layout, drawing, hit tests and clicks, on controls
// added to the fixture's dialog. The layout and picking tests send verbs to the control's own
// handler or read its private record, while the hit test and rasterizing tests call the wheel and
// slider functions directly on plain rectangles. Rectangles are written top, left, bottom, right
// and points x, y. Expected hues count 65536 to the full circle, and saturation and value run over
// 16 bits.
class color_picker : public ::testing::Test, public test::generic_controls_fixture {
protected:
    void SetUp() override
    {
        initialize_world(); // the hue's arctangent reads the trigonometry tables
        start(_32bit_encoding, 32);
    }
    void TearDown() override { stop(); }
    private_control_data *picker(int16_t id)
    {
        return static_cast<private_control_data *>(get_dialog_item_extra_data(dialog, id));
    }
    // Sends the click verb straight to the control's handler, with a pointer position, no key, and
    // the left button held only when down is true. The handler's own return value comes back,
    // which the picking test reads as 1 for a pick and 0 for a miss.
    intptr_t press(int16_t id, int16_t x, int16_t y, bool down = true)
    {
        action_data action = {};
        action.pointer = {x, y};
        action.key_code = action.ascii_code = NONE;
        if (down) set_action_flag(&action, _left_mouse_down_bit);
        param_control_click_verb parameters = {&action};
        return find_control(dialog, id)->handler(_control_click_verb, dialog, id, &parameters);
    }
    static bool same(const rectangle2d &a, const rectangle2d &b)
    {
        return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
    }
};

TEST_F(color_picker, the_layout_is_the_square_of_the_longer_side)
{
    struct row {
        rectangle2d definition, item, wheel, slider, swatch;
    };
    // The numbers fit a unit of (longer side - 4) / 4 in whole numbers. A side of 100 gives 24, so
    // the wheel is three units, 72, then a gap of 3, then a slider one unit wide from 75 to 99.
    // The second row is 200 high and 60 wide, so its width grows to 200 and its unit is 49. A side
    // of 6 gives a unit of 0, and the three parts come out empty.
    const row rows[] = {
        {{0, 0, 60, 100}, {0, 0, 100, 100}, {0, 0, 72, 72}, {0, 75, 72, 99}, {75, 0, 99, 99}},
        {{10, 20, 210, 80}, {10, 20, 210, 220}, {10, 20, 157, 167}, {10, 170, 157, 219}, {160, 20, 209, 219}},
        {{0, 0, 6, 6}, {0, 0, 6, 6}, {0, 0, 0, 0}, {0, 3, 0, 3}, {3, 0, 3, 3}},
    };
    int16_t id = 1;
    for (const row &r : rows) {
        control_data *control = add(DIALOG_COLOR_PICKER_TAG, id, r.definition);
        EXPECT_TRUE(same(control->bounds, r.item)) << id;
        EXPECT_TRUE(same(picker(id)->wheel_bounds, r.wheel)) << id;
        EXPECT_TRUE(same(picker(id)->slider_bounds, r.slider)) << id;
        EXPECT_TRUE(same(picker(id)->swatch_bounds, r.swatch)) << id;
        ++id;
    }
}

TEST_F(color_picker, a_new_picker_shows_a_black_wheel_a_grey_ramp_and_a_black_swatch)
{
    add(DIALOG_COLOR_PICKER_TAG, 1, {0, 0, 60, 100});
    // At 120 pixels a side the bitmap is larger than the 100 pixel item, so there is ground around
    // the control to check as well.
    test::bitmap_pointer bitmap(new_bitmap(120, 120, 0, _32bit_encoding, 0));
    // The ground is not black and differs in its three channels, so a pixel left alone cannot pass
    // for the black wheel or for a grey of the ramp.
    const rgb_color ground = {0x2000, 0x4000, 0x6000, 0};
    const rectangle2d all = {0, 0, 120, 120};
    fill_rectangle_clipped(bitmap.get(), &ground, &all, nullptr, 0, nullptr);
    const uint32_t ground_pixel = pixel(bitmap.get(), 0, 0);
    param_control_draw_verb parameters = {bitmap.get(), 0, 0};
    find_control(dialog, 1)->handler(_control_draw_verb, dialog, 1, &parameters);
    EXPECT_EQ(pixel(bitmap.get(), 36, 36), 0u) << "the wheel's centre";
    EXPECT_EQ(pixel(bitmap.get(), 36, 2), 0u) << "near its top";
    // The wheel's centre is 36,36 and its radius 36. The point 1,1 is about 49 away, so it lies in
    // the wheel's square but off the disc.
    EXPECT_EQ(pixel(bitmap.get(), 1, 1), ground_pixel) << "outside the disc";
    EXPECT_EQ(pixel(bitmap.get(), 73, 10), ground_pixel) << "the gap";
    // Column 80 runs down the slider, which spans 75 to 99. Equal channel bytes make a pixel grey,
    // and because greys order like their brightness the whole pixels can be compared to show that
    // the ramp never darkens on the way down.
    uint32_t last = 0;
    for (int16_t y = 0; y < 72; ++y) {
        uint32_t grey = pixel(bitmap.get(), 80, y);
        EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF) << y;
        EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF) << y;
        EXPECT_GE(grey, last) << y;
        last = grey;
    }
    EXPECT_EQ(pixel(bitmap.get(), 80, 0), 0u);
    // The slider's hit test puts row 71 of 72 at 65535 * 71 / 72 = 64624, whose high byte is 0xFC,
    // so the last row is a little short of white.
    EXPECT_GE(last & 0xFF, 0xF8u) << "near white at the bottom";
    EXPECT_EQ(pixel(bitmap.get(), 40, 85), 0u) << "the swatch";
    EXPECT_EQ(pixel(bitmap.get(), 0, 75), 0u) << "its frame";
    // Bottom edges are exclusive: the swatch ends at 99, so row 99 is still ground.
    EXPECT_EQ(pixel(bitmap.get(), 40, 99), ground_pixel) << "nothing below it";
}

TEST_F(color_picker, the_wheel_answers_hue_and_saturation_and_nothing_on_its_rim)
{
    const rectangle2d wheel = {0, 0, 72, 72};
    struct row {
        point2d click;
        bool hit;
        uint16_t hue, saturation;
    };
    // Hue starts at 0 on the right and grows clockwise on the screen, as y runs downwards: 16384
    // is straight down. Saturation is the whole-number distance from the centre times 65536 over
    // the radius. For 56,56 the distance is 28.28, cut to 28, which gives 50972. At the rim a
    // distance of 36 would give 65536, one more than 16 bits hold, and the rim counts as a miss.
    const row rows[] = {
        {{56, 36}, true, 0, 20 * 65536 / 36},
        {{36, 56}, true, 16384, 20 * 65536 / 36},
        {{16, 36}, true, 32768, 20 * 65536 / 36},
        {{36, 16}, true, 49152, 20 * 65536 / 36},
        {{71, 36}, true, 0, 35 * 65536 / 36},
        {{56, 56}, true, 8192, 28 * 65536 / 36}, // between the compass points the tables answer
        {{16, 56}, true, 24576, 28 * 65536 / 36},
        {{72, 36}, false, 0, 0}, // the rim
        {{36, 0}, false, 0, 0},
        {{1, 1}, false, 0, 0},
    };
    // The results start at 1 so that an expected 0 proves the call wrote it.
    uint16_t centre_hue = 1, centre_saturation = 1;
    EXPECT_TRUE(click_in_color_picker_wheel(&wheel, {36, 36}, &centre_hue, &centre_saturation));
    EXPECT_EQ(centre_saturation, 0) << "the centre has no saturation, whatever its hue";
    for (const row &r : rows) {
        uint16_t hue = 1, saturation = 1;
        EXPECT_EQ(bool(click_in_color_picker_wheel(&wheel, r.click, &hue, &saturation)), r.hit)
            << r.click.x << "," << r.click.y;
        if (!r.hit) continue;
        EXPECT_EQ(hue, r.hue) << r.click.x << "," << r.click.y;
        EXPECT_EQ(saturation, r.saturation) << r.click.x << "," << r.click.y;
    }
    struct slider_row {
        rectangle2d bounds;
        point2d click;
        uint16_t value;
    };
    // The value follows the longer side of the bounds. The first three sliders are 72 high and 24
    // wide, so y decides, and 36 gives 32767. The last is 100 wide and 10 high, so x decides, and
    // 25 gives 16383.
    const slider_row sliders[] = {
        {{0, 75, 72, 99}, {80, 0}, 0},
        {{0, 75, 72, 99}, {80, 36}, 32767},
        {{0, 75, 72, 99}, {80, 71}, uint16_t(65535 * 71 / 72)},
        {{0, 0, 10, 100}, {25, 5}, uint16_t(65535 * 25 / 100)},
    };
    for (const slider_row &s : sliders) {
        uint16_t value = 1;
        EXPECT_TRUE(click_in_color_picker_slider(&s.bounds, s.click, &value, 0, 65535));
        EXPECT_EQ(value, s.value) << s.click.x << "," << s.click.y;
    }
}

TEST_F(color_picker, picks_follow_the_button_and_stop_outside_the_wheel_and_slider)
{
    add(DIALOG_COLOR_PICKER_TAG, 1, {0, 0, 60, 100});
    const rgb_color red = {65535, 0, 0, 0};
    set_color_picker_color(dialog, 1, &red);
    // Reading the dirty mark also clears it, so it has to be read after each change here, or a
    // later check would see the mark of an earlier pick.
    EXPECT_TRUE(dirty_then_clean(1));
    // Expected colours go through the same HSV to RGB conversion as the picks, so both sides carry
    // the same rounding and can be compared exactly.
    auto color_of = [&](uint16_t hue, uint16_t saturation, uint16_t value) {
        hsv_color hsv = {hue, saturation, value, 0};
        rgb_color rgb;
        hsv_color_to_rgb_color(&hsv, &rgb);
        return rgb;
    };
    auto current = [&] {
        rgb_color color = {1, 1, 1, 1};
        get_color_picker_color(dialog, 1, &color);
        return color;
    };
    auto equal = [](const rgb_color &a, const rgb_color &b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    EXPECT_EQ(press(1, 36, 56), 1) << "down in the wheel";
    // A wheel pick replaces hue and saturation and keeps the value, which is still the 65535 of
    // the pure red set above.
    EXPECT_TRUE(equal(current(), color_of(16384, 20 * 65536 / 36, 65535)));
    EXPECT_TRUE(dirty_then_clean(1));
    hsv_color picked;
    const rgb_color after_wheel = current();
    // The hue and saturation expected after the slider pick are read back from the colour now
    // held, not taken as 16384 and 36408, because a trip through RGB can round them.
    rgb_color_to_hsv_color(&after_wheel, &picked);
    EXPECT_EQ(press(1, 80, 36), 1) << "down in the slider";
    EXPECT_TRUE(equal(current(), color_of(picked.hue, picked.saturation, 32767)));
    EXPECT_TRUE(dirty_then_clean(1));
    const rgb_color before = current();
    const struct {
        int16_t x, y;
        bool down;
    } misses[] = {{40, 85, true}, {200, 200, true}, {72, 36, true}, {1, 1, true}, {36, 56, false}};
    // In order: the swatch, a point outside the control, the wheel's rim, a corner of the wheel's
    // square, and a point inside the wheel with the button up. A miss must return 0, keep the
    // colour and leave the control undirtied.
    for (const auto &miss : misses) {
        EXPECT_EQ(press(1, miss.x, miss.y, miss.down), 0) << miss.x << "," << miss.y;
        EXPECT_TRUE(equal(current(), before)) << miss.x << "," << miss.y;
        EXPECT_FALSE(dirty_then_clean(1)) << miss.x << "," << miss.y;
    }
}

// The direct wheel writes what the one-point lines draw, clipped the same at the bitmap's edges.
TEST_F(color_picker, the_direct_wheel_equals_its_one_point_lines_in_every_encoding)
{
    // On the 120 pixel bitmap these are a square wheel wholly inside, a small one that is wider
    // than high, one cut by the top and left edges, and one cut by the bottom and right edges.
    const rectangle2d wheels[] = {{0, 0, 72, 72}, {5, 3, 36, 40}, {-10, -20, 50, 50}, {90, 100, 150, 170}};
    for (const test::golden_screen &screen : test::GOLDEN_SCREENS) {
        for (const rectangle2d &wheel : wheels) {
            for (uint16_t value : {uint16_t(0), uint16_t(30000), uint16_t(65535)}) {
                test::bitmap_pointer direct(new_bitmap(120, 120, 0, screen.encoding, 0));
                test::bitmap_pointer plain(new_bitmap(120, 120, 0, screen.encoding, 0));
                // Both bitmaps start from the same zeroes, so pixels that neither routine touches
                // compare equal.
                zero_bitmap_pixels(direct.get());
                zero_bitmap_pixels(plain.get());
                rasterize_color_picker_wheel(direct.get(), &wheel, value);
                rasterize_color_picker_wheel_one_point_lines(plain.get(), &wheel, value);
                EXPECT_TRUE(test::same_pixels(direct.get(), plain.get()))
                    << screen.name << " " << wheel.left << "," << wheel.top << " value " << value;
            }
        }
    }
}

} // namespace
} // namespace vesk
