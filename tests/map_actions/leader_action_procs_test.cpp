// leader_action_procs_test.cpp: "lead" and "foll" as they run: the leader's orders and beckons, the ends of a lead,
// the followers' retreat, their side of the anchor and their falling behind.

#include <gtest/gtest.h>

#include <cstring>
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
using test::points_row;
using test::soldier_kind;

class leaders : public test::small_band_fixture {
protected:
    // Team 0: the leader at (4000, 8000), then the led units at the points; team 1's units after them.
    ::testing::AssertionResult field(std::vector<world_point2d> led, std::vector<world_point2d> enemies = {})
    {
        std::vector<test::soldier_at> soldiers = {{0, 0, 4000, 8000}};
        for (const world_point2d &p : led) soldiers.push_back({0, 0, p.x, p.y});
        for (const world_point2d &p : enemies) soldiers.push_back({0, 1, p.x, p.y});
        return start_field({soldier_kind(_monster_class_melee)}, soldiers);
    }
    int16_t leader() const { return slots[0]; }
    // The led units directly follow the leader in slots, so the range starts at 1. The count must
    // not exceed the number of led units given to field.
    std::vector<int16_t> led(size_t count) const { return {slots.begin() + 1, slots.begin() + 1 + long(count)}; }
    std::vector<test::heard_order> orders_of(int16_t slot) const
    {
        std::vector<test::heard_order> of;
        // Only orders given to this unit alone are collected. An order to a group that includes it
        // is left out.
        for (const test::heard_order &order : order_listener::orders)
            if (order.units.size() == 1 && order.units[0] == identifier_of(slot)) of.push_back(order);
        return of;
    }
    // Sets the action's flag by hand, in place of the leader really finishing its walk, so a test
    // can choose which runs find the movement done.
    static void set_succeeded(int16_t action, bool on)
    {
        map_action *record = get_map_action(action);
        if (on) {
            record->flags |= _map_action_succeeded_flag;
        } else {
            // The cast comes before the complement so that the mask has the full 32 bits and
            // clears this one flag only.
            record->flags &= ~uint32_t(_map_action_succeeded_flag);
        }
    }
};

TEST_F(leaders, a_band_between_its_ranges_keeps_the_leader_walking_then_it_waits_and_beckons_at_most_bect_times)
{
    // The led units are about 1500 and 1600 from the leader, between the minimum of 1000 and the
    // maximum of 3000, so the band neither stops the lead nor lags too far.
    ASSERT_TRUE(field({{2500, 8000}, {2400, 8200}}));
    const int16_t beckoned = watcher();
    order_listener heard;
    const int16_t action = make_action(content_lead_action(identifiers(led(2)), identifier_of(leader()), 1000, 2000,
        3000, 0, {points_row("wayp", {{20000, 8000}}), integer_row("bect", {2}), list_row("beck", {beckoned})}));

    game_.game_time = 0;
    EXPECT_EQ(lead_action_proc(action), 0u);
    ASSERT_EQ(orders_of(leader()).size(), 1u);
    const test::heard_order walk = orders_of(leader())[0];
    EXPECT_EQ(walk.verb, _command_movement);
    // The order carries the lead action's own identifier, which ties the movement to the action
    // that asked for it.
    EXPECT_EQ(walk.internal_identifier, get_map_action_identifier(action));
    ASSERT_EQ(walk.waypoints.size(), 1u);
    // desired range from the nearest led unit towards the route point
    EXPECT_EQ(walk.waypoints[0].x, 2500 + 2000);
    EXPECT_EQ(walk.waypoints[0].y, 8000);
    EXPECT_FALSE(watched(beckoned));

    // The leader arrives: from now on every run finds the action succeeded, as the leader stands still.
    std::vector<int32_t> beckon_times;
    // Twenty runs, 32 ticks apart, up to 640. That leaves ample time for a third beckon, so its
    // absence comes from the limit of 2.
    for (int32_t time = 32; time <= 32 * 20; time += 32) {
        game_.game_time = time;
        set_succeeded(action, true);
        // The listener gathers orders across runs, so it is emptied first and the check below sees
        // this run alone.
        heard.orders.clear();
        EXPECT_EQ(lead_action_proc(action), 0u) << time;
        EXPECT_TRUE(orders_of(leader()).empty()) << "a waiting leader is not ordered, at " << time;
        // The test counts on watched reporting only an activation since the last look. Otherwise
        // every time after the first beckon would be listed.
        if (watched(beckoned)) beckon_times.push_back(time);
    }
    // 120 ticks apart: the first run past 0 and the first past 32 + 120.
    EXPECT_EQ(beckon_times, (std::vector<int32_t>{32, 160}));
}

TEST_F(leaders, a_target_object_carried_by_the_leaders_team_succeeds_by_another_team_is_followed_by_nobody_is_gone)
{
    struct row {
        const char *carried_by;
        uint32_t result;
        bool succeeded, gone;
    };
    // The result depends on who holds the object: a friend ends the lead with success, an enemy
    // keeps it going, and a hidden object with no carrier counts as gone.
    const row rows[] = {
        {"a friend", _map_action_proc_deactivate_flag, true, false},
        {"an enemy", 0, false, false},
        {"nobody", _map_action_proc_deactivate_flag, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.carried_by);
        // The slots are 0 for the leader, 1 for the led unit, 2 for the friend who may carry, 3
        // for the enemy who may carry, and 4 for the enemy whose body is the object.
        ASSERT_TRUE(field({{2500, 8000}, {9000, 9000}}, {{12000, 12000}, {20000, 3000}}));
        // The carried thing is the last enemy's body, hidden as carried objects are.
        const int16_t thing = unit(slots[4])->object_index;
        body_of(slots[4])->flags |= _object_is_invisible_flag;
        if (strcmp(r.carried_by, "a friend") == 0) unit(slots[2])->carrying_object_index = thing;
        if (strcmp(r.carried_by, "an enemy") == 0) unit(slots[3])->carrying_object_index = thing;
        const int16_t succeeded = watcher(), gone = watcher();
        order_listener heard;
        const int16_t action = make_action(
            content_lead_action({identifier_of(slots[1])}, identifier_of(leader()), 1000, 2000, 3000, 2,
                {content_short_parameter(test::name_of("obje"), _parameter_object_identifier,
                     {get_object_data(thing)->identifier}),
                    list_row("succ", {succeeded}), list_row("gone", {gone})}));
        EXPECT_EQ(lead_action_proc(action), r.result);
        EXPECT_EQ(watched(succeeded), r.succeeded);
        EXPECT_EQ(watched(gone), r.gone);
        // Only the enemy row goes on, and there the leader must also be sent after the object.
        if (r.result == 0) {
            EXPECT_EQ(orders_of(leader()).size(), 1u);
        }
    }
}

TEST_F(leaders, a_route_of_sixteen_points_is_refused_naming_sixteen_and_fifteen_are_led)
{
    // The two lengths sit on either side of the limit: 15 points are led and 16 are refused.
    for (int32_t points : {15, 16}) {
        SCOPED_TRACE(points);
        ASSERT_TRUE(field({{2500, 8000}}));
        std::vector<world_point2d> route;
        for (int32_t k = 0; k < points; ++k) route.push_back({20000, 1000 + 1000 * k});
        log_capture log;
        order_listener heard;
        const int16_t action = make_action(content_lead_action({identifier_of(slots[1])}, identifier_of(leader()), 1000,
            2000, 3000, 0, {points_row("wayp", route)}));
        const uint32_t result = lead_action_proc(action);
        if (points == 16) {
            EXPECT_EQ(result, _map_action_proc_deactivate_flag);
            EXPECT_TRUE(log.contains("Can't have more than 16 waypoints")) << log.text();
            // The refusal comes before any order, so the leader does not set off on part of the
            // route.
            EXPECT_TRUE(heard.orders.empty());
        } else {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(orders_of(leader()).size(), 1u);
        }
    }
}

TEST_F(leaders, the_first_missing_or_disordered_setting_ends_the_lead_with_its_line)
{
    struct row {
        const char *missing;
        world_distance minimum, desired, maximum;
        const char *line;
    };
    // The first three rows take one setting out and keep the ranges in order. The last takes
    // nothing out but has a minimum of 2500 above the desired 2000.
    const row rows[] = {
        {"mira", 1000, 2000, 3000, "missing or invalid minimum range"},
        {"mara", 1000, 2000, 3000, "missing or invalid maximum range"},
        {"type", 1000, 2000, 3000, "missing target type"},
        {"", 2500, 2000, 3000, "min range must be <= desired range <= max range"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        ASSERT_TRUE(field({{2500, 8000}}));
        content_map_action lead = content_lead_action({identifier_of(slots[1])}, identifier_of(leader()), r.minimum,
            r.desired, r.maximum, 0, {points_row("wayp", {{20000, 8000}})});
        std::erase_if(lead.parameters, [&](const content_map_action_parameter &p) {
            // An empty name makes the first test false, so the last row keeps all its parameters.
            return *r.missing && p.field_name == test::name_of(r.missing);
        });
        log_capture log;
        order_listener heard;
        EXPECT_EQ(lead_action_proc(make_action(lead)), _map_action_proc_deactivate_flag);
        EXPECT_TRUE(log.contains(r.line)) << log.text();
        // The settings are checked before the leader is told to move, so a refused lead leaves the
        // units alone.
        EXPECT_TRUE(heard.orders.empty());
    }
}

TEST_F(leaders, each_end_of_a_lead_activates_its_own_list_and_deactivates)
{
    struct row {
        const char *end;
        const char *list; // activated, or "" for none
    };
    const row rows[] = {
        {"the leader dies", "died"},
        {"the target unit dies", "gone"},
        {"the leader reaches the target", "succ"},
        {"the led band dies", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.end);
        // The leader, one led unit, and an enemy far off as the target unit.
        ASSERT_TRUE(field({{2500, 8000}}, {{30000, 30000}}));
        const int16_t died = watcher(), gone = watcher(), succeeded = watcher();
        // The target type is 1 here and goes with a unit in "mons". The route tests use 0 with
        // "wayp", and the carried object uses 2 with "obje".
        const int16_t action = make_action(content_lead_action({identifier_of(slots[1])}, identifier_of(leader()), 1000,
            2000, 3000, 1,
            {content_short_parameter(test::name_of("mons"), _parameter_monster_identifier, {identifier_of(slots[2])}),
                list_row("died", {died}), list_row("gone", {gone}), list_row("succ", {succeeded})}));
        if (strcmp(r.list, "died") == 0) kill(leader());
        if (strcmp(r.list, "gone") == 0) kill(slots[2]);
        // The leader is put 500 short of the target, which counts as having reached it; the two
        // need not share a position.
        if (strcmp(r.list, "succ") == 0) move_to(leader(), 30000 - 500, 30000);
        if (!*r.list) kill(slots[1]);
        EXPECT_EQ(lead_action_proc(action), _map_action_proc_deactivate_flag);
        // All three watchers are checked in each row, so an end that set off a second list would
        // fail. The death of the led band sets off none, yet the lead still deactivates.
        EXPECT_EQ(watched(died), strcmp(r.list, "died") == 0);
        EXPECT_EQ(watched(gone), strcmp(r.list, "gone") == 0);
        EXPECT_EQ(watched(succeeded), strcmp(r.list, "succ") == 0);
    }
}

TEST_F(leaders, a_stored_route_index_outside_the_route_starts_the_route_again)
{
    ASSERT_TRUE(field({{2500, 8000}}));
    order_listener heard;
    // The "#way" value is the action's own stored place in the route, supplied here in advance.
    // Index 7 lies outside a route of two points.
    const int16_t action = make_action(content_lead_action({identifier_of(slots[1])}, identifier_of(leader()), 1000,
        2000, 3000, 0, {points_row("wayp", {{20000, 8000}, {20000, 20000}}), integer_row("#way", {7})}));
    EXPECT_EQ(lead_action_proc(action), 0u);
    ASSERT_EQ(orders_of(leader()).size(), 1u);
    // The led unit and the first point share y 8000, so a walk towards that point keeps y
    // unchanged. Heading for the second point at y 20000 would raise it.
    EXPECT_EQ(orders_of(leader())[0].waypoints[0].y, 8000) << "towards the first point";
}

TEST_F(leaders, an_enemy_near_the_destination_makes_the_leader_flee_and_yell_once_per_schedule)
{
    // Without the enemy the leader would be sent to x 4500, as in the first test. The enemy at
    // 4600 is only 100 from there.
    ASSERT_TRUE(field({{2500, 8000}}, {{4600, 8000}}));
    const int16_t yelled = watcher();
    order_listener heard;
    const int16_t action = make_action(content_lead_action({identifier_of(slots[1])}, identifier_of(leader()), 1000,
        2000, 3000, 0, {points_row("wayp", {{20000, 8000}}), list_row("flee", {yelled})}));
    // The time has to be past 0 for the first yell, just as for the first beckon.
    game_.game_time = 32;
    EXPECT_EQ(lead_action_proc(action), 0u);
    ASSERT_EQ(orders_of(leader()).size(), 1u);
    // fleeing radius 1024 from the band's centre, away from the enemy
    EXPECT_EQ(orders_of(leader())[0].waypoints[0].x, 2500 - 1024);
    EXPECT_TRUE(watched(yelled));
    game_.game_time = 64;
    EXPECT_EQ(lead_action_proc(action), 0u);
    // The yell at 32 puts the next one past 152, so the run at 64 must stay silent.
    EXPECT_FALSE(watched(yelled)) << "the next yell waits 120 ticks";
}

// ---- follow

class followers : public test::small_band_fixture {
protected:
    // Team 0's followers at the points, then team 0's anchor units, then team 1's.
    ::testing::AssertionResult field(std::vector<world_point2d> following, std::vector<world_point2d> anchors,
        std::vector<world_point2d> enemies = {})
    {
        std::vector<test::soldier_at> soldiers;
        for (const world_point2d &p : following) soldiers.push_back({0, 0, p.x, p.y});
        for (const world_point2d &p : anchors) soldiers.push_back({0, 0, p.x, p.y});
        for (const world_point2d &p : enemies) soldiers.push_back({0, 1, p.x, p.y});
        // Kept because slots also holds the anchors and enemies; following() needs to know where
        // the followers end.
        follower_count = following.size();
        return start_field({soldier_kind(_monster_class_melee)}, soldiers);
    }
    std::vector<int16_t> following() const { return {slots.begin(), slots.begin() + long(follower_count)}; }
    size_t follower_count = 0;
};

TEST_F(followers, followers_with_no_friendly_group_in_sight_retreat_and_report_abandonment_once)
{
    // No anchor is placed, so apart from the followers themselves there is only an enemy, 3000
    // east of the first one.
    ASSERT_TRUE(field({{8000, 8000}, {8200, 8000}}, {}, {{11000, 8000}}));
    const int16_t abandoned = watcher();
    order_listener heard;
    const int16_t action = make_action(
        content_follow_action(identifiers(following()), {list_row("acab", {abandoned})}));
    std::vector<bool> reported;
    for (int run = 0; run < 3; ++run) {
        start_pass();
        heard.orders.clear();
        EXPECT_EQ(follow_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        EXPECT_EQ(heard.orders[0].verb, _command_general);
        // The retreat goes out under -2, not under the action's identifier as a lead's walk does,
        // and as one order to the whole group.
        EXPECT_EQ(heard.orders[0].internal_identifier, -2);
        EXPECT_EQ(heard.orders[0].units, identifiers(following()));
        reported.push_back(watched(abandoned));
    }
    // The retreat is ordered again on each run, but the "acab" list is activated only on the
    // first. Being abandoned is reported when it begins, not for as long as it lasts.
    EXPECT_EQ(reported, (std::vector<bool>{true, false, false}));
}

TEST_F(followers, the_followers_keep_away_from_the_enemy_unless_blinkered)
{
    // The anchor east of the followers, the enemy west of them: sighted followers go to the anchor's far side.
    for (bool blinkered : {false, true}) {
        SCOPED_TRACE(blinkered);
        // All three stand on y 8000, so the choice of side shows in x alone and the ordered y must
        // stay 8000.
        ASSERT_TRUE(field({{8000, 8000}}, {{12000, 8000}}, {{4000, 8000}}));
        order_listener heard;
        std::vector<content_map_action_parameter> rows = {distance_row("radi", 20000)};
        // The flag works by being present, so the sighted case leaves the row out altogether.
        if (blinkered) rows.push_back(flag_row("blnk"));
        const int16_t action = make_action(content_follow_action(identifiers(following()), rows));
        start_pass();
        EXPECT_EQ(follow_action_proc(action), 0u);
        ASSERT_EQ(heard.orders.size(), 1u);
        ASSERT_EQ(heard.orders[0].waypoints.size(), 1u);
        const world_point2d to = heard.orders[0].waypoints[0];
        // the anchor is a supergroup of one unit: its radius and the follow radius 256 from its centre
        if (blinkered) {
            EXPECT_LT(to.x, 12000) << "on the side the followers stand on";
        } else {
            EXPECT_GT(to.x, 12000) << "away from the enemy";
        }
        EXPECT_EQ(to.y, 8000);
        EXPECT_EQ(heard.orders[0].flags, band::FINAL_FACING);
    }
}

TEST_F(followers, falling_behind_starts_past_2560_and_ends_only_below_1536)
{
    // One follower east of its followed unit; it is moved along the same ray, so the ordered point stays put.
    ASSERT_TRUE(field({{9000, 8000}}, {{8000, 8000}}));
    const int16_t behind = watcher();
    order_listener heard;
    const int16_t action = make_action(content_follow_action(identifiers(following()),
        {content_short_list_parameter(test::name_of("obje"), _parameter_monster_identifier, {identifier_of(slots[1])}),
            list_row("acfa", {behind})}));
    start_pass();
    EXPECT_EQ(follow_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 1u);
    const world_point2d ordered = heard.orders[0].waypoints[0];
    // The follower stands east of the followed unit, so its place is 256 east of it, at 8256. The
    // distances below are measured from this point, not from the followed unit.
    EXPECT_EQ(ordered.x, 8000 + 256);

    struct step {
        world_distance away;
        bool reported;
    };
    // Still behind at 2000 and 1600: going out to 2600 again is no new report; only below 1536 does it end.
    const step steps[] = {{2000, false}, {2600, true}, {2000, false}, {2600, false}, {1600, false}, {2600, false},
        {1500, false}, {2600, true}};
    for (const step &s : steps) {
        SCOPED_TRACE(s.away);
        // Moving along x keeps the direction from the followed unit the same. A step to the side
        // would shift the ordered point and with it the measured distance.
        move_to(slots[0], ordered.x + s.away, 8000);
        start_pass();
        EXPECT_EQ(follow_action_proc(action), 0u);
        EXPECT_EQ(watched(behind), s.reported);
    }
}

TEST_F(followers, an_enemy_standing_on_the_followers_centre_adds_no_direction_and_divides_by_nothing)
{
    // The enemy and the lone follower share a position, so the vector between them has length zero
    // and cannot be scaled to a direction. The followers must still get an ordinary movement
    // order.
    ASSERT_TRUE(field({{8000, 8000}}, {{12000, 8000}}, {{8000, 8000}}));
    order_listener heard;
    const int16_t action = make_action(content_follow_action(identifiers(following())));
    start_pass();
    EXPECT_EQ(follow_action_proc(action), 0u);
    ASSERT_EQ(heard.orders.size(), 1u);
    EXPECT_EQ(heard.orders[0].verb, _command_movement);
}

TEST_F(followers, the_end_of_either_side_deactivates_with_its_list)
{
    for (bool followers_die : {true, false}) {
        SCOPED_TRACE(followers_die);
        ASSERT_TRUE(field({{9000, 8000}}, {{8000, 8000}}));
        const int16_t eliminated = watcher(), lost = watcher();
        const int16_t action = make_action(content_follow_action(identifiers(following()),
            {content_short_list_parameter(test::name_of("obje"), _parameter_monster_identifier,
                 {identifier_of(slots[1])}),
                list_row("erel", {eliminated}), list_row("edel", {lost})}));
        // One side dies per pass. The followers' end belongs to "erel" and the followed unit's end
        // to "edel", and the checks require that the other list stays quiet.
        kill(followers_die ? slots[0] : slots[1]);
        start_pass();
        EXPECT_EQ(follow_action_proc(action), _map_action_proc_deactivate_flag);
        EXPECT_EQ(watched(eliminated), followers_die);
        EXPECT_EQ(watched(lost), !followers_die);
    }
}

} // namespace
} // namespace vesk
