// monster_attack_execution_test.cpp: the line of fire (ground, objects, indoor walls) and carrying out attacks:
// solutions, the checks before aiming, firing and aborting, what firing spends, alliances, and the draws in order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "content/projectile_writer.h"
#include "support/units_fixture.h"
#include "units/alliances.h"
#include "units/artifact_definitions.h"
#include "units/monster_attacks.h"
#include "units/monster_planning.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {
namespace {

// Builds a small map per case and checks attacks on it. Obstruction tests call the ground, object
// and indoor wall functions directly with hand-picked points. The others go through
// handle_monster_attack, usually aiming first and then executing or aborting, and read the outcome
// from the unit, its flags and the live projectiles. start_with has to run first, because it loads
// the definitions, places the units and sets subject and target. The expected numbers rest on the
// column size and attack defaults set in the helpers.
constexpr world_distance HOME = 8192;
constexpr tag ARROW_TAG = make_tag("tpar");
constexpr tag BOLT_TAG = make_tag("tpbo"); // flies straight, no gravity
constexpr tag STRIKE_TAG = make_tag("tpst");
// The furthest flat reach is speed squared over gravity, 120 * 120 / 3 = 4800. Targets at 3000
// therefore have two arcs, a flat and a high one, and a target at 12000 has none.
constexpr world_distance SPEED = 120; // reaches 4800 on the flat under a gravity of 3

// Kept at namespace scope because the draw hook is a plain function with no state of its own. A
// test that uses it zeroes it just before installing the hook.
int32_t draws = 0;
void count_draw()
{
    ++draws;
}

// Builds an attack that tests then adjust field by field. Fields not set here stay zero, so by
// default there is no miss fraction, velocity error, mana cost or extra flag.
monster_attack_definition attack_with(file_tag projectile_tag, uint16_t flags = _monster_attack_is_primary_flag)
{
    monster_attack_definition attack = {};
    attack.flags = flags;
    attack.projectile_tag = projectile_tag;
    attack.projectile_type = NONE;
    attack.minimum_range = 0;
    attack.maximum_range = 6000;
    attack.initial_velocity_lower_bound = SPEED;
    attack.recovery_time = 20;
    attack.repetitions = 0;
    // Zeroing leaves index 0, which names a sequence, so each entry has to be set to NONE to mean
    // that there is none.
    for (monster_attack_sequence &sequence : attack.sequences) sequence.sequence_index = NONE;
    return attack;
}

// Sets the ground height of every cell corner from column x0 on.
void set_ground_from_column(int32_t x0, int16_t height)
{
    // Fills whole columns up to the far edge, so a ridge spans every row. Columns before x0 keep
    // their old height, which is why a test that moves the ridge first levels the map with x0 = 0.
    for (int32_t y = 0; y < mesh_globals.mesh_height; ++y) {
        for (int32_t x = x0; x < mesh_globals.mesh_width; ++x) get_mesh_cell(x, y)->height = height;
    }
}

// Units of one kind: the subject (team 0) at HOME, a target (team 1) east of it, and bystanders placed by the tests.
class attack_execution : public test::units_fixture {
protected:
    ::testing::AssertionResult start_with(std::vector<monster_attack_definition> attacks,
        world_distance target_distance = 3000, std::vector<marker_data> bystanders = {},
        int32_t version = GAMEPLAY_VERSION_180)
    {
        monster_definition kind = plain_kind();
        kind.monster_class = _monster_class_missile;
        kind.activation_distance = 0;
        // The attacks keep their order, so the attack index given to handle_monster_attack is the
        // position in the vector a test passes in.
        kind.number_of_attacks = int16_t(attacks.size());
        for (size_t i = 0; i < attacks.size(); ++i) kind.attacks[i] = attacks[i];
        // The object a projectile flies as decides its path: the chunk object has negative gravity
        // and makes arcs, while the floating one has none, so bolt and strike go straight.
        projectile_definition arrow = plain(DEMO_CHUNK_OBJECT_TAG);
        projectile_definition bolt = plain(DEMO_FLOATING_OBJECT_TAG);
        projectile_definition strike = plain(DEMO_FLOATING_OBJECT_TAG);
        strike.flags |= _projectile_is_melee_attack_flag;
        std::vector<content_tag> extra = {make_projectile_tag(ARROW_TAG, "arrow", arrow),
            make_projectile_tag(BOLT_TAG, "bolt", bolt), make_projectile_tag(STRIKE_TAG, "strike", strike)};
        std::vector<marker_data> markers = {test::unit_marker(HOME, HOME, 0, 0),
            test::unit_marker(HOME + target_distance, HOME, 0, 1)};
        for (const marker_data &m : bystanders) markers.push_back(m);
        auto started = start_units(version, {kind}, {{0, 0}, {0, 1}}, markers, std::move(extra));
        if (!started) return started;
        game_.winning_team_index = NONE;
        for (size_t i = 0; i < markers.size(); ++i) {
            int16_t index = place(int32_t(i));
            if (index == NONE) return ::testing::AssertionFailure() << "unit " << i << " was not placed";
            placed.push_back(index);
            // Every unit a plain solid column, wherever the shapes put its key points.
            object_data *body = body_of(index);
            // Tests count on these figures. A column from 0 to 512 is hit by a level line at
            // height 200, and the radius of 64 enters both the width of the line of fire and the
            // length of a sidestep.
            body->location.position = markers[i].location.position;
            body->flags |= _object_is_solid_flag;
            body->flags &= ~_object_is_invisible_flag;
            body->radius = 64;
            body->height0 = 0;
            body->height1 = 512;
            unit(index)->action = _monster_action_idle;
        }
        subject = placed[0];
        target = placed[1];
        monster_data *monster = unit(subject);
        // The target is assigned directly, so a test can aim at once without the unit having to
        // pick one. Both flags go with the index; tests that want no unit target clear them again.
        monster->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        monster->target_monster_index = target;
        monster->desired_yaw = 0;
        // With no deferred target, a failed aim has nothing to switch to, and tests can look at
        // the failure alone.
        monster->deferred_target_index = NONE;
        monster->ammunition_count = 0;
        monster->attack_timer = 0;
        return ::testing::AssertionSuccess();
    }
    bool aim(int16_t attack_index = 0) { return handle_monster_attack(subject, attack_index, _monster_attack_aim); }
    // Expected shots are measured from this key point rather than from the unit's position, since
    // it depends on both the sequence and the yaw.
    world_point3d launch_point(angle yaw, int16_t sequence = 0)
    {
        world_point3d point;
        get_object_key_point(unit(subject)->object_index, sequence, NONE, yaw, &point);
        return point;
    }
    // The projectiles alive, in slot order.
    static std::vector<int16_t> projectiles()
    {
        std::vector<int16_t> found;
        for (int16_t i = 0; i < MAXIMUM_PROJECTILES_PER_MAP; ++i) {
            if (try_and_get_projectile_data(i)) found.push_back(i);
        }
        return found;
    }
    static int16_t projectile_type(tag subgroup) { return type_of(subgroup); }

    // Unit indexes in marker order: subject, target, then bystanders, so placed[2] is the first
    // bystander.
    std::vector<int16_t> placed;
    int16_t subject = NONE, target = NONE;
};

// ---- the line of fire

TEST_F(attack_execution, the_ground_is_tested_over_the_first_stretch_of_the_line_only)
{
    ASSERT_TRUE(start_with({attack_with(ARROW_TAG)}));
    const object_definition falling = *get_object_definition(
        get_projectile_definition(type_of(ARROW_TAG))->object_type);
    const object_definition straight = *get_object_definition(
        get_projectile_definition(type_of(BOLT_TAG))->object_type);
    // The rows below tell the projectiles apart by gravity alone, so the two kinds are checked
    // before anything is built on them.
    ASSERT_LT(falling.gravity, 0);
    ASSERT_EQ(straight.gravity, 0);
    const world_point3d origin = {HOME, HOME, 64};
    // Further off than any stretch tested, so what ends the check is its own limit and not the
    // target's distance.
    const world_point3d far_target = {HOME + 10000, HOME, 64};
    struct row {
        world_distance ridge; // a ridge of 1024 from this far east of the origin on
        const object_definition *projectile;
        bool obstructed;
    };
    const row rows[] = {
        {2048, nullptr, true},
        {3072, nullptr, false}, // past 2560
        {3072, &falling, false},
        {3072, &straight, true}, // within 4096
        {4608, &straight, false},
    };
    for (const row &r : rows) {
        // Level the map first, or the ridge of the row before, which can begin nearer, would still
        // stand and obstruct this one.
        set_ground_from_column(0, 0);
        set_ground_from_column((HOME + r.ridge) / WORLD_ONE, 1024);
        boolean obstructed = false;
        check_for_ground_obstruction(&origin, &far_target, 0, &obstructed, r.projectile);
        EXPECT_EQ(bool(obstructed), r.obstructed) << "ridge at " << r.ridge;
    }
    set_ground_from_column(0, 0);
    // A rising pitch clears a ridge the level line hits.
    set_ground_from_column((HOME + 2048) / WORLD_ONE, 256);
    boolean obstructed = false;
    check_for_ground_obstruction(&origin, &far_target, 4096, &obstructed, nullptr);
    EXPECT_FALSE(obstructed);
    obstructed = false;
    check_for_ground_obstruction(&origin, &far_target, 0, &obstructed, nullptr);
    EXPECT_TRUE(obstructed);
}

TEST_F(attack_execution, an_origin_under_the_ground_is_always_obstructed)
{
    ASSERT_TRUE(start_with({attack_with(ARROW_TAG)}));
    set_ground_from_column(0, 300);
    const world_point3d pit = {HOME, HOME, 100};
    // Neither a steep pitch with a high target nor a line of no length gets out: the origin at 100
    // lies under ground at 300, and that alone decides.
    for (const world_point3d &to : {world_point3d{HOME + 3000, HOME, 5000}, pit}) {
        boolean obstructed = false;
        check_for_ground_obstruction(&pit, &to, 8192, &obstructed, nullptr);
        EXPECT_TRUE(obstructed) << to.x;
    }
    // The same zero-length line from 400, above the ground at 300, is clear, so it was the depth
    // of the pit and not the missing length that obstructed.
    const world_point3d above = {HOME, HOME, 400};
    boolean obstructed = false;
    check_for_ground_obstruction(&above, &above, 0, &obstructed, nullptr);
    EXPECT_FALSE(obstructed);
}

// Each row moves one bystander around a level line running east. An object counts when it is
// within its radius plus 256 of the line, here 320, so 300 to the side obstructs and 400 does not.
// At 1500 ahead even the widened near edge, 1500 - 320 = 1180, is past a check distance of 1024.
TEST_F(attack_execution, objects_obstruct_only_beside_the_segment_within_the_check_distance)
{
    struct row {
        world_distance x, y; // of a bystander, from the origin
        world_distance check_distance;
        bool obstructs;
    };
    const row rows[] = {
        {1000, 0, 2048, true}, {1000, 300, 2048, true}, // within radius 64 + 256
        {1000, 400, 2048, false},                       // beside it
        {-400, 0, 2048, false},                         // behind the origin, past the segment's end
        {1500, 0, 1024, false},                         // beyond the stretch tested
    };
    for (const row &r : rows) {
        // The target stands at 6000, past every check distance used, so it cannot be found in
        // place of the bystander.
        ASSERT_TRUE(start_with({attack_with(ARROW_TAG)}, 6000, {test::unit_marker(HOME + r.x, HOME + r.y, 0, 0)}));
        const world_point3d origin = {HOME, HOME, 200};
        const world_point3d to = {HOME + 6000, HOME, 200};
        // The source object stands on the origin itself and is passed in so that it does not block
        // its own shot. The result is an object index, not a unit index, or NONE.
        int16_t found = check_for_object_obstruction(unit(subject)->object_index, &origin, &to, r.check_distance, 0,
            false, false, false);
        int16_t bystander = unit(placed[2])->object_index;
        EXPECT_EQ(found, r.obstructs ? bystander : int16_t(NONE)) << r.x << "," << r.y;
    }
}

TEST_F(attack_execution, a_high_line_passes_over_a_unit_unless_told_not_to_and_the_nearest_counts)
{
    // The farther unit is placed first, so finding the one at 1000 shows that distance decides and
    // not the order of placing.
    ASSERT_TRUE(start_with({attack_with(ARROW_TAG)}, 6000,
        {test::unit_marker(HOME + 1500, HOME, 0, 0), test::unit_marker(HOME + 1000, HOME, 0, 0)}));
    const int16_t source = unit(subject)->object_index;
    const int16_t far_one = unit(placed[2])->object_index, near_one = unit(placed[3])->object_index;
    const world_point3d origin = {HOME, HOME, 200};
    const world_point3d to = {HOME + 6000, HOME, 200};
    EXPECT_EQ(check_for_object_obstruction(source, &origin, &to, 2048, 0, true, false, false), near_one);
    // A quarter of 8192 rises 1000 x sin(2048) = about 380 by the first, under its top; well over it at 16000.
    EXPECT_EQ(check_for_object_obstruction(source, &origin, &to, 2048, 8192, true, false, false), near_one);
    EXPECT_EQ(check_for_object_obstruction(source, &origin, &to, 2048, 16000, true, false, false), NONE);
    // Differs from the call above in the seventh argument only: when that is true, passing over
    // the top no longer helps, and the near unit is found again.
    EXPECT_EQ(check_for_object_obstruction(source, &origin, &to, 2048, 16000, true, true, false), near_one);
    // Once it is not solid, the near unit is skipped and the search goes on to the one behind it.
    body_of(placed[3])->flags &= ~_object_is_solid_flag;
    EXPECT_EQ(check_for_object_obstruction(source, &origin, &to, 2048, 0, true, false, false), far_one);
}

TEST_F(attack_execution, indoor_walls_are_either_triangle_of_terrain_15)
{
    ASSERT_TRUE(start_with({attack_with(ARROW_TAG)}));
    struct row {
        uint16_t terrain;
        bool wall;
    };
    // The low byte holds one terrain per triangle, four bits each. 0xEE and 0x1E have many bits
    // set but no nibble equal to 15, so they show that a whole nibble is compared and not single
    // bits.
    const row rows[] = {{0x00, false}, {0x0F, true}, {0xF0, true}, {0xEE, false}, {0x1E, false}};
    mesh_cell *cell = get_mesh_cell(3, 4);
    const uint16_t saved = cell->flags;
    for (const row &r : rows) {
        // Only the terrain byte is replaced; the upper flags of the cell stay as the map had them.
        cell->flags = uint16_t((saved & ~0xFF) | r.terrain);
        EXPECT_EQ(indoor_cell_obstruction_proc(3, 4, nullptr, nullptr), r.wall) << r.terrain;
    }
    cell->flags = saved;
    // A column off the mesh counts as no wall.
    EXPECT_FALSE(indoor_cell_obstruction_proc(-1, 4, nullptr, nullptr));
}

// ---- solutions

TEST_F(attack_execution, a_cliff_shot_takes_the_flat_arc_and_an_indirect_one_the_high_arc_both_landing)
{
    struct result {
        angle pitch;
        int16_t flight_time;
    };
    std::vector<result> arcs;
    for (uint16_t flags : {uint16_t(_monster_attack_is_primary_flag),
             uint16_t(_monster_attack_is_primary_flag | _monster_attack_is_indirect_flag)}) {
        ASSERT_TRUE(start_with({attack_with(ARROW_TAG, flags)}, 3000));
        // The target at 3000 stands beyond the drop. Changing the mesh does not move units, so its
        // height is lowered by hand on the next line.
        set_ground_from_column((HOME + 2500) / WORLD_ONE, -800);
        body_of(target)->location.position.z = -800;
        ASSERT_TRUE(aim()) << flags;
        const monster_data *monster = unit(subject);
        EXPECT_EQ(monster->action, _monster_action_aiming_attack);
        arcs.push_back({monster->estimated_projectile_pitch, monster->estimated_projectile_flight_time});
        // The arc lands on the target point: centre three quarters up the target's height.
        world_point3d point;
        get_monster_target_location(subject, &point, _object_center_point, 0);
        world_point3d from = launch_point(angle(arctangent(point.x - HOME, point.y - HOME)));
        // The pitch is read as signed, so a shot aimed below the level is a small negative number
        // rather than one near a full turn. The comparisons after the loop need this as well.
        const int32_t t = monster->estimated_projectile_flight_time, p = int16_t(monster->estimated_projectile_pitch);
        const int32_t g = get_object_definition(get_projectile_definition(type_of(ARROW_TAG))->object_type)->gravity;
        // Flies the solution again in closed form: the sine table's 1 is 16384, and gravity is
        // negative, so it is added to the rise. Flight time is in whole ticks, and one tick covers
        // up to 120 units, hence the tolerance of 150.
        const int32_t reach = SPEED * table_cosine(p) * t / 16384;
        const int32_t rise = SPEED * table_sine(p) * t / 16384 + g * t * t / 2;
        EXPECT_NEAR(reach, point.x - from.x, 150) << flags;
        EXPECT_NEAR(rise, point.z - from.z, 150) << flags;
    }
    // Entry 0 is the direct attack and entry 1 the indirect one, in the order of the flags in the
    // loop.
    EXPECT_LT(int16_t(arcs[0].pitch), int16_t(arcs[1].pitch));
    EXPECT_LT(arcs[0].flight_time, arcs[1].flight_time);
    EXPECT_GT(int16_t(arcs[1].pitch), 8192) << "the high arc is steeper than half a quarter turn";
}

TEST_F(attack_execution, a_target_out_of_reach_has_no_solution_but_a_short_shot_when_none_is_needed)
{
    struct row {
        uint16_t flags;
        bool aims;
    };
    // Both rows shoot at 12000 with a reach of 4800, and both raise the flag for a missing
    // solution. Whether the unit goes on to aim depends only on the attack's own flag.
    const row rows[] = {{_monster_attack_is_primary_flag, false},
        {_monster_attack_is_primary_flag | _monster_attack_does_not_require_solution_flag, true}};
    for (const row &r : rows) {
        ASSERT_TRUE(start_with({attack_with(ARROW_TAG, r.flags)}, 12000));
        EXPECT_EQ(aim(), r.aims);
        EXPECT_TRUE(unit(subject)->flags & _monster_did_not_get_targeting_solution_flag);
        EXPECT_EQ(unit(subject)->action == _monster_action_aiming_attack, r.aims);
    }
}

TEST_F(attack_execution, a_fixed_pitch_lob_with_no_flight_time_has_no_solution)
{
    // The target straight under the launch point, one unit down: 2n / g is 0 ticks.
    ASSERT_TRUE(
        start_with({attack_with(ARROW_TAG, _monster_attack_is_primary_flag | _monster_attack_is_fixed_pitch_flag)}));
    monster_data *monster = unit(subject);
    const world_point3d from = launch_point(monster->desired_yaw);
    // The unit aims at a place instead of a unit, so the location flag is set and the index flag
    // cleared. With x and y equal to the launch point the horizontal distance is zero.
    monster->flags |= _monster_has_valid_target_location_flag;
    monster->flags &= ~_monster_has_valid_target_index_flag;
    monster->target_location = {from.x, from.y};
    // In whole numbers 2 * 1 / 3 and 2 * 0 / 3 are both 0, so both heights give a flight time of
    // no ticks.
    for (world_distance below : {1, 0}) {
        monster->target_location_height = short_world_distance(from.z - below);
        // Cleared on each pass, or the flag from the first height would satisfy the check for the
        // second.
        monster->flags &= ~_monster_did_not_get_targeting_solution_flag;
        EXPECT_FALSE(aim()) << below;
        EXPECT_TRUE(monster->flags & _monster_did_not_get_targeting_solution_flag) << below;
    }
}

// ---- the checks before aiming

TEST_F(attack_execution, a_friend_in_the_line_of_fire_makes_the_shooter_complain_or_sidestep_and_an_enemy_does_not)
{
    struct row {
        int16_t team;
        int8_t action;
        bool aims, sidesteps;
    };
    // All three bystanders stand at 600 on the way to a target at 2000. A moving friend only stops
    // the shot, an idle friend makes the shooter walk aside, and an enemy in the way is no reason
    // to hold fire.
    const row rows[] = {
        {0, _monster_action_moving, false, false},
        {0, _monster_action_idle, false, true},
        {1, _monster_action_idle, true, false},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_with({attack_with(ARROW_TAG)}, 2000, {test::unit_marker(HOME + 600, HOME, 0, r.team)}));
        unit(placed[2])->action = r.action;
        EXPECT_EQ(aim(), r.aims) << int(r.team) << " " << int(r.action);
        const monster_data *monster = unit(subject);
        EXPECT_EQ(monster->action == _monster_action_aiming_attack, r.aims);
        constexpr uint32_t evading = _monster_is_evading_obstacle_to_attack_flag | _monster_evading_obstacle_flag;
        // A sidestep needs both flags. aim() still returns false in that case, although the unit
        // has been given a path and is moving.
        EXPECT_EQ((monster->flags & evading) == evading, r.sidesteps);
        if (r.sidesteps) {
            // Due east at a heading of east: a quarter turn to the left, by both radii and the melee radius.
            EXPECT_EQ(monster->path_segment_length, 64 + 64 + MONSTER_MELEE_RADIUS);
            EXPECT_NEAR(monster->path_destination.x, HOME, 2);
            EXPECT_NEAR(monster->path_destination.y, HOME + monster->path_segment_length, 2);
            EXPECT_EQ(monster->action, _monster_action_moving);
        }
    }
}

TEST_F(attack_execution, a_reflexive_special_fires_along_the_desired_yaw_to_its_maximum_range_untested)
{
    monster_attack_definition special = attack_with(ARROW_TAG,
        _monster_attack_is_special_ability_flag | _monster_attack_is_reflexive_flag);
    special.maximum_range = 3000;
    // A friend stands right where it fires.
    ASSERT_TRUE(start_with({special}, 3000, {test::unit_marker(HOME, HOME + 300, 0, 0)}));
    monster_data *monster = unit(subject);
    monster->desired_yaw = QUARTER_CIRCLE;
    body_of(subject)->location.yaw = QUARTER_CIRCLE;
    // Without a target the shot can take its direction only from the yaw set above, a quarter turn
    // from east, and its length from the attack's maximum range of 3000.
    monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag);
    monster->target_monster_index = NONE;
    ASSERT_TRUE(aim());
    EXPECT_EQ(monster->action, _monster_action_aiming_attack);
    ASSERT_TRUE(handle_monster_attack(subject, 0, _monster_attack_execute));
    std::vector<int16_t> fired = projectiles();
    ASSERT_EQ(fired.size(), 1u);
    const projectile_data *shot = get_projectile_data(fired[0]);
    // The launch point is taken from the sequence the body shows now, since the key point differs
    // between sequences.
    const world_point3d from = launch_point(QUARTER_CIRCLE, body_of(subject)->shape_sequence_index);
    EXPECT_NEAR(shot->target_location.x, from.x, 2);
    EXPECT_NEAR(shot->target_location.y, from.y + 3000, 2);
    EXPECT_EQ(shot->owner_monster_index, subject);
}

TEST_F(attack_execution, a_magically_invisible_unit_shows_itself_when_it_attacks)
{
    ASSERT_TRUE(start_with({attack_with(BOLT_TAG)}, 3000));
    constexpr uint32_t hidden = _object_has_no_shadow_flag | _object_is_rendered_transparently_flag
        | _object_is_not_rendered_flag;
    constexpr uint32_t unseen = _monster_is_invisible_extra_flag | _monster_does_not_autotarget_extra_flag
        | _monster_cannot_be_autotargeted_extra_flag;
    body_of(subject)->flags |= hidden;
    unit(subject)->extra_flags |= unseen;
    // Aiming alone takes off the hiding flags, on the body and on the unit, before anything is
    // fired.
    ASSERT_TRUE(aim());
    EXPECT_EQ(body_of(subject)->flags & hidden, 0u);
    EXPECT_EQ(unit(subject)->extra_flags & unseen, 0u);
    // Without the magic, the object's own way of being drawn is left alone.
    body_of(subject)->flags |= _object_has_no_shadow_flag;
    // Cleared so that the execute call counts as the first shot of this animation.
    unit(subject)->flags &= ~_monster_has_attacked_flag;
    ASSERT_TRUE(handle_monster_attack(subject, 0, _monster_attack_execute));
    EXPECT_TRUE(body_of(subject)->flags & _object_has_no_shadow_flag);
}

// ---- firing

TEST_F(attack_execution, an_aborted_attack_leaves_scattered_without_a_target)
{
    struct row {
        int16_t state;
        bool scattered;
    };
    for (const row &r : {row{_monster_attack_execute, false}, row{_monster_attack_abort, true}}) {
        ASSERT_TRUE(start_with({attack_with(BOLT_TAG)}, 3000));
        // Fixes the draws, so that the scattered shot is the same in every run.
        set_random_seed(4321);
        ASSERT_TRUE(aim());
        ASSERT_TRUE(handle_monster_attack(subject, 0, r.state)) << r.state;
        std::vector<int16_t> fired = projectiles();
        ASSERT_EQ(fired.size(), 1u) << r.state;
        const projectile_data *shot = get_projectile_data(fired[0]);
        EXPECT_EQ(shot->target_monster_index, r.scattered ? int16_t(NONE) : target) << r.state;
        const world_vector3d &v = get_object_data(shot->object_index)->location.velocity;
        const int32_t speed = int32_t(isqrt(uint32_t(v.i * v.i + v.j * v.j + v.k * v.k)));
        if (r.scattered) {
            // A scattered shot gets half the speed plus a draw below the other half, so 60 to 119.
            // The 2 allows for rounding when the velocity is split into components.
            EXPECT_GE(speed, SPEED / 2 - 2);
            EXPECT_LT(speed, SPEED);
        } else {
            EXPECT_NEAR(speed, SPEED, 2);
            EXPECT_NEAR(v.j, 0, 2) << "straight at the target, due east";
        }
        EXPECT_TRUE(unit(subject)->flags & _monster_has_attacked_flag);
        // The projectile of this animation is away: aborting now fires nothing more.
        EXPECT_FALSE(handle_monster_attack(subject, 0, _monster_attack_abort));
        EXPECT_EQ(projectiles().size(), 1u);
    }
}

TEST_F(attack_execution, firing_draws_miss_scatter_velocity_error_and_recovery_in_that_order)
{
    monster_attack_definition attack = attack_with(BOLT_TAG);
    attack.initial_velocity_error = 5;
    attack.recovery_time = 10;
    struct row {
        fixed_fraction miss_fraction;
        int expected_draws;
    };
    // With no miss fraction there are eight draws: miss, speed, pitch, yaw, three velocity errors
    // and recovery. A miss fires nothing and skips the middle six, but recovery is still drawn.
    for (const row &r : {row{0, 8}, row{65535, 2}}) {
        attack.miss_fraction = r.miss_fraction;
        ASSERT_TRUE(start_with({attack}, 3000));
        ASSERT_TRUE(aim());
        monster_data *monster = unit(subject);
        monster->desired_yaw = 1000;
        monster->attack_timer = 0;
        const uint32_t seed = 777;
        // Seeded after aiming, so that draw 0 is the first one made by firing.
        set_random_seed(seed);
        const std::vector<uint16_t> d = test::upcoming_draws(seed, 8);
        // The miss row relies on this: a first draw of 65535 would not be below the fraction.
        ASSERT_LT(d[0], 65535);
        draws = 0;
        set_vesk_random_draw_hook(count_draw);
        // Abort is used because a shot at the target is not scattered and would not use the speed,
        // pitch and yaw draws.
        bool carried_out = handle_monster_attack(subject, 0, _monster_attack_abort);
        // Removed before the first ASSERT, because a failed ASSERT leaves the test at once and the
        // hook would stay on for later tests.
        set_vesk_random_draw_hook(nullptr);
        ASSERT_TRUE(carried_out);
        EXPECT_EQ(draws, r.expected_draws) << r.miss_fraction;
        const int recovery_draw = r.expected_draws - 1;
        // Recovery is the last draw made. A draw of 40000 gives 120000 >> 15 = 3, so the timer is
        // 13; the largest draw gives 5.
        EXPECT_EQ(monster->attack_timer, 10 + (((d[size_t(recovery_draw)] * 3) >> 15) & 7)) << r.miss_fraction;
        std::vector<int16_t> fired = projectiles();
        if (r.miss_fraction != 0) {
            EXPECT_TRUE(fired.empty());
            continue;
        }
        ASSERT_EQ(fired.size(), 1u);
        // A draw of 1000 gives 60 + 1000 % 60 = 100.
        const int32_t speed = SPEED / 2 + d[1] % (SPEED / 2);
        // Pitch spreads from 4096 above the level to 4095 below it, and yaw by the same amount
        // around the desired yaw of 1000.
        const angle pitch = angle(4096 - (d[2] & 8191));
        const angle yaw = angle(1000 + 4096 - (d[3] & 8191));
        world_vector3d expected;
        build_world_vector3d(&expected, speed, yaw, pitch);
        // The factor 11 is twice the error of 5 plus one, so each component shifts by a whole
        // number from -5 to 5. The errors come after the vector is built, one draw each in the
        // order i, j, k.
        expected.i = int16_t(expected.i + ((d[4] * 11) >> 16) - 5);
        expected.j = int16_t(expected.j + ((d[5] * 11) >> 16) - 5);
        expected.k = int16_t(expected.k + ((d[6] * 11) >> 16) - 5);
        const world_vector3d &v = get_object_data(get_projectile_data(fired[0])->object_index)->location.velocity;
        EXPECT_EQ(v.i, expected.i);
        EXPECT_EQ(v.j, expected.j);
        EXPECT_EQ(v.k, expected.k);
    }
}

TEST_F(attack_execution, a_two_charge_vanishing_artifact_goes_with_the_second_shot)
{
    ASSERT_TRUE(start_with({attack_with(BOLT_TAG)}, 3000));
    artifact_definition artifact = {};
    artifact.flags = _artifact_overrides_owner_attack_flag | _artifact_vanishes_after_last_charge_flag;
    artifact.override_attack = attack_with(BOLT_TAG);
    // This definition is added after the units were started, so its projectile type is filled in
    // here.
    artifact.override_attack.projectile_type = type_of(BOLT_TAG);
    artifact.initial_charges_lower_bound = 2;
    const int16_t artifact_index = new_definition(&artifact_definitions, make_tag("tart"), &artifact);
    ASSERT_NE(artifact_index, NONE);
    const int16_t carried = make_object(HOME, HOME, 0);
    ASSERT_NE(carried, NONE);
    // The carried object's state holds the charges left: 2 now, 1 after the first shot.
    get_object_data(carried)->state = 2;
    monster_data *monster = unit(subject);
    monster->artifact_index = artifact_index;
    monster->carrying_object_index = carried;
    monster->held_object_count = 0;
    for (int shot = 1; shot <= 2; ++shot) {
        // Each pass stands for a new animation; with the flag still set the unit would count as
        // having fired already.
        monster->flags &= ~_monster_has_attacked_flag;
        ASSERT_TRUE(handle_monster_attack(subject, ARTIFACT_ATTACK_INDEX, _monster_attack_execute)) << shot;
        EXPECT_EQ(projectiles().size(), size_t(shot));
        if (shot == 1) {
            EXPECT_EQ(get_object_data(carried)->state, 1);
            EXPECT_EQ(monster->carrying_object_index, carried);
            EXPECT_EQ(monster->artifact_index, artifact_index);
        }
    }
    // The last charge removes the object itself and both references to it, so the unit keeps no
    // index to a deleted object.
    EXPECT_EQ(monster->carrying_object_index, NONE);
    EXPECT_EQ(monster->artifact_index, NONE);
    EXPECT_EQ(try_and_get_object_data(carried), nullptr);
}

TEST_F(attack_execution, a_thrown_object_leaves_the_inventory_and_the_next_of_its_kind_comes_to_hand)
{
    const uint16_t flags = _monster_attack_is_primary_flag | _monster_attack_uses_carried_projectile_flag;
    // The attack names no projectile of its own, so the type has to come from the object in hand.
    ASSERT_TRUE(start_with({attack_with(file_tag(NONE), flags)}, 3000));
    const int16_t bolt = type_of(BOLT_TAG), arrow = type_of(ARROW_TAG);
    monster_data *monster = unit(subject);
    // Held: a bolt, an arrow, the bolt in hand, another bolt.
    std::vector<int16_t> held;
    for (int16_t type : {bolt, arrow, bolt, bolt}) {
        int16_t object = make_object(HOME, HOME, 0);
        // A dormant projectile keeps its projectile type in owner_index, which is how bolts and
        // arrows are told apart here.
        get_object_data(object)->owner = _object_is_dormant_projectile;
        get_object_data(object)->owner_index = type;
        get_object_data(object)->flags |= _object_is_invisible_flag;
        held.push_back(object);
    }
    for (size_t i = 0; i < held.size(); ++i) monster->held_object_indexes[i] = held[i];
    monster->held_object_count = 4;
    // The object in hand is from the middle of the list, so removing it must close the gap and
    // keep the order of the rest.
    monster->carrying_object_index = held[2];
    ASSERT_TRUE(aim());
    ASSERT_TRUE(handle_monster_attack(subject, 0, _monster_attack_execute));
    std::vector<int16_t> fired = projectiles();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(get_projectile_data(fired[0])->type, bolt);
    // The record every unit of the kind shares now names the thrown type.
    EXPECT_EQ(get_monster_attack_definition(subject, 0)->projectile_type, bolt);
    EXPECT_EQ(monster->held_object_count, 3);
    EXPECT_EQ(monster->held_object_indexes[0], held[0]);
    EXPECT_EQ(monster->held_object_indexes[1], held[1]);
    EXPECT_EQ(monster->held_object_indexes[2], held[3]);
    EXPECT_EQ(monster->held_object_indexes[3], NONE);
    // The first other bolt, from the start of the list.
    EXPECT_EQ(monster->carrying_object_index, held[0]);
    // The flying object carries the identifier of the one thrown, so it can still be recognised as
    // the same item.
    EXPECT_EQ(get_object_data(get_projectile_data(fired[0])->object_index)->identifier,
        get_object_data(held[2])->identifier);
}

TEST_F(attack_execution, ammunition_is_spent_or_refilled_and_mana_paid)
{
    struct row {
        int16_t repetitions;
        int8_t ammunition, after;
    };
    // With repetitions of 0 a shot spends one, 3 to 2. With -4 an empty count is refilled to 4,
    // while a count of 2 is left as it is.
    const row rows[] = {{0, 3, 2}, {-4, 0, 4}, {-4, 2, 2}};
    for (const row &r : rows) {
        monster_attack_definition attack = attack_with(BOLT_TAG,
            _monster_attack_is_primary_flag | _monster_attack_uses_ammunition_flag);
        attack.repetitions = r.repetitions;
        attack.mana_cost = 50;
        ASSERT_TRUE(start_with({attack}, 3000));
        monster_data *monster = unit(subject);
        monster->ammunition_count = r.ammunition;
        // Less than the cost of 50. The shot is still fired, and mana stops at 0 instead of going
        // to -20.
        monster->mana = 30;
        ASSERT_TRUE(aim());
        ASSERT_TRUE(handle_monster_attack(subject, 0, _monster_attack_execute));
        EXPECT_EQ(monster->ammunition_count, r.after) << r.repetitions << " " << int(r.ammunition);
        EXPECT_EQ(monster->mana, 0);
    }
}

// ---- alliances

TEST_F(attack_execution, attacking_an_ally_ends_the_alliance_unless_the_special_may_hit_friends)
{
    struct row {
        uint16_t flags, extra_flags;
        bool stays_allied;
    };
    const row rows[] = {
        {_monster_attack_is_primary_flag, 0, false},
        {_monster_attack_is_special_ability_flag, _monster_attack_can_be_used_against_friendlies_extra_flag, true},
    };
    for (const row &r : rows) {
        monster_attack_definition strike = attack_with(STRIKE_TAG, r.flags);
        strike.extra_flags = r.extra_flags;
        strike.maximum_range = 512;
        ASSERT_TRUE(start_with({strike}, 300));
        game_.option_flags |= _game_option_allow_alliances_flag;
        // Alliance is kept per direction, so each team has to declare it, and the checks below ask
        // for each direction separately.
        ally_with_team(0, 1, true);
        ally_with_team(1, 0, true);
        ASSERT_TRUE(teams_are_allied(1, 0));
        if (r.flags & _monster_attack_is_special_ability_flag)
            unit(subject)->flags |= _monster_will_use_special_ability_flag;
        // No execute call follows: aiming at the ally is enough to end the alliance.
        ASSERT_TRUE(aim());
        EXPECT_EQ(teams_are_allied(1, 0), r.stays_allied);
        EXPECT_TRUE(teams_are_allied(0, 1)) << "only the attacked team withdraws";
    }
}

TEST_F(attack_execution, giving_up_takes_on_the_deferred_target)
{
    // The target at 12000 is out of reach, which makes the aim fail, while the deferred one stands
    // 2000 to the side.
    ASSERT_TRUE(start_with({attack_with(ARROW_TAG)}, 12000, {test::unit_marker(HOME, HOME + 2000, 0, 1)}));
    monster_data *monster = unit(subject);
    monster->deferred_target_index = placed[2];
    monster->extra_flags |= _monster_deferred_uses_special_extra_flag;
    // The call still reports failure; it only switches targets. The deferred request for a special
    // becomes the unit's current one, and the deferred index and flag are cleared so that they are
    // not taken up twice.
    EXPECT_FALSE(aim());
    EXPECT_EQ(monster->target_monster_index, placed[2]);
    EXPECT_EQ(monster->deferred_target_index, NONE);
    EXPECT_TRUE(monster->flags & _monster_will_use_special_ability_flag);
    EXPECT_FALSE(monster->extra_flags & _monster_deferred_uses_special_extra_flag);
}

} // namespace
} // namespace vesk
