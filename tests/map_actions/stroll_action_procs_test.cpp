// stroll_action_procs_test.cpp: "wand", "mean" and "rout" as they run: where the units are sent, under which
// identifier, how many draws each step takes, the meanderers' delays and their flight from enemies.

#include <gtest/gtest.h>

#include <vector>

#include "small_band_fixture.h"

namespace vesk {
namespace {

using test::distance_row;
using test::draw_counter;
using test::flag_row;
using test::integer_row;
using test::order_listener;
using test::points_row;
using test::soldier_kind;

// Each test lays out a field, builds an action record and calls its procedure directly, so one
// call stands for one run. The listener collects the orders given meanwhile and the draw counter
// the random numbers used. Units are read and changed by slot, but actions and heard orders name
// them by identifier, so comparisons between the two go through identifier_of.
class strollers : public test::small_band_fixture {
protected:
    // Team 0's units at the points, then team 1's; every kind stands still unless given a speed.
    ::testing::AssertionResult field(std::vector<world_point2d> own, std::vector<world_point2d> enemies = {},
        short_world_distance speed = 0)
    {
        std::vector<test::soldier_at> soldiers;
        for (const world_point2d &p : own) soldiers.push_back({0, 0, p.x, p.y});
        for (const world_point2d &p : enemies) soldiers.push_back({0, 1, p.x, p.y});
        // Splitting the sides later rests on this count and on the own units having been pushed
        // first: the first own_count entries of slots are theirs.
        own_count = own.size();
        auto started = start_field({soldier_kind(_monster_class_melee)}, soldiers);
        if (started) {
            // Speed is set after the start, because slots are filled by it, and on both sides
            // alike. A failed start skips this and is handed back for the test's ASSERT_TRUE to
            // report.
            for (int16_t slot : slots) unit(slot)->base_movement_speed = speed;
        }
        return started;
    }
    // Goes by the count kept from field(), not by who is alive, so own()[1] is still the same unit
    // after own()[0] was killed.
    std::vector<int16_t> own() const { return {slots.begin(), slots.begin() + long(own_count)}; }
    size_t own_count = 0;
};

TEST_F(strollers, a_wander_of_radius_one_or_less_sends_everyone_to_the_centre_with_two_draws_each)
{
    // The largest radius that still means the centre itself, then zero, then a negative one: none
    // of them may scatter the units.
    for (world_distance radius : {1, 0, -300}) {
        SCOPED_TRACE(radius);
        ASSERT_TRUE(field({{4000, 4000}, {5000, 4000}, {6000, 4000}}));
        order_listener heard;
        const int16_t action = make_action(content_wander_action(identifiers(own()), {9000, 9000}, radius));
        draw_counter draws;
        EXPECT_EQ(wander_action_proc(action), _map_action_proc_succeeded_flag);
        // Three units at two draws each. The draws are taken although the point doesn't depend on
        // them, so leaving them out for small radii would shift each later random number.
        EXPECT_EQ(draws.draws, 6);
        ASSERT_EQ(heard.orders.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(heard.orders[k].internal_identifier, get_map_action_identifier(action));
            // Each unit has an order of its own, and the orders come in the sequence of the
            // action's subject list.
            EXPECT_EQ(heard.orders[k].units, std::vector<int16_t>{identifier_of(own()[k])});
            ASSERT_EQ(heard.orders[k].waypoints.size(), 1u);
            EXPECT_EQ(heard.orders[k].waypoints[0].x, 9000);
            EXPECT_EQ(heard.orders[k].waypoints[0].y, 9000);
        }
    }
}

TEST_F(strollers, a_wider_wander_stays_within_its_radius_and_missing_settings_order_nothing)
{
    ASSERT_TRUE(field({{4000, 4000}, {5000, 4000}, {6000, 4000}, {7000, 4000}}));
    order_listener heard;
    const int16_t action = make_action(content_wander_action(identifiers(own()), {9000, 9000}, 2000));
    // A fixed seed makes the wander points the same each time the test runs.
    set_random_seed(4321);
    EXPECT_EQ(wander_action_proc(action), _map_action_proc_succeeded_flag);
    ASSERT_EQ(heard.orders.size(), 4u);
    bool moved = false;
    for (const test::heard_order &order : heard.orders) {
        const world_point2d center = {9000, 9000};
        EXPECT_LE(distance2d(&order.waypoints[0], &center), 2000);
        // One order away from the centre is enough. Without this check, a procedure that sent
        // everyone to the centre would pass the distance test above.
        moved |= order.waypoints[0].x != 9000 || order.waypoints[0].y != 9000;
    }
    EXPECT_TRUE(moved);

    heard.orders.clear();
    // Built with the general writer, since the wander writer takes a radius as an argument. The
    // centre is there, so the missing radius alone must stop the action before it draws or orders
    // anything.
    const int16_t without_radius = make_action(content_small_band_action(make_tag("wand"), identifiers(own()),
        {content_point2d_parameter(test::name_of("cent"), {{9000, 9000}})}));
    draw_counter draws;
    EXPECT_EQ(wander_action_proc(without_radius), 0u);
    EXPECT_EQ(draws.draws, 0);
    EXPECT_TRUE(heard.orders.empty());
}

TEST_F(strollers, a_rout_sends_each_unit_to_its_nearest_exit_the_first_of_equals_under_the_slot_index)
{
    struct row {
        std::vector<world_point2d> exits;
        world_point2d expected;
    };
    // From (5000, 5000) the first two rows have both exits 1000 away, and swapping them swaps the
    // winner. In the third, the middle exit is 500 away against about 5657 and 4000, so a nearer
    // exit wins from any place in the list.
    const row rows[] = {
        {{{4000, 5000}, {6000, 5000}}, {4000, 5000}},
        {{{6000, 5000}, {4000, 5000}}, {6000, 5000}},
        {{{9000, 9000}, {5000, 5500}, {5000, 1000}}, {5000, 5500}},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(field({{5000, 5000}}));
        order_listener heard;
        // A free slot first, so that the slot index and the identifier differ.
        new_map_action(NONE);
        const int16_t action = make_action(content_rout_action(identifiers(own()), r.exits));
        EXPECT_EQ(rout_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        // Rout orders carry the slot index, where wander orders carry the result of
        // get_map_action_identifier. Code that matches orders to actions has to keep the two
        // apart.
        EXPECT_EQ(heard.orders[0].internal_identifier, action);
        EXPECT_EQ(heard.orders[0].waypoints[0].x, r.expected.x);
        EXPECT_EQ(heard.orders[0].waypoints[0].y, r.expected.y);
    }
}

TEST_F(strollers, a_rout_with_nobody_left_to_rout_succeeds_and_deactivates)
{
    ASSERT_TRUE(field({{5000, 5000}, {6000, 5000}}));
    const int16_t action = make_action(content_rout_action(identifiers(own()), {{1000, 1000}}));
    // The two units drop out for different reasons: this one has been commanded by its player, the
    // other is dead. Neither may be sent to the exit.
    unit(own()[0])->flags |= _monster_has_received_user_command_flag;
    kill(own()[1]);
    order_listener heard;
    EXPECT_EQ(rout_action_proc(action), _map_action_proc_succeeded_flag | _map_action_proc_deactivate_flag);
    EXPECT_TRUE(heard.orders.empty());
}

TEST_F(strollers, a_meander_without_route_strolls_to_the_origin_with_three_draws_a_stroll_and_one_a_delay)
{
    ASSERT_TRUE(field({{4000, 4000}, {5000, 4000}}, {}, 8));
    const int16_t action = make_action(content_meander_action(identifiers(own())));
    order_listener heard;
    int32_t total_draws = 0;
    for (int run = 0; run < 40; ++run) {
        // Declared inside the loop so that it counts one run; the sum leaves out anything drawn
        // while the action was made.
        draw_counter draws;
        EXPECT_EQ(meander_action_proc(action), 0u);
        total_draws += draws.draws;
    }
    ASSERT_FALSE(heard.orders.empty());
    for (const test::heard_order &order : heard.orders) {
        EXPECT_EQ(order.internal_identifier, get_map_action_identifier(action));
        // No "wayp" row was given, and the stroll then goes to (0, 0) instead of being dropped.
        EXPECT_EQ(order.waypoints[0].x, 0);
        EXPECT_EQ(order.waypoints[0].y, 0);
    }
    // one draw per unit at the start, then four per stroll
    EXPECT_EQ(total_draws, 2 + 4 * int32_t(heard.orders.size()));
}

TEST_F(strollers, a_meander_unit_that_cannot_move_waits_one_run_between_strolls)
{
    ASSERT_TRUE(field({{4000, 4000}}, {}, 0));
    const int16_t action = make_action(
        content_meander_action(identifiers(own()), {points_row("wayp", {{9000, 9000}})}));
    order_listener heard;
    std::vector<int> stroll_runs;
    for (int run = 0; run < 30; ++run) {
        // Emptied before each run, so that a non-empty list means a stroll in this very run.
        heard.orders.clear();
        meander_action_proc(action);
        if (!heard.orders.empty()) stroll_runs.push_back(run);
    }
    // Three strolls give at least two gaps to compare; with fewer, the loop below could pass
    // without checking anything.
    ASSERT_GE(stroll_runs.size(), 3u);
    // A gap of two is one idle run: after a stroll on run 7 the unit waits on run 8 and strolls
    // again on run 9. The first stroll's run isn't checked, as the starting delay is drawn.
    for (size_t k = 1; k < stroll_runs.size(); ++k) EXPECT_EQ(stroll_runs[k] - stroll_runs[k - 1], 2);
}

TEST_F(strollers, a_meander_unit_runs_4096_from_the_nearest_enemy_inside_its_scan_square)
{
    struct row {
        int32_t enemy_cells_east;
        int32_t scan_width; // 0: the default
        bool flees;
    };
    // By default an enemy three cells off is noticed and one five cells off is not; a scan width
    // of 6 brings the latter in.
    const row rows[] = {{2, 0, true}, {3, 0, true}, {5, 0, false}, {5, 6, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.enemy_cells_east);
        ASSERT_TRUE(field({{8192 + 256, 8192 + 256}}, {{8192 + 256 + 512 * r.enemy_cells_east, 8192 + 256}}));
        // This hides the table of the same name for the rest of the body. The loop is unaffected,
        // because its range was bound before the first pass.
        std::vector<content_map_action_parameter> rows = {flag_row("thre")};
        if (r.scan_width) rows.push_back(integer_row("tscw", {r.scan_width}));
        const int16_t action = make_action(content_meander_action(identifiers(own()), rows));
        order_listener heard;
        meander_action_proc(action);
        // Flight is told from an ordinary stroll by the identifier -2, since a stroll carries the
        // action's own.
        const bool fled = !heard.orders.empty() && heard.orders[0].internal_identifier == -2;
        EXPECT_EQ(fled, r.flees);
        if (fled) {
            // The enemy is due east, so the unit runs due west: x goes from 8448 to 4352 and y
            // stays. The distance run doesn't depend on how near the enemy is.
            EXPECT_EQ(heard.orders[0].waypoints[0].x, 8192 + 256 - 4096);
            EXPECT_EQ(heard.orders[0].waypoints[0].y, 8192 + 256);
        }
    }
}

TEST_F(strollers, a_meander_reports_each_loss_once_and_ends_with_its_last_unit)
{
    ASSERT_TRUE(field({{4000, 4000}, {5000, 4000}}));
    const int16_t casualty = watcher();
    const int16_t action = make_action(content_meander_action(identifiers(own()), {list_row("casu", {casualty})}));
    EXPECT_EQ(meander_action_proc(action), 0u);
    kill(own()[0]);
    EXPECT_EQ(meander_action_proc(action), 0u);
    EXPECT_TRUE(watched(casualty));
    EXPECT_EQ(meander_action_proc(action), 0u);
    // The loss was reported on the run before; with no new one, the casualty action must not be
    // set off again.
    EXPECT_FALSE(watched(casualty));
    kill(own()[1]);
    // The last loss is still reported on the run that ends the action, and the result lacks the
    // succeeded flag.
    EXPECT_EQ(meander_action_proc(action), _map_action_proc_deactivate_flag);
    EXPECT_TRUE(watched(casualty));
}

TEST_F(strollers, a_meander_record_whose_counts_exceed_its_arrays_is_set_up_again)
{
    ASSERT_TRUE(field({{4000, 4000}}));
    const int16_t action = make_action(content_meander_action(identifiers(own())));
    EXPECT_EQ(meander_action_proc(action), 0u);
    byte stored[656];
    ASSERT_TRUE(get_map_action_structure(action, BAND_GLOBALS_FIELD_NAME, sizeof(stored), stored));
    const int16_t too_many = 300;
    // The 16-bit number at offset 2 is the unit count, which reads 1 again at the end. It is
    // copied with memcpy because a byte buffer needn't be aligned for a direct read.
    memcpy(stored + 2, &too_many, sizeof(too_many));
    // Writes the whole record back, so the next run meets a count beyond what its arrays hold and
    // must rebuild it before using it as a loop limit.
    set_unique_map_action_parameter(action, BAND_GLOBALS_FIELD_NAME, _parameter_character, sizeof(stored), stored);
    draw_counter draws;
    EXPECT_EQ(meander_action_proc(action), 0u);
    EXPECT_GE(draws.draws, 1) << "the set-up draws the unit's delay again";
    ASSERT_TRUE(get_map_action_structure(action, BAND_GLOBALS_FIELD_NAME, sizeof(stored), stored));
    int16_t count;
    memcpy(&count, stored + 2, sizeof(count));
    EXPECT_EQ(count, 1);
}

} // namespace
} // namespace vesk
