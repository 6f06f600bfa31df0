// postgame_stats_test.cpp: the post-game tables over real players and teams: the rows a team of one, a team of three
// and a computer player make, the score texts by scoring, the times only team rows and single players show, the
// name column's floor, the permanent rows, and the report's tables stacked in their colours.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "content/font_writer.h"
#include "content/postgame_writer.h"
#include "content/string_list_writer.h"
#include "dialogs/postgame_permanent_stats.h"
#include "dialogs/postgame_player_stats.h"
#include "dialogs/postgame_report_control.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "support/bitmap_fixtures.h"
#include "support/object_fixture.h"
#include "support/players_fixture.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/postgame_reports.h"

namespace vesk {
namespace {

using test::joining_player;

// Feeds hand-made rankings to the post-game table builders and checks the row records, texts and
// column widths, then draws rows and a whole report into 32-bit bitmaps in memory and reads the
// pixels back. start() has to run first in a test: it loads a small map with text and fonts,
// builds the players and fills statistics_globals, which the row builders read. Tests then change
// single teams, scores or the scoring and call the function under test. The fixture puts game_ and
// statistics_globals back afterwards, since they are shared by the whole process.
uint32_t pixel32(const bitmap_data *bitmap, int16_t x, int16_t y)
{
    return reinterpret_cast<const uint32_t *>(bitmap->row_addresses[y])[x] & 0xFFFFFF;
}

class postgame_stats : public test::object_fixture {
protected:
    void SetUp() override
    {
        // The base runs first, so the saved copies hold the state it leaves, and TearDown puts
        // them back before the base's own TearDown.
        object_fixture::SetUp();
        saved_game = game_;
        saved_statistics = statistics_globals;
        game_.type = _game_type_local;
        game_.scoring = _game_scoring_attrition;
    }
    void TearDown() override
    {
        // A test whose map failed to load has no fonts for the map to dispose of. The rest is
        // undone in reverse order of start(): fonts, then players, then the saved globals, with
        // the base last.
        if (fonts_started) dispose_font_definitions_from_old_map();
        players.reset();
        statistics_globals = saved_statistics;
        game_ = saved_game;
        object_fixture::TearDown();
    }

    // Players named "P<identifier>" with teams named "T<team>"; the team rankings in the order given, the player
    // rankings in the players' order.
    void start(std::vector<new_player_data> joining, int16_t team_count, std::vector<int16_t> team_order)
    {
        content_map map = test::flat_map(1, 1);
        test::add_team_palette_entries(&map, team_count);
        std::vector<content_tag> extra = postgame_text_tags();
        extra.push_back(demo_text_conventions_tag());
        for (content_tag &font : demo_font_tags()) extra.push_back(std::move(font));
        // A failed ASSERT in here leaves only start(), not the test that called it; fonts_started
        // then stays false.
        ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map, std::move(extra)));
        // The general font setup is done once and skipped if an earlier test already did it; the
        // setup for the new map is needed each time.
        if (!font_definitions.subgroup_tags) initialize_font_definitions();
        initialize_font_definitions_for_new_map();
        fonts_started = true;
        // The records are filled in before build() takes them. Player 2 on team 1 becomes "P2" of
        // "T1" with 0x1000 of green in the primary colour; the secondary colour is the same for
        // everyone.
        for (new_player_data &player : joining) {
            slprintf(player.appearance.name, sizeof(player.appearance.name), "P%u", player.unique_identifier);
            slprintf(player.appearance.team_name, sizeof(player.appearance.team_name), "T%d", player.team_index);
            player.appearance.primary_color = {0x2000, uint16_t(0x1000 * player.team_index), 0x8000, 0};
            player.appearance.secondary_color = {0x8000, 0x2000, 0x2000, 0};
        }
        players.emplace();
        players->build(joining, 0);
        ASSERT_EQ(get_number_of_teams(), team_count);
        // Clearing everything keeps figures of an earlier test out; what is not set below stays
        // zero.
        statistics_globals = {};
        statistics_globals.initialized = true;
        // The slot in team_rankings is the rank, and team_index says which team holds it. With the
        // order {1, 0, 2}, slot 0 holds team 1 with 10 kills and slot 1 holds team 0 with 20.
        for (size_t t = 0; t < team_order.size(); ++t) {
            team_ranking_data &row = statistics_globals.team_rankings[t];
            row.team_index = team_order[t];
            row.place = int16_t(t);
            row.total_kill_count = int32_t(10 * (t + 1));
        }
        // Unused slots need NONE, because the zero left by the clearing above would name player 0.
        for (int16_t p = 0; p < MAXIMUM_PLAYERS_PER_MAP; ++p)
            statistics_globals.player_rankings[p].player_index = p < int16_t(joining.size()) ? p : int16_t(NONE);
        // Both times start as NONE, so a test sees only the times it sets itself. A team with
        // several players is just set again.
        for (int16_t p = 0; p < int16_t(joining.size()); ++p) {
            team_data *team = get_team_data(get_player_data(p)->team_index);
            team->game_time_at_last_capture = team->game_time_of_possession = NONE;
        }
    }
    // Tests look a player up by the identifier given to joining_player and need not assume an
    // index.
    static int16_t player(uint32_t identifier) { return player_identifier_to_player_index(identifier); }

    game_data saved_game = {};
    statistics_globals_data saved_statistics = {};
    bool fonts_started = false;
    // Optional, so that start() can build the players late and TearDown can release them before
    // game_ is restored.
    std::optional<test::players_scope> players;
};

// Writes each row as player ranking index, slash, team ranking index, with a "t" if the row
// belongs to a team. A team row has no player and shows as "-1/0t".
std::string rows_text(const statistics_parameters *rows, int16_t count)
{
    std::string text;
    for (int16_t r = 0; r < count; ++r) {
        text += (r ? " " : "") + std::to_string(rows[r].player_ranking_index) + "/"
            + std::to_string(rows[r].team_ranking_index) + (rows[r].player_is_part_of_a_team ? "t" : "");
    }
    return text;
}

TEST_F(postgame_stats, a_team_of_three_gets_a_team_row_a_team_of_one_none_and_a_computer_player_no_row)
{
    // Team 1 (three humans) ranks first, then team 0 (one human), then team 2 (a computer player).
    start({joining_player(1, 0), joining_player(2, 1), joining_player(3, 1, 2), joining_player(4, 1, 2),
              joining_player(5, 2, test::OWN_CAPTAIN, _player_is_computer)},
        3, {1, 0, 2});
    statistics_parameters rows[32];
    const int16_t count = build_player_stats_rows(400, rows, 32);
    // The 0 after the slash is the rank of team 1, not its index. Player indices can stand for
    // ranking indices here because start() ranks player p at slot p.
    const std::string members = std::to_string(player(2)) + "/0t " + std::to_string(player(3)) + "/0t "
        + std::to_string(player(4)) + "/0t";
    EXPECT_EQ(rows_text(rows, count), "-1/0t " + members + " " + std::to_string(player(1)) + "/1");

    // Member rows show no times; their team row and a single player do; a negative time shows none.
    get_team_data(1)->game_time_at_last_capture = 1800 * 2 + 30 * 7;
    // Times are in ticks, 30 a second: 1800 * 2 + 30 * 7 is 3810 ticks, or 127 seconds, shown as
    // 2:07. The 95 ticks below are a little over 3 seconds and show as 0:03, the fraction dropped.
    get_team_data(1)->game_time_of_possession = 95;
    get_team_data(0)->game_time_of_possession = 1800 * 12;
    // One size is passed for both buffers, so they must stay equally long.
    char captured[32], held[32];
    player_stats_times(rows[0], captured, held, sizeof(captured));
    EXPECT_EQ(std::string(captured) + "|" + held, "2:07|0:03");
    player_stats_times(rows[1], captured, held, sizeof(captured));
    EXPECT_EQ(std::string(captured) + "|" + held, "|");
    // Row 4 is the single player of team 0, whose capture time is still the NONE from start(), so
    // only the possession time appears.
    player_stats_times(rows[4], captured, held, sizeof(captured));
    EXPECT_EQ(std::string(captured) + "|" + held, "|12:00");
}

TEST_F(postgame_stats, the_score_text_and_columns_follow_the_scoring)
{
    start({joining_player(1, 0), joining_player(2, 1)}, 2, {0, 1});
    team_data *team = get_team_data(0);
    // Bit 0 stands for flag 1 and bit 2 for flag 3. The expected text has nine places, with a
    // blank for each flag not captured: "1", blank, "3", then six blanks.
    team->numbered_flags_captured_flags = 0x5; // flags 1 and 3
    // This row is made by hand; its score comes from team_rankings[0], which the loop below
    // rewrites for each case.
    const statistics_parameters first = {player(1), 0, false};
    struct row {
        int16_t scoring;
        // For the hill this is ticks: 1800 * 2 + 30 * 63 is 5490, or 183 seconds, so 3:03, with
        // the seconds above 59 carried into minutes. A zero time still shows 0:00, while zero
        // territories or captures show nothing.
        int32_t score;
        const char *text;
    } rows[] = {
        {_game_scoring_flag_rally, 0, "1 3      "},
        {_game_scoring_scavenger_hunt, 0, "1 3      "},
        {_game_scoring_king_of_the_hill, 1800 * 2 + 30 * 63, "3:03"},
        {_game_scoring_king_of_the_map, 0, "0:00"},
        {_game_scoring_territories, 7, "7"},
        {_game_scoring_territories, 0, ""},
        {_game_scoring_capture_the_flag, 2, "X"},
        {_game_scoring_capture_the_flag, 0, ""},
        {_game_scoring_custom, 9, ""},
    };
    for (const row &r : rows) {
        // Names the scoring in a failure message, as all cases share one EXPECT.
        SCOPED_TRACE(r.scoring);
        game_.scoring = r.scoring;
        statistics_globals.team_rankings[0].score = r.score;
        char text[32];
        player_stats_score_text(first, text, sizeof(text));
        EXPECT_EQ(std::string(text), r.text);
    }
    game_.scoring = _game_scoring_attrition;
    // The score is still 9 from the last case, so a match shows that attrition uses the damage
    // total instead. The expected text comes from format_damage_string, which leaves the number
    // format out of this test.
    statistics_globals.team_rankings[0].total_damage = 12345 * 256;
    char damage[32], text[32];
    format_damage_string(12345 * 256, damage, sizeof(damage));
    player_stats_score_text(first, text, sizeof(text));
    EXPECT_EQ(std::string(text), damage);

    EXPECT_EQ(player_stats_columns(_game_scoring_flag_rally), 247);
    EXPECT_EQ(player_stats_columns(16), 115);
    EXPECT_EQ(player_stats_score_width(16), 0);
    EXPECT_EQ(player_stats_columns(-3), 115);
}

TEST_F(postgame_stats, the_name_column_takes_what_the_others_leave_and_never_less_than_38)
{
    start({joining_player(1, 0)}, 1, {0});
    statistics_parameters rows[4];
    // The build call also sets the width that player_stats_name_width returns, so each width must
    // be read before the next build. At 60 pixels the other columns leave too little and the floor
    // of 38 applies.
    ASSERT_EQ(build_player_stats_rows(60, rows, 4), 1);
    EXPECT_EQ(player_stats_name_width(), 38);
    build_player_stats_rows(600, rows, 4);
    const int16_t wide = player_stats_name_width();
    build_player_stats_rows(500, rows, 4);
    // The difference is exactly 100 only if both widths are above the floor, where each extra
    // pixel goes to the name.
    EXPECT_EQ(wide - player_stats_name_width(), 100);
    EXPECT_LT(wide, 600 - 15 - 50 - 5);
}

TEST_F(postgame_stats, permanent_rows_are_the_human_players_on_a_team_in_ranking_order)
{
    start({joining_player(1, 0), joining_player(2, 1), joining_player(3, 2, test::OWN_CAPTAIN, _player_is_computer)}, 3,
        {0, 1, 2});
    statistics_globals.permanent_player_ranking_count = 3;
    const int16_t order[] = {player(2), player(3), player(1)};
    for (int16_t r = 0; r < 3; ++r) {
        statistics_globals.permanent_player_rankings[r] = {};
        statistics_globals.permanent_player_rankings[r].player_index = order[r];
        // Marks each record with its original slot, so the 2 expected below shows that P1's whole
        // record moved up from the third slot when the computer player in the second was dropped.
        statistics_globals.permanent_player_rankings[r].standings[0] = int16_t(r);
    }
    permanent_player_ranking_data rows[8];
    ASSERT_EQ(build_permanent_stats_rows(rows, 8), 2);
    EXPECT_EQ(rows[0].player_index, player(2));
    EXPECT_EQ(rows[1].player_index, player(1));
    EXPECT_EQ(rows[1].standings[0], 2);
}

// A row's band: two pixels left alone at top and bottom, the rest tinted by the team's captain for a team row and by
// the member's secondary colour for a member row; white text in it.
TEST_F(postgame_stats, rows_are_tinted_bands_with_white_text)
{
    // The third argument names the captain's identifier, so P2 serves under P1; two players on the
    // team are enough for a team row and two member rows.
    start({joining_player(1, 0), joining_player(2, 0, 1)}, 1, {0});
    statistics_parameters rows[4];
    ASSERT_EQ(build_player_stats_rows(400, rows, 4), 3);
    test::bitmap_pointer bitmap(new_bitmap(400, 21, 0, _32bit_encoding, 0));
    ASSERT_TRUE(bitmap);
    const rectangle2d row = {0, 0, 21, 400};
    auto drawn = [&](const statistics_parameters &parameters) {
        // The band is blended over what is already there, so each drawing has to start from black;
        // the untouched edge is also checked against zero.
        zero_bitmap_pixels(bitmap.get());
        draw_player_rankings_proc(bitmap.get(), &row, &row, &parameters, int16_t(sizeof(parameters)), 0, 0);
        // Samples the last column: y 1 lies in the two pixels left alone at the top, y 10 in the
        // middle of the band.
        return std::pair{pixel32(bitmap.get(), 399, 1), pixel32(bitmap.get(), 399, 10)};
    };
    const auto [team_edge, team_band] = drawn(rows[0]);
    const auto [member_edge, member_band] = drawn(rows[1]);
    EXPECT_EQ(team_edge, 0u);
    EXPECT_EQ(member_edge, 0u);
    // What each colour looks like half see-through over black.
    auto tinted = [&](const rgb_color &color) {
        // The expected colour is made with the drawing library's own blend on a single black
        // pixel, so rounding cannot cause a mismatch.
        test::bitmap_pointer one(new_bitmap(1, 1, 0, _32bit_encoding, 0));
        zero_bitmap_pixels(one.get());
        const rectangle2d dot = {0, 0, 1, 1};
        fill_rectangle_clipped(one.get(), &color, &dot, nullptr, 32768, get_transparency_table(0));
        return pixel32(one.get(), 0, 0);
    };
    const player_data *captain = get_player_data(get_team_data(0)->captain_player_index);
    // A row holds a position in the rankings, which has to be looked up to get the player index.
    const player_data *member = get_player_data(
        statistics_globals.player_rankings[rows[1].player_ranking_index].player_index);
    EXPECT_EQ(team_band, tinted(captain->appearance.primary_color));
    EXPECT_EQ(member_band, tinted(member->appearance.secondary_color));
    // Without this, the comparisons above could pass with nothing drawn on either side.
    EXPECT_NE(team_band, 0u);
    // The bitmap still holds the last row drawn, the member row, so its text is what is counted.
    int white_pixels = 0;
    for (int16_t y = 0; y < 21; ++y)
        for (int16_t x = 0; x < 400; ++x) white_pixels += (pixel32(bitmap.get(), x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white_pixels, 10);
}

// Tables 1 and 3: table 1's title at the top in the header colour, its column header row and body rows below in
// theirs, then table 3's title 10 pixels below table 1's box.
TEST_F(postgame_stats, a_report_stacks_its_tables_10_pixels_apart_in_their_colours)
{
    start({joining_player(1, 0)}, 1, {0});
    encoded_postgame_report report = {};
    // Bit t marks table t as present; tables 0 and 2 are left out and must take no space.
    report.valid_table_flags = (1u << 1) | (1u << 3);
    // The row count includes the column header row: table 1 has headers and one body row, table 3
    // headers only.
    report.table_row_counts[1] = 2;
    report.table_row_counts[3] = 1;
    // Each table gives its title, then its cells row by row: 1 + 2 * 4 strings for table 1 and 1 +
    // 1 * 2 for table 3, 12 in all.
    const std::vector<std::string> strings = {"Friendly", "Unit", "Lost", "Kills", "Damage", "Soldier", "3", "12",
        "400", "Enemies", "Unit", "Lost"};
    int32_t at = 0;
    for (const std::string &text : strings) {
        // The strings lie end to end, each with its terminating zero: "Friendly" takes bytes 0 to
        // 8 and "Unit" starts at 9.
        memcpy(report.strings + at, text.c_str(), text.size() + 1);
        at += int32_t(text.size() + 1);
    }
    report.string_count = int16_t(strings.size());
    report.string_buffer_size = at;
    // Each kind of text gets one pure channel, so a pixel's colour alone tells title, column
    // header and body apart.
    postgame_report_control_extra_data colors = {int32_t(POSTGAME_REPORT_CONTROL_COOKIE), {0xFFFF, 0, 0, 0},
        {0, 0xFFFF, 0, 0}, {0, 0, 0xFFFF, 0}};
    test::bitmap_pointer bitmap(new_bitmap(640, 200, 0, _32bit_encoding, 0));
    ASSERT_TRUE(bitmap);
    zero_bitmap_pixels(bitmap.get());
    draw_postgame_report(bitmap.get(), {10, 20, 190, 620}, &report, colors);
    // The rows in which each colour shows.
    auto rows_of = [&](uint32_t color) {
        std::vector<int16_t> found;
        for (int16_t y = 0; y < 200; ++y) {
            for (int16_t x = 0; x < 640; ++x) {
                if ((pixel32(bitmap.get(), x, y) & 0xFFFFFF) == color) {
                    found.push_back(y);
                    // One match is enough for a row, so each y is listed once and in rising order;
                    // front() is the topmost row and back() the lowest.
                    break;
                }
            }
        }
        return found;
    };
    const std::vector<int16_t> titles = rows_of(0xFF0000), headers = rows_of(0x00FF00), bodies = rows_of(0x0000FF);
    // These must be ASSERTs, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(titles.empty());
    ASSERT_FALSE(headers.empty());
    ASSERT_FALSE(bodies.empty());
    // Box top 10, title 25, two rows of 14 and the gap of 10 put the second table at y 73.
    const int16_t second_table = 10 + 25 + 14 * 2 + 10;
    EXPECT_GE(titles.front(), 10);
    EXPECT_LT(titles.front(), 10 + 25);
    EXPECT_GE(titles.back(), second_table); // the second title
    EXPECT_GE(headers.front(), 10 + 25);
    EXPECT_LT(headers.front(), 10 + 25 + 14);
    EXPECT_GE(headers.back(), second_table + 25); // the second table's column headers
    EXPECT_GE(bodies.front(), 10 + 25 + 14);
    // Table 3 has no body row, so no body colour may appear from y 73 down.
    EXPECT_LT(bodies.back(), second_table);
    // Column 0 is left-aligned at the box's left; the others end at their right margins.
    int16_t leftmost = 640;
    // Scans column by column through table 1's header row, y 35 to 48, and stops at the first
    // column with header colour. If none is found, leftmost stays 640 and the check below fails.
    for (int16_t x = 0; x < 640 && leftmost == 640; ++x)
        for (int16_t y = 10 + 25; y < 10 + 25 + 14; ++y)
            if ((pixel32(bitmap.get(), x, y) & 0xFFFFFF) == 0x00FF00) leftmost = x;
    EXPECT_LT(leftmost, 20 + 6);
}

} // namespace
} // namespace vesk
