// player_statistics_test.cpp: damage and kill credits by version and team, the casualty sound, netgame target
// points, the samples' clock and merge, the reranking period, the permanent rankings across maps, and indexes
// outside the tables.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game.h"
#include "sound/game_sounds.h"
#include "support/log_capture.h"
#include "support/units_fixture.h"
#include "units/monster_creation.h"
#include "units/player_statistics.h"

namespace vesk {
namespace {

// Checks what hits, deaths, scores and clock steps write into statistics_globals. Each test first
// calls start_sides, which starts a map with two units on team 0 and one on team 1 and leaves
// their indexes in placed. It then feeds events through adjust_damage_statistics or
// adjust_player_score, or steps time with update_player_statistics, and compares the unit, sample,
// team and ranking tables with worked numbers. Events name the aggressor by unit type but the
// target by monster index, so units of one type cannot be told apart as aggressors.
inline constexpr world_point2d AT = {WORLD_ONE + 512, WORLD_ONE + 512};

class player_statistics_test : public test::units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        // Saved after the base setup and put back after the base teardown, so changes that either
        // the test or that teardown makes to the statistics do not reach the next test.
        saved_statistics = statistics_globals;
    }
    void TearDown() override
    {
        units_fixture::TearDown();
        statistics_globals = saved_statistics;
    }

    // Kind 0 of the cost on the body's vitality; markers 0 and 1 for team 0 (player 0, local), 2 for team 1.
    ::testing::AssertionResult start_sides(int32_t version, int16_t cost = 3, int16_t vitality = 300,
        int16_t monster_class = _monster_class_melee)
    {
        monster_definition kind = plain_kind();
        kind.cost = cost;
        kind.monster_class = monster_class;
        object_definition body = plain_body();
        body.maximum_vitality = vitality;
        auto started = start_units(version, {kind}, {{0, 0}, {0, 1}},
            {test::unit_marker(AT.x, AT.y, 0, 0), test::unit_marker(AT.x + 256, AT.y, 0, 0),
                test::unit_marker(AT.x + 512, AT.y, 0, 1)},
            {}, body);
        // The failure is handed back rather than asserted here, so a caller's ASSERT_TRUE prints
        // its cause and stops that test before placed is used.
        if (!started) return started;
        for (int32_t i = 0; i < 3; ++i) placed[i] = place(i);
        if (placed[0] == NONE || placed[1] == NONE || placed[2] == NONE)
            return ::testing::AssertionFailure() << "a unit was not placed";
        game_.time_state = _game_time_countdown;
        game_.winning_team_index = NONE;
        // Drops whatever starting the map and placing the units queued, so sounds_queued counts
        // only what the test itself causes.
        reset_queued_game_sounds();
        return ::testing::AssertionSuccess();
    }
    static int16_t type_of(int16_t monster_index) { return unit(monster_index)->unit_type; }
    static int32_t sounds_queued(int16_t sound)
    {
        int16_t sounds[64];
        // The count is capped at the array's 64 entries before it bounds the search, so a larger
        // returned count cannot lead std::count past the end.
        const int32_t count = std::min<int32_t>(get_queued_game_sounds(sounds, 64), 64);
        return int32_t(std::count(sounds, sounds + count, sound));
    }

    int16_t placed[3] = {NONE, NONE, NONE}; // two of team 0, one of team 1
    statistics_globals_data saved_statistics;
};

TEST_F(player_statistics_test, damage_and_kills_are_credited_by_version_team_and_vitality)
{
    // TEAMMATE and ENEMY are indexes into placed, whose entry 0 is the target. NOBODY is one past
    // its end, so it has to be tested for before any indexing.
    enum { TEAMMATE = 1, ENEMY = 2, NOBODY = 3 };
    struct row {
        const char *what;
        int32_t version;
        int aggressor; // the placed unit that does it, or NOBODY
        bool died;
        int16_t vitality;
        int32_t credited, kills; // to the aggressor's type
        int32_t taken;           // by the target's type, and in its aggressor's sample entry against player 0
    };
    // 100 of 300 vitality on a kind of cost 3: 3 x 25600 / 300 = 256, rounded first up to 1720: 3 x 85 = 255.
    const row rows[] = {
        {"an enemy's hit", GAMEPLAY_VERSION_180, ENEMY, false, 300, 256, 0, 256},
        {"an enemy's hit up to 1720", GAMEPLAY_VERSION_172, ENEMY, false, 300, 255, 0, 255},
        {"an enemy's kill", GAMEPLAY_VERSION_180, ENEMY, true, 300, 256, 1, 256},
        {"a teammate's kill", GAMEPLAY_VERSION_180, TEAMMATE, true, 300, 0, 0, 256},
        {"a kill of a body without vitality", GAMEPLAY_VERSION_180, ENEMY, true, 0, 0, 1, 0},
        {"nobody's hit", GAMEPLAY_VERSION_180, NOBODY, false, 300, 0, 0, 256},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(r.version, 3, r.vitality));
        const int16_t target = placed[0];
        const int16_t aggressor_type = r.aggressor == NOBODY ? int16_t(NONE) : type_of(placed[r.aggressor]);
        const int16_t aggressor_player = r.aggressor == NOBODY ? int16_t(NONE)
                                                               : unit(placed[r.aggressor])->owner_player_index;
        // A copy, since the event changes the entry in place. The target's type already carries
        // counts from the units placed, so its totals are checked as differences.
        const unit_statistics before = *get_unit_statistics(type_of(target));
        adjust_damage_statistics(aggressor_type, target, 100, r.died, false, false, true, false);

        const unit_statistics &after = *get_unit_statistics(type_of(target));
        EXPECT_EQ(after.damage_taken - before.damage_taken, r.taken);
        // The expected change is positive and equals that of damage_taken: the first row raises
        // both by 256.
        EXPECT_EQ(after.current_vitality - before.current_vitality, r.taken);
        EXPECT_EQ(after.current_count - before.current_count, r.died ? -1 : 0);
        if (aggressor_type != NONE && aggressor_type != type_of(target)) {
            // Compared as totals, not differences, which relies on start_sides leaving the
            // aggressor's type with no damage and no kills at the start of each row.
            EXPECT_EQ(get_unit_statistics(aggressor_type)->damage, r.credited);
            EXPECT_EQ(get_unit_statistics(aggressor_type)->kills, r.kills);
        } else {
            // The teammate shares the target's type: neither damage nor a kill is its.
            EXPECT_EQ(after.damage, 0);
            EXPECT_EQ(after.kills, 0);
        }
        int16_t samples = 0, ticks = 0, last = 0;
        // The last sample in the range is the current one. C++17 evaluates the call before the
        // subscript, so samples - 1 uses the count the call has just written.
        const statistics_sample *current = &get_player_statistics_sample_range(&samples, &ticks, &last)[samples - 1];
        for (const statistics_sample *sample : {current, sum_player_statistics_sample_range()}) {
            // Damage without an aggressor is kept in a separate entry, because NONE is no index
            // into players.
            const player_statistics &entry = aggressor_player == NONE ? sample->unattributed
                                                                      : sample->players[aggressor_player];
            // Samples count by player, not by type: the teammate's kill gives 256 damage and one
            // kill against player 0 here, although the unit type is credited with neither. A body
            // without vitality gives 0 damage but still one kill.
            EXPECT_EQ(entry.damage_against[0], r.taken);
            EXPECT_EQ(entry.kills_against[0], r.died ? 1 : 0);
        }
    }
}

TEST_F(player_statistics_test, the_local_player_hears_a_casualty_by_the_class_of_its_unit)
{
    struct row {
        int16_t monster_class;
        bool by_teammate;
        int32_t heard;
    };
    // A melee loss is heard whoever caused it, a suicide or ambient life loss only when an enemy
    // did, and an invisible observer's not even then.
    const row rows[] = {
        {_monster_class_melee, false, 1},
        {_monster_class_melee, true, 1},
        {_monster_class_suicide, false, 1},
        {_monster_class_suicide, true, 0},
        {_monster_class_ambient_life, false, 1},
        {_monster_class_ambient_life, true, 0},
        {_monster_class_invisible_observer, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "class " << r.monster_class << " teammate " << r.by_teammate);
        ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, 3, 300, r.monster_class));
        // Units 0 and 1 share a type, so passing unit 1's type is what makes this a teammate's
        // kill; unit 2's type makes it an enemy's.
        adjust_damage_statistics(type_of(placed[r.by_teammate ? 1 : 2]), placed[0], 300, true, false, false, true,
            false);
        EXPECT_EQ(sounds_queued(_game_sound_casualty), r.heard);
    }
    // Another player's loss is not the local player's to hear.
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180));
    adjust_damage_statistics(type_of(placed[0]), placed[2], 300, true, false, false, true, false);
    EXPECT_EQ(sounds_queued(_game_sound_casualty), 0);
}

TEST_F(player_statistics_test, a_netgame_targets_death_scores_for_hunting_and_assassination_by_team)
{
    struct row {
        int16_t scoring;
        bool by_teammate;
        int16_t team_0, team_1; // the teams' scores after
    };
    // An enemy's kill gives the killer's team a point under both target scorings. A teammate's
    // kill under assassination takes one from their own team instead, and attrition leaves both
    // scores alone.
    const row rows[] = {
        {_game_scoring_hunting, false, 0, 1},
        {_game_scoring_assassination, false, 0, 1},
        {_game_scoring_assassination, true, -1, 0},
        {_game_scoring_attrition, false, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "scoring " << r.scoring << " teammate " << r.by_teammate);
        ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180));
        game_.scoring = r.scoring;
        game_.game_time = 77;
        // The fifth argument is true here and false in the other tests' calls; these are the calls
        // expected to move a team's score.
        adjust_damage_statistics(type_of(placed[r.by_teammate ? 1 : 2]), placed[0], 300, true, true, false, true,
            false);
        EXPECT_EQ(get_team_data(0)->score, r.team_0);
        EXPECT_EQ(get_team_data(1)->score, r.team_1);
        // The time of scoring is checked only where team 1 gained a point; 77 is the game time set
        // above.
        if (r.team_1 > 0) {
            EXPECT_EQ(get_team_data(1)->game_time_at_last_score, 77);
        }
    }
}

TEST_F(player_statistics_test, a_sample_starts_every_301_steps_and_the_21st_merges_them_into_11_of_600_ticks)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180));
    int16_t samples = 0, ticks = 0, last = 0;
    // Sample k gets a score of k + 1 for player 0.
    for (int32_t k = 0; k < MAXIMUM_NUMBER_OF_SAMPLES; ++k) {
        // Scored before the steps, so the points land in sample k while it is still the current
        // one.
        adjust_player_score(0, k + 1);
        for (int32_t step = 0; step < 300; ++step) update_player_statistics();
        get_player_statistics_sample_range(&samples, &ticks, &last);
        ASSERT_EQ(samples, k + 1) << "the counter must pass 300";
        ASSERT_EQ(last, 300);
        // The 301st step closes the sample. After the 20th round this makes a 21st, which sets off
        // the merge checked below.
        update_player_statistics();
    }
    const statistics_sample *range = get_player_statistics_sample_range(&samples, &ticks, &last);
    EXPECT_EQ(samples, 11);
    EXPECT_EQ(ticks, 600);
    EXPECT_EQ(last, 0);
    // Neighbours are added in pairs: entry 0 holds 1 + 2 = 3 and entry 9 holds 19 + 20 = 39. Entry
    // 10 is the newly started sample, still empty.
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(range[k].players[0].score, (2 * k + 1) + (2 * k + 2)) << k;
    EXPECT_EQ(range[10].players[0].score, 0);
    // Merging must not change the overall sum: 1 + 2 + ... + 20 = 210.
    EXPECT_EQ(sum_player_statistics_sample_range()->players[0].score, 20 * 21 / 2);
}

TEST_F(player_statistics_test, the_rankings_run_at_the_first_step_then_every_15_or_16_up_to_1510_and_when_forced)
{
    for (auto [version, period] : {std::pair{GAMEPLAY_VERSION_180, 15}, std::pair{GAMEPLAY_VERSION_151, 16}}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_sides(version));
        EXPECT_EQ(get_ranking_sequence(), 0);
        update_player_statistics();
        EXPECT_EQ(get_ranking_sequence(), 1);
        // With a period of 15 these are 14 quiet steps, so the second ranking falls on step 16, 15
        // after the first. With 16 it falls on step 17.
        for (int32_t step = 1; step < period; ++step) update_player_statistics();
        EXPECT_EQ(get_ranking_sequence(), 1);
        update_player_statistics();
        EXPECT_EQ(get_ranking_sequence(), 2);
        // A forced update reranks within the tick, and the period starts again from it.
        update_player_statistics();
        // The step just before moves the countdown off its fresh value, so the check below can
        // tell a restart from no change.
        force_player_statistics_update();
        EXPECT_EQ(get_ranking_sequence(), 3);
        EXPECT_EQ(statistics_globals.ticks_until_reranking, RERANKING_PERIOD);
    }
}

TEST_F(player_statistics_test, two_firsts_and_a_second_make_a_permanent_score_of_2_5_under_a_wide_identifier)
{
    // The winner of each map by custom points; identifiers wider than 15 bits keep their rankings.
    joining = {test::joining_player(0x12345, 0), test::joining_player(0x7FFF0002, 1)};
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180));
    reset_permanent_player_rankings();
    game_.scoring = _game_scoring_custom;
    for (int16_t winner : {0, 0, 1}) {
        SCOPED_TRACE(winner);
        // Each round stands for one map: the per-map statistics are started afresh while the
        // permanent rankings carry over.
        dispose_player_statistics_from_old_map();
        initialize_player_statistics_for_new_map();
        for (int16_t monster_index : placed) adjust_unit_statistics(type_of(monster_index), 1, 0); // the map's units
        // The flag is still raised from the previous round; it is cleared for one update, so that
        // raising it again below ends a new game.
        clear_game_flags(_game_is_over_flag);
        update_player_statistics();
        use_custom_scoring();
        set_points(winner, 10);
        set_points(int16_t(1 - winner), 5);
        raise_game_flags(_game_is_over_flag);
        update_player_statistics();
        update_player_statistics(); // recorded once
        // Clears this round's points, so both players enter the next map level.
        set_points(0, 0);
        set_points(1, 0);
    }
    int16_t count = 0;
    const permanent_player_ranking_data *table = get_permanent_player_rankings(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[0].unique_identifier, 0x12345u);
    // Scores are fixed point with 65536 as one: a first is worth 1 and a second 0.5. Player 0 has
    // 1 + 1 + 0.5 = 2.5, player 1 has 0.5 + 0.5 + 1 = 2. Recording a map twice would double them.
    EXPECT_EQ(table[0].score, 2 * 65536 + 32768);
    // The standings count places from first downwards: two firsts, one second, no third.
    EXPECT_EQ(std::vector<int16_t>(table[0].standings, table[0].standings + 3), (std::vector<int16_t>{2, 1, 0}));
    EXPECT_EQ(table[1].unique_identifier, 0x7FFF0002u);
    EXPECT_EQ(table[1].score, 2 * 65536);
    EXPECT_EQ(std::vector<int16_t>(table[1].standings, table[1].standings + 3), (std::vector<int16_t>{1, 2, 0}));
}

TEST_F(player_statistics_test, a_unit_type_or_player_outside_the_tables_is_reported_and_writes_nothing)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180));
    // A full copy taken before the bad calls, to compare the tables against byte by byte.
    const statistics_globals_data before = statistics_globals;
    test::log_capture log;
    // 512 is the first index past the unit table and -1 the last before it, so both edges are
    // tried.
    adjust_unit_statistics(512, 1, 100);
    adjust_unit_statistics(-1, 1, 100);
    adjust_unit_statistics_for_uncontrollability(512, 1);
    adjust_player_score(2, 5);
    adjust_player_score(16, 5);
    EXPECT_TRUE(log.contains("unit_type 512 not in (0, 512]")) << log.text();
    EXPECT_TRUE(log.contains("unit_type -1 not in (0, 512]")) << log.text();
    EXPECT_TRUE(log.contains("player_index==NONE || (player_index>=0 && player_index<get_number_of_players())"))
        << log.text();
    EXPECT_EQ(std::memcmp(&before.samples, &statistics_globals.samples, sizeof(before.samples)), 0);
    EXPECT_EQ(std::memcmp(&before.sum, &statistics_globals.sum, sizeof(before.sum)), 0);
    EXPECT_EQ(std::memcmp(&before.units, &statistics_globals.units, sizeof(before.units)), 0);
}

TEST_F(player_statistics_test, a_team_counts_the_units_its_types_ever_had)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180));
    adjust_damage_statistics(type_of(placed[2]), placed[0], 300, true, false, false, true, false);
    // The unit killed above still counts: team 0 has one left alive but had two. Team 5 had none
    // and gives 0 rather than a failure.
    EXPECT_EQ(count_units_for_team(0), 2);
    EXPECT_EQ(count_units_for_team(1), 1);
    EXPECT_EQ(count_units_for_team(5), 0);
}

} // namespace
} // namespace vesk
