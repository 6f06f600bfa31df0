// postgame_reports_test.cpp: the encoded postgame report of a small game, string by string; the online standings by
// the rules up to 1720 and from 1721; the film statistics file against its golden copy, with the names that need
// quoting, the numbered flags and the refused names; damage as whole points by version.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/string_list_writer.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "support/units_fixture.h"
#include "units/monster_creation.h"
#include "units/player_statistics.h"
#include "units/postgame_reports.h"

namespace vesk {
namespace {

// Stages small fights between archers on team 0 and knights on team 1, then checks what is told
// about them: the encoded report, the online standings, the CSV statistics and damage as points. A
// fixture test starts a game with start_game, records fights through hurt, calls
// update_player_rankings, and after that encodes or builds its output. The order matters because
// the outputs read the ranking rows, not the fights themselves. Statistics and new-game data are
// process-wide globals, so the fixture copies them before a test and puts them back after it. The
// film tests add names, parameters and flags on top of the same start.
inline constexpr tag MAP_DESCRIPTION_TAG = make_tag("tmd0");
inline constexpr tag ARCHER_SPELLING_TAG = make_tag("tsp0");
inline constexpr tag KNIGHT_SPELLING_TAG = make_tag("tsp1");
inline constexpr tag ARCHER_NAMES_TAG = make_tag("tnm0");
inline constexpr int16_t COST = 10;
inline constexpr int32_t KILL = COST * 256; // a unit's whole vitality in the statistics' units

// Collects the strings by walking the buffer with the same index function the report's readers
// use, so the tests see the order in which strings were encoded. string_count must match what is
// really in the buffer: too low a count cuts the result short.
std::vector<std::string> report_strings(const encoded_postgame_report *report)
{
    std::vector<std::string> strings;
    int32_t index = 0;
    for (int16_t i = 0; i < report->string_count; ++i) {
        const int32_t before = index;
        strings.push_back(get_next_encoded_postgame_report_string(report, &index));
        // The index stays put when nothing can follow the string just read, and the string has
        // been taken by then. Without this stop, a count that is too high would append the last
        // string again and again.
        if (index == before) break;
    }
    return strings;
}

std::string read_text(const std::string &path)
{
    return test::read_file(path.c_str());
}

// start_game overwrites both the statistics and the new-game data, so both are saved for as long
// as one test runs.
class postgame_reports_test : public test::units_fixture {
protected:
    void SetUp() override
    {
        // The base goes first, so the copies hold the state it leaves behind and not what was
        // there before it.
        units_fixture::SetUp();
        saved_statistics = statistics_globals;
        saved_new_game = *get_new_game_data();
    }
    void TearDown() override
    {
        // The base tears down before the copies go back, so whatever it does to these globals is
        // overwritten by the saved values.
        units_fixture::TearDown();
        statistics_globals = saved_statistics;
        *get_new_game_data() = saved_new_game;
    }

    // Both kinds share one cost, so a given share of vitality is worth the same on either side and
    // the ratios can be worked out by hand. Without a names tag the kind has no list of names, as
    // for the knights.
    static monster_definition kind(tag spelling, tag names = tag(NONE))
    {
        monster_definition definition = plain_kind();
        definition.cost = COST;
        definition.spelling_string_list_tag = spelling;
        definition.names_string_list_tag = names;
        return definition;
    }
    // Archers for team 0 (the local player's) and knights for team 1, so many of each placed; the joining records
    // are the game's, as a map start leaves them.
    ::testing::AssertionResult start_game(int16_t archers, int16_t knights, int32_t version = GAMEPLAY_VERSION_180,
        std::vector<content_tag> report_lists = postgame_report_string_lists())
    {
        // A caller's own lists take the place of the standard report lists here; the buffer and
        // format tests use this to swap in their texts.
        std::vector<content_tag> extra = std::move(report_lists);
        for (content_tag &content : game_rules_string_lists()) extra.push_back(std::move(content));
        extra.push_back(make_string_list_tag(MAP_DESCRIPTION_TAG, "map description", {"Test Field", "Fight."}));
        extra.push_back(make_string_list_tag(ARCHER_SPELLING_TAG, "archer", {"Archer", "Archers"}));
        extra.push_back(make_string_list_tag(KNIGHT_SPELLING_TAG, "knight", {"Knight", "Knights"}));
        extra.push_back(make_string_list_tag(ARCHER_NAMES_TAG, "archer names", {"Aldo", "Brina", "Corr"}));
        content_map map = test::flat_map(2, 2);
        map.header.map_description_string_list_tag = MAP_DESCRIPTION_TAG;
        std::vector<marker_data> markers;
        // Archers are pushed before knights, so markers 0 to archers - 1 are archers and the rest
        // are knights. The accessors archer and knight depend on this order. The two rows lie 1024
        // apart in y.
        for (int16_t i = 0; i < archers; ++i) markers.push_back(test::unit_marker(AT.x + 256 * i, AT.y, 0, 0));
        for (int16_t i = 0; i < knights; ++i) markers.push_back(test::unit_marker(AT.x + 256 * i, AT.y + 1024, 0, 1));
        auto started = start_units(version, {kind(ARCHER_SPELLING_TAG, ARCHER_NAMES_TAG), kind(KNIGHT_SPELLING_TAG)},
            {{0, 0}, {1, 1}}, markers, std::move(extra), plain_body(), map);
        // A failed start is handed back as it is, with its own message, before units is touched.
        if (!started) return started;
        // Several tests start a new game for each row of a table, and the indices of the previous
        // game's units must not remain in front of the new ones.
        units.clear();
        archer_count = archers;
        // Marker order becomes unit order. A marker that gave no unit ends the start at once,
        // since a gap would shift the meaning of the later indices.
        for (int32_t i = 0; i < archers + knights; ++i) {
            units.push_back(place(i));
            if (units.back() == NONE) return ::testing::AssertionFailure() << "no unit from marker " << i;
        }
        // The new-game data is cleared and refilled from the players' records. Tests that set
        // identifiers or parameters in it must therefore do so after start_game, or their values
        // are lost here.
        new_game_data *data = get_new_game_data();
        *data = {};
        data->player_count = int16_t(players->count);
        for (size_t i = 0; i < players->count; ++i) data->players[i] = players->records[i];
        // Player 0 is the local one, which makes team 0, the archers, the friendly side of the
        // report.
        data->local_player_index = 0;
        // The game is left counting down with no outcome. A test that needs a victory sets
        // endgame_state after the start.
        game_.time_state = _game_time_countdown;
        game_.endgame_state = _endgame_unresolved;
        game_.flags = 0;
        return ::testing::AssertionSuccess();
    }
    int16_t archer(int16_t i) const { return units[size_t(i)]; }
    // Knights follow the archers in units: with 2 archers and 3 knights, knight(2) is units[4].
    // The index must be below the number placed.
    int16_t knight(int16_t i) const { return units[size_t(archer_count + i)]; }
    // by hurts target by damage (of 256 a whole vitality); a death removes the unit as dying does.
    static void hurt(int16_t by, int16_t target, int32_t damage, bool died)
    {
        // The statistics come before the deletion because they are given the target by its index,
        // which must still name a living unit. The unit named by the first argument must also
        // exist, as its type is read here.
        adjust_damage_statistics(unit(by)->unit_type, target, damage, died, false, false, true, false);
        if (died) delete_monster(target, false);
    }

    static constexpr world_point2d AT = {WORLD_ONE + 512, WORLD_ONE + 512};
    std::vector<int16_t> units;
    // Set by start_game; it is the offset at which knight starts counting.
    int16_t archer_count = 0;
    statistics_globals_data saved_statistics;
    new_game_data saved_new_game;
};

// ---- the report

TEST_F(postgame_reports_test, a_small_game_gives_the_report_built_by_hand_table_by_table)
{
    ASSERT_TRUE(start_game(2, 3));
    // Two kills give 2 x 2560 = 5120, and the half vitality taken back is 1280. That makes the
    // expected damage ratio 5120 / 1280 = 4.00.
    hurt(archer(0), knight(0), 256, true);
    hurt(archer(1), knight(1), 256, true);
    hurt(knight(2), archer(0), 128, false);
    // The report is built from the ranking rows, so they have to be brought up to date after the
    // last hit and before encoding.
    update_player_rankings();
    encode_postgame_report();

    const encoded_postgame_report *report = get_encoded_postgame_report();
    // Two archers each killed one of three knights; one knight took half an archer's vitality.
    const std::vector<std::string> expected = {
        "Test Field (Normal)",
        "2 Survivors",
        "Unit",
        "Damage Inflicted",
        "Kills",
        "Casualties",
        "Archers",
        "100.0%",
        "2",
        "0 of 2",
        "2 Enemy Losses",
        "Unit",
        "Dead",
        "Knights",
        "2",
        "Damage Ratio: 4.00", // 2 kills' worth given for half a unit's taken
        "No Casualties",
    };
    // No archer died, so the last line says so in words in place of a kill ratio that would divide
    // by zero.
    EXPECT_EQ(report_strings(report), expected);
    EXPECT_EQ(report->string_count, int16_t(expected.size()));
    int32_t bytes = 0;
    // A string takes its length plus one byte for its terminator, so the buffer size must come to
    // the sum of these with no gaps.
    for (const std::string &string : expected) bytes += int32_t(string.size()) + 1;
    EXPECT_EQ(report->string_buffer_size, bytes);
    // One bit stands for each table that was filled. The heroes table is absent, since there was
    // no victory and there are no veterans.
    EXPECT_EQ(report->valid_table_flags, 1u << _map_name_table | 1u << _friendly_unit_table | 1u << _enemy_unit_table);
    // Each table's column header row and its body rows, as the report view reads them.
    const int16_t rows[NUMBER_OF_POSTGAME_REPORT_TABLES] = {0, 2, 0, 2, 0, 0};
    // The friendly and enemy tables have two rows: the column headers and one kind of unit. The
    // map name is a valid table but counts no rows.
    for (int16_t table = 0; table < NUMBER_OF_POSTGAME_REPORT_TABLES; ++table)
        EXPECT_EQ(report->table_row_counts[table], rows[table]) << table;
}

TEST_F(postgame_reports_test, the_survivor_header_and_the_ratios_follow_the_local_teams_counts)
{
    struct row {
        int16_t archers;
        int16_t archers_lost;
        bool knight_dies;
        std::string survivors, damage_ratio, kill_ratio;
    };
    // Second row: 2560 given for 2560 taken and one kill for one loss, so both ratios are 1.00.
    // Third row: nothing given for 2560 taken, so both are 0.00. Where nothing was taken or lost,
    // words replace the ratio.
    for (const row &c : {
             // One survivor takes the single header with the number 1.
             row{1, 0, false, "1 Survivor", "No Damage Taken", "No Casualties"},
             row{2, 1, true, "1 Survivor", "Damage Ratio: 1.00", "Kill Ratio: 1.00"},
             row{3, 1, false, "2 Survivors", "Damage Ratio: 0.00", "Kill Ratio: 0.00"},
             row{3, 0, true, "3 Survivors", "No Damage Taken", "No Casualties"},
         }) {
        SCOPED_TRACE(c.survivors + " " + std::to_string(c.archers));
        ASSERT_TRUE(start_game(c.archers, 1));
        // Losses are taken from the last archer backwards, so archer(0) is still alive to strike
        // the knight on the next line. The rows keep archers_lost below archers for this reason.
        for (int16_t i = 0; i < c.archers_lost; ++i) hurt(knight(0), archer(int16_t(c.archers - 1 - i)), 256, true);
        if (c.knight_dies) hurt(archer(0), knight(0), 256, true);
        update_player_rankings();
        encode_postgame_report();
        const std::vector<std::string> strings = report_strings(get_encoded_postgame_report());
        // Guards the fixed positions read below: the survivors' line from the front and the two
        // ratios from the back.
        ASSERT_GE(strings.size(), 4u);
        EXPECT_EQ(strings[1], c.survivors);
        EXPECT_EQ(strings[strings.size() - 2], c.damage_ratio);
        EXPECT_EQ(strings.back(), c.kill_ratio);
    }
}

TEST_F(postgame_reports_test, a_negative_damage_total_gives_a_damage_ratio_of_zero)
{
    ASSERT_TRUE(start_game(1, 1));
    // Some damage has to be taken, or the report would say "No Damage Taken" and no ratio would be
    // worked out.
    hurt(knight(0), archer(0), 128, false);
    update_player_rankings();
    // Rows are sorted by rank, so team 0's row is found by its team index and not by its position.
    for (int16_t row = 0; row < MAXIMUM_TEAMS_PER_MAP; ++row) {
        if (statistics_globals.team_rankings[row].team_index == 0)
            statistics_globals.team_rankings[row].total_damage = -5;
    }
    // Encoding must follow the planted total directly, as another ranking update could replace it.
    // Undamped, -5 / 1280 would come out of a "%.2f" as "-0.00"; the text expected is a plain
    // zero.
    encode_postgame_report();
    const std::vector<std::string> strings = report_strings(get_encoded_postgame_report());
    ASSERT_GE(strings.size(), 2u);
    EXPECT_EQ(strings[strings.size() - 2], "Damage Ratio: 0.00");
}

TEST_F(postgame_reports_test, heroes_are_listed_after_a_victory_only_with_more_than_one_veteran)
{
    // Makes a stored veteran archer of player 1. Name index 1 points at "Brina" in the archer
    // names and matters when the name field is empty.
    auto veteran = [](uint8_t experience, int8_t battles, const char *name) {
        monster_initializer record = {};
        record.owner_player_identifier = 1;
        record.unit_tag = test::unit_kind_tag(0);
        record.monster_tag = test::unit_kind_monster_tag(0);
        record.experience = experience;
        record.battles_survived = battles;
        record.original_name_string_index = 1;
        // strncpy fills the rest of the field with zeros, so a short name ends properly and an
        // empty one leaves the field blank.
        std::strncpy(record.name, name, sizeof(record.name));
        return record;
    };
    struct row {
        const char *what;
        std::vector<monster_initializer> veterans;
        int16_t endgame_state;
        std::vector<std::string> heroes; // empty: no table
    };
    // The field is filled to its last byte with no terminator. Reading it as a plain C string
    // would run on into whatever follows it in the record.
    const monster_initializer wide = [&] {
        monster_initializer record = veteran(9, 2, "");
        std::memset(record.name, 'W', sizeof(record.name)); // unterminated, as stored veterans may be
        return record;
    }();
    // The condition counts veterans, not heroes: Ivo is listed alone because Jan, with experience
    // 3, makes a second veteran. Experience 6 and 9 are listed while 3 and 4 are not, and no
    // battles survived does not keep a unit out. Brina with 6 precedes the one with 9, so the list
    // is not sorted by falling experience.
    for (const row &c : {
             row{"one veteran", {veteran(20, 3, "Ivo")}, _endgame_successful_victory, {}},
             row{"no victory", {veteran(20, 3, "Ivo"), veteran(8, 1, "Jan")}, _endgame_resolved, {}},
             row{"a failed victory", {veteran(20, 3, "Ivo"), veteran(3, 2, "Jan")}, _endgame_failed_victory,
                 {"Heroes", "Name", "Battles", "Experience", "Ivo the Archer", "3", "20"}},
             row{"names from the list and the field", {veteran(6, 0, ""), wide, veteran(4, 1, "Low")},
                 _endgame_successful_victory,
                 {"Heroes", "Name", "Battles", "Experience", "Brina the Archer", "0", "6",
                     "WWWWWWWWWWWWWWWWWW the Archer", "2", "9"}},
         }) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start_game(1, 1));
        ASSERT_TRUE(give_veterans(c.veterans));
        // Set after the start, which puts the state back to unresolved.
        game_.endgame_state = c.endgame_state;
        update_player_rankings();
        encode_postgame_report();
        const encoded_postgame_report *report = get_encoded_postgame_report();
        const std::vector<std::string> strings = report_strings(report);
        // The map and the survivors' table (5 + 4) come first, the two ratios last; no enemy died.
        ASSERT_GE(strings.size(), 12u) << ::testing::PrintToString(strings);
        // With no heroes there are exactly 12 strings, so begin + 10 meets end - 2 and the slice
        // is empty.
        const std::vector<std::string> heroes(strings.begin() + 10, strings.end() - 2);
        EXPECT_EQ(heroes, c.heroes);
        // The shift binds tighter than the &, so this tests the single bit of the heroes table.
        // The rows checked below work out as (7 - 1) / 3 = 2 for one hero and (10 - 1) / 3 = 3 for
        // two.
        EXPECT_EQ(bool(report->valid_table_flags & 1u << _heroes_table), !c.heroes.empty());
        // The title, then rows of three: the column headers and each hero.
        EXPECT_EQ(report->table_row_counts[_heroes_table], int16_t(c.heroes.empty() ? 0 : (c.heroes.size() - 1) / 3));
    }
}

TEST_F(postgame_reports_test, a_string_that_does_not_fit_is_dropped_and_later_ones_still_go_in)
{
    // Long headers fill the buffer; the short strings after them still fit.
    std::vector<std::string> texts = solo_postgame_strings();
    // Four headers of 250 characters, each filled with a letter of its own, so the result shows
    // which of them went in.
    for (int16_t i = _solo_survivors_unit_header; i <= _solo_survivors_casualties_header; ++i)
        texts[size_t(i)] = std::string(250, char('a' + i));
    ASSERT_TRUE(start_game(1, 0, GAMEPLAY_VERSION_180,
        {make_string_list_tag(SOLO_POSTGAME_STRING_LIST_TAG, "report", texts),
            make_string_list_tag(DIFFICULTY_NAMES_STRING_LIST_TAG, "difficulties", {"A", "B", "C"})}));
    update_player_rankings();
    encode_postgame_report();
    const encoded_postgame_report *report = get_encoded_postgame_report();
    const std::vector<std::string> strings = report_strings(report);
    // Map, survivors and three long headers fit (15 + 11 + 3 x 251 bytes); the fourth (251 more) does not.
    const std::vector<std::string> expected = {"Test Field (C)", "1 Survivor", texts[2], texts[3], texts[4], "Archer",
        "0.0%", "0", "0 of 1", "No Damage Taken", "No Casualties"};
    // The first five strings take 779 bytes, and the fourth long header would bring that to 1030.
    // The six short strings after it add 51 bytes, for 830. One archer gives the singular
    // "Archer".
    EXPECT_EQ(strings, expected);
    EXPECT_LE(report->string_buffer_size, ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE - 1);
    // The row count is that of the rows begun, so it stays at 2 although one header of the first
    // row was dropped.
    EXPECT_EQ(report->table_row_counts[_friendly_unit_table], 2);
}

TEST_F(postgame_reports_test, texts_of_the_data_are_formats_only_when_they_take_what_is_passed)
{
    std::vector<std::string> texts = solo_postgame_strings();
    texts[_solo_multiple_survivors_header] = "%s Survivors"; // would read a text where a number is passed
    // %n makes printf write through a pointer argument, so a data text holding it must not be used
    // as a format.
    texts[_solo_integer_format] = "%d%n";
    // This asks for an integer where the percentage is passed as a fraction, as in "100.0%".
    texts[_solo_percentile_format] = "%d%%";
    // A format may take less than it is given: this one has no conversions, so it is accepted and
    // prints as it stands.
    texts[_solo_unit_type_format] = "Type";
    ASSERT_TRUE(start_game(2, 0, GAMEPLAY_VERSION_180,
        {make_string_list_tag(SOLO_POSTGAME_STRING_LIST_TAG, "report", texts),
            make_string_list_tag(DIFFICULTY_NAMES_STRING_LIST_TAG, "difficulties", {"A", "B", "C"})}));
    update_player_rankings();
    encode_postgame_report();
    const std::vector<std::string> strings = report_strings(get_encoded_postgame_report());
    const std::vector<std::string> expected = {"Test Field (C)", "%s Survivors", "Unit", "Damage Inflicted", "Kills",
        "Casualties", "Type", "%d%%", "%d%n", "0 of 2", "No Damage Taken", "No Casualties"};
    // A refused text is shown as written, percent signs included, and the report goes on with the
    // next string. "0 of 2" comes from a format left unchanged.
    EXPECT_EQ(strings, expected);
}

TEST_F(postgame_reports_test, without_a_local_captain_the_report_is_empty)
{
    ASSERT_TRUE(start_game(1, 1));
    update_player_rankings();
    // A full report is encoded first, so the empty one below proves that old contents are cleared
    // and not just that nothing was added.
    encode_postgame_report();
    ASSERT_GT(get_encoded_postgame_report()->string_count, 0);
    player_globals.local_player_team_index = NONE;
    encode_postgame_report();
    const encoded_postgame_report *report = get_encoded_postgame_report();
    EXPECT_EQ(report->string_count, 0);
    EXPECT_EQ(report->valid_table_flags, 0u);
    EXPECT_EQ(report->string_buffer_size, 0);
}

TEST(postgame_report_strings, the_index_moves_past_each_string_and_never_reaches_the_end_of_the_buffer)
{
    encoded_postgame_report report = {};
    // Lays down the bytes a, b, 0, c, 0: two whole strings, with the second terminator coming from
    // the literal itself.
    std::memcpy(report.strings, "ab\0c", 5);
    // Fills bytes 5 to size - 2; the last byte keeps the zero from the initializer and ends the
    // third string.
    std::memset(report.strings + 5, 'x', ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE - 6); // up to the last byte
    int32_t index = 0;
    EXPECT_STREQ(get_next_encoded_postgame_report_string(&report, &index), "ab");
    // The two characters and their terminator move the index from 0 to 3, and the next string
    // moves it from 3 to 5.
    EXPECT_EQ(index, 3);
    EXPECT_STREQ(get_next_encoded_postgame_report_string(&report, &index), "c");
    EXPECT_EQ(index, 5);
    // The step after this string would be 5 + (size - 6) + 1 = size, one past the buffer, so the
    // index is left at 5. This standstill is what report_strings takes as its sign to stop.
    EXPECT_EQ(std::strlen(get_next_encoded_postgame_report_string(&report, &index)),
        size_t(ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE - 6));
    EXPECT_EQ(index, 5) << "past the last string would be past the buffer";
    // An index outside the buffer, on either side, yields an empty string and is not corrected.
    for (int32_t outside : {-1, ENCODED_POSTGAME_REPORT_STRING_BUFFER_SIZE}) {
        index = outside;
        EXPECT_STREQ(get_next_encoded_postgame_report_string(&report, &index), "");
        EXPECT_EQ(index, outside);
    }
}

// ---- the standings

TEST_F(postgame_reports_test, the_standings_round_points_and_name_teams_by_the_version)
{
    struct row {
        int32_t version;
        int32_t points_killed, points_lost;
        int16_t team_index;
    };
    // The archer deals 416 (1.625 points); the knight deals 200 (0.78) and kills nothing.
    for (const row &c : {
             // In the statistics' units the archer's hit is 410 and the knight's 200. Up to 1720,
             // 410 >> 8 = 1, and the loss is 0 as no unit died. From 1721, (410 + 128) >> 8 = 2
             // and (200 + 128) >> 8 = 1.
             row{GAMEPLAY_VERSION_172, 1, 0, NONE},   // shifted down; the cost of units lost; the team now
             row{GAMEPLAY_VERSION_180_BETA, 2, 1, 0}, // rounded; the damage taken; the team it started on
         }) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(start_game(1, 1, c.version));
        new_game_data *data = get_new_game_data();
        // Identifiers go into the new-game data after start_game has refilled it; the standings
        // are expected to carry them.
        data->players[0].metaserver_player_id = 7001;
        data->players[1].metaserver_player_id = 7002;
        game_.original_time_limit = 9000;
        game_.game_time = 4321;
        game_.scoring = _game_scoring_attrition;
        game_.option_flags |= _game_option_uses_anticlump_flag;
        // Dividing by COST undoes the scaling done by the statistics. The division is in integers,
        // so 41 is passed and 41 x 10 = 410 is recorded; 200 comes back exactly as 20 x 10.
        hurt(archer(0), knight(0), 416 / COST, false);
        hurt(knight(0), archer(0), 200 / COST, false);
        // Player 0 left its team (as a dropped player may): the rules differ in which team they give.
        get_player_data(0)->team_index = NONE;
        update_player_rankings();
        build_zorvex_net_game_standings(_game_ended_with_player_quit);

        const zorvex_net_game_standings *standings = get_zorvex_net_game_standings();
        EXPECT_EQ(standings->game_ended_code, _game_ended_with_player_quit);
        EXPECT_EQ(standings->game_version, 1);
        EXPECT_EQ(standings->time_limit, 9000);
        EXPECT_EQ(standings->actual_time_elapsed, 4321);
        // The identifier at the top of the standings is the local player's.
        EXPECT_EQ(standings->zorvex_net_player_id, 7001);
        EXPECT_EQ(standings->number_of_players, 2);
        EXPECT_EQ(standings->number_of_teams, 2);
        const zorvex_net_game_standings_player &player = standings->players[0];
        EXPECT_EQ(player.points_killed, c.points_killed);
        EXPECT_EQ(player.points_lost, c.points_lost);
        EXPECT_EQ(player.team_index, c.team_index);
        // The hits wounded without killing, so points can be scored while the unit counts stay at
        // zero.
        EXPECT_EQ(player.units_killed, 0);
        EXPECT_EQ(player.units_lost, 0);
        EXPECT_EQ(player.player_finished_game_flag, 1);
        EXPECT_EQ(player.zorvex_net_player_id, 7001);
        EXPECT_EQ(standings->players[1].zorvex_net_player_id, 7002);
        // With one player to a team, the captain's index equals the team's. Team 0 is still valid
        // although its player has left it.
        for (int16_t team = 0; team < 2; ++team) {
            EXPECT_EQ(standings->teams[team].team_valid_flag, 1) << team;
            EXPECT_EQ(standings->teams[team].captain_player_index, team) << team;
        }
        // Slots past the teams in play stay zero.
        EXPECT_EQ(standings->teams[2].team_valid_flag, 0);
        EXPECT_EQ(standings->teams[2].place, 0);
    }
}

TEST_F(postgame_reports_test, the_standings_keep_places_eliminations_and_kills)
{
    ASSERT_TRUE(start_game(2, 1));
    // The clock is set before the kill, because the elimination is expected to be stamped with it.
    game_.game_time = 600;
    // Team 1 has a single knight, so this one death wipes the team out.
    hurt(archer(0), knight(0), 256, true);
    update_player_rankings();
    build_zorvex_net_game_standings(_game_ended_normally);
    const zorvex_net_game_standings *standings = get_zorvex_net_game_standings();
    EXPECT_EQ(standings->teams[0].place, 0);
    EXPECT_EQ(standings->teams[0].team_eliminated_flag, 0);
    EXPECT_EQ(standings->teams[1].place, 1);
    EXPECT_EQ(standings->teams[1].team_eliminated_flag, 1);
    EXPECT_EQ(standings->teams[1].time_of_elimination, 600);
    EXPECT_EQ(standings->players[0].units_killed, 1);
    EXPECT_EQ(standings->players[1].units_lost, 1);
    // Places count from 0, and a whole kill is worth 2560 / 256 = 10 points, the unit's cost.
    EXPECT_EQ(standings->players[0].points_killed, KILL / 256);
}

TEST_F(postgame_reports_test, without_a_local_player_the_standings_stay_clear_up_to_1720_only)
{
    const zorvex_net_game_standings clear = {};
    for (int32_t version : {GAMEPLAY_VERSION_172, GAMEPLAY_VERSION_180}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_game(1, 1, version));
        hurt(archer(0), knight(0), 256, false);
        update_player_rankings();
        // Cleared after the ranking update, so the rankings are complete and what the versions do
        // differently lies in the building.
        player_globals.local_player_index = NONE;
        build_zorvex_net_game_standings(_game_ended_with_server_loss);
        const zorvex_net_game_standings *standings = get_zorvex_net_game_standings();
        // Compares the whole structure with a zeroed one, so one field filled up to 1720 is enough
        // to fail.
        const bool cleared = std::memcmp(standings, &clear, sizeof(clear)) == 0;
        EXPECT_EQ(cleared, version == GAMEPLAY_VERSION_172);
        if (version != GAMEPLAY_VERSION_172) {
            // From 1721 the standings are built all the same, with NONE where the local player's
            // identifier would go.
            EXPECT_EQ(standings->zorvex_net_player_id, NONE);
            EXPECT_EQ(standings->game_ended_code, _game_ended_with_server_loss);
            EXPECT_EQ(standings->players[0].points_killed, KILL / 256);
        }
    }
}

TEST_F(postgame_reports_test, a_new_map_clears_the_standings)
{
    ASSERT_TRUE(start_game(1, 1));
    update_player_rankings();
    build_zorvex_net_game_standings(_game_ended_normally);
    // Shows that the standings were filled, so the zeros after the second start come from the
    // clearing.
    ASSERT_EQ(get_zorvex_net_game_standings()->teams[0].team_valid_flag, 1);
    ASSERT_TRUE(start_game(1, 1));
    EXPECT_EQ(get_zorvex_net_game_standings()->teams[0].team_valid_flag, 0);
    EXPECT_EQ(get_zorvex_net_game_standings()->number_of_players, 0);
}

// ---- damage as points

TEST(format_damage_string, whole_points_by_version)
{
    // This test has no fixture, so it saves the global version itself and puts it back at the end.
    const int32_t saved = current_gameplay_version;
    struct row {
        int32_t version, damage;
        const char *text;
    };
    // Up to 1720 the damage is divided by 100 and cut toward zero: -250 gives -2, where rounding
    // down would give -3. From 1721 it is (damage + 128) >> 8: 383 gives 511 >> 8 = 1, 384 gives
    // 512 >> 8 = 2, and -129 gives -1 >> 8 = -1, where a division would give 0.
    for (const row &c : {
             row{GAMEPLAY_VERSION_172, 250, "2"}, row{GAMEPLAY_VERSION_172, 99, "0"},
             row{GAMEPLAY_VERSION_172, -250, "-2"}, row{GAMEPLAY_VERSION_180_BETA, 384, "2"},
             row{GAMEPLAY_VERSION_180_BETA, 383, "1"}, row{GAMEPLAY_VERSION_180, -129, "-1"}, // an arithmetic shift
         }) {
        current_gameplay_version = c.version;
        char text[16];
        format_damage_string(c.damage, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.version << " " << c.damage;
    }
    current_gameplay_version = saved;
}

// ---- the film statistics file

class film_statistics_test : public postgame_reports_test {
protected:
    // Two teams of one player each; team 0 took numbered flags 2 and 9 and killed one of the two knights.
    ::testing::AssertionResult start_film_game(const char *team_name, const char *player_name)
    {
        // The joining players are set before start_game, which builds the game's players from
        // them.
        joining = {test::joining_player(11, 0), test::joining_player(22, 1)};
        // Above the largest signed 32-bit number, 2147483647, so the identifier must be written as
        // unsigned to come out whole.
        joining[0].metaserver_player_id = 4000000001u;
        joining[0].version = 2180;
        joining[1].type = _player_is_computer;
        std::strncpy(joining[0].appearance.team_name, team_name, MAXIMUM_PLAYER_NAME_LENGTH);
        std::strncpy(joining[0].appearance.name, player_name, MAXIMUM_PLAYER_NAME_LENGTH);
        std::strncpy(joining[1].appearance.team_name, "Blue", MAXIMUM_PLAYER_NAME_LENGTH);
        std::strncpy(joining[1].appearance.name, "Computer", MAXIMUM_PLAYER_NAME_LENGTH);
        auto started = start_game(2, 2);
        if (!started) return started;
        // The parameters are filled in after start_game, as it clears this data.
        new_game_data *data = get_new_game_data();
        data->parameters.scoring = _game_scoring_captures;
        data->parameters.difficulty_level = 3;
        data->parameters.time_limit = 9000;
        data->parameters.pregame_time_limit = 95;
        data->parameters.option_flags = _game_option_cooperative_flag | _game_option_allow_alliances_flag
            | _game_option_uses_anticlump_flag;
        get_team_data(0)->numbered_flags_captured_flags = 1u << 2 | 1u << 9;
        // The kill is the 2560 that the name test looks for in team 0's row; the wound below costs
        // team 0 100 x 10 = 1000.
        hurt(archer(0), knight(0), 256, true);
        hurt(knight(1), archer(1), 100, false);
        update_player_rankings();
        return ::testing::AssertionSuccess();
    }
    // The film's statistics file in this test's folder, empty when none was written.
    static std::string statistics_file(const char *film)
    {
        return read_text(std::string(RECORDING_STATISTICS_FOLDER) + "/" + film + ".csv");
    }
};

TEST_F(film_statistics_test, a_game_writes_the_golden_file_byte_for_byte)
{
    ASSERT_TRUE(start_film_game("Red", "Ana"));
    // Demands that the folder did not exist yet, so the test begins without files left by another
    // one.
    ASSERT_EQ(mkdir(RECORDING_STATISTICS_FOLDER, 0755), 0);
    test::log_capture log;
    ASSERT_TRUE(save_game_statistics_csv("Test Film"));
    const std::string golden = read_text(std::string(VESK_SOURCE_DIR) + "/tests/units/golden/film_statistics.csv");
    // A missing golden file reads as empty text, and without this check it would match a
    // statistics file that was not written either.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(statistics_file("Test Film"), golden);
    EXPECT_TRUE(log.contains("Saving film statistics to \"recording_stats/Test Film.csv\" ...")) << log.text();
    // A second save replaces the file rather than adding to it.
    ASSERT_TRUE(save_game_statistics_csv("Test Film"));
    // The same text again means the file was truncated on opening; appending would have doubled
    // it.
    EXPECT_EQ(statistics_file("Test Film"), golden);
}

TEST_F(film_statistics_test, names_players_chose_cannot_break_a_row_or_run_as_a_formula)
{
    struct row {
        const char *name;
        const char *field;
    };
    // A comma, a quote or a line break puts the field in quotes, with inner quotes doubled. A
    // leading =, +, -, @ or tab gets an apostrophe in front so that a spreadsheet takes it as
    // text. When both apply, the apostrophe goes inside the quotes, as in "=a,b". An = further in
    // is left alone.
    for (const row &c : {
             row{"Red", "Red"},
             row{"Red, Inc", "\"Red, Inc\""},
             row{"The \"Reds\"", "\"The \"\"Reds\"\"\""},
             row{"two\nlines", "\"two\nlines\""},
             row{"=1+2", "'=1+2"},
             row{"+44", "'+44"},
             row{"-1", "'-1"},
             row{"@sum", "'@sum"},
             row{"\tx", "'\tx"},
             row{"=a,b", "\"'=a,b\""},
             row{"x=y", "x=y"},
         }) {
        SCOPED_TRACE(c.name);
        // One name serves as both the team's and the player's, so both columns are checked.
        ASSERT_TRUE(start_film_game(c.name, c.name));
        // The result is not checked, because from the second row on the folder is already there.
        mkdir(RECORDING_STATISTICS_FOLDER, 0755);
        ASSERT_TRUE(save_game_statistics_csv("names"));
        const std::string text = statistics_file("names");
        // The leading line break ties the match to the start of a row. The first search finds the
        // team's row by its damage, the second the player's row by its identifier.
        EXPECT_NE(text.find(std::string("\n0,0,") + c.field + ",2560,"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\n0,0,") + c.field + ",1,4000000001,"), std::string::npos) << text;
    }
}

TEST_F(film_statistics_test, nothing_is_written_without_the_folder_or_for_a_name_that_could_leave_it)
{
    ASSERT_TRUE(start_film_game("Red", "Ana"));
    test::log_capture log;
    EXPECT_FALSE(save_game_statistics_csv("Test Film"));
    struct stat status;
    EXPECT_NE(stat(RECORDING_STATISTICS_FOLDER, &status), 0) << "the folder is not made";
    EXPECT_FALSE(log.contains("Saving film statistics")) << log.text();

    // Both folders now exist, so the refusals below can be due to the names alone. With the folder
    // used as given, "../elsewhere/x" would reach elsewhere/x.csv.
    ASSERT_EQ(mkdir(RECORDING_STATISTICS_FOLDER, 0755), 0);
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    for (const char *name :
        std::initializer_list<const char *>{"../x", "../elsewhere/x", "a/b", "a\\b", ".hidden", "..", "", nullptr}) {
        SCOPED_TRACE(name ? name : "null");
        EXPECT_FALSE(save_game_statistics_csv(name));
    }
    // The places the names would lead to are looked at directly: "../x" would land beside the
    // folder, and an empty name would give ".csv" inside it.
    EXPECT_NE(stat("x.csv", &status), 0);
    EXPECT_NE(stat("elsewhere/x.csv", &status), 0);
    EXPECT_NE(stat("recording_stats/.hidden.csv", &status), 0);
    EXPECT_NE(stat("recording_stats/.csv", &status), 0);
    // Refusing a name is an ordinary outcome and must not go through an assertion.
    EXPECT_FALSE(log.contains("assert")) << log.text();
}

TEST_F(film_statistics_test, a_file_that_cannot_be_opened_is_logged_and_answers_false)
{
    ASSERT_TRUE(start_film_game("Red", "Ana"));
    ASSERT_EQ(mkdir(RECORDING_STATISTICS_FOLDER, 0755), 0);
    // A folder in the file's place cannot be opened for writing.
    ASSERT_EQ(mkdir("recording_stats/blocked.csv", 0755), 0);
    test::log_capture log;
    // The folder is there and the name is acceptable, so the failure can come from opening the
    // file, and it is the log that tells this case from a refused name.
    EXPECT_FALSE(save_game_statistics_csv("blocked"));
    EXPECT_TRUE(log.contains("Error opening film statistics file \"recording_stats/blocked.csv\"!")) << log.text();
}

} // namespace
} // namespace vesk
