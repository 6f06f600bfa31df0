// observer_test.cpp: the camera: its stored constants, placement and history, shaking, the frame's view, motion from
// input and the tracking blend and orbit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

#include "content/observer_writer.h"
#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "interface/overhead_map.h"
#include "render/render.h"
#include "shell/input.h"
#include "shell/input_definitions.h"
#include "shell/object_tracking.h"
#include "shell/observer.h"
#include "shell/vesk.h"
#include "support/big_endian.h"
#include "support/mesh_fixture.h"
#include "support/players_fixture.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/random.h"

namespace vesk {
namespace {

using test::get_be32;
using test::mesh_fixture;

// One full turn in radians. The physics record keeps yaw and pitch in radians while stored angles
// divide a turn into 65536 steps, so a stored 16384 must come back as TWO_PI / 4.
constexpr real TWO_PI = real(6.283185307179586);

TEST(observer_constants, the_default_record_is_stored_big_endian_in_256_bytes)
{
    content_tag content = make_observer_physics_constants_tag(make_tag("obpc"), "camera",
        *get_default_observer_physics_constants());
    ASSERT_EQ(content.data.size(), 256u);
    EXPECT_EQ(content.group_tag, OBSERVER_PHYSICS_CONSTANTS_GROUP_TAG);
    // Each row names one 24-byte record by its offset. A record has two halves of 12 bytes, each
    // with a maximum, an acceleration and a deceleration of four bytes. The values are scaled
    // integers: the motion test sees 42 and 4 again as 42/512 and 4/512 for the parallel velocity.
    struct row {
        size_t offset;
        int32_t maximum, acceleration, deceleration;
    } rows[] = {{0, 42, 4, 4}, {24, 42, 4, 4}, {48, 68, 4, 4}, {72, 546, 78, 91}, {96, 8, 2, 2}, {120, 34, 34, 34},
        {144, 10922, 1560, 1560}};
    for (const row &r : rows) {
        // Both halves of a record must carry the same three numbers, so each row is compared at
        // its offset and again 12 bytes later.
        for (size_t half : {size_t(0), size_t(12)}) {
            EXPECT_EQ(int32_t(get_be32(content.data, r.offset + half)), r.maximum) << r.offset;
            EXPECT_EQ(int32_t(get_be32(content.data, r.offset + half + 4)), r.acceleration) << r.offset;
            EXPECT_EQ(int32_t(get_be32(content.data, r.offset + half + 8)), r.deceleration) << r.offset;
        }
    }
    // Seven records of 24 bytes end at byte 168, and the remaining 88 bytes of the fixed size must
    // be zero.
    for (size_t i = 168; i < 256; ++i) EXPECT_EQ(content.data[i], 0) << i;
}

// Prepares the global camera state for one test and puts it back afterwards. SetUp does not load a
// map: a test calls start, after filling the joining list if it needs players, and TearDown then
// disposes of the observer only when start ran to its end.
class observer_fixture : public mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        initialize_real_world();
        static bool started = false;
        // The static flag limits this to one call for all tests using the fixture in a process,
        // since SetUp runs again before each of them.
        if (!started) initialize_observer();
        started = true;
        // The preference flags are global, so the value found here is kept for TearDown. Otherwise
        // the interpolation flag set next would leak into other tests.
        saved_preferences = game_preferences.flags;
        game_preferences.flags |= _game_pref_motion_interpolation_flag;
        // A known starting tick. The placement test counts from it: a sample taken now must run
        // from 100 to 101.
        game_.game_time = 100;
        game_.type = _game_type_local;
        // Control flags are global too. The interpolation test sets the object tracking flag and
        // leaves it set, so it has to be cleared before the next test.
        set_camera_control_flags(0);
    }
    void TearDown() override
    {
        // A test may never have called start, may have failed inside it or may have disposed of
        // the observer itself. In these cases the flag is false and disposal must not run here.
        if (map_started) dispose_observer_from_old_map();
        game_preferences.flags = saved_preferences;
        players.reset();
        // The limited visibility test points this at a vector local to its body, which is gone by
        // the time of the next test.
        visibility_permanent_buffer = nullptr;
        mesh_fixture::TearDown();
    }
    // A flat map of 2 × 2 submeshes (64 cells a side) with the demo's camera constants.
    void start(content_map map = test::flat_map(2, 2))
    {
        // A failed ASSERT returns from start only, not from the test that called it. The caller
        // would go on, but map_started stays false and TearDown skips the disposal.
        ASSERT_TRUE(write_map(map,
            {make_observer_physics_constants_tag(make_tag("obpc"), "camera",
                *get_default_observer_physics_constants())}));
        ASSERT_TRUE(load());
        // Players must exist before the observer is set up for the map, because the starting place
        // depends on which teams have players.
        if (!joining.empty()) {
            players.emplace();
            players->build(joining, joining_local);
        }
        ASSERT_TRUE(initialize_observer_for_new_map(make_tag("obpc")));
        // Set last, so that it is true only after every step before it has succeeded.
        map_started = true;
    }
    // A read-only reference to the live record, so each call sees the current values. Tests that
    // need to change the state write through get_observer()->physics instead.
    static const observer_physics_variables &physics() { return get_observer()->physics; }

    uint32_t saved_preferences = 0;
    bool map_started = false;
    // The joining players of the next start, when there are any, and the local one among them.
    std::vector<new_player_data> joining;
    // NONE leaves no local player among those joining, which gives the viewer without a team that
    // the map start test needs.
    int16_t joining_local = NONE;
    // Empty until start finds joining players. TearDown resets it before the mesh fixture is taken
    // down, the reverse of the order of construction.
    std::optional<test::players_scope> players;
};

TEST_F(observer_fixture, a_map_without_its_constants_fails_with_data_missing)
{
    ASSERT_TRUE(write_map(test::flat_map(1, 1)));
    ASSERT_TRUE(load());
    test::log_capture log;
    EXPECT_FALSE(initialize_observer_for_new_map(make_tag("obpc")));
    EXPECT_TRUE(log.contains("observer physics constants missing.")) << log.text();
    // The failed call left map_started false, so TearDown will not do this. Calling it here also
    // exercises disposal after an initialization that did not complete.
    dispose_observer_from_old_map();
}

TEST_F(observer_fixture, map_start_takes_the_local_team_marker_else_the_centre)
{
    start();
    // The flat map is 64 cells a side and has no markers, so the camera starts at its centre, 32
    // cells along each axis.
    EXPECT_FLOAT_EQ(physics().location.position.x, 32);
    EXPECT_FLOAT_EQ(physics().location.position.y, 32);
    EXPECT_FLOAT_EQ(physics().location.height, 8);
    // 5.81187 radians is about 0.4713 short of a full turn, a tilt of some 27 degrees.
    EXPECT_NEAR(physics().location.pitch, 5.81187f, 1e-5f);
    EXPECT_FLOAT_EQ(physics().minimum_zoom_factor, -65535.0f / 65536);
    // The observer is still attached to the first map, so it is released before start is called
    // again. Clearing the flag next keeps TearDown from disposing twice if the second start fails.
    dispose_observer_from_old_map();
    map_started = false;

    // A team-less viewer: the first marker whose team has players, not the first with a team.
    content_map map = test::flat_map(2, 2);
    map.palette.push_back(content_palette_entry(_marker_team, tag(NONE), 0));
    map.palette.push_back(content_palette_entry(_marker_team, tag(NONE), 1));
    map.markers.push_back(content_marker(_marker_team, 0, {10 * WORLD_ONE, 12 * WORLD_ONE, 0}));
    // This marker uses the second palette entry, the one for team 1, and is turned by 16384 of
    // 65536, the quarter turn checked at the end.
    map.markers.push_back(content_marker(_marker_team, 1, {40 * WORLD_ONE, 20 * WORLD_ONE, 0}, 16384));
    test::add_team_palette_entries(&map, 2);
    joining = {test::joining_player(1, 1)};
    start(map);
    // These two counts are the premise of the case. If team 0 had a player, its marker at (10, 12)
    // would be a proper choice and the checks below would prove nothing.
    ASSERT_EQ(number_of_players_on_team(0), 0);
    ASSERT_EQ(number_of_players_on_team(1), 1);
    EXPECT_FLOAT_EQ(physics().location.position.x, 40);
    EXPECT_FLOAT_EQ(physics().location.position.y, 20);
    EXPECT_NEAR(physics().location.yaw, TWO_PI / 4, 1e-5f);
}

TEST_F(observer_fixture, placements_near_the_last_sample_are_recorded_and_far_ones_jump)
{
    start();
    uint32_t index0;
    // The index is read rather than assumed to be zero, and later checks are relative to it.
    get_camera_history(&index0);
    // Two velocities are made nonzero so that the jump at the end can show which one it clears and
    // which one it keeps.
    get_observer()->physics.zoom_velocity.velocity = 0.25f;
    get_observer()->physics.parallel_velocity.velocity = 0.5f;

    // 1.9 cells from the camera's 32, just under the distance that makes a jump. Going from 33.9
    // to 35.9 further down is 2 cells and does jump.
    camera_sample(33.9f, 32, 8, 0, 0, 0, _sample_x, true);
    uint32_t index1;
    const camera_position_sample *history = get_camera_history(&index1);
    EXPECT_EQ(index1, index0 + 1);
    // The history is a ring of four samples. The index keeps counting, so it is reduced modulo 4
    // to find the slot, and the new sample lies where the index stood before the call.
    const camera_position_sample &recorded = history[index0 % 4];
    EXPECT_TRUE(recorded.valid);
    EXPECT_FLOAT_EQ(recorded.x, 33.9f);
    EXPECT_FLOAT_EQ(recorded.y, 32); // fields not named keep the previous values
    EXPECT_EQ(recorded.start_time, 100u);
    EXPECT_EQ(recorded.end_time, 101u);
    EXPECT_FLOAT_EQ(physics().location.position.x, 32); // recorded, not yet shown

    // The same values a tick later extend the sample instead of adding one.
    game_.game_time = 101;
    camera_sample(33.9f, 32, 8, 0, 0, 0, _sample_x, true);
    uint32_t index2;
    history = get_camera_history(&index2);
    EXPECT_EQ(index2, index1);
    EXPECT_EQ(history[index0 % 4].end_time, 102u);

    // Two cells from the last sample: a jump that clears the history and every velocity but zoom.
    camera_sample(35.9f, 32, 8, 0, 0, 0, _sample_x, true);
    uint32_t index3;
    history = get_camera_history(&index3);
    EXPECT_FLOAT_EQ(physics().location.position.x, 35.9f);
    // All four slots are checked, since one valid sample left over could be blended with places on
    // the far side of the jump.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(history[i].valid);
    EXPECT_EQ(physics().parallel_velocity.velocity, 0);
    EXPECT_EQ(physics().zoom_velocity.velocity, 0.25f);
}

TEST_F(observer_fixture, interpolation_needs_three_samples_in_order)
{
    start();
    set_camera_control_flags(_camera_controlled_by_object_tracking_flag);
    // The samples advance by half a cell, below the two-cell jump distance, so each is added to
    // the history and the shown position changes only through interpolate_observer.
    camera_sample(32.5f, 32, 8, 0, 0, 0, _sample_x, true);
    game_.game_time = 101;
    camera_sample(33.0f, 32, 8, 0, 0, 0, _sample_x, true);
    interpolate_observer();
    EXPECT_FLOAT_EQ(physics().location.position.x, 32); // two samples: still
    game_.game_time = 102;
    camera_sample(33.5f, 32, 8, 0, 0, 0, _sample_x, true);
    interpolate_observer(); // shows the interval between the two samples before the latest
    // With samples at 32.5, 33.0 and 33.5 the shown interval is 32.5 to 33.0, and the camera
    // stands at its start. The display thus runs behind the latest placement.
    EXPECT_FLOAT_EQ(physics().location.position.x, 32.5f);
}

TEST_F(observer_fixture, earthquakes_rise_and_fall_and_explosions_start_full)
{
    start();
    // NONE for the kind, amount and duration selects the defaults, here an earthquake of 256 units
    // lasting 240 ticks. An explosion given NONE has an amount of 128.
    set_observer_shaking(NONE, NONE, NONE);
    EXPECT_EQ(get_observer()->shake_duration, 240u);
    EXPECT_EQ(get_observer()->shake_amount, 256);
    // The earthquake's intensity is a triangle over its 240 ticks with its peak at 120: tick 60
    // gives 60/120 = 0.5, and tick 180 gives (240 - 180)/120 = 0.5.
    struct row {
        uint32_t elapsed;
        real intensity;
    } rows[] = {{0, 0}, {60, 0.5f}, {120, 1}, {180, 0.5f}, {240, 0}};
    for (const row &r : rows) EXPECT_FLOAT_EQ(observer_shake_intensity(r.elapsed), r.intensity) << r.elapsed;
    set_observer_shaking(_camera_shaking_explosion, NONE, NONE);
    EXPECT_FLOAT_EQ(observer_shake_intensity(0), 1);
    EXPECT_EQ(get_observer()->shake_amount, 128);

    // Every offset lies in -a .. 0 world units; past the duration the shake ends.
    set_observer_shaking(_camera_shaking_explosion, 400, 120);
    view_data still = {};
    view_data shaken = {};
    // With the flag off the same placement gives an unshaken view, the baseline from which the
    // offsets are measured.
    get_observer()->flags &= ~uint32_t(_observer_shaking_flag);
    build_observer_view(&still, 0, 640, 480);
    get_observer()->flags |= _observer_shaking_flag;
    uint32_t seed = get_random_seed();
    // The offset varies from frame to frame, so many frames are drawn and only the range is
    // checked.
    for (int i = 0; i < 50; ++i) {
        build_observer_view(&shaken, 0, 640, 480);
        int32_t dx = shaken.location.position.x - still.location.position.x;
        EXPECT_LE(dx, 0);
        // The amount is 400. One more unit is allowed for rounding when the position is turned
        // into integers.
        EXPECT_GE(dx, -401);
    }
    // Shaking must not draw from the shared random sequence, or the number of frames drawn would
    // change later random results.
    EXPECT_EQ(get_random_seed(), seed);
    // One tick past the duration of 120. Building the view is what notices the end and clears the
    // flag.
    game_.game_time += 121;
    build_observer_view(&shaken, 0, 640, 480);
    EXPECT_FALSE(get_observer()->flags & _observer_shaking_flag);
}

TEST_F(observer_fixture, the_view_backs_off_by_zoom_and_stays_above_the_ground)
{
    start(test::flat_map(2, 2, 600));
    view_data view = {};
    build_observer_view(&view, 0, 640, 480);
    // The tangent of 25 degrees, so the full field of view is 50 degrees.
    EXPECT_NEAR(view.tan_half_fov, 0.46630766f, 1e-6f);
    EXPECT_FLOAT_EQ(view.vertical_offset, -0.14285715f);
    EXPECT_EQ(view.horizontal_offset, 0);
    EXPECT_TRUE(view.flags & _render_view_filtering_flag);
    EXPECT_EQ(view.location.position.x, 32 * WORLD_ONE);
    EXPECT_EQ(view.location.height, 8 * WORLD_ONE);

    // The camera is moved to x = 50 to leave room behind it. At yaw 0 it backs off toward smaller
    // x by 50 * cos(pitch), about 40.45 cells, and ends near 9.55; from the centre at 32 it would
    // end outside the map.
    camera_sample(50, 32, 8, 0, 0, 0, _sample_x, false);
    set_observer_zoom_factor(-5 * 65536);
    build_observer_view(&view, 0, 640, 480);
    real pitch = real(5.81187) - real(0.15704128);
    real back = 50 * std::cos(pitch);
    EXPECT_NEAR(real(view.location.position.x) / WORLD_ONE, 50 - back, 0.01f);
    EXPECT_NEAR(real(view.location.yaw), 0, 1);
    // The pitch is about nine tenths of a turn, so the angle is read as unsigned; a signed reading
    // would give a negative value.
    EXPECT_NEAR(real(uint16_t(view.location.pitch)) * TWO_PI / 65536, pitch, 1e-3f);
    // Above the ground at 600 units by at least 2 cells, whatever the backing off asks.
    EXPECT_GE(view.location.height, 600 + 1024 - 1);
}

TEST_F(observer_fixture, aiming_tries_the_negative_turn_first_and_else_faces_the_point)
{
    content_map map = test::flat_map(2, 2);
    map.header.edge_of_mesh_buffer_zones = {4, 4, 4, 4};
    start(map);
    // Facing left 10 cells from the right edge: 12.25 cells behind is outside until the facing turns 45 degrees,
    // and the negative turn is tried first.
    observer_location location = {{int32_t(50 * WORLD_ONE), int32_t(32 * WORLD_ONE)}, angle(32768), 0};
    set_observer_location(&location);
    observer_location got;
    get_observer_location(&got);
    real_rectangle2d bounds;
    compute_observer_bounds_for_yaw(physics().location.yaw, &bounds);
    EXPECT_GT(physics().location.position.x, bounds.left);
    // Subtracting the requested 32768 and narrowing to 16 signed bits gives the turn with its
    // direction, even across zero. 8192 of 65536 is 45 degrees.
    int32_t turned = int16_t(uint16_t(got.yaw) - 32768);
    EXPECT_NEAR(turned, -8192, 1);

    // A point off the map no facing can serve: the camera sits in the buffer zone facing it.
    location = {{int32_t(-20 * WORLD_ONE), int32_t(-20 * WORLD_ONE)}, angle(0), 0};
    set_observer_location(&location);
    EXPECT_FLOAT_EQ(physics().location.position.x, 4);
    EXPECT_FLOAT_EQ(physics().location.position.y, 4);
    // From (4, 4) the point (-20, -20) lies 24 cells back on both axes. That direction is 225
    // degrees, or 5/8 of a turn.
    EXPECT_NEAR(physics().location.yaw, TWO_PI * 5 / 8, 0.01f);
}

TEST(observer_bounds, margins_by_yaw)
{
    initialize_real_world();
    mesh_header header = {};
    mesh_globals.header = &header;
    mesh_globals.mesh_width = mesh_globals.mesh_height = 128;
    // The left margin depends on the facing. With a buffer of 30 it is the full 30 when facing
    // left, 5.5 when facing right and 17.75, halfway between, at a quarter turn. A buffer of 10
    // facing right would fall below the floor of 4 and gives 4.
    struct row {
        int16_t buffer;
        real yaw;
        real margin;
    } rows[] = {{4, 0, 4}, {30, real(M_PI), 30}, {30, real(M_PI / 2), 17.75f}, {30, 0, 5.5f}, {10, 0, 4}};
    for (const row &r : rows) {
        header.edge_of_mesh_buffer_zones = {r.buffer, r.buffer, r.buffer, r.buffer};
        real_rectangle2d bounds;
        compute_observer_bounds_for_yaw(r.yaw, &bounds);
        EXPECT_NEAR(bounds.left, r.margin, 1e-4f) << r.buffer << " " << r.yaw;
    }
    // The globals point at a header on this test's stack, so they are cleared before it goes away.
    mesh_globals = {};
}

TEST(observer_filter, weights_and_a_small_map_read_inside_its_cells)
{
    initialize_observer();
    // The window's centre is (6, 6), and a weight is exp(-d²/32) for a distance d from it. The
    // corner has d² = 36 + 36 = 72, hence exp(-2.25); the middle of an edge has 36.
    EXPECT_FLOAT_EQ(observer_mesh_filter_weight(6, 6), 1);
    EXPECT_FLOAT_EQ(observer_mesh_filter_weight(0, 0), std::exp(-2.25f));
    EXPECT_FLOAT_EQ(observer_mesh_filter_weight(6, 0), std::exp(-36.0f / 32));

    // A 10 × 10 map: the window is clamped to its cells (the sanitizer build sees any read past them).
    std::vector<mesh_cell> cells(100);
    // Each cell's height is its index, so the cell at (9, 9) has 9 * 10 + 9 = 99, the highest on
    // the map.
    for (int i = 0; i < 100; ++i) cells[size_t(i)].height = int16_t(i);
    mesh_globals.mesh_cells = cells.data();
    mesh_globals.mesh_width = mesh_globals.mesh_height = 10;
    test::log_capture log;
    real h = observer_height_filter_get_single_height(9, 9);
    // Together the two bounds demand exactly 99. Averaging in the lower neighbours alone would
    // give less, so the result must not sink under the cell's own height.
    EXPECT_GE(h, 99);
    EXPECT_LE(h, 99);
    EXPECT_TRUE(log.contains("mesh_width>FILTER_DIAMETER")) << log.text();
    mesh_globals = {};
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// Adds to the observer fixture what the movement tests share: a started map, input definitions,
// mouse controls without flags, and a clock that goes back to the default after each test.
class observer_motion : public observer_fixture {
protected:
    void SetUp() override
    {
        observer_fixture::SetUp();
        start();
        initialize_input_definition();
        // The mouse controls are global, so the whole record is copied here and written back in
        // TearDown.
        saved_mouse = *get_mouse_controls();
        get_mouse_controls()->flags = 0;
    }
    void TearDown() override
    {
        *get_mouse_controls() = saved_mouse;
        set_observer_clock(nullptr);
        observer_fixture::TearDown();
    }
    // Builds the input for one update with just the named bits set. The pointer valid bit stays
    // clear unless asked for, and the codes are NONE so that the zeroed record does not name a
    // key.
    static action_data with_bits(std::initializer_list<int16_t> bits)
    {
        action_data action = {};
        action.ascii_code = action.key_code = NONE;
        for (int16_t bit : bits) set_action_flag(&action, bit);
        return action;
    }
    mouse_control_data saved_mouse = {};
};

TEST_F(observer_motion, holding_forward_accelerates_to_the_maximum_and_release_stops_exactly)
{
    // The speed rises by 4/512 for each action: ten actions reach 40, and the eleventh is capped
    // at 42 instead of reaching 44. Fourteen actions show that it then holds.
    for (int n = 1; n <= 14; ++n) {
        action_data action = with_bits({_move_forward_bit});
        update_observer_physics_variables_for_action(&action);
        EXPECT_FLOAT_EQ(physics().parallel_velocity.velocity, real(std::min(4 * n, 42)) / 512) << n;
    }
    real previous = physics().parallel_velocity.velocity;
    for (int n = 0; n < 20; ++n) {
        action_data action = with_bits({});
        update_observer_physics_variables_for_action(&action);
        real now = physics().parallel_velocity.velocity;
        // Slowing from 42 by 4 reaches 2 after ten actions. The eleventh must stop at zero, not
        // swing to -2 and drift backwards.
        EXPECT_FLOAT_EQ(now, std::max(real(0), previous - real(4) / 512));
        previous = now;
    }
    EXPECT_EQ(physics().parallel_velocity.velocity, 0);

    // No action at all (a dialog took it): every velocity decelerates to rest.
    for (int n = 0; n < 5; ++n) {
        action_data action = with_bits({_yaw_left_bit, _move_left_bit});
        update_observer_physics_variables_for_action(&action);
    }
    EXPECT_GT(physics().yaw_velocity.velocity, 0); // a left turn raises the yaw
    // A null action is a valid argument and still counts as an update; if it were skipped, the
    // camera would keep its last speed.
    for (int n = 0; n < 40; ++n) update_observer_physics_variables_for_action(nullptr);
    EXPECT_EQ(physics().yaw_velocity.velocity, 0);
    EXPECT_EQ(physics().orthogonal_velocity.velocity, 0);
}

TEST_F(observer_motion, shift_zooms_to_the_stops)
{
    // Allows the whole row of stops, down to -5. More negative factors are farther out.
    get_observer()->physics.minimum_zoom_factor = -5;
    // A single latched bit moves to the next stop in its direction, and -5 has none beyond it.
    // With both bits the choice is not simply the nearest stop: -3 goes to -2.02165 although
    // -3.29534 is closer.
    struct row {
        bool in, out;
        real from, to;
    } rows[] = {{true, false, -2.5f, -2.02165f}, {true, false, 0.5f, 0.5f}, {false, true, -2.5f, -3.29534f},
        {false, true, -5, -5}, {true, true, -6, -5}, {true, true, 0.5f, 0}, {true, true, -4, -3.29534f},
        {true, true, -3, -2.02165f}, {true, true, -0.5f, -1}, {true, true, -2.02165f, -1}};
    for (const row &r : rows) {
        get_observer()->physics.zoom_factor = r.from;
        // A stop is taken at once, so any zoom motion under way must be cancelled. The nonzero
        // speed makes that visible.
        get_observer()->physics.zoom_velocity.velocity = 0.01f;
        action_data action = with_bits({_shift_down_bit});
        if (r.in) set_action_flag(&action, _latched_zoom_in_bit);
        if (r.out) set_action_flag(&action, _latched_zoom_out_bit);
        update_observer_physics_variables_for_action(&action);
        // The latched 0.5 stays as it is: only a stop taken is clamped.
        EXPECT_FLOAT_EQ(physics().zoom_factor, r.to) << r.in << r.out << " " << r.from;
        EXPECT_EQ(physics().zoom_velocity.velocity, 0);
    }
}

TEST_F(observer_motion, a_wheel_notch_zooms_for_ten_actions_or_one_with_shift)
{
    get_mouse_controls()->flags = _mouse_control_wheel_zooms_flag;
    for (bool shift : {false, true}) {
        int zooming_out = 0;
        // Only the first action carries the notch. Fifteen actions outlast the ten it works for,
        // which shows that zooming ends and leaves nothing over for the run with shift.
        for (int n = 0; n < 15; ++n) {
            action_data action = with_bits({});
            if (shift) set_action_flag(&action, _shift_down_bit);
            if (n == 0) action.wheel_delta = VESK_WHEEL_DELTA;
            update_observer_physics_variables_for_action(&action);
            // The update writes the zoom bit into the action it is given, so the effect of the
            // notch is counted there afterwards.
            if (test_action_flag(&action, _zoom_out_bit)) ++zooming_out;
        }
        EXPECT_EQ(zooming_out, shift ? 1 : 10);
    }
}

TEST_F(observer_motion, edges_move_turn_and_reverse)
{
    mouse_control_data mouse = {};
    // The order is top, left, bottom, right, which makes a screen 640 wide and 480 high.
    rectangle2d screen = {0, 0, 480, 640};
    action_data action = with_bits({_action_pointer_valid_bit});
    action.pointer = {320, 240};
    edge_contribution inside = observer_edge_movement(&action, &mouse, screen);
    EXPECT_EQ(inside.forward, 0);
    EXPECT_EQ(inside.sideways, 0);

    mouse.flags = _mouse_control_top_corners_turn_camera_flag;
    action.pointer = {1, 1};
    edge_contribution corner = observer_edge_movement(&action, &mouse, screen);
    // A corner is an eighth of the screen each way, 80 by 60 pixels. The pointer's larger relative
    // distance from the edges decides the depth: 1/60 exceeds 1/80, so the depth is about 0.983
    // and the turn about -0.59.
    real strength = 0.8f, depth = 1 - std::max(1.0f / 80, 1.0f / 60);
    EXPECT_FLOAT_EQ(corner.turn, -0.75f * strength * depth);
    mouse.flags |= _mouse_control_reversed_left_right_flag;
    edge_contribution reversed = observer_edge_movement(&action, &mouse, screen);
    EXPECT_FLOAT_EQ(reversed.turn, -corner.turn);
    EXPECT_FLOAT_EQ(reversed.sideways, -corner.sideways);

    // The left eighth by horizontal action: ignored, pan, rotate, orbit.
    mouse.flags = 0;
    action.pointer = {2, 240};
    // The edge band is 5 pixels deep. Two pixels in leaves a strength of 1 - 2/5 = 0.6, so panning
    // gives -0.6 sideways.
    real m = 1 - 2.0f / 5;
    struct row {
        uint32_t horizontal;
        real sideways, turn, orbit;
    } rows[] = {{0, 0, 0, 0}, {1, -m, 0, 0}, {2, -m, 0.375f * m * 0.4f * (1 - 638.0f / 80), 0},
        {3, -m, 0, 0.75f * m * 0.4f * (1 - 638.0f / 80)}};
    for (const row &r : rows) {
        set_mouse_bit_fields(&mouse, r.horizontal, 0, 0);
        edge_contribution edge = observer_edge_movement(&action, &mouse, screen);
        EXPECT_FLOAT_EQ(edge.sideways, r.sideways) << r.horizontal;
        EXPECT_FLOAT_EQ(edge.turn, r.turn) << r.horizontal;
        EXPECT_FLOAT_EQ(edge.orbit, r.orbit) << r.horizontal;
        EXPECT_EQ(edge.forward, 0) << r.horizontal;
    }
}

// The observer takes its clock as a plain function, so the time it reports is kept in a variable
// that tests can advance.
uint32_t test_clock_value;
uint32_t test_clock()
{
    return test_clock_value;
}

TEST_F(observer_motion, a_stall_integrates_thirty_ticks_and_the_bounds_slow_the_camera)
{
    set_observer_clock(test_clock);
    test_clock_value = 1000;
    // This uses up the time since the clock's origin, so that the next call measures only what the
    // test adds.
    update_observer_physics_variables(); // the first frame since the clock's origin
    get_observer()->physics.location.yaw = 0;
    get_observer()->physics.parallel_velocity.velocity = 0.01f;
    real x = physics().location.position.x;
    test_clock_value += 2000;
    update_observer_physics_variables();
    // 0.01 cells a tick for 30 ticks is 0.3. The later steps of 1000 also give 30 ticks, so the
    // 2000 here is cut short rather than doubling the distance.
    EXPECT_NEAR(physics().location.position.x - x, 0.3f, 1e-4f);

    // Moving left half a cell inside the slow zone of the left bound (4 cells here): half speed.
    real_rectangle2d bounds;
    compute_observer_bounds_for_yaw(0, &bounds);
    get_observer()->physics.location.position.x = bounds.left + 0.5f;
    get_observer()->physics.parallel_velocity.velocity = -0.01f;
    test_clock_value += 1000;
    update_observer_physics_variables();
    // The full 0.3 is halved to 0.15 by the slow zone.
    EXPECT_NEAR(physics().location.position.x, bounds.left + 0.5f - 0.15f, 1e-4f);
    // Below the bound: put on it and no further.
    get_observer()->physics.location.position.x = bounds.left - 1;
    test_clock_value += 1000;
    update_observer_physics_variables();
    // The velocity still points left, so without the bound the camera would move farther out.
    EXPECT_FLOAT_EQ(physics().location.position.x, bounds.left);
}

TEST(observer_view_trapezoid, corners_by_yaw)
{
    test::initialize_world_subsystems_once(); // the trigonometric tables
    // Around the given point at yaw 0 the far corners lie 15360 units ahead and 7680 to either
    // side, the near ones 3072 ahead and 3584 to either side. They are listed far pair first. The
    // other rows are the same shape rotated: at a quarter turn an offset (x, y) becomes (-y, x).
    struct row {
        angle yaw;
        world_point2d corners[4];
    } rows[] = {{0, {{1015360, 992320}, {1015360, 1007680}, {1003072, 1003584}, {1003072, 996416}}},
        {16384, {{1007680, 1015360}, {992320, 1015360}, {996416, 1003072}, {1003584, 1003072}}},
        {32768, {{984640, 1007680}, {984640, 992320}, {996928, 996416}, {996928, 1003584}}}};
    for (const row &r : rows) {
        world_point2d corners[4];
        get_overhead_map_view_projection_corners({1000000, 1000000}, r.yaw, corners);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(corners[i].x, r.corners[i].x) << r.yaw << " " << i;
            EXPECT_EQ(corners[i].y, r.corners[i].y) << r.yaw << " " << i;
        }
    }
}

TEST_F(observer_motion, on_a_limited_visibility_map_moves_over_unexplored_ground_are_refused_but_turns_happen)
{
    set_observer_clock(test_clock);
    test_clock_value = 5000;
    update_observer_physics_variables();
    // Each cell has two bits, so a 32-bit word covers 16 cells and a row of 64 cells takes 4
    // words. All zero means that no cell has been seen.
    std::vector<uint32_t> seen(size_t(64 / 16 * 64), 0);
    visibility_permanent_buffer = seen.data();
    mesh_globals.header->flags |= _mesh_has_limited_terrain_visibility_flag;
    get_observer()->physics.location.yaw = 0;
    get_observer()->physics.parallel_velocity.velocity = 0.01f;
    get_observer()->physics.yaw_velocity.velocity = 0.001f;
    real x = physics().location.position.x, y = physics().location.position.y;
    test_clock_value += 1000;
    update_observer_physics_variables();
    EXPECT_FLOAT_EQ(physics().location.position.x, x);
    EXPECT_FLOAT_EQ(physics().location.position.y, y);
    // 0.001 for 30 ticks. The turn is kept although the movement of the same update was refused.
    EXPECT_NEAR(physics().location.yaw, 0.03f, 1e-5f);

    // One far corner over a cell ever seen (its upper bit) lets the move through; the lower bit alone does not.
    get_observer()->physics.location.yaw = 0;
    world_point2d corners[4];
    // The corners are taken where the camera would arrive, 30 ticks * 0.01 = 0.3 cells ahead,
    // since the destination decides whether the move is allowed.
    get_overhead_map_view_projection_corners({world_distance((x + 0.3f) * WORLD_ONE), world_distance(y * WORLD_ONE)}, 0,
        corners);
    int32_t cx = corners[1].x >> WORLD_FRACTIONAL_BITS, cy = corners[1].y >> WORLD_FRACTIONAL_BITS;
    // Corner 1 is a far one, at about (62.3, 47). Its cell (62, 47) is in word 47 * 4 + 3 = 191,
    // with its bits starting at 2 * 14 = 28.
    seen[size_t(cy * 4 + cx / 16)] |= uint32_t(_far_visibility_flag) << (2 * (cx % 16));
    // Turning stops here so that the yaw stays 0 and the corners worked out above remain the ones
    // tested.
    get_observer()->physics.yaw_velocity.velocity = 0;
    test_clock_value += 1000;
    update_observer_physics_variables();
    EXPECT_FLOAT_EQ(physics().location.position.x, x);
    seen[size_t(cy * 4 + cx / 16)] |= uint32_t(_close_visibility_flag) << (2 * (cx % 16));
    test_clock_value += 1000;
    update_observer_physics_variables();
    EXPECT_NEAR(physics().location.position.x, x + 0.3f, 1e-4f);
    visibility_permanent_buffer = nullptr;
}

} // namespace
} // namespace vesk


namespace vesk {
namespace {

TEST(object_tracking, the_blend_steps_over_thirty_frames_the_short_way)
{
    initialize_object_tracking_for_new_map();
    tracking_globals *tracking = get_tracking_data();
    EXPECT_EQ(tracking->list_index, NONE);
    EXPECT_EQ(tracking->step_index, NONE);
    tracking->old_location = {0, 0, 0};
    tracking->target_location = {3000, -3000, 300};
    // Step 15 of 30 gives a fraction of 128/256, so 1000 to 9000 is at 5000. From 1000 to 60000
    // the way up is 59000, more than half a turn, so the blend goes down by 6536 through zero. An
    // exact half turn goes upward: 32768 to 0 is at 49152 halfway.
    struct row {
        angle from, to;
        int16_t step;
        angle expected;
    } rows[] = {{1000, 1000, 15, 1000}, {1000, 9000, 15, angle(1000 + ((8000 * (15 * 256 / 30)) >> 8))},
        {9000, 1000, 15, angle(9000 - ((8000 * (15 * 256 / 30)) >> 8))}, {1000, 60000, 30, angle(1000 - 6536)},
        {0, 32768, 30, 32768}, {32768, 0, 15, angle(32768 + ((32768 * 128) >> 8))}};
    for (const row &r : rows) {
        tracking->old_viewing_angle = r.from;
        tracking->viewing_angle = r.to;
        world_point3d point;
        angle result;
        location_and_angle_from_interpolant_index(r.step, &point, &result);
        EXPECT_EQ(result, r.expected) << r.from << " " << r.to << " " << r.step;
        int32_t f = r.step * 256 / 30;
        EXPECT_EQ(point.x, (3000 * f) >> 8);
        EXPECT_EQ(point.y, (-3000 * f) >> 8);
    }
}

TEST(object_tracking, the_orbit_velocity_steps_by_sixteen_to_its_maximum)
{
    initialize_object_tracking_for_new_map();
    tracking_globals *tracking = get_tracking_data();
    // Speed changes by 16 and is held within 0 and 256: 241 would become 257 and is capped, and 15
    // would become -1 and stops at 0.
    struct row {
        int16_t state, from, to;
    } rows[] = {{_orbiting_left, 0, 16}, {_orbiting_right, 240, 256}, {_orbiting_left, 241, 256},
        {_orbiting_right, 255, 256}, {_orbiting_left, 256, 256}, {_not_orbiting, 256, 240}, {_not_orbiting, 15, 0},
        {_not_orbiting, 16, 0}};
    for (const row &r : rows) {
        tracking->orbit_state = r.state;
        tracking->orbit_velocity = r.from;
        tracking->viewing_angle = 1000;
        update_tracking_orbit();
        EXPECT_EQ(tracking->orbit_velocity, r.to) << r.state << " " << r.from;
        // Narrowing to 16 signed bits turns a wrapped difference back into a small negative one
        // for a left orbit.
        int32_t turned = int16_t(uint16_t(tracking->viewing_angle - 1000));
        // The angle moves by the speed after the change, so an orbit started from 0 turns by 16 in
        // its first update. When not orbiting, the angle stays put while the speed runs down.
        EXPECT_EQ(turned, r.state == _orbiting_left ? -r.to : r.state == _orbiting_right ? r.to : 0);
    }
}

} // namespace
} // namespace vesk
