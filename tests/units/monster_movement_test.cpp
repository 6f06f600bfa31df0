// monster_movement_test.cpp: units walking, turning and closing on a target: giving up a target, heading
// refreshes, turning rates, step lengths at terrain and running speeds, overshoot, obstruction and pauses, the map's
// border, footprints, contrails and the aimed attack's start with the target's block.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/projectile_writer.h"
#include "support/orders_fixture.h"
#include "support/test_support.h"
#include "units/monster_actions.h"
#include "units/monster_definitions.h"
#include "units/monster_movement.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/random.h"

namespace vesk {
namespace {

// The tag joins two halves of the aimed blow's setup: melee_kind names it in its first attack, and
// the test passes a projectile definition under the same tag as extra content. If the two
// differed, the attack's projectile_type would not resolve and the blow test would stop at its
// assertion.
constexpr tag BLOW = make_tag("blow");

// What the faked step reports, the struck object's index riding in the high half.
uint32_t faked_step_result = 0;
// The object index is ignored and nothing is moved, so while this is installed a walking unit
// stays where it is and any unit that steps gets the same report. Tests using it therefore check
// counters, flags and poses, not positions.
uint32_t faked_step(int16_t /*object_index*/)
{
    return faked_step_result;
}
// The index is shifted above the low sixteen bits, which are left for flags: index 5 gives 5 << 16
// = 327680 with the flags or-ed in.
uint32_t struck(int16_t object_index, uint32_t flags = _object_struck_object_flag)
{
    return flags | uint32_t(uint16_t(object_index)) << 16;
}

// Units of kind 0 for team 0 and kind 1 for team 1 on a flat map; both kinds translate continuously unless a test
// says otherwise, so that a unit steps every tick by its whole speed.
class monster_movement : public test::units_fixture {
protected:
    // The step procedure and its result outlive the fixture object, so a fake left installed would
    // also answer the steps of the next test in the same process. Both are dropped before the base
    // class takes down the game.
    void TearDown() override
    {
        set_monster_step_proc(nullptr);
        faked_step_result = 0;
        units_fixture::TearDown();
    }
    ::testing::AssertionResult start_sides(int32_t version, std::vector<world_point2d> team0,
        std::vector<world_point2d> team1 = {}, std::vector<content_tag> extra = {},
        monster_definition kind = plain_kind())
    {
        // Team 0's markers go in before team 1's and are placed in that order, so a test can rely
        // on the positions in units: with two points for team 0 and one for team 1, units[2] is
        // the enemy.
        std::vector<marker_data> markers;
        for (const world_point2d &p : team0) markers.push_back(test::unit_marker(p.x, p.y, 0, 0));
        for (const world_point2d &p : team1) markers.push_back(test::unit_marker(p.x, p.y, 0, 1));
        // Both kinds start from the same definition but are loaded as two, so a test can alter
        // definition(0) for the walker and leave its opponent's kind as it was.
        auto started = start_units(version, {kind, kind}, {{0, 0}, {1, 1}}, markers, std::move(extra));
        // The failure is handed back whole, so the caller's ASSERT_TRUE prints the loader's own
        // reason.
        if (!started) return started;
        game_.winning_team_index = NONE;
        // The flag is set on the loaded definitions, after the start. A test that wants steps tied
        // to animation frames must therefore clear it after calling start_sides, not in the kind
        // it passes in.
        for (int16_t k = 0; k < 2; ++k) definition(k)->flags |= _monster_translates_continuously_flag;
        // Table tests call start_sides once per row on the same fixture. Without the clear,
        // units[0] would go on naming the first row's slot.
        units.clear();
        for (size_t i = 0; i < markers.size(); ++i) {
            int16_t slot = place(int32_t(i));
            if (slot == NONE) return ::testing::AssertionFailure() << "unit " << i << " was not placed";
            units.push_back(slot);
        }
        return ::testing::AssertionSuccess();
    }
    // The pointer is to the live definition, so a write through it affects all units of that kind
    // at once. Tests make such changes after start_sides and before the tick they measure.
    static monster_definition *definition(int16_t kind) { return get_monster_definition(kind_type(kind)); }
    // A kind whose first attack is a melee blow.
    static monster_definition melee_kind()
    {
        monster_definition kind = plain_kind();
        // The count has to cover the attack that is filled in, since slot 0 is the one the blow
        // test reads back.
        kind.number_of_attacks = 1;
        kind.attacks[0].projectile_tag = BLOW;
        return kind;
    }

    // A unit walking at the speed towards the destination along a long leg, facing the yaw it means to keep and
    // with its next heading refresh a few ticks away.
    static void walk(int16_t slot, world_point2d destination, angle yaw = 0, short_world_distance speed = 25)
    {
        // The helper rewrites the unit's whole walking state, so tests call it first and then
        // override single fields. A target, an action or a turn set before the call would be lost.
        monster_data *monster = unit(slot);
        monster->action = _monster_action_moving;
        monster->action_permutation = _monster_action_permutation_walking;
        // Clearing the target flags keeps the walk free of chasing and attacking, and clearing the
        // path request lets a test see whether a tick raises it. Tests that need a target set
        // these flags again afterwards.
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag
            | _monster_has_valid_target_location_flag | _monster_needs_new_path_flag);
        monster->path_destination = destination;
        // The leg is far longer than the steps of 12 to 75 used here, so it does not run out by
        // itself and the distance walked can be read off as 20000 minus what remains.
        monster->path_segment_length = 20000;
        monster->base_movement_speed = speed;
        // A refresh comes when this counter has reached 0. Starting at 5 keeps the first ticks
        // from replacing desired_yaw with the direction of the destination, which would spoil the
        // tests that set their own turn.
        monster->ticks_until_updating = 5;
        monster->desired_yaw = yaw;
        // A timer below 0 means that no pause is running; 0 still counts as running, as the pause
        // test shows.
        monster->attack_timer = -1;
        // The body already faces the way it means to go, so no part of the tick is spent turning.
        // Turning tests change desired_yaw afterwards to open a gap.
        body_of(slot)->location.yaw = yaw;
    }
    static world_point2d where(int16_t slot)
    {
        const world_point3d &p = body_of(slot)->location.position;
        return {p.x, p.y};
    }

    // These are monster slots, as unit() and body_of() take them, not marker numbers. Each
    // start_sides call refills the list.
    std::vector<int16_t> units;
};

// One tick decides each row. Giving up clears all three target flags, makes the unit idle and
// leaves it at 4096; keeping the target leaves the flags alone and takes one step of 25 to 4121.
// Flight matters for the melee class here but not for the missile class, while a target off the
// map is dropped even by a missile unit.
TEST_F(monster_movement, a_melee_unit_gives_up_a_flying_target_unless_its_kind_may_target_flyers_from_1301)
{
    struct row {
        const char *what;
        int32_t version;
        int16_t monster_class;
        bool target_flies, can_target_flying, target_left;
        bool gives_up;
    };
    const row rows[] = {
        {"melee against a flyer", GAMEPLAY_VERSION_180, _monster_class_melee, true, false, false, true},
        {"melee that may target flyers", GAMEPLAY_VERSION_180, _monster_class_melee, true, true, false, false},
        {"the same kind at 1300", GAMEPLAY_VERSION_130, _monster_class_melee, true, true, false, true},
        {"missile against a flyer", GAMEPLAY_VERSION_180, _monster_class_missile, true, false, false, false},
        {"melee against a walker", GAMEPLAY_VERSION_180, _monster_class_melee, false, false, false, false},
        {"a target that left the map", GAMEPLAY_VERSION_180, _monster_class_missile, false, false, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(r.version, {{4096, 4096}}, {{8192, 4096}}));
        definition(0)->monster_class = r.monster_class;
        definition(0)->more_hack_flags = r.can_target_flying ? _monster_more_hack_can_target_flying_flag : 0;
        // The flag is only ever added, so the rows after a flying one depend on start_sides having
        // loaded fresh definitions. The same holds for the target's left-the-mesh flag and its new
        // unit.
        if (r.target_flies) definition(1)->flags |= _monster_flies_flag;
        if (r.target_left) unit(units[1])->flags |= _monster_has_left_the_mesh_flag;
        walk(units[0], {8192, 4096});
        monster_data *chaser = unit(units[0]);
        // The flags must come after walk, which clears them. All three are set so that the check
        // below can tell a full release from a partial one.
        chaser->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag
            | _monster_has_valid_target_location_flag;
        chaser->target_monster_index = units[1];

        monster_moving(units[0]);
        const uint32_t target_flags = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag
            | _monster_has_valid_target_location_flag;
        // Comparing the masked value with the whole set catches a unit that drops one flag and
        // keeps the others, which a test for nonzero would let pass.
        EXPECT_EQ(chaser->flags & target_flags, r.gives_up ? 0u : target_flags);
        EXPECT_EQ(chaser->action, r.gives_up ? _monster_action_idle : _monster_action_moving);
        // A unit that keeps its target walks on towards it.
        EXPECT_EQ(where(units[0]).x, r.gives_up ? 4096 : 4096 + 25);
    }
}

// A destination nearer than the step ends the leg with the unit exactly on it. In the diagonal row
// the unit faces along x, yet it lands on (4110, 4110): 14 and 14 make a distance of about 19.8,
// less than 25, so it is put on the destination instead of being carried along its heading.
TEST_F(monster_movement, a_step_that_would_overshoot_stops_on_the_destination_and_ends_the_leg)
{
    struct row {
        const char *what;
        world_point2d destination;
        world_point2d expected;
        short_world_distance expected_leg;
    };
    // The step is 25: speed 25 on terrain that keeps all of it.
    const row rows[] = {
        {"ten ahead", {4106, 4096}, {4106, 4096}, 0},
        {"a diagonal closer than a step", {4110, 4110}, {4110, 4110}, 0},
        {"exactly one step ahead", {4121, 4096}, {4121, 4096}, 20000 - 25},
        {"far ahead", {9000, 4096}, {4121, 4096}, 20000 - 25},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}}));
        walk(units[0], r.destination);
        monster_moving(units[0]);
        EXPECT_EQ(where(units[0]), r.expected);
        EXPECT_EQ(unit(units[0])->path_segment_length, r.expected_leg);
        // Ending the leg and asking for a new path are separate ticks, so the request must still
        // be down here.
        EXPECT_FALSE(unit(units[0])->flags & _monster_needs_new_path_flag);
        // The finished leg asks for the next one on the following tick.
        monster_moving(units[0]);
        // The request depends on the leg the tick began with. The row that landed exactly still
        // had 19975 left, so it asks for nothing yet.
        EXPECT_EQ(bool(unit(units[0])->flags & _monster_needs_new_path_flag), r.expected_leg == 0);
    }
}

TEST_F(monster_movement, the_running_bonus_is_a_percentage_rounded_to_the_extended_mantissa_then_truncated)
{
    // Golden values of d + trunc(d x (r / 100)) in the 80-bit format: several land one below the exact product
    // (900 x 13%) and some one above what a double would give (100 x 29%).
    struct row {
        int32_t distance;
        int8_t bonus;
        int32_t expected;
    };
    // The bonus is truncated before it is added. 450 x 26% is exactly 117, but the rounded product
    // falls just short and gives 116, hence 566; 1 x 1% gives 0.01, which drops to 0 and leaves
    // the distance at 1. The row with 127 uses the largest bonus an int8_t can hold: 25600 + 32512
    // = 58112.
    const row rows[] = {
        {6400, 30, 8320},
        {900, 13, 1016},
        {300, 21, 362},
        {1200, 21, 1451},
        {450, 26, 566},
        {100, 29, 129},
        {180, 35, 243},
        {25600, 127, 58112},
        {1, 1, 1},
        {256, 50, 384},
    };
    monster_definition charger = *get_default_monster_definition();
    // The bonus in terrain_costs[8] counts only together with this flag, as the runner at the end
    // shows. Both have to be set to reach the percentage formula.
    charger.hack_flags = _monster_hack_unit_can_charge_flag;
    for (const row &r : rows) {
        charger.terrain_costs[8] = r.bonus;
        EXPECT_EQ(get_monster_running_distance(&charger, r.distance), r.expected) << r.distance << " " << int(r.bonus);
    }
    // Without a bonus a charger runs a fifth faster (truncating); any other runner twice as fast.
    charger.terrain_costs[8] = 0;
    // A fifth of 6404 is 1280.8, so the truncation shows: the sum is 7684 and not 7685.
    EXPECT_EQ(get_monster_running_distance(&charger, 6404), 6404 + 1280);
    charger.terrain_costs[8] = -5;
    // A negative entry is treated like none at all, giving 6400 + 1280, and does not slow the unit
    // by 5%.
    EXPECT_EQ(get_monster_running_distance(&charger, 6400), 7680);
    monster_definition runner = *get_default_monster_definition();
    runner.terrain_costs[8] = 30;
    // The 30 is ignored because this kind lacks the charge flag. Had it been used, the result
    // would be 8320.
    EXPECT_EQ(get_monster_running_distance(&runner, 6400), 12800);
}

// The running distance is worked out in the larger unit first and divided by 256 afterwards, which
// is where the fraction goes. A bonus of 30 makes 6400 into 8320, or 32.5 a tick, cut to 32;
// without a bonus 7680 gives 30, and doubling gives 12800 and so 50.
TEST_F(monster_movement, runners_step_farther_by_their_kind_and_terrain_slows_every_step)
{
    struct row {
        const char *what;
        int8_t permutation;
        uint16_t hack_flags;
        int8_t bonus;
        bool running_sequence;
        uint8_t modifier;
        world_distance expected_step;
    };
    // Speed 25 on terrain that keeps all of it walks 6400 / 256 = 25 a tick.
    const row rows[] = {
        {"walking", _monster_action_permutation_walking, 0, 0, true, 255, 25},
        {"a charger with a bonus of 30", _monster_action_permutation_running, _monster_hack_unit_can_charge_flag, 30,
            true, 255, 32},
        {"a charger without a bonus", _monster_action_permutation_running, _monster_hack_unit_can_charge_flag, 0, true,
            255, 30},
        {"a runner that cannot charge", _monster_action_permutation_running, 0, 30, true, 255, 50},
        {"running without a running sequence", _monster_action_permutation_running, 0, 30, false, 255, 25},
        {"walking on terrain that keeps half", _monster_action_permutation_walking, 0, 0, true, 127, 12},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}}));
        monster_definition *kind = definition(0);
        kind->hack_flags = r.hack_flags;
        kind->terrain_costs[8] = r.bonus;
        // A kind without a running sequence walks at its plain 25 even when its permutation says
        // running, so the bonus rows need a valid sequence here.
        kind->sequence_indexes[_monster_sequence_running] = r.running_sequence ? 0 : NONE;
        world_point2d p = where(units[0]);
        // The modifier is looked up by terrain type, so it is written for the type under the
        // unit's starting point. At 255 the whole speed is kept; at 127 about half of 25 remains,
        // and 12.45 is cut to 12.
        kind->movement_modifiers[get_mesh_terrain_type(&p)] = r.modifier;
        walk(units[0], {20000, 4096});
        // This has to follow walk, which sets the walking permutation.
        unit(units[0])->action_permutation = r.permutation;
        monster_moving(units[0]);
        EXPECT_EQ(where(units[0]).x - 4096, r.expected_step);
        // The leg is charged with the distance really covered, after bonus and terrain, not with
        // the base speed.
        EXPECT_EQ(unit(units[0])->path_segment_length, 20000 - r.expected_step);
    }
}

TEST_F(monster_movement, a_unit_that_moves_on_new_frames_takes_the_frames_whole_duration_at_once)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}}));
    // Without this flag the unit moves only on ticks that bring a new animation frame, which is
    // the case under test; start_sides had set it.
    definition(0)->flags &= ~_monster_translates_continuously_flag;
    walk(units[0], {20000, 4096});
    object_data *body = body_of(units[0]);
    // This is the number of ticks the step on a new frame makes up for, so a speed of 25 becomes
    // 75 in one go.
    body->shape_phase = 3;

    body->flags &= ~_object_animation_new_frame_flag;
    monster_moving(units[0]);
    EXPECT_EQ(where(units[0]).x, 4096) << "no new frame, no step";
    EXPECT_EQ(unit(units[0])->ticks_until_updating, 4) << "the counter runs all the same";

    body->flags |= _object_animation_new_frame_flag;
    monster_moving(units[0]);
    EXPECT_EQ(where(units[0]).x, 4096 + 3 * 25);
    EXPECT_EQ(unit(units[0])->path_segment_length, 20000 - 75);
    // Between frames the object shows one tick's worth of speed.
    EXPECT_EQ(body->location.velocity.i, 25);
    EXPECT_EQ(body->location.velocity.j, 0);
}

// The rows with an expected yaw of 1000 are those where the heading must stay as walk set it. The
// older version skips the refresh when either offset to the destination is 0; the newer one
// computes it, giving a quarter circle (16384) along y and a half circle (32768) towards smaller
// x.
TEST_F(monster_movement, the_heading_is_refreshed_every_sixteenth_tick_and_up_to_1709_never_along_an_axis)
{
    struct row {
        const char *what;
        int32_t version;
        world_point2d destination;
        int32_t expected_yaw;
    };
    const row rows[] = {
        {"along the y axis at 1709", GAMEPLAY_VERSION_171_BETA, {4096, 9000}, 1000},
        {"along the y axis at 1710", GAMEPLAY_VERSION_171, {4096, 9000}, 16384},
        {"along the x axis at 1709", GAMEPLAY_VERSION_171_BETA, {0, 4096}, 1000},
        {"along the x axis at 1710", GAMEPLAY_VERSION_171, {0, 4096}, 32768},
        {"off both axes at 1709", GAMEPLAY_VERSION_171_BETA, {9000, 9000}, arctangent(9000 - 4096, 9000 - 4096)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(r.version, {{4096, 4096}}));
        // Standing still, the unit keeps the offsets from its destination.
        walk(units[0], r.destination, 1000, 0);
        // A turn rate as large as a half circle turns at once, so the yaw shows the heading.
        definition(0)->turning_speed = 32768;
        // With the counter at 0 the very next tick refreshes and reloads it to 15, which makes a
        // period of sixteen ticks.
        unit(units[0])->ticks_until_updating = 0;
        monster_moving(units[0]);
        EXPECT_EQ(unit(units[0])->desired_yaw, r.expected_yaw);
        EXPECT_EQ(unit(units[0])->ticks_until_updating, 15);
        // Fifteen ticks count down without looking at the destination; the sixteenth refreshes.
        unit(units[0])->desired_yaw = 500;
        for (int tick = 0; tick < 15; ++tick) monster_moving(units[0]);
        EXPECT_EQ(unit(units[0])->desired_yaw, 500);
        EXPECT_EQ(unit(units[0])->ticks_until_updating, 0);
        monster_moving(units[0]);
        // At speed 0 the unit has not moved, so a second refresh yields the same heading as the
        // first. In the skipped rows the planted 500 survives, which proves that the refresh left
        // the yaw alone and did not restore an older value.
        EXPECT_EQ(unit(units[0])->desired_yaw, r.expected_yaw == 1000 ? 500 : r.expected_yaw);
    }
}

// The yaw changes by at most 546 in a tick, also on the tick that switches a wide turn to the
// turning action. A small turn stops on the wanted yaw: 300 is reached at once, not passed. The
// switch needs a turning pose, and a kind that turns in a curve walks on through a wide turn as
// long as its destination is at least 768 away.
TEST_F(monster_movement, turning_moves_the_yaw_by_the_turning_speed_and_a_wide_turn_is_made_on_the_spot)
{
    struct row {
        const char *what;
        int8_t action;
        int32_t turn;
        bool turning_sequence, curves;
        world_point2d destination;
        int32_t expected_yaw;
        int8_t expected_action;
    };
    // The yaw starts at 0 and the turning speed is 546.
    const row rows[] = {
        {"a small left turn", _monster_action_moving, 1000, true, false, {20000, 4096}, 546, _monster_action_moving},
        {"a small right turn", _monster_action_moving, -1000, true, false, {20000, 4096}, 65536 - 546,
            _monster_action_moving},
        {"a turn within one tick's rate", _monster_action_moving, 300, true, false, {20000, 4096}, 300,
            _monster_action_moving},
        {"a wide turn", _monster_action_moving, 20000, true, false, {20000, 4096}, 546, _monster_action_turning},
        {"a wide turn without a turning pose", _monster_action_moving, 20000, false, false, {20000, 4096}, 546,
            _monster_action_moving},
        {"a wide turn in a curve far from the destination", _monster_action_moving, 20000, true, true, {20000, 4096},
            546, _monster_action_moving},
        {"a wide turn in a curve 767 from the destination", _monster_action_moving, 20000, true, true,
            {4096 + 767, 4096}, 546, _monster_action_turning},
        {"a wide turn in a curve 768 from the destination", _monster_action_moving, 20000, true, true,
            {4096 + 768, 4096}, 546, _monster_action_moving},
        {"holding, a small turn in a curve", _monster_action_holding_for_attack, 1000, true, true, {20000, 4096}, 546,
            _monster_action_turning},
        {"holding, a small turn", _monster_action_holding_for_attack, 1000, true, false, {20000, 4096}, 546,
            _monster_action_holding_for_attack},
        {"turning, the last part of the turn", _monster_action_turning, 500, true, false, {20000, 4096}, 500,
            _monster_action_idle},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}}));
        monster_definition *kind = definition(0);
        kind->turning_speed = 546;
        // Any valid sequence index serves, since the test asks whether a turning pose exists and
        // not which one it is.
        kind->sequence_indexes[_monster_sequence_turning] = r.turning_sequence ? 0 : NONE;
        kind->hack_flags = r.curves ? _monster_hack_turns_in_a_curve_flag : 0;
        walk(units[0], r.destination, 0);
        unit(units[0])->action = r.action;
        // The cast wraps a right turn into the circle of 65536: -1000 becomes 64536. From 0 the
        // shorter way is then downwards, and one tick ends at 64990.
        unit(units[0])->desired_yaw = angle(r.turn);
        monster_moving(units[0]);
        EXPECT_EQ(body_of(units[0])->location.yaw, r.expected_yaw);
        EXPECT_EQ(unit(units[0])->action, r.expected_action);
    }
}

// Standing still takes two things together: a leg of 0 and a yaw that differs from the desired
// one. Take either away and the unit steps. An obstructed path overrides the rule in this table,
// as does the wish to run in the later version but not at 1300.
TEST_F(monster_movement, a_finished_leg_stands_while_it_turns_and_from_1301_a_unit_about_to_run_keeps_stepping)
{
    struct row {
        const char *what;
        int32_t version;
        short_world_distance leg;
        int32_t turn;
        bool wants_to_run;
        uint32_t flags;
        bool steps;
    };
    const row rows[] = {
        {"a leg left to walk", GAMEPLAY_VERSION_180, 100, 300, false, 0, true},
        {"a finished leg facing its way", GAMEPLAY_VERSION_180, 0, 0, false, 0, true},
        {"a finished leg still turning", GAMEPLAY_VERSION_180, 0, 300, false, 0, false},
        {"an obstructed path still turning", GAMEPLAY_VERSION_180, 0, 300, false, _monster_has_obstructed_path_flag,
            true},
        {"about to run, from 1301", GAMEPLAY_VERSION_180, 0, 300, true, 0, true},
        {"about to run, at 1300", GAMEPLAY_VERSION_130, 0, 300, true, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(r.version, {{4096, 4096}}));
        // The far diagonal destination keeps the overshoot rule out of play, so a unit that fails
        // to move does so because of the turn.
        walk(units[0], {20000, 20000}, 0);
        monster_data *monster = unit(units[0]);
        monster->path_segment_length = r.leg;
        monster->desired_yaw = angle(r.turn);
        monster->flags |= r.flags;
        if (r.wants_to_run) monster->extra_flags |= _monster_wants_to_run_extra_flag;
        // A made-up velocity is planted so that the zeros expected below show that standing still
        // clears it; a body starting at rest would prove nothing.
        body_of(units[0])->location.velocity = {7, 7, 0};
        monster_moving(units[0]);
        EXPECT_EQ(where(units[0]) == (world_point2d{4096, 4096}), !r.steps) << where(units[0]);
        if (!r.steps) {
            EXPECT_EQ(body_of(units[0])->location.velocity.i, 0);
            EXPECT_EQ(body_of(units[0])->location.velocity.j, 0);
        }
    }
}

// All rows share one world, and each row restores the state it needs. The count rises with a bump
// into scenery or an idle friend, is left alone by enemies, projectiles and moving friends, and
// returns to 0 on a free step. At 30 it becomes a pause of 30 ticks and restarts, unless the unit
// has a target, in which case it simply reaches 30.
TEST_F(monster_movement, thirty_obstructed_steps_pause_for_thirty_ticks_and_a_moving_friend_for_ten)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}, {6000, 4096}, {8000, 4096}}, {{10000, 4096}}));
    const int16_t walker = units[0], friend_unit = units[1], idle_friend = units[2], enemy = units[3];
    // Different indexes for the two poses let the sequence shown on the body tell pausing (0) from
    // moving (1).
    definition(0)->sequence_indexes[_monster_sequence_pausing_for_obstacle] = 0;
    definition(0)->sequence_indexes[_monster_sequence_moving] = 1;
    set_monster_step_proc(faked_step);
    int16_t scenery = make_object(12000, 4096, 0);
    int16_t projectile = make_object(12000, 6000, 0);
    // The owner field is what sets the projectile apart from the scenery object, since both are
    // made the same way.
    get_object_data(projectile)->owner = _object_is_projectile;
    object_data *body = body_of(walker);

    struct row {
        const char *what;
        uint32_t step;
        int16_t count_before;
        uint32_t flags;
        int16_t expected_count;
        int16_t expected_timer; // the pause, -1 for none
    };
    const row rows[] = {
        {"the first bump into scenery", struck(scenery), 0, 0, 1, -1},
        {"the twenty-ninth", struck(scenery), 28, 0, 29, -1},
        {"the thirtieth", struck(scenery), 29, 0, 0, 30},
        {"the thirtieth with a target", struck(scenery), 29, _monster_has_valid_target_index_flag, 30, -1},
        {"an idle friend", struck(unit(idle_friend)->object_index), 3, 0, 4, -1},
        {"an enemy, taken on as the target: no bump", struck(unit(enemy)->object_index), 3, 0, 3, -1},
        {"a projectile", struck(projectile), 5, 0, 5, -1},
        {"a moving friend", struck(unit(friend_unit)->object_index), 5, 0, 5, 10},
        {"nothing", 0, 12, 0, 0, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        walk(walker, {20000, 4096});
        // The friend has to be walking for its row to be a pause of 10 ticks; the idle friend in
        // the other row counts as a plain bump.
        walk(friend_unit, {20000, 4096});
        unit(idle_friend)->action = _monster_action_idle;
        unit(walker)->flags |= r.flags;
        unit(walker)->repeated_obstruction_count = r.count_before;
        // A pause begun by an earlier row would otherwise still be showing. The flag and the
        // moving pose are therefore put back before every tick.
        body->flags &= ~_object_pausing_for_obstacle_to_move_flag;
        body->shape_sequence_index = 1;
        faked_step_result = r.step;
        monster_moving(walker);
        EXPECT_EQ(unit(walker)->repeated_obstruction_count, r.expected_count);
        // Without a pause the timer is the attack's: a unit with a target may have weighed its attacks.
        if (r.expected_timer >= 0) {
            EXPECT_EQ(unit(walker)->attack_timer, r.expected_timer);
        }
        EXPECT_EQ(bool(body->flags & _object_pausing_for_obstacle_to_move_flag), r.expected_timer >= 0);
        EXPECT_EQ(body->shape_sequence_index, r.expected_timer >= 0 ? 0 : 1);
    }

    // A friend that pauses itself is no reason to make way.
    walk(walker, {20000, 4096});
    // This comes after the table because the flag would turn the moving friend's row into an
    // ordinary bump. Here the count goes from 0 to 1 and no pause starts, so two friends blocking
    // each other do not both wait.
    body_of(friend_unit)->flags |= _object_pausing_for_obstacle_to_move_flag;
    unit(walker)->repeated_obstruction_count = 0;
    body->flags &= ~_object_pausing_for_obstacle_to_move_flag;
    faked_step_result = struck(unit(friend_unit)->object_index);
    monster_moving(walker);
    EXPECT_EQ(unit(walker)->repeated_obstruction_count, 1);
    EXPECT_FALSE(body->flags & _object_pausing_for_obstacle_to_move_flag);
}

// The fake step reports the contact although the units stand well apart, so the bump alone decides
// who becomes visible.
TEST_F(monster_movement, bumping_into_an_enemy_makes_both_units_visible_and_a_friend_stays_unseen)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}, {6000, 4096}}, {{8000, 4096}}));
    const int16_t walker = units[0], friend_unit = units[1], enemy = units[2];
    set_monster_step_proc(faked_step);
    struct row {
        const char *what;
        int16_t struck_unit;
        bool visible;
    };
    const row rows[] = {{"a friend", friend_unit, false}, {"an enemy", enemy, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Units are hidden again for each row, because the world is shared and an enemy's bump
        // uncovers both sides.
        for (int16_t slot : units) set_monster_magical_invisibility(slot, true);
        walk(walker, {20000, 4096});
        // An idle friend makes this a plain bump; a walking one would start a pause instead.
        unit(friend_unit)->action = _monster_action_idle;
        faked_step_result = struck(unit(r.struck_unit)->object_index);
        monster_moving(walker);
        // Both sides of the contact are checked, so revealing just the walker or just the struck
        // unit fails the enemy row.
        for (int16_t slot : {walker, r.struck_unit}) {
            EXPECT_EQ(bool(unit(slot)->extra_flags & _monster_is_invisible_extra_flag), !r.visible) << slot;
        }
    }
}

// The timer is written by hand instead of being counted down, which pins the limit: at 0 the pause
// holds, at -1 it ends. The opening tick also begins with -1, so ending a pause must not undo one
// that started on that same tick.
TEST_F(monster_movement, a_pause_ends_with_the_moving_pose_once_the_timer_runs_out_but_not_on_the_tick_it_began)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}, {6000, 4096}}));
    const int16_t walker = units[0], friend_unit = units[1];
    definition(0)->sequence_indexes[_monster_sequence_pausing_for_obstacle] = 0;
    definition(0)->sequence_indexes[_monster_sequence_moving] = 1;
    set_monster_step_proc(faked_step);
    object_data *body = body_of(walker);
    walk(walker, {20000, 4096});
    walk(friend_unit, {20000, 4096});

    // Struck on the tick the timer reads below 0: the new pause stands.
    faked_step_result = struck(unit(friend_unit)->object_index);
    monster_moving(walker);
    ASSERT_TRUE(body->flags & _object_pausing_for_obstacle_to_move_flag);
    EXPECT_EQ(unit(walker)->attack_timer, 10);

    // With the friend out of the way no new pause can begin, so whatever happens to the flag now
    // comes from the timer.
    faked_step_result = 0;
    unit(walker)->attack_timer = 0;
    monster_moving(walker);
    EXPECT_TRUE(body->flags & _object_pausing_for_obstacle_to_move_flag) << "the timer has not run out";
    unit(walker)->attack_timer = -1;
    monster_moving(walker);
    EXPECT_FALSE(body->flags & _object_pausing_for_obstacle_to_move_flag);
    // The sequence must return to the moving pose along with the flag, or the unit would walk on
    // in its pausing pose.
    EXPECT_EQ(body->shape_sequence_index, 1);
}

TEST_F(monster_movement, walking_into_the_border_takes_the_unit_off_the_map_and_from_1701_forgets_its_targets)
{
    struct row {
        int32_t version;
        bool forgets;
    };
    const row rows[] = {{GAMEPLAY_VERSION_170, false}, {GAMEPLAY_VERSION_171_BETA, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        // The start lies 20 units past the line two WORLD_ONE short of the eastern edge, and the
        // destination is beyond the edge, so the unit keeps heading outwards in the tick under
        // test.
        const world_distance east = 64 * WORLD_ONE - 2 * WORLD_ONE + 20;
        ASSERT_TRUE(start_sides(r.version, {{east, 4096}}, {{4096, 4096}}));
        walk(units[0], {64 * WORLD_ONE + 1000, 4096});
        monster_data *monster = unit(units[0]);
        monster->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        // All three references name the enemy, so the later version must wipe each of them; the
        // printed check joins them with "and".
        monster->target_monster_index = monster->aggressor_monster_index = monster->deferred_target_index = units[1];

        // The died procedures are the program's: a recorder is registered only in a child.
        static int16_t died_unit;
        static uint16_t died_flags;
        // The child's changes stay in its own memory, so the parent cannot inspect the unit
        // afterwards. The outcome is printed as six numbers and compared as text.
        test::child_result child = test::run_in_child(
            [&] {
                // A static starts at 0, which is also a possible slot. NONE makes sure that a
                // procedure that was not called cannot pass for a report about units[0].
                died_unit = NONE;
                // A lambda without captures converts to a plain function pointer, and it can still
                // write the two variables because they are static.
                register_monster_died_proc([](int16_t monster_index, uint16_t flags) {
                    died_unit = monster_index;
                    died_flags = flags;
                });
                monster_moving(units[0]);
                std::printf("%d %d %d %d %d %d\n", int(died_unit == units[0]), int(died_flags),
                    int(bool(monster->flags & _monster_has_left_the_mesh_flag)),
                    int(bool(body_of(units[0])->flags & _object_is_invisible_flag)),
                    int(bool(monster->flags & _monster_has_valid_target_index_flag)),
                    int(monster->target_monster_index == NONE && monster->aggressor_monster_index == NONE
                        && monster->deferred_target_index == NONE));
                // Output to a pipe is held in a buffer, and a child that ends without the normal
                // exit steps would lose it.
                std::fflush(stdout);
            },
            60);
        ASSERT_TRUE(child.exited && child.exit_status == 0) << child.output;
        // The first four numbers are the same in both versions: the death is reported, with flags
        // 2, and the unit is marked off the map and made invisible. The last two differ: the later
        // version drops the target flag and sets the three references to NONE.
        EXPECT_EQ(child.output, r.forgets ? "1 2 1 1 0 1\n" : "1 2 1 1 1 0\n");
    }
}

// Even frames print the right foot and odd frames the left, on the three soft terrains. The whole
// shadow map is compared before and after the step, so a print in the wrong place fails as surely
// as one that is absent.
TEST_F(monster_movement, footprints_darken_only_desert_marsh_and_snow_on_the_side_of_the_foot_in_step)
{
    struct row {
        const char *what;
        int16_t terrain;
        int8_t frame;
        bool floats_on_land;
        int32_t side; // of the foot from the path, -1 right, 1 left, 0 for no print
    };
    const row rows[] = {
        {"snow, right foot", _terrain_snow, 2, false, -1},
        {"snow, left foot", _terrain_snow, 3, false, 1},
        {"desert", _terrain_desert, 0, false, -1},
        {"marsh", _terrain_marsh, 1, false, 1},
        {"grass", _terrain_grass, 0, false, 0},
        {"rocky", _terrain_rocky, 0, false, 0},
        {"forest", _terrain_forest, 0, false, 0},
        {"snow under an object floating over land", _terrain_snow, 0, true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}}));
        for (int32_t y = 6; y < 10; ++y)
            for (int32_t x = 6; x < 10; ++x) {
                mesh_cell *cell = get_mesh_cell(x, y);
                // The terrain goes into both four-bit halves of the low byte, so the cell gives
                // the same type whichever half is read. The high byte of the flags is kept.
                cell->flags = uint16_t((cell->flags & ~0xFFu) | uint32_t(r.terrain << 4 | r.terrain));
            }
        walk(units[0], {20000, 4096});
        object_data *body = body_of(units[0]);
        body->shape_frame_index = r.frame;
        if (r.floats_on_land) body->flags |= _object_floats_on_land_flag;
        body->radius = 128;
        byte *shadow = get_submesh_shadow_map_base_address(0, true);
        ASSERT_NE(shadow, nullptr);
        std::vector<byte> before(shadow, shadow + 65536);
        // Two random streams are watched: the game's own must not advance, while the local one
        // may.
        const uint32_t seed = get_random_seed(), local_seed = get_local_random_seed();

        monster_moving(units[0]);
        // The foot is half the radius beside the path, at the position after the step.
        const int32_t foot_x = 4096 + 25, foot_y = 4096 + r.side * 64;
        // Each texel covers 64 units and a row holds 256. The foot's x of 4121 falls in column 64;
        // a right foot at y 4032 is in row 63, texel 16192, and a left foot at 4160 is in row 65,
        // texel 16704.
        const int32_t texel = (foot_y >> 6) * 256 + (foot_x >> 6);
        for (int32_t i = 0; i < 65536; ++i) {
            if (r.side != 0 && i == texel) {
                // The darkening varies from 6 to 9, so a range is tested and not one value.
                EXPECT_GE(before[size_t(i)] - shadow[i], 6);
                EXPECT_LE(before[size_t(i)] - shadow[i], 9);
            } else if (shadow[i] != before[size_t(i)]) {
                ADD_FAILURE() << "texel " << i << " changed";
                // One stray texel is enough to fail; stopping here avoids thousands of repeated
                // messages.
                break;
            }
        }
        EXPECT_EQ(get_random_seed(), seed) << "a print changes nothing of the game";
        // The local stream advances exactly when a print is made, so terrain without prints must
        // leave it untouched.
        EXPECT_EQ(get_local_random_seed() != local_seed, r.side != 0);
    }
}

TEST_F(monster_movement, a_contrail_copy_fades_out_behind_a_unit_on_each_new_frame)
{
    ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}}));
    definition(0)->flags |= _monster_leaves_contrail_flag;
    walk(units[0], {20000, 4096});
    object_data *body = body_of(units[0]);

    body->flags &= ~_object_animation_new_frame_flag;
    int32_t objects = object_data_globals.total_count;
    monster_moving(units[0]);
    EXPECT_EQ(object_data_globals.total_count, objects) << "no new frame, no copy";

    // The unit translates continuously and moves on both ticks, so the new frame is what brings
    // the copy and not the movement.
    body->flags |= _object_animation_new_frame_flag;
    monster_moving(units[0]);
    ASSERT_EQ(object_data_globals.total_count, objects + 1);
    const object_data *copy = nullptr;
    // The scan runs over slots, some of which may be empty, so each lookup is tested for null. The
    // copy is recognised by its owner, and the unit's own body is left out.
    for (int32_t i = 0; i < object_data_globals.count && !copy; ++i) {
        const object_data *object = try_and_get_object_data(i);
        if (object && object != body && object->owner == _object_is_special_projectile) copy = object;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transfer_mode, _transfer_mode_transparent_fade_out);
    EXPECT_EQ(copy->transfer_period, 60);
    // The comparison is made after the step, so the copy must stand where the unit ends the tick,
    // not where it began.
    EXPECT_EQ(copy->location.position.x, body->location.position.x);
}

// The yaw shows how far the call got. If it goes on past the attack, the yaw turns from 0 to 546;
// in the middle version it returns earlier and the yaw stays at 0. The versions on both sides of
// it turn normally.
TEST_F(monster_movement, at_1690_a_unit_that_is_its_own_target_goes_no_further_than_the_attack_try)
{
    struct row {
        int32_t version;
        bool turns;
    };
    const row rows[] = {{GAMEPLAY_VERSION_160, true}, {GAMEPLAY_VERSION_170_BETA, false},
        {GAMEPLAY_VERSION_170_BETA2, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_sides(r.version, {{4096, 4096}}));
        definition(0)->turning_speed = 546;
        walk(units[0], {20000, 4096}, 0);
        monster_data *monster = unit(units[0]);
        monster->action = _monster_action_holding_for_attack;
        monster->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        monster->target_monster_index = units[0];
        monster->attack_timer = 0;
        // The wanted turn is larger than one tick's 546, so a unit that turns at all ends at
        // exactly that value.
        monster->desired_yaw = 4000;
        monster_moving(units[0]);
        EXPECT_EQ(body_of(units[0])->location.yaw, r.turns ? 546 : 0);
    }
}

// One tick takes the attacker from aiming to attacking. The target blocks only if the projectile
// is a melee blow, the target is holding for an attack and its timer is below 10.
TEST_F(monster_movement, an_aimed_blow_starts_on_its_heading_and_a_target_holding_for_it_may_block)
{
    struct row {
        const char *what;
        int16_t target_timer;
        int8_t target_action;
        bool blow_is_melee, increased_chance;
        int8_t extra_blocking;
        int16_t expected_timer;
    };
    // A block adds 30 ticks and any extra to the target's timer: 9 becomes 39, and 0 with an extra
    // of 12 becomes 42. An extra of -100 would give -70, which is raised to 1. A timer of 10 is
    // already too long for a block, so it stays at 10.
    const row rows[] = {
        {"a target holding for the blow", 0, _monster_action_holding_for_attack, true, false, 0, 30},
        {"a target with a timer of 9", 9, _monster_action_holding_for_attack, true, false, 0, 39},
        {"a target with a timer of 10", 10, _monster_action_holding_for_attack, true, false, 0, 10},
        {"a target on the move", 0, _monster_action_moving, true, false, 0, 0},
        {"a missile rather than a blow", 0, _monster_action_holding_for_attack, false, false, 0, 0},
        {"a target with a better chance to block", 0, _monster_action_holding_for_attack, true, true, 12, 42},
        {"a better chance no shorter than one tick", 0, _monster_action_holding_for_attack, true, true, -100, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        projectile_definition blow = plain();
        // Both rows set the melee flag explicitly, so the outcome does not depend on what plain()
        // happens to contain.
        if (!r.blow_is_melee) blow.flags &= ~_projectile_is_melee_attack_flag;
        if (r.blow_is_melee) blow.flags |= _projectile_is_melee_attack_flag;
        ASSERT_TRUE(start_sides(GAMEPLAY_VERSION_180, {{4096, 4096}}, {{4300, 4096}},
            {make_projectile_tag(BLOW, "blow", blow)}, melee_kind()));
        // The tag must have resolved to the projectile passed in; otherwise the rows that expect
        // no block would pass for the wrong reason.
        ASSERT_NE(definition(0)->attacks[0].projectile_type, NONE);
        const int16_t attacker = units[0], target = units[1];
        // The target is given a blocking sequence in every row, so a row without a block owes that
        // to the rule it tests and not to a lack of the pose.
        definition(1)->sequence_indexes[_monster_sequence_blocking] = 0;
        definition(1)->hack_flags = r.increased_chance ? _monster_hack_increased_chance_to_block_flag : 0;
        // The extra ticks are read from this entry and apply with the increased-chance flag; the
        // rows without the flag leave it at 0.
        definition(1)->terrain_costs[5] = r.extra_blocking;
        // The length of the block is read from the sequence this object shows, so the shape has to
        // be set before the ticks are counted.
        set_object_shape(unit(attacker)->object_index, 0, SHORT_FIXED_ONE, _transfer_mode_none, 0, 0, false);
        monster_data *monster = unit(attacker);
        monster->action = _monster_action_aiming_attack;
        monster->action_permutation = 0;
        monster->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag
            | _monster_will_use_special_ability_flag;
        monster->target_monster_index = target;
        monster->desired_yaw = 100;
        unit(target)->action = r.target_action;
        unit(target)->target_monster_index = attacker;
        unit(target)->attack_timer = r.target_timer;

        // This must be taken before the call, which moves the attacker on to its attack. The
        // target keeps the figure in action_permutation: the ticks until the blow's key frame plus
        // 4.
        const int32_t blocking = get_object_sequence_ticks(monster->object_index, _object_ticks_until_key_frame) + 4;
        ASSERT_GT(blocking, 4);
        // The upper limit keeps this length under the 30 ticks that a plain block adds to the
        // timer.
        ASSERT_LT(blocking, 30);
        monster_moving(attacker);
        EXPECT_EQ(body_of(attacker)->location.yaw, 100);
        EXPECT_EQ(monster->action, _monster_action_attacking);
        EXPECT_EQ(monster->action_permutation, 0);
        // The special ability passes from intended to in use: the first flag must be gone and the
        // second set, so both are masked and compared together.
        EXPECT_EQ(monster->flags & (_monster_will_use_special_ability_flag | _monster_is_using_special_ability_flag),
            _monster_is_using_special_ability_flag);
        // A changed timer is the table's sign of a block. The row that keeps its timer of 10
        // therefore also expects the target's action to be unchanged.
        const bool blocks = r.expected_timer != r.target_timer;
        EXPECT_EQ(unit(target)->attack_timer, r.expected_timer);
        EXPECT_EQ(unit(target)->action, blocks ? int8_t(_monster_action_blocking) : r.target_action);
        if (blocks) {
            EXPECT_EQ(unit(target)->action_permutation, blocking);
        }
    }
}

} // namespace
} // namespace vesk
