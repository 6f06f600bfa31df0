// unit_command_action_procs_test.cpp: the orders "atta", "gene", "move" and "pick" give, heard as they run: their
// identifiers, flags, units, targets, waypoints and batches, and the results the procedures return.

#include <gtest/gtest.h>

#include <vector>

#include "content/map_action_unit_writer.h"
#include "map_actions/attack_ai.h"
#include "map_actions/unit_action_procs.h"
#include "spatial_field_fixture.h"
#include "support/orders_fixture.h"
#include "world/markers.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::order_listener;
using test::soldier_at;
using test::soldier_kind;

// Used to place units well apart and in whole cells; the offsets inside a block are given in plain
// world units.
constexpr world_distance CELL = 512;

// Field names of the rows of a table, read as tags.
field_tag name_tag(const char *name)
{
    // Packs four characters with the first in the highest byte, so "clos" becomes 0x636C6F73. The
    // step through uint8_t keeps a character above 127 from spreading its sign into the higher
    // bytes. The name must have at least four characters, as none are checked for.
    return field_tag(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
        | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
}
// The special-ability flag's name as the tables spell the others.
constexpr char SPECIAL[] = {char(ATTACK_WITH_SPECIAL_ABILITY_FIELD_NAME >> 24),
    char(ATTACK_WITH_SPECIAL_ABILITY_FIELD_NAME >> 16), char(ATTACK_WITH_SPECIAL_ABILITY_FIELD_NAME >> 8),
    char(ATTACK_WITH_SPECIAL_ABILITY_FIELD_NAME), 0};
content_map_action_parameter flag(const char *name)
{
    // A flag row carries no value from the caller; being in the record is what counts, so a test
    // turns a flag off by leaving the row out.
    return content_flag_parameter(name_tag(name));
}
content_map_action_parameter integer(const char *name, int32_t value)
{
    return content_long_parameter(name_tag(name), _parameter_integer, {value});
}
constexpr int16_t movement_bit(int16_t bit)
{
    // The command constants are bit numbers, not masks, so they must be shifted before being
    // compared with an order's flags or joined with others.
    return int16_t(1 << bit);
}
constexpr int16_t target_flag(int16_t bit)
{
    // The same shift for attack orders, used for the bits of target orders and of ground attacks
    // alike.
    return int16_t(1 << bit);
}

// Each test sets up two sides, makes one action, calls its procedure and compares what the
// listener heard with orders worked out by hand. Which identifier an order carries differs by
// path: the slot index when attacking targets, the action's identifier for ground attacks, general
// commands, movement and picking up. Batch and target limits follow the gameplay version passed to
// two_sides.
class unit_orders : public test::spatial_field_fixture {
protected:
    // Team 0's n soldiers in a block, then team 1's m.
    ::testing::AssertionResult two_sides(int n, int m, int32_t version = GAMEPLAY_VERSION_180,
        std::vector<monster_definition> kinds = {soldier_kind(_monster_class_missile)},
        std::vector<int16_t> team1_kinds = {})
    {
        std::vector<soldier_at> field;
        // Twenty to a row, 200 apart: soldier 23 stands in column 3 of the second row, at (1624,
        // 1224). Team 1 uses the same layout from cell 40, so the blocks are far apart.
        for (int i = 0; i < n; ++i) field.push_back({0, 0, 2 * CELL + (i % 20) * 200, 2 * CELL + (i / 20) * 200});
        for (int i = 0; i < m; ++i) {
            // Kinds are dealt out in turn, so {0, 1} over four soldiers gives 0, 1, 0, 1. With no
            // list each is of kind 0.
            int16_t kind = team1_kinds.empty() ? int16_t(0) : team1_kinds[size_t(i) % team1_kinds.size()];
            field.push_back({kind, 1, 40 * CELL + (i % 20) * 200, 40 * CELL + (i / 20) * 200});
        }
        return start_field(std::move(kinds), field, version);
    }
    // Depends on team 0's soldiers being placed first, so that they take up the front of slots.
    std::vector<int16_t> team0() const { return {slots.begin(), slots.begin() + long(team0_count())}; }
    std::vector<int16_t> team1() const { return {slots.begin() + long(team0_count()), slots.end()}; }
    size_t team0_count() const
    {
        // Counts the leading slots that team 0 owns now and stops at the first other owner. Since
        // it reads the units afresh on each call, a change of owner can move the border between
        // team0() and team1().
        size_t n = 0;
        while (n < slots.size() && unit(slots[n])->owner_team_index == 0) ++n;
        return n;
    }
    std::vector<int16_t> ids(const std::vector<int16_t> &of_slots) const { return identifiers(of_slots); }
};

TEST_F(unit_orders, an_attack_whose_subjects_all_answer_to_their_player_only_deactivates)
{
    ASSERT_TRUE(two_sides(2, 1));
    // With the flag on each subject none is left to command, so the targets don't matter: the
    // action is switched off without counting as a success.
    for (int16_t slot : team0()) unit(slot)->flags |= _monster_has_received_user_command_flag;
    order_listener heard;
    int16_t action = make_action(content_attack_action(ids(team0()),
        {content_short_list_parameter(make_tag("obje"), _parameter_monster_identifier, ids(team1()))}));
    EXPECT_EQ(attack_command_action_proc(action), _map_action_proc_deactivate_flag);
    EXPECT_TRUE(heard.orders.empty());
}

TEST_F(unit_orders, attacking_all_posts_to_the_attack_ai_before_any_ground_point)
{
    ASSERT_TRUE(two_sides(3, 1));
    // The buffer must start empty, because its exact fill is compared at the end.
    reset_attack_ai();
    order_listener heard;
    // A ground point is given as well, to show that "_all" is looked at first: with the point
    // taken instead, an order would be heard.
    int16_t action = make_action(
        content_attack_action(ids(team0()), {flag("_all"), content_points_parameter(make_tag("wayp"), {{100, 100}})}));
    EXPECT_EQ(attack_command_action_proc(action), _map_action_proc_succeeded_flag);
    EXPECT_TRUE(heard.orders.empty());
    // 28 for the posting itself and 4 for each of the three attackers, 40 in all.
    EXPECT_EQ(attack_ai_buffer_used(), 28 + 4 * 3);
}

TEST_F(unit_orders, a_ground_attack_takes_the_point_of_the_next_draw_under_the_actions_identifier)
{
    ASSERT_TRUE(two_sides(2, 0));
    const std::vector<world_point2d> points = {{3000, 3000}, {6000, 3000}, {9000, 3000}};
    for (uint32_t seed : {1u, 77u, 4242u}) {
        set_random_seed(seed);
        // Foretells the procedure's choice by making the same draw from the same seed. The cast to
        // uint16_t keeps the remainder between 0 and 2, so it is a valid index into the three
        // points.
        const world_point2d expected = points[uint16_t(vesk_random()) % 3];
        // Seeded again because the forecast used up the first draw. The procedure must meet that
        // same number, so nothing that draws may be put between here and its call.
        set_random_seed(seed);
        order_listener heard;
        int16_t action = make_action(content_attack_action(ids(team0()),
            {content_points_parameter(make_tag("wayp"), points),
                content_flag_parameter(ATTACK_WITH_SPECIAL_ABILITY_FIELD_NAME)}));
        EXPECT_EQ(attack_command_action_proc(action), _map_action_proc_succeeded_flag);
        ASSERT_EQ(heard.orders.size(), 1u);
        const test::heard_order &order = heard.orders[0];
        EXPECT_EQ(order.verb, _command_attack_location);
        EXPECT_EQ(order.internal_identifier, get_map_action_identifier(action));
        // Only the special-ability flag was asked for in the record; the map-action bit is added
        // by the procedure itself on a ground attack.
        EXPECT_EQ(order.flags,
            target_flag(_command_attack_location_from_map_action_bit)
                | target_flag(_command_attack_location_special_ability_bit));
        EXPECT_EQ(order.point.x, expected.x) << seed;
        EXPECT_EQ(order.point.y, expected.y) << seed;
        EXPECT_EQ(order.units, ids(team0()));
        delete_map_action(action);
    }
}

TEST_F(unit_orders, an_empty_ground_list_is_an_error_and_orders_nothing)
{
    ASSERT_TRUE(two_sides(1, 0));
    order_listener heard;
    // The "wayp" row is present but holds no points, which differs from having no row: the ground
    // path is taken, finds nothing to draw from and must fail without an order.
    int16_t action = make_action(content_attack_action(ids(team0()), {content_points_parameter(make_tag("wayp"), {})}));
    EXPECT_EQ(attack_command_action_proc(action), 0u);
    EXPECT_TRUE(heard.orders.empty());
}

TEST_F(unit_orders, a_team_of_defenders_is_taken_in_slot_order_up_to_the_limit_skipping_the_hidden)
{
    struct row {
        int32_t version;
        size_t limit;
    };
    // With 140 defenders, 137 remain after the three hidden ones, more than either version's
    // limit, so the cut is tested in both rounds.
    for (row r : {row{GAMEPLAY_VERSION_180, 126}, row{GAMEPLAY_VERSION_130, 30}}) {
        ASSERT_TRUE(two_sides(1, 140, r.version));
        std::vector<int16_t> enemies = team1();
        // Three separate reasons to be passed over: an invisible unit, ambient life, and a unit
        // whose marker belongs to an invisible observer. They sit at 0, 2 and 4, between visible
        // units, so the search has to step over them and go on.
        unit(enemies[0])->extra_flags |= _monster_is_invisible_extra_flag;
        unit(enemies[2])->extra_flags |= _monster_is_ambient_life_extra_flag;
        marker_data *observer = get_marker_by_index(unit(enemies[4])->marker_index);
        ASSERT_NE(observer, nullptr);
        observer->flags |= _marker_is_invisible_observer_flag;
        std::vector<int16_t> expected;
        // The limit counts the defenders kept, not those looked at: for 30 the list is 1, 3 and
        // then 5 to 32, and for 126 it ends at 128.
        for (size_t k = 0; k < enemies.size() && expected.size() < r.limit; ++k) {
            if (k != 0 && k != 2 && k != 4) expected.push_back(enemies[k]);
        }
        order_listener heard;
        // Names the team by number instead of listing its units, so the procedure has to search
        // the slots itself.
        int16_t action = make_action(content_attack_action(ids(team0()), {integer("team", 1)}));
        EXPECT_EQ(attack_command_action_proc(action), _map_action_proc_succeeded_flag);
        ASSERT_EQ(heard.orders.size(), 1u);
        EXPECT_EQ(heard.orders[0].verb, _command_target);
        EXPECT_EQ(heard.orders[0].internal_identifier, action) << "the slot index, not the identifier";
        EXPECT_EQ(heard.orders[0].targets, ids(expected)) << r.version;
    }
}

TEST_F(unit_orders, a_type_filter_keeps_missile_defenders_for_zero_and_the_others_for_any_other_value)
{
    struct row {
        int32_t type;
        std::vector<size_t> kept; // indexes among team 1
    };
    // Team 1 alternates melee and missile, so indexes 1 and 3 are the missile units. Zero keeps
    // those; 3 stands for any other value and keeps 0 and 2.
    for (const row &r : {row{0, {1, 3}}, row{3, {0, 2}}}) {
        ASSERT_TRUE(two_sides(1, 4, GAMEPLAY_VERSION_180,
            {soldier_kind(_monster_class_melee), soldier_kind(_monster_class_missile)}, {0, 1}));
        std::vector<int16_t> enemies = team1();
        order_listener heard;
        int16_t action = make_action(content_attack_action(ids(team0()),
            {content_short_list_parameter(make_tag("obje"), _parameter_monster_identifier, ids(enemies)),
                integer("type", r.type)}));
        EXPECT_EQ(attack_command_action_proc(action), _map_action_proc_succeeded_flag);
        ASSERT_EQ(heard.orders.size(), 1u);
        std::vector<int16_t> expected;
        for (size_t k : r.kept) expected.push_back(enemies[k]);
        // The kept targets stay in the order of the "obje" list; a filter that reordered them
        // would fail here.
        EXPECT_EQ(heard.orders[0].targets, ids(expected)) << r.type;
    }
}

TEST_F(unit_orders, target_flags_follow_the_attack_flags_and_nearest_wins_over_special)
{
    struct row {
        std::vector<const char *> flags;
        int16_t expected;
    };
    // Each flag alone sets its own bit and no other, as the whole field is compared. In the last
    // row both are given, and only the closest bit may appear.
    const row rows[] = {
        {{}, 0},
        {{"dore"}, target_flag(_command_target_dont_override_existing_target_bit)},
        {{"clos"}, target_flag(_command_target_close_bit)},
        {{SPECIAL}, target_flag(_command_target_special_ability_bit)},
        {{"near", SPECIAL}, target_flag(_command_target_attack_closest_bit)},
    };
    ASSERT_TRUE(two_sides(1, 1));
    for (const row &r : rows) {
        // The target list is the same in each row, so a difference in the order's flags can come
        // only from the flags added below.
        std::vector<content_map_action_parameter> parameters = {
            content_short_list_parameter(make_tag("obje"), _parameter_monster_identifier, ids(team1()))};
        for (const char *name : r.flags) parameters.push_back(flag(name));
        order_listener heard;
        int16_t action = make_action(content_attack_action(ids(team0()), parameters));
        EXPECT_EQ(attack_command_action_proc(action), _map_action_proc_succeeded_flag);
        ASSERT_EQ(heard.orders.size(), 1u);
        EXPECT_EQ(heard.orders[0].flags, r.expected) << r.flags.size();
        // The field is set up once for all rows, so each round removes its action before the next
        // is made.
        delete_map_action(action);
    }
}

TEST_F(unit_orders, a_polygon_keeps_the_defenders_inside_or_with_repo_outside)
{
    ASSERT_TRUE(two_sides(1, 2));
    std::vector<int16_t> enemies = team1();
    // A square around the first enemy only, its points in the order the inside test takes.
    const world_point2d first = {40 * CELL, 40 * CELL};
    // The square reaches 100 each way from the first enemy at (20480, 20480). The second stands
    // 200 to the east, so it is outside by 100.
    const std::vector<world_point2d> square = {{first.x - 100, first.y + 100}, {first.x + 100, first.y + 100},
        {first.x + 100, first.y - 100}, {first.x - 100, first.y - 100}};
    for (bool reversed : {false, true}) {
        // "clpo" is in both rounds; "repo" is added to it and turns the choice round, so the same
        // list and square yield the other enemy.
        std::vector<content_map_action_parameter> parameters = {content_short_list_parameter(make_tag("obje"),
                                                                    _parameter_monster_identifier, ids(enemies)),
            content_points_parameter(make_tag("poly"), square), flag("clpo")};
        if (reversed) parameters.push_back(flag("repo"));
        order_listener heard;
        int16_t action = make_action(content_attack_action(ids(team0()), parameters));
        EXPECT_EQ(attack_command_action_proc(action), _map_action_proc_succeeded_flag);
        ASSERT_EQ(heard.orders.size(), 1u);
        EXPECT_EQ(heard.orders[0].targets, ids({reversed ? enemies[1] : enemies[0]})) << reversed;
        delete_map_action(action);
    }
}

TEST_F(unit_orders, charm_is_an_ordinary_attack_at_1510_and_changes_owners_above)
{
    for (int32_t version : {int32_t(GAMEPLAY_VERSION_151), int32_t(GAMEPLAY_VERSION_160)}) {
        ASSERT_TRUE(two_sides(1, 1, version));
        // Kept before the action runs, because team1() goes by present owners and a charm may
        // change them.
        const int16_t enemy = team1()[0];
        order_listener heard;
        int16_t action = make_action(content_attack_action(ids(team0()),
            {content_short_list_parameter(make_tag("obje"), _parameter_monster_identifier, ids({enemy})),
                flag("chrm")}));
        const uint32_t result = attack_command_action_proc(action);
        // At this version the charm flag has no effect of its own: a normal target order goes out
        // and the defender stays with player 1.
        if (version == GAMEPLAY_VERSION_151) {
            EXPECT_EQ(result, _map_action_proc_succeeded_flag);
            ASSERT_EQ(heard.orders.size(), 1u);
            EXPECT_EQ(heard.orders[0].verb, _command_target);
            EXPECT_EQ(unit(enemy)->owner_player_index, 1);
        } else {
            // Above it the procedure acts on the defender directly, so no order is heard whether
            // or not the charm takes.
            EXPECT_TRUE(heard.orders.empty());
            // Charmed when the attacker's player has a definition of the defender's kind, else only noted.
            EXPECT_EQ(result == _map_action_proc_succeeded_flag, unit(enemy)->owner_player_index == 0);
        }
    }
}

TEST_F(unit_orders, a_general_command_of_three_hundred_goes_in_batches_of_the_version)
{
    struct row {
        int32_t version;
        std::vector<size_t> batches;
    };
    // 126 + 126 + 48 makes 300, and so do ten batches of 30. The last batch holds what remains and
    // is not filled up.
    for (const row &r : {row{GAMEPLAY_VERSION_172, {126, 126, 48}},
             row{GAMEPLAY_VERSION_130, {30, 30, 30, 30, 30, 30, 30, 30, 30, 30}}}) {
        ASSERT_TRUE(two_sides(300, 0, r.version));
        // A unit commanded by its player is dropped from an attack but not from a general command.
        // Were it dropped here, 299 would remain and the last batch of the newer version would
        // have 47.
        unit(slots[5])->flags |= _monster_has_received_user_command_flag; // stays in
        order_listener heard;
        int16_t action = make_action(content_general_command_action(ids(team0()), _command_general_scatter));
        EXPECT_EQ(general_command_action_proc(action), _map_action_proc_succeeded_flag);
        std::vector<size_t> batches;
        for (const test::heard_order &order : heard.orders) {
            batches.push_back(order.units.size());
            EXPECT_EQ(order.verb, _command_general);
            // The batches all carry the one action's identifier, so they can be recognised as
            // parts of the same command.
            EXPECT_EQ(order.internal_identifier, get_map_action_identifier(action));
        }
        EXPECT_EQ(batches, r.batches) << r.version;
    }
}

TEST_F(unit_orders, a_general_command_without_subjects_or_type_fails)
{
    ASSERT_TRUE(two_sides(1, 0));
    order_listener heard;
    content_map_action no_type = content_general_command_action(ids(team0()), 0);
    // The writer puts the command type last, so removing the last row leaves a record with
    // subjects but no type. If the writer's order changes, this would remove something else.
    no_type.parameters.pop_back();
    EXPECT_EQ(general_command_action_proc(make_action(no_type)), 0u);
    // The opposite case: the type is there but the subject list is empty.
    EXPECT_EQ(general_command_action_proc(make_action(content_general_command_action({}, 0))), 0u);
    EXPECT_TRUE(heard.orders.empty());
}

TEST_F(unit_orders, closest_waypoint_movement_goes_to_it_and_the_action_keeps_only_that_point)
{
    ASSERT_TRUE(two_sides(2, 0));
    // The units stand near (1024, 1024), so b at (2048, 2048) is by far the closest. It is in the
    // middle of the list, so neither taking the first point nor taking the last would pass.
    const world_point2d a = {30 * CELL, 30 * CELL}, b = {4 * CELL, 4 * CELL}, c = {50 * CELL, 2 * CELL};
    order_listener heard;
    int16_t action = make_action(content_movement_action(ids(team0()), {a, b, c}, {make_tag("clos")}));
    // Movement returns 0 even when its order went out, so a caller can't read success from the
    // result; the order itself has to be checked.
    EXPECT_EQ(movement_command_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 1u);
    EXPECT_EQ(heard.orders[0].waypoints, std::vector<world_point2d>{b});
    EXPECT_EQ(heard.orders[0].internal_identifier, get_map_action_identifier(action));
    map_action_parameter stored;
    ASSERT_TRUE(get_map_action_parameter(&stored, action, 0, make_tag("wayp"), _parameter_world_point2d));
    // The stored record is rewritten, not just the order: a and c are gone, and a later run would
    // find only b to choose from.
    EXPECT_EQ(stored.count, 1);
    world_point2d kept;
    ASSERT_TRUE(get_indexed_world_point2d_parameter(action, make_tag("wayp"), &kept, 0));
    EXPECT_EQ(kept, b);
}

TEST_F(unit_orders, movement_flags_and_the_waypoint_limit)
{
    struct row {
        std::vector<const char *> flags;
        size_t waypoints;
        size_t orders;
        int16_t expected_flags;
    };
    // "cycl" overrides "back", which alone sets both the loop and the back-and-forth bit. Four
    // waypoints still pass and five are refused without an order, unless "clos" has first cut them
    // to one.
    const row rows[] = {
        {{"cycl", "back"}, 2, 1, movement_bit(_command_movement_loop_bit)},
        {{"back"}, 2, 1,
            int16_t(
                movement_bit(_command_movement_loop_bit) | movement_bit(_command_movement_loop_back_and_forth_bit))},
        {{"prta"}, 4, 1, movement_bit(_command_movement_preserves_target_index_bit)}, {{}, 5, 0, 0},
        {{"clos"}, 5, 1, 0}, // shortened to one before the limit is tested
    };
    ASSERT_TRUE(two_sides(1, 0));
    for (const row &r : rows) {
        std::vector<world_point2d> points;
        for (size_t k = 0; k < r.waypoints; ++k) points.push_back({world_distance(3000 + 500 * k), 3000});
        std::vector<field_tag> flags;
        for (const char *name : r.flags) flags.push_back(name_tag(name));
        order_listener heard;
        int16_t action = make_action(content_movement_action(ids(team0()), points, flags));
        EXPECT_EQ(movement_command_action_proc(action), 0u);
        // Must stop the test on a mismatch, as the flags below are read from the first order. For
        // the refused row there is none, which the condition takes care of.
        ASSERT_EQ(heard.orders.size(), r.orders) << r.waypoints;
        if (r.orders) {
            EXPECT_EQ(heard.orders[0].flags, r.expected_flags);
        }
        delete_map_action(action);
    }
}

TEST_F(unit_orders, a_formation_and_a_final_facing_set_their_bits)
{
    ASSERT_TRUE(two_sides(1, 1));
    order_listener heard;
    // The facing 8192 is an eighth of a turn. Only the bits that announce formation and facing are
    // compared, so the values 3 and 8192 themselves aren't checked here.
    int16_t action = make_action(content_movement_action(ids(team0()), {{5000, 5000}}, {},
        {integer("form", 3), content_short_list_parameter(make_tag("fifa"), _parameter_angle, {8192})}));
    EXPECT_EQ(movement_command_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 1u);
    // Compared for equality, so a loop bit or any other set by mistake would fail as well.
    EXPECT_EQ(heard.orders[0].flags,
        movement_bit(_command_movement_formation_bit) | movement_bit(_command_movement_final_facing_bit));
}

int16_t new_thing(world_distance x, world_distance y)
{
    // Zeroed first, so that fields not named below have a known value before the object is made.
    new_object_data data = {};
    // The object needs no type or owner of its own: for picking up, an identifier and a place are
    // enough.
    data.type = NONE;
    data.owner = _object_is_scenery;
    data.owner_index = NONE;
    data.scale = SHORT_FIXED_ONE;
    data.location.position = {x, y, 0};
    // Returns the new object's index, or NONE when none could be made, which callers have to test
    // before looking up its data.
    return new_object(&data);
}

TEST_F(unit_orders, pick_up_hands_out_the_objects_in_turn)
{
    ASSERT_TRUE(two_sides(5, 0));
    const int16_t first = new_thing(3000, 3000), second = new_thing(3500, 3000);
    ASSERT_NE(first, NONE);
    ASSERT_NE(second, NONE);
    order_listener heard;
    // The action names objects by identifier, while the orders below carry the object's index; the
    // procedure translates between them.
    int16_t action = make_action(content_pick_up_action(ids(team0()),
        {get_object_data(first)->identifier, get_object_data(second)->identifier}));
    EXPECT_EQ(pick_up_object_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 5u);
    // Unit k gets object k modulo 2. With five units and two objects the list starts again at the
    // third unit, so several units may be sent to one object.
    const int16_t expected[] = {first, second, first, second, first};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(heard.orders[k].object_index, expected[k]) << k;
        // Each unit has its own order, because an order holds a single object.
        EXPECT_EQ(heard.orders[k].units, ids({team0()[k]}));
        EXPECT_EQ(heard.orders[k].internal_identifier, get_map_action_identifier(action));
    }
}

} // namespace
} // namespace vesk
