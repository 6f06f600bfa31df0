// platoon_action_procs_test.cpp: platoons choosing and running their states, squads registering and marching to their
// places, and the marching and scouting states: routes, interpolation, congregation, loops, attacks and allies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "band_field_fixture.h"
#include "map_actions/attack_ai.h"
#include "units/monster_commands.h"
#include "world/random.h"

namespace vesk {

// Both operators stand in vesk and not in the unnamed namespace below, so that gtest's templates,
// which look in the namespace of the argument's type, can find them for points and vectors of
// points.
[[maybe_unused]] static bool operator==(const world_point2d &a, const world_point2d &b)
{
    return a.x == b.x && a.y == b.y;
}
// Lets a failed comparison print the two points as coordinates.
[[maybe_unused]] static std::ostream &operator<<(std::ostream &out, const world_point2d &p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

namespace {

using test::draw_counter;
using test::field;
using test::FIELD_CELL;
using test::log_capture;
using test::order_listener;
using test::seed_whose_first_draw;
using test::soldier_kind;

// A mask built from two bit numbers. Orders are compared with it whole, so an extra flag on a
// march fails the test as surely as a missing one.
constexpr int16_t MARCH_FLAGS = int16_t(
    (1 << _command_movement_formation_bit) | (1 << _command_movement_final_facing_bit));

// These are action slots, not identifiers: parameters that refer to another action hold the
// identifier, which id_of gives.
struct platoon_parts {
    int16_t platoon, state, squad;
};

// No unit walks in these tests. A run of the platoon procedure issues orders that a listener
// records, and arrival is played by marking the squad's action successful, which is what the
// platoon waits for before its next leg.
class platoon_procs : public test::band_field_fixture {
protected:
    // One squad of team 0's units, laid out at the platoon's own centre (0, 0) facing 0, so its places are the targets.
    platoon_parts march(const content_map_action &state, std::vector<content_map_action_parameter> platoon_rows = {})
    {
        platoon_parts parts;
        // The squad comes first because the platoon's parameters hold its identifier.
        parts.squad = make_action(content_squad_action(ids0(), {0, 0}, 2));
        parts.state = make_action(state);
        parts.platoon = make_action(
            content_platoon_action({id_of(parts.squad)}, {0, 0}, 0, {}, std::move(platoon_rows)));
        // The platoon is made with an empty list of states and is given this one directly, so no
        // random draw is spent on choosing it.
        set_platoon_state(parts.platoon, parts.state);
        return parts;
    }
    // Runs the platoon once; its squad's last order's waypoint, (-1, -1) without one.
    static world_point2d run_once(const platoon_parts &parts)
    {
        // The listener is local, so only orders given during this run are heard. The first
        // movement order with waypoints decides, and (-1, -1) stands for none, which no route here
        // contains.
        order_listener heard;
        platoon_action_proc(parts.platoon);
        for (const test::heard_order &order : heard.orders) {
            if (order.verb == _command_movement && !order.waypoints.empty()) return order.waypoints.back();
        }
        return {-1, -1};
    }
    // Success of the squad's own action is the sign that it has reached its place; without it the
    // platoon keeps waiting and orders nothing.
    static void arrive(const platoon_parts &parts) { set_map_action_success(parts.squad); }
    // Replaces the stored value, so a test can put the state into a given phase without playing
    // the steps that lead there.
    static void write_substate(int16_t state, int32_t value)
    {
        set_unique_map_action_parameter(state, field("#sub"), _parameter_integer, 1, &value);
    }
};

// On its first run the platoon picks one of its states with a single draw, stores it as "#cst" and
// drops the "stat" list, so later runs cannot choose again. The state in turn receives its owner
// in "#own".
TEST_F(platoon_procs, a_platoon_draws_its_state_once_and_deactivates_without_one)
{
    ASSERT_TRUE(two_sides(2, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    const int16_t squad = make_action(content_squad_action(ids0(), {0, 0}, 2));
    std::vector<int16_t> states;
    for (int k = 0; k < 3; ++k) {
        const std::string name = "state " + std::to_string(k);
        states.push_back(id_of(make_action(content_platoon_movement_action(false, 1000, 2000, {{9000, 9000}},
            {content_text_parameter(field("name"), name.c_str())}))));
    }
    const int16_t platoon = make_action(content_platoon_action({id_of(squad)}, {0, 0}, 0, states));
    // Any draw will do, so the condition accepts the first seed. What matters is knowing the
    // value: the platoon draws the same number and takes it modulo 3, so 40000 would choose state
    // 1.
    uint16_t first;
    seed_whose_first_draw([](uint16_t) { return true; }, &first);
    {
        draw_counter draws;
        log_capture log;
        EXPECT_EQ(platoon_action_proc(platoon), 0u);
        EXPECT_EQ(draws.draws, 1);
        EXPECT_TRUE(log.contains("platoon state set to: state " + std::to_string(first % 3))) << log.text();
    }
    const std::vector<int16_t> chosen = {states[first % 3]};
    EXPECT_EQ(actions_of(platoon, "#cst"), chosen);
    EXPECT_FALSE(has(platoon, "stat", _parameter_action_identifier));
    EXPECT_EQ(actions_of(platoon, "#squ"), std::vector<int16_t>{id_of(squad)});
    EXPECT_EQ(actions_of(action_identifier_to_action_index(chosen[0]), "#own"), std::vector<int16_t>{id_of(platoon)});
    {
        draw_counter draws;
        EXPECT_EQ(platoon_action_proc(platoon), 0u);
        EXPECT_EQ(draws.draws, 0);
        EXPECT_EQ(actions_of(platoon, "#cst"), chosen);
    }
    // With the chosen state gone and the "stat" list already dropped there is nothing left to run,
    // so the platoon asks to be deactivated.
    delete_map_action(action_identifier_to_action_index(chosen[0]));
    log_capture log;
    EXPECT_EQ(platoon_action_proc(platoon), _map_action_proc_deactivate_flag);
    EXPECT_TRUE(log.contains("no state (deactivating)"));
}

// A squad's place is its offset from the platoon's centre, turned with the platoon and added to
// the destination. An offset of (1000, 0) with the facing unchanged gives (21000, 12000); with the
// platoon at 16384 and a final facing of 0 it becomes (0, -1000), giving (20000, 11000). At the
// centre the offset is zero, so turning changes nothing.
TEST_F(platoon_procs, squads_register_once_per_trigger_and_march_to_their_place_in_the_layout)
{
    ASSERT_TRUE(two_sides(3, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    const world_point2d origin = {5000, 5000}, destination = {20000, 12000};
    struct row {
        const char *what;
        world_point2d squad_center;
        angle platoon_facing, final_facing;
        int16_t squad_facing;
        world_point2d waypoint;
    };
    const row rows[] = {
        {"at the platoon's centre", origin, 0, 16384, 0, destination},
        {"offset, facing unchanged", {6000, 5000}, 8192, 8192, 0, {21000, 12000}},
        // The layout turns by the platoon's facing less the final one, clockwise as rotate_point2d turns.
        {"offset, the layout turned a quarter", {6000, 5000}, 16384, 0, 4096, {20000, 11000}},
    };
    for (const row &r : rows) {
        const int16_t squad = make_action(content_squad_action(ids0(), r.squad_center, 3,
            {content_short_parameter(field("faci"), _parameter_angle, {r.squad_facing})}));
        // The squad is named twice on purpose. The platoon registers and orders it twice, while
        // the squad records its owner only once.
        const int16_t platoon = make_action(
            content_platoon_action({id_of(squad), id_of(squad)}, origin, r.platoon_facing, {}));
        // Registers the squads, which the movement commands below go through.
        reset_platoon(platoon);
        EXPECT_EQ(actions_of(platoon, "#squ"), (std::vector<int16_t>{id_of(squad), id_of(squad)})) << r.what;
        EXPECT_EQ(actions_of(squad, "#owp"), std::vector<int16_t>{id_of(platoon)}) << r.what;
        order_listener heard;
        generate_platoon_movement_commands(platoon, &destination, r.final_facing);
        // An assert, since the next line reads the first order and must not run on an empty list.
        ASSERT_EQ(heard.orders.size(), 2u) << r.what;
        const test::heard_order &order = heard.orders[0];
        EXPECT_EQ(order.verb, _command_movement) << r.what;
        EXPECT_EQ(order.internal_identifier, id_of(squad)) << r.what;
        EXPECT_EQ(order.flags, MARCH_FLAGS) << r.what;
        EXPECT_EQ(order.units, ids0()) << r.what;
        ASSERT_EQ(order.waypoints.size(), 1u) << r.what;
        EXPECT_NEAR(order.waypoints[0].x, r.waypoint.x, 2) << r.what;
        EXPECT_NEAR(order.waypoints[0].y, r.waypoint.y, 2) << r.what;
        // Each row makes its own pair, and both are removed so that the next row starts without
        // them.
        delete_map_action(platoon);
        delete_map_action(squad);
    }
}

// A squad that cannot be ordered is marked successful at once. A platoon waits for its squads'
// success, so one with no living units would otherwise hold up the march for good.
TEST_F(platoon_procs, a_squad_without_living_units_or_its_layout_succeeds_without_an_order)
{
    ASSERT_TRUE(two_sides(2, {4 * FIELD_CELL, 4 * FIELD_CELL}, 0, {}));
    content_map_action no_formation = content_squad_action(ids0(), {0, 0}, 0);
    // The last parameter is the formation index, and taking it away gives a squad without a
    // layout.
    no_formation.parameters.pop_back();
    struct row {
        const char *what;
        content_map_action squad;
        const char *line;
    };
    const row rows[] = {
        {"all dead", content_squad_action({30000, 30001}, {0, 0}, 1), ""},
        {"no formation", no_formation, "no formation index"},
    };
    for (const row &r : rows) {
        const int16_t squad = make_action(r.squad);
        const world_point2d origin = {0, 0}, destination = {9000, 9000};
        order_listener heard;
        log_capture log;
        generate_squad_movement_commands(squad, &origin, &destination, 0, 0);
        EXPECT_TRUE(heard.orders.empty()) << r.what;
        EXPECT_TRUE(succeeded(squad)) << r.what;
        EXPECT_TRUE(log.contains(r.line)) << r.what;
    }
    log_capture log;
    const world_point2d origin = {0, 0};
    // NONE is no squad at all: the call must report that and return, as there is no action to mark
    // successful.
    generate_squad_movement_commands(NONE, &origin, &origin, 0, 0);
    EXPECT_TRUE(log.contains("isn't a squad action!"));
}

// Every leg takes two runs: the first orders the next point, the second finds the squad still
// marching and orders nothing. With "loop" the point after the last is the first again; without it
// the fourth run gives no order and takes the state away from the platoon.
TEST_F(platoon_procs, a_route_is_marched_point_by_point_once_the_squads_arrive_and_ends_unless_it_loops)
{
    const std::vector<world_point2d> route = {{3000, 3000}, {12000, 3000}, {12000, 12000}};
    struct row {
        bool loop;
        std::vector<world_point2d> targets;
    };
    const row rows[] = {
        {true, {route[0], route[1], route[2], route[0], route[1]}},
        {false, {route[0], route[1], route[2], {-1, -1}}},
    };
    for (const row &r : rows) {
        // The field is built anew for each row, so no action or order of the looping route reaches
        // the one that ends.
        ASSERT_TRUE(two_sides(3, {2000, 2000}, 0, {}));
        std::vector<content_map_action_parameter> rows_of_state;
        if (r.loop) rows_of_state.push_back(content_flag_parameter(field("loop")));
        platoon_parts parts = march(content_platoon_movement_action(false, 1000, 2000, route, rows_of_state));
        for (size_t k = 0; k < r.targets.size(); ++k) {
            EXPECT_EQ(run_once(parts), r.targets[k]) << r.loop << " leg " << k;
            EXPECT_EQ(run_once(parts), (world_point2d{-1, -1})) << r.loop << " still marching " << k;
            arrive(parts);
        }
        if (!r.loop) {
            EXPECT_TRUE(actions_of(parts.platoon, "#cst").empty());
            // After the last point the platoon has neither a current state nor a list to draw
            // from, so its next run asks for deactivation.
            EXPECT_EQ(platoon_action_proc(parts.platoon), _map_action_proc_deactivate_flag);
        }
    }
}

// A leg is cut into its length divided by the spacing, rounded down. From (2000, 2000) to (4048,
// 2000) that is 2048 / 1024 = 2, with a stop at 3024. The closing leg back from (4048, 4048) is
// about 2896 long, again 2 parts, with its stop at (3024, 3024). A spacing of 0 gives no stops
// between, so only the route's own points are ordered.
TEST_F(platoon_procs, interpolated_legs_step_by_their_spacing_and_a_spacing_of_zero_ends_each_leg_at_once)
{
    const std::vector<world_point2d> route = {{2000, 2000}, {4048, 2000}, {4048, 4048}};
    struct row {
        const char *what;
        std::vector<world_point2d> route;
        std::vector<content_map_action_parameter> rows;
        std::vector<world_point2d> targets;
    };
    const row rows[] = {
        {"a spacing of 1024 halves each leg", route,
            {content_long_parameter(field("spac"), _parameter_world_distance, {1024})},
            {{2000, 2000}, {3024, 2000}, {4048, 2000}, {4048, 3024}, {4048, 4048}}},
        {"a spacing of 0 targets each leg's start", route,
            {content_long_parameter(field("spac"), _parameter_world_distance, {0})},
            {{2000, 2000}, {4048, 2000}, {4048, 4048}, {-1, -1}}},
        {"a single point is not interpolated", {{5000, 5000}}, {}, {{5000, 5000}, {-1, -1}}},
        // Back on the first leg the leg's own count applies again: its middle point is not skipped.
        {"a loop closes on its first point and walks the first leg again", route,
            {content_long_parameter(field("spac"), _parameter_world_distance, {1024}),
                content_flag_parameter(field("loop"))},
            {{2000, 2000}, {3024, 2000}, {4048, 2000}, {4048, 3024}, {4048, 4048}, {3024, 3024}, {2000, 2000},
                {3024, 2000}}},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(two_sides(3, {2000, 2000}, 0, {}));
        std::vector<content_map_action_parameter> state_rows = r.rows;
        // Added to every row, the single point included, to show that it takes two points for the
        // flag to have an effect.
        state_rows.push_back(content_flag_parameter(field("ntrp")));
        platoon_parts parts = march(content_platoon_movement_action(false, 1000, 2000, r.route, state_rows));
        for (size_t k = 0; k < r.targets.size(); ++k) {
            EXPECT_EQ(run_once(parts), r.targets[k]) << r.what << " step " << k;
            arrive(parts);
        }
        // The index within a leg is kept only when there are legs to divide.
        EXPECT_EQ(has(parts.state, "#iwi", _parameter_integer), r.route.size() > 1) << r.what;
    }
}

// Congregating means marching first to the middle of the platoon's own units. With 30 points the
// centre is put in front and makes 31; a route of 31 is refused and stays as it was; with no route
// a list of one is made. The "cong" flag is taken away in all three cases, even after the refusal,
// so it is not tried again on the next run.
TEST_F(platoon_procs, congregating_puts_the_centre_in_front_of_a_route_that_has_room_and_is_used_once)
{
    struct row {
        int points;
        int after;
        const char *line;
    };
    for (row r : {row{30, 31, "Adding centerpoint as new starting waypoint"},
             row{31, 31, "Can't have more than 32 waypoints... add waypoint failed."},
             row{0, 1, "Creating new waypoint list for congregation"}}) {
        ASSERT_TRUE(two_sides(3, {2000, 2000}, 0, {}));
        std::vector<world_point2d> route;
        // The route starts well away from the units near (2000, 2000), so its first point cannot
        // be mistaken for their centre.
        for (int k = 0; k < r.points; ++k) route.push_back({world_distance(8000 + 100 * k), 8000});
        platoon_parts parts = march(
            content_platoon_movement_action(false, 1000, 2000, route, {content_flag_parameter(field("cong"))}));
        log_capture log;
        platoon_action_proc(parts.platoon);
        EXPECT_TRUE(log.contains(r.line)) << r.points << "\n" << log.text();
        EXPECT_FALSE(has(parts.state, "cong", _parameter_flag)) << r.points;
        map_action_parameter stored;
        ASSERT_TRUE(get_map_action_parameter(&stored, parts.state, 0, field("wayp"), _parameter_world_point2d));
        EXPECT_EQ(stored.count, r.after) << r.points;
        world_point2d first;
        get_indexed_world_point2d_parameter(parts.state, field("wayp"), &first, 0);
        world_point2d center;
        get_centerpoint_of_monster_indexes(int16_t(side0().size()), side0().data(), &center);
        // The first point is the centre exactly when the count has changed: true for 30 and 0
        // points, false for 31.
        EXPECT_EQ(first == center, r.after != r.points) << r.points;
    }
}

// The procedure still works out and stores the phase for a tag it does not know, but it acts on
// none: no orders, nothing in the attack buffer, only a log line.
TEST_F(platoon_procs, a_state_of_another_tag_keeps_its_substate_and_orders_nothing)
{
    ASSERT_TRUE(two_sides(3, {2000, 2000}, 0, {}));
    content_map_action other = content_platoon_movement_action(false, 1000, 2000, {{9000, 9000}});
    other.tag = make_tag("move");
    platoon_parts parts = march(other);
    // The state is run directly below and not through its platoon, so the phase and the owner it
    // reads are written by hand.
    write_substate(parts.state, 0);
    const int16_t owner = id_of(parts.platoon);
    set_unique_map_action_parameter(parts.state, field("#own"), _parameter_action_identifier, 1, &owner);
    // An ally's call makes the old substate attacking: kept, yet nobody is sent.
    set_unique_map_action_parameter(parts.platoon, field("#att"), _parameter_flag, 0, nullptr);
    // Emptied first, so that a use of 0 afterwards means this run added nothing.
    reset_attack_ai();
    order_listener heard;
    log_capture log;
    platoon_movement_action_proc(parts.state);
    EXPECT_TRUE(heard.orders.empty());
    EXPECT_EQ(attack_ai_buffer_used(), 0);
    EXPECT_EQ(integer_of(parts.state, "#sub"), 3);
    EXPECT_TRUE(log.contains("halt")) << log.text();
}

// The enemy stands inside the band but past the inner radius: only a draw, or an earlier attack, sends the platoon in.
TEST_F(platoon_procs, an_allys_attack_call_makes_the_next_run_attack_without_a_draw_and_is_used_up)
{
    // One enemy stands 20 cells from the platoon, and the spatial groups are built after the units
    // are placed, since the search for enemies works on those groups.
    ASSERT_TRUE(two_sides(3, {10 * FIELD_CELL, 30 * FIELD_CELL}, 1, {30 * FIELD_CELL, 30 * FIELD_CELL}));
    build_spatial_groups();
    const int16_t ally = make_action(content_platoon_action({}, {0, 0}, 0, {}));
    platoon_parts parts = march(content_platoon_movement_action(false, 3000, 14000,
                                    {{10 * FIELD_CELL, 30 * FIELD_CELL}}),
        {content_short_list_parameter(field("alli"), _parameter_action_identifier, {id_of(ally)})});
    // A first draw above 40000 is too high to send the platoon in, so the first run stays in phase
    // 0 after exactly one draw.
    seed_whose_first_draw([](uint16_t d) { return d > 40000; });
    reset_attack_ai();
    {
        draw_counter draws;
        platoon_action_proc(parts.platoon);
        EXPECT_EQ(draws.draws, 1);
        EXPECT_EQ(integer_of(parts.state, "#sub"), 0);
        EXPECT_EQ(attack_ai_buffer_used(), 0);
    }
    // This is the mark an attacking ally leaves on the platoon. With it the next run goes to phase
    // 3 without drawing, and the mark is removed so that it serves one run only.
    set_unique_map_action_parameter(parts.platoon, field("#att"), _parameter_flag, 0, nullptr);
    // A new counter, because the first one has already counted the draw of the earlier run.
    draw_counter draws;
    platoon_action_proc(parts.platoon);
    EXPECT_EQ(draws.draws, 0);
    EXPECT_EQ(integer_of(parts.state, "#sub"), 3);
    EXPECT_FALSE(has(parts.platoon, "#att", _parameter_flag));
    // One group record and three entries, as many as the platoon has units.
    EXPECT_EQ(attack_ai_buffer_used(), ATTACK_GROUP_RECORD_SIZE + 3 * ATTACK_GROUP_ENTRY_SIZE);
    // The call travels on: by attacking, the platoon marks its own ally in the same way.
    EXPECT_TRUE(has(ally, "#att", _parameter_flag));
}

// Friendly power 3 against 4 is a ratio of exactly 0.75: the draw can never pass it. The target faces the platoon,
// so its power is not halved.
TEST_F(platoon_procs, a_scouting_platoon_circles_a_scout_target_reorders_only_past_256_and_never_attacks_at_the_ratio)
{
    monster_definition friendly = soldier_kind(_monster_class_melee, 1);
    monster_definition target = soldier_kind(_monster_class_melee, 4);
    // This flag makes the lone enemy a target for scouting, so its group becomes the one to
    // circle.
    target.flags |= _monster_is_anti_missile_target_flag;
    ASSERT_TRUE(
        two_sides(3, {30 * FIELD_CELL, 30 * FIELD_CELL}, 1, {10 * FIELD_CELL, 30 * FIELD_CELL}, {friendly, target}));
    build_spatial_groups();
    // The asserts fix what the ratio rests on: full power 4, and a facing of 0 that looks along +x
    // from cell 10 to the platoon at cell 30.
    ASSERT_EQ(group_holding(side1()[0])->power, 4);
    ASSERT_EQ(group_holding(side1()[0])->facing, 0);
    platoon_parts parts = march(content_platoon_movement_action(true, 0, 20000, {{30 * FIELD_CELL, 30 * FIELD_CELL}}));
    for (uint32_t seed : {1u, 2u, 3u, 5u, 8u}) {
        set_random_seed(seed);
        world_point2d destination = run_once(parts);
        EXPECT_EQ(integer_of(parts.state, "#sub"), 1) << seed;
        // Only the first run has no earlier destination to compare with, so it alone gives an
        // order.
        if (seed == 1) {
            EXPECT_NE(destination, (world_point2d{-1, -1}));
            EXPECT_EQ(global_group_to_scout, group_holding(side1()[0]));
        } else {
            EXPECT_EQ(destination, (world_point2d{-1, -1})) << "the same destination again " << seed;
        }
    }
    world_point2d last;
    ASSERT_TRUE(get_indexed_world_point2d_parameter(parts.state, field("#lde"), &last, 0));
    // The last destination is moved by hand to either side of the limit. At 256 away the new one
    // counts as the same and no order goes out; at 257 the squad is sent again, to the point it
    // had before.
    const world_point2d nearby = {last.x + 256, last.y}, farther = {last.x + 257, last.y};
    set_unique_map_action_parameter(parts.state, field("#lde"), _parameter_world_point2d, 1, &nearby);
    EXPECT_EQ(run_once(parts), (world_point2d{-1, -1}));
    set_unique_map_action_parameter(parts.state, field("#lde"), _parameter_world_point2d, 1, &farther);
    EXPECT_EQ(run_once(parts), last);
}

} // namespace
} // namespace vesk
