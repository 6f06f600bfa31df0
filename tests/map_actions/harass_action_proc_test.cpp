// harass_action_proc_test.cpp: "girl" as it runs: circling a group from in front, attacking missile units and
// retreating from melee ones from behind, the things picked up to throw, and the timid variant's danger fractions
// and re-evaluation delay.

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_projectiles.h"
#include "content/projectile_writer.h"
#include "map_actions/attack_ai.h"
#include "small_band_fixture.h"
#include "units/monster_definitions.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"

namespace vesk {
namespace {

using test::flag_row;
using test::integer_row;
using test::order_listener;
using test::soldier_kind;

constexpr tag EXPLOSIVE = make_tag("thex"), LETHAL = make_tag("thle");
constexpr int16_t THROWN_VOLUME = 2;
constexpr world_point2d ENEMY = {10000, 10000};

class harassers : public test::small_band_fixture {
protected:
    // Team 0's harassers at the points (of a kind that throws things of THROWN_VOLUME unless it cannot carry), then
    // one enemy of the class given at ENEMY, facing east, unless there is no enemy.
    ::testing::AssertionResult field(std::vector<world_point2d> own, int16_t enemy_class = NONE,
        short_world_distance enemy_range = 0, bool can_carry = true)
    {
        monster_definition harasser = soldier_kind(_monster_class_melee);
        harasser.desired_projectile_volume = can_carry ? THROWN_VOLUME : int16_t(NONE);
        std::vector<test::soldier_at> soldiers;
        for (const world_point2d &p : own) soldiers.push_back({0, 0, p.x, p.y});
        if (enemy_class != NONE) soldiers.push_back({1, 1, ENEMY.x, ENEMY.y});
        own_count = own.size();
        std::vector<content_tag> extra;
        for (tag kind : {EXPLOSIVE, LETHAL}) {
            // Drawn from the demo's item picture: an object without a collection lies invisible.
            projectile_definition thrown = plain();
            thrown.collection_tag = DEMO_PROJECTILE_COLLECTION_TAG;
            thrown.sequence_indexes[_projectile_sequence_in_flight] = _demo_item_sequence;
            thrown.volume = THROWN_VOLUME;
            thrown.projectile_class = kind == EXPLOSIVE ? _projectile_class_explosive_object
                                                        : _projectile_class_lethal_object;
            extra.push_back(make_projectile_tag(kind, "thrown", thrown));
        }
        auto started = start_field({harasser,
                                       soldier_kind(enemy_class == NONE ? int16_t(_monster_class_melee) : enemy_class,
                                           10, enemy_range)},
            soldiers, GAMEPLAY_VERSION_180, std::move(extra));
        if (started && enemy_class != NONE) body_of(slots.back())->location.yaw = 0;
        return started;
    }
    std::vector<int16_t> own() const { return {slots.begin(), slots.begin() + long(own_count)}; }
    // A thing of the kind lying at the point; its object.
    int16_t thing(tag kind, world_distance x, world_distance y)
    {
        const int16_t projectile = make(type_of(kind), {x, y, 0});
        if (projectile == NONE) return NONE;
        const int16_t object = get_projectile_data(projectile)->object_index;
        sleep_projectile(projectile);
        return object;
    }
    size_t own_count = 0;
};

world_point2d around(world_point2d center, world_distance distance, int32_t theta)
{
    return band::point_along(center, distance, theta);
}

TEST_F(harassers, a_unit_in_front_of_a_group_circles_to_its_side_at_least_3072_out)
{
    // The enemy faces east (0) with a reach of 500; the harasser stands 1200 from it, within 1023 of its reach.
    struct row {
        int32_t standing_at; // angle from the enemy
        int32_t expected_angle;
        int32_t expected_facing;
    };
    const row rows[] = {
        {8192, 16384, 12288 + 4096}, // ahead of the facing: a quarter round
        {-8192, 12288, 12288},       // in front but behind the first quarter: three sixteenths
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.standing_at);
        ASSERT_TRUE(field({around(ENEMY, 1200, r.standing_at)}, _monster_class_melee, 500));
        const int16_t action = make_action(content_harass_action(identifiers(own())));
        order_listener heard;
        start_pass();
        EXPECT_EQ(harass_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        const test::heard_order &order = heard.orders[0];
        EXPECT_EQ(order.internal_identifier, -2);
        EXPECT_EQ(order.flags, band::FINAL_FACING);
        const world_point2d expected = around(ENEMY, 3072, r.expected_angle);
        EXPECT_EQ(order.waypoints[0].x, expected.x);
        EXPECT_EQ(order.waypoints[0].y, expected.y);
    }
}

TEST_F(harassers, from_behind_a_missile_group_is_attacked_and_a_melee_group_retreated_from)
{
    for (int16_t enemy_class : {int16_t(_monster_class_missile), int16_t(_monster_class_melee)}) {
        SCOPED_TRACE(enemy_class);
        ASSERT_TRUE(field({around(ENEMY, 1200, 32768)}, enemy_class, 500));
        const int16_t action = make_action(content_harass_action(identifiers(own())));
        order_listener heard;
        start_pass();
        EXPECT_EQ(harass_action_proc(action), 0u);
        if (enemy_class == _monster_class_missile) {
            EXPECT_TRUE(heard.orders.empty());
            EXPECT_EQ(attack_ai_buffer_used(), 28 + 4);
        } else {
            EXPECT_EQ(attack_ai_buffer_used(), 0);
            ASSERT_EQ(heard.orders.size(), 1u);
            // to the group's edge (radius 0: its centre), turned by 2048 the even unit's way
            EXPECT_EQ(heard.orders[0].waypoints[0].x, ENEMY.x);
            EXPECT_EQ(heard.orders[0].flags, band::FINAL_FACING);
        }
    }
}

TEST_F(harassers, an_explosive_far_off_beats_a_lethal_thing_near_and_two_units_never_seek_one_thing)
{
    ASSERT_TRUE(field({{4000, 4000}, {4100, 4000}}));
    const int16_t lethal = thing(LETHAL, 4100, 4000);
    const int16_t explosive = thing(EXPLOSIVE, 9000, 4000);
    ASSERT_NE(lethal, NONE);
    ASSERT_NE(explosive, NONE);
    const int16_t action = make_action(content_harass_action(identifiers(own())));
    order_listener heard;
    start_pass();
    EXPECT_EQ(harass_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 2u);
    EXPECT_EQ(heard.orders[0].verb, _command_pick_up);
    EXPECT_EQ(heard.orders[0].object_index, explosive);
    EXPECT_EQ(heard.orders[1].object_index, lethal);
}

TEST_F(harassers, a_unit_that_cannot_carry_never_looks_and_goes_back_to_its_waypoint)
{
    ASSERT_TRUE(field({{4000, 4000}}, NONE, 0, false));
    thing(EXPLOSIVE, 4200, 4000);
    const int16_t action = make_action(
        content_harass_action(identifiers(own()), {content_point2d_parameter(test::name_of("wayp"), {{12000, 4000}})}));
    order_listener heard;
    start_pass();
    EXPECT_EQ(harass_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 1u);
    EXPECT_EQ(heard.orders[0].verb, _command_movement);
    EXPECT_EQ(heard.orders[0].waypoints[0].x, 12000);
}

TEST_F(harassers, a_timid_unit_attacks_below_the_suicide_fraction_and_sidesteps_from_it)
{
    // The enemy's reach is 4000; the harasser stands in front of it at a quarter of that or nearer.
    struct row {
        world_distance reach, distance;
        bool attacks;
    };
    const row rows[] = {{4000, 1000, false}, {4000, 990, true}, {4000, 2000, false}, {0, 1000, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.distance);
        ASSERT_TRUE(field({around(ENEMY, r.distance, 0)}, _monster_class_melee, short_world_distance(r.reach)));
        const int16_t action = make_action(content_harass_action(identifiers(own()), {flag_row("timd")}));
        order_listener heard;
        start_pass();
        EXPECT_EQ(harass_action_proc(action), 0u);
        if (r.attacks) {
            EXPECT_TRUE(heard.orders.empty());
            EXPECT_EQ(attack_ai_buffer_used(), 28 + 4);
        } else if (r.distance * 256 / r.reach < 256) {
            EXPECT_EQ(attack_ai_buffer_used(), 0);
            ASSERT_EQ(heard.orders.size(), 1u);
            // sidestepped to the edge of its reach, 2048 the even unit's way
            const world_point2d expected = around(ENEMY, r.reach, -2048);
            EXPECT_EQ(heard.orders[0].waypoints[0].x, expected.x);
            EXPECT_EQ(heard.orders[0].waypoints[0].y, expected.y);
        }
    }
}

TEST_F(harassers, a_timid_unit_is_re_evaluated_after_its_delay_of_reev_runs)
{
    // A unit that cannot carry, with nobody in sight, guards again at each re-evaluation.
    for (int32_t delay : {1, 3}) {
        SCOPED_TRACE(delay);
        ASSERT_TRUE(field({{4000, 4000}}, NONE, 0, false));
        const int16_t action = make_action(
            content_harass_action(identifiers(own()), {flag_row("timd"), integer_row("reev", {delay})}));
        order_listener heard;
        std::vector<int> runs;
        for (int run = 0; run < 12; ++run) {
            heard.orders.clear();
            start_pass();
            EXPECT_EQ(harass_action_proc(action), 0u);
            if (!heard.orders.empty()) {
                EXPECT_EQ(heard.orders[0].verb, _command_general);
                runs.push_back(run);
            }
        }
        ASSERT_GE(runs.size(), 2u);
        for (size_t k = 1; k < runs.size(); ++k) EXPECT_EQ(runs[k] - runs[k - 1], delay + 1);
    }
}

TEST_F(harassers, each_lost_unit_is_reported_once_and_the_pack_ends_with_its_last)
{
    for (bool timid : {false, true}) {
        SCOPED_TRACE(timid);
        ASSERT_TRUE(field({{4000, 4000}, {5000, 4000}}));
        const int16_t casualty = watcher();
        std::vector<content_map_action_parameter> rows = {list_row("casu", {casualty})};
        if (timid) rows.push_back(flag_row("timd"));
        const int16_t action = make_action(content_harass_action(identifiers(own()), rows));
        start_pass();
        EXPECT_EQ(harass_action_proc(action), 0u);
        kill(own()[1]);
        start_pass();
        EXPECT_EQ(harass_action_proc(action), 0u);
        EXPECT_TRUE(watched(casualty));
        start_pass();
        EXPECT_EQ(harass_action_proc(action), 0u);
        EXPECT_FALSE(watched(casualty));
        kill(own()[0]);
        start_pass();
        EXPECT_EQ(harass_action_proc(action), _map_action_proc_deactivate_flag);
        EXPECT_TRUE(watched(casualty));
    }
}

} // namespace
} // namespace vesk
