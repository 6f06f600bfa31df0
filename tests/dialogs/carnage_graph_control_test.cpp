// carnage_graph_control_test.cpp: the post-game graph over real players and scripted statistics samples: one
// sample's value for a team by graph type, which types may be shown, the zero line of a score dipping below zero,
// the bottom edge as the zero of the others, and the box alone without samples.

#include <gtest/gtest.h>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/carnage_graph_control.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "support/bitmap_fixtures.h"
#include "support/control_kinds_fixture.h"
#include "support/units_fixture.h"
#include "units/player_statistics.h"
#include "units/players.h"

namespace vesk {
namespace {

// Checks the post-game graph at two levels: the numbers it takes from the statistics samples and
// the pixels it draws from them. The tests write values into the global statistics that the
// fixture has zeroed. One asks value_from_time_sample for the results directly, while the drawing
// tests choose a graph type on a real control, draw it onto a white page and read the pixels back.
// The scoring mode in game_ decides whether the score graph is accepted, so it has to be set
// before that type.
constexpr int16_t GRAPH = 1;
constexpr rectangle2d GRAPH_BOUNDS = {10, 10, 130, 210};
constexpr int16_t PLOT_TOP = GRAPH_BOUNDS.top + 18;

// Holds one dialog with one graph control for each test. The statistics are global to the process,
// so the copy kept here is what stops one test's samples from reaching the next.
class carnage_graph : public test::units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        // Copied before start_units and its ASSERT, so TearDown has a real copy to restore even
        // when SetUp stops early.
        saved_statistics = statistics_globals;
        // Players 0 (local) and 1 on teams 0 and 1.
        ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {plain_kind()}, {{0, 0}, {0, 1}}, {}));
        statistics_globals.number_of_samples = 0;
        statistics_globals.ticks_per_sample = 300;
        statistics_globals.ticks_this_sample = 0;
        // Cleared throughout, because a test fills in only the fields it needs and leftover counts
        // would add to its sums.
        for (statistics_sample &sample : statistics_globals.samples) zero_sample(&sample);
        dialog = new_dialog(file_tag(NONE), nullptr, nullptr, NONE, _dialog_has_no_background_flag);
        ASSERT_NE(dialog, nullptr);
        new_unpressed_control(dialog, DIALOG_CARNAGE_GRAPH_TAG, GRAPH, &GRAPH_BOUNDS, "");
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, when dialog may still be null. The
        // dialog is disposed of before the units fixture is taken down.
        if (dialog) dispose_dialog(dialog);
        units_fixture::TearDown();
        statistics_globals = saved_statistics;
    }

    // The graph drawn over a white page.
    test::bitmap_pointer draw_over_white()
    {
        // The page reaches 30 pixels past the graph on the right and below, so there is white left
        // to compare with outside the bounds.
        test::bitmap_pointer page(new_bitmap(240, 160, 0, _32bit_encoding, 0));
        rectangle2d all = {0, 0, 160, 240};
        fill_rectangle_clipped(page.get(), &white, &all, nullptr, 0, nullptr);
        param_control_draw_verb parameters = {page.get(), 0, 0};
        // The handler is called directly and the dialog itself is not drawn, so whatever is not
        // white on the page came from the graph.
        find_control(dialog, GRAPH)->handler(_control_draw_verb, dialog, GRAPH, &parameters);
        return page;
    }
    static uint32_t at(const bitmap_data *page, int16_t x, int16_t y)
    {
        // The row offset is counted in bytes, so it is added before the cast; x then counts whole
        // 32-bit pixels. The mask drops the top byte and leaves only the colour.
        return reinterpret_cast<const uint32_t *>(page->row_addresses[0] + y * page->bytes_per_row)[x] & 0xFFFFFF;
    }
    // The rows of the plot drawn opaque black across, but where the teams' lines cross them.
    static std::vector<int16_t> black_rows(const bitmap_data *page)
    {
        std::vector<int16_t> rows;
        for (int16_t y = PLOT_TOP; y < GRAPH_BOUNDS.bottom; ++y) {
            int black = 0;
            for (int16_t x = GRAPH_BOUNDS.left; x < GRAPH_BOUNDS.right; ++x) black += !at(page, x, y);
            // The graph is 200 pixels wide, so a row counts from 196 black pixels on.
            if (black >= GRAPH_BOUNDS.right - GRAPH_BOUNDS.left - 4) rows.push_back(y);
        }
        return rows;
    }

    statistics_globals_data saved_statistics;
    // As a member it is constructed before SetUp and destroyed after TearDown, so it outlives the
    // dialog.
    test::registered_control_kinds kinds;
    dialog_data *dialog = nullptr;
};

TEST_F(carnage_graph, one_sample_counts_by_type_team_and_player_kind)
{
    statistics_sample &sample = statistics_globals.samples[0];
    statistics_globals.number_of_samples = 1;
    sample.players[0].kills_against[1] = 3;
    sample.players[0].kills_against[0] = 5; // its own units: no kill of another team
    sample.players[1].kills_against[0] = 2;
    sample.players[0].damage_against[1] = 0x10007; // summed in its low 16 bits
    sample.players[1].damage_against[1] = 40;
    sample.players[0].score = 0x20005;
    sample.players[1].score = -4;
    sample.unattributed.kills_against[0] = 1;
    // Losses are read from the other side of the same counters and negated: team 0 lost 5 to
    // itself, 2 to player 1 and 1 unattributed, giving -8. The 16-bit cases keep the low half, so
    // 0x10007 gives 7 and 0x20005 gives 5.
    const struct {
        const char *what;
        int16_t type, team;
        int16_t value;
    } cases[] = {
        {"kills of the other team", _total_kills_vs_time, 0, 3},
        {"kills by team 1", _total_kills_vs_time, 1, 2},
        {"damage in 16 bits", _total_damage_vs_time, 0, 7},
        {"damage to its own team is not counted", _total_damage_vs_time, 1, 0},
        {"score in 16 bits", _total_score_vs_time, 0, 5},
        {"a negative score", _total_score_vs_time, 1, -4},
        {"units lost to everyone and to no one", _total_units_vs_time, 0, -8},
        {"units lost by team 1", _total_units_vs_time, 1, -3},
        {"team 1's losses to the local team", _player_kills_vs_time, 1, 3},
        {"the local team's losses to itself", _player_kills_vs_time, 0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value_from_time_sample(c.type, 0, c.team), c.value);
    }
    // A computer player counts only under custom scoring.
    get_player_data(1)->type = _player_is_computer;
    // Player 1 is the only player on team 1, so its 2 kills drop out and nothing is left.
    EXPECT_EQ(value_from_time_sample(_total_kills_vs_time, 0, 1), 0);
    game_.scoring = _game_scoring_custom;
    EXPECT_EQ(value_from_time_sample(_total_kills_vs_time, 0, 1), 2);
    EXPECT_EQ(value_from_time_sample(_total_kills_vs_time, 1, 1), 0); // no such sample
}

TEST_F(carnage_graph, the_score_graph_only_in_cattle_drive_and_the_units_graph_never)
{
    const struct {
        int16_t scoring, type;
        bool valid;
    } cases[] = {
        {_game_scoring_attrition, _total_score_vs_time, false},
        {_game_scoring_cattle_drive, _total_score_vs_time, true},
        {_game_scoring_cattle_drive, _total_units_vs_time, false},
        {_game_scoring_attrition, _total_units_vs_time, false},
        {_game_scoring_attrition, _total_kills_vs_time, true},
        {_game_scoring_attrition, _total_damage_vs_time, true},
        {_game_scoring_attrition, _player_kills_vs_time, true},
        {_game_scoring_attrition, NUMBER_OF_GRAPH_TYPES, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "scoring " << c.scoring << " type " << c.type);
        game_.scoring = c.scoring;
        // Puts a known valid type back first, so that a refused type can be told by the control
        // still showing kills.
        set_carnage_graph_type(dialog, GRAPH, _total_kills_vs_time);
        EXPECT_EQ(graph_type_is_valid(c.type), c.valid);
        set_carnage_graph_type(dialog, GRAPH, c.type);
        EXPECT_EQ(get_carnage_graph_type(dialog, GRAPH), c.valid ? c.type : int16_t(_total_kills_vs_time));
    }
}

TEST_F(carnage_graph, a_score_below_zero_draws_the_zero_line_and_other_graphs_start_at_the_bottom)
{
    // Team 0 scores -5, then 10 more; team 1 scores 1 each sample.
    statistics_globals.number_of_samples = 2;
    statistics_globals.ticks_this_sample = 150;
    statistics_globals.samples[0].players[0].score = -5;
    // Scores are stored per sample and added up by the graph: -5, then -5 + 10 = 5.
    statistics_globals.samples[1].players[0].score = 10;
    statistics_globals.samples[0].players[1].score = 1;
    statistics_globals.samples[1].players[1].score = 1;
    statistics_globals.samples[0].players[0].kills_against[1] = 2;
    // Has to come before the type is set: under attrition the score graph is refused and the
    // control would keep its old type.
    game_.scoring = _game_scoring_cattle_drive;
    set_carnage_graph_type(dialog, GRAPH, _total_score_vs_time);
    ASSERT_EQ(get_carnage_graph_type(dialog, GRAPH), _total_score_vs_time);
    // Running sums -5 and 5 for team 0, 1 and 2 for team 1: top 6, bottom -6.
    const double y_scale = double(GRAPH_BOUNDS.bottom - PLOT_TOP) / 12.0;
    // The plot is 130 - 28 = 102 pixels high for 12 units, or 8.5 a unit. Zero lies 6 units above
    // the bottom, 51 pixels, so the line is expected at row 79.
    const int16_t zero = int16_t(GRAPH_BOUNDS.bottom - int32_t(y_scale * 6.0));
    test::bitmap_pointer score = draw_over_white();
    EXPECT_EQ(black_rows(score.get()), std::vector<int16_t>{zero});
    // The box is see-through black over the page, and the title strip above the plot too.
    const uint32_t box = at(score.get(), GRAPH_BOUNDS.left + 1, GRAPH_BOUNDS.top + 1);
    EXPECT_NE(box, 0u);
    EXPECT_NE(box, 0xFFFFFFu);
    // The right bound is exclusive: column 210 is the first one outside and must still be white.
    EXPECT_EQ(at(score.get(), GRAPH_BOUNDS.right, GRAPH_BOUNDS.top), 0xFFFFFFu);

    set_carnage_graph_type(dialog, GRAPH, _total_kills_vs_time);
    EXPECT_TRUE(black_rows(draw_over_white().get()).empty());
}

TEST_F(carnage_graph, no_samples_leave_the_box_alone)
{
    set_carnage_graph_type(dialog, GRAPH, _total_kills_vs_time);
    test::bitmap_pointer page = draw_over_white();
    const uint32_t box = at(page.get(), GRAPH_BOUNDS.left, GRAPH_BOUNDS.top);
    for (int16_t y = GRAPH_BOUNDS.top; y < GRAPH_BOUNDS.bottom; ++y) {
        // Stops at the first pixel that differs instead of reporting up to 24000 failures.
        for (int16_t x = GRAPH_BOUNDS.left; x < GRAPH_BOUNDS.right; ++x) ASSERT_EQ(at(page.get(), x, y), box);
    }
    // Without this a control that drew nothing would pass too, since a blank page is just as
    // uniform.
    EXPECT_NE(box, 0xFFFFFFu);
}

} // namespace
} // namespace vesk
