// control_bar_test.cpp: the control bar's layout: which buttons fit a screen by priority, centred, with the
// section gaps after ally and after the special ability, and the chat and ally buttons only in network games.

#include <gtest/gtest.h>

#include "content/control_bar_writer.h"
#include "dialogs/button_control.h"
#include "interface/control_bar.h"
#include "support/generic_controls_fixture.h"

namespace vesk {
namespace {

using namespace test;

class control_bar_fixture : public ::testing::Test, public generic_controls_fixture {
protected:
    void SetUp() override
    {
        saved_type = game_.type;
        start(_32bit_encoding, 32, false, control_bar_tags(), true);
        dispose_dialog(dialog);
        dialog = nullptr;
    }
    void TearDown() override
    {
        dispose_control_bar_from_old_map();
        game_.type = saved_type;
        stop();
    }
    void open_bar(int16_t game_type, int16_t width)
    {
        dispose_control_bar_from_old_map();
        game_.type = game_type;
        active_screen.screen_initialized = true;
        active_screen.width = width;
        active_screen.height = 480;
        initialize_control_bar_for_new_map();
    }
    int16_t saved_type = 0;
};

TEST_F(control_bar_fixture, buttons_are_thinned_out_by_priority_and_centred)
{
    constexpr int16_t C = CONTROL_BAR_COMMAND_BUTTON_WIDTH, F = CONTROL_BAR_FORMATION_BUTTON_WIDTH;
    struct row {
        int16_t game_type;
        int16_t width;
        int16_t priority;
        int16_t bar_width; // of the buttons and gaps at that priority
    };
    // Network: 8 + 7 commands + both section gaps, then 4, 3 and 3 formations of each priority.
    const int16_t network0 = 8 + 7 * (C + 8) + 32;
    const int16_t local0 = 8 + 5 * (C + 8) + 16;
    const row rows[] = {
        {_game_type_networked, 640, 0, network0},
        {_game_type_networked, 800, 1, int16_t(network0 + 4 * (F + 8))},
        // A bar exactly as wide as the screen does not fit.
        {_game_type_networked, 1024, 2, int16_t(network0 + 7 * (F + 8))},
        {_game_type_networked, 1280, 3, int16_t(network0 + 10 * (F + 8))},
        {_game_type_local, 640, 1, int16_t(local0 + 4 * (F + 8))},
        {_game_type_local, 1024, 3, int16_t(local0 + 10 * (F + 8))},
    };
    static const int16_t priorities[NUMBER_OF_CONTROL_BAR_BUTTONS] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 1, 3, 3, 2, 2,
        1};
    ASSERT_EQ(network0 + 10 * (F + 8), 1024);
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.game_type << " width " << r.width);
        open_bar(r.game_type, r.width);
        dialog_data *bar = get_control_bar_dialog();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(get_control_bar_max_priority_for_tests(), r.priority);
        rectangle2d bounds;
        get_dialog_bounds(bar, &bounds);
        EXPECT_EQ(bounds.top, 480 - CONTROL_BAR_HEIGHT);
        EXPECT_EQ(bounds.right - bounds.left, r.width);
        const bool network = r.game_type == _game_type_networked;
        int32_t x = 8 + (r.width - r.bar_width) / 2;
        for (int16_t item = 1; item <= NUMBER_OF_CONTROL_BAR_BUTTONS; ++item) {
            SCOPED_TRACE(testing::Message() << "item " << item);
            const bool shown = priorities[item - 1] <= r.priority && (network || item > 2);
            EXPECT_EQ(bool(bitmap_get_item_visible(bar, item)), shown);
            if (!shown) continue;
            rectangle2d button;
            get_dialog_item_bounds(bar, item, &button);
            const int16_t width = item <= 7 ? C : F;
            EXPECT_EQ(button.left, x);
            EXPECT_EQ(button.right - button.left, width);
            EXPECT_EQ(button.top, (CONTROL_BAR_HEIGHT - CONTROL_BAR_BUTTON_HEIGHT) / 2 + 1);
            x += width + 8;
            if (item == 2 || item == 7) x += 16;
        }
    }
}

} // namespace
} // namespace vesk
