// monster_update_test.cpp: the unit tick: the staggered scan and its celebrations, the entrance effect after the
// pregame, the target check, stops, the attack and artifact timers, confusion and its wander, mana, a unit ended by
// its own action, and units given a spot to attack.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/projectile_writer.h"
#include "content/unit_writer.h"
#include "game/game.h"
#include "support/log_capture.h"
#include "support/units_fixture.h"
#include "units/artifact_definitions.h"
#include "units/monster_actions.h"
#include "units/monster_update.h"
#include "units/monsters.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {
namespace {

// The group built from this tag has the puff as its single part, so playing an entrance once adds
// exactly one live projectile, which the entrance test counts.
constexpr tag ENTRANCE_GROUP = make_tag("tueg");
constexpr tag ENTRANCE_PUFF = make_tag("tuep");
constexpr tag MELEE_BLOW = make_tag("tumb");
constexpr tag THROWN_ROCK = make_tag("tutr");
constexpr tag TIMED_ARTIFACT = make_tag("tuta");

// The demo soldier's looping walk: four frames of three ticks, so no action sees its pass end on the first tick.
constexpr int16_t WALK = 0;

// The cell size is 512, so 64 cells span 32768 and the middle is 16384, on the corner shared by
// four cells and not at a cell centre.
constexpr world_distance MIDDLE = 16384; // the middle of the 64 x 64 cell map

// Each test starts a small world with start_tick, writes the fields it is about straight into the
// unit, its body or its kind, runs a tick and reads the same fields back. Tests that loop over
// rows mostly start the world afresh for each row, so that no flag or timer carries over from the
// row before.
class monster_update_test : public test::units_fixture {
protected:
    // The count of visibility swaps lives outside the fixture, so it is cleared on both sides of a
    // test. Otherwise swaps made by one test's ticks would show up in the next one's count.
    void SetUp() override
    {
        units_fixture::SetUp();
        reset_visibility_swaps_by_scan();
    }
    // The order mirrors SetUp: the counter is cleared first, while the world the base class is
    // about to take down still stands.
    void TearDown() override
    {
        reset_visibility_swaps_by_scan();
        units_fixture::TearDown();
    }

    // Idle, moving and celebrating all play the same looping walk, so a test may put a unit into
    // any of these actions without its first tick also being the end of an animation.
    static monster_definition tick_kind()
    {
        monster_definition kind = plain_kind();
        kind.sequence_indexes[_monster_sequence_idle] = WALK;
        kind.sequence_indexes[_monster_sequence_moving] = WALK;
        kind.sequence_indexes[_monster_sequence_celebration] = WALK;
        return kind;
    }

    // Count units of team 0 on a grid a cell apart (the first at the given point), in slots 0 .. count - 1; play
    // has begun and no unit is due for the scan at game time 1.
    ::testing::AssertionResult start_tick(int32_t version, int32_t count = 1, world_point2d first = {MIDDLE, MIDDLE})
    {
        // The blow differs from a plain projectile only by its melee flag. That is the one
        // difference the confusion test relies on to tell an attack that strikes from one that
        // throws.
        projectile_definition melee = plain();
        melee.flags = _projectile_is_melee_attack_flag;
        artifact_definition artifact = *get_default_artifact_definition();
        artifact.flags = _artifact_has_timed_expiry_flag;
        artifact.collection_tag = DEMO_UNIT_COLLECTION_TAG;
        artifact.sequence_indexes[_artifact_sequence_inventory] = NONE;
        artifact.monster_restriction_tag = tag(NONE);
        artifact.override_tag = tag(NONE);
        artifact.special_ability_string_list_tag = 0;
        artifact.override_attack = *get_default_monster_attack_definition();
        projectile_definition rock = plain(); // the artifact loads as what a rock lying about would be
        rock.artifact_tag = TIMED_ARTIFACT;
        // Both projectiles, the entrance group and the artifact are loaded for every test, though
        // most use none of them. The group refers to the puff and the rock to the artifact by tag,
        // so the tags used here must match those the definitions name.
        std::vector<content_tag> tags = {make_projectile_tag(ENTRANCE_PUFF, "entrance puff", plain()),
            make_projectile_group_tag(ENTRANCE_GROUP, "entrance",
                make_projectile_group({test::make_projectile_group_part_for(ENTRANCE_PUFF)})),
            make_projectile_tag(MELEE_BLOW, "blow", melee), make_projectile_tag(THROWN_ROCK, "rock", rock),
            make_artifact_tag(TIMED_ARTIFACT, "timed artifact", artifact)};
        std::vector<marker_data> markers;
        // Rows are 24 units wide: unit 69 stands in column 69 % 24 = 21 of row 69 / 24 = 2. From
        // the default point the last column lies at 16384 + 23 * 512 = 28160, still inside the
        // 32768 wide map.
        for (int32_t i = 0; i < count; ++i)
            markers.push_back(test::unit_marker(first.x + (i % 24) * WORLD_ONE, first.y + (i / 24) * WORLD_ONE));
        auto started = start_units(version, {tick_kind()}, {{0, 0}, {0, 1}}, markers, tags);
        if (!started) return started;
        game_.time_state = _game_time_no_countdown;
        // At game time 1 the scan begins at slot 1, so slot 0, the unit most tests look at, is
        // left out of it. Tests that want it scanned set the time to a multiple of 64. With no
        // winning team there is no celebration until a test names a winner.
        game_.game_time = 1;
        game_.winning_team_index = NONE;
        for (int32_t i = 0; i < count; ++i) {
            // The tests address units by slot number and expect unit i in slot i, so any other
            // placement fails the start rather than letting a test examine the wrong unit.
            if (place(i) != int16_t(i)) return ::testing::AssertionFailure() << "unit " << i << " is not in its slot";
        }
        return ::testing::AssertionSuccess();
    }
    // This gives the loaded definition itself and not a copy, so a change made through it after
    // start_tick is what the following ticks work with. A change made before a start would not
    // reach the definition that the start loads.
    static monster_definition *kind() { return get_monster_definition(kind_type(0)); }
    static int32_t live_projectiles()
    {
        // A count of NONE is read as no projectiles at all, and total_count is left out of account
        // in that case.
        return projectile_data_globals.count == NONE ? 0 : projectile_data_globals.total_count;
    }
    // The index counts from 0: it asks for index + 1 draws and takes the last, so 0 is the first
    // draw after seeding with the given seed and 2 is the third.
    static uint16_t draw_from(uint32_t seed, int index) { return test::upcoming_draws(seed, index + 1)[size_t(index)]; }
    // A seed whose next draw satisfies the test.
    template <typename predicate> static uint32_t seed_whose_draw(predicate accept)
    {
        // The search tries seeds in rising order, so the same test picks the same seed on each
        // run. It is bounded, so a condition no draw can meet ends in a reported failure and not
        // an endless loop; ADD_FAILURE is used because the ASSERT macros cannot return a value.
        for (uint32_t seed = 1; seed < 200000; ++seed) {
            if (accept(draw_from(seed, 0))) return seed;
        }
        ADD_FAILURE() << "no seed found";
        return 1;
    }
};

// The scan leaves a trace the test can read: it clears the chosen-to-take-damage flag on the
// bodies it handles. The test sets that flag on all 140 bodies, runs one tick and collects the
// slots where it is gone.
TEST_F(monster_update_test, the_scan_visits_every_64th_slot_from_game_time_mod_64_and_publishes_the_picture_at_slot_0)
{
    // 140 units; the one in slot 69 has left the mesh, so it is painted but not otherwise scanned.
    ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180, 140, {1024, 1024}));
    unit(69)->flags |= _monster_has_left_the_mesh_flag;
    struct row {
        int32_t game_time;
        std::vector<int16_t> scanned;
        int32_t swaps;
    };
    // 64 * 7 + 5 leaves 5 when divided by 64, so slots 5, 69 and 133 are due, and 69 is missing
    // from the list because that unit has left the mesh. From 12 the slots are 12 and 76, as 140
    // is one past the last unit. Only a scan that starts at slot 0 counts a swap.
    const row rows[] = {
        {64 * 7 + 5, {5, 133}, 0},
        {64 * 7, {0, 64, 128}, 1},
        {64 * 7 + 63, {63, 127}, 0},
        {64 * 7 + 12, {12, 76}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.game_time);
        // The flags are set again for each row, since the tick of the row before has cleared some
        // of them.
        for (int16_t slot = 0; slot < 140; ++slot) body_of(slot)->flags |= _object_was_chosen_to_take_damage_flag;
        reset_visibility_swaps_by_scan();
        game_.game_time = r.game_time;
        update_monsters();
        std::vector<int16_t> scanned;
        for (int16_t slot = 0; slot < 140; ++slot) {
            if (!(body_of(slot)->flags & _object_was_chosen_to_take_damage_flag)) scanned.push_back(slot);
        }
        EXPECT_EQ(scanned, r.scanned);
        EXPECT_EQ(get_visibility_swaps_by_scan(), r.swaps);
    }
    // The oldest versions' tick scans the same way.
    reset_visibility_swaps_by_scan();
    // 576 and, further down, 640 are multiples of 64, so slot 0 is due both times. The two
    // expectations therefore differ only by whether a unit is there to be visited.
    game_.game_time = 64 * 9;
    update_monsters_13();
    EXPECT_EQ(get_visibility_swaps_by_scan(), 1);
    // With no unit left there is no slot 0 to visit, so nothing is published.
    for (int16_t slot = 0; slot < 140; ++slot) delete_monster(slot, false);
    reset_visibility_swaps_by_scan();
    game_.game_time = 64 * 10;
    update_monsters();
    EXPECT_EQ(get_visibility_swaps_by_scan(), 0);
}

// A scanned unit celebrates if its team has won, it is in one of the free actions, it is not
// ambient life and it has not celebrated before. The number of repeats ends up in
// action_permutation, and the rows pin both ends of its range, 30 and 49.
TEST_F(monster_update_test, winners_that_are_free_to_celebrate_do_so_thirty_to_forty_nine_times_when_scanned)
{
    struct row {
        const char *what;
        int8_t team;
        int8_t action;
        uint32_t flags;
        int16_t monster_class;
        bool low_draw;
        int8_t permutation; // NONE: no celebration
    };
    const row rows[] = {
        {"idle, lowest draws", 0, _monster_action_idle, 0, _monster_class_melee, true, 30},
        {"idle, highest draws", 0, _monster_action_idle, 0, _monster_class_melee, false, 49},
        {"moving", 0, _monster_action_moving, 0, _monster_class_melee, true, 30},
        {"turning", 0, _monster_action_turning, 0, _monster_class_melee, false, 49},
        {"holding for attack", 0, _monster_action_holding_for_attack, 0, _monster_class_melee, true, 30},
        {"blocking", 0, _monster_action_blocking, 0, _monster_class_melee, true, NONE},
        {"losing team", 1, _monster_action_idle, 0, _monster_class_melee, true, NONE},
        {"ambient life", 0, _monster_action_idle, 0, _monster_class_ambient_life, true, NONE},
        {"celebrated already", 0, _monster_action_idle, _monster_has_celebrated_flag, _monster_class_melee, true, NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180));
        kind()->monster_class = r.monster_class;
        monster_data *monster = unit(0);
        monster->owner_team_index = r.team;
        monster->action = r.action;
        // The starting value 5 lies outside 30 to 49, so a permutation in that range must have
        // been written by this tick.
        monster->action_permutation = 5;
        monster->flags |= r.flags;
        game_.winning_team_index = 0;
        // 192 is a multiple of 64, so slot 0 is scanned in this very tick; at another time no row
        // would celebrate and the rows expecting NONE would pass for the wrong reason.
        game_.game_time = 64 * 3;
        // There are twenty possible counts, so each takes about a twentieth of the 65536 values of
        // a draw, some 3277 of them. A draw below 3277 gives the lowest count, and one from 62259
        // up falls into the highest twentieth. Only the next draw is steered; later ones fall as
        // they may.
        set_random_seed(seed_whose_draw([&](uint16_t d) { return r.low_draw ? d < 3277 : d >= 62259; }));
        update_monsters();
        if (r.permutation == NONE) {
            EXPECT_NE(monster->action, _monster_action_celebrating);
        } else {
            EXPECT_EQ(monster->action, _monster_action_celebrating);
            EXPECT_EQ(monster->action_permutation, r.permutation);
        }
    }
}

TEST_F(monster_update_test, a_scanned_walker_without_a_target_faces_where_its_path_leads_unless_it_keeps_a_final_yaw)
{
    // Without a path the way leads to where the unit stands: from 1710 that turns it nowhere.
    struct row {
        const char *what;
        int32_t version;
        uint32_t flags;
        int16_t target;
        bool turns;
    };
    // After 1300 a final facing keeps the scan from turning the unit, but only while it has no
    // other unit as target: target 1 lets it turn, while slot 0 is the unit itself and counts as
    // no target. At 1300 the final facing holds nothing back.
    const row rows[] = {
        {"1709", GAMEPLAY_VERSION_171_BETA, 0, NONE, true},
        {"1710, standing on its destination", GAMEPLAY_VERSION_171_BETA + 1, 0, NONE, false},
        {"a final facing", GAMEPLAY_VERSION_171_BETA, _monster_has_final_desired_yaw_flag, NONE, false},
        {"a final facing and a target unit", GAMEPLAY_VERSION_171_BETA,
            _monster_has_final_desired_yaw_flag | _monster_has_valid_target_index_flag, 1, true},
        {"a final facing and itself as target", GAMEPLAY_VERSION_171_BETA,
            _monster_has_final_desired_yaw_flag | _monster_has_valid_target_index_flag, 0, false},
        {"a final facing at 1300", GAMEPLAY_VERSION_130, _monster_has_final_desired_yaw_flag, NONE, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_tick(r.version, 2));
        monster_data *monster = unit(0);
        monster->action = _monster_action_moving;
        monster->flags |= r.flags;
        monster->target_monster_index = r.target;
        // 1234 and 999 are markers. The yaw shows whether the scan turned the unit, and the
        // segment length must drop to 0 in all rows, which proves that the path was worked out
        // again even where the yaw stays as it was.
        monster->desired_yaw = 1234;
        monster->path_segment_length = 999;
        // 128 is a multiple of 64, so the scan starts at slot 0 and reaches the walker; its
        // companion in slot 1 is not due.
        game_.game_time = 64 * 2;
        update_monsters();
        EXPECT_EQ(monster->path_segment_length, 0);
        EXPECT_EQ(monster->path_destination.x, body_of(0)->location.position.x);
        EXPECT_EQ(monster->desired_yaw != 1234, r.turns);
    }
}

// The request is a flag on the unit that waits through the pregame and is used up by the first
// later tick, so the effect plays once however many ticks follow. A countdown already counts as
// being past the pregame.
TEST_F(monster_update_test, an_entrance_flagged_in_the_pregame_plays_on_the_first_tick_after_it)
{
    ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180));
    kind()->entrance_projectile_group_type = test::projectile_fixture::group_of(ENTRANCE_GROUP);
    // Stopping here tells a group that failed to load from an entrance that failed to play; with
    // NONE the flag would be cleared and nothing spawned.
    ASSERT_NE(kind()->entrance_projectile_group_type, NONE);
    monster_data *monster = unit(0);
    monster->extra_flags |= _monster_should_spawn_entrance_proj_group_extra_flag;
    // The expectations are relative to this count, so projectiles that might already exist after
    // the start do not matter.
    const int32_t before = live_projectiles();

    game_.time_state = _game_time_pregame;
    for (int tick = 0; tick < 3; ++tick) update_monsters();
    EXPECT_TRUE(monster->extra_flags & _monster_should_spawn_entrance_proj_group_extra_flag);
    EXPECT_EQ(live_projectiles(), before);

    game_.time_state = _game_time_countdown;
    update_monsters();
    EXPECT_FALSE(monster->extra_flags & _monster_should_spawn_entrance_proj_group_extra_flag);
    EXPECT_EQ(live_projectiles(), before + 1);
    update_monsters();
    EXPECT_EQ(live_projectiles(), before + 1) << "the entrance plays once";

    // Without a group the flag is only cleared; the oldest versions' tick leaves it alone.
    kind()->entrance_projectile_group_type = NONE;
    // The flag is set by hand a second time because the tick above has used it up. The older tick
    // runs first: as it leaves the flag standing, the newer one still has something to clear.
    monster->extra_flags |= _monster_should_spawn_entrance_proj_group_extra_flag;
    update_monsters_13();
    EXPECT_TRUE(monster->extra_flags & _monster_should_spawn_entrance_proj_group_extra_flag);
    update_monsters();
    EXPECT_FALSE(monster->extra_flags & _monster_should_spawn_entrance_proj_group_extra_flag);
    EXPECT_EQ(live_projectiles(), before + 1);
}

TEST_F(monster_update_test, without_a_target_unit_the_target_flag_stands_only_for_a_target_spot_from_1691)
{
    struct row {
        int32_t version;
        uint32_t location_flag;
        bool keeps_valid_target;
    };
    // The claim to a target unit is dropped in all four rows. The general target flag is what
    // differs: up to 1690 it stays regardless, and from 1691 it goes unless a target location
    // backs it.
    const row rows[] = {
        {GAMEPLAY_VERSION_170_BETA, 0, true},
        {GAMEPLAY_VERSION_170_BETA, _monster_has_valid_target_location_flag, true},
        {GAMEPLAY_VERSION_170_BETA + 1, 0, false},
        {GAMEPLAY_VERSION_170_BETA + 1, _monster_has_valid_target_location_flag, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " location " << r.location_flag);
        ASSERT_TRUE(start_tick(r.version));
        monster_data *monster = unit(0);
        // The index says there is no target while the flags set next say there is one. The tick
        // has to resolve this contradiction.
        monster->target_monster_index = NONE;
        monster->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag | r.location_flag;
        // Taking damage, whose procedure decides nothing about the target in its first tick.
        monster->action = _monster_action_taking_damage;
        update_monsters();
        EXPECT_FALSE(monster->flags & _monster_has_valid_target_index_flag);
        EXPECT_EQ(bool(monster->flags & _monster_has_valid_target_flag), r.keeps_valid_target);
    }
}

TEST_F(monster_update_test, a_stop_leaves_the_unit_idle_without_waypoints_unless_it_is_busy_attacking)
{
    struct row {
        const char *what;
        int8_t action;
        uint32_t flags;
        bool stops;
    };
    // A stop takes the special ability flag and the final facing with it. While the unit is
    // attacking or taking damage the request is not lost: its flag and both waypoints are still
    // there after the tick, so a later tick can act on it.
    const row rows[] = {
        {"moving", _monster_action_moving, 0, true},
        // No reflexive special ability is known, so the unit forgets it would use one.
        {"about to use its special ability", _monster_action_holding_for_attack, _monster_will_use_special_ability_flag,
            true},
        {"attacking", _monster_action_attacking, 0, false},
        {"taking damage", _monster_action_taking_damage, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180));
        monster_data *monster = unit(0);
        monster->action = r.action;
        monster->waypoint_count = 2;
        monster->flags |= _monster_needs_to_stop_flag | _monster_has_final_desired_yaw_flag | r.flags;
        update_monsters();
        if (r.stops) {
            EXPECT_EQ(monster->action, _monster_action_idle);
            EXPECT_EQ(monster->waypoint_count, 0);
            EXPECT_FALSE(monster->flags
                & (_monster_needs_to_stop_flag | _monster_has_final_desired_yaw_flag
                    | _monster_will_use_special_ability_flag | _monster_is_using_special_ability_flag));
        } else {
            EXPECT_EQ(monster->waypoint_count, 2);
            EXPECT_TRUE(monster->flags & _monster_needs_to_stop_flag);
        }
    }
}

// The timer loses one per tick and rests at -1, so 0 still counts down once more: 0 becomes -1 and
// -1 stays -1. While the unit is aiming, attacking or picking something up the value is frozen.
TEST_F(monster_update_test, the_attack_timer_counts_down_to_minus_one_except_while_aiming_attacking_or_picking_up)
{
    struct row {
        int8_t action;
        int16_t before, after;
    };
    const row rows[] = {
        {_monster_action_idle, 5, 4},
        {_monster_action_idle, 0, -1},
        {_monster_action_idle, -1, -1},
        {_monster_action_blocking, 5, 4},
        {_monster_action_aiming_attack, 5, 5},
        {_monster_action_attacking, 5, 5},
        {_monster_action_picking_up, 5, 5},
    };
    // One world serves all rows here, so each row must write the action, the permutation and the
    // timer anew; the tick before may have changed them.
    ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180));
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "action " << int(r.action) << " from " << r.before);
        monster_data *monster = unit(0);
        monster->action = r.action;
        monster->action_permutation = 100;
        monster->attack_timer = r.before;
        update_monsters();
        EXPECT_EQ(monster->attack_timer, r.after);
    }
}

TEST_F(monster_update_test, a_timed_artifact_shows_its_whole_seconds_left_and_never_zero_from_1511)
{
    struct row {
        const char *what;
        int32_t version;
        int8_t action;
        uint32_t ticks_before;
        int16_t expiry_before;
        uint32_t ticks_after;
        int16_t expiry_after;
        bool dirty;
    };
    // The figures fit thirty ticks to a second, rounded down after the tick has been taken off: 46
    // - 1 = 45 ticks show 1, and 61 ticks, held while picking up, show 2. 20 ticks would show 0,
    // which from 1511 is raised to 1. When the timer reaches 0 the old figure stays on the object
    // and no redraw is asked for.
    const row rows[] = {
        {"45 ticks", GAMEPLAY_VERSION_180, _monster_action_idle, 46, 0, 45, 1, true},
        {"45 ticks, shown already", GAMEPLAY_VERSION_180, _monster_action_idle, 46, 1, 45, 1, false},
        {"20 ticks at 1510", GAMEPLAY_VERSION_151, _monster_action_idle, 21, 1, 20, 0, true},
        // The second shown differs from the 0 it stands for, so the display is redrawn all the same.
        {"20 ticks at 1511", GAMEPLAY_VERSION_151 + 1, _monster_action_idle, 21, 1, 20, 1, true},
        {"attacking", GAMEPLAY_VERSION_180, _monster_action_attacking, 46, 0, 46, 1, true},
        {"picking up", GAMEPLAY_VERSION_180, _monster_action_picking_up, 61, 5, 61, 2, true},
        {"the oldest versions have no timed artifacts", GAMEPLAY_VERSION_130, _monster_action_idle, 46, 7, 46, 7,
            false},
        {"run out", GAMEPLAY_VERSION_180, _monster_action_idle, 1, 5, 0, 5, false},
        {"out already", GAMEPLAY_VERSION_180, _monster_action_idle, 0, 5, 0, 5, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_tick(r.version));
        int16_t artifact = try_definition_tag_to_index(&artifact_definitions, TIMED_ARTIFACT, true, false);
        // Without the artifact's index the timer rows would be testing a unit that carries
        // nothing, so the test stops here if the definition was not loaded.
        ASSERT_NE(artifact, NONE);
        int16_t carried = make_object(MIDDLE, MIDDLE + WORLD_ONE, 0);
        ASSERT_NE(carried, NONE);
        get_object_data(carried)->expiry = r.expiry_before;
        monster_data *monster = unit(0);
        monster->artifact_index = artifact;
        monster->carrying_object_index = carried;
        monster->artifact_timer = r.ticks_before;
        monster->action = r.action;
        // Creating and placing the unit may have marked parts of its display already, so the marks
        // are cleared just before the tick and a set items flag can then only come from it.
        monster->display_dirty_flags = 0;
        // 1300 and older rules are driven through their own tick function, as with the mana rows
        // further down; the start only sets the version and does not choose the function.
        if (r.version <= GAMEPLAY_VERSION_130) {
            update_monsters_13();
        } else {
            update_monsters();
        }
        EXPECT_EQ(monster->artifact_timer, r.ticks_after);
        EXPECT_EQ(get_object_data(carried)->expiry, r.expiry_after);
        EXPECT_EQ(bool(monster->display_dirty_flags & _monster_items_dirty_flag), r.dirty);
    }
    // Without an object in hand the timer still runs but nothing is shown.
    ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180));
    // The start of a new world makes the earlier unit pointer useless for this part, so the unit
    // is fetched again.
    monster_data *monster = unit(0);
    monster->artifact_index = try_definition_tag_to_index(&artifact_definitions, TIMED_ARTIFACT, true, false);
    monster->artifact_timer = 46;
    monster->display_dirty_flags = 0;
    update_monsters();
    EXPECT_EQ(monster->artifact_timer, 45u);
    EXPECT_EQ(monster->display_dirty_flags & _monster_items_dirty_flag, 0);
}

TEST_F(monster_update_test, confusion_ends_when_its_timer_runs_out_and_from_1501_an_incapacitated_unit_stays_so)
{
    struct row {
        int32_t version;
        int16_t timer;
        bool ends;
        bool keeps_paralysis;
        bool keeps_ignoring_commands;
    };
    // The timer drops by one first and the confusion ends once it is at or below 0: 1 becomes 0
    // and ends, 0 becomes -1 and ends, 2 becomes 1 and goes on. When it ends, 1500 also frees the
    // unit from its paralysis, 1501 and later leave it paralyzed, and from 1512 such a unit goes
    // on ignoring commands too.
    const row rows[] = {
        {GAMEPLAY_VERSION_150, 1, true, false, false},
        {GAMEPLAY_VERSION_150 + 1, 1, true, true, false},
        {GAMEPLAY_VERSION_151, 0, true, true, false},
        {GAMEPLAY_VERSION_151 + 1, 1, true, true, true},
        {GAMEPLAY_VERSION_180, 2, false, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " timer " << r.timer);
        ASSERT_TRUE(start_tick(r.version));
        monster_data *monster = unit(0);
        monster->action = _monster_action_paralyzed;
        monster->action_permutation = _monster_action_permutation_paralyzed;
        monster->attack_timer = 100;
        monster->confusion_timer = r.timer;
        monster->local_projectile_group_index = 5; // no such group: turning it off finds nothing
        monster->extra_flags |= _monster_is_confused_extra_flag | _monster_does_not_autotarget_extra_flag;
        monster->flags |= _monster_ignores_user_commands_flag;
        update_monsters();
        EXPECT_EQ(bool(monster->extra_flags & _monster_is_confused_extra_flag), !r.ends);
        EXPECT_EQ(bool(monster->extra_flags & _monster_does_not_autotarget_extra_flag), !r.ends);
        EXPECT_EQ(bool(monster->flags & _monster_ignores_user_commands_flag), r.keeps_ignoring_commands);
        EXPECT_EQ(monster->action == _monster_action_paralyzed, r.keeps_paralysis);
        EXPECT_EQ(monster->confusion_timer, r.timer - 1);
        // Ending the confusion also lets go of the projectile group: the index becomes NONE even
        // though no such group was found. While the confusion lasts the index is left alone.
        EXPECT_EQ(monster->local_projectile_group_index, r.ends ? int16_t(NONE) : int16_t(5));
    }
}

// Three draws are used in a fixed order: the parity of the first decides between striking and
// walking, the second is the direction, and for a walk the third is the final facing. A strike
// needs both an odd draw and a melee attack; in the other three cases the unit walks.
TEST_F(monster_update_test, an_idle_confused_unit_forgets_its_target_and_walks_or_strikes_at_a_point_512_away)
{
    struct row {
        const char *what;
        bool melee_attack;
        bool odd_first_draw;
        bool strikes;
    };
    const row rows[] = {
        {"melee, odd draw", true, true, true},
        {"melee, even draw", true, false, false},
        {"missile, odd draw", false, true, false},
        {"missile, even draw", false, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180, 2));
        // The melee attack is the second: the walk goes through the attacks past one that throws.
        monster_definition *definition = kind();
        // In the missile rows both attacks throw the rock, so the number of attacks is the same in
        // all rows and only the kind of the second one differs.
        definition->number_of_attacks = 2;
        definition->attacks[0].projectile_type = test::projectile_fixture::type_of(THROWN_ROCK);
        definition->attacks[1].projectile_type = test::projectile_fixture::type_of(
            r.melee_attack ? MELEE_BLOW : THROWN_ROCK);
        monster_data *monster = unit(0);
        monster->extra_flags |= _monster_is_confused_extra_flag;
        monster->confusion_timer = 100;
        monster->target_monster_index = 1;
        monster->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        const uint32_t seed = seed_whose_draw([&](uint16_t d) { return bool(d & 1) == r.odd_first_draw; });
        // The seed is set directly before the tick, after all the setup, so that nothing but the
        // tick itself takes draws from it.
        set_random_seed(seed);
        update_monsters();

        const world_point3d &here = body_of(0)->location.position;
        const angle direction = draw_from(seed, 1);
        // The tables are scaled so that 1 is 16384, and shifting right by 5 turns that into 512,
        // one cell. The shift drops the fraction in x and y separately, which is why the length
        // below is allowed to be off by 1.
        const world_point2d expected = {here.x + (table_cosine(direction) >> 5), here.y + (table_sine(direction) >> 5)};
        world_point2d from = {here.x, here.y};
        EXPECT_NEAR(distance2d(&from, &expected), 512, 1);
        if (r.strikes) {
            EXPECT_EQ(monster->target_monster_index, NONE);
            EXPECT_TRUE(monster->flags & _monster_has_valid_target_location_flag);
            EXPECT_EQ(monster->target_location.x, expected.x);
            EXPECT_EQ(monster->target_location.y, expected.y);
            EXPECT_EQ(monster->waypoint_count, 0);
        } else {
            EXPECT_EQ(monster->target_monster_index, NONE) << "the target is dropped";
            EXPECT_FALSE(monster->flags & (_monster_has_valid_target_flag | _monster_has_valid_target_index_flag));
            ASSERT_EQ(monster->waypoint_count, 1);
            EXPECT_EQ(monster->waypoints[0].x, expected.x);
            EXPECT_EQ(monster->waypoints[0].y, expected.y);
            EXPECT_EQ(monster->final_desired_yaw, draw_from(seed, 2)) << "the third draw is the final facing";
        }
    }
}

// From 1301 the sum is held between 0 and the maximum: 95 + 10 = 105 becomes 100, and 5 - 10 = -5
// becomes 0. An immobile unit and one whose maximum is 0 are left as they are. At 1300 a unit at
// its maximum is not touched, so even a negative rate leaves 100 at 100.
TEST_F(monster_update_test, mana_recharges_to_its_maximum_and_from_1301_drains_to_zero_unless_the_unit_is_immobile)
{
    struct row {
        const char *what;
        int32_t version;
        short_fixed maximum, rate, before;
        bool immobile;
        short_fixed after;
    };
    const row rows[] = {
        {"recharging", GAMEPLAY_VERSION_180, 100, 10, 50, false, 60},
        {"stops at its maximum", GAMEPLAY_VERSION_180, 100, 10, 95, false, 100},
        {"full", GAMEPLAY_VERSION_180, 100, 10, 100, false, 100},
        {"draining", GAMEPLAY_VERSION_180, 100, -10, 50, false, 40},
        {"drains to 0", GAMEPLAY_VERSION_180, 100, -10, 5, false, 0},
        {"empty", GAMEPLAY_VERSION_180, 100, -10, 0, false, 0},
        {"immobile", GAMEPLAY_VERSION_180, 100, 10, 50, true, 50},
        {"immobile, draining", GAMEPLAY_VERSION_180, 100, -10, 50, true, 50},
        {"no mana at all", GAMEPLAY_VERSION_180, 0, -10, 50, false, 50},
        {"from 1301", GAMEPLAY_VERSION_130 + 1, 100, -10, 5, false, 0},
        // The oldest rule knows no immobility and no floor: below the maximum the rate is simply added.
        {"1300, recharging", GAMEPLAY_VERSION_130, 100, 10, 95, false, 100},
        {"1300, draining below 0", GAMEPLAY_VERSION_130, 100, -10, 5, false, -5},
        {"1300, immobile", GAMEPLAY_VERSION_130, 100, 10, 50, true, 60},
        {"1300, full", GAMEPLAY_VERSION_130, 100, -10, 100, false, 100},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_tick(r.version));
        kind()->maximum_mana = r.maximum;
        kind()->mana_recharge_rate = r.rate;
        monster_data *monster = unit(0);
        monster->mana = r.before;
        if (r.immobile) monster->extra_flags |= _monster_immobile_extra_flag;
        if (r.version <= GAMEPLAY_VERSION_130) {
            update_monsters_13();
        } else {
            update_monsters();
        }
        EXPECT_EQ(monster->mana, r.after);
    }
}

// Mana serves as a count of completed ticks: it starts at 0 and gains 1 in each tick that gets
// past the unit's action. If the unit is ended in its 40th tick, its mana must read 39; 40 would
// mean that the tick went on with a unit already gone.
TEST_F(monster_update_test, a_unit_its_own_action_ended_gets_no_more_of_its_tick)
{
    // Harmful healing ends the unit when the healing time is over; its mana recharged every tick until then.
    ASSERT_TRUE(start_tick(GAMEPLAY_VERSION_180));
    kind()->healing_fraction = 0;
    // The maximum is well above the 200 ticks the loop allows, so the mana cannot reach its limit
    // and stop counting.
    kind()->maximum_mana = 1000;
    kind()->mana_recharge_rate = 1;
    monster_data *monster = unit(0);
    monster->mana = 0;
    body_of(0)->vitality = 50;
    set_monster_action(0, _monster_action_being_healed, 0);
    int32_t ticks = 0;
    // An identifier of 0 marks the slot as free, which is how the end of the unit is noticed. The
    // pointer is still read after that, for the mana left in the slot, so the test relies on the
    // slot not being wiped or reused. The bound of 200 keeps a unit that never ends from hanging
    // the test.
    while (ticks < 200 && monster->identifier != 0) {
        update_monsters();
        ++ticks;
    }
    ASSERT_EQ(monster->identifier, 0) << "the healing never ended the unit";
    EXPECT_EQ(monster->mana, ticks - 1) << "every tick but the last recharged";
}

// Both units start with an attack timer of 5, so the timers tell who got a tick: the one without
// an object keeps 5, and the other goes to 4, which shows that the loop went on past the damaged
// slot.
TEST_F(monster_update_test, a_unit_whose_object_is_gone_is_reported_and_passed_over_while_the_others_go_on)
{
    for (bool oldest : {false, true}) {
        SCOPED_TRACE(oldest ? "1300" : "1805");
        ASSERT_TRUE(start_tick(oldest ? GAMEPLAY_VERSION_130 : GAMEPLAY_VERSION_180, 2));
        delete_object(unit(0)->object_index);
        unit(0)->attack_timer = 5;
        unit(1)->attack_timer = 5;
        // The capture starts after the object has been deleted, so what it holds comes from the
        // tick and not from the setup.
        test::log_capture log;
        if (oldest) {
            update_monsters_13();
        } else {
            update_monsters();
        }
        EXPECT_EQ(unit(0)->attack_timer, 5);
        EXPECT_EQ(unit(1)->attack_timer, 4);
        // Only the newer tick checks the object; the oldest passes over it silently.
        EXPECT_EQ(log.contains("assert: SLOT_IS_USED(get_object_data(monster->object_index))"), !oldest) << log.text();
    }
}

// An order can be refused and still have effects. In most refused rows the waypoints are gone all
// the same, and after 1300 the deferred command and deferred target are cleared whether or not the
// spot is taken. Only the chain lightning refusal at 1300 comes early enough to leave the three
// waypoints standing.
TEST_F(monster_update_test, a_spot_to_attack_replaces_the_target_unless_repeated_or_the_unit_is_aiming)
{
    const world_point3d spot = {MIDDLE + 2048, MIDDLE - 1024, 37};
    constexpr uint32_t TAKEN_FLAGS = _monster_has_valid_target_flag | _monster_responding_to_command_flag
        | _monster_responding_to_target_command_flag | _monster_has_valid_target_location_flag
        | _monster_needs_new_path_flag | _monster_attack_was_aborted_flag;
    // The first row starts with all of these set, so it is the one that proves a taken order
    // clears them; in the other taken rows they are simply expected to stay clear.
    constexpr uint32_t DROPPED_FLAGS = _monster_has_valid_target_index_flag | _monster_has_obstructed_path_flag
        | _monster_wants_to_pick_up_object_flag | _monster_did_not_get_targeting_solution_flag
        | _monster_needs_to_retreat_flag | _monster_is_retreating_flag | _monster_should_close_on_target_flag
        | _monster_was_stopped_flag | _monster_standing_ground_flag;
    // Both flags are needed for a repeated order to be recognised: they say that the stored
    // location is a current target and not a leftover.
    constexpr uint32_t SAME_SPOT = _monster_has_valid_target_flag | _monster_has_valid_target_location_flag;
    struct row {
        const char *what;
        int32_t version;
        int8_t action;
        uint32_t flags, extra_flags;
        world_point2d location;
        uint16_t order_flags;
        bool taken;
        // In a taken order these flags are rewritten from the order and not added to: the first
        // row starts with all four and ends with none. A refused order leaves them as they were.
        uint32_t extra_after; // of the ignore-models, old-collision, run and closest-attack flags
        bool special_after;
        int16_t target_after;
        int8_t waypoints_after;
    };
    constexpr uint32_t EXTRA_SHOWN = _monster_ignores_model_collisions_extra_flag
        | _monster_will_use_old_collision_detection_extra_flag | _monster_wants_to_run_extra_flag
        | _monster_should_use_closest_range_attack_extra_flag;
    // The order flags are bits: 1 asks for the special ability, 2 for ignoring models and 4 for
    // the old collisions, so 3 asks for the first two. Bit 4 has an effect from 1711 only; at 1710
    // the order even clears the flag the unit already had.
    const row rows[] = {
        {"a new spot", GAMEPLAY_VERSION_180, _monster_action_idle, DROPPED_FLAGS, EXTRA_SHOWN, {0, 0}, 0, true, 0,
            false, NONE, 0},
        {"with the special ability, ignoring models", GAMEPLAY_VERSION_180, _monster_action_moving, 0, 0, {0, 0}, 3,
            true, _monster_ignores_model_collisions_extra_flag, true, NONE, 0},
        {"old collisions from 1711", GAMEPLAY_VERSION_171 + 1, _monster_action_idle, 0, 0, {0, 0}, 4, true,
            _monster_will_use_old_collision_detection_extra_flag, false, NONE, 0},
        {"no old collisions at 1710", GAMEPLAY_VERSION_171, _monster_action_idle, 0,
            _monster_will_use_old_collision_detection_extra_flag, {0, 0}, 4, true, 0, false, NONE, 0},
        {"the same spot again", GAMEPLAY_VERSION_180, _monster_action_idle, SAME_SPOT, EXTRA_SHOWN, {spot.x, spot.y}, 0,
            false, EXTRA_SHOWN, false, 7, 0},
        {"the same spot with the special ability now", GAMEPLAY_VERSION_180, _monster_action_idle, SAME_SPOT, 0,
            {spot.x, spot.y}, 1, true, 0, true, NONE, 0},
        // Bit 1 of the order is compared with the looped-waypoints flag.
        {"the same spot, looped waypoints and bit 1", GAMEPLAY_VERSION_180, _monster_action_idle,
            SAME_SPOT | _monster_has_looped_waypoints_flag, 0, {spot.x, spot.y}, 2, false, 0, false, 7, 0},
        {"the same spot, bit 1 without looped waypoints", GAMEPLAY_VERSION_180, _monster_action_idle, SAME_SPOT, 0,
            {spot.x, spot.y}, 2, true, _monster_ignores_model_collisions_extra_flag, false, NONE, 0},
        {"aiming", GAMEPLAY_VERSION_180, _monster_action_aiming_attack, 0, 0, {0, 0}, 0, false, 0, false, 7, 0},
        {"attacking", GAMEPLAY_VERSION_130 + 1, _monster_action_attacking, 0, 0, {0, 0}, 0, false, 0, false, 7, 0},
        {"aiming at 1300", GAMEPLAY_VERSION_130, _monster_action_aiming_attack, 0, 0, {0, 0}, 0, true, 0, false, 7, 0},
        {"chain lightning at 1300", GAMEPLAY_VERSION_130, _monster_action_idle, 0,
            _monster_chain_lightning_prevention_extra_flag, {0, 0}, 0, false, 0, false, 7, 3},
        {"chain lightning from 1301", GAMEPLAY_VERSION_130 + 1, _monster_action_idle, 0,
            _monster_chain_lightning_prevention_extra_flag, {0, 0}, 0, true, 0, false, NONE, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_tick(r.version));
        monster_data *monster = unit(0);
        monster->action = r.action;
        // The flags are assigned and not added, which drops whatever placing the unit had set.
        // That makes it possible to compare the whole word with the row's flags after a refused
        // order.
        monster->flags = r.flags;
        monster->extra_flags = r.extra_flags | _monster_has_deferred_movement_command_extra_flag;
        monster->target_location = r.location;
        // The height differs from the spot's 37 in all rows, the repeated ones included. Since
        // those orders still count as repeats, only x and y decide whether a spot is the same.
        monster->target_location_height = 5;
        // No unit stands in slot 7, as only one is placed. The number only shows whether the order
        // kept the index or replaced it with NONE.
        monster->target_monster_index = 7;
        monster->deferred_target_index = 7;
        monster->waypoint_count = 3;
        monster->waypoint_index = 2;
        body_of(0)->flags |= _object_pausing_for_obstacle_to_move_flag;
        set_monster_target_location(0, &spot, r.order_flags);

        EXPECT_EQ(monster->waypoint_count, r.waypoints_after);
        EXPECT_EQ(monster->target_monster_index, r.target_after);
        EXPECT_EQ(monster->extra_flags & EXTRA_SHOWN, r.extra_after);
        EXPECT_EQ(bool(monster->flags & _monster_will_use_special_ability_flag), r.special_after);
        const bool after_1300 = r.version > GAMEPLAY_VERSION_130;
        // This holds for taken and refused orders alike: at 1300 the deferred command and target
        // survive even an order that is taken.
        EXPECT_EQ(bool(monster->extra_flags & _monster_has_deferred_movement_command_extra_flag), !after_1300);
        EXPECT_EQ(monster->deferred_target_index, after_1300 ? int16_t(NONE) : int16_t(7));
        if (r.taken) {
            EXPECT_EQ(monster->target_location.x, spot.x);
            EXPECT_EQ(monster->target_location.y, spot.y);
            EXPECT_EQ(monster->target_location_height, spot.z);
            EXPECT_EQ(monster->flags & TAKEN_FLAGS, TAKEN_FLAGS);
            EXPECT_EQ(monster->flags & DROPPED_FLAGS, 0u);
            EXPECT_FALSE(body_of(0)->flags & _object_pausing_for_obstacle_to_move_flag);
        } else {
            EXPECT_EQ(monster->target_location_height, 5);
            // The special ability flag is masked out here because it has its own expectation
            // above; all the other flags must be exactly those the row began with.
            EXPECT_EQ(monster->flags & ~_monster_will_use_special_ability_flag,
                r.flags & ~_monster_will_use_special_ability_flag);
            EXPECT_TRUE(body_of(0)->flags & _object_pausing_for_obstacle_to_move_flag);
        }
    }
}

} // namespace
} // namespace vesk
