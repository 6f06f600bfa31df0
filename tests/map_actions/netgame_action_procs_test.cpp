// netgame_action_procs_test.cpp: the end-game and network-game procedures on a map of two teams with one human
// team of two human players: the clock, scoring-type, patch and count tests, the map's own score, and the end of the game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/map_action_writer.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "support/log_capture.h"
#include "support/map_actions_fixture.h"
#include "support/units_fixture.h"
#include "units/game_flags.h"
#include "units/player_statistics.h"

namespace vesk {
namespace {

// Results are compared whole. EXECUTED alone therefore means that the procedure ran and did not
// report success, while SUCCEEDED needs both bits.
constexpr uint32_t EXECUTED = _map_action_proc_executed_flag;
constexpr uint32_t SUCCEEDED = _map_action_proc_executed_flag | _map_action_proc_succeeded_flag;

// The array reference takes a literal of exactly four characters and its terminator, so a field
// tag of another length does not compile. All the values go into one parameter; a field given
// twice needs two calls, as the "type" row with 3 and 4 shows.
content_map_action_parameter integers(const char (&field)[5], std::initializer_list<int32_t> values)
{
    return content_long_parameter(make_tag(field), _parameter_integer, values);
}

// A flag carries no value: being among the action's parameters is the whole setting.
content_map_action_parameter flag(const char (&field)[5])
{
    return content_flag_parameter(make_tag(field));
}

// The search text stops before the number of the endgame state, so a victory line counts whatever
// state it reports. Tests that run several actions under one capture need this count, since the
// text of an earlier victory stays in the log.
int count_of_victory_lines(const std::string &text)
{
    int found = 0;
    for (size_t at = text.find("victory (endgame_state==#"); at != std::string::npos;
         at = text.find("victory (endgame_state==#", at + 1)) {
        ++found;
    }
    return found;
}

// Each test gets a fresh map with its units, an empty set of map actions and an undecided game.
// The tests then write straight into game_ and run procedures through trigger_map_action, so no
// game tick comes between setting a state and reading the result.
class netgame_procedures : public test::units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        ASSERT_TRUE(start_units(GAMEPLAY_VERSION_180, {plain_kind()}, {{0, 0}}, {test::unit_marker(512, 512)}));
        initialize_map_actions_for_new_map();
        get_map_action_engine_state()->debug = true;
        // No winner and an unresolved end are the starting point of the end-game tests: once the
        // end is resolved, "end2" declares nothing more.
        game_.winning_team_index = NONE;
        game_.endgame_state = _endgame_unresolved;
    }
    void TearDown() override
    {
        // Map actions go before the units, the reverse of the order in which SetUp made them.
        dispose_map_actions_from_old_map();
        units_fixture::TearDown();
    }
    // A new action of the procedure with these parameters; its slot.
    static int16_t action(const char *procedure, const std::vector<content_map_action_parameter> &parameters)
    {
        int16_t index = new_map_action(NONE);
        set_map_action_tag(index, string_to_tag(procedure));
        return test::add_map_action_parameters(index, parameters);
    }
};

// Each row sets the whole state its procedure reads, then compares the result. At 30 ticks a
// second, 60 s is 1800 ticks, so 1801 left is too early and 1800 is the first that succeeds. The
// "plyc" rows fix the counts from both sides: more than 0 teams but not more than 1, and 2 humans
// who are fewer than 3 but not fewer than 2. Several conditions in one action must all hold.
TEST_F(netgame_procedures, the_tests_read_the_clock_the_scoring_the_patch_level_and_the_counts)
{
    struct row {
        const char *what;
        const char *procedure;
        std::vector<content_map_action_parameter> settings;
        // Some rows differ by version alone. With no humans asked for on team 1, version 1805
        // counts that team and finds 0, while 1510 ignores the team, finds both humans and does
        // not succeed.
        int32_t version;
        int16_t time_state;
        int32_t time_remaining;
        int16_t scoring;
        uint32_t result;
    } rows[] = {
        {"60 s, 1801 ticks left", "plan", {integers("time", {60})}, 1805, 2, 1801, 0, EXECUTED},
        {"60 s, 1800 ticks left", "plan", {integers("time", {60})}, 1805, 2, 1800, 0, SUCCEEDED},
        {"planning over in the pregame", "plan", {flag("plan")}, 1805, _game_time_pregame, 0, 0, EXECUTED},
        {"sudden death while ending", "plan", {flag("deth")}, 1805, _game_time_ending, 0, 0, EXECUTED},
        {"game over while ending", "plan", {flag("over")}, 1805, _game_time_ending, 0, 0, SUCCEEDED},
        {"scoring among the types", "ngty", {integers("type", {3, 10})}, 1805, 2, 0, 10, SUCCEEDED},
        {"scoring not among them", "ngty", {integers("type", {3}), integers("type", {4})}, 1805, 2, 0, 10, EXECUTED},
        {"team 0 leads", "ngty", {integers("team", {0})}, 1805, 2, 0, 0, SUCCEEDED},
        {"team 0 leads below the minimum", "ngty", {integers("team", {0}), integers("scor", {100})}, 1805, 2, 0, 0,
            EXECUTED},
        {"team 1 must lead", "ngty", {integers("team", {1})}, 1805, 2, 0, 0, EXECUTED},
        {"the leader test replaces the type test", "ngty", {integers("type", {10}), integers("team", {0})}, 1805, 2, 0,
            _game_scoring_territories, SUCCEEDED},
        {"patch 6 at 1700", "ngty", {integers("patc", {6})}, 1700, 2, 0, 0, SUCCEEDED},
        {"patch 6 at 1500", "ngty", {integers("patc", {6})}, 1500, 2, 0, 0, EXECUTED},
        {"more than 0 teams", "plyc", {integers("tc_>", {0})}, 1805, 2, 0, 0, SUCCEEDED},
        {"more than 1 team", "plyc", {integers("tc_>", {1})}, 1805, 2, 0, 0, EXECUTED},
        {"2 humans", "plyc", {integers("pc_=", {2}), integers("pc_<", {3})}, 1805, 2, 0, 0, SUCCEEDED},
        {"2 humans, not fewer than 2", "plyc", {integers("pc_=", {2}), integers("pc_<", {2})}, 1805, 2, 0, 0, EXECUTED},
        {"none on team 1", "plyc", {integers("pc_=", {0}), integers("team", {1})}, 1805, 2, 0, 0, SUCCEEDED},
        {"the team ignored up to 1510", "plyc", {integers("pc_=", {0}), integers("team", {1})}, 1510, 2, 0, 0,
            EXECUTED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t index = action(r.procedure, r.settings);
        current_gameplay_version = r.version;
        force_player_statistics_update(); // the rankings "ngty" reads
        game_.time_state = r.time_state;
        game_.time_remaining = r.time_remaining;
        game_.scoring = r.scoring;
        EXPECT_EQ(trigger_map_action(index), r.result);
    }
}

// Both runs return EXECUTED, so the result cannot tell whether the goal was taken. Only the stored
// vertices show it, which is why they are read after each run.
TEST_F(netgame_procedures, a_goal_needs_its_team_and_a_line)
{
    // The flag storage is set up here because the fixture does not do it, and it is given back at
    // the end of the test.
    initialize_flags();
    initialize_flags_for_new_map();
    ASSERT_NE(get_flag_globals(), nullptr);
    const world_point2d line[] = {{100, 200}, {300, 400}};
    content_map_action_parameter polygon = content_point2d_parameter(make_tag("poly"), {line[0], line[1]});
    EXPECT_EQ(trigger_map_action(action("goal", {polygon})), EXECUTED);
    // Without a team the polygon is dropped and the second vertex keeps its zero; with team 0 the
    // same vertex becomes 300.
    EXPECT_EQ(get_flag_globals()->goals[0].vertices[1].x, 0);
    EXPECT_EQ(trigger_map_action(action("goal", {integers("team", {0}), polygon})), EXECUTED);
    EXPECT_EQ(get_flag_globals()->goals[0].vertices[0].y, 200);
    EXPECT_EQ(get_flag_globals()->goals[0].vertices[1].x, 300);
    dispose_flags_from_old_map();
}

// The action adds to the score and writes the new score into its own empty "scor" parameter, from
// which the test reads it back. A scoring type it does not serve leaves the score at 3 and reports
// nothing.
TEST_F(netgame_procedures, a_map_score_serves_only_its_scoring_types_and_reports_the_teams_scores)
{
    struct row {
        int16_t scoring;
        uint32_t result;
        int16_t expected_score;
    } rows[] = {
        {_game_scoring_attrition, EXECUTED, 3},
        {_game_scoring_cattle_drive, SUCCEEDED, 8},
        {_game_scoring_custom, SUCCEEDED, 8},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.scoring);
        // Reset for each row, since a served row leaves 8 behind. Team 0 is listed twice but gets
        // its 5 points once: 3 + 5 = 8, where counting it twice would give 13.
        get_team_data(0)->score = 3;
        int16_t index = action("scor",
            {integers("team", {0, 0, 17, -1}), integers("adds", {5}),
                content_long_parameter(make_tag("scor"), _parameter_integer, {})});
        current_gameplay_version = 1805;
        game_.scoring = r.scoring;
        EXPECT_EQ(trigger_map_action(index), r.result);
        EXPECT_EQ(get_team_data(0)->score, r.expected_score);
        // There is room for one score per listed team, so a wrongly reported repeat or outside
        // team would show up as a count above 1.
        std::vector<int32_t> reported(4);
        int32_t count = get_combined_map_action_parameter(index, make_tag("scor"), _parameter_integer, reported.data(),
            4);
        // The repeated team and those outside 0 to 15 count once and not at all.
        EXPECT_EQ(count, r.result == SUCCEEDED ? 1 : 0);
        if (count == 1) {
            EXPECT_EQ(reported[0], r.expected_score);
        }
    }
    get_team_data(0)->score = 2;
    // The set comes before the add: 7 + 1 = 8. Adding first would leave 7, and ignoring the set
    // would give 2 + 1 = 3.
    int16_t set = action("scor", {integers("team", {0}), integers("sets", {7}), integers("adds", {1})});
    game_.scoring = _game_scoring_hunting;
    EXPECT_EQ(trigger_map_action(set), SUCCEEDED);
    EXPECT_EQ(get_team_data(0)->score, 8);
}

// A victory without "ligh" leaves the end open to a later action; one with it closes the matter.
TEST_F(netgame_procedures, a_dark_victory_can_be_overturned_and_a_light_one_is_final)
{
    test::log_capture log;
    int16_t dark = action("endg", {});
    EXPECT_EQ(trigger_map_action(dark), EXECUTED);
    EXPECT_EQ(game_.endgame_state, _endgame_resolved);
    EXPECT_EQ(count_of_victory_lines(log.text()), 1);
    // Team 1 is written in by hand so that the light victory has a different winner to replace.
    game_.winning_team_index = 1;
    int16_t light = action("endg", {flag("ligh"), flag("fail")});
    EXPECT_EQ(trigger_map_action(light), EXECUTED);
    EXPECT_EQ(game_.winning_team_index, 0);
    EXPECT_EQ(game_.endgame_state, _endgame_failed_victory);
    trigger_map_action(dark);
    EXPECT_EQ(game_.winning_team_index, 0);
    // One line came from the first run, so the two later runs together added just one: the dark
    // action, run again after the light one, declared nothing.
    EXPECT_EQ(count_of_victory_lines(log.text()), 2);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// With "susp" the action names the winner and suspends the game without ending it. The second
// action then lifts the suspension and sets the over flag.
TEST_F(netgame_procedures, a_custom_end_first_suspended_then_ends_the_game)
{
    // The actions change the game's flags, so these are kept and put back at the end. The checks
    // are all EXPECTs, so a failed one still reaches the line that restores them.
    const uint32_t saved_flags = game_.flags;
    current_gameplay_version = 1805;
    int16_t hold = action("end2", {integers("team", {0}), flag("susp")});
    int16_t finish = action("end2", {});
    EXPECT_EQ(trigger_map_action(hold), EXECUTED);
    EXPECT_TRUE(game_.flags & _game_is_suspended_flag);
    EXPECT_FALSE(game_.flags & _game_is_over_flag);
    EXPECT_EQ(game_.winning_team_index, 0);
    // Capturing starts after the suspending run, so the victory line found below can only come
    // from the finishing one.
    test::log_capture log;
    EXPECT_EQ(trigger_map_action(finish), EXECUTED);
    EXPECT_FALSE(game_.flags & _game_is_suspended_flag);
    EXPECT_TRUE(game_.flags & _game_is_over_flag);
    EXPECT_EQ(game_.endgame_state, _endgame_resolved);
    EXPECT_TRUE(log.contains("MA [end2] <unnamed action>  team 0 victory (endgame_state==#3\n"));
    // Resolved, the end is not declared again.
    {
        // A second capture is needed because the first already holds the word "victory".
        test::log_capture again;
        trigger_map_action(finish);
        EXPECT_FALSE(again.contains("victory"));
    }
    store_game_flags(saved_flags);
}

} // namespace
} // namespace vesk
