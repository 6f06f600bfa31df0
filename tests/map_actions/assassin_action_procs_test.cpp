// assassin_action_procs_test.cpp: "assa" and "suic" as they run: whom the assassins attack and whom they circle,
// the suicide units' friend, enemy and blast, the inhibition of their delays and the report of their deaths.

#include <gtest/gtest.h>

#include <vector>

#include "small_band_fixture.h"
#include "support/log_capture.h"

namespace vesk {
namespace {

using test::distance_row;
using test::flag_row;
using test::integer_row;
using test::log_capture;
using test::order_listener;
using test::soldier_kind;

// Each test lays out a band, its friends and its enemies round one point, makes an assassin or
// suicide action from the band's identifiers, and calls its procedure by hand. Every such call
// follows a start_pass, and a test that needs several passes repeats the pair. The results are
// read from the recorded orders, the log, the action's stored band and watcher actions named in
// its parameters. Most expected positions are worked out from BAND, so moving a unit in a layout
// changes the numbers checked after it.
constexpr world_point2d BAND = {10000, 10000};

// The order in which field places its units is what the helpers rely on: band_units takes the
// first band_count slots and enemy counts back from the last one. A test that calls start_field
// itself leaves band_count at 0, so band_units is then empty.
class bands_of_killers : public test::small_band_fixture {
protected:
    // Team 0's band, then team 0's other units, then team 1's.
    ::testing::AssertionResult field(std::vector<world_point2d> band_at, std::vector<world_point2d> friends,
        std::vector<world_point2d> enemies)
    {
        std::vector<test::soldier_at> soldiers;
        for (const world_point2d &p : band_at) soldiers.push_back({0, 0, p.x, p.y});
        for (const world_point2d &p : friends) soldiers.push_back({0, 0, p.x, p.y});
        for (const world_point2d &p : enemies) soldiers.push_back({0, 1, p.x, p.y});
        band_count = band_at.size();
        auto started = start_field({soldier_kind(_monster_class_melee)}, soldiers);
        // Debug is set only once the field has started, and the tests that look for the
        // procedures' reports in the log run with it on.
        if (started) get_map_action_engine_state()->debug = true;
        return started;
    }
    std::vector<int16_t> band_units() const { return {slots.begin(), slots.begin() + long(band_count)}; }
    // k counts from the end, so enemy(0) is the enemy given last.
    int16_t enemy(size_t k) const { return slots[slots.size() - 1 - k]; }
    size_t band_count = 0;
};

TEST_F(bands_of_killers, assassins_with_no_enemy_report_each_unit_idle_and_keep_their_band)
{
    ASSERT_TRUE(field({BAND, {BAND.x + 300, BAND.y}}, {}, {}));
    const int16_t action = make_action(content_assassin_action(identifiers(band_units())));
    // The second run must repeat the first: finding no enemy neither ends the action, which
    // returns 0, nor takes a unit out of the band.
    for (int run = 0; run < 2; ++run) {
        log_capture log;
        order_listener heard;
        start_pass();
        EXPECT_EQ(assassin_action_proc(action), 0u);
        EXPECT_TRUE(log.contains("assassin unit #0 idle"));
        EXPECT_TRUE(log.contains("assassin unit #1 idle"));
        EXPECT_TRUE(heard.orders.empty());
    }
    // The band is still stored with the action after the idle runs, and is read back as a
    // structure of 88 bytes.
    byte stored[88];
    EXPECT_TRUE(get_map_action_structure(action, BAND_GLOBALS_FIELD_NAME, sizeof(stored), stored));
}

TEST_F(bands_of_killers, an_assassin_attacks_a_lone_enemy_unless_it_lies_behind_a_nearer_group_which_it_circles)
{
    // The enemy group: two units 2000 east of the band, radius 200.
    const std::vector<world_point2d> group = {{BAND.x + 2000, BAND.y - 200}, {BAND.x + 2000, BAND.y + 200}};
    struct row {
        const char *lone;
        world_point2d at;
        bool attacks;
    };
    // The group's centre is 2000 away. The second row shows that being farther than the group is
    // not enough to spare the lone enemy: at 3500 west it is attacked, while at 4500 east the
    // group stands in the way.
    const row rows[] = {
        {"nearer, west", {BAND.x - 1500, BAND.y}, true},
        {"farther, west", {BAND.x - 3500, BAND.y}, true},
        {"farther, behind the group", {BAND.x + 4500, BAND.y}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.lone);
        std::vector<world_point2d> enemies = group;
        // Added last, so enemy(0) below is the lone unit and not one of the group.
        enemies.push_back(r.at);
        ASSERT_TRUE(field({BAND}, {}, enemies));
        // A free slot first, so that the slot index and the identifier differ.
        new_map_action(NONE);
        const int16_t action = make_action(content_assassin_action(identifiers(band_units())));
        order_listener heard;
        start_pass();
        EXPECT_EQ(assassin_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        const test::heard_order &order = heard.orders[0];
        if (r.attacks) {
            EXPECT_EQ(order.verb, _command_target);
            // An attack order carries the action's slot index, while a circling move carries -2.
            // The spare action made above keeps the index from passing for the identifier.
            EXPECT_EQ(order.internal_identifier, action);
            EXPECT_EQ(order.targets, std::vector<int16_t>{identifier_of(enemy(0))});
        } else {
            EXPECT_EQ(order.verb, _command_movement);
            EXPECT_EQ(order.internal_identifier, -2);
            // on the circle of the group's radius plus 3072 round its centre
            const world_point2d center = {BAND.x + 2000, BAND.y};
            // The circle's radius is 200 + 3072 = 3272; the slack of 2 covers integer rounding.
            EXPECT_NEAR(distance2d(&order.waypoints[0], &center), 200 + 3072, 2);
        }
    }
}

TEST_F(bands_of_killers, even_and_odd_assassins_circle_a_group_opposite_ways)
{
    // The two units start 10 apart on either side of the line through the group's centre, so their
    // starting points are nearly the same and the turn comes from their place in the band.
    ASSERT_TRUE(field({{BAND.x, BAND.y - 5}, {BAND.x, BAND.y + 5}}, {},
        {{BAND.x + 2000, BAND.y - 200}, {BAND.x + 2000, BAND.y + 200}}));
    const int16_t action = make_action(content_assassin_action(identifiers(band_units())));
    order_listener heard;
    start_pass();
    EXPECT_EQ(assassin_action_proc(action), 0u);
    // Each unit gets an order of its own, in band order, so orders[0] is the even unit's.
    ASSERT_EQ(heard.orders.size(), 2u);
    // Both stand west of the group: the even one's step turns south, the odd one's north.
    EXPECT_LT(heard.orders[0].waypoints[0].y, BAND.y - 1000);
    EXPECT_GT(heard.orders[1].waypoints[0].y, BAND.y + 1000);
}

TEST_F(bands_of_killers, a_suicide_unit_keeps_its_blast_off_a_near_friend_unless_dumb)
{
    for (bool dumb : {false, true}) {
        SCOPED_TRACE(dumb);
        // The friend is 3000 east, inside the blast radius of 4096, and the enemies are 8000 west
        // on both sides of the band's line, so their centre has the band's y.
        ASSERT_TRUE(
            field({BAND}, {{BAND.x + 3000, BAND.y}}, {{BAND.x - 8000, BAND.y - 200}, {BAND.x - 8000, BAND.y + 200}}));
        std::vector<content_map_action_parameter> rows;
        if (dumb) rows.push_back(flag_row("dumb"));
        const int16_t action = make_action(content_suicide_action(identifiers(band_units()), rows));
        order_listener heard;
        start_pass();
        EXPECT_EQ(suicide_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        EXPECT_EQ(heard.orders[0].internal_identifier, -2);
        const world_point2d to = heard.orders[0].waypoints[0];
        if (dumb) {
            // With the flag the friend is ignored and the unit heads for the enemy group's centre
            // at x = 2000.
            EXPECT_EQ(to.x, BAND.x - 8000);
        } else {
            // blast radius 4096 from the friend, on the unit's side
            EXPECT_EQ(to.x, BAND.x + 3000 - 4096);
        }
        EXPECT_EQ(to.y, BAND.y);
    }
}

TEST_F(bands_of_killers, a_suicide_unit_facing_a_missile_group_in_its_range_keeps_off_it_on_the_way_to_a_stronger_enemy)
{
    // The missile unit 2000 east with a range of 3000; the stronger enemy (power 300) far east is the one chosen.
    struct row {
        angle missile_facing;
        world_distance expected_x;
    };
    // In the first row the missile unit looks west at the band, and the goal is the edge of its
    // range, 12000 - 3000 = 9000, behind where the suicide unit stands. In the second it looks the
    // other way and the goal is the stronger enemy at 30000.
    const row rows[] = {{32768, 12000 - 3000}, {0, 30000}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.missile_facing);
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee), soldier_kind(_monster_class_missile, 10, 3000),
                                    soldier_kind(_monster_class_melee, 300)},
            {{0, 0, BAND.x, BAND.y}, {1, 1, 12000, BAND.y}, {2, 1, 30000, BAND.y}}));
        body_of(slots[1])->location.yaw = r.missile_facing;
        // The field was started without the helper, so the unit is named by its slot rather than
        // through band_units.
        const int16_t action = make_action(content_suicide_action({identifier_of(slots[0])}));
        order_listener heard;
        start_pass();
        EXPECT_EQ(suicide_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        EXPECT_EQ(heard.orders[0].waypoints[0].x, r.expected_x);
        EXPECT_EQ(heard.orders[0].waypoints[0].y, BAND.y);
    }
}

TEST_F(bands_of_killers, three_enemies_in_the_cells_around_set_a_suicide_unit_off_unless_it_is_in_deep_water)
{
    struct row {
        const char *where;
        bool deep_water;
        bool detonates;
    };
    const row rows[] = {{"on land", false, true}, {"in deep water", true, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.where);
        ASSERT_TRUE(field({BAND}, {}, {{BAND.x + 600, BAND.y}, {BAND.x + 600, BAND.y + 400}, {BAND.x + 900, BAND.y}}));
        // The flag is set on the body directly, so both rows share one layout and differ in this
        // alone.
        if (r.deep_water) body_of(slots[0])->flags |= _object_wholly_under_media_flag;
        const int16_t action = make_action(content_suicide_action(identifiers(band_units())));
        order_listener heard;
        start_pass();
        EXPECT_EQ(suicide_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        if (r.detonates) {
            // Setting the charge off is a general command; in deep water the same unit gets a
            // movement order instead.
            EXPECT_EQ(heard.orders[0].verb, _command_general);
        } else {
            EXPECT_EQ(heard.orders[0].verb, _command_movement);
        }
        EXPECT_EQ(heard.orders[0].internal_identifier, -2);
    }
}

TEST_F(bands_of_killers, delayed_suicide_units_wait_while_their_inhibition_has_not_succeeded)
{
    ASSERT_TRUE(field({BAND}, {}, {{BAND.x - 8000, BAND.y}}));
    const int16_t inhibition = watcher();
    // Seeded before the action is made, so that any random draw in the delay is the same on every
    // run.
    set_random_seed(7);
    const int16_t action = make_action(content_suicide_action(identifiers(band_units()),
        {integer_row("dela", {64}),
            content_short_parameter(test::name_of("suin"), _parameter_action_identifier,
                {get_map_action_identifier(inhibition)})}));
    order_listener heard;
    // 80 passes without an order show the delay held; the same number must be enough once the
    // inhibition has succeeded.
    for (int run = 0; run < 80; ++run) {
        start_pass();
        EXPECT_EQ(suicide_action_proc(action), 0u);
    }
    EXPECT_TRUE(heard.orders.empty());
    // The success flag is set by hand, so nothing but the inhibition changes between the two
    // loops.
    get_map_action(inhibition)->flags |= _map_action_succeeded_flag;
    for (int run = 0; run < 80 && heard.orders.empty(); ++run) {
        start_pass();
        EXPECT_EQ(suicide_action_proc(action), 0u);
    }
    EXPECT_FALSE(heard.orders.empty()) << "released, the unit's delay runs out";
}

TEST_F(bands_of_killers, a_suicide_units_death_is_reported_once_on_the_next_call)
{
    ASSERT_TRUE(field({BAND, {BAND.x, BAND.y + 3000}}, {}, {}));
    const int16_t casualty = watcher();
    const int16_t action = make_action(
        content_suicide_action(identifiers(band_units()), {list_row("casu", {casualty})}));
    // One pass with both units alive comes first, so the next call meets a unit that has died
    // since the last one.
    start_pass();
    EXPECT_EQ(suicide_action_proc(action), 0u);
    kill(band_units()[0]);
    // The kill alone reports nothing; the report waits for the procedure's next call.
    EXPECT_FALSE(watched(casualty));
    log_capture log;
    start_pass();
    EXPECT_EQ(suicide_action_proc(action), 0u);
    EXPECT_TRUE(watched(casualty));
    EXPECT_TRUE(log.contains("suicide unit #0 died"));
    start_pass();
    EXPECT_EQ(suicide_action_proc(action), 0u);
    // The dead unit is not reported again on the following pass.
    EXPECT_FALSE(watched(casualty));
    kill(band_units()[1]);
    start_pass();
    // With the last unit dead, one call both reports the death and asks for the action to be
    // deactivated.
    EXPECT_EQ(suicide_action_proc(action), _map_action_proc_deactivate_flag);
    EXPECT_TRUE(watched(casualty));
}

} // namespace
} // namespace vesk
