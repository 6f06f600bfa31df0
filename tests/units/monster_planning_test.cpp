// monster_planning_test.cpp: replanning: waypoints and their loops, a scripted walk's success, the action a target
// gives, leading a moving target, retreat and its facing, picking up on arrival and a path finder that keeps failing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "map_actions/map_actions.h"
#include "support/log_capture.h"
#include "support/map_action_results.h"
#include "support/orders_fixture.h"
#include "units/monster_actions.h"
#include "units/monster_commands.h"
#include "units/monster_planning.h"
#include "units/monsters.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/path.h"

namespace vesk {
namespace {

// Lies far enough from the map's origin that the offsets used below stay positive: the largest
// westward one, 10240, still leaves x at 6144.
constexpr world_point2d HOME = {16384, 16384};

// Plain addition with no clamping to the map, so the caller must pick a distance that stays on it.
world_point2d offset(world_point2d p, world_distance dx, world_distance dy)
{
    return {p.x + dx, p.y + dy};
}

// What the path finder was asked, in order.
std::vector<world_point2d> requested_goals;
// Counted apart from the goals because failing_path_finder raises the count without recording a
// goal.
int32_t path_requests = 0;

// Listens in on the planner and then lets the real search run, so a unit planned with it gets a
// genuine path and the test still sees the goal it was sent to.
int16_t recording_path_finder(int32_t monster_index, path_variables *variables)
{
    // The goal is copied before the search runs, because a failed search may overwrite p1 with the
    // start.
    requested_goals.push_back(variables->p1);
    ++path_requests;
    return new_path(monster_index, variables);
}
// A search that never finds a way, moving the goal onto the start as the real one does.
int16_t failing_path_finder(int32_t, path_variables *variables)
{
    ++path_requests;
    // Changes the caller's own variables, so the planner is left with a goal equal to the unit's
    // position. The last test sees this as a path_destination of HOME.
    variables->p1 = variables->p0;
    return PATH_MUST_BE_RECOMPUTED;
}
// No path at all: the unit stays where it stands and arrives there.
int16_t no_path_finder(int32_t, path_variables *variables)
{
    // The goal is left as it was given and is recorded, so a test can still see where the unit
    // wanted to go although no path came back.
    requested_goals.push_back(variables->p1);
    ++path_requests;
    return NONE;
}
// Ignores its arguments. Installed with set_monster_pick_up_test, it stands in for the items'
// rules, and the nonzero result means yes.
uint32_t can_pick_up_anything(int16_t, int16_t, int16_t)
{
    return 1;
}

// Each test builds its sides with start(), changes units, definitions or cells directly, and then
// plans one unit with replan(). Planning happens within that call, so the unit's fields and the
// recorded goals can be read straight after it. The hooks and the request records live outside the
// fixture object and have to be reset by hand.
class monster_planning : public test::orders_fixture {
protected:
    void SetUp() override
    {
        orders_fixture::SetUp();
        // The default for the whole test. The tests that need another finder set it after start()
        // and leave it to TearDown to remove.
        set_monster_path_finder(recording_path_finder);
    }
    void TearDown() override
    {
        // Both hooks outlive the fixture object, so they are cleared here even if the test stopped
        // early at a failed ASSERT. Otherwise the next test would plan with this one's finder or
        // pick-up rule.
        set_monster_path_finder(nullptr);
        set_monster_pick_up_test(nullptr);
        orders_fixture::TearDown();
    }

    // The sides on a fresh map, nothing asked of the path finder yet.
    ::testing::AssertionResult start(std::vector<world_point2d> team0, std::vector<world_point2d> team1 = {},
        int32_t version = GAMEPLAY_VERSION_180)
    {
        // Tests call start() once for each row of a table, so goals from the row before must go
        // first. They are cleared before the sides are built, which means that any request made
        // during the building would count toward the new row.
        requested_goals.clear();
        path_requests = 0;
        // The units array then holds team0's units first and team1's after them: units[1] is the
        // enemy when team0 has one unit, and a friend when it has two.
        return start_sides(std::move(team0), std::move(team1), version);
    }
    // Sets a unit down somewhere without walking it there. The object leaves the mesh before its
    // position changes and joins it again afterwards, so the mesh never holds it under a position
    // it has left. Height, velocity and path stay as they were.
    static void place_at(int16_t slot, world_point2d p)
    {
        const int16_t object_index = unit(slot)->object_index;
        disconnect_object_from_mesh(object_index);
        body_of(slot)->location.position.x = p.x;
        body_of(slot)->location.position.y = p.y;
        reconnect_object_to_mesh(object_index);
    }
    // Raises the flag that asks for a new path and plans at once. Several tests check that the
    // flag is down again afterwards, which shows that the plan was settled and not put off.
    static void replan(int16_t slot)
    {
        unit(slot)->flags |= _monster_needs_new_path_flag;
        plan_monster_path(slot);
    }
    // The definition is looked up by type, so a change made through this pointer applies to every
    // unit of that type and not just to the one in the slot.
    static monster_definition *kind_of(int16_t slot) { return get_monster_definition(unit(slot)->type); }
    // The unit aims at the other unit.
    static void give_target(int16_t slot, int16_t target)
    {
        // One flag says that there is a target, the other that it is a unit given by index. A
        // target that is a spot on the ground uses _monster_has_valid_target_location_flag
        // instead.
        unit(slot)->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
        unit(slot)->target_monster_index = target;
    }
    // Walks a unit through its waypoints by setting it on each goal it is sent to; the waypoint indexes it was sent
    // to, in order.
    std::vector<int> walk(int16_t slot, int32_t legs)
    {
        std::vector<int> visited;
        // Each leg plans twice: once to be sent to a waypoint, and once more, standing on it, to
        // arrive and move on to the next. With three waypoints, no loop and eight legs offered,
        // the third arrival brings waypoint_count to 0 and the walk ends with {0, 1, 2}.
        for (int32_t leg = 0; leg < legs && unit(slot)->waypoint_count > 0; ++leg) {
            // Taken anew on each leg, so a request made by the arriving replan of the leg before
            // is not counted in this one.
            const size_t before = requested_goals.size();
            replan(slot);
            // Anything but exactly one request ends the walk early. The caller then sees fewer
            // visits than it expected, and back() is not read from an empty list.
            if (requested_goals.size() != before + 1) break;
            // Read before the unit arrives, because arriving moves the index on to the next
            // waypoint.
            const int index = unit(slot)->waypoint_index;
            EXPECT_EQ(requested_goals.back(), unit(slot)->waypoints[index]);
            visited.push_back(index);
            place_at(slot, requested_goals.back());
            replan(slot); // arrives
        }
        return visited;
    }
};

// The command constants are bit numbers, while set_monster_waypoints takes a mask, hence the
// shifts. The tables below pass BACK_AND_FORTH only together with LOOP.
constexpr uint16_t LOOP = uint16_t(1u << _command_movement_loop_bit);
constexpr uint16_t BACK_AND_FORTH = uint16_t(1u << _command_movement_loop_back_and_forth_bit);

// Going back and forth turns round at each end without visiting the end twice: three waypoints
// give 0, 1, 2, 1, 0. With two waypoints this gives the same order as a plain loop, so only the
// row with three tells the two kinds apart.
TEST_F(monster_planning, waypoints_are_visited_in_loops_back_and_forth_or_once)
{
    struct row {
        const char *name;
        std::vector<world_point2d> waypoints;
        uint16_t flags;
        std::vector<int> visits;
    };
    // HOME is not among the waypoints, so the first leg has somewhere to go.
    const std::vector<world_point2d> two = {offset(HOME, 2048, 0), offset(HOME, 2048, 2048)};
    const std::vector<world_point2d> three = {offset(HOME, 2048, 0), offset(HOME, 2048, 2048), offset(HOME, 0, 2048)};
    const row rows[] = {
        // Eight legs are offered; a walk without a loop ends before.
        {"plain loop of two", two, LOOP, {0, 1, 0, 1, 0, 1, 0, 1}},
        {"back and forth through three", three, LOOP | BACK_AND_FORTH, {0, 1, 2, 1, 0, 1, 2, 1}},
        {"back and forth through two", two, LOOP | BACK_AND_FORTH, {0, 1, 0, 1, 0, 1, 0, 1}},
        {"three once", three, 0, {0, 1, 2}},
    };
    // A failed ASSERT leaves the whole test function, so the rows after it are not run, whereas a
    // failed EXPECT lets them go on. The trace names the row in either case.
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME}));
        const int16_t slot = units[0];
        set_monster_waypoints(slot, int16_t(r.waypoints.size()), r.waypoints.data(), r.flags, 0);
        EXPECT_EQ(walk(slot, 8), r.visits);
        // Only a walk without a loop comes to an end: its waypoints are used up and no further
        // path is wanted.
        if (!(r.flags & LOOP)) {
            EXPECT_EQ(unit(slot)->waypoint_count, 0);
            EXPECT_FALSE(unit(slot)->flags & _monster_needs_new_path_flag);
        }
    }
}

TEST_F(monster_planning, a_single_looped_waypoint_is_dropped_as_looped_and_the_unit_stops_there)
{
    ASSERT_TRUE(start({HOME}));
    const int16_t slot = units[0];
    const world_point2d spot = offset(HOME, 1024, 0);
    set_monster_waypoints(slot, 1, &spot, 0, 0);
    // Commands never loop one waypoint; a unit that carries the flags anyway drops them.
    unit(slot)->flags |= _monster_has_looped_waypoints_flag | _monster_has_back_and_forth_looped_waypoints_flag;
    // Four legs are offered and one is taken. A loop still in force would send the unit back to
    // index 0 each time and give four visits.
    EXPECT_EQ(walk(slot, 4), (std::vector<int>{0}));
    EXPECT_EQ(unit(slot)->waypoint_count, 0);
    EXPECT_FALSE(unit(slot)->flags & (_monster_has_looped_waypoints_flag | _monster_needs_new_path_flag));
}

// The result is reported on the map action whose identifier the unit carries, so the test needs a
// real action to watch as well as a unit that walks.
TEST_F(monster_planning, a_scripted_walk_reports_success_at_its_last_waypoint_and_never_while_looping)
{
    struct row {
        uint16_t flags;
        int16_t command_identifier;
        // The walks without a loop use up their two waypoints in two legs. The looping ones get
        // six, which is long enough to pass the last waypoint more than once without reporting
        // success.
        int32_t legs;
        int8_t expected;
    };
    const row rows[] = {
        {0, 7, 2, test::_map_action_result_success}, {LOOP, 7, 6, test::_map_action_result_none},
        {LOOP | BACK_AND_FORTH, 7, 6, test::_map_action_result_none},
        {0, NONE, 2, test::_map_action_result_none}, // a player's order names no action
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        ASSERT_TRUE(start({HOME}));
        initialize_map_actions_for_new_map();
        // Makes eight actions, 0 to 7, so that slot 7 exists when it is watched and when its
        // identifier is looked up.
        for (int16_t i = 0; i <= 7; ++i) new_map_action(NONE); // the action of slot 7 names the walk
        test::watch_map_action_results(7);
        const int16_t slot = units[0];
        const world_point2d route[] = {offset(HOME, 2048, 0), offset(HOME, 4096, 0)};
        set_monster_waypoints(slot, 2, route, r.flags, 0);
        // The unit stores the action's identifier and not its slot number, so the 7 in the table
        // has to be translated. NONE is passed on unchanged.
        unit(slot)->internal_command_identifier = r.command_identifier == NONE
            ? int16_t(NONE)
            : get_map_action_identifier(r.command_identifier);
        // Checked before the result: had a looping walk stopped early, finding no success reported
        // would prove nothing.
        EXPECT_EQ(int32_t(walk(slot, r.legs).size()), r.legs);
        EXPECT_EQ(test::get_map_action_result(7), r.expected);
        // Success also releases the unit from the command.
        if (r.expected == test::_map_action_result_success) {
            EXPECT_FALSE(unit(slot)->flags & _monster_responding_to_command_flag);
        }
    }
}

// The enemy is 1024 away in every row, so a distance of 2048 in the table means within it and 512
// means beyond it. The target command makes both the missile unit and the mixed melee unit move
// where they would otherwise hold. The same aggressive setup moves at 1.8.0 and holds at 1.3.0.
TEST_F(monster_planning, a_target_makes_missile_units_hold_unless_they_press_on)
{
    struct row {
        const char *name;
        int32_t version;
        int16_t monster_class;
        uint32_t flags; // of the pursuer
        uint16_t hack_flags;
        short_world_distance critical_distance, activation_distance;
        bool target_walks_away;
        int8_t expected;
    };
    constexpr uint32_t NO_SOLUTION = _monster_did_not_get_targeting_solution_flag;
    constexpr uint32_t TARGET_COMMAND = _monster_responding_to_target_command_flag;
    constexpr uint16_t AGGRESSIVE = _monster_hack_extra_aggressive_missile_flag;
    constexpr uint16_t MIXES = _monster_hack_mixes_missile_and_melee_behaviour_flag;
    constexpr int8_t HOLD = _monster_action_holding_for_attack, MOVE = _monster_action_moving;
    // The enemy stands 1024 away.
    const row rows[] = {
        {"missile with a solution", GAMEPLAY_VERSION_180, _monster_class_missile, 0, 0, 0, 0, false, HOLD},
        {"missile without a solution", GAMEPLAY_VERSION_180, _monster_class_missile, NO_SOLUTION, 0, 0, 0, false, HOLD},
        {"extra aggressive within critical distance", GAMEPLAY_VERSION_180, _monster_class_missile, NO_SOLUTION,
            AGGRESSIVE, 2048, 0, false, MOVE},
        {"extra aggressive at 1300", GAMEPLAY_VERSION_130, _monster_class_missile, NO_SOLUTION, AGGRESSIVE, 2048, 0,
            false, HOLD},
        {"extra aggressive beyond critical distance", GAMEPLAY_VERSION_180, _monster_class_missile, NO_SOLUTION,
            AGGRESSIVE, 512, 0, false, HOLD},
        {"extra aggressive at a target walking away", GAMEPLAY_VERSION_180, _monster_class_missile, NO_SOLUTION,
            AGGRESSIVE, 2048, 0, true, HOLD},
        {"missile under a target command", GAMEPLAY_VERSION_180, _monster_class_missile, NO_SOLUTION | TARGET_COMMAND,
            0, 0, 0, false, MOVE},
        {"melee", GAMEPLAY_VERSION_180, _monster_class_melee, 0, 0, 0, 0, false, MOVE},
        {"mixed melee beyond activation", GAMEPLAY_VERSION_180, _monster_class_melee, 0, MIXES, 0, 512, false, HOLD},
        {"mixed melee within activation", GAMEPLAY_VERSION_180, _monster_class_melee, 0, MIXES, 0, 2048, false, MOVE},
        {"mixed melee under a target command", GAMEPLAY_VERSION_180, _monster_class_melee, TARGET_COMMAND, MIXES, 0,
            512, false, MOVE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME}, {offset(HOME, 1024, 0)}, r.version));
        const int16_t slot = units[0], enemy = units[1];
        monster_definition *kind = kind_of(slot);
        // Class, hack flags and distances belong to the definition, while the row's other flags go
        // on the unit itself.
        kind->monster_class = r.monster_class;
        kind->hack_flags = r.hack_flags;
        kind->critical_distance = r.critical_distance;
        kind->activation_distance = r.activation_distance;
        give_target(slot, enemy);
        // Added to the flags with |=, so the target flags set by give_target stay in place.
        unit(slot)->flags |= r.flags;
        unit(slot)->desired_yaw = 0;
        if (r.target_walks_away) {
            unit(enemy)->action = _monster_action_moving;
            unit(enemy)->desired_yaw = 32768;
        }
        replan(slot);
        EXPECT_EQ(unit(slot)->action, r.expected);
        // Holding settles the plan just as moving does, so the request for a path is gone in both
        // cases.
        EXPECT_FALSE(unit(slot)->flags & _monster_needs_new_path_flag);
    }
}

// Leading means aiming ahead of a moving target. The test reads the first goal the planner asks
// for and works back from it to the number of ticks the target was led by.
TEST_F(monster_planning, a_moving_target_is_led_only_in_the_open_and_within_range)
{
    enum { AIMED_AT, LED, LED_AT_THE_CAP };
    struct row {
        const char *name;
        int32_t version;
        world_distance dx;             // of the target from the pursuer
        short_world_distance velocity; // of the target, along x
        short_world_distance pursuer_speed;
        int32_t impassable_cells; // around the target, for it
        int32_t model_dx;         // a model this many cells east of the target's cell; 99 for none
        bool first_game_rules;
        int expected;
    };
    // The second row is the pattern: a target 4000 to the west walking away at 10, with a pursuer
    // of speed 20. The rows from the slow pursuer to the one too far away each change one thing in
    // it. The last three try a longer distance on both sides and on both sides of a version limit.
    const row rows[] = {
        {"a target standing still", GAMEPLAY_VERSION_180, -4000, 0, 20, 0, 99, false, AIMED_AT},
        {"a target walking away", GAMEPLAY_VERSION_180, -4000, -10, 20, 0, 99, false, LED},
        {"a slow pursuer leads by 300 ticks at most", GAMEPLAY_VERSION_180, -4000, -10, 8, 0, 99, false,
            LED_AT_THE_CAP},
        {"first-game rules", GAMEPLAY_VERSION_180, -4000, -10, 20, 0, 99, true, AIMED_AT},
        {"three impassable cells", GAMEPLAY_VERSION_180, -4000, -10, 20, 3, 99, false, LED},
        {"four impassable cells", GAMEPLAY_VERSION_180, -4000, -10, 20, 4, 99, false, AIMED_AT},
        {"a model two cells away", GAMEPLAY_VERSION_180, -4000, -10, 20, 0, 2, false, AIMED_AT},
        {"a model three cells away", GAMEPLAY_VERSION_180, -4000, -10, 20, 0, 3, false, LED},
        {"too far", GAMEPLAY_VERSION_180, -10240, -10, 20, 0, 99, false, AIMED_AT},
        {"8000 west up to 1720", GAMEPLAY_VERSION_172, -8000, -10, 20, 0, 99, false, LED},
        {"8000 east up to 1720", GAMEPLAY_VERSION_172, 8000, 10, 20, 0, 99, false, AIMED_AT},
        {"8000 east from 1721", GAMEPLAY_VERSION_180, 8000, 10, 20, 0, 99, false, LED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME}, {offset(HOME, r.dx, 0)}, r.version));
        // Set after start(), and the next row expects a led goal again, so the table relies on
        // start() clearing this option.
        if (r.first_game_rules) game_.option_flags |= _game_option_uses_krv_flag;
        const int16_t slot = units[0], target = units[1];
        const world_point2d target_position = position_of(target);
        body_of(target)->location.velocity = {r.velocity, 0, 0};
        unit(slot)->base_movement_speed = r.pursuer_speed;
        // A mask with one bit for each terrain type. It goes on the target's kind because the
        // cells are judged by what the target can cross, not the pursuer.
        kind_of(target)->terrain_impassability_flags = 1u << _terrain_walking_impassable;
        const int32_t cx = target_position.x / WORLD_ONE, cy = target_position.y / WORLD_ONE;
        for (int32_t k = 0; k < r.impassable_cells; ++k) {
            // The cells lie in one line two rows above the target's, from two columns west of it
            // to one column east when there are four. They are near enough to count without lying
            // on the way between the two units.
            mesh_cell *cell = get_mesh_cell(cx - 2 + k, cy + 2);
            // The low four bits hold the terrain type. They are cleared first, since or-ing the
            // new type onto the old one could give a third type, and the other flags of the cell
            // are kept.
            cell->flags = uint16_t((cell->flags & ~15u) | _terrain_walking_impassable);
        }
        // Index 0 counts as a model. The row with the model three cells away expects a led goal,
        // so the model placed by the row before must be gone by then: start() has to bring back a
        // fresh mesh.
        if (r.model_dx != 99) get_mesh_cell(cx + r.model_dx, cy)->model_index = 0;
        give_target(slot, target);
        replan(slot);
        // Guards the front() below, which must not be called on an empty list.
        ASSERT_FALSE(requested_goals.empty());
        const world_point2d goal = requested_goals.front();
        if (r.expected == AIMED_AT) {
            EXPECT_EQ(goal, target_position);
            continue;
        }
        // Ahead of the target along its halved velocity, by a whole number of ticks.
        const int32_t step = r.velocity - r.velocity / 2;
        EXPECT_EQ(goal.y, target_position.y);
        EXPECT_EQ((goal.x - target_position.x) % step, 0) << goal;
        const int32_t ticks = (goal.x - target_position.x) / step;
        EXPECT_GT(ticks, 0);
        EXPECT_LE(ticks, 300);
        // At the cap the goal lies 300 * 5 = 1500 beyond the target.
        if (r.expected == LED_AT_THE_CAP) {
            EXPECT_EQ(ticks, 300);
        }
    }
}

// Calls the distance function directly, without a plan. The unit is close to its target below
// 2048, and a distance equal to the enemy's range of 3000 already counts as out of reach.
TEST_F(monster_planning, a_unit_told_to_retreat_must_get_out_of_its_enemys_range)
{
    struct row {
        const char *name;
        world_distance distance; // to the target
        bool target_unit;
        // INT32_MIN means that the unit still has to get away, 0 that it may stay where it is.
        int32_t expected;
        bool in_proximity;
    };
    // The target reaches 3000; without an attack of its own the unit can do nothing but retreat or stay.
    const row rows[] = {
        {"within the enemy's reach", 2047, true, INT32_MIN, true},
        {"just out of proximity", 2048, true, INT32_MIN, false},
        {"out of the enemy's reach", 3000, true, 0, false},
        {"a spot and no unit to fear", 4000, false, INT32_MIN, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME}, {offset(HOME, r.distance, 0)}));
        const int16_t slot = units[0], enemy = units[1];
        kind_of(enemy)->longest_range = 3000;
        if (r.target_unit) {
            give_target(slot, enemy);
        } else {
            // A spot has no range to get out of, so the retreat goes on even at 4000, where a unit
            // reaching 3000 would no longer matter.
            unit(slot)->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_location_flag;
            unit(slot)->target_location = position_of(enemy);
        }
        unit(slot)->flags |= _monster_needs_to_retreat_flag | _monster_is_retreating_flag;
        // This call also updates the proximity and retreating flags, so it has to come before the
        // checks on them.
        EXPECT_EQ(linear_distance_to_best_point_of_attack(slot), r.expected);
        EXPECT_EQ(bool(unit(slot)->flags & _monster_in_proximity_to_target_flag), r.in_proximity);
        // Out of reach the retreat is done.
        EXPECT_EQ(bool(unit(slot)->flags & _monster_is_retreating_flag), r.expected != 0);
    }
}

// Standing ground makes a difference only in the newer version: at 1.7.2 the unit retreats with
// the flag or without it.
TEST_F(monster_planning, a_unit_standing_its_ground_does_not_retreat_from_1721)
{
    struct row {
        int32_t version;
        bool standing_ground;
        bool retreats;
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_180, true, false},
        {GAMEPLAY_VERSION_180, false, true},
        {GAMEPLAY_VERSION_172, true, true},
        {GAMEPLAY_VERSION_172, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << (r.standing_ground ? " standing" : ""));
        const world_point2d danger = offset(HOME, 1024, 0);
        ASSERT_TRUE(start({HOME}, {danger}, r.version));
        const int16_t slot = units[0], enemy = units[1];
        kind_of(enemy)->longest_range = 4096; // the enemy outranges the unit: it must get away
        give_target(slot, enemy);
        unit(slot)->flags |= _monster_needs_to_retreat_flag;
        if (r.standing_ground) unit(slot)->flags |= _monster_standing_ground_flag;
        replan(slot);
        // One request exactly, so the goal read next is the planner's only choice and not the
        // first of several attempts.
        ASSERT_EQ(requested_goals.size(), size_t(1));
        const world_point2d goal = requested_goals.front();
        EXPECT_EQ(bool(unit(slot)->flags & _monster_is_retreating_flag), r.retreats);
        if (r.retreats) {
            // 4096 straight away from the enemy.
            EXPECT_LT(goal.x, HOME.x - 4000) << goal;
            EXPECT_LE(std::abs(goal.y - HOME.y), 100) << goal;
        } else {
            // The unit that stands its ground is sent to the enemy's position instead, and the
            // plan drops both the need to retreat and the target.
            EXPECT_EQ(goal, danger);
            EXPECT_FALSE(unit(slot)->flags & (_monster_needs_to_retreat_flag | _monster_has_valid_target_flag));
        }
    }
}

TEST_F(monster_planning, the_retreat_facing_stays_within_a_third_of_a_turn_of_straight_away)
{
    // Half a turn is 32768, so a full one is 65536 and a sixth of it is 10922 in whole numbers.
    // The facing may differ from straight away by that much to either side, 60 degrees, which
    // makes an arc of a third of a turn.
    constexpr int32_t HALF_ARC = 10922;
    struct row {
        const char *name;
        world_distance danger_dx;                  // the danger, east (+) or west (-) of the unit
        std::vector<world_point2d> enemy_offsets;  // from the unit
        std::vector<world_point2d> friend_offsets; // from the unit
        int32_t expected_facing;                   // NONE: the pushes' own direction
        // The expected return value: true once a friend or an enemy nearby has pushed, false when
        // the danger alone sets the direction.
        bool pushed;
    };
    const row rows[] = {
        {"nobody near: straight away", 2000, {}, {}, 32768, false},
        {"enemies to the north turn it past the arc", 2000, {{0, 600}, {0, 1200}}, {}, 32768 + HALF_ARC, true},
        {"enemies to the south", 2000, {{0, -600}, {0, -1200}}, {}, 32768 - HALF_ARC, true},
        {"one enemy to the north stays within the arc", 2000, {{0, 600}}, {}, NONE, true},
        {"friends push less", 2000, {}, {{0, 600}, {0, 1200}}, NONE, true},
        // Away is 0 here: the pushes turn it to the south, but the difference wraps to the north side.
        {"the wrapped difference picks the side", -2000, {{0, 600}, {0, 1200}}, {}, HALF_ARC, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The retreating unit comes first among the friends, so it is units[0] whoever else the
        // row adds.
        std::vector<world_point2d> friends = {HOME}, enemies;
        for (const world_point2d &p : r.friend_offsets) friends.push_back(offset(HOME, p.x, p.y));
        for (const world_point2d &p : r.enemy_offsets) enemies.push_back(offset(HOME, p.x, p.y));
        ASSERT_TRUE(start(friends, enemies));
        const world_point2d danger = offset(HOME, r.danger_dx, 0);
        // The danger counts 1024 along x, each enemy 1024 and each friend 256 along y, all
        // pointing away from their source and whatever the distance. One enemy to the north gives
        // (-1024, -1024), 45 degrees off straight away and within the arc. Two give (-1024,
        // -2048), about 63 degrees off, which is cut to 60. Two friends give (-1024, -512), about
        // 27 degrees off.
        world_point2d expected_push = {r.danger_dx > 0 ? -1024 : 1024, 0};
        for (const world_point2d &p : r.enemy_offsets) expected_push.y -= p.y > 0 ? 1024 : -1024;
        for (const world_point2d &p : r.friend_offsets) expected_push.y -= p.y > 0 ? 256 : -256;
        const int32_t expected = r.expected_facing == NONE ? arctangent(expected_push.x, expected_push.y)
                                                           : r.expected_facing;

        // Starting values that no row expects, so a result the function failed to write would
        // show.
        world_point2d point = {-1, -1};
        angle facing = 1;
        EXPECT_EQ(bool(generate_point_of_retreat(units[0], &danger, &point, &facing)), r.pushed);
        EXPECT_EQ(facing, expected);
        // 4096 along the facing.
        const world_point2d along = {HOME.x + (table_cosine(facing) >> 2), HOME.y + (table_sine(facing) >> 2)};
        // Can be compared exactly because the expected point is built from the same tables with
        // the same shift: a table value of 16384 stands for 1, and shifting it right by 2 gives
        // 4096.
        EXPECT_EQ(point, along);
        // Both coordinates lose their fraction in the shift, so the length may fall a little short
        // of 4096 or go past it.
        EXPECT_NEAR(distance2d(&HOME, &point), 4096, 2);
    }
}

// The unit stands 600 from two edges and runs 4096, so the unclipped point would lie off the map:
// from x = 600 a run straight west would end at -3496.
TEST_F(monster_planning, a_retreat_by_the_edge_scans_inside_the_map_and_ends_on_it)
{
    struct row {
        const char *name;
        world_point2d position; // NONE: so far from the east and north edges
        world_distance danger_dx;
        bool toward_west;
    };
    const row rows[] = {
        {"by the south-west corner", {600, 600}, 1500, true},
        {"by the north-east corner", {NONE, NONE}, -1500, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME})); // to learn the map's size
        // The mesh size is known only once a map has been started, and a unit near the far corner
        // needs it for its position. That is why each row starts twice.
        const world_distance east = mesh_globals.mesh_width * WORLD_ONE, north = mesh_globals.mesh_height * WORLD_ONE;
        const world_point2d position = r.position.x == NONE ? world_point2d{east - 600, north - 600} : r.position;
        // The enemy stands on the inner side, north of the unit in the south-west corner and south
        // of the one in the north-east, so it is on the map in both rows.
        ASSERT_TRUE(start({position}, {offset(position, 0, r.position.x == NONE ? -1200 : 1200)}));
        const world_point2d danger = offset(position, r.danger_dx, 0);
        world_point2d point;
        angle facing;
        // The enemy three cells off is found from either corner's scan, which reads no cell off the map.
        test::log_capture log;
        EXPECT_TRUE(generate_point_of_retreat(units[0], &danger, &point, &facing));
        // Looks for the text of the mesh's bounds check. The capture has to exist before the call
        // for a message to land in it.
        EXPECT_EQ(log.text().find("cell>=mesh_cells"), std::string::npos) << log.text();
        // At the east edge the point stops at the start of the last column of cells, one cell
        // short of the map's full width. Only the range of y is checked, since the enemy's push
        // turns the facing away from due west or east.
        EXPECT_EQ(point.x, r.toward_west ? 0 : (mesh_globals.mesh_width - 1) * WORLD_ONE);
        EXPECT_GE(point.y, 0);
        EXPECT_LE(point.y, (mesh_globals.mesh_height - 1) * WORLD_ONE);
    }
}

// Permission is asked before the unit sets out, while the distance and the flag are judged once it
// has arrived. So the rows with a flag or a far object still ask for a path, and the row without
// permission asks for none. The limit of 256 is included in what it can reach.
TEST_F(monster_planning, an_arrived_unit_picks_up_only_what_it_may_take_and_what_lies_near_and_is_no_flag)
{
    struct row {
        const char *name;
        bool may_take;
        world_distance distance;
        bool is_flag;
        bool picks_up;
    };
    const row rows[] = {
        {"an object at hand", true, 200, false, true},
        {"an object at 256", true, 256, false, true},
        {"an object beyond 256", true, 300, false, false},
        {"a flag at hand", true, 200, true, false},
        {"an object the unit may not take", false, 200, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME}));
        const int16_t slot = units[0];
        const int16_t object_index = make_object(HOME.x + r.distance, HOME.y, 0);
        ASSERT_NE(object_index, NONE);
        if (r.is_flag) get_object_data(object_index)->flags |= _object_is_flag_flag;
        // Without the items' rules every unit may take nothing; the test lets it take anything.
        set_monster_pick_up_test(r.may_take ? can_pick_up_anything : nullptr);
        // The unit cannot get closer: it arrives where it stands.
        set_monster_path_finder(no_path_finder);
        unit(slot)->flags |= _monster_wants_to_pick_up_object_flag;
        // The order names the object by index and by identifier, and both have to belong to the
        // object just made.
        unit(slot)->pick_up_object_index = object_index;
        unit(slot)->pick_up_object_identifier = get_object_data(object_index)->identifier;
        replan(slot);
        EXPECT_EQ(unit(slot)->action == _monster_action_picking_up, r.picks_up);
        // The order is over after one plan, whether or not anything was picked up.
        EXPECT_FALSE(unit(slot)->flags & _monster_wants_to_pick_up_object_flag);
        if (r.may_take) {
            ASSERT_EQ(requested_goals.size(), size_t(1));
            EXPECT_EQ(requested_goals.front(), offset(HOME, r.distance, 0));
        } else {
            EXPECT_TRUE(requested_goals.empty());
        }
    }
}

// 512000 is the answer when no enemy counts. Being immobile rules out a target and an aggressor
// alike. Friendship and invisibility are tried on the aggressor.
TEST_F(monster_planning, the_distance_to_the_enemy_is_to_the_target_or_a_hostile_visible_aggressor)
{
    enum { NOBODY, TARGET, AGGRESSOR };
    struct row {
        const char *name;
        int enemy_is;
        bool enemy_is_a_friend;
        uint32_t enemy_extra_flags;
        int32_t expected;
    };
    const row rows[] = {
        {"the target", TARGET, false, 0, 3000},
        {"an immobile target", TARGET, false, _monster_immobile_extra_flag, 512000},
        {"the aggressor", AGGRESSOR, false, 0, 3000},
        {"a friendly aggressor", AGGRESSOR, true, 0, 512000},
        {"an invisible aggressor", AGGRESSOR, false, _monster_is_invisible_extra_flag, 512000},
        {"an immobile aggressor", AGGRESSOR, false, _monster_immobile_extra_flag, 512000},
        {"nobody", NOBODY, false, 0, 512000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // A 3-4-5 triangle: 1800 and 2400 are 3 * 600 and 4 * 600, so the distance is exactly 3000
        // and needs no tolerance.
        const world_point2d there = offset(HOME, 1800, 2400);
        // A friend is simply a second unit on the same side. It is units[1] either way, so the
        // rest of the row does not need to know.
        if (r.enemy_is_a_friend) {
            ASSERT_TRUE(start({HOME, there}));
        } else {
            ASSERT_TRUE(start({HOME}, {there}));
        }
        const int16_t slot = units[0], other = units[1];
        unit(other)->extra_flags |= r.enemy_extra_flags;
        if (r.enemy_is == TARGET) give_target(slot, other);
        // Written in every row, so a row about the target has no aggressor that could supply the
        // distance instead.
        unit(slot)->aggressor_monster_index = r.enemy_is == AGGRESSOR ? other : int16_t(NONE);
        EXPECT_EQ(linear_distance_to_enemy(slot), r.expected);
    }
}

// The version decides which flag shortens the range. At 1.6.0 the limited flag changes nothing. At
// 1.7.0 the short range applies unless the unit may extend its charge or has a target. At 1.8.0 it
// applies only to limited charges, and being able to extend them no longer helps.
TEST_F(monster_planning, a_unit_charges_within_its_range_and_a_limited_charge_only_near_or_at_its_target)
{
    struct row {
        int32_t version;
        uint32_t definition_flags;
        bool target_index;
        int8_t charge_cells;
        int32_t mrange;
        bool charges;
    };
    constexpr uint32_t EXTENDS = _monster_can_extend_charge_duration_flag;
    constexpr uint32_t LIMITED = _monster_has_limited_charge_duration_flag;
    // Both limits are exclusive: 2047 charges and 2048 does not, and 511 starts a limited charge.
    // A negative number of cells never charges, even at range 0.
    const row rows[] = {
        // Four cells reach 2048; a limited charge starts within a quarter of that (512) unless at its target.
        {GAMEPLAY_VERSION_180, 0, false, 4, 2048, false},
        {GAMEPLAY_VERSION_180, 0, false, 4, 2047, true},
        {GAMEPLAY_VERSION_180, 0, false, -4, 0, false},
        {GAMEPLAY_VERSION_160, LIMITED, false, 4, 1000, true},
        {GAMEPLAY_VERSION_170, 0, false, 4, 1000, false},
        {GAMEPLAY_VERSION_170, 0, false, 4, 511, true},
        {GAMEPLAY_VERSION_170, 0, true, 4, 1000, true},
        {GAMEPLAY_VERSION_170, EXTENDS, false, 4, 1000, true},
        {GAMEPLAY_VERSION_180, LIMITED, false, 4, 1000, false},
        {GAMEPLAY_VERSION_180, LIMITED | EXTENDS, false, 4, 1000, false},
        {GAMEPLAY_VERSION_180, LIMITED, false, 4, 511, true},
        {GAMEPLAY_VERSION_180, LIMITED, true, 4, 1000, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " flags " << r.definition_flags << " range " << r.mrange);
        ASSERT_TRUE(start({HOME}, {}, r.version));
        const int16_t slot = units[0];
        kind_of(slot)->flags |= r.definition_flags;
        // Entry 10 of the terrain costs holds the charge distance in cells and not a cost.
        kind_of(slot)->terrain_costs[10] = r.charge_cells;
        // The flag is enough here. There is no second unit, and the range is handed in rather than
        // measured.
        if (r.target_index) unit(slot)->flags |= _monster_has_valid_target_index_flag;
        EXPECT_EQ(bool(monster_wants_to_charge(slot, r.mrange)), r.charges);
    }
}

// Leading adds velocity times ticks: 10 ticks of (3, -4, 5) give 30 and -40. Height follows only
// in the older version, where the feet at -40 rise by 50 to 10. Negative ticks count as none.
TEST_F(monster_planning, the_target_point_is_the_spot_or_the_target_unit_led_by_its_velocity)
{
    struct row {
        const char *name;
        int32_t version;
        bool spot;
        int16_t mode;
        int32_t ticks;
        world_point3d expected_change; // from the target's position (the spot's for a spot)
    };
    // The target's body: height0 40, height1 200, velocity (3, -4, 5).
    const row rows[] = {
        {"a spot is never led", GAMEPLAY_VERSION_180, true, _object_point, 10, {0, 0, 0}},
        {"the feet", GAMEPLAY_VERSION_180, false, _object_point, 0, {0, 0, -40}},
        {"the feet led", GAMEPLAY_VERSION_180, false, _object_point, 10, {30, -40, -40}},
        {"no leading backwards", GAMEPLAY_VERSION_180, false, _object_point, -10, {0, 0, -40}},
        {"led in height too up to 1300", GAMEPLAY_VERSION_130, false, _object_point, 10, {30, -40, 10}},
        {"three quarters up at 1300", GAMEPLAY_VERSION_130, false, _object_center_point, 0, {0, 0, 120}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME}, {offset(HOME, 3000, 0)}, r.version));
        const int16_t slot = units[0], target = units[1];
        object_data *body = body_of(target);
        body->height0 = 40;
        body->height1 = 200;
        body->location.velocity = {3, -4, 5};
        world_point3d origin = body->location.position;
        give_target(slot, target);
        if (r.spot) {
            // The unit keeps its flag for the target unit, so this row also shows that the spot
            // wins when both are set.
            unit(slot)->flags |= _monster_has_valid_target_location_flag;
            unit(slot)->target_location = offset(HOME, 500, 700);
            unit(slot)->target_location_height = 90;
            origin = {HOME.x + 500, HOME.y + 700, 90};
        }
        world_point3d p = {};
        // The function fills the caller's point and returns the same pointer.
        EXPECT_EQ(get_monster_target_location(slot, &p, r.mode, r.ticks), &p);
        EXPECT_EQ(p.x - origin.x, r.expected_change.x);
        EXPECT_EQ(p.y - origin.y, r.expected_change.y);
        EXPECT_EQ(p.z - origin.z, r.expected_change.z);
    }
}

// Covers both starting a run and keeping one up. A charge that ends leaves the unit moving, with
// permutation 0.
TEST_F(monster_planning, a_unit_that_can_charge_runs_at_a_near_target_and_a_limited_charge_ends)
{
    constexpr int8_t WALK = _monster_action_permutation_walking, RUN = _monster_action_permutation_running;
    struct row {
        const char *name;
        int32_t version;
        bool can_charge;
        uint32_t definition_flags;
        int8_t permutation; // before
        int8_t charge_cells;
        int8_t expected;
    };
    // The target stands 1024 away: four cells of charge reach it, one does not.
    const row rows[] = {
        {"a target in range", GAMEPLAY_VERSION_180, true, 0, WALK, 4, RUN},
        {"a target out of range", GAMEPLAY_VERSION_180, true, 0, WALK, 1, WALK},
        {"no charging", GAMEPLAY_VERSION_180, false, 0, WALK, 4, WALK},
        {"an unlimited charge out of range", GAMEPLAY_VERSION_180, true, 0, RUN, 1, RUN},
        {"a limited charge out of range", GAMEPLAY_VERSION_180, true, _monster_has_limited_charge_duration_flag, RUN, 1,
            0},
        {"up to 1600 every charge lasts", GAMEPLAY_VERSION_160, true, _monster_has_limited_charge_duration_flag, RUN, 1,
            RUN},
        {"1601 to 1709 a charge lasts if it may be extended", GAMEPLAY_VERSION_170, true,
            _monster_can_extend_charge_duration_flag, RUN, 1, RUN},
        {"1601 to 1709 other charges end", GAMEPLAY_VERSION_170, true, 0, RUN, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start({HOME}, {offset(HOME, 1024, 0)}, r.version));
        const int16_t slot = units[0];
        monster_definition *kind = kind_of(slot);
        // Flags are only added here, and the row that cannot charge follows two that can, so the
        // table relies on start() restoring the definition.
        if (r.can_charge) kind->hack_flags |= _monster_hack_unit_can_charge_flag;
        kind->flags |= r.definition_flags;
        kind->terrain_costs[10] = r.charge_cells;
        // Puts the unit into the walk or run it is supposed to be in already, before the plan
        // decides whether to keep it.
        set_monster_action(slot, _monster_action_moving, r.permutation);
        give_target(slot, units[1]);
        replan(slot);
        EXPECT_EQ(unit(slot)->action, _monster_action_moving);
        EXPECT_EQ(unit(slot)->action_permutation, r.expected);
        // The wish to run is set only where the target is within charging range, which is the
        // first row alone. A run that merely goes on does not set it.
        EXPECT_EQ(bool(unit(slot)->extra_flags & _monster_wants_to_run_extra_flag),
            r.expected == RUN && r.can_charge && r.charge_cells == 4);
    }
}

// The finder asks to be called again every time, so the limit of five requests within one plan is
// what brings the planning to an end.
TEST_F(monster_planning, a_path_finder_that_always_fails_is_asked_five_times_and_the_unit_arrives)
{
    ASSERT_TRUE(start({HOME}));
    const int16_t slot = units[0];
    // Well away from the unit, so it cannot count as arrived before the finder is asked.
    const world_point2d spot = offset(HOME, 4096, 0);
    set_monster_waypoints(slot, 1, &spot, 0, 0);
    set_monster_path_finder(failing_path_finder);
    replan(slot);
    EXPECT_EQ(path_requests, 5);
    EXPECT_EQ(unit(slot)->path_index, NONE);
    // The failing finder wrote the start over the goal, so the destination is where the unit
    // already stands.
    EXPECT_EQ(unit(slot)->path_destination, HOME);
    // It counts as arrived at its only waypoint.
    EXPECT_EQ(unit(slot)->waypoint_count, 0);
    EXPECT_FALSE(unit(slot)->flags & _monster_needs_new_path_flag);
}

} // namespace
} // namespace vesk
