// ranking_overlay_test.cpp: the rankings overlay over its recorded boxes: display levels by the game's state, the
// clock line, team boxes in rank order with their players, the score column by scoring type, the layout wrapping
// into columns, and the star and the transparencies as pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "content/font_writer.h"
#include "content/string_list_writer.h"
#include "foundation/datum_arrays.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "render/hardware_rasterizers.h"
#include "render/render.h"
#include "support/bitmap_fixtures.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "units/alliances.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/ranking_overlay.h"

namespace vesk {
namespace {

using test::joining_player;

// Checks the rankings overlay mostly through the boxes it records as it draws, and in a few cases
// through pixels. A test calls start, which loads a map with fonts and texts, builds the players
// and writes ranking rows by hand; it then changes the game state or the rows, and draw returns
// the boxes. Game state, statistics, version and display switches are globals that the overlay
// reads on drawing, so SetUp saves them and TearDown restores them. start must come before a
// test's own changes, because it resets the rows and sets the clock.
class ranking_overlay_test : public test::object_fixture {
protected:
    void SetUp() override
    {
        object_fixture::SetUp();
        saved_game = game_;
        saved_statistics = statistics_globals;
        saved_stats_switch = display_in_game_stats;
        saved_debug_mode = debug_hud_mode;
        // Both switches start off, so that nothing carried over from another test decides what is
        // shown.
        display_in_game_stats = false;
        debug_hud_mode = 0;
        game_.type = _game_type_local;
        game_.option_flags = 0;
        game_.flags = 0;
        game_.scoring = _game_scoring_attrition;
        // Taken before start loads a map under a version of its own, and before the score test
        // changes it row by row.
        saved_version = current_gameplay_version;
        reset_recorded_ranking_boxes();
    }
    void TearDown() override
    {
        // Font definitions belong to the map, and they are disposed of only if start got as far as
        // loading them.
        if (fonts_started) dispose_font_definitions_from_old_map();
        // The players' scope ends while the map and the game's globals are still in place; the
        // base takes down the rest last.
        players.reset();
        statistics_globals = saved_statistics;
        display_in_game_stats = saved_stats_switch;
        debug_hud_mode = saved_debug_mode;
        game_ = saved_game;
        current_gameplay_version = saved_version;
        object_fixture::TearDown();
    }

    // The players given (their names "P<identifier>", teams named "T<team>"), each team's rows in the order of
    // the players' first appearance; the game past its first rankings and counting down.
    void start(std::vector<new_player_data> joining, int16_t team_count)
    {
        content_map map = test::flat_map(1, 1);
        // The map needs a palette entry for each team before it is started, as the players are
        // then placed on those teams.
        test::add_team_palette_entries(&map, team_count);
        // The two lists carry the texts the clock line is checked against: the endings and the
        // names of the scorings. They are found again by tag further down.
        std::vector<content_tag> extra = {make_string_list_tag(make_tag("inne"), "endings",
                                              {"untimed", "ending", "suspended", "over", "pregame"}),
            make_string_list_tag(make_tag("innn"), "names", {"Body Count", "Bacon", "Hill", "Scavenger"}),
            demo_text_conventions_tag()};
        for (content_tag &font : demo_font_tags()) extra.push_back(std::move(font));
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map, std::move(extra)));
        // The definitions are set up just once, if no earlier test did so, while the part that
        // depends on the map is loaded at each start.
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_font_definitions_for_new_map();
        fonts_started = true;
        // Names come from the identifiers and teams, so a box's text tells at once whether it is a
        // player's ("P2") or a team's ("T1").
        for (new_player_data &player : joining) {
            slprintf(player.appearance.name, sizeof(player.appearance.name), "P%u", player.unique_identifier);
            slprintf(player.appearance.team_name, sizeof(player.appearance.team_name), "T%d", player.team_index);
            // Red grows with the team number, so team colours can be told apart: team 1 has
            // 0x1000, and team 14, the highest used here, 0xE000, which still fits 16 bits.
            player.appearance.primary_color = {uint16_t(0x1000 * player.team_index), 0x8000, 0, 0};
        }
        players.emplace();
        players->build(joining, 0);
        // Catches a player list that does not give the number of teams the test is written for,
        // since the rows below are filled by that number.
        ASSERT_EQ(get_number_of_teams(), team_count);

        // Written after the map start, so that nothing the start put into the statistics remains.
        statistics_globals = {};
        statistics_globals.initialized = true;
        // A number other than NONE means that a first ranking has been made; without it the
        // overlay stays hidden unless it is asked for.
        statistics_globals.ticks_until_reranking = 3;
        statistics_globals.netgame_endings_string_list_index = string_list_tag_to_string_index(make_tag("inne"));
        statistics_globals.netgame_names_string_list_index = string_list_tag_to_string_index(make_tag("innn"));
        // Rank order begins as team order. 30 standing and 10 lost give 30 / 40 = 75% for each
        // team until a test changes it.
        for (int16_t team = 0; team < team_count; ++team) {
            team_ranking_data &row = statistics_globals.team_rankings[team];
            row.team_index = team;
            row.place = team;
            row.extant_unit_count = 1;
            row.extant_cost = 30;
            row.casualty_cost = 10;
        }
        int16_t row = 0;
        // Players are ranked in joining order, and each holds a cost of 10, from which the shares
        // within a team are worked out.
        for (int16_t p = 0; p < int16_t(joining.size()); ++p) {
            player_ranking_data &ranking = statistics_globals.player_rankings[row++];
            ranking.player_index = p;
            ranking.extant_unit_count = 1;
            ranking.extant_cost = 10;
        }
        // Well past the first 150 ticks, in which the overlay comes up of its own accord.
        game_.game_time = 5000;
        game_.time_state = _game_time_no_countdown;
        // The switch asks for the full display, so the later tests get the team boxes whatever the
        // clock says.
        display_in_game_stats = true;
    }
    // Draws once from a clean record. The view has no screen bitmap, so what counts is the layout
    // and text in the records, not pixels.
    static std::vector<ranking_box_record> draw(int16_t screen_height = 480)
    {
        reset_recorded_ranking_boxes();
        view_data view = {};
        view.screen_height = screen_height;
        view.rasterizer_code = _rasterizer_software;
        rasterize_rankings(&view);
        const ranking_box_record *boxes = nullptr;
        const int16_t count = get_recorded_ranking_boxes(&boxes);
        // Copies the records out, so that the result of one draw can still be read after the next
        // has reset them.
        return std::vector<ranking_box_record>(boxes, boxes + count);
    }
    static std::vector<std::string> left_texts(const std::vector<ranking_box_record> &boxes)
    {
        std::vector<std::string> texts;
        for (const ranking_box_record &box : boxes) texts.push_back(box.left_text);
        return texts;
    }

    game_data saved_game = {};
    statistics_globals_data saved_statistics = {};
    boolean saved_stats_switch = false;
    int saved_debug_mode = 0;
    int32_t saved_version = 0;
    bool fonts_started = false;
    // Optional because the players can be built only after the map has started, and must go before
    // it is taken down.
    std::optional<test::players_scope> players;
};

TEST_F(ranking_overlay_test, the_display_level_follows_the_game_state_the_clock_and_the_switches)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    // start turned the switch on; each row now brings its own setting.
    display_in_game_stats = false;
    enum : int16_t { none = _rankings_display_none, clock = _rankings_display_clock, teams = _rankings_display_teams };
    // A row gives the whole state that the decision depends on, so no row leans on the one before
    // it. Times are in ticks, 30 to a second and 1800 to a minute.
    struct row {
        const char *what;
        int16_t time_state;
        int32_t game_time, time_remaining, original_time_limit;
        uint32_t flags, options;
        bool ranked, stats_switch;
        int16_t level;
    } rows[] = {
        {"before the first ranking", _game_time_no_countdown, 10, 0, 0, 0, 0, false, false, none},
        {"before the first ranking, even when asked for", _game_time_no_countdown, 10, 0, 0, 0, 0, false, true, teams},
        {"rankings turned off", _game_time_no_countdown, 10, 0, 0, 0, _game_option_no_ingame_rankings_flag, true, false,
            none},
        {"the first 150 ticks", _game_time_no_countdown, 149, 0, 0, 0, 0, true, false, teams},
        {"untimed after them", _game_time_no_countdown, 150, 0, 0, 0, 0, true, false, none},
        {"untimed while ending", _game_time_no_countdown, 5000, 0, 0, _game_is_ending_flag, 0, true, false, clock},
        {"game over", _game_time_ending, 5000, 0, 0, _game_is_over_flag, 0, true, false, teams},
        {"pregame", _game_time_pregame, 5000, 300, 900, 0, 0, true, false, clock},
        {"random endgame", _game_time_random_endgame_countdown, 5000, 0, 0, 0, 0, true, false, clock},
        {"suspended", _game_time_suspended_ending, 5000, 0, 0, 0, 0, true, false, clock},
        {"ending", _game_time_ending, 5000, 0, 0, 0, 0, true, false, clock},
        {"countdown under 900 ticks", _game_time_countdown, 5000, 899, 9000, 0, 0, true, false, clock},
        {"countdown at 900 ticks", _game_time_countdown, 5000, 900 + 1800 * 2 + 200, 90000, 0, 0, true, false, none},
        {"countdown at a whole minute", _game_time_countdown, 5000, 1800 * 3 + 149, 90000, 0, 0, true, false, clock},
        {"countdown just past it", _game_time_countdown, 5000, 1800 * 3 + 150, 90000, 0, 0, true, false, none},
        {"countdown's first 150 ticks", _game_time_countdown, 5000, 90000 - 149, 90000, 0, 0, true, false, clock},
        {"countdown while ending", _game_time_countdown, 5000, 5000, 90000, _game_is_ending_flag, 0, true, false,
            clock},
        {"asked for", _game_time_no_countdown, 5000, 0, 0, 0, 0, true, true, teams},
    };
    // Boundaries come in pairs: 149 and 150 ticks from the start, and 1800 x 3 + 149 and 1800 x 3
    // + 150 left. The countdown row for 900 ticks has 4700 left, which is 1100 past a whole
    // minute, so no rule brings up the clock.
    for (const row &r : rows) {
        game_.time_state = r.time_state;
        game_.game_time = r.game_time;
        game_.time_remaining = r.time_remaining;
        // The limit tells how much of a countdown has gone: 89851 of 90000 left is tick 149. That
        // is 1651 past a whole minute, so this row rests on the rule for the first ticks alone.
        game_.original_time_limit = r.original_time_limit;
        game_.flags = r.flags;
        game_.option_flags = r.options;
        // NONE stands for no ranking yet. The switch wins over it, as the second row shows, and
        // the overlay then gives all the teams.
        statistics_globals.ticks_until_reranking = r.ranked ? int16_t(3) : int16_t(NONE);
        display_in_game_stats = r.stats_switch;
        EXPECT_EQ(get_rankings_display_level(), r.level) << r.what;
        const std::vector<ranking_box_record> boxes = draw();
        // The clock level draws the clock's box alone, and the full level adds one box for each of
        // the two teams.
        const size_t expected = r.level == none ? 0 : r.level == clock ? 1 : 3;
        EXPECT_EQ(boxes.size(), expected) << r.what;
    }
}

TEST_F(ranking_overlay_test, the_clock_line_shows_the_scoring_and_the_time_by_state)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    // Cases stand on either side of a change: ticks 63 and 64 before the game, 15 and 16 in a
    // random endgame, 7 and 8 when suspended. A blinked text leaves its side of the line empty,
    // and the scoring's name stays.
    struct row {
        const char *what;
        int16_t time_state;
        int32_t game_time;
        uint32_t flags, options;
        int16_t endgame_state;
        const char *left, *right;
    } rows[] = {
        {"untimed", _game_time_no_countdown, 65 * 30, 0, 0, 0, "Body Count", "1:05"},
        {"counting down", _game_time_countdown, 0, 0, 0, 0, "Body Count", "2:00"},
        {"pregame, the name", _game_time_pregame, 63, 0, 0, 0, "Body Count", "2:00"},
        {"pregame, its text", _game_time_pregame, 64, 0, 0, 0, "pregame", "2:00"},
        {"random endgame, shown", _game_time_random_endgame_countdown, 16, 0, 0, 0, "Body Count", "ending"},
        {"random endgame, blinked", _game_time_random_endgame_countdown, 15, 0, 0, 0, "Body Count", ""},
        {"suspended, shown", _game_time_suspended_ending, 8, 0, 0, 0, "Body Count", "suspended"},
        {"suspended, blinked", _game_time_suspended_ending, 7, 0, 0, 0, "Body Count", ""},
        {"ending", _game_time_ending, 7, 0, 0, 0, "Body Count", "over"},
        {"a cooperative victory", _game_time_ending, 7, 0, _game_option_cooperative_flag, _endgame_successful_victory,
            "VICTORY", "over"},
        {"a cooperative defeat", _game_time_ending, 7, 0, _game_option_cooperative_flag, _endgame_unresolved, "DEFEAT",
            "over"},
        {"a failed victory without a success path", _game_time_ending, 7, 0, _game_option_cooperative_flag,
            _endgame_failed_victory, "DEFEAT", "over"},
        {"paused at a cooperative end", _game_time_ending, 7, _game_is_paused_flag, _game_option_cooperative_flag,
            _endgame_successful_victory, "VICTORY", "0:20"},
    };
    for (const row &r : rows) {
        game_.time_state = r.time_state;
        game_.game_time = r.game_time;
        // 120 x 30 = 3600 ticks left read as "2:00". An untimed game shows its elapsed time
        // instead: 65 x 30 = 1950 ticks give "1:05".
        game_.time_remaining = 120 * 30;
        // The time at which the game ended, 600 ticks, is shown as "0:20" when the game is paused
        // after its end.
        game_.game_time_at_end = 20 * 30;
        game_.flags = r.flags;
        game_.option_flags = r.options;
        game_.endgame_state = r.endgame_state;
        const std::vector<ranking_box_record> boxes = draw();
        ASSERT_FALSE(boxes.empty()) << r.what;
        // The clock line is box 0 whatever the state; the boxes of teams and players count on from
        // it.
        EXPECT_EQ(boxes[0].box_index, 0) << r.what;
        EXPECT_FALSE(boxes[0].has_background) << r.what;
        EXPECT_STREQ(boxes[0].left_text, r.left) << r.what;
        EXPECT_STREQ(boxes[0].right_text, r.right) << r.what;
    }
}

TEST_F(ranking_overlay_test, teams_come_in_rank_order_with_their_players_indented_under_them)
{
    // Team 0: P1 alone; team 1: P2 captaining P3 and P4; team 2: P5 alone.
    start({joining_player(1, 0), joining_player(2, 1), joining_player(3, 1, 2), joining_player(4, 1, 2),
              joining_player(5, 2)},
        3);
    // The third argument of joining_player puts P3 and P4 under P2, so three players share one
    // team.
    ASSERT_EQ(number_of_players_on_team(1), 3);
    // Rank order 2, 1, 0; team 1's players ranked 4, 2, 3.
    std::swap(statistics_globals.team_rankings[0], statistics_globals.team_rankings[2]);
    // With 10 lost, the team's share is 40 / (40 + 10) = 80%, and each of its players holds 10 /
    // 40 = 25%.
    statistics_globals.team_rankings[1].extant_cost = 40; // its players hold 10 each: 25%
    // After the swap this is team 0's row, the last in rank.
    team_ranking_data &wiped_out = statistics_globals.team_rankings[2];
    // Standing and lost together are 0, so the share has nothing to divide by and must come out as
    // "0%".
    wiped_out.extant_cost = wiped_out.casualty_cost = 0; // nothing left and nothing lost
    wiped_out.extant_unit_count = 0;
    // One list ranks the players of all the teams. P4, P2 and P3 stand in this order in the list
    // and keep it under their team, so the captain does not have to come first.
    const uint32_t player_order[] = {5, 4, 2, 3, 1};
    for (int16_t row = 0; row < 5; ++row)
        statistics_globals.player_rankings[row].player_index = player_identifier_to_player_index(player_order[row]);

    // The indented boxes begin 70 further right and are 70 narrower, so both kinds end at 345: 5 +
    // 340 and 75 + 270.
    struct expected_box {
        const char *left, *right;
        uint16_t flags;
        int16_t left_edge, width;
    } expected[] = {
        {"Body Count", "1:05", _rasterize_ranking_box_extant_flag, 5, 340},
        {"P5", "75%", _rasterize_ranking_box_extant_flag, 5, 340}, // alone: the player's name
        {"T1", "80%", _rasterize_ranking_box_extant_flag, 5, 340}, // 40 of 50
        {"P4", "25%", _rasterize_ranking_box_extant_flag | _rasterize_ranking_box_indent_flag, 75, 270},
        {"P2", "25%", _rasterize_ranking_box_extant_flag | _rasterize_ranking_box_indent_flag, 75, 270},
        {"P3", "25%", _rasterize_ranking_box_extant_flag | _rasterize_ranking_box_indent_flag, 75, 270},
        {"P1", "0%", 0, 5, 340},
    };
    game_.game_time = 65 * 30;
    // Settles the number of boxes first, so the loop below cannot read past the end of what was
    // drawn.
    ASSERT_EQ(draw().size(), std::size(expected));
    const std::vector<ranking_box_record> drawn = draw();
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ranking_box_record &box = drawn[i];
        EXPECT_STREQ(box.left_text, expected[i].left);
        EXPECT_STREQ(box.right_text, expected[i].right);
        EXPECT_EQ(box.flags, expected[i].flags);
        EXPECT_EQ(box.box_index, int16_t(i));
        EXPECT_EQ(box.bounds.left, expected[i].left_edge);
        EXPECT_EQ(box.bounds.right - box.bounds.left, expected[i].width);
        // Boxes are 22 high with a gap of 5, so a row is 27: box 6 begins at 5 + 27 x 6 = 167.
        EXPECT_EQ(box.bounds.top, 5 + 27 * int16_t(i));
        EXPECT_EQ(box.bounds.bottom - box.bounds.top, 22);
        // The ?: takes the whole condition before it. The clock and the indented players have no
        // score column; the other boxes have one, 50 wide for this scoring.
        EXPECT_EQ(box.header_width, i == 0 || expected[i].flags & _rasterize_ranking_box_indent_flag ? 0 : 50);
    }
    // A player's box is in its own colour, its team's in the captain's.
    const player_data *p4 = get_player_data(player_identifier_to_player_index(4));
    const player_data *p2 = get_player_data(player_identifier_to_player_index(2));
    // Members take their own secondary colour, while the team's box takes the primary colour of
    // P2, its captain.
    EXPECT_EQ(drawn[3].background.red, p4->appearance.secondary_color.red);
    EXPECT_EQ(drawn[3].background.green, p4->appearance.secondary_color.green);
    EXPECT_EQ(drawn[2].background.red, p2->appearance.primary_color.red);
    EXPECT_TRUE(drawn[2].has_background);
    // The wiped-out team is drawn faded, the others not.
    EXPECT_EQ(drawn[6].background_transparency, 0xE000);
    // The higher the value, the fainter the box: 0x8000 of 0x10000 lets half of the background
    // colour through, 0xE000 an eighth. Text that is not faded has no transparency at all.
    EXPECT_EQ(drawn[6].text_transparency, 0x8000);
    EXPECT_EQ(drawn[1].background_transparency, 0x8000);
    EXPECT_EQ(drawn[1].text_transparency, 0);
    // In a deathmatch every side counts as still standing.
    game_.option_flags |= _game_option_deathmatch_flag;
    // The same team with nothing left, drawn again: the mode alone brings the extant flag back.
    EXPECT_EQ(draw()[6].flags, _rasterize_ranking_box_extant_flag);
}

TEST_F(ranking_overlay_test, a_team_whose_captain_dropped_or_is_no_human_has_no_boxes_nor_do_its_players)
{
    start({joining_player(1, 0), joining_player(2, 1), joining_player(3, 1, 2), joining_player(4, 2)}, 3);
    // Ranks the players by identifier, so the expected lists below read in plain order.
    for (int16_t row = 0; row < 4; ++row)
        statistics_globals.player_rankings[row].player_index = player_identifier_to_player_index(uint32_t(row + 1));
    player_data *captain = get_player_data(player_identifier_to_player_index(2));
    player_data *member = get_player_data(player_identifier_to_player_index(3));
    player_data *alone = get_player_data(player_identifier_to_player_index(4));
    // P1 and P4 are alone on their teams and appear under their own names, while team 1 has a box
    // of its own with its players below.
    EXPECT_EQ(left_texts(draw()), (std::vector<std::string>{"Body Count", "P1", "T1", "P2", "P3", "P4"}));

    member->flags |= _player_has_been_dropped_flag;
    // A dropped member loses his own box, but the team keeps its box and does not fall back to the
    // captain's name.
    EXPECT_EQ(left_texts(draw()), (std::vector<std::string>{"Body Count", "P1", "T1", "P2", "P4"}));
    captain->flags |= _player_has_been_dropped_flag;
    // Without its captain the whole team goes, P2's own box included.
    EXPECT_EQ(left_texts(draw()), (std::vector<std::string>{"Body Count", "P1", "P4"}));
    alone->type = _player_is_computer;
    // A lone computer player is the captain of its team, so being no human removes the team's only
    // box.
    EXPECT_EQ(left_texts(draw()), (std::vector<std::string>{"Body Count", "P1"}));
}

TEST_F(ranking_overlay_test, fifteen_teams_on_a_short_screen_wrap_into_further_columns)
{
    std::vector<new_player_data> joining;
    // Identifiers count from 1 and teams from 0, so the last team is played by P15.
    for (int16_t team = 0; team < 15; ++team) joining.push_back(joining_player(uint32_t(team + 1), team));
    start(joining, 15);
    // The division drops the remainder: 195 / 27 = 7 whole rows. The clock and fifteen teams make
    // 16 boxes, which fill two columns and leave two boxes for a third.
    const std::vector<ranking_box_record> boxes = draw(200); // (200 - 5) / 27: seven rows
    ASSERT_EQ(boxes.size(), 16u);
    struct placed {
        int16_t index, left, top;
    } rows[] = {{0, 5, 5}, {6, 5, 167}, {7, 350, 5}, {13, 350, 167}, {14, 695, 5}, {15, 695, 32}};
    // Checks the first and last box of each column. A column is 340 wide plus a gap of 5, so the
    // left edges are 5, 350 and 695. Box 15 is the second of its column, at 5 + 27 = 32.
    for (const placed &p : rows) {
        EXPECT_EQ(boxes[size_t(p.index)].bounds.left, p.left) << p.index;
        EXPECT_EQ(boxes[size_t(p.index)].bounds.top, p.top) << p.index;
    }
    EXPECT_STREQ(boxes[15].left_text, "P15");
    // A tall screen keeps them in one column.
    EXPECT_EQ(draw(480)[15].bounds.left, 5);
}

TEST_F(ranking_overlay_test, the_score_column_follows_the_scoring_type)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    const std::string check = get_check_mark_string();
    // A row sets the score of both teams, because a share depends on their sum: 30 and 10 give 30
    // / 40 = 75%. With -30 and 10 the sum is -20 and the plain quotient +150%, yet the text
    // expected is "-150%". With 10 and -10 the sum is 0, and the text is "0%" without a division.
    struct row {
        const char *what;
        int16_t scoring;
        int32_t version;
        uint32_t options;
        int32_t score, other_score;
        uint32_t numbered_flags;
        // Possession is in ticks and loses the part of a second: 65 x 30 + 29 = 1979 ticks still
        // read as 1:05.
        int32_t possession;
        int16_t flags_owned;
        std::string text;
    } rows[] = {
        {"attrition up to 1720", _game_scoring_attrition, GAMEPLAY_VERSION_172, 0, 383, 0, 0, 0, 0, "383"},
        {"attrition rounds from 1721", _game_scoring_attrition, GAMEPLAY_VERSION_180, 0, 384, 0, 0, 0, 0, "2"},
        {"attrition rounds down below half", _game_scoring_attrition, GAMEPLAY_VERSION_180, 0, 383, 0, 0, 0, 0, "1"},
        {"a share with the first game's rules", _game_scoring_attrition, GAMEPLAY_VERSION_180,
            _game_option_uses_krv_flag, 30, 10, 0, 0, 0, "75%"},
        {"a negative share turns its sign", _game_scoring_attrition, GAMEPLAY_VERSION_180, _game_option_uses_krv_flag,
            -30, 10, 0, 0, 0, "-150%"},
        {"a share of a zero sum", _game_scoring_attrition, GAMEPLAY_VERSION_180, _game_option_uses_krv_flag, 10, -10, 0,
            0, 0, "0%"},
        {"anticlump makes shares up to 1710", _game_scoring_attrition, GAMEPLAY_VERSION_171,
            _game_option_uses_anticlump_flag, 30, 10, 0, 0, 0, "75%"},
        {"but not after", _game_scoring_attrition, GAMEPLAY_VERSION_172, _game_option_uses_anticlump_flag, 30, 10, 0, 0,
            0, "30"},
        {"steal the bacon, scored", _game_scoring_steal_the_bacon, GAMEPLAY_VERSION_180, 0, 1, 0, 0, 0, 0, check},
        {"steal the bacon, not", _game_scoring_steal_the_bacon, GAMEPLAY_VERSION_180, 0, 0, 0, 0, 0, 0, ""},
        {"capture the flag", _game_scoring_capture_the_flag, GAMEPLAY_VERSION_180, 0, 2, 0, 0, 0, 0, check},
        {"scavenger hunt", _game_scoring_scavenger_hunt, GAMEPLAY_VERSION_180, 0, 0, 0, (1u << 2) | (1u << 8), 0, 0,
            "  3     9"},
        {"flag rally, none", _game_scoring_flag_rally, GAMEPLAY_VERSION_180, 0, 0, 0, 0, 0, 0, "         "},
        {"king of the hill", _game_scoring_king_of_the_hill, GAMEPLAY_VERSION_180, 0, 0, 0, 0, 65 * 30, 0, "01:05"},
        {"king of the map", _game_scoring_king_of_the_map, GAMEPLAY_VERSION_180, 0, 0, 0, 0, 65 * 30 + 29, 2,
            "001:05 (x2)"},
        {"territories", _game_scoring_territories, GAMEPLAY_VERSION_180, 0, 4, 0, 0, 0, 0, "4"},
        {"territories, none", _game_scoring_territories, GAMEPLAY_VERSION_180, 0, 0, 0, 0, 0, 0, ""},
    };
    team_data *team = get_team_data(0);
    for (const row &r : rows) {
        game_.scoring = r.scoring;
        // Points of attrition depend on the version: 383 stays "383" up to 1720, while later it is
        // rounded to (383 + 128) >> 8 = 1 and 384 gives 2.
        current_gameplay_version = r.version;
        game_.option_flags = r.options;
        // Row 0 is team 0's because start leaves the rows in team order; the flags and possession
        // set below belong to the same team.
        statistics_globals.team_rankings[0].score = r.score;
        statistics_globals.team_rankings[1].score = r.other_score;
        // Bit n is shown as the number n + 1 in column n, so bits 2 and 8 give a 3 and a 9 with
        // blanks between. With no bits set, nine blanks keep the width.
        team->numbered_flags_captured_flags = r.numbered_flags;
        team->game_time_of_possession = r.possession;
        team->number_of_flags_owned = r.flags_owned;
        const std::vector<ranking_box_record> boxes = draw();
        ASSERT_EQ(boxes.size(), 3u) << r.what;
        EXPECT_EQ(boxes[1].header, r.text) << r.what;
        EXPECT_EQ(boxes[1].header_width, get_ranking_score_width(r.scoring)) << r.what;
        // The box grows with its score column: 290 for the rest plus the column's width, which
        // makes 340 for attrition with its 50.
        EXPECT_EQ(boxes[1].bounds.right - boxes[1].bounds.left, 290 + get_ranking_score_width(r.scoring)) << r.what;
    }
    EXPECT_EQ(get_ranking_score_width(_game_scoring_scavenger_hunt), 130);
    // A type past the last one gets no column.
    EXPECT_EQ(get_ranking_score_width(NUMBER_OF_GAME_SCORING_TYPES), 0);
}

TEST_F(ranking_overlay_test, allies_add_stars_in_their_captains_colours)
{
    start({joining_player(1, 0), joining_player(2, 1), joining_player(3, 2)}, 3);
    // Stars depend on this option as well as on the alliances themselves.
    game_.option_flags |= _game_option_allow_alliances_flag;
    // Allies are recorded for the first team named and not for the second. Team 0 gets two, team 2
    // one and team 1 none, even though both others are tied to team 0 or by it.
    ally_with_team(0, 1, true);
    ally_with_team(0, 2, true);
    ally_with_team(2, 0, true);
    const std::vector<ranking_box_record> boxes = draw();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1].ally_count, 2);
    // Stars follow the order of the allied teams, and their colour is the captain's primary one.
    // In this game those differ in red, so one channel is enough to tell them apart.
    EXPECT_EQ(boxes[1].ally_colors[0].red,
        get_player_data(get_team_data(1)->captain_player_index)->appearance.primary_color.red);
    EXPECT_EQ(boxes[1].ally_colors[1].red,
        get_player_data(get_team_data(2)->captain_player_index)->appearance.primary_color.red);
    EXPECT_EQ(boxes[2].ally_count, 0); // alliances go one way
    EXPECT_EQ(boxes[3].ally_count, 1);
}

TEST_F(ranking_overlay_test, a_debug_line_is_the_count_and_maximum_at_the_right_and_the_table_named_in_the_plural)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2);
    const int16_t font = get_interface_font_index(1);
    ASSERT_NE(font, NONE);
    // An s is added unless the name already ends in one; an empty name therefore becomes "s:".
    struct row {
        const char *name, *shown;
    } rows[] = {{"object", "objects:"}, {"projectiles", "projectiles:"}, {"", "s:"}};
    const rectangle2d bounds = {0, 0, 22, 250};
    for (const row &r : rows) {
        datum_globals table = {};
        strlcpy(table.name, r.name, sizeof(table.name));
        table.maximum_count = 400;
        table.total_count = 12;
        // The line is drawn once by draw_data_limit and once piece by piece with draw_string, and
        // the pixels must be equal. This fixes the positions and the shadow without storing a
        // picture.
        test::bitmap_pointer drawn(new_bitmap(250, 22, 0, _32bit_encoding, 0));
        test::bitmap_pointer expected(new_bitmap(250, 22, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(drawn.get());
        zero_bitmap_pixels(expected.get());
        draw_data_limit(drawn.get(), &table, &bounds, font);
        const uint32_t flags = _draw_string_shadow_flag;
        // The count ends 55 short of the right edge, which leaves that space for the maximum; both
        // are right-justified, so their digits line up from row to row.
        const rectangle2d count_bounds = {0, 0, 22, 250 - 55};
        draw_string(expected.get(), nullptr, &bounds, nullptr, font, 0, &white, "400",
            flags | _draw_string_right_justified_flag, 0);
        draw_string(expected.get(), nullptr, &count_bounds, nullptr, font, 0, &white, "12  /",
            flags | _draw_string_right_justified_flag, 0);
        draw_string(expected.get(), nullptr, &bounds, nullptr, font, 0, &white, r.shown, flags, 0);
        // Counts the bytes of the full height of 22 rows, read in one run from the first row's
        // address.
        const size_t bytes = size_t(drawn->bytes_per_row) * 22;
        EXPECT_EQ(memcmp(drawn->row_addresses[0], expected->row_addresses[0], bytes), 0) << r.name;
        // Two blank bitmaps would be equal too, so at least one byte must differ from zero.
        EXPECT_NE(std::count(drawn->row_addresses[0], drawn->row_addresses[0] + bytes, byte(0)), ptrdiff_t(bytes))
            << "something was drawn";
    }
    // The debug mode shows its lines in place of the rankings.
    debug_hud_mode = 1;
    test::bitmap_pointer screen(new_bitmap(640, 480, 0, _32bit_encoding, 0));
    zero_bitmap_pixels(screen.get());
    view_data view = {};
    view.screen = screen.get();
    reset_recorded_ranking_boxes();
    rasterize_rankings(&view);
    const ranking_box_record *boxes = nullptr;
    EXPECT_EQ(get_recorded_ranking_boxes(&boxes), 0);
    // Looks at the top 40 pixel rows of the cleared screen; if they held nothing but zeros, the
    // debug lines would not have been drawn.
    EXPECT_NE(std::count(screen->row_addresses[0], screen->row_addresses[0] + size_t(screen->bytes_per_row) * 40,
                  byte(0)),
        ptrdiff_t(screen->bytes_per_row) * 40)
        << "the first lines are drawn";
}

// The pixels of a box: its background blended by the extant flag, and the star filled in the ally's colour.
class ranking_box_pixels : public ranking_overlay_test {
protected:
    // Takes one colour channel out of a pixel without knowing the bitmap's channel order. The
    // pixel of the pure colour has the bits of that channel set and serves as the mask; the shift
    // brings them down to 0. The colour must give a mask that is not zero, as __builtin_ctz is
    // undefined for 0.
    static uint32_t channel(const bitmap_data *bitmap, uint32_t pixel, const rgb_color &pure)
    {
        const uint32_t mask = rgb_color_to_pixel(bitmap, &pure, 0);
        return (pixel & mask) >> __builtin_ctz(mask);
    }
    static uint32_t pixel_at(const bitmap_data *bitmap, int16_t x, int16_t y)
    {
        uint32_t value = 0;
        // Copies the four bytes of a 32-bit pixel, which avoids reading the address through a
        // pointer of another type.
        memcpy(&value, bitmap_address(bitmap, x, y), 4);
        return value;
    }
};

TEST_F(ranking_box_pixels, the_background_fades_with_the_side_and_the_star_is_its_ten_points_filled)
{
    // Sets up the shapes only if no earlier test has done so.
    if (!collection_definitions.definitions) initialize_shapes();
    test::bitmap_pointer screen(new_bitmap(400, 80, 0, _32bit_encoding, 0));
    ASSERT_TRUE(screen);
    zero_bitmap_pixels(screen.get());
    view_data view = {};
    view.screen = screen.get();
    view.rasterizer_code = _rasterizer_software;
    const rgb_color red_background = {0xFFFF, 0, 0, 0}, green_ally = {0, 0xFFFF, 0, 0};
    const rgb_color pure_red = {0xFFFF, 0, 0, 0}, pure_green = {0, 0xFFFF, 0, 0};
    // Box 0 belongs to a side still standing and has one ally, so it carries a star. Box 1 has
    // neither the flag nor an ally, so the two differ in fading and star alone.
    rasterize_ranking_box(&view, &red_background, nullptr, 0, nullptr, nullptr, 0, _rasterize_ranking_box_extant_flag,
        &green_ally, 1);
    rasterize_ranking_box(&view, &red_background, nullptr, 0, nullptr, nullptr, 1, 0, nullptr, 0);

    // Full red as this bitmap stores it, by which the two readings are divided to give shares.
    const uint32_t full = channel(screen.get(), rgb_color_to_pixel(screen.get(), &pure_red, 0), pure_red);
    // x = 200 lies clear of the star. Box 0 covers y from 5 to 27 and box 1 from 32 to 54, so y =
    // 10 and y = 37 fall inside them and y = 30 in the gap.
    const uint32_t extant = channel(screen.get(), pixel_at(screen.get(), 200, 10), pure_red);
    const uint32_t faded = channel(screen.get(), pixel_at(screen.get(), 200, 37), pure_red);
    // The screen was cleared to black, so the red left in a pixel is the share let through: 1 -
    // 0x8000 / 0x10000 = 0.5, and for the faded box 1 - 0xE000 / 0x10000 = 0.125. The tolerance
    // allows for rounding in 8-bit channels.
    EXPECT_NEAR(double(extant) / full, 0.5, 0.1);
    EXPECT_NEAR(double(faded) / full, 0.125, 0.1);
    EXPECT_EQ(pixel_at(screen.get(), 200, 30), 0u) << "between the rows nothing is drawn";

    // The star's square is the box height at the box's left edge: (5, 5) to (27, 27).
    rectangle2d square = {5, 5, 27, 27};
    point2d points[10];
    get_ranking_star_points(&square, points);
    // Point 0 is the top tip, halfway across the square of 22 and 2 below its edge. Point 4 is a
    // lower one to the right, so the pair fixes both the size and the direction of the outline.
    EXPECT_EQ(points[0].x, 5 + 11);
    EXPECT_EQ(points[0].y, 5 + 2);
    EXPECT_EQ(points[4].x, 5 + 16);
    EXPECT_EQ(points[4].y, 5 + 19);
    // One pixel below the middle of the square, well inside the star. Green must outweigh red
    // there, which fails if only the outline is drawn.
    const uint32_t centre = pixel_at(screen.get(), 16, 17);
    EXPECT_GT(channel(screen.get(), centre, pure_green), channel(screen.get(), centre, pure_red));
    const uint32_t corner = pixel_at(screen.get(), 6, 6); // outside the star, inside the box
    // No green outside the star, and red at half strength as elsewhere in the box, so the filling
    // stops at the outline and leaves the background as it was.
    EXPECT_EQ(channel(screen.get(), corner, pure_green), 0u);
    EXPECT_NEAR(double(channel(screen.get(), corner, pure_red)) / full, 0.5, 0.1);
}

} // namespace
} // namespace vesk
