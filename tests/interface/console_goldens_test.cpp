// console_goldens_test.cpp: the console drawn at each screen encoding against reference frames: message lines with
// a player's owner box fading, the input line with its prompts, the two-text popup, the alliance menu and a facing
// arrow; and the error box in a frame of its own. (The selection band goes to the renderer's rectangle pool, whose
// rectangles the interface tests check.)

#include <gtest/gtest.h>

#include <string>

#include "foundation/game_preferences.h"
#include "graphics/bitmap_drawing.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/selection.h"
#include "render/hardware_rasterizers.h"
#include "shell/vesk.h"
#include "support/console_map_fixture.h"
#include "support/golden_frames.h"
#include "units/alliances.h"

namespace vesk {
namespace {

using test::joining_player;

class console_goldens : public test::console_map_fixture, public ::testing::WithParamInterface<test::golden_screen> {
protected:
    void TearDown() override
    {
        set_gesture_vector_for_tests(false, nullptr, nullptr);
        game_preferences.flags = saved_preferences;
        console_map_fixture::TearDown();
    }
    // The view over a dark ground with a lighter stripe, so that every transparency shows against both.
    test::bitmap_pointer frame()
    {
        test::bitmap_pointer bitmap(new_bitmap(640, 480, 0, GetParam().encoding, 0));
        const rgb_color ground = {0x2000, 0x4000, 0x3000, 0}, stripe = {0xC000, 0xB000, 0x9000, 0};
        const rectangle2d whole = {0, 0, 480, 640}, band = {200, 0, 330, 640};
        fill_rectangle_clipped(bitmap.get(), &ground, &whole, nullptr, 0, nullptr);
        fill_rectangle_clipped(bitmap.get(), &stripe, &band, nullptr, 0, nullptr);
        return bitmap;
    }
    ::testing::AssertionResult matches(const bitmap_data *bitmap, const std::string &name)
    {
        return test::matches_golden_bitmap(bitmap, name + "_" + GetParam().name, test::INTERFACE_GOLDEN_FOLDER);
    }
    uint32_t saved_preferences = game_preferences.flags;
};

TEST_P(console_goldens, lines_a_fading_owner_box_the_input_line_the_popup_the_alliance_menu_and_an_arrow)
{
    start({joining_player(1, 0), joining_player(2, 1), joining_player(3, 2), joining_player(4, 2, 3)}, 3);
    ally_with_team(0, 2, true);
    // The oldest line, a player's, is seven ticks into its fifteen of fading: its owner box fades, its text stays
    // solid; the others are solid.
    append_chat(player_identifier_to_player_index(2), "Meet me at the hill", false);
    set_local_time(1090);
    cprintf(false, "Reinforcements have arrived.");
    cprintf(false, "The ford is held.");
    set_local_time(1097);
    start_console_input("on my way", 64);
    set_console_prompts("Say:", "to all");
    set_console_popup("Game Speed", "Double Speed", 15);
    set_console_menu_mode(_console_menu_team_alliances);

    test::bitmap_pointer bitmap = frame();
    view_data view = whole_view(bitmap.get());
    view.rasterizer_code = _rasterizer_software;
    // A facing arrow along +x from the view's centre, over the projection of a camera looking straight down.
    view.world_to_viewer_rotation = {{{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}};
    view.fworld_to_screen = 100.0f;
    view.xk = 420;
    view.yk = 100;
    view.location.position = {0, 0, -1000};
    const world_point2d start_point = {0, 0}, end_point = {100, 0};
    set_gesture_vector_for_tests(false, &start_point, &end_point);
    game_preferences.flags &= ~uint32_t(_game_pref_krv_facing_arrows_flag);
    rasterize_console(&view);
    rasterize_interface_effects(&view);
    EXPECT_TRUE(matches(bitmap.get(), "console_lines_menu_arrow"));
}

TEST_P(console_goldens, the_error_box_while_it_shows)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    set_console_error(_console_error_disconnected);
    // Hidden while (local time AND 24) is 8: 1000 AND 24 is 8, 1016 AND 24 is 24.
    set_local_time(1016);
    test::bitmap_pointer bitmap = frame();
    view_data view = whole_view(bitmap.get());
    rasterize_console(&view);
    EXPECT_TRUE(matches(bitmap.get(), "console_error_box"));
}

INSTANTIATE_TEST_SUITE_P(screens, console_goldens, ::testing::ValuesIn(test::GOLDEN_SCREENS),
    [](const ::testing::TestParamInfo<test::golden_screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
