// player_rankings_test.cpp: eliminations and the end of the game by scoring type, the last awards, the tie rules
// of the team order, places, the winner, and the flag options per scoring type.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/game_preferences.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "sound/game_sounds.h"
#include "support/units_fixture.h"
#include "units/alliances.h"
#include "units/game_flags.h"
#include "units/monster_creation.h"
#include "units/player_statistics.h"

namespace vesk {
namespace {

inline constexpr world_point2d AT = {WORLD_ONE + 512, WORLD_ONE + 512};

// Starts a game with one unit per team, changes scores, flags or casualties, and then lets
// update_player_rankings or a comparison function decide. A test that needs particular players
// fills joining before start_teams, which starts the game with them. The statistics are global, so
// they are saved and put back around each test; otherwise one test's eliminations and rankings
// would carry over into the next.
class player_rankings_test : public test::units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        saved_statistics = statistics_globals;
    }
    void TearDown() override
    {
        // The fixture is taken down first and the statistics restored after it, so whatever the
        // teardown does to them is overwritten too.
        units_fixture::TearDown();
        statistics_globals = saved_statistics;
    }

    // One unit for each team of the players (teams 0 to team_count - 1), placed; the game counting down.
    ::testing::AssertionResult start_teams(int16_t team_count, int16_t scoring, int32_t version = GAMEPLAY_VERSION_180)
    {
        // One palette row and one marker for each team, in team order and 256 apart along x, so
        // that no two units start on the same spot.
        std::vector<test::unit_palette_row> palette;
        std::vector<marker_data> markers;
        for (int16_t team = 0; team < team_count; ++team) {
            palette.push_back({0, team});
            markers.push_back(test::unit_marker(AT.x + 256 * team, AT.y, 0, team));
        }
        auto started = start_units(version, {plain_kind()}, palette, markers);
        // Handed back as it is, so that the caller's ASSERT_TRUE prints the reason the start
        // failed.
        if (!started) return started;
        // Tests call start_teams several times in a loop; without this, units[team] would still
        // name a slot from the earlier game.
        units.clear();
        for (int16_t team = 0; team < team_count; ++team) {
            units.push_back(place(team));
            if (units.back() == NONE) return ::testing::AssertionFailure() << "no unit for team " << team;
        }
        game_.scoring = scoring;
        game_.time_state = _game_time_countdown;
        // The winner, the forced end and the flags are reset because an earlier row may have ended
        // its game, and its game over flag would make the next row's checks meaningless.
        game_.winning_team_index = NONE;
        game_.forced_endgame_type = _forced_endgame_none;
        game_.flags = 0;
        // Emptied last, so that sounds queued while starting are not counted by the test.
        reset_queued_game_sounds();
        return ::testing::AssertionSuccess();
    }
    // The team's unit dies of its wounds dealt by the other team's unit (by NONE: by nobody), credited as damage
    // credits a death.
    void wipe_out(int16_t team, int16_t by = NONE)
    {
        // The death is credited before the unit is deleted, because the statistics look it up by
        // its index. Afterwards units[team] still holds the slot, which no longer has a unit.
        const int16_t monster_index = units[size_t(team)];
        const int16_t aggressor_type = by == NONE ? int16_t(NONE) : unit(units[size_t(by)])->unit_type;
        adjust_damage_statistics(aggressor_type, monster_index, 256, true, false, false, true, false);
        delete_monster(monster_index, false);
    }
    static int32_t sounds_queued(int16_t sound)
    {
        int16_t sounds[64];
        // The count is capped at the size of the array, so that std::count cannot read past its
        // end if more sounds are queued than fit.
        const int32_t count = std::min<int32_t>(get_queued_game_sounds(sounds, 64), 64);
        return int32_t(std::count(sounds, sounds + count, sound));
    }
    static bool game_over() { return game_.flags & _game_is_over_flag; }

    // Indexed by team: units[t] is the slot of team t's only unit, which wipe_out relies on.
    std::vector<int16_t> units;
    statistics_globals_data saved_statistics;
};

TEST_F(player_rankings_test, of_three_teams_one_wiped_out_is_eliminated_the_others_lose_their_alliance_and_play_on)
{
    // Team 1 has two players, teams 0 and 2 one each.
    for (auto [team, sound] :
        {std::pair{int16_t(1), _game_sound_team_eliminated}, std::pair{int16_t(2), _game_sound_player_eliminated}}) {
        SCOPED_TRACE(team);
        joining = {test::joining_player(1, 0), test::joining_player(2, 1), test::joining_player(3, 1, 2),
            test::joining_player(4, 2)};
        ASSERT_TRUE(start_teams(3, _game_scoring_attrition));
        ASSERT_EQ(number_of_players_on_team(1), 2);
        game_.option_flags |= _game_option_allow_alliances_flag;
        // The two teams that stay: 0 and 2 when team 1 goes, 0 and 1 when team 2 goes.
        const int16_t survivor_a = 0, survivor_b = team == 1 ? 2 : 1;
        // Each team allies with the other in its own call, and the assertion after them makes sure
        // there is an alliance to lose.
        ally_with_team(survivor_a, survivor_b, true);
        ally_with_team(survivor_b, survivor_a, true);
        ASSERT_TRUE(teams_are_allied(survivor_a, survivor_b));
        // Emptied again, so that only sounds from the elimination remain to be counted.
        reset_queued_game_sounds();
        wipe_out(team);
        update_player_rankings();
        EXPECT_TRUE(team_has_been_eliminated(team));
        EXPECT_EQ(sounds_queued(sound), 1);
        EXPECT_FALSE(team_has_been_eliminated(survivor_a));
        EXPECT_FALSE(team_has_been_eliminated(survivor_b));
        EXPECT_FALSE(teams_are_allied(survivor_a, survivor_b));
        EXPECT_FALSE(game_over());
        // Already out, it is not eliminated again.
        update_player_rankings();
        // The queue was not emptied between the two updates, so a second elimination would bring
        // the count to 2.
        EXPECT_EQ(sounds_queued(sound), 1);
    }
}

TEST_F(player_rankings_test, the_local_team_put_out_of_a_network_game_tracks_the_camera_by_preference_and_sees_all)
{
    for (bool preference : {false, true}) {
        SCOPED_TRACE(preference);
        joining = {test::joining_player(1, 0), test::joining_player(2, 1), test::joining_player(3, 2)};
        ASSERT_TRUE(start_teams(3, _game_scoring_attrition));
        game_.type = _game_type_networked;
        game_.option_flags |= _game_option_limited_visibility_flag;
        game_preferences.flags = preference ? uint32_t(_game_pref_enabled_camera_tracking_by_default_flag) : 0u;
        const int16_t camera_flags = get_camera_control_flags();
        // Cleared first, so the bit tested below can only come from the elimination. The earlier
        // flags are put back at the end of each round, as they are kept outside the statistics
        // that the fixture restores.
        set_camera_control_flags(0);
        // Called directly, without casualties or a ranking, so that the effects on the local
        // player are seen alone. Limited visibility must go whichever way the preference is set.
        eliminate_team(0);
        EXPECT_TRUE(team_has_been_eliminated(0));
        EXPECT_EQ(get_camera_control_flags() & 4, preference ? 4 : 0);
        EXPECT_FALSE(game_.option_flags & _game_option_limited_visibility_flag);
        set_camera_control_flags(camera_flags);
    }
}

TEST_F(player_rankings_test, the_last_team_standing_ends_the_game_with_its_scoring_types_award)
{
    struct row {
        int16_t scoring;
        int32_t possession; // team 0's time of possession after
        int16_t winner;     // none for a tie for first
    };
    // The hill types give the survivor the 1000 ticks left on the clock as possession. Under king
    // of the map nothing is gained, so both teams tie and there is no winner, although team 0
    // still stands in the first row of the rankings.
    const row rows[] = {
        {_game_scoring_king_of_the_hill, 1000, 0}, {_game_scoring_king_of_the_hill_krv, 1000, 0},
        {_game_scoring_king_of_the_map, 0, NONE}, // no unnumbered flags to multiply: no possession, a tie
        {_game_scoring_captures, 0, 0},           // the award names the survivor
        {_game_scoring_attrition, 0, 0},          // the damage it did
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.scoring);
        ASSERT_TRUE(start_teams(2, r.scoring));
        game_.time_remaining = 1000;
        statistics_globals.ticks_until_reranking = 0; // ranked before: the end takes the first-ranked team
        // Credited to team 0's unit, because attrition needs the 256 damage on its side to break
        // the tie.
        wipe_out(1, 0);
        update_player_rankings();
        EXPECT_TRUE(game_over());
        EXPECT_TRUE(team_has_been_eliminated(1));
        EXPECT_EQ(get_team_data(0)->game_time_of_possession, r.possession);
        EXPECT_EQ(game_.winning_team_index, r.winner);
        EXPECT_EQ(get_team_rankings()[0].team_index, 0);
        if (r.possession) {
            EXPECT_EQ(get_team_rankings()[0].score, r.possession);
        }
    }
}

TEST_F(player_rankings_test, hunting_without_hunted_creatures_ends_at_the_first_reranking)
{
    // Only hunting depends on creatures being there to hunt. The other two types start with the
    // same map and teams and must go on after the same update.
    for (auto [scoring, ends] : {std::pair{_game_scoring_hunting, true}, std::pair{_game_scoring_cattle_drive, false},
             std::pair{_game_scoring_attrition, false}}) {
        SCOPED_TRACE(scoring);
        ASSERT_TRUE(start_teams(2, scoring));
        update_player_rankings();
        EXPECT_EQ(game_over(), ends);
        // The game ends with both teams still in it, so its end does not come from an elimination.
        EXPECT_FALSE(team_has_been_eliminated(0));
        EXPECT_FALSE(team_has_been_eliminated(1));
    }
}

TEST_F(player_rankings_test, in_capture_the_flag_a_team_owning_no_flag_is_eliminated_with_its_units_left)
{
    // No flag on the map: neither team owns one.
    ASSERT_TRUE(start_teams(2, _game_scoring_capture_the_flag));
    // The team still has a living unit before the update, so its elimination can only come from
    // the lack of a flag and not from losses.
    ASSERT_GT(get_unit_statistics(unit(units[0])->unit_type)->current_count, 0);
    update_player_rankings();
    EXPECT_TRUE(team_has_been_eliminated(0));
    EXPECT_TRUE(team_has_been_eliminated(1));
    EXPECT_EQ(unit(units[0]), nullptr) << "an eliminated team's units are disintegrated";
}

TEST_F(player_rankings_test, a_game_whose_human_players_all_dropped_ends_from_1501)
{
    // The two versions lie on either side of the limit, with the same players and the same drop in
    // both.
    for (auto [version, ends] : {std::pair{GAMEPLAY_VERSION_150, false}, std::pair{GAMEPLAY_VERSION_151, true}}) {
        SCOPED_TRACE(version);
        joining = {test::joining_player(1, 0), test::joining_player(2, 1, test::OWN_CAPTAIN, _player_is_computer)};
        ASSERT_TRUE(start_teams(2, _game_scoring_attrition, version));
        update_player_rankings();
        // Checked before the drop, so that the end seen afterwards is known to be caused by it.
        // Player 0 is the only human; the other is a computer player and does not keep the game
        // going.
        ASSERT_FALSE(game_over());
        get_player_data(0)->flags |= _player_has_been_dropped_flag;
        update_player_rankings();
        EXPECT_EQ(game_over(), ends);
    }
}

TEST_F(player_rankings_test, equal_scores_are_ordered_by_the_scoring_types_tie_rule_and_the_winner_ranks_first)
{
    struct row {
        const char *what;
        int16_t scoring;
        team_data a, b; // only the times and counts below are set
        int16_t winner;
        int expected; // the sign: negative when a ranks first
    };
    // Builds a team with only the fields the tie rules read. It is given one original player, as a
    // team that never had any ranks last and would hide the rule being tested.
    auto team = [](int32_t last_capture, int32_t last_score, int32_t at_maximum, int32_t last_at_maximum,
                    int16_t maximum) {
        team_data t = {};
        t.game_time_at_last_capture = last_capture;
        t.game_time_at_last_score = last_score;
        t.game_time_at_maximum_flags_owned = at_maximum;
        t.last_game_time_at_maximum_flags_owned = last_at_maximum;
        t.maximum_number_of_flags_owned = maximum;
        t.original_number_of_players = 1;
        return t;
    };
    // In the second captures row both maxima are 2 and b held its maximum later, 200 against 100,
    // so b ranks first. In the third the later times are equal at 100, and b reached its maximum
    // earlier, 40 against 50. The hill row differs in last score, 100 against 50, and still gives
    // 0. The last row repeats the first one's times, but the winner turns the result from -1 to 1.
    const row rows[] = {
        {"steal the bacon: the later capture", _game_scoring_steal_the_bacon, team(300, 0, 0, 0, 0),
            team(200, 0, 0, 0, 0), NONE, -1},
        {"scavenger hunt: the earlier capture", _game_scoring_scavenger_hunt, team(300, 0, 0, 0, 0),
            team(200, 0, 0, 0, 0), NONE, 1},
        {"captures: the higher maximum", _game_scoring_captures, team(0, 0, 0, 0, 3), team(0, 0, 0, 0, 2), NONE, -1},
        {"captures: the later maximum of equal maxima", _game_scoring_captures, team(0, 0, 50, 100, 2),
            team(0, 0, 40, 200, 2), NONE, 1},
        {"captures: then the earlier first maximum", _game_scoring_captures, team(0, 0, 50, 100, 2),
            team(0, 0, 40, 100, 2), NONE, 1},
        {"attrition: the earlier maximum", _game_scoring_attrition, team(0, 0, 100, 0, 0), team(0, 0, 200, 0, 0), NONE,
            -1},
        {"cattle drive: the earlier score", _game_scoring_cattle_drive, team(0, 100, 0, 0, 0), team(0, 50, 0, 0, 0),
            NONE, 1},
        {"king of the hill: equal", _game_scoring_king_of_the_hill, team(0, 100, 0, 0, 0), team(0, 50, 0, 0, 0), NONE,
            0},
        {"the winner whatever the rule", _game_scoring_steal_the_bacon, team(300, 0, 0, 0, 0), team(200, 0, 0, 0, 0), 1,
            1},
    };
    ASSERT_TRUE(start_teams(2, _game_scoring_attrition));
    // The slot keeps its identifier.
    auto set_team = [](int16_t index, team_data fields) {
        // The whole record is overwritten, so the slot's own identifier is copied into the new
        // fields first.
        fields.identifier = get_team_data(index)->identifier;
        *get_team_data(index) = fields;
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        game_.scoring = r.scoring;
        game_.winning_team_index = r.winner;
        set_team(0, r.a);
        set_team(1, r.b);
        team_ranking_data first = {}, second = {};
        first.team_index = 0;
        second.team_index = 1;
        // Equal scores make the comparison fall through to the tie rule; any other difference
        // would decide it earlier.
        first.score = second.score = 7;
        const int order = compare_team_scores(&first, &second);
        // Reduced to -1, 0 or 1, since only the sign of a comparison matters, not its size.
        EXPECT_EQ((order > 0) - (order < 0), r.expected);
        // Swapping the arguments must reverse the result, or sorting with this function would
        // depend on the order in which rows are met.
        EXPECT_EQ(compare_team_scores(&second, &first), -order);
    }
    // A higher score ranks first, and a team that never had players last.
    game_.winning_team_index = NONE;
    set_team(0, team(0, 0, 0, 0, 0));
    set_team(1, team(0, 0, 0, 0, 0));
    // The first value is the team and the last the score: low is team 1 with 3, high is team 0
    // with 9.
    team_ranking_data low = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, high = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    EXPECT_LT(compare_team_scores(&high, &low), 0);
    get_team_data(0)->original_number_of_players = 0;
    // Team 0 still has the higher score, 9 against 3, but without original players it now comes
    // after team 1.
    EXPECT_GT(compare_team_scores(&high, &low), 0);
}

TEST_F(player_rankings_test, equal_teams_share_a_place_the_next_follows_on_and_a_tie_for_first_has_no_winner)
{
    joining = {test::joining_player(1, 0), test::joining_player(2, 1), test::joining_player(3, 2)};
    ASSERT_TRUE(start_teams(3, _game_scoring_custom));
    use_custom_scoring();
    set_points(0, 3);
    set_points(1, 5);
    set_points(2, 5);
    // Zero stands for a ranking that is due, whereas NONE, used at the end of this test, means
    // none has been made yet.
    statistics_globals.ticks_until_reranking = 0;
    update_player_rankings();
    const team_ranking_data *rows = get_team_rankings();
    EXPECT_EQ(std::vector<int16_t>({rows[0].team_index, rows[1].team_index, rows[2].team_index}),
        (std::vector<int16_t>{1, 2, 0}));
    // Teams 1 and 2 share place 0 with 5 points each. Team 0 with 3 points gets place 1, not 2:
    // places are counted by distinct results and not by the teams ahead.
    EXPECT_EQ(std::vector<int16_t>({rows[0].place, rows[1].place, rows[2].place}), (std::vector<int16_t>{0, 0, 1}));
    finalize_winning_team();
    EXPECT_EQ(game_.winning_team_index, NONE);

    // The points are now 3, 5 and 4, so team 1 is alone in first place and can be named the
    // winner.
    set_points(2, 4);
    update_player_rankings();
    finalize_winning_team();
    EXPECT_EQ(game_.winning_team_index, 1);
    // A forced end leaves no winner, and before the first ranking there is none to take.
    game_.forced_endgame_type = _forced_endgame_quit;
    // The winner from the call before is still stored, so the NONE expected next shows that a
    // forced end takes it away.
    finalize_winning_team();
    EXPECT_EQ(game_.winning_team_index, NONE);
    game_.forced_endgame_type = _forced_endgame_none;
    // The forced end is lifted first, leaving the missing ranking as the only reason for having no
    // winner.
    statistics_globals.ticks_until_reranking = NONE;
    finalize_winning_team();
    EXPECT_EQ(game_.winning_team_index, NONE);
}

TEST_F(player_rankings_test, players_rank_captain_first_then_by_kills_then_damage_and_without_a_team_last)
{
    joining = {test::joining_player(1, 0), test::joining_player(2, 0, 1), test::joining_player(3, 1)};
    ASSERT_TRUE(start_teams(2, _game_scoring_attrition));
    auto row = [](int16_t player, int32_t kills, int32_t damage) {
        player_ranking_data r = {};
        r.player_index = player;
        r.total_kill_count = kills;
        r.total_damage = damage;
        return r;
    };
    // The captain is read from the team instead of being assumed; the other of players 0 and 1 is
    // then the plain member.
    const int16_t captain = get_team_data(0)->captain_player_index, member = int16_t(captain == 0 ? 1 : 0);
    const player_ranking_data idle_captain = row(captain, 0, 0), busy_member = row(member, 9, 9);
    // Within a team the captain comes first whatever the figures, here 0 kills against 9.
    EXPECT_LT(compare_player_scores(&idle_captain, &busy_member), 0);
    const player_ranking_data other_captain = row(2, 1, 0), more_kills = row(2, 2, 0), more_damage = row(2, 1, 5);
    const player_ranking_data first_captain = row(captain, 1, 0);
    // Player 2 is on the other team, so being captain does not decide and the figures do: 2 kills
    // beat 1, then at 1 kill each 5 damage beats 0, and equal figures give 0.
    EXPECT_LT(compare_player_scores(&more_kills, &first_captain), 0);
    EXPECT_LT(compare_player_scores(&more_damage, &first_captain), 0);
    EXPECT_EQ(compare_player_scores(&other_captain, &first_captain), 0);
    // The comparison reads the team from the player's record and not from the row, so the same row
    // that ranked ahead a moment ago now ranks behind.
    get_player_data(2)->team_index = NONE;
    EXPECT_GT(compare_player_scores(&more_kills, &first_captain), 0);
}

TEST_F(player_rankings_test, each_scoring_type_counts_flags_with_its_options)
{
    // Indexed by scoring type, in the order of the constants, so a type inserted among them needs
    // its value at the same position here.
    const uint32_t expected[NUMBER_OF_GAME_SCORING_TYPES] = {8, 26, 26, 8, 8, 14, 14, 8, 8, 10, 9, 8, 8, 8, 8, 10};
    for (int16_t scoring = 0; scoring < NUMBER_OF_GAME_SCORING_TYPES; ++scoring)
        EXPECT_EQ(get_team_flag_options(scoring), expected[scoring]) << scoring;
    // One past the last type is no valid type, and must give 8 rather than read beyond the known
    // ones.
    EXPECT_EQ(get_team_flag_options(NUMBER_OF_GAME_SCORING_TYPES), 8u);
}

} // namespace
} // namespace vesk
