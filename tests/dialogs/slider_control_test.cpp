// slider_control_test.cpp: the slider's geometry, drags, track presses and double clicks, a slider too narrow for
// a track; the bars' fractions, redraws, fills and mark, and their silence under clicks.

#include <gtest/gtest.h>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/slider_control.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// A slider 116 wide at x = 20 (item 1), a narrow one of 16 (item 2), a progress bar (3) and a status bar (4), each
// 200 wide at x = 0 for the bars.
class sliders_and_bars : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        // The bars blend through transparency table 0.
        static bool shapes_started = false;
        // SetUp runs once per test, but the function-local static lasts for the whole process, so
        // the shapes are initialized by the first test alone.
        if (!shapes_started) initialize_shapes();
        shapes_started = true;
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        rectangle2d bounds = {0, 0, 200, 200};
        move_dialog(dialog, &bounds);
        rectangle2d slider = {10, 20, 26, 136}, narrow = {40, 20, 56, 36}, progress = {60, 0, 70, 200},
                    status = {80, 0, 90, 200};
        new_unpressed_control(dialog, DIALOG_STATUS_BAR_CONTROL_TAG, 4, &status, "");
        new_unpressed_control(dialog, DIALOG_PROGRESS_BAR_CONTROL, 3, &progress, "");
        new_unpressed_control(dialog, DIALOG_SLIDER_CONTROL, 2, &narrow, "");
        new_unpressed_control(dialog, DIALOG_SLIDER_CONTROL, 1, &slider, "");
        // With a 16 wide thumb the slider of 116 leaves a track of 116 - 16 = 100 pixels, so a
        // range of 0 to 100 makes one pixel worth one unit.
        set_slider_extrema(dialog, 1, 0, 100);
        set_slider_extrema(dialog, 2, 0, 100);
    }
    void TearDown() override { dispose_dialog(dialog); }
    // Hands the item's handler one pointer action directly and returns the handler's own answer.
    // The bits tell which mouse flags are set; an empty list is a pointer with no button down,
    // which is how the tests end a drag.
    intptr_t click(int16_t id, int16_t x, int16_t y, std::initializer_list<int16_t> bits)
    {
        action_data action = {};
        action.pointer = {x, y};
        action.key_code = action.ascii_code = NONE;
        for (int16_t bit : bits) set_action_flag(&action, bit);
        param_control_click_verb parameters = {&action};
        return find_control(dialog, id)->handler(_control_click_verb, dialog, id, &parameters);
    }
    // Reads the redraw flag and clears it, so that the next call reports only what was marked in
    // between.
    bool dirty_then_clean(int16_t id)
    {
        control_data *control = find_control(dialog, id);
        bool dirty = control->flags & _control_dirty_flag;
        control->flags &= word(~_control_dirty_flag);
        return dirty;
    }

    // A fixture member is built before SetUp and destroyed after TearDown, so this object outlives
    // the dialog that TearDown disposes.
    test::registered_control_kinds kinds;
    dialog_data *dialog = nullptr;
};

constexpr int16_t DOWN = _left_mouse_down_bit;

TEST_F(sliders_and_bars, the_thumb_sits_at_the_value_and_follows_a_drag_clamped)
{
    struct row {
        int value;
        int16_t thumb_left; // from the item's left
    };
    const row rows[] = {{0, 0}, {50, 50}, {100, 100}, {25, 25}};
    for (const row &r : rows) {
        set_slider_value(dialog, 1, r.value);
        EXPECT_EQ(get_slider_thumb_left(dialog, 1) - 20, r.thumb_left) << r.value;
    }
    // Value 50 puts the thumb at x = 70 to 86. The press at 25 lands on the track and starts
    // nothing; the one at 75 is on the thumb and grabs it, with no release needed between the two.
    // Both answer 0.
    set_slider_value(dialog, 1, 50);
    EXPECT_EQ(click(1, 20 + 5, 15, {DOWN}), 0) << "a track press is no hit";
    EXPECT_EQ(get_slider_value(dialog, 1), 50);
    EXPECT_EQ(click(1, 20 + 55, 15, {DOWN}), 0) << "grabbing the thumb";
    struct drag {
        int16_t x;
        int value;
    };
    // While the button stays down each call is a drag step that answers 1 and centres the thumb on
    // the pointer, wherever in the thumb it was grabbed: x = 58 gives 58 - 20 - 8 = 30. 400 and
    // -50 clamp to the ends of the range, and 128 reaches 100 exactly.
    const drag drags[] = {{20 + 8 + 30, 30}, {400, 100}, {-50, 0}, {20 + 8 + 100, 100}};
    for (const drag &d : drags) {
        EXPECT_EQ(click(1, d.x, 15, {DOWN}), 1) << d.x;
        EXPECT_EQ(get_slider_value(dialog, 1), d.value) << d.x;
    }
    // Ends the drag. The thumb now rests at x = 120 to 136, so the next press at 58 misses it and
    // the value stays 100.
    EXPECT_EQ(click(1, 0, 0, {}), 0);
    EXPECT_EQ(click(1, 20 + 8 + 30, 15, {DOWN}), 0) << "released: a later press off the thumb does nothing";
    EXPECT_EQ(get_slider_value(dialog, 1), 100);
}

TEST_F(sliders_and_bars, double_click_restores_the_default_and_set_value_does_not_clamp)
{
    set_slider_default_value(dialog, 1, 70);
    set_slider_value(dialog, 1, 10);
    // The point (0, 0) lies outside the item: a double click restores the default without regard
    // to where the pointer is.
    EXPECT_EQ(click(1, 0, 0, {DOWN, _double_left_mouse_down_bit}), 1);
    EXPECT_EQ(get_slider_value(dialog, 1), 70);
    set_slider_default_value(dialog, 1, 500);
    EXPECT_EQ(click(1, 0, 0, {DOWN, _double_left_mouse_down_bit}), 1);
    EXPECT_EQ(get_slider_value(dialog, 1), 100) << "the default clamped into the range";
    // The setter stores what it is given, so callers must keep to the range themselves; only drags
    // and the restored default are clamped here.
    set_slider_value(dialog, 1, 250);
    EXPECT_EQ(get_slider_value(dialog, 1), 250);
    set_slider_extrema(dialog, 1, 0, 50);
    EXPECT_EQ(get_slider_value(dialog, 1), 250) << "extrema leave the value";
    // Neither -1 is an expected answer, so a getter that wrote nothing would fail both checks.
    int minimum = -1, maximum = -1;
    get_slider_extrema(dialog, 1, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 50);
}

// Mend: a slider no wider than its thumb has no track to divide by.
TEST_F(sliders_and_bars, a_slider_without_a_track_keeps_its_thumb_left_and_drags_to_the_minimum)
{
    set_slider_value(dialog, 2, 60);
    EXPECT_EQ(get_slider_thumb_left(dialog, 2), 20);
    // The first press only grabs the thumb; the second is the drag step. With a track of 16 - 16 =
    // 0 pixels no position can be turned into a value, so 60 drops to the minimum.
    click(2, 25, 45, {DOWN});
    EXPECT_EQ(click(2, 30, 45, {DOWN}), 1);
    EXPECT_EQ(get_slider_value(dialog, 2), 0);
}

TEST_F(sliders_and_bars, fractions_clamp_and_redraw_once)
{
    struct row {
        short_fixed set;
        bool dirty;
    };
    // Each row starts from the fraction the row before left, so the order matters: 300 is stored
    // as 256, which makes setting 256 no change and no redraw; -5 is stored as 0, which does the
    // same for the 0 after it.
    const row rows[] = {{300, true}, {256, false}, {-5, true}, {0, false}, {128, true}};
    for (const row &r : rows) {
        dirty_then_clean(3);
        set_progress_bar_fraction(dialog, 3, r.set);
        EXPECT_EQ(dirty_then_clean(3), r.dirty) << r.set;
    }
    auto *bar = static_cast<progress_bar_control_data *>(get_dialog_item_extra_data(dialog, 3));
    EXPECT_EQ(bar->fraction, 128);
    set_progress_bar_fraction(dialog, 3, 300);
    EXPECT_EQ(bar->fraction, 256);
    EXPECT_EQ(click(3, 50, 65, {DOWN}), 0);
    EXPECT_EQ(click(3, 50, 65, {}), 0);
    EXPECT_EQ(click(4, 50, 85, {}), 0);
}

TEST_F(sliders_and_bars, a_status_bar_fills_its_fraction_and_marks_the_average)
{
    // Fractions count 256 as the whole. On a bar 200 wide, 128 fills 200 * 128 / 256 = 100 pixels,
    // x = 0 to 99, and 64 puts the mark at x = 50.
    set_status_bar_fraction(dialog, 4, 128);
    set_status_bar_average_point(dialog, 4, 64);
    test::bitmap_pointer bitmap(new_bitmap(200, 100, 0, _32bit_encoding, 0));
    zero_bitmap_pixels(bitmap.get());
    param_control_draw_verb draw = {bitmap.get(), 0, 0};
    find_control(dialog, 4)->handler(_control_draw_verb, dialog, 4, &draw);
    // Reads a pixel in row 85, inside the bar's rows 80 to 90, as blue, green and red from the
    // lowest byte up, leaving out the fourth byte. The fill has no green, so the green byte alone
    // tells the white mark from it.
    auto at = [&](int x) {
        const byte *p = bitmap->row_addresses[85] + 4 * x;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    EXPECT_NE(at(99) & 0xFF, 0u) << "blue to the half";
    EXPECT_EQ(at(100), 0u) << "nothing past the half";
    EXPECT_NE(at(50) & 0xFF00, 0u) << "the white mark a quarter in";
    EXPECT_NE(at(51) & 0xFF00, 0u);
    EXPECT_EQ(at(52) & 0xFF00, 0u) << "the mark is 2 wide";
    EXPECT_EQ(at(49) & 0xFF00, 0u);
}

TEST_F(sliders_and_bars, accessors_report_an_item_that_is_not_a_slider)
{
    // Item 3 is a progress bar, so the slider accessor fails its cookie check, logs it and answers
    // 0. The capture has to exist before the call to catch that message.
    test::log_capture log;
    EXPECT_EQ(get_slider_value(dialog, 3), 0);
    EXPECT_TRUE(log.contains("data->cookie== SLIDER_COOKIE"));
}

} // namespace
} // namespace vesk
