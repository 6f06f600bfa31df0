// observer_action_proc_test.cpp: the scripted camera: taking and giving back control, the flight's step count,
// its per-tick steps and yaw, shaking, and the same results in a replay with the viewer's camera untouched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "content/observer_writer.h"
#include "foundation/game_preferences.h"
#include "map_actions/presentation_action_procs.h"
#include "shell/observer.h"
#include "spatial_field_fixture.h"
#include "world/angles.h"
#include "world/objects.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

// World units along one map cell: 32 cells are 16384 units, the middle of a map 32768 wide.
constexpr world_distance CELL = 512;
// The procedure is called directly here and not through trigger_map_action, so the expected result
// is the succeeded bit without the executed one.
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;

content_map_action_parameter mode(int32_t value)
{
    return content_long_parameter(make_tag("mode"), _parameter_integer, {value});
}
content_map_action_parameter destination(world_distance x, world_distance y)
{
    return content_point2d_parameter(make_tag("dest"), {{x, y}});
}
// A full circle is 65536, so the narrowing keeps the heading: 49152 goes in as -16384, the same
// direction in 16 bits.
content_map_action_parameter facing(int32_t value)
{
    return content_short_parameter(make_tag("faci"), _parameter_angle, {int16_t(value)});
}

// Tests start an action by calling the procedure, then drive the flight by calling the camera hook
// themselves, one call a tick. What the flight will do is read from the observer action globals,
// and what it did from the observer's location.
class camera_tests : public test::spatial_field_fixture {
protected:
    void SetUp() override
    {
        spatial_field_fixture::SetUp();
        initialize_real_world();
        // Static, so the observer is initialized once for the whole run of the program and not
        // again for each test; what belongs to a map is set up in start().
        static bool started = false;
        if (!started) initialize_observer();
        started = true;
        // Each step lands at once, so the camera's location reads back what the flight set.
        game_preferences.flags &= ~uint32_t(_game_pref_motion_interpolation_flag);
    }
    void TearDown() override
    {
        // Control flags outlive a test that ends in mid-flight, so they are cleared first. The
        // observer's map data is disposed of only if start() got as far as making it, and before
        // the field goes.
        set_camera_control_flags(0);
        if (observer_started) dispose_observer_from_old_map();
        spatial_field_fixture::TearDown();
    }
    // Two soldiers in the middle of the 64-cell map; the camera still at (8, 8) cells facing 0.
    void start()
    {
        const std::vector<soldier_at> soldiers = {{0, 0, 32 * CELL, 32 * CELL}, {0, 0, 34 * CELL, 32 * CELL}};
        ASSERT_TRUE(start_field({soldier_kind(_monster_class_melee)}, soldiers, GAMEPLAY_VERSION_180,
            {make_observer_physics_constants_tag(make_tag("obpc"), "camera",
                *get_default_observer_physics_constants())}));
        ASSERT_TRUE(initialize_observer_for_new_map(make_tag("obpc")));
        // Set only after both asserts have passed: a failed one leaves start() early, and TearDown
        // then skips the disposal.
        observer_started = true;
        get_map_action_engine_state()->debug = true;
        // A local game is the normal case; in a replay the procedure leaves the control flags and
        // the flight alone, which would defeat the other tests.
        game_.type = _game_type_local;
        place_camera(8 * CELL, 8 * CELL, 0);
        set_camera_control_flags(0);
    }
    // Puts the camera there at once, without a flight, so a test knows the exact distance and turn
    // the next action has to cover.
    static void place_camera(world_distance x, world_distance y, angle yaw)
    {
        observer_location location = {{x, y}, yaw, 0};
        set_actual_observer_location_and_zoom(&location, 0, false);
    }
    static observer_location camera()
    {
        observer_location location;
        get_observer_location(&location);
        return location;
    }
    // Takes just the given parameters and adds no defaults, which lets the failure rows leave out
    // a mode, destination or facing.
    int16_t obmo(std::vector<content_map_action_parameter> rows)
    {
        content_map_action made;
        made.tag = make_tag("obmo");
        made.parameters = std::move(rows);
        return make_action(made);
    }
    // Game ticks of the camera hook until the player has the camera back, at most limit.
    static int ticks_until_given_back(int limit)
    {
        int ticks = 0;
        // The limit ends the loop for a flight that keeps the camera, as "drco" does; its flag
        // would otherwise hold the loop forever.
        while (get_camera_control_flags() & _camera_controlled_by_map_actions_flag && ticks < limit) {
            handle_map_action_camera_control();
            ++ticks;
        }
        return ticks;
    }

    bool observer_started = false;
};

// Each mode replaces the control flags, whatever the row before left: 0 shuts the user out, -1
// clears them, 2 hands over to object tracking and 33 to the map actions.
TEST_F(camera_tests, modes_set_the_control_flags)
{
    start();
    struct row {
        int32_t mode;
        int16_t flags;
    } rows[] = {{0, _camera_uncontrollable_by_user_flag}, {-1, 0}, {2, _camera_controlled_by_object_tracking_flag},
        {33, _camera_controlled_by_map_actions_flag}};
    for (const row &r : rows) {
        // A copy and not the pointer, as the procedure writes to the same globals and the
        // comparison would otherwise be with itself.
        const observer_action_globals_data before = *get_observer_action_globals();
        EXPECT_EQ(observer_movement_action_proc(obmo({mode(r.mode), destination(9 * CELL, 9 * CELL), facing(0)})),
            SUCCEEDED)
            << r.mode;
        EXPECT_EQ(get_camera_control_flags(), r.flags) << r.mode;
        if (r.mode != 33) {
            EXPECT_EQ(get_observer_action_globals()->current_interpolant, before.current_interpolant) << r.mode;
        }
    }
}

// The count is the larger need of distance and turn, and at least 1. At the usual 32 a step, 320 /
// 32 = 10, and "line" 64 makes it 5. The far row works in eighths: 20000 / 8 = 2500, and 2500 / 4
// = 625. A quarter turn is 16384 / 512 = 32, or with "angu" 16, 16384 / (16 * 64) = 16. A time of
// 1.0 is too short for 625 steps and leaves one jump, while 10.0 is ample for 10 steps and changes
// nothing.
TEST_F(camera_tests, step_counts_follow_distance_turn_and_time)
{
    start();
    struct row {
        const char *name;
        world_distance dx;
        int32_t final_facing;
        std::vector<content_map_action_parameter> extra;
        int16_t count;
    } rows[] = {
        {"20,000 away: eighths, step 4", 20000, 0, {}, 625},
        {"320 away at 32", 320, 0, {}, 10},
        {"320 away at 64", 320, 0, {content_long_parameter(make_tag("line"), _parameter_world_distance, {64})}, 5},
        {"standing still", 0, 0, {}, 1},
        {"a quarter turn at 512", 0, 16384, {}, 32},
        {"a quarter turn at 16 x 64", 0, 16384, {content_long_parameter(make_tag("angu"), _parameter_integer, {16})},
            16},
        {"a short time jumps", 20000, 0, {content_long_parameter(make_tag("time"), _parameter_fixed, {FIXED_ONE})}, 1},
        {"a long time keeps the count", 320, 0,
            {content_long_parameter(make_tag("time"), _parameter_fixed, {10 * FIXED_ONE})}, 10},
    };
    for (const row &r : rows) {
        // Back to the start for each row, so dx is the distance flown and final_facing the turn.
        place_camera(4 * CELL, 8 * CELL, 0);
        std::vector<content_map_action_parameter> parameters = {mode(1), destination(4 * CELL + r.dx, 8 * CELL),
            facing(r.final_facing)};
        parameters.insert(parameters.end(), r.extra.begin(), r.extra.end());
        EXPECT_EQ(observer_movement_action_proc(obmo(parameters)), SUCCEEDED) << r.name;
        EXPECT_EQ(get_observer_action_globals()->interpolant_count, r.count) << r.name;
        // Starting an action only plans the flight; no step is taken until the camera hook runs.
        EXPECT_EQ(get_observer_action_globals()->current_interpolant, 0) << r.name;
    }
}

// The way is 320 by 160, about 357.8 units, and 357.8 / 32 gives 11 steps; the turn of 4096 / 512
// = 8 asks for fewer. Steps 0 to 11 are both flown, which makes 12 ticks.
TEST_F(camera_tests, a_flight_takes_count_plus_one_ticks_and_ends_where_it_was_sent)
{
    start();
    struct row {
        bool keep;
        int16_t flags_after;
    } rows[] = {{false, 0}, {true, _camera_controlled_by_map_actions_flag}};
    for (const row &r : rows) {
        place_camera(8 * CELL, 8 * CELL, 0);
        std::vector<content_map_action_parameter> parameters = {mode(1), destination(8 * CELL + 320, 8 * CELL + 160),
            facing(4096)};
        // With "drco" the map actions keep the camera after arrival, so the control flag is still
        // set however many ticks follow.
        if (r.keep) parameters.push_back(content_flag_parameter(make_tag("drco")));
        ASSERT_EQ(observer_movement_action_proc(obmo(parameters)), SUCCEEDED);
        ASSERT_EQ(get_observer_action_globals()->interpolant_count, 11);
        handle_map_action_camera_control();
        EXPECT_EQ(camera().position.x, 8 * CELL) << "the first step is at t = 0";
        // The 1 is the tick already run above for step 0.
        const int ticks = 1 + ticks_until_given_back(50);
        if (!r.keep) {
            EXPECT_EQ(ticks, 12);
        }
        // Further ticks after arrival must neither move a kept camera past its destination nor
        // give it back.
        for (int k = 0; k < 20 && r.keep; ++k) handle_map_action_camera_control();
        EXPECT_EQ(get_camera_control_flags(), r.flags_after);
        EXPECT_NEAR(camera().position.x, 8 * CELL + 320, 1);
        EXPECT_NEAR(camera().position.y, 8 * CELL + 160, 1);
        EXPECT_NEAR(camera().yaw, 4096, 2);
    }
}

// The destination is the camera's own place, so the turn alone sets the count. From 0 to 49152 the
// short way is backwards by 16384, and half of that is -8192, or 57344. From 60000 to 4000 it
// crosses zero: the turn is 9536, half is 4768, and 60000 + 4768 = 64768. A half turn has no
// shorter side, and the yaw stays at its start.
TEST_F(camera_tests, half_a_turn_keeps_the_yaw_and_a_quarter_turns_the_shorter_way)
{
    start();
    struct row {
        angle from, to;
        int32_t halfway;
    } rows[] = {{0, 32768, 0}, {16384, 49152, 16384}, {0, 16384, 8192}, {0, 49152, 57344}, {60000, 4000, 64768}};
    for (const row &r : rows) {
        place_camera(8 * CELL, 8 * CELL, r.from);
        ASSERT_EQ(observer_movement_action_proc(obmo({mode(1), destination(8 * CELL, 8 * CELL), facing(r.to)})),
            SUCCEEDED);
        const int16_t count = get_observer_action_globals()->interpolant_count;
        // The bound is inclusive because the first tick is step 0: for 32 steps, 17 ticks bring
        // the camera to step 16, the halfway point.
        for (int16_t k = 0; k <= count / 2; ++k) handle_map_action_camera_control();
        // The difference is taken around the circle, and 600 leaves room for a little more than
        // one step of 512.
        EXPECT_LT(angular_difference(camera().yaw, r.halfway), 600) << r.from << " to " << r.to;
    }
}

// Every row runs as a local game and as a replay and must return the same result, log line and
// shaking in both. Only the viewer's control flags and flight data differ: the replay leaves them
// as they were. A single subject needs no destination or facing, because the unit supplies them.
TEST_F(camera_tests, failures_give_the_camera_back_and_a_replay_reaches_the_same_results)
{
    start();
    const content_map_action_parameter two = content_short_list_parameter(make_tag("subj"),
        _parameter_monster_identifier, identifiers(slots));
    const content_map_action_parameter one = content_short_list_parameter(make_tag("subj"),
        _parameter_monster_identifier, identifiers({slots[0]}));
    struct row {
        const char *name;
        std::vector<content_map_action_parameter> rows;
        uint32_t result;
        const char *line;
    } rows[] = {
        {"no mode", {destination(CELL, CELL), facing(0)}, 0, "missing camera mode"},
        {"no destination", {mode(1), facing(0)}, 0, "missing destination"},
        {"no facing", {mode(1), destination(CELL, CELL)}, 0, "missing facing"},
        {"two subjects", {mode(1), two}, 0, "only works with 1 monster in subject list"},
        {"one subject", {mode(1), one}, SUCCEEDED, nullptr},
        {"locked out and shaken", {mode(0), content_flag_parameter(make_tag("shak"))}, SUCCEEDED, "shaking camera"},
    };
    for (const row &r : rows) {
        for (int16_t type : {_game_type_local, _game_type_replay}) {
            game_.type = type;
            // Starting from object tracking makes both outcomes visible: a local failure clears
            // the flag, and a replay keeps it.
            set_camera_control_flags(_camera_controlled_by_object_tracking_flag);
            // Cleared before each run, so a shake seen below comes from this action and not from
            // an earlier pass.
            get_observer()->flags &= ~uint32_t(_observer_shaking_flag);
            const observer_action_globals_data before = *get_observer_action_globals();
            test::log_capture log;
            EXPECT_EQ(observer_movement_action_proc(obmo(r.rows)), r.result) << r.name << " type " << type;
            if (r.line) {
                EXPECT_NE(log.text().find(r.line), std::string::npos) << r.name << " type " << type;
            }
            const bool shaken = get_observer()->flags & _observer_shaking_flag;
            EXPECT_EQ(shaken, r.line && std::string(r.line) == "shaking camera") << r.name;
            if (type == _game_type_replay) {
                EXPECT_EQ(get_camera_control_flags(), _camera_controlled_by_object_tracking_flag) << r.name;
                // The whole structure is compared, so a replay that wrote into any part of the
                // flight would be noticed.
                EXPECT_EQ(memcmp(&before, get_observer_action_globals(), sizeof(before)), 0) << r.name;
            } else if (r.result == 0) {
                EXPECT_EQ(get_camera_control_flags(), 0) << r.name;
            }
        }
    }
}

// The camera stands 24 cells from the unit at the same y. The nearest point of a circle of radius
// 5120 about the unit is therefore straight towards the camera: at x = 16384 that is 11264, or 22
// cells.
TEST_F(camera_tests, a_unit_is_looked_at_from_the_circle_about_it_nearest_the_camera)
{
    start();
    place_camera(8 * CELL, 32 * CELL, 0);
    const world_point3d &target = get_object_data(get_monster_data(slots[0])->object_index)->location.position;
    ASSERT_EQ(observer_movement_action_proc(obmo({mode(1),
                  content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier,
                      identifiers({slots[0]}))})),
        SUCCEEDED);
    const observer_action_globals_data &globals = *get_observer_action_globals();
    EXPECT_NEAR(globals.destination.x, target.x - 5120, 2);
    EXPECT_NEAR(globals.destination.y, target.y, 2);
    // Read as a signed value, a yaw just below the full circle becomes a small negative one, so a
    // slight error to either side of 0 passes.
    EXPECT_LT(std::abs(int32_t(int16_t(globals.final_facing))), 400) << "looking along +x at the unit";
}

} // namespace
} // namespace vesk
