// double_arrow_control_test.cpp: the double arrow item: steps by the table, ends, shift, enumerations, cyclic and
// inverted ranges, the repeat every 16 local ticks, the listener, the formats and the range setter.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/double_arrow_control.h"
#include "game/game.h"
#include "support/control_kinds_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vesk {
namespace {

// File-level because the listener is a plain function pointer whose arguments offer no place for a
// counter. It carries over between presses, so SetUp and each table row set it back to 0.
int listened = 0;
void count_changes(dialog_data *, int16_t)
{
    ++listened;
}

// The item is 100 x 20 at (10, 10): its upper arrow is y < 20, its lower y >= 20.
constexpr int16_t UPPER_Y = 12, LOWER_Y = 25;

// Gives each test a dialog whose one control is double arrow item 1 and drives it by calling the
// control's handler directly with click verbs. Time moves only when a test adds to
// game_.local_time, so repeats can be checked to the tick.
class double_arrow : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::started_log_path();
        // game_ is shared by the whole test program, so the clock is saved here and put back in
        // TearDown.
        saved_local_time = game_.local_time;
        game_.local_time = 1000;
        listened = 0;
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        rectangle2d bounds = {0, 0, 200, 200};
        // The dialog has no definition to take bounds from. A top left of 0, 0 also lets the
        // item's rectangle and the pointer use the same numbers.
        move_dialog(dialog, &bounds);
        rectangle2d item = {10, 10, 30, 110};
        new_unpressed_control(dialog, DIALOG_DOUBLE_ARROW_TAG, 1, &item, "");
        set_double_arrow_control_value_listener(dialog, 1, count_changes);
    }
    void TearDown() override
    {
        dispose_dialog(dialog);
        game_.local_time = saved_local_time;
    }
    // Sends a single click verb: down true is a pressed or still held button, down false the
    // release. The default x of 50 lies within the item's 10 to 110, so y alone picks the arrow.
    // The result is the handler's own, 1 for a hit and 0 for nothing.
    intptr_t click(int16_t y, bool down, bool shift = false, int16_t x = 50)
    {
        action_data action = {};
        action.pointer = {x, y};
        action.key_code = action.ascii_code = NONE;
        if (down) set_action_flag(&action, _left_mouse_down_bit);
        if (shift) set_action_flag(&action, _shift_down_bit);
        param_control_click_verb parameters = {&action};
        return find_control(dialog, 1)->handler(_control_click_verb, dialog, 1, &parameters);
    }
    // One whole press: down, then up inside, a step's time later.
    int32_t press(int16_t y, bool shift = false)
    {
        // Both verbs arrive at the same tick, so the hold cannot repeat and the value returned
        // shows one step at most. The clock moves on only after the release.
        click(y, true, shift);
        click(y, false, shift);
        game_.local_time += 16;
        return get_double_arrow_control_value(dialog, 1);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the dialog is made and
    // disposed within its lifetime.
    test::registered_control_kinds kinds;
    dialog_data *dialog = nullptr;
    int32_t saved_local_time = 0;
};

TEST_F(double_arrow, steps_by_the_table_and_stops_at_the_ends)
{
    // Each entry pairs a bound with the delta used up to it. A value on a bound depends on the
    // direction: 100 going up uses 50 and gives 150, while 100 going down uses 5 and gives 95.
    // Going down from 150 by 50 therefore lands on 100 again.
    const double_arrow_delta table[] = {{100, 5}, {1000, 50}};
    struct row {
        const char *what;
        int32_t minimum, maximum, value;
        bool use_table, inverted, shift;
        int16_t y;
        int32_t expected;
        int listener_calls;
    };
    const row rows[] = {
        {"at the maximum up stays, no listener", 0, 10, 10, false, false, false, UPPER_Y, 10, 0},
        {"up by one", 0, 10, 4, false, false, false, UPPER_Y, 5, 1},
        {"down by one", 0, 10, 4, false, false, false, LOWER_Y, 3, 1},
        {"100 up takes the second range", 0, 5000, 100, true, false, false, UPPER_Y, 150, 1},
        {"100 down takes the first range", 0, 5000, 100, true, false, false, LOWER_Y, 95, 1},
        {"150 down", 0, 5000, 150, true, false, false, LOWER_Y, 100, 1},
        {"below the first bound", 0, 5000, 3, true, false, false, UPPER_Y, 8, 1},
        {"beyond every bound: the last delta", 0, 5000, 2000, true, false, false, UPPER_Y, 2050, 1},
        {"shift-down to the minimum", 7, 50, 30, false, false, true, LOWER_Y, 7, 1},
        {"shift-up to the maximum", 7, 50, 30, false, false, true, UPPER_Y, 50, 1},
        {"inverted: the upper arrow goes down", 0, 10, 4, false, true, false, UPPER_Y, 3, 1},
    };
    for (const row &r : rows) {
        // Cleared before the setters run, so the expected counts also require that setting a value
        // does not call the listener.
        listened = 0;
        set_double_arrow_control_value(dialog, 1, r.minimum, r.maximum, r.value);
        // A count of 0 with a null table brings back the plain step of 1. Every row sets range,
        // delta and direction, because the same control serves all rows.
        set_double_arrow_control_delta(dialog, 1, r.use_table ? 2 : 0, r.use_table ? table : nullptr);
        set_double_arrow_direction(dialog, 1, r.inverted);
        EXPECT_EQ(press(r.y, r.shift), r.expected) << r.what;
        EXPECT_EQ(listened, r.listener_calls) << r.what;
        // The last click names the arrow pressed, not the way the value moved: the inverted row
        // goes from 4 to 3 and still reports up, and so does the first row, where nothing changes.
        EXPECT_EQ(get_double_arrow_control_last_click(dialog, 1),
            r.y == UPPER_Y ? _clicked_arrow_up : _clicked_arrow_down)
            << r.what;
    }
}

TEST_F(double_arrow, a_held_arrow_steps_at_the_press_then_every_16_ticks)
{
    set_double_arrow_control_value(dialog, 1, 0, 100, 50);
    std::string values;
    // The button is never released inside the loop, so these 41 verbs, one tick apart, are one
    // long hold.
    for (int tick = 0; tick <= 40; ++tick) {
        click(UPPER_Y, true);
        values += std::to_string(get_double_arrow_control_value(dialog, 1)) + " ";
        game_.local_time += 1;
    }
    // Steps at ticks 0, 16 and 32.
    std::string expected;
    // Integer division gives the steps: 51 for ticks 0 to 15, 52 for 16 to 31 and 53 for 32 to 40.
    for (int tick = 0; tick <= 40; ++tick) expected += std::to_string(51 + tick / 16) + " ";
    EXPECT_EQ(values, expected);
    EXPECT_EQ(click(UPPER_Y, false), 1) << "released inside: the hit";
    EXPECT_EQ(click(150, true), 0) << "outside: nothing";
}

TEST_F(double_arrow, an_enumeration_wraps_and_its_upper_arrow_goes_back)
{
    // The first entry is a header holding the number of choices. The control's value is an index
    // that starts after it, so 10, 20 and 30 are 0, 1 and 2, and going back from 0 wraps to 2.
    const enum_selector_data table[] = {{nullptr, 3}, {"one", 10}, {"two", 20}, {"three", 30}};
    EXPECT_TRUE(set_enum_selector_value(dialog, 1, table, 10));
    EXPECT_EQ(press(UPPER_Y), 2);
    EXPECT_EQ(get_enum_selector_value(dialog, 1, table), 30);
    EXPECT_TRUE(set_enum_selector_value(dialog, 1, table, 10));
    EXPECT_EQ(press(LOWER_Y), 1);
    EXPECT_EQ(get_enum_selector_value(dialog, 1, table), 20);
    // 25 is not in the table, so the call is refused and the earlier choice, 20, stays.
    EXPECT_FALSE(set_enum_selector_value(dialog, 1, table, 25));
    EXPECT_EQ(get_enum_selector_value(dialog, 1, table), 20);
    // With no choices there is nothing to select; the index must remain 1 from before.
    const enum_selector_data empty[] = {{nullptr, 0}};
    EXPECT_FALSE(set_enum_selector_value(dialog, 1, empty, 0));
    EXPECT_EQ(get_double_arrow_control_value(dialog, 1), 1);
}

TEST_F(double_arrow, formats_and_the_range_setter)
{
    struct row {
        int32_t ticks;
        const char *text;
    };
    // The rows count 30 ticks to the second and drop the remainder: 5430 is 181 seconds, or 3:01,
    // and 1799 is still 0:59. Negative ticks show as zero, and 1000000, which would come to
    // 555:33, is held at 450:00.
    const row rows[] = {{5430, "3:01"}, {1000000, "450:00"}, {-5, "0:00"}, {1799, "0:59"}, {1800, "1:00"}};
    for (const row &r : rows) {
        char buffer[DOUBLE_ARROW_FORMAT_BUFFER_SIZE];
        double_arrow_time_format(buffer, r.ticks);
        EXPECT_STREQ(buffer, r.text) << r.ticks;
    }
    char buffer[DOUBLE_ARROW_FORMAT_BUFFER_SIZE];
    double_arrow_integer_format(buffer, -42);
    EXPECT_STREQ(buffer, "-42");

    // A maximum below the minimum is raised to it, and the value is then brought into range, so 5,
    // 2, 9 becomes 5, 5, 5.
    set_double_arrow_control_value(dialog, 1, 5, 2, 9);
    double_arrow_control_data *arrows = static_cast<double_arrow_control_data *>(get_dialog_item_extra_data(dialog, 1));
    EXPECT_EQ(arrows->minimum, 5);
    EXPECT_EQ(arrows->maximum, 5);
    EXPECT_EQ(arrows->value, 5);
    // A minimum of -1 leaves the 5 already there, while the maximum changes to 20.
    set_double_arrow_control_value(dialog, 1, -1, 20, -1);
    EXPECT_EQ(arrows->minimum, 5);
    EXPECT_EQ(arrows->maximum, 20);
    EXPECT_EQ(arrows->value, 5);
}

TEST_F(double_arrow, accessors_report_an_item_that_is_not_a_double_arrow)
{
    // The capture has to exist before the call it observes. The dialog has no item 9, so the
    // getter must log the failure and return 0.
    test::log_capture log;
    EXPECT_EQ(get_double_arrow_control_value(dialog, 9), 0);
    EXPECT_TRUE(log.contains("extra_data"));
}

} // namespace
} // namespace vesk
