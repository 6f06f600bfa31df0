// target_orders_test.cpp: which target an attack order gives each aggressor (the closest, or spread in rounds),
// attacks under way that defer it, re-targeting, repeated spots, scatter at the map's edge, and the stop, stand
// ground, special-ability, taunt and celebrate orders.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/orders_fixture.h"
#include "units/monster_definitions.h"
#include "units/monster_planning.h"
#include "world/mesh.h"
#include "world/world.h"

namespace vesk {
namespace {

using test::movement_bit;

// Turns a bit number from the command enums into the mask the helpers take as flags. The shift is
// done in unsigned int and then narrowed, so a bit above 15 would silently give 0 and send the
// order without its flag.
constexpr uint16_t target_bit(int16_t bit)
{
    return uint16_t(1u << bit);
}

// The helpers rest on the layout of units: the slots of the first side come first, in the order
// their positions were given, and the second side's follow. With n aggressors, target k is
// therefore units[n + k].
class target_orders : public test::orders_fixture {
protected:
    // Player 0 orders its aggressors onto targets (slots), as a tick runs the order.
    void attack(std::vector<int16_t> aggressors, std::vector<int16_t> targets, uint16_t flags = 0)
    {
        command_target_data data = {int16_t(flags)};
        handle_target_command(NONE, &data, int16_t(aggressors.size()), aggressors.data(), int16_t(targets.size()),
            targets.data());
        // The order is carried out for player 0 here, so a test can inspect the units as soon as
        // the helper returns. The other two helpers end the same way.
        send_as(0);
    }
    void attack_spot(std::vector<int16_t> aggressors, world_point3d point, uint16_t flags = 0)
    {
        command_attack_location_data data = {int16_t(flags), 0, point};
        handle_attack_location_command(NONE, &data, int16_t(aggressors.size()), aggressors.data());
        send_as(0);
    }
    void general(std::vector<int16_t> slots, int16_t type)
    {
        command_general_data data = {0, type};
        handle_general_command(NONE, &data, int16_t(slots.size()), slots.data());
        send_as(0);
    }
    // Splits units by side: first(n) copies the aggressors and after(n) the targets. count must
    // not exceed the number of units, since the iterators are not checked.
    std::vector<int16_t> first(size_t count) const { return {units.begin(), units.begin() + long(count)}; }
    std::vector<int16_t> after(size_t count) const { return {units.begin() + long(count), units.end()}; }
    // The slot a unit targets, NONE without a valid target index.
    static int16_t target_of(int16_t slot)
    {
        // The index field means something only while its flag is set, so the flag is read first.
        // Tests that care about the raw field read target_monster_index themselves.
        const monster_data *monster = unit(slot);
        return (monster->flags & _monster_has_valid_target_index_flag) ? monster->target_monster_index : NONE;
    }
};

// The limit lies on the signed difference target minus aggressor, taken per axis, not on the
// distance. From x 31800 to 500 the difference is -31300 and the target counts; the other way
// round it is +31300 and the aggressor is left without one.
TEST_F(target_orders, attack_closest_takes_the_first_of_equals_and_skips_only_targets_far_above)
{
    struct row {
        const char *what;
        world_point2d aggressor;
        std::vector<world_point2d> targets;
        std::vector<int> order; // the command's order of the targets
        int expected;           // index into targets, -1 for none
    };
    const row rows[] = {
        {"two equal, first listed", {16384, 16384}, {{17384, 16384}, {15384, 16384}}, {0, 1}, 0},
        {"two equal, listed the other way", {16384, 16384}, {{17384, 16384}, {15384, 16384}}, {1, 0}, 1},
        {"far below on x joins", {31800, 16384}, {{500, 16384}}, {0}, 0},
        {"as far above on x does not", {500, 16384}, {{31800, 16384}}, {0}, -1},
        {"30720 above on y is skipped for a farther one below", {31900, 500}, {{31900, 31220}, {500, 500}}, {0, 1}, 1},
        {"30719 above on y still counts", {31900, 500}, {{31900, 31219}, {500, 500}}, {0, 1}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides({r.aggressor}, r.targets));
        std::vector<int16_t> targets;
        // Only the order in the command changes; the units are placed the same way in both of the
        // equal rows. Slot 0 of units is the aggressor, hence the 1 + k.
        for (int k : r.order) targets.push_back(units[size_t(1 + k)]);
        attack({units[0]}, targets, target_bit(_command_target_attack_closest_bit));
        EXPECT_EQ(target_of(units[0]), r.expected < 0 ? NONE : units[size_t(1 + r.expected)]);
        // Reads the field without looking at the flag, so a row that expects no target demands
        // that the index itself is NONE, not merely that it is marked invalid.
        EXPECT_EQ(unit(units[0])->target_monster_index, r.expected < 0 ? NONE : units[size_t(1 + r.expected)]);
    }
}

// The centre is that of the aggressors. In the three-on-two row it is (12000, 10000), which puts
// the targets 6000 and 3000 away, so the one listed first is the farther and picks before the
// other.
TEST_F(target_orders, pairing_gives_the_targets_nearest_the_centre_the_nearest_free_aggressors_in_rounds)
{
    struct row {
        const char *what;
        std::vector<world_point2d> aggressors, targets;
        std::vector<int> expected; // per aggressor, index into targets (-1 for none)
    };
    const row rows[] = {
        {"three on one", {{10000, 10000}, {12000, 10000}, {14000, 10000}}, {{12000, 16000}}, {0, 0, 0}},
        {"one on three: the closest to the centre", {{12000, 10000}}, {{16000, 10000}, {12000, 12000}, {12000, 4000}},
            {1}},
        // Round one: the farther target takes the middle aggressor, the nearer one the first of two equals;
        // round two gives the nearer target the last.
        {"three on two", {{10000, 10000}, {12000, 10000}, {14000, 10000}}, {{12000, 16000}, {12000, 13000}}, {1, 0, 1}},
        // Only the two targets nearest the centre are attacked, the farther of them choosing first.
        {"two on three", {{10000, 10000}, {14000, 10000}}, {{9000, 13000}, {20000, 20000}, {12000, 11000}}, {0, 2}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides(r.aggressors, r.targets));
        const size_t n = r.aggressors.size();
        attack(first(n), after(n));
        for (size_t j = 0; j < n; ++j) {
            // The message carries the aggressor's index, as one row checks several units and the
            // trace names just the row.
            EXPECT_EQ(target_of(units[j]), r.expected[j] < 0 ? NONE : units[n + size_t(r.expected[j])]) << j;
        }
    }
}

// An aggressor counts as busy here because it has a spot to attack, not a unit, so the flag has to
// respect location targets as well.
TEST_F(target_orders, a_dont_override_pairing_places_only_free_aggressors_and_ends_when_none_is_left)
{
    struct row {
        std::vector<bool> busy;
        std::vector<int> expected; // per aggressor, index into targets, -1 for the spot it keeps
    };
    const row rows[] = {
        {{true, false, true}, {-1, 1, -1}}, // one free: it takes the target nearest the centre
        {{true, true, true}, {-1, -1, -1}},
    };
    const world_point3d spot = {20000, 20000, 0};
    for (const row &r : rows) {
        ASSERT_TRUE(start_sides({{10000, 10000}, {12000, 10000}, {14000, 10000}}, {{12000, 16000}, {12000, 13000}}));
        for (size_t j = 0; j < 3; ++j) {
            // The spot orders must go out before the group order, since they are what makes these
            // units busy when it arrives.
            if (r.busy[j]) attack_spot({units[j]}, spot);
        }
        attack(first(3), after(3), target_bit(_command_target_dont_override_existing_target_bit));
        for (size_t j = 0; j < 3; ++j) {
            SCOPED_TRACE(j);
            if (r.expected[j] < 0) {
                EXPECT_EQ(target_of(units[j]), NONE);
                // Having no unit target is not enough: the earlier spot must still be valid and
                // unchanged, which shows that the order left the busy unit alone instead of
                // clearing it.
                EXPECT_TRUE(unit(units[j])->flags & _monster_has_valid_target_location_flag);
                EXPECT_EQ(unit(units[j])->target_location, (world_point2d{spot.x, spot.y}));
            } else {
                EXPECT_EQ(target_of(units[j]), units[3 + size_t(r.expected[j])]);
            }
        }
    }
}

// A deferred target is parked in deferred_target_index while the running action goes on. There are
// two ways to be targeted at once: an interruptible attack is broken off into holding, while at
// version 130 the action continues and the target is still set.
TEST_F(target_orders, an_attack_under_way_defers_the_target_unless_it_may_be_broken_off)
{
    struct row {
        int32_t version;
        bool interruptible;
        int8_t action;
        int8_t expected_action;
        bool targeted_now; // else deferred
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_180, false, _monster_action_attacking, _monster_action_attacking, false},
        {GAMEPLAY_VERSION_180, false, _monster_action_aiming_attack, _monster_action_aiming_attack, false},
        {GAMEPLAY_VERSION_180, true, _monster_action_attacking, _monster_action_holding_for_attack, true},
        {GAMEPLAY_VERSION_130, false, _monster_action_attacking, _monster_action_attacking, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " interruptible " << r.interruptible);
        monster_definition kind = plain_kind();
        // The definition has to be altered before start_kind is given it. The flag goes on attack
        // 0 alone, which is why action_permutation is set to 0 below.
        if (r.interruptible) kind.attacks[0].extra_flags |= _monster_attack_player_can_interrupt_extra_flag;
        ASSERT_TRUE(start_kind(kind, {{10000, 10000}}, {{12000, 10000}}, r.version));
        monster_data *monster = unit(units[0]);
        // The action is written straight into the unit after the start, so the order meets an
        // attack in progress without a fight having to be played out.
        monster->action = r.action;
        monster->action_permutation = 0;
        attack({units[0]}, {units[1]}, target_bit(_command_target_special_ability_bit));
        EXPECT_EQ(monster->action, r.expected_action);
        EXPECT_EQ(target_of(units[0]), r.targeted_now ? units[1] : NONE);
        // The special-ability request travels with the target: it is set on the unit when the
        // target is, and otherwise waits in the extra flags until the deferred target is used.
        EXPECT_EQ(bool(monster->flags & _monster_will_use_special_ability_flag), r.targeted_now);
        if (!r.targeted_now) {
            EXPECT_EQ(monster->deferred_target_index, units[1]);
            EXPECT_TRUE(monster->extra_flags & _monster_deferred_uses_special_extra_flag);
        } else {
            EXPECT_EQ(monster->deferred_target_index, NONE);
        }
    }
}

// The outcome follows three rules. At 150 the flag stays clear even with a spot, at 160 and 170
// beta it is set even without one, and at 180 it follows whether the unit has a valid spot.
TEST_F(target_orders, a_deferred_target_behind_a_deferred_move_keeps_the_unit_targeting_by_version)
{
    struct row {
        int32_t version;
        bool has_spot;
        bool keeps_target;
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_150, true, false},
        {GAMEPLAY_VERSION_160, false, true},
        {GAMEPLAY_VERSION_170_BETA, false, true},
        {GAMEPLAY_VERSION_180, false, false},
        {GAMEPLAY_VERSION_180, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " spot " << r.has_spot);
        ASSERT_TRUE(start_sides({{10000, 10000}}, {{12000, 10000}}, r.version));
        monster_data *monster = unit(units[0]);
        monster->action = _monster_action_attacking;
        monster->action_permutation = 0;
        monster->extra_flags |= _monster_has_deferred_movement_command_extra_flag;
        // Both flags are cleared first, so a valid-target flag found after the order was set by
        // the order and is not left over from the start.
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_location_flag);
        if (r.has_spot) monster->flags |= _monster_has_valid_target_location_flag;
        attack({units[0]}, {units[1]});
        EXPECT_EQ(monster->deferred_target_index, units[1]);
        // The deferred move is dropped in every row: the newer order replaces it, whatever happens
        // to the target flag.
        EXPECT_FALSE(monster->extra_flags & _monster_has_deferred_movement_command_extra_flag);
        EXPECT_EQ(bool(monster->flags & _monster_has_valid_target_flag), r.keeps_target);
    }
}

// Closing forces a new path only above 1710; at 171 the repeated order leaves the path alone, yet
// the should-close flag is still set.
TEST_F(target_orders, the_same_target_again_keeps_the_path_unless_told_to_close_above_1710)
{
    struct row {
        int32_t version;
        bool close;
        bool replanned;
    };
    const row rows[] = {
        {GAMEPLAY_VERSION_180, false, false},
        {GAMEPLAY_VERSION_180, true, true},
        {GAMEPLAY_VERSION_172_BETA, true, true},
        {GAMEPLAY_VERSION_171, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " close " << r.close);
        ASSERT_TRUE(start_sides({{10000, 10000}}, {{12000, 10000}}, r.version));
        attack({units[0]}, {units[1]});
        monster_data *monster = unit(units[0]);
        ASSERT_TRUE(monster->flags & _monster_needs_new_path_flag);
        // Puts the unit in the state of one that has its path and has reached its target. A
        // replanning order then shows twice, by setting the path flag again and by clearing
        // proximity; without this step the first order's path flag would hide the result.
        monster->flags &= ~_monster_needs_new_path_flag;
        monster->flags |= _monster_in_proximity_to_target_flag;

        attack({units[0]}, {units[1]}, r.close ? target_bit(_command_target_close_bit) : uint16_t(0));
        EXPECT_EQ(target_of(units[0]), units[1]);
        EXPECT_EQ(bool(monster->flags & _monster_needs_new_path_flag), r.replanned);
        EXPECT_EQ(bool(monster->flags & _monster_in_proximity_to_target_flag), !r.replanned);
        EXPECT_EQ(bool(monster->flags & _monster_should_close_on_target_flag), r.close);
    }
}

// Sameness depends on both the spot and the flags, so a changed flag on the same spot is a new
// order and asks for a new path.
TEST_F(target_orders, a_spot_repeated_with_the_same_flags_changes_nothing)
{
    struct row {
        const char *what;
        world_point3d second;
        uint16_t first_flags, second_flags;
        bool changed;
    };
    const row rows[] = {
        {"same spot and flags", {20000, 20000, 0}, 1, 1, false},
        {"same spot, special ability dropped", {20000, 20000, 0}, 1, 0, true},
        {"another spot", {20000, 20512, 0}, 0, 0, true},
        // The ignore-models bit is compared with the looped-waypoints flag, which it never sets.
        {"same spot ignoring models", {20000, 20000, 0}, 2, 2, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(start_sides({{10000, 10000}}));
        attack_spot({units[0]}, {20000, 20000, 0}, r.first_flags);
        monster_data *monster = unit(units[0]);
        ASSERT_TRUE(monster->flags & _monster_has_valid_target_location_flag);
        // The first order leaves this flag set, so it is cleared before the snapshot is taken;
        // otherwise an unchanged unit would look replanned.
        monster->flags &= ~_monster_needs_new_path_flag;
        const monster_data before = *monster;
        attack_spot({units[0]}, r.second, r.second_flags);
        // Compares the whole record, so a repeat that touched any other field, such as a counter
        // or a flag not named here, would fail too.
        EXPECT_EQ(memcmp(monster, &before, sizeof(monster_data)) != 0, r.changed);
        EXPECT_EQ(bool(monster->flags & _monster_needs_new_path_flag), r.changed);
        EXPECT_EQ(monster->target_location, (world_point2d{r.second.x, r.second.y}));
    }
}

TEST_F(target_orders, scatter_sends_units_away_from_their_centre_and_clamps_at_the_edge)
{
    // mesh_width is needed to place the eastern unit, so a first game is started just to load the
    // map. The second start below sets up the units that are tested.
    ASSERT_TRUE(start_sides({{300, 16000}})); // for the map's size
    const world_distance east_edge = (mesh_globals.mesh_width - 1) * WORLD_ONE;
    ASSERT_TRUE(start_sides({{300, 16000}, {east_edge - 300, 16000}, {16000, 15000}, {16000, 17000}}));
    world_point2d centre;
    get_centerpoint_of_monster_indexes(4, units.data(), &centre);
    // The y values 16000, 16000, 15000 and 17000 average 16000. The first two units are then
    // exactly west and east of the centre, and their waypoints keep y at 16000 after clamping.
    ASSERT_EQ(centre.y, 16000);
    general(units, _command_general_scatter);

    // Due west and east of the centre, 2048 away would leave the map.
    EXPECT_EQ(waypoints_of(units[0]), (std::vector<world_point2d>{{0, 16000}}));
    EXPECT_EQ(waypoints_of(units[1]), (std::vector<world_point2d>{{east_edge, 16000}}));
    // The facing is taken from the direction of flight, not from the clamped waypoint: due west is
    // half a circle and due east is 0.
    EXPECT_EQ(unit(units[0])->final_desired_yaw, HALF_CIRCLE);
    EXPECT_EQ(unit(units[1])->final_desired_yaw, 0);
    // Inside the map the step is an eighth of the tables' one along the facing from the centre.
    for (int16_t slot : {units[2], units[3]}) {
        const world_point2d p = position_of(slot);
        const angle facing = angle(arctangent(p.x - centre.x, p.y - centre.y));
        EXPECT_EQ(waypoints_of(slot),
            (std::vector<world_point2d>{{p.x + (table_cosine(facing) >> 3), p.y + (table_sine(facing) >> 3)}}));
        EXPECT_EQ(unit(slot)->final_desired_yaw, facing);
    }
}

// Version 1720 is the boundary for missile units: there a stop keeps them standing ground and a
// stand-ground order does not set the flag. Melee units at the same version do the reverse in both
// cases.
TEST_F(target_orders, stop_stand_ground_and_special_ability_set_the_units_state_by_class_and_version)
{
    struct row {
        const char *what;
        int16_t monster_class;
        int32_t version;
        int16_t type;
        bool standing_before;
        bool standing, stopped, special;
    };
    const row rows[] = {
        {"missile stop at 1720", _monster_class_missile, GAMEPLAY_VERSION_172, _command_general_stop, true, true, true,
            false},
        {"missile stop above 1720", _monster_class_missile, GAMEPLAY_VERSION_180_BETA, _command_general_stop, true,
            false, true, false},
        {"melee stop at 1720", _monster_class_melee, GAMEPLAY_VERSION_172, _command_general_stop, true, false, true,
            false},
        {"missile stand ground at 1720", _monster_class_missile, GAMEPLAY_VERSION_172, _command_general_guard, false,
            false, false, false},
        {"melee stand ground at 1720", _monster_class_melee, GAMEPLAY_VERSION_172, _command_general_guard, false, true,
            false, false},
        {"missile special ability", _monster_class_missile, GAMEPLAY_VERSION_180, _command_general_special_ability,
            true, false, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        monster_definition kind = plain_kind();
        kind.monster_class = r.monster_class;
        ASSERT_TRUE(start_kind(kind, {{10000, 10000}}, {}, r.version));
        monster_data *monster = unit(units[0]);
        // The rows for stop and special ability start with the flag set, so a false afterwards
        // means the order cleared it. The stand-ground rows start without it, so a true means the
        // order set it.
        if (r.standing_before) monster->flags |= _monster_standing_ground_flag;
        // Any value other than NONE would do. It shows that each of these orders also discards a
        // target that was waiting for an attack to end.
        monster->deferred_target_index = 7;
        general({units[0]}, r.type);
        EXPECT_TRUE(monster->flags & _monster_needs_to_stop_flag);
        EXPECT_EQ(bool(monster->flags & _monster_standing_ground_flag), r.standing);
        EXPECT_EQ(bool(monster->flags & _monster_was_stopped_flag), r.stopped);
        EXPECT_EQ(bool(monster->flags & _monster_will_use_special_ability_flag), r.special);
        EXPECT_EQ(monster->deferred_target_index, NONE);
    }
}

TEST_F(target_orders, taunt_and_celebrate_start_their_actions_and_an_unknown_type_is_logged)
{
    struct row {
        int16_t type;
        int8_t action;
    };
    const row rows[] = {
        {_command_general_taunt, _monster_action_taunting},
        {_command_general_celebrate, _monster_action_celebrating},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(start_sides({{10000, 10000}, {11000, 10000}}));
        general(units, r.type);
        for (int16_t slot : units) EXPECT_EQ(unit(slot)->action, r.action) << r.type;
    }

    ASSERT_TRUE(start_sides({{10000, 10000}}));
    // A copy, not a pointer, since the unit's live record would show the same values on both sides
    // of the comparison.
    const monster_data before = *unit(units[0]);
    // The capture has to exist before the order is sent, or the message would be missed.
    test::log_capture log;
    // The count is one past the last valid type, which makes it the smallest unknown one. The
    // message expects 7, so adding a command type means changing that text too.
    general(units, NUMBER_OF_GENERAL_COMMAND_TYPES);
    EXPECT_TRUE(log.contains("command->type #7 unknown")) << log.text();
    EXPECT_EQ(unit(units[0])->action, before.action);
    EXPECT_EQ(unit(units[0])->waypoint_count, 0);
}

TEST_F(target_orders, retreat_heads_for_the_point_of_retreat_away_from_an_enemy)
{
    ASSERT_TRUE(start_sides({{10000, 10000}}, {{10600, 10000}}));
    world_point2d point;
    angle facing;
    // The point is worked out before the order, while the unit is in the state the order will
    // find. Because the expected value comes from the planner itself, the last check on x tests
    // the direction independently, with the enemy 600 to the east.
    ASSERT_TRUE(generate_point_of_retreat(units[0], nullptr, &point, &facing));
    general({units[0]}, _command_general_retreat);
    EXPECT_EQ(waypoints_of(units[0]), (std::vector<world_point2d>{point}));
    EXPECT_EQ(unit(units[0])->final_desired_yaw, facing);
    EXPECT_LT(point.x, 10000); // away from the enemy to the east
}

} // namespace
} // namespace vesk
