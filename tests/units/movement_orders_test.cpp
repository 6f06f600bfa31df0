// movement_orders_test.cpp: the waypoints and facings a movement order gives, formations kept or given anew, the
// places clamped onto the map, the preview that changes nothing, rotations about a pivot and a unit's path.

#include <gtest/gtest.h>

#include <vector>

#include "support/orders_fixture.h"
#include "units/monster_movement_orders.h"
#include "world/mesh.h"

namespace vesk {
namespace {

using test::movement_bit;

// Places units with start_sides, gives them an order and reads the outcome straight from their
// records. The slots in units follow the order of the points given, so units[0] is the unit at
// LEFT and units[1] the one at RIGHT. Most tests order through move or a command handler, while
// the last two call set_monster_waypoints directly. A test whose rows differ in version or
// formation starts the sides anew for each row, since an order leaves its marks on the units.
class movement_orders : public test::orders_fixture {};

constexpr world_point2d LEFT = {4096, 4096}, RIGHT = {5120, 4096};
// Halfway between LEFT and RIGHT: (4096 + 5120) / 2 = 4608. Each unit is therefore 512 from the
// centre along x, the offset that the expected waypoints carry.
constexpr world_point2d CENTRE = {4608, 4096};

TEST_F(movement_orders, two_waypoints_and_the_centre_point_give_three_and_face_a_quarter_turn)
{
    ASSERT_TRUE(start_sides({LEFT, RIGHT}));
    // With offsets of -512 and +512, the point at 8000 becomes 7488 for the left unit and 8512 for
    // the right one. The centre bit adds a third waypoint, which is the unit's own starting place.
    std::vector<world_point2d> route = {{8000, 6000}, {9000, 6000}};
    move(0, units, route, {movement_bit(_command_movement_last_waypoint_is_centerpoint_bit), 0, 0, 0});
    // Without a formation each unit keeps its offset from the group's centre, and ends where it stands.
    EXPECT_EQ(waypoints_of(units[0]), (std::vector<world_point2d>{{7488, 6000}, {8488, 6000}, LEFT}));
    EXPECT_EQ(waypoints_of(units[1]), (std::vector<world_point2d>{{8512, 6000}, {9512, 6000}, RIGHT}));
    for (int16_t slot : units) {
        EXPECT_EQ(unit(slot)->final_desired_yaw, 16384);
        EXPECT_TRUE(unit(slot)->flags & _monster_responding_to_command_flag);
        // The order carries no script identifier, so the field stays NONE; the script test below
        // finds 12 here instead.
        EXPECT_EQ(unit(slot)->internal_command_identifier, NONE);
    }

    // In a formation the third waypoint is a place around the centre, faced a quarter turn too.
    move(0, units, route,
        {int16_t(movement_bit(_command_movement_last_waypoint_is_centerpoint_bit)
             | movement_bit(_command_movement_formation_bit)),
            _formation_short_line, 0, 0});
    for (int16_t slot : units) {
        std::vector<world_point2d> waypoints = waypoints_of(slot);
        // An assertion that stops the test, because the next line reads waypoints[2] and would run
        // past the end of a shorter list.
        ASSERT_EQ(waypoints.size(), size_t(3));
        // Only nearness is required, not an exact place: the distances along x and y together may
        // be at most 1024 from the centre.
        EXPECT_LE(std::abs(waypoints[2].x - CENTRE.x) + std::abs(waypoints[2].y - CENTRE.y), 1024) << waypoints[2];
        EXPECT_EQ(unit(slot)->final_desired_yaw, 16384);
    }
}

TEST_F(movement_orders, four_waypoints_and_the_centre_point_replace_the_last_and_places_stay_on_the_map)
{
    ASSERT_TRUE(start_sides({LEFT, RIGHT}));
    // The largest x still on the map, as coordinates run from 0 to the width less one.
    const int32_t east_edge = mesh_globals.mesh_width * WORLD_ONE - 1;
    // The third point lies above the map and the fourth beyond its east edge. With four points
    // given the centre takes the fourth one's place, so the list stays at four and the far point
    // never shows in the result; the third becomes 8000 - 512 = 7488, with y raised from -900 to
    // 0.
    std::vector<world_point2d> route = {{6000, 6000}, {7000, 6000}, {8000, -900}, {east_edge + 5000, 0}};
    move(0, units, route, {movement_bit(_command_movement_last_waypoint_is_centerpoint_bit), 0, 0, 0});
    EXPECT_EQ(waypoints_of(units[0]), (std::vector<world_point2d>{{5488, 6000}, {6488, 6000}, {7488, 0}, LEFT}));

    // Without the centre bit the point beyond the edge is kept and clamped. The right unit would
    // go to east_edge + 5000 + 512, which is brought back to east_edge.
    move(0, units, {{east_edge + 5000, 0}});
    EXPECT_EQ(waypoints_of(units[1]), (std::vector<world_point2d>{{east_edge, 0}}));
}

TEST_F(movement_orders, an_order_without_waypoints_turns_units_in_place_only_above_1715)
{
    struct row {
        int32_t version;
        int16_t flags;
        angle final_facing;
        int32_t expected_facing;
    };
    // The first two rows show where the facing comes from: the order's own 4096 when the final
    // facing bit is set, and a quarter turn when only the formation bit is. The last two expect
    // the same angle with and without the formation bit, so under that version the bit makes no
    // difference to an order without waypoints.
    const row rows[] = {
        // Above 1715 the units face the formation's facing at their own centre.
        {GAMEPLAY_VERSION_180, movement_bit(_command_movement_final_facing_bit), 4096, 4096},
        {GAMEPLAY_VERSION_180, movement_bit(_command_movement_formation_bit), 0, 16384},
        // Up to 1715 nothing is computed: the facing is towards (-1, -1) from the centre.
        {GAMEPLAY_VERSION_172_BETA, 0, 0, arctangent(-1 - CENTRE.x, -1 - CENTRE.y)},
        {GAMEPLAY_VERSION_172_BETA, movement_bit(_command_movement_formation_bit), 0,
            arctangent(-1 - CENTRE.x, -1 - CENTRE.y)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_sides({LEFT, RIGHT}, {}, r.version));
        move(0, units, {}, {r.flags, _formation_box, r.final_facing, 0});
        for (int16_t slot : units) {
            // An empty route leaves no waypoints, yet the final facing must still be marked as
            // set; otherwise the yaw checked here would be a value without its flag.
            EXPECT_EQ(unit(slot)->waypoint_count, 0);
            EXPECT_EQ(unit(slot)->final_desired_yaw, r.expected_facing);
            EXPECT_TRUE(unit(slot)->flags & _monster_has_final_desired_yaw_flag);
        }
    }
}

TEST_F(movement_orders, a_formation_repeated_keeps_its_places_up_to_a_quarter_turn_and_is_rebuilt_beyond)
{
    ASSERT_TRUE(start_sides({{4096, 4096}, {4608, 4096}, {5120, 4096}, {5632, 4608}}));
    // Target and formation are the same in each call, so only the facing can decide whether the
    // places are kept.
    auto order = [&](angle facing) {
        move(0, units, {{9000, 9000}},
            {int16_t(movement_bit(_command_movement_formation_bit) | movement_bit(_command_movement_final_facing_bit)),
                _formation_box, facing, 0});
    };
    order(0);
    // Copied before the next order, because the later checks compare against the identifier of the
    // first formation.
    const int16_t identifier = unit(units[0])->formation_identifier;
    std::vector<int16_t> positions;
    for (int16_t slot : units) {
        EXPECT_EQ(unit(slot)->formation_identifier, identifier);
        EXPECT_EQ(unit(slot)->last_formation_index, _formation_box);
        positions.push_back(unit(slot)->formation_position);
    }
    // Sorted as a copy: positions has to stay in the order of units for the comparison after the
    // second order. The sorted list being 0 to 3 shows that no two units share a place.
    std::vector<int16_t> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int16_t>{0, 1, 2, 3}));

    order(16384); // every place turned exactly a quarter: kept
    for (size_t j = 0; j < units.size(); ++j) {
        EXPECT_EQ(unit(units[j])->formation_identifier, identifier);
        EXPECT_EQ(unit(units[j])->formation_position, positions[j]);
        // The formation still records the angle at which it was built, 0, although the units now
        // face 16384. The next order is measured from that recorded angle.
        EXPECT_EQ(unit(units[j])->formation_angle, 0);
        EXPECT_EQ(unit(units[j])->final_desired_yaw, 16384);
    }
    // The facing is 24576, only 8192 from the previous order but 24576 from the angle of 0
    // recorded when the places were made. That exceeds 16384, so a new identifier is given and the
    // new angle recorded.
    order(16384 + 4096 + 4096); // half as much again from where they were formed: new places
    EXPECT_NE(unit(units[0])->formation_identifier, identifier);
    EXPECT_EQ(unit(units[0])->formation_angle, 16384 + 8192);
}

// The destination row the order fills, as the preview computes it for the same units.
std::vector<world_point2d> preview_row(const command_movement_data &movement, const std::vector<int16_t> &units,
    world_point2d target)
{
    // One target gives one row, with an entry for each unit. In a formation the entries are
    // indexed by place and not by unit, which is why the test below can compare an index into the
    // row with formation_position. The facings are required by the call but not used here.
    movement_destinations destinations;
    angle facings[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    int16_t rows = build_movement_command_destinations(&movement, 0, units.data(), int16_t(units.size()), &target, 1,
        destinations, facings);
    EXPECT_EQ(rows, 1);
    return {destinations[0], destinations[0] + units.size()};
}

// Squared distances order points just as true distances do, without a root. The products are taken
// in 64 bits, since a difference above 46340 would already overflow 32 when squared.
int64_t squared(world_point2d a, world_point2d b)
{
    int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

TEST_F(movement_orders, lines_give_the_place_nearest_the_centre_first_and_boxes_the_outermost)
{
    // Uneven so that no two units are as near to a place: the first place filled takes the unit nearest to it.
    const std::vector<world_point2d> points = {{3000, 3100}, {6100, 3900}, {4700, 5300}, {3900, 6200}, {5500, 4700}};
    struct row {
        int16_t formation;
        bool from_the_centre;
    };
    for (row r : {row{_formation_long_line, true}, row{_formation_box, false}}) {
        SCOPED_TRACE(r.formation);
        ASSERT_TRUE(start_sides(points));
        world_point2d centre;
        // Taken before the order is given, from the places where the units stand, as this is the
        // centre the first place is measured from.
        get_centerpoint_of_monster_indexes(int16_t(units.size()), units.data(), &centre);
        command_movement_data movement = {movement_bit(_command_movement_formation_bit), r.formation, 0, 0};
        const world_point2d target = {9000, 9000};
        std::vector<world_point2d> row = preview_row(movement, units, target);
        EXPECT_EQ(formation_is_line(0, r.formation, int16_t(units.size())), r.from_the_centre);

        // The first place filled: the one nearest the centre for a line, the farthest for a box.
        size_t first = 0;
        // Finds the expected first place independently of the order itself. The comparison is
        // strict, so of equal distances the lower index would stay.
        for (size_t k = 1; k < row.size(); ++k) {
            bool better = r.from_the_centre ? squared(row[k], centre) < squared(row[first], centre)
                                            : squared(row[k], centre) > squared(row[first], centre);
            if (better) first = k;
        }
        // While the first place is being filled every unit is still free, so the one nearest to it
        // must get it. For later places the nearest unit might already be taken, which is why only
        // the first is checked.
        size_t nearest = 0;
        for (size_t j = 1; j < units.size(); ++j) {
            if (squared(position_of(units[j]), row[first]) < squared(position_of(units[nearest]), row[first])) {
                nearest = j;
            }
        }
        move(0, units, {target}, movement);
        EXPECT_EQ(unit(units[nearest])->formation_position, int16_t(first));
        EXPECT_EQ(waypoints_of(units[nearest]), (std::vector<world_point2d>{row[first]}));
    }
}

TEST_F(movement_orders, the_preview_changes_no_unit)
{
    ASSERT_TRUE(start_sides({LEFT, RIGHT}));
    // Whole records are copied so that the byte comparison catches a change to any field, without
    // a list of fields to keep up to date.
    std::vector<monster_data> before = {*unit(units[0]), *unit(units[1])};
    command_movement_data movement = {movement_bit(_command_movement_formation_bit), _formation_box, 0, 0};
    preview_row(movement, units, {9000, 9000});
    EXPECT_EQ(memcmp(unit(units[0]), &before[0], sizeof(monster_data)), 0);
    EXPECT_EQ(memcmp(unit(units[1]), &before[1], sizeof(monster_data)), 0);
}

TEST_F(movement_orders, a_quarter_rotation_takes_a_unit_east_of_the_pivot_to_its_north)
{
    ASSERT_TRUE(start_sides({{5096, 4096}}));
    // A starting yaw other than 0 shows that the rotation is added to it: 1000 + 16384 = 17384.
    body_of(units[0])->location.yaw = 1000;
    // The unit is 1000 east of the pivot. A quarter turn takes the offset (1000, 0) to (0, 1000),
    // hence the waypoint (4096, 5096).
    command_rotation_data rotation = {0, 16384, {4096, 4096}};
    handle_rotation_command(NONE, &rotation, 1, units.data());
    send_as(0);
    EXPECT_EQ(waypoints_of(units[0]), (std::vector<world_point2d>{{4096, 5096}}));
    EXPECT_EQ(unit(units[0])->final_desired_yaw, 17384);
    EXPECT_EQ(unit(units[0])->formation_angle, 17384);

    // A unit under way turns its next waypoint and its final facing.
    handle_rotation_command(NONE, &rotation, 1, units.data());
    send_as(0);
    // The offset (0, 1000) of the waypoint turns to (-1000, 0), giving x = 3096. Had the unit's
    // standing place been turned again, the result would be (4096, 5096) a second time. The yaw
    // goes from 17384 to 33768.
    EXPECT_EQ(waypoints_of(units[0]), (std::vector<world_point2d>{{3096, 4096}}));
    EXPECT_EQ(unit(units[0])->final_desired_yaw, 33768);
}

TEST_F(movement_orders, a_script_moves_its_units_at_once_under_its_identifier)
{
    ASSERT_TRUE(start_sides({LEFT, RIGHT}, {{9000, 9000}}));
    command_movement_data movement = {};
    world_point2d target = {7000, 7000};
    // An identifier other than NONE marks a script's order. It takes effect within the call, so no
    // send_as follows, and the empty outgoing queue shows that nothing was left to send.
    handle_movement_command(12, &movement, 3, units.data(), 1, &target);
    EXPECT_EQ(dequeue_outgoing_command(), nullptr);
    for (int16_t slot : units) EXPECT_EQ(unit(slot)->internal_command_identifier, 12);
    EXPECT_EQ(unit(units[2])->waypoint_count, 1);
    // units[2] comes from the second list of start_sides and is moved along with the others,
    // without being marked as commanded by a user.
    EXPECT_FALSE(unit(units[2])->flags & _monster_has_received_user_command_flag);
}

TEST_F(movement_orders, a_unit_given_a_path_forgets_its_old_orders_and_loops_only_with_two_waypoints)
{
    ASSERT_TRUE(start_sides({LEFT}));
    monster_data *monster = unit(units[0]);
    const world_point2d two[] = {{6000, 6000}, {7000, 7000}};
    struct row {
        const char *what;
        int16_t count;
        uint16_t flags;
        uint32_t expected_flags;
        bool runs;
    };
    const row rows[] = {
        {"one waypoint, as the fire sends a unit away", 1, 0, 0, false},
        {"loop of one", 1, 1u << _command_movement_loop_bit, 0, false},
        {"loop of two", 2, 1u << _command_movement_loop_bit, _monster_has_looped_waypoints_flag, false},
        {"back and forth", 2, (1u << _command_movement_loop_bit) | (1u << _command_movement_loop_back_and_forth_bit),
            _monster_has_looped_waypoints_flag | _monster_has_back_and_forth_looped_waypoints_flag, false},
        {"running", 1, 1u << _command_movement_run_bit, 0, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Set again for every row, because the call under test clears them and a later row would
        // otherwise find nothing to clear. The running flag starts set too, so a row without the
        // run bit shows that it is taken away.
        monster->flags = _monster_has_valid_target_flag | _monster_is_retreating_flag | _monster_standing_ground_flag;
        monster->extra_flags = _monster_wants_to_run_extra_flag;
        set_monster_waypoints(units[0], r.count, two, r.flags, 512);
        // Both loop flags are compared together, so a plain loop fails if the back and forth flag
        // is set as well, and a loop of one fails if either is.
        const uint32_t loops = _monster_has_looped_waypoints_flag | _monster_has_back_and_forth_looped_waypoints_flag;
        EXPECT_EQ(monster->flags & loops, r.expected_flags);
        EXPECT_EQ(monster->flags
                & (_monster_has_valid_target_flag | _monster_is_retreating_flag | _monster_standing_ground_flag),
            0u);
        EXPECT_TRUE(monster->flags & _monster_needs_new_path_flag);
        EXPECT_EQ(bool(monster->extra_flags & _monster_wants_to_run_extra_flag), r.runs);
        EXPECT_EQ(waypoints_of(units[0]), (std::vector<world_point2d>(two, two + r.count)));
        EXPECT_EQ(monster->final_desired_yaw, 512);
    }

    // A single waypoint where the unit stands leaves it as it was.
    monster->flags = _monster_is_retreating_flag;
    world_point2d here = position_of(units[0]);
    // The flags must come out exactly equal, so even the flag asking for a new path stays unset
    // and the retreat goes on.
    set_monster_waypoints(units[0], 1, &here, 0, 0);
    EXPECT_EQ(monster->flags, _monster_is_retreating_flag);
}

TEST_F(movement_orders, an_attack_under_way_takes_the_new_path_after_it_above_1300)
{
    struct row {
        int32_t version;
        uint32_t flags;
        bool defers;
    };
    // The first two rows differ only in version, and the older one drops the attack at once. The
    // last two both have the attacked flag set: at 160 with a target index the path is not
    // deferred, at 170 with a target location it is.
    const row rows[] = {
        {GAMEPLAY_VERSION_180, _monster_has_valid_target_index_flag, true},
        {GAMEPLAY_VERSION_130, _monster_has_valid_target_index_flag, false},
        {GAMEPLAY_VERSION_160, _monster_has_valid_target_index_flag | _monster_has_attacked_flag, false},
        {GAMEPLAY_VERSION_170, _monster_has_valid_target_location_flag | _monster_has_attacked_flag, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_sides({LEFT}, {}, r.version));
        monster_data *monster = unit(units[0]);
        // The attack is set by hand, so the unit counts as in the middle of one without the game
        // having to run up to it.
        monster->action = _monster_action_attacking;
        monster->action_permutation = 0;
        monster->flags = r.flags;
        world_point2d target = {7000, 7000};
        set_monster_waypoints(units[0], 1, &target, 0, 0);
        EXPECT_EQ(bool(monster->extra_flags & _monster_has_deferred_movement_command_extra_flag), r.defers);
        // A deferred path must leave the current target in place until the attack is over, while
        // an immediate one clears it. The last row has no target index to begin with, so 0 is
        // expected there although it defers.
        EXPECT_EQ(monster->flags & _monster_has_valid_target_index_flag,
            r.defers ? r.flags & _monster_has_valid_target_index_flag : 0u);
        EXPECT_EQ(monster->deferred_target_index, NONE);
    }
}

} // namespace
} // namespace vesk
