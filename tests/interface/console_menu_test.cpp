// console_menu_test.cpp: the console menu's rows by mode (alliances, teammates and their shares, the inventory), its
// timing on the machine clock, and the mission text's objectives, visibility and box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/console.h"
#include "interface/interface.h"
#include "interface/selection.h"
#include "shell/vesk.h"
#include "support/console_map_fixture.h"
#include "support/golden_frames.h"
#include "units/alliances.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using test::joining_player;
using console_menu_test = test::console_map_fixture;

// Row 0 is the first live team that isn't the local one. An ally has the check mark in the place
// where other teams have a blank, which is why the unallied "1.  P2" has two spaces after its
// number.
TEST_F(console_menu_test, alliances_list_the_other_live_teams_by_captain_or_team_name_with_the_allies_checked)
{
    // Team 0 is the local player's; team 1 has one player, team 2 two, team 3 is eliminated.
    start({joining_player(1, 0), joining_player(2, 1), joining_player(3, 2), joining_player(4, 2, 3),
              joining_player(5, 3)},
        4);
    ally_with_team(0, 2, true);
    // The flag is set straight on the team's data. It takes team 3 out of the rows but not out of
    // the count of teams that places them.
    get_team_data(3)->flags |= _team_has_been_eliminated_flag;
    set_console_menu_mode(_console_menu_team_alliances);
    std::vector<console_menu_row_for_tests> rows = draw();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::string(rows[0].text), "1.  P2");
    EXPECT_EQ(std::string(rows[1].text), std::string("2. ") + get_check_mark_string() + "T2");
    // Four teams in the map: row r stands (4 + 1 - r) rows of 26 above the free area's bottom, 4 in from its right.
    for (int16_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        // Row 0 stands at 480 - 130 = 350 and row 1 at 480 - 104 = 376. Counting only the two
        // listed teams would put both of them lower.
        EXPECT_EQ(rows[r].bounds.top, 480 - (5 - r) * 26);
        EXPECT_EQ(rows[r].bounds.bottom - rows[r].bounds.top, CONSOLE_MENU_HEIGHT);
        EXPECT_EQ(rows[r].bounds.right, 640 - CONSOLE_MENU_INSET);
        EXPECT_EQ(rows[r].bounds.right - rows[r].bounds.left, CONSOLE_MENU_WIDTH);
        EXPECT_TRUE(rows[r].filled);
        // 32768 is half of the 65536 scale, so the view shows through the box, while a text fade
        // of 0 is solid text.
        EXPECT_EQ(rows[r].fill_transparency, 32768);
        EXPECT_EQ(rows[r].text_fade, 0);
    }
    // Filled with the captain's primary colour (as the build arbitrated it).
    for (int16_t r = 0; r < 2; ++r) {
        // Row r is team r + 1 because the local team 0 is not listed and the eliminated team comes
        // after both rows. Eliminating team 1 or 2 instead would break this mapping.
        const rgb_color &expected =
            get_player_data(get_team_data(r + 1)->captain_player_index)->appearance.primary_color;
        EXPECT_EQ(rows[r].fill_color.red, expected.red);
        EXPECT_EQ(rows[r].fill_color.green, expected.green);
        EXPECT_EQ(rows[r].fill_color.blue, expected.blue);
    }
}

TEST_F(console_menu_test, teammates_show_their_share_of_the_teams_value_and_dropped_ones_are_left_out)
{
    start({joining_player(1, 0), joining_player(2, 0, 1), joining_player(3, 0, 1), joining_player(4, 0, 1),
              joining_player(5, 1)},
        2);
    // The dropped player keeps a slot in the count that places the rows although no row is drawn
    // for it.
    get_player_data(player_of(4))->flags |= _player_has_been_dropped_flag;
    struct row {
        int32_t player_extant, team_extant, team_casualties;
        const char *share;
    };
    // The share is the player's extant cost over the team's extant and casualty costs together,
    // cut to a whole percent: 30 / (60 + 40) is 30%, and 1 / (2 + 1) is 33.3, shown as 33%. A team
    // with no value at all must give 0% and not divide by zero.
    const row cases[] = {{30, 60, 40, "30%"}, {0, 0, 0, "0%"}, {7, 7, 0, "100%"}, {1, 2, 1, "33%"}};
    set_console_menu_mode(_console_menu_local_teammates);
    for (const row &c : cases) {
        SCOPED_TRACE(c.share);
        // The entries are cleared for each case so that no cost carries over from the one before.
        // A ranking names its player or team by index, so those are filled in again after the
        // clearing.
        statistics_globals.player_rankings[0] = {};
        statistics_globals.player_rankings[0].player_index = player_of(2);
        statistics_globals.player_rankings[0].extant_cost = c.player_extant;
        statistics_globals.team_rankings[0] = {};
        statistics_globals.team_rankings[0].team_index = 0;
        statistics_globals.team_rankings[1] = {};
        statistics_globals.team_rankings[1].team_index = 1;
        statistics_globals.team_rankings[0].extant_cost = c.team_extant;
        statistics_globals.team_rankings[0].casualty_cost = c.team_casualties;
        std::vector<console_menu_row_for_tests> rows = draw();
        // This has to be an ASSERT, since the lines below index both rows.
        ASSERT_EQ(rows.size(), 2u) << "the local player and the dropped one are not listed";
        EXPECT_EQ(std::string(rows[0].text), "1. P2");
        EXPECT_EQ(std::string(rows[0].right_text), c.share);
        EXPECT_EQ(std::string(rows[1].text), "2. P3");
        // Three teammates besides the local player, one dropped: N is 3.
        EXPECT_EQ(rows[0].bounds.top, 480 - 4 * 26);
        const rgb_color &secondary = get_player_data(player_of(2))->appearance.secondary_color;
        EXPECT_EQ(rows[0].fill_color.green, secondary.green) << "the player's secondary colour";
        EXPECT_EQ(rows[0].fill_color.blue, secondary.blue);
    }
}

TEST_F(console_menu_test, the_inventory_lists_a_title_the_no_item_entry_and_each_item_with_the_chosen_one_filled)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    // Two items with index 1 chosen, counted from 0, so the second item is the one with the mark
    // and the fill. With the title and the no-item entry that makes four rows.
    set_selection_inventory_for_tests(2, 1);
    set_console_menu_mode(_console_menu_inventory);
    std::vector<console_menu_row_for_tests> rows = draw();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(std::string(rows[0].text), "Inventory:");
    EXPECT_EQ(std::string(rows[1].text), "0. None");
    EXPECT_EQ(std::string(rows[3].text), std::string("2. ") + get_check_mark_string() + "Carried Projectile");
    for (int16_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        // The tops are 324, 350, 376 and 402. More items push the title up, while the last item
        // keeps its place three rows above the bottom.
        EXPECT_EQ(rows[r].bounds.top, 480 - (6 - r) * 26) << "two items: the title 6 rows up, the last item 3";
        // The inventory is wider than the other menus but ends at the same inset: 201 + 435 is
        // 636, 4 in from the right edge.
        EXPECT_EQ(rows[r].bounds.left, 640 - 439);
        EXPECT_EQ(rows[r].bounds.right - rows[r].bounds.left, 435);
        EXPECT_EQ(rows[r].filled, r == 3);
    }
    // No item chosen (-2): the title is filled.
    set_selection_inventory_for_tests(2, -2);
    // The mode is not set again here: the menu already showing takes up the new choice when it is
    // next drawn.
    rows = draw();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].filled);
    EXPECT_FALSE(rows[3].filled);
    // The temporary menu rebuilds first: an empty inventory hides it.
    set_selection_inventory_for_tests(0, NONE);
    set_console_menu_mode(_console_menu_inventory_temporary);
    EXPECT_TRUE(draw().empty());
    EXPECT_EQ(get_console_menu_mode_for_tests(), NONE) << "a finite menu hidden goes at once";
}

TEST_F(console_menu_test, a_temporary_menu_is_solid_for_1500_ms_and_fades_over_250_and_a_hidden_lasting_one_fades)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    // NONE chooses the no-item entry, unlike the -2 of the inventory test, which fills the title.
    // That makes row 1 the filled one in the cases below.
    set_selection_inventory_for_tests(1, NONE);
    struct row {
        int32_t now;
        bool drawn;
        fixed_fraction text_fade, fill;
    };
    // Remaining r below 250: the text fades by 65535 - r * 65536 / 250, the fill by half as much again.
    const row temporary[] = {{10000, true, 0, 32768}, {11500, true, 0, 32768},
        {11501, true, fixed_fraction(65535 - 249 * 65536 / 250), fixed_fraction((131071 - 249 * 65536 / 250) / 2)},
        {11749, true, fixed_fraction(65535 - 65536 / 250), fixed_fraction((131071 - 65536 / 250) / 2)},
        {11750, false, 0, 0}};
    set_console_menu_mode(_console_menu_inventory_temporary);
    for (const row &r : temporary) {
        SCOPED_TRACE(r.now);
        set_console_menu_clock_for_tests(r.now);
        std::vector<console_menu_row_for_tests> rows = draw();
        // The row count is checked before the rows are indexed, and the last case, which draws
        // nothing, leaves the loop body here.
        ASSERT_EQ(!rows.empty(), r.drawn);
        if (!r.drawn) continue;
        EXPECT_EQ(rows[0].text_fade, r.text_fade);
        EXPECT_EQ(rows[1].fill_transparency, r.fill) << "the no-item row, the chosen one";
    }
    // Nothing in the test has set the mode back: the menu ends itself once its time has run out.
    EXPECT_EQ(get_console_menu_mode_for_tests(), NONE);

    // A lasting menu stays until hidden, then fades over 250 ms.
    set_console_menu_clock_for_tests(20000);
    set_console_menu_mode(_console_menu_team_alliances);
    // Seventy seconds after it was opened, far beyond a temporary menu's life, so a time limit
    // applied to the wrong kind of menu would show here.
    set_console_menu_clock_for_tests(90000);
    ASSERT_EQ(draw().size(), 1u);
    EXPECT_EQ(draw()[0].text_fade, 0);
    set_console_menu_mode(NONE);
    // The fade counts from the moment of hiding, 90000, and not from the opening. After 100 ms r
    // is 150, 150 * 65536 / 250 is 39321, and the text fade is 26214.
    set_console_menu_clock_for_tests(90100);
    std::vector<console_menu_row_for_tests> fading = draw();
    ASSERT_EQ(fading.size(), 1u);
    EXPECT_EQ(fading[0].text_fade, fixed_fraction(65535 - 150 * 65536 / 250));
    set_console_menu_clock_for_tests(90250);
    EXPECT_TRUE(draw().empty());
    // Hiding a finite menu takes it away at once.
    set_console_menu_mode(_console_menu_inventory_temporary);
    // The clock stands still between showing and hiding, so the empty result below can't come from
    // time running out.
    set_console_menu_mode(NONE);
    EXPECT_TRUE(draw().empty());
}

TEST_F(console_menu_test, objectives_start_at_string_1_advance_to_the_last_and_back_to_the_first)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    // Index 0 goes with string 1 of the list, so an index is always one less than the number of
    // its string.
    EXPECT_EQ(get_console_mission_index(), 0);
    EXPECT_STREQ(get_console_mission_text(), "Hold the ford");
    EXPECT_TRUE(console_mission_text_is_dirty());
    // Cleared so that the check after the steps proves that moving between objectives sets it
    // again, and not that it was still set from the start.
    set_console_mission_text_dirty(false);
    // Four strings: the index stops at S - 2 going forward and at 0 going back.
    const struct {
        boolean forward;
        int16_t index;
        const char *text;
    } steps[] = {{true, 1, "Take the hill"}, {true, 2, "Burn the mill"}, {true, 2, "Burn the mill"},
        {false, 1, "Take the hill"}, {false, 0, "Hold the ford"}, {false, 0, "Hold the ford"}};
    // Each step goes on from the index the last one left, so the order of the table matters. The
    // repeated entries press on against either end, where the index must neither wrap nor run past
    // the strings.
    for (const auto &step : steps) {
        advance_mission(step.forward);
        EXPECT_EQ(get_console_mission_index(), step.index);
        EXPECT_STREQ(get_console_mission_text(), step.text);
    }
    EXPECT_TRUE(console_mission_text_is_dirty());

    // A network game without the cooperative option has no objectives: its rules stand instead, the index stays,
    // and the status bar is still told.
    game_.type = _game_type_networked;
    set_console_mission_text_dirty(false);
    // The index is 0 after the steps, so a request for 2 that was wrongly obeyed would be seen.
    set_console_mission_index(2);
    EXPECT_EQ(get_console_mission_index(), 0);
    EXPECT_STREQ(get_console_mission_text(), get_game_rules_string());
    EXPECT_TRUE(console_mission_text_is_dirty());
    // The game is still a networked one: the cooperative option alone brings the objectives back.
    game_.option_flags |= _game_option_cooperative_flag;
    set_console_mission_index(2);
    EXPECT_EQ(get_console_mission_index(), 2);
}

TEST_F(console_menu_test, the_objective_shows_600_ticks_a_click_leaves_it_15_and_its_box_darkens_the_view)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    EXPECT_TRUE(console_mission_text_is_visible());
    // The text was shown when the console started at local time 1000, so 1599 is its last visible
    // tick and 1600 the first without it.
    set_local_time(1000 + 599);
    EXPECT_TRUE(console_mission_text_is_visible());
    set_local_time(1000 + 600);
    EXPECT_FALSE(console_mission_text_is_visible());
    // Shown again near its end, then clicked away: 15 ticks more.
    set_console_mission_text_visibility(true);
    EXPECT_TRUE(console_mission_text_is_visible());
    set_local_time(1700);
    // Shown again at 1600, the text would last until 2200. The click at 1700 brings its end
    // forward to 1715.
    set_console_mission_text_visibility(false);
    set_local_time(1714);
    EXPECT_TRUE(console_mission_text_is_visible());
    // A click in the last 15 ticks changes nothing.
    set_console_mission_text_visibility(false);
    // If the second click, at 1714, started 15 ticks of its own, the text would still stand here
    // and until 1729.
    set_local_time(1715);
    EXPECT_FALSE(console_mission_text_is_visible());

    // The box, a third of the way down and centred, over a white bitmap.
    set_console_mission_index(1);
    test::bitmap_pointer canvas(new_bitmap(640, 480, 0, _32bit_encoding, 0));
    const rectangle2d all = {0, 0, 480, 640};
    fill_rectangle_clipped(canvas.get(), &white, &all, nullptr, 0, nullptr);
    // White is read back from the bitmap in its own encoding, from a corner the box does not
    // reach, so the checks below don't depend on how a pixel is packed.
    const uint32_t background = test::frame_pixel(canvas.get(), 0, 0);
    // The text had run out at 1715. Setting the index above has made it visible again, without
    // which nothing would be drawn here.
    rasterize_console_mission_text(canvas.get());
    const int16_t font = get_interface_font_index(1);
    ASSERT_NE(font, NONE);
    // The objective "Take the hill" fits on one line, so the box is one line of the font and 10
    // pixels more. A longer text would need another count here.
    const int32_t height = 1 * get_font_line_height(font) + 10;
    const int32_t top = (480 - height) / 3;
    // Centred on 320 and 360 wide, the box begins at 140: 142 is just inside it and 139 just
    // outside.
    EXPECT_NE(test::frame_pixel(canvas.get(), 320 - 178, top + 1), background) << "the frame";
    EXPECT_EQ(test::frame_pixel(canvas.get(), 320 - 181, top + 1), background) << "left of the 360-wide box";
    EXPECT_EQ(test::frame_pixel(canvas.get(), 320, top - 1), background) << "above it";
    // Its time up, the box clears its flag and draws nothing.
    set_local_time(game_.local_time + 600);
    // Painted white again, since the box drawn before would otherwise still be in the bitmap and
    // fail the check.
    fill_rectangle_clipped(canvas.get(), &white, &all, nullptr, 0, nullptr);
    rasterize_console_mission_text(canvas.get());
    EXPECT_EQ(test::frame_pixel(canvas.get(), 320 - 178, top + 1), background);
}

TEST_F(console_menu_test, a_speed_change_shows_the_speeds_name_or_its_multiplier_and_a_training_map_keeps_its_speed)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    struct row {
        int16_t from;
        boolean increment, send_to_extrema;
        int16_t to;
        const char *name; // null: the multiplier, the list having no name for it
    };
    // Each case sets its own starting speed, so they don't depend on one another. With
    // send_to_extrema the speed goes to the end of the range at once instead of by one step.
    const row cases[] = {{_game_speed_normal, true, false, int16_t(_game_speed_normal + 1), "Fast"},
        {int16_t(_game_speed_normal + 1), true, false, int16_t(_game_speed_normal + 2), nullptr},
        {_game_speed_normal, true, true, _game_speed_maximum, nullptr},
        {int16_t(_game_speed_normal + 1), false, false, _game_speed_normal, "Normal"}};
    for (const row &c : cases) {
        SCOPED_TRACE(c.to);
        game_.speed = c.from;
        adjust_game_speed(c.increment, c.send_to_extrema);
        ASSERT_EQ(game_.speed, c.to);
        const char *left = nullptr, *right = nullptr;
        get_console_popup_texts_for_tests(&left, &right);
        EXPECT_STREQ(left, "Game Speed");
        // The speed is in 256ths of normal and is read after the change, so 512 would show as
        // "2x". The division drops any fraction.
        EXPECT_EQ(std::string(right), c.name ? std::string(c.name) : std::to_string(get_game_speed() / 256) + "x");
    }
    get_mesh_header()->flags |= _mesh_is_training_map_flag;
    game_.speed = _game_speed_normal;
    // From normal this same step gave "Fast" in the first case, so an unchanged speed is the
    // training flag's doing.
    adjust_game_speed(true, false);
    EXPECT_EQ(game_.speed, _game_speed_normal);
}

} // namespace
} // namespace vesk
