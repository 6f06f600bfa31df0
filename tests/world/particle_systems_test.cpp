// particle_systems_test.cpp: the weather clock and its density in lockstep, the particles' creation, box and
// clipping, and the definitions the map refuses.

#include <gtest/gtest.h>

#include <vector>

#include "content/demo_weather.h"
#include "content/particle_system_writer.h"
#include "content/projectile_writer.h"
#include "support/effects_fixture.h"
#include "support/mesh_fixture.h"
#include "world/particle_systems.h"
#include "world/random.h"
#include "world/wind.h"

namespace vesk {
namespace {

// Weather is tested here through small maps built in memory: each one carries a particle system,
// its collection reference and the demo collection, plus a wind where a test asks for it. One
// fixture drives the clock, the density and the particles' movement by calling the update
// functions directly, so a test decides exactly how many ticks pass. The other builds the surfaces
// of one frame and checks which particles reach the list. Both rely on process-wide weather state,
// so the old map's weather is disposed before a new one is set up and again on teardown. The last
// test needs no map, since it calls the rectangle check on plain numbers.
inline constexpr tag TEST_PARTICLE_SYSTEM_TAG = make_tag("tpar");
inline constexpr tag TEST_PARTICLE_REFERENCE_TAG = make_tag("tpcr");
inline constexpr tag TEST_WIND_TAG = make_tag("tpwn");

// The kind and the pre-render effect are registered once per process, whichever fixture runs first.
void initialize_weather_once()
{
    static bool initialized = false;
    if (!initialized) {
        initialize_particle_system();
        initialize_wind();
    }
    initialized = true;
}

// Tests of the weather without a view. Weather state lives in globals rather than in the fixture,
// so a test can call start() several times, and each call replaces the weather of the previous
// one.
class particle_systems : public test::mesh_fixture {
protected:
    void SetUp() override
    {
        mesh_fixture::SetUp();
        initialize_weather_once();
    }
    void TearDown() override
    {
        // The weather is released while the base fixture is still set up. Some tests get here with
        // nothing loaded, after a refused definition or their own dispose call, so both dispose
        // functions must accept a repeated call.
        dispose_wind_from_old_map();
        dispose_particle_system_from_old_map();
        mesh_fixture::TearDown();
    }
    // Steady states without random spreads, so the clock's every step is known.
    static particle_system_definition steady_system()
    {
        // Each state is duration, value and transition length, each followed by its random spread.
        // With the spreads at zero, every length and value is exactly its lower bound. The numbers
        // differ between the two states so that a clock reading the wrong state or the wrong field
        // gives a visibly wrong result. Tests that need a full sky raise only value_lower_bound
        // and keep the 5 tick duration and 3 tick transition.
        particle_system_definition system = default_content_particle_system(TEST_PARTICLE_REFERENCE_TAG);
        system.number_of_particles = 10;
        system.state[_not_snowing] = {5, 0, 1000, 0, 3, 0};
        system.state[_snowing] = {7, 0, 60000, 0, 11, 0};
        return system;
    }
    // With a wind, it blows steadily at its lower bound.
    bool start(const particle_system_definition &system, const wind_definition *wind = nullptr)
    {
        // Disposing first lets a test call start() in a loop: the weather of the previous row
        // would otherwise still be loaded when the new map is written.
        dispose_wind_from_old_map();
        dispose_particle_system_from_old_map();
        content_map map = test::flat_map(1, 1);
        map.header.particle_system_tag = TEST_PARTICLE_SYSTEM_TAG;
        // The three tags form a chain: the system names the reference tag, and the reference leads
        // to the collection with the bitmaps. The map header names only the system.
        std::vector<content_tag> extra = {make_particle_system_tag(TEST_PARTICLE_SYSTEM_TAG, "rain", system),
            make_collection_reference_tag(TEST_PARTICLE_REFERENCE_TAG, "rain", DEMO_WEATHER_COLLECTION_TAG),
            make_collection_tag(DEMO_WEATHER_COLLECTION_TAG, "rain", demo_weather_collection())};
        if (wind) extra.push_back(make_wind_tag(TEST_WIND_TAG, "wind", *wind));
        if (!write_map(map, extra) || !load()) return false;
        // Both generators are seeded after loading and before any weather is created, so a run
        // begins from the same random state however many tests came before it.
        set_random_seed(1);
        set_local_random_seed(1);
        // False can mean a failed write, a failed load, a refused wind or a refused particle
        // system. A test that expects a refusal therefore has to look at the log as well.
        if (wind && !initialize_wind_for_new_map(TEST_WIND_TAG)) return false;
        return initialize_particle_system_for_new_map(TEST_PARTICLE_SYSTEM_TAG);
    }
    static std::vector<const particle_data *> live_particles()
    {
        // Slots are visited in index order and the empty ones skipped, so two calls list the same
        // particles in the same order as long as none is created or deleted in between. The
        // pointers refer to the live data, which is why the tests copy positions before they
        // update.
        std::vector<const particle_data *> live;
        for (int32_t i = 0; i < particle_data_globals.count; ++i)
            if (auto *p = static_cast<const particle_data *>(try_and_get_datum(&particle_data_globals, i)))
                live.push_back(p);
        return live;
    }
};

TEST_F(particle_systems, the_clock_takes_each_length_from_the_state_it_leaves)
{
    ASSERT_TRUE(start(steady_system()));
    const particle_globals_data *clock = get_particle_globals();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->state, _not_snowing);
    EXPECT_EQ(clock->ticks_per_state, 5);
    EXPECT_EQ(clock->amplitude, 1000);

    // One row of the schedule: how many updates to run after the previous row, then what the clock
    // must show. Rows build on each other, so they can't be reordered.
    struct step {
        int32_t ticks;
        int16_t state;
        bool in_transition;
        int32_t ticks_per_state;
        fixed_fraction amplitude;
    };
    // ticks_per_state counts down: 5 at the start, 1 after four updates, and the fifth update
    // begins the transition. The amplitude changes to the next state's value as soon as the
    // transition begins, not when it ends. The five rows cover 24 updates and return to the first
    // state, now with state 1's duration of 7.
    const step steps[] = {
        {4, _not_snowing, false, 1, 1000},
        {1, _not_snowing, true, 3, 60000}, // state 0's transition
        {3, _snowing, false, 5, 60000},    // state 0's duration, for the state entered
        {5, _snowing, true, 11, 1000},     // state 1's transition
        {11, _not_snowing, false, 7, 1000},
    };
    for (const step &s : steps) {
        for (int32_t t = 0; t < s.ticks; ++t) update_particle_clock();
        EXPECT_EQ(clock->state, s.state);
        EXPECT_EQ(bool(clock->in_transition), s.in_transition);
        EXPECT_EQ(clock->ticks_per_state, s.ticks_per_state);
        EXPECT_EQ(clock->amplitude, s.amplitude);
    }
}

TEST_F(particle_systems, states_that_last_indefinitely_change_only_when_switched)
{
    particle_system_definition system = steady_system();
    system.flags = _particle_system_states_last_indefinitely_flag;
    ASSERT_TRUE(start(system));
    const particle_globals_data *clock = get_particle_globals();
    // A hundred updates are far more than the 5 tick duration, yet the countdown stays at 5: with
    // this flag the clock stands still between switches.
    for (int t = 0; t < 100; ++t) update_particle_clock();
    EXPECT_FALSE(clock->in_transition);
    EXPECT_EQ(clock->ticks_per_state, 5);
    // The switch starts the transition at once, without waiting for the remaining ticks. The flag
    // holds only the steady states, so the transition itself still runs out after its 3 ticks.
    switch_snowing_states();
    EXPECT_TRUE(clock->in_transition);
    EXPECT_EQ(clock->transition_period, 3);
    for (int t = 0; t < 3; ++t) update_particle_clock();
    EXPECT_EQ(clock->state, _snowing);
    EXPECT_FALSE(clock->in_transition);
}

TEST_F(particle_systems, the_density_follows_the_map_factors_the_transition_and_the_multiplier)
{
    particle_system_definition system = steady_system();
    system.state[_not_snowing].value_lower_bound = 65535;
    system.state[_snowing].value_lower_bound = 0;
    ASSERT_TRUE(start(system));
    world_point2d middle = {16 * WORLD_ONE, 16 * WORLD_ONE};
    EXPECT_EQ(particle_system_density(&middle), 65535);
    // A multiplier of 256 leaves the density unchanged. 512 would double 65535, which is cut back
    // to the maximum instead of wrapping, and 128 halves it to 32767, rounded down.
    set_target_particle_number_multiplier(512);
    EXPECT_EQ(particle_system_density(&middle), 65535); // saturates
    set_target_particle_number_multiplier(128);
    EXPECT_EQ(particle_system_density(&middle), 32767);
    // Back to the neutral multiplier, or the eased values below would come out halved.
    set_target_particle_number_multiplier(256);

    // Falling from 65535 to 0 over 3 ticks along the double cosine: the golden values of every machine.
    for (int t = 0; t < 5; ++t) update_particle_clock();
    ASSERT_TRUE(get_particle_globals()->in_transition);
    std::vector<fixed_fraction> eased;
    for (int t = 0; t < 3; ++t) {
        // The density is read before each update, so the samples lie at 0, 1/3 and 2/3 of the
        // transition. A cosine ease gives about 1, 0.75 and 0.25 of the full value there, hence
        // 65534, 49150 and 16382. The end value 0 isn't sampled.
        eased.push_back(particle_system_density(&middle));
        update_particle_clock();
    }
    EXPECT_EQ(eased, (std::vector<fixed_fraction>{65534, 49150, 16382}));
}

TEST_F(particle_systems, a_transition_of_length_zero_keeps_the_old_value_rising_and_the_new_one_falling)
{
    for (bool rising : {true, false}) {
        SCOPED_TRACE(rising ? "rising" : "falling");
        particle_system_definition system = steady_system();
        // A duration of 1 makes the first update enter the transition, and the transition length
        // of 0 leaves no span to interpolate over. The result must be the lower of the two values
        // in both directions.
        system.state[_not_snowing] = {1, 0, fixed_fraction(rising ? 1000 : 60000), 0, 0, 0};
        system.state[_snowing] = {1, 0, fixed_fraction(rising ? 60000 : 1000), 0, 0, 0};
        ASSERT_TRUE(start(system));
        update_particle_clock();
        ASSERT_TRUE(get_particle_globals()->in_transition);
        world_point2d middle = {16 * WORLD_ONE, 16 * WORLD_ONE};
        EXPECT_EQ(particle_system_density(&middle), 1000); // the old value rising, the new one falling
    }
}

TEST_F(particle_systems, the_map_factors_scale_the_density_across_the_map)
{
    particle_system_definition system = steady_system();
    system.state[_not_snowing].value_lower_bound = 65535;
    system.x0_particle_number = 0;
    system.x1_particle_number = SHORT_FIXED_ONE;
    ASSERT_TRUE(start(system));
    struct row {
        int32_t cell_x;
        fixed_fraction density;
    };
    // The factor runs from 0 at the low x edge to one at the high edge of a map 32 cells wide.
    // Cell 8 is a quarter of the way, so 65535 / 4 gives 16383 after rounding down, and cell 31
    // gives 65535 x 31 / 32 = 63487.
    for (const row &r : {row{0, 0}, row{8, 16383}, row{16, 32767}, row{31, 63487}}) {
        world_point2d point = {r.cell_x * WORLD_ONE, 0};
        EXPECT_EQ(particle_system_density(&point), r.density) << r.cell_x;
    }
}

TEST_F(particle_systems, projectiles_see_no_weather_from_a_system_that_does_not_affect_them)
{
    particle_system_definition system = steady_system();
    system.state[_not_snowing].value_lower_bound = 40000;
    system.flags = _particle_system_does_not_affect_projectiles_flag;
    ASSERT_TRUE(start(system));
    world_point2d point = {WORLD_ONE, WORLD_ONE};
    // The flag hides the weather only from the intensity query. The density, which decides how
    // many particles exist, keeps its 40000.
    EXPECT_EQ(particle_system_density(&point), 40000);
    EXPECT_EQ(particle_system_intensity(&point), 0);
    // With no system loaded, both queries must answer 0 rather than read a definition that is
    // gone.
    dispose_particle_system_from_old_map();
    EXPECT_EQ(particle_system_density(&point), 0);
    EXPECT_EQ(particle_system_intensity(&point), 0);
}

TEST_F(particle_systems, a_shortfall_is_made_up_by_half_each_frame)
{
    particle_system_definition system = steady_system();
    system.state[_not_snowing].value_lower_bound = 65535;
    system.number_of_particles = 300; // limited to 256
    ASSERT_TRUE(start(system));
    EXPECT_EQ(get_particle_system()->number_of_particles, 256);
    EXPECT_EQ(get_particle_count(), 255); // 256 x 65535 >> 16

    // 11 x 65535 >> 16 is 10, because the highest density is just short of one. A count of 11 is
    // thus needed to have 10 particles due.
    system.number_of_particles = 11; // 10 due at the highest density, 65535
    ASSERT_TRUE(start(system));
    // A density of zero empties the sky at once, which gives the frames below a known start of no
    // particles.
    set_target_particle_number_multiplier(0);
    generate_particles();
    EXPECT_EQ(get_particle_count(), 0);
    set_target_particle_number_multiplier(256);
    std::vector<int32_t> counts;
    for (int frame = 0; frame < 4; ++frame) {
        // Zero ticks move nothing, but the population is still adjusted. Half the shortfall is
        // added, rounded up: 10 missing adds 5, 5 missing adds 3, 2 missing adds 1 and the last
        // one adds 1. Rounding down would leave the final particle missing for good.
        update_particles(0);
        counts.push_back(get_particle_count());
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{5, 8, 9, 10}));
}

TEST_F(particle_systems, particles_wrap_around_the_box_and_restart_at_the_top)
{
    particle_system_definition system = steady_system();
    system.state[_not_snowing].value_lower_bound = 65535;
    // Velocities are 16.16 fixed point per tick, so 6 ticks move a particle by -1800, 4200 and
    // -600. The zero delta gives every particle the same velocity.
    system.velocity_lower_bound = {-300 << 16, 700 << 16, -100 << 16};
    system.velocity_delta = {0, 0, 0};
    system.box_top_height = 1000;
    system.box_bottom_height = 0;
    ASSERT_TRUE(start(system));
    std::vector<world_point3d> before;
    for (const particle_data *p : live_particles()) before.push_back(p->position);
    ASSERT_FALSE(before.empty());
    // This must equal the default definition's box width, which steady_system() leaves unchanged.
    const world_distance box = 8 * WORLD_ONE;
    update_particles(6);
    std::vector<const particle_data *> after = live_particles();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // The box is added before taking the remainder because C++ gives a negative remainder for
        // a negative dividend, while a wrapped position lies within the box.
        EXPECT_EQ(after[i]->position.x, (before[i].x - 1800 + box) % box);
        EXPECT_EQ(after[i]->position.y, (before[i].y + 4200) % box);
        // 1000 - 600: the new particles all began at the top of the box, whatever their x and y.
        EXPECT_EQ(after[i]->position.z, 400);
    }
    update_particles(6);
    // Another 600 down from 400 would be -200, below the bottom, so the particles are put back at
    // exactly the top height and the overshoot is dropped.
    for (const particle_data *p : live_particles()) EXPECT_EQ(p->position.z, 1000); // fell below 0
}

TEST_F(particle_systems, the_wind_carries_the_particles_with_it)
{
    struct row {
        const char *what;
        fixed_vector3d wind;
        int32_t dx, dy, dz; // over 6 ticks, particle velocity (-300, 700, -100) plus the wind
    };
    // Each offset is 6 x (particle velocity + wind). The second row gives 6 x (-300 + 100) = -1200
    // along x and 6 x (-100 - 50) = -900 down. A fall must stay within 1000, or the particles
    // would restart at the top and the z check would no longer hold.
    const row rows[] = {
        {"no wind", {0, 0, 0}, -1800, 4200, -600},
        {"a wind along x and down", {100 << 16, 0, -50 << 16}, -1200, 4200, -900},
        {"a wind against y and up", {0, -200 << 16, 20 << 16}, -1800, 3000, -480},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        particle_system_definition system = steady_system();
        system.state[_not_snowing].value_lower_bound = 65535;
        system.velocity_lower_bound = {-300 << 16, 700 << 16, -100 << 16};
        system.velocity_delta = {0, 0, 0};
        system.box_top_height = 1000;
        system.box_bottom_height = 0;
        wind_definition wind = *get_default_wind_definition();
        wind.velocity_lower_bound = r.wind;
        wind.velocity_delta = {0, 0, 0};
        ASSERT_TRUE(start(system, &wind));
        ASSERT_NE(get_wind_velocity(), nullptr);
        // Confirms that the wind really blows at the row's velocity before the particles are
        // judged by it.
        ASSERT_EQ(get_wind_velocity()->i, r.wind.i);
        std::vector<world_point3d> before;
        for (const particle_data *p : live_particles()) before.push_back(p->position);
        ASSERT_FALSE(before.empty());
        const world_distance box = 8 * WORLD_ONE;
        update_particles(6);
        std::vector<const particle_data *> after = live_particles();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i]->position.x, (before[i].x + r.dx + box) % box);
            EXPECT_EQ(after[i]->position.y, (before[i].y + r.dy + box) % box);
            EXPECT_EQ(after[i]->position.z, 1000 + r.dz);
        }
    }
}

TEST_F(particle_systems, a_box_width_that_is_not_a_power_of_two_costs_the_map_its_weather)
{
    // Zero gets its own case because it has no bit set and slips through the common test width &
    // (width - 1). Six is an ordinary width with two bits set.
    for (int16_t width : {int16_t(0), int16_t(6)}) {
        SCOPED_TRACE(width);
        particle_system_definition system = steady_system();
        system.box_width = width;
        test::log_capture log;
        EXPECT_FALSE(start(system));
        EXPECT_TRUE(log.contains("particle system missing.")) << log.text();
        EXPECT_EQ(get_particle_system(), nullptr);
        EXPECT_FALSE(handle_error()); // nothing is left pending to fail the map
        // A map that lost its weather goes on running, so the updates must do nothing when no
        // system is loaded.
        update_particle_clock();
        update_particles(3);
        EXPECT_EQ(get_particle_count(), 0);
    }
}

// Tests of the weather as seen by a view. The base fixture supplies the view and the surface list,
// and start_weather() adds the particle system to the map that it loads.
class particle_drawing : public test::effects_fixture {
protected:
    void SetUp() override
    {
        effects_fixture::SetUp();
        initialize_weather_once();
    }
    void TearDown() override
    {
        dispose_particle_system_from_old_map();
        effects_fixture::TearDown();
    }
    bool start_weather(const particle_system_definition &system)
    {
        dispose_particle_system_from_old_map();
        content_map map = test::flat_map(1, 1);
        map.header.particle_system_tag = TEST_PARTICLE_SYSTEM_TAG;
        std::vector<content_tag> extra = {make_particle_system_tag(TEST_PARTICLE_SYSTEM_TAG, "rain", system),
            make_collection_reference_tag(TEST_PARTICLE_REFERENCE_TAG, "rain", DEMO_WEATHER_COLLECTION_TAG),
            make_collection_tag(DEMO_WEATHER_COLLECTION_TAG, "rain", demo_weather_collection())};
        if (!start(extra, map)) return false;
        // Seeded after the map has loaded and just before the particles are created, so that they
        // land in the same places on each run.
        set_local_random_seed(1);
        return initialize_particle_system_for_new_map(TEST_PARTICLE_SYSTEM_TAG);
    }
    // The weather's surfaces of one frame, built straight into the fixture's list.
    std::vector<scene_surface> weather_surfaces(view_data *view)
    {
        // The order matters: old surfaces are cleared so that only this frame is counted, and the
        // region and an empty list must exist before the weather is built into them. Clipped
        // sprites may arrive as triangles rather than rectangles, so both kinds are collected.
        clear_scene_surfaces();
        view->region = build_mesh_region(view);
        new_surface_list(&list);
        view->main_surface_list = &list;
        build_particle_system_surface_list(view, view->region, &list);
        std::vector<scene_surface> found = surfaces_of_kind(_scene_surface_bitmap_rectangle);
        for (const scene_surface &s : surfaces_of_kind(_scene_surface_bitmap_triangles)) found.push_back(s);
        return found;
    }
};

TEST_F(particle_drawing, particles_are_drawn_inside_the_screen_beyond_the_nearest_distance)
{
    struct row {
        const char *what;
        world_distance minimum_view_distance;
        bool drawn;
    };
    const row rows[] = {
        {"near limit", 256, true},
        {"a limit beyond the whole box", 30000, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        particle_system_definition system = default_content_particle_system(TEST_PARTICLE_REFERENCE_TAG);
        // Both states have the full value, so the density is at its highest whichever state the
        // clock is in.
        system.state[_not_snowing] = {5, 0, 65535, 0, 3, 0};
        system.state[_snowing] = {5, 0, 65535, 0, 3, 0};
        system.number_of_particles = 256;
        system.minimum_view_distance = r.minimum_view_distance;
        ASSERT_TRUE(start_weather(system));
        ASSERT_GT(get_particle_count(), 0);
        update_particles(0); // fills the box's cell lists
        view_data view = view_from({16 * WORLD_ONE - 3000, 16 * WORLD_ONE, 1500}, 0, angle(65536 - 3000));
        test::vesk_random_trip_wire wire;
        std::vector<scene_surface> drawn = weather_surfaces(&view);
        // Drawing must leave the watched generator untouched: how often a frame is drawn may
        // differ between machines that have to stay in step.
        EXPECT_EQ(wire.count(), 0);
        // This also keeps the loop below from passing on an empty list when particles should be
        // visible.
        EXPECT_EQ(!drawn.empty(), r.drawn);
        for (const scene_surface &s : drawn) {
            // Depth is negative in front of the viewer, so farther than the limit means less than
            // its negative.
            EXPECT_LT(s.z, -r.minimum_view_distance);
            if (s.kind != _scene_surface_bitmap_rectangle) continue;
            EXPECT_TRUE(particle_rectangle_is_drawn(s.x0, s.y0, s.x1, s.y1, view.screen_width, view.screen_height))
                << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
        }
    }
}

TEST(particle_rectangles, a_sprite_that_touches_a_screen_edge_is_not_drawn)
{
    struct row {
        int32_t left, top, right, bottom;
        bool drawn;
    };
    // The comparisons are strict on all four sides: on a 640 by 480 screen, 1 to 639 by 1 to 479
    // is the largest rectangle that is drawn. One with equal left and right has no width and is
    // rejected even in the middle of the screen.
    const row rows[] = {
        {10, 10, 20, 20, true}, {0, 10, 20, 20, false},  // touches the left edge
        {10, 0, 20, 20, false},                          // the top
        {10, 10, 640, 20, false},                        // the right
        {10, 10, 20, 480, false},                        // the bottom
        {1, 1, 639, 479, true}, {20, 10, 20, 20, false}, // empty
        {-5, 10, 20, 20, false},                         // mostly visible, still not drawn
    };
    for (const row &r : rows)
        EXPECT_EQ(particle_rectangle_is_drawn(r.left, r.top, r.right, r.bottom, 640, 480), r.drawn)
            << r.left << " " << r.top << " " << r.right << " " << r.bottom;
}

} // namespace
} // namespace vesk
