// game_flags_test.cpp: team-game flags on a flat map: who holds, contests and captures them at a ranking, tokens
// kicked, reset and driven across goals, and delivered netgame targets.

#include <gtest/gtest.h>

#include <vector>

#include "content/scenery_writer.h"
#include "sound/game_sounds.h"
#include "support/scenery_fixture.h"
#include "support/units_fixture.h"
#include "units/game_flags.h"
#include "units/player_statistics.h"
#include "world/projectiles.h"
#include "world/scenery.h"

namespace vesk::test {
namespace {

// start_flags uses the banner and token tags as bases: a flag with a number gets base + 1 +
// number, so number 3 is base + 4, and a flag without one keeps the base itself.
inline constexpr tag BANNER_TAG = make_tag("tfb0"), TOKEN_TAG = make_tag("tft0"),
                     TOKEN_PROJECTILE_TAG = make_tag("tftp");
// The tests that place a second flag put it at (4096, 4096), about 5790 from here. That is well
// beyond the 2560 at which a unit stops counting, so a unit beside one flag has no say at the
// other.
inline constexpr world_distance FLAG_X = 8192, FLAG_Y = 8192;

// A flag of the test: banner or token, its team (NONE neutral), number, marker flags and place.
struct flag_row {
    // This must stay one of the two bases, without a number added: start_flags adds the number
    // itself and compares this field with BANNER_TAG to choose the definition it writes.
    tag kind = BANNER_TAG;
    int16_t team = NONE;
    int16_t number = NONE;
    uint32_t marker_flags = 0;
    world_point2d position = {FLAG_X, FLAG_Y};
};

// Fixture that builds a small map and runs rankings on it. start_flags lays the flag markers first
// and the unit markers after them, and turns the flag markers into flags. The units stay off the
// map until unit_at places them, and rank then runs one ranking and returns what it decided. Both
// helpers find things by marker position, so the order of flags before units has to hold.
class game_flags_test : public units_fixture {
protected:
    void SetUp() override
    {
        units_fixture::SetUp();
        initialize_scenery_once();
        static bool started = false;
        // The static guard runs initialize_flags once per process, however many tests follow. The
        // state of a single map is made in start_flags and dropped in end_flags.
        if (!started) initialize_flags();
        started = true;
    }
    void TearDown() override
    {
        // The flags and scenery go before the base fixture takes down the rest, the reverse of the
        // order in which they came up.
        end_flags();
        units_fixture::TearDown();
    }

    // The flags and the units (kind 0; palette entry 0 plays for team 0, entry 1 for team 1) on a map of the
    // scoring type; flags are placed as a map start places its scenery.
    ::testing::AssertionResult start_flags(int16_t scoring, std::vector<flag_row> flags, std::vector<marker_data> units)
    {
        // Drops the flags of an earlier call, so a test can start a fresh map for each row of a
        // loop. On the first call there is nothing to drop.
        end_flags();
        content_map map = flat_map(2, 2);
        for (size_t i = 0; i < flags.size(); ++i) {
            // The tag on the marker must equal the one computed for the definition in the loop
            // below, or the marker would name a scenery kind that has no definition. Change both
            // expressions together.
            tag kind = flags[i].kind + tag(flags[i].number == NONE ? 0 : 1 + flags[i].number);
            add_flag_to_map(&map, kind, flags[i].team, flags[i].position, flags[i].marker_flags);
            // Relies on add_flag_to_map having put the new marker at the end of the list.
            map.markers.back().identifier = int16_t(2000 + i);
        }
        std::vector<content_tag> extra;
        for (const flag_row &row : flags) {
            tag kind = row.kind + tag(row.number == NONE ? 0 : 1 + row.number);
            // One definition is written per row, so two rows with the same kind and number write
            // the same tag twice with equal contents. The scoring type goes into each definition
            // and is also set on the game further down.
            extra.push_back(make_scenery_definition_tag(kind, "flag",
                row.kind == BANNER_TAG
                    ? content_banner_flag_definition(UNIT_COLOURS_TAG, DEMO_BARREL_OBJECT_TAG, 0, scoring, row.number)
                    : content_token_flag_definition(UNIT_COLOURS_TAG, DEMO_BARREL_OBJECT_TAG, 0, scoring,
                        TOKEN_PROJECTILE_TAG, row.number)));
        }
        // The projectile that a token turns into when a unit kicks it. It is flagged to go dormant
        // at rest, the state that the kicked-token test brings about by calling sleep_projectile.
        projectile_definition token = plain(DEMO_PROJECTILE_OBJECT_TAG);
        token.flags |= _projectile_becomes_dormant_at_rest_flag;
        token.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
        token.sequence_indexes[_projectile_sequence_in_flight] = _demo_item_sequence;
        extra.push_back(make_projectile_tag(TOKEN_PROJECTILE_TAG, "token", token));
        // unit_at adds this count to reach the unit markers, which follow the flag markers on the
        // map.
        flag_count = int32_t(flags.size());
        auto started = start_units(GAMEPLAY_VERSION_180, {plain_kind()}, {{0, 0}, {0, 1}}, std::move(units),
            std::move(extra), plain_body(), map);
        if (!started) return started;
        game_.scoring = scoring;
        // A fixed time that a test can recognise: a capture made in a ranking must record exactly
        // 100 as the team's last capture time.
        game_.game_time = 100;
        initialize_scenery_for_new_map();
        initialize_flags_for_new_map();
        // Set only once both systems have been initialized for this map. If start_units fails, the
        // early return leaves it false and end_flags disposes of nothing.
        flags_started = true;
        for (int32_t i = 0; i < count_marker_palette_entries(_marker_scenery); ++i)
            new_scenery_palette_entry(get_marker_palette_entry(_marker_scenery, i));
        // A flag comes into being through its scenery, so the palette entries have to be loaded
        // before the markers are placed. The flag markers are the first flag_count on the map,
        // hence the plain index.
        for (int32_t i = 0; i < flag_count; ++i) new_scenery(marker(i));
        reset_queued_game_sounds();
        return ::testing::AssertionSuccess();
    }
    void end_flags()
    {
        if (!flags_started) return;
        flags_started = false;
        // Flags are disposed of before the scenery they were made from, the reverse of the
        // initialization in start_flags.
        dispose_flags_from_old_map();
        dispose_scenery_from_old_map();
    }

    // Places the unit of that marker on the map and returns its index, or NONE if it could not be
    // placed. Tests that ignore the result call it just for the placing; without the call the unit
    // would take no part in a ranking.
    int16_t unit_at(int32_t unit_marker_index) { return place(flag_count + unit_marker_index); }
    // The flag of the i-th flag marker as it stands now (a reset token has a new one).
    static flag_data *flag(int32_t i)
    {
        // The marker keeps the index of its current object, so this follows a token to its
        // replacement after a reset. While a kicked token is owned by a projectile the owner test
        // fails and the result is null.
        const object_data *object = try_and_get_object_data(marker(i)->data_index);
        return object && object->owner == _object_is_flag ? try_and_get_flag_data(object->owner_index) : nullptr;
    }
    struct ranking {
        bool all_flags_scored;
        std::vector<int16_t> counts; // teams 0 and 1
        std::vector<int16_t> sounds;
    };
    // Runs one ranking with the given options, as if the given ticks had passed. The sound queue
    // is emptied first, so the sounds returned come from this ranking alone and in the order
    // queued.
    static ranking rank(uint32_t options, int32_t ticks = 15)
    {
        reset_queued_game_sounds();
        int16_t counts[MAXIMUM_TEAMS_PER_MAP];
        ranking result;
        result.all_flags_scored = count_team_flags(counts, options, ticks);
        result.counts = {counts[0], counts[1]};
        int16_t sounds[8];
        int32_t queued = get_queued_game_sounds(sounds, 8);
        // The count is capped at 8, the size of the buffer, so a larger count could not make the
        // copy read past its end.
        result.sounds.assign(sounds, sounds + std::min(queued, 8));
        return result;
    }

    int32_t flag_count = 0;
    bool flags_started = false;
};

marker_data team_unit(int16_t team, world_distance x, world_distance y, uint32_t flags = 0)
{
    return unit_marker(x, y, 0, team, flags);
}

TEST_F(game_flags_test, flags_are_made_from_their_markers_with_their_team_number_and_kind)
{
    ASSERT_TRUE(start_flags(_game_scoring_capture_the_flag,
        {{BANNER_TAG, 0}, {TOKEN_TAG, 1, NONE, _marker_is_stone_flag}, {BANNER_TAG, NONE, 3}, {BANNER_TAG, NONE, 3},
            {BANNER_TAG, NONE, 9}},
        {}));
    ASSERT_TRUE(flag(0) && flag(1) && flag(2) && flag(3) && flag(4));
    EXPECT_EQ(flag(0)->type, _flag_is_banner);
    EXPECT_EQ(flag(0)->owner_team_index, 0);
    EXPECT_EQ(flag(0)->projectile_type, NONE);
    EXPECT_EQ(flag(1)->type, _flag_is_token);
    EXPECT_EQ(flag(1)->owner_team_index, 1);
    EXPECT_EQ(flag(1)->projectile_type, type_of(TOKEN_PROJECTILE_TAG));
    // The stone flag on the marker is what makes a flag impossible to capture. The token test
    // further down shows what then happens when an enemy reaches it.
    EXPECT_EQ(flag(1)->flags, _flag_cannot_be_captured_flag);
    EXPECT_TRUE(get_object_data(flag(1)->object_index)->flags & _object_is_flag_flag);
    EXPECT_EQ(flag(2)->number, 3);
    // A number the flag bits cannot hold makes an unnumbered flag.
    EXPECT_EQ(flag(4)->number, NONE);
    // The count is of distinct numbers, not of flags: two banners share number 3 and count once.
    // The three unnumbered ones are the two team flags and the banner whose number 9 was refused.
    EXPECT_EQ(get_number_of_numbered_flags(), 1);
    EXPECT_EQ(get_number_of_unnumbered_flags(), 3);
}

TEST_F(game_flags_test, a_flag_of_a_team_without_players_is_not_made_and_its_scenery_goes)
{
    // Team 5 is not in the palette, which knows only teams 0 and 1. The neutral banner belongs to
    // no team, so the rule does not touch it.
    ASSERT_TRUE(start_flags(_game_scoring_capture_the_flag, {{BANNER_TAG, 5}, {BANNER_TAG, NONE}}, {}));
    EXPECT_EQ(marker(0)->data_index, NONE);
    EXPECT_NE(flag(1), nullptr);
    EXPECT_EQ(flag_data_globals.total_count, 1);
}

TEST_F(game_flags_test, two_teams_at_a_neutral_flag_keep_it_neutral_and_count_it_only_when_contested_flags_count)
{
    // The units stand 2000 and 2500 away, both inside 2560, so the flag is contested by two teams.
    ASSERT_TRUE(start_flags(_game_scoring_king_of_the_hill, {{BANNER_TAG, NONE}},
        {team_unit(0, FLAG_X + 2000, FLAG_Y), team_unit(1, FLAG_X, FLAG_Y - 2500)}));
    ASSERT_NE(unit_at(0), NONE);
    ASSERT_NE(unit_at(1), NONE);
    ranking contested = rank(_count_contested_flags_flag);
    EXPECT_EQ(flag(0)->owner_team_index, NONE);
    EXPECT_EQ(contested.counts, (std::vector<int16_t>{1, 1}));
    EXPECT_FALSE(contested.all_flags_scored);
    EXPECT_TRUE(contested.sounds.empty());
    // Neither unit has moved and the flag is still neutral. The only change is the missing option,
    // which takes both teams' counts from 1 to 0.
    ranking plain_count = rank(0);
    EXPECT_EQ(plain_count.counts, (std::vector<int16_t>{0, 0}));
    EXPECT_FALSE(plain_count.all_flags_scored);
}

TEST_F(game_flags_test, only_units_within_the_radius_contest_and_one_team_alone_captures)
{
    // 2560 away is not within; the team-1 unit 2559 away is.
    ASSERT_TRUE(start_flags(_game_scoring_king_of_the_hill, {{BANNER_TAG, NONE}},
        {team_unit(0, FLAG_X + 2560, FLAG_Y), team_unit(1, FLAG_X - 2559, FLAG_Y)}));
    unit_at(0);
    unit_at(1);
    ranking result = rank(_count_contested_flags_flag);
    EXPECT_EQ(flag(0)->owner_team_index, 1);
    EXPECT_EQ(flag(0)->last_owner_team_index, 1);
    EXPECT_EQ(result.counts, (std::vector<int16_t>{0, 1}));
    // The flag was neutral before, so no team loses it and the capture sound is the only one
    // queued.
    EXPECT_EQ(result.sounds, (std::vector<int16_t>{_game_sound_flag_captured}));
    EXPECT_EQ(get_team_data(1)->game_time_at_last_capture, 100);
}

TEST_F(game_flags_test, a_contested_capture_the_flag_flag_returns_to_its_last_owner)
{
    ASSERT_TRUE(start_flags(_game_scoring_capture_the_flag, {{BANNER_TAG, 0}},
        {team_unit(0, FLAG_X + 512, FLAG_Y), team_unit(1, FLAG_X - 512, FLAG_Y)}));
    int16_t defender = unit_at(0), raider = unit_at(1);
    // The option has its effect in the second ranking, when the flag lies neutral with nobody near
    // it. In the first, both teams stand at the flag and it turns neutral all the same.
    const uint32_t options = _return_neutral_flags_to_original_owner_flag;
    ranking contested = rank(options);
    EXPECT_EQ(flag(0)->owner_team_index, NONE);
    EXPECT_EQ(contested.sounds, (std::vector<int16_t>{_game_sound_flag_contested}));
    EXPECT_FALSE(contested.all_flags_scored);
    // With both units gone nobody can claim the flag by presence, so the return to team 0 can only
    // come from the remembered last owner.
    delete_monster(defender, false);
    delete_monster(raider, false);
    ranking left = rank(options);
    EXPECT_EQ(flag(0)->owner_team_index, 0);
    EXPECT_EQ(left.counts, (std::vector<int16_t>{1, 0}));
    // The last owner takes it back without an announcement.
    EXPECT_TRUE(left.sounds.empty());
}

TEST_F(game_flags_test, a_flag_taken_from_the_local_team_is_announced_as_lost)
{
    // Each team-1 unit stands 512 from its own flag. One ranking therefore takes a banner and a
    // token, and shows that each kind has its own sound, queued in the order of the flags.
    ASSERT_TRUE(start_flags(_game_scoring_capture_the_flag, {{BANNER_TAG, 0}, {TOKEN_TAG, 0, NONE, 0, {4096, 4096}}},
        {team_unit(1, FLAG_X + 512, FLAG_Y), team_unit(1, 4096, 4096 + 512)}));
    unit_at(0);
    unit_at(1);
    ranking result = rank(0);
    EXPECT_EQ(flag(0)->owner_team_index, 1);
    EXPECT_EQ(flag(1)->owner_team_index, 1);
    EXPECT_EQ(result.sounds, (std::vector<int16_t>{_game_sound_flag_lost, _game_sound_token_lost}));
}

TEST_F(game_flags_test, a_numbered_flag_is_taken_once_per_team_and_then_turns_neutral)
{
    ASSERT_TRUE(start_flags(_game_scoring_flag_rally, {{BANNER_TAG, NONE, 2}}, {team_unit(0, FLAG_X + 512, FLAG_Y)}));
    unit_at(0);
    ranking first = rank(0);
    EXPECT_EQ(flag(0)->owner_team_index, 0);
    // The captured numbers are kept as bits, one per number: number 2 sets 1 << 2, which is 4. The
    // separate count beside it must rise together with a new bit.
    EXPECT_EQ(get_team_data(0)->numbered_flags_captured_flags, 1u << 2);
    EXPECT_EQ(get_team_data(0)->number_of_numbered_flags_captured, 1);
    EXPECT_EQ(first.sounds, (std::vector<int16_t>{_game_sound_flag_captured}));
    EXPECT_TRUE(first.all_flags_scored);
    // The unit still stands at the flag, but its team already has bit 2. The flag is let go to
    // neutral, and neither the count nor the sound queue changes.
    ranking again = rank(0);
    EXPECT_EQ(flag(0)->owner_team_index, NONE);
    EXPECT_EQ(get_team_data(0)->number_of_numbered_flags_captured, 1);
    EXPECT_TRUE(again.sounds.empty());
}

TEST_F(game_flags_test, a_team_at_a_number_it_has_not_taken_holds_the_end_back)
{
    // Both teams still need number 4 and both stand at it, so neither gets it and the flag stays
    // neutral.
    ASSERT_TRUE(start_flags(_game_scoring_flag_rally, {{BANNER_TAG, NONE, 4}},
        {team_unit(0, FLAG_X + 512, FLAG_Y), team_unit(1, FLAG_X - 512, FLAG_Y)}));
    unit_at(0);
    unit_at(1);
    ranking result = rank(0);
    EXPECT_EQ(flag(0)->owner_team_index, NONE);
    EXPECT_EQ(get_team_data(0)->number_of_numbered_flags_captured, 0);
    EXPECT_FALSE(result.all_flags_scored);
}

TEST_F(game_flags_test, a_token_across_an_enemy_goal_scores_and_returns_to_its_marker)
{
    struct row {
        int16_t owner;
        int16_t sound;
    };
    // Each row starts a new map, so the second does not see the first one's goal or score. The
    // sounds are from the local side, team 0: its own token scoring is a point won, team 1's a
    // point lost.
    for (row r : {row{0, _game_sound_point_won}, row{1, _game_sound_point_lost}}) {
        const int16_t enemy = int16_t(1 - r.owner);
        ASSERT_TRUE(start_flags(_game_scoring_balls_on_parade, {{TOKEN_TAG, r.owner}}, {}));
        const int16_t old_object = flag(0)->object_index;
        // The line runs north along x = FLAG_X - 1024: the token, east of it, is on its negative side.
        const world_point2d line[2] = {{FLAG_X - 1024, 0}, {FLAG_X - 1024, 16384}};
        new_goal(enemy, 2, line);
        const int16_t score = get_team_data(r.owner)->score;
        // Copied by value, because the ranking replaces the flag and the tables afterwards are
        // compared with those from before it.
        const flag_globals before = *get_flag_globals();
        ranking result = rank(_score_goals_flag);
        EXPECT_EQ(get_team_data(r.owner)->score, score + 1) << r.owner;
        EXPECT_EQ(result.sounds, (std::vector<int16_t>{r.sound})) << r.owner;
        // The old object outlives the reset under a new owner, so its index is still valid here,
        // and the new flag must have a different object.
        EXPECT_EQ(get_object_data(old_object)->owner, _object_is_special_projectile) << "fading out";
        ASSERT_NE(flag(0), nullptr);
        EXPECT_NE(flag(0)->object_index, old_object);
        EXPECT_EQ(get_object_data(flag(0)->object_index)->location.position.x, FLAG_X);
        EXPECT_EQ(flag(0)->owner_team_index, r.owner);
        // The new flag takes the tables the map made, not new ones.
        EXPECT_NE(before.neutral_color_table_index, NONE);
        EXPECT_EQ(get_flag_globals()->neutral_color_table_index, before.neutral_color_table_index);
        EXPECT_EQ(get_flag_globals()->team_color_table_indexes[r.owner], before.team_color_table_indexes[r.owner]);
    }
}

TEST_F(game_flags_test, a_token_short_of_the_goal_or_at_its_own_scores_nothing)
{
    ASSERT_TRUE(start_flags(_game_scoring_balls_on_parade, {{TOKEN_TAG, 0}}, {}));
    // The same line as beyond with its ends swapped, so it runs south and the token at FLAG_X
    // falls on its other side. The token thus fails team 1's goal by side, and team 0's goal by
    // ownership.
    const world_point2d facing_away[2] = {{FLAG_X - 1024, 16384}, {FLAG_X - 1024, 0}};
    const world_point2d beyond[2] = {{FLAG_X - 1024, 0}, {FLAG_X - 1024, 16384}};
    new_goal(1, 2, facing_away);
    new_goal(0, 2, beyond);
    new_goal(2, 1, beyond); // too few vertices: no goal
    const int16_t object_index = flag(0)->object_index;
    ranking result = rank(_score_goals_flag);
    EXPECT_EQ(get_team_data(0)->score, 0);
    EXPECT_TRUE(result.sounds.empty());
    // A token that scores is replaced by a new object, so an unchanged index shows that it was not
    // reset either.
    EXPECT_EQ(flag(0)->object_index, object_index);
    EXPECT_FALSE(get_flag_globals()->goals[2].flags & _goal_is_valid_flag);
}

TEST_F(game_flags_test, a_token_that_cannot_be_captured_goes_back_to_its_marker_when_an_enemy_takes_it)
{
    ASSERT_TRUE(start_flags(_game_scoring_capture_the_flag, {{TOKEN_TAG, 0, NONE, _marker_is_stone_flag}},
        {team_unit(1, FLAG_X + 512, FLAG_Y)}));
    unit_at(0);
    const int16_t old_object = flag(0)->object_index;
    // The enemy 512 away would capture an ordinary token. This one is replaced by a new object,
    // stays with team 0, and nothing is announced.
    ranking result = rank(0);
    ASSERT_NE(flag(0), nullptr);
    EXPECT_NE(flag(0)->object_index, old_object);
    EXPECT_EQ(flag(0)->owner_team_index, 0);
    EXPECT_TRUE(result.sounds.empty());
}

TEST_F(game_flags_test, a_kicked_token_coming_to_rest_is_its_flags_again)
{
    // The kicker stands 200 west of the token, so a kick away from it must give a positive i
    // velocity.
    ASSERT_TRUE(start_flags(_game_scoring_balls_on_parade, {{TOKEN_TAG, 0}, {BANNER_TAG, 1, NONE, 0, {4096, 4096}}},
        {team_unit(0, FLAG_X - 200, FLAG_Y)}));
    const int16_t kicker = unit_at(0);
    // While the flag owns the object, owner_index is the flag's index; once kicked, it is the
    // projectile's. The flag's index is saved now to prove later that the same flag took the token
    // back.
    const int16_t token = flag(0)->object_index, token_flag = get_object_data(token)->owner_index;
    // Banners are not kicked: the call returns false at a speed of 64, whereas a token bumped at
    // speed 0 returns true without leaving its flag. The result alone therefore does not say that
    // a kick took place.
    EXPECT_FALSE(monster_bumped_flag(kicker, flag(1)->object_index, 64));
    // Too weak a bump to throw it leaves the token lying as the flag's.
    EXPECT_TRUE(monster_bumped_flag(kicker, token, 0));
    EXPECT_EQ(get_object_data(token)->owner, _object_is_flag);
    ASSERT_TRUE(monster_bumped_flag(kicker, token, 64));
    ASSERT_EQ(get_object_data(token)->owner, _object_is_projectile);
    EXPECT_GT(get_object_data(token)->location.velocity.i, 0) << "kicked away from the unit";
    // Coming to rest puts the projectile to sleep.
    sleep_projectile(get_object_data(token)->owner_index);
    const object_data *object = get_object_data(token);
    EXPECT_EQ(object->owner, _object_is_flag);
    EXPECT_EQ(object->owner_index, token_flag);
    EXPECT_TRUE(object->flags & _object_is_solid_flag);
    EXPECT_TRUE(object->flags & _object_at_rest_flag);
}

TEST_F(game_flags_test, a_flag_is_securely_held_from_180_ticks)
{
    struct row {
        int32_t ticks;
        bool all_flags_scored;
    };
    for (row r : {row{179, false}, row{180, true}}) {
        ASSERT_TRUE(start_flags(_game_scoring_king_of_the_hill, {{BANNER_TAG, 0}}, {}));
        EXPECT_EQ(rank(_use_minimum_time_of_possession_flag, r.ticks).all_flags_scored, r.all_flags_scored) << r.ticks;
    }
    // A capture starts the time again.
    ASSERT_TRUE(start_flags(_game_scoring_king_of_the_hill, {{BANNER_TAG, 1}}, {team_unit(0, FLAG_X, FLAG_Y + 512)}));
    unit_at(0);
    // 500 ticks would be well over the 180 needed, but the capture happens in this same ranking,
    // so none of them count for the new owner.
    EXPECT_FALSE(rank(_use_minimum_time_of_possession_flag, 500).all_flags_scored);
    EXPECT_EQ(flag(0)->time_of_possession, 0);
}

TEST_F(game_flags_test, a_netgame_target_at_its_teams_flag_is_delivered_in_cattle_drive)
{
    ASSERT_TRUE(start_flags(_game_scoring_cattle_drive, {{BANNER_TAG, 0}},
        {team_unit(0, FLAG_X + 512, FLAG_Y, _marker_is_netgame_target_flag),
            team_unit(1, FLAG_X - 512, FLAG_Y, _marker_is_netgame_target_flag),
            team_unit(0, FLAG_X + 3000, FLAG_Y + 3000, _marker_is_netgame_target_flag),
            // Delivery looks at the cells, not the distance: the rows scanned reach one past the radius, the
            // columns do not.
            team_unit(0, FLAG_X, FLAG_Y + 2048 + 100, _marker_is_netgame_target_flag),
            team_unit(0, FLAG_X + 2048 + 100, FLAG_Y, _marker_is_netgame_target_flag)}));
    const int16_t delivered = unit_at(0), enemy = unit_at(1), far = unit_at(2), north = unit_at(3), east = unit_at(4);
    // Read before the ranking, since the delivered unit no longer exists after it and its type is
    // needed to look up the statistics.
    const int16_t unit_type = unit(delivered)->unit_type;
    const int32_t count = get_unit_statistics(unit_type)->current_count;
    rank(_score_goals_flag);
    EXPECT_EQ(unit(delivered), nullptr);
    EXPECT_NE(unit(enemy), nullptr);
    EXPECT_NE(unit(far), nullptr);
    EXPECT_EQ(unit(north), nullptr);
    EXPECT_NE(unit(east), nullptr);
    // Two points for two deliveries, the unit beside the flag and the one to the north. The
    // statistics must fall by the same two, so a delivered unit is not left in the current count.
    EXPECT_EQ(get_team_data(0)->score, 2);
    EXPECT_EQ(get_team_data(1)->score, 0);
    EXPECT_EQ(get_unit_statistics(unit_type)->current_count, count - 2);
}

} // namespace
} // namespace vesk::test
