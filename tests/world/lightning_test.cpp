// lightning_test.cpp: bolts draw the synchronised generator only for their control points and their scars, in the
// order given; their segment counts, states, tips and lifetimes follow their ends; their drawing draws only the
// local generator.

#include <gtest/gtest.h>

#include <vector>

#include "support/effects_fixture.h"
#include "support/log_capture.h"
#include "world/lightning.h"
#include "world/random.h"

namespace vesk {
namespace {

// Follows bolts from creation through their updates to the drawn frame. Each test builds a
// definition, loads it into a new map with start_with, and passes the index it gets to strike;
// update_lightning then moves the bolts on, and get_lightning gives null once a bolt is freed. A
// trip wire counts the synchronised generator's draws from where it is declared, so its place in a
// test decides which steps are measured. Several tests write straight into a bolt's data to fix
// its shape or target.
constexpr tag BOLT_TAG = make_tag("lig0");

class lightning_test : public test::effects_fixture {
protected:
    // Starts from the default definition, so whatever is not set here keeps its default. The
    // collection reference and the three sequences point at the effects collection the fixture
    // supplies.
    static lightning_definition bolt_definition(int16_t velocity, int32_t fade_duration = 90, uint32_t flags = 0)
    {
        lightning_definition definition = *get_default_lightning_definition();
        definition.flags = flags;
        definition.collection_reference_tag = test::EFFECTS_REFERENCE_TAG;
        definition.sequence_indexes[_lightning_sequence_fork] = _effect_sequence_fork;
        definition.sequence_indexes[_lightning_sequence_main_bolt] = _effect_sequence_bolt;
        definition.sequence_indexes[_lightning_sequence_stain] = _effect_sequence_scar;
        definition.velocity = velocity;
        definition.fade_duration = fade_duration;
        return definition;
    }
    // Starts the map with this one bolt definition and returns its index, or NONE when the map
    // does not start. Tests that loop over rows call it again for each definition.
    int16_t start_with(const lightning_definition &definition)
    {
        if (!start({make_lightning_tag(BOLT_TAG, "bolt", definition)})) return NONE;
        return index_of(&lightning_definitions, BOLT_TAG);
    }
    // Without a target the bolt is aimed at a fixed point; with one, its end is taken from the
    // object when the endpoints are updated.
    static int16_t strike(int16_t type, world_point3d from, world_point3d to, int16_t target = NONE)
    {
        new_lightning_data data = {type, NONE, target, from, to};
        return new_lightning(&data);
    }
    int16_t target_at(world_point3d p)
    {
        new_object_data data = at(p.x, p.y, p.z);
        int16_t index = new_object(&data);
        get_object_data(index)->height1 = 200;
        return index;
    }
};

// The common starting point. Most bolts run from here along x alone, so their length is simply the
// difference in x.
constexpr world_point3d A = {8 * WORLD_ONE, 16 * WORLD_ONE, 300};

TEST_F(lightning_test, control_points_draw_only_for_the_axes_that_have_room)
{
    int16_t type = start_with(bolt_definition(102));
    ASSERT_NE(type, NONE);
    struct row {
        const char *what;
        world_point3d to;
        int32_t draws;
        int16_t points;
    };
    // With the default fade the count of points is the length / 341 rounded down: 3 / 341 = 0 and
    // 4000 / 341 = 11. A bolt with no points is still created and starts on its way.
    const row rows[] = {
        {"equal ends", A, 0, 0},
        {"length 3: J is 1, H is 0", {A.x + 3, A.y, A.z}, 4, 0},
        {"length 4000", {A.x + 4000, A.y, A.z}, 6, 4000 / 341},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Declared before the strike, so the count covers the creation's draws and nothing from
        // starting the map.
        test::vesk_random_trip_wire wire;
        int16_t bolt = strike(type, A, r.to);
        ASSERT_NE(bolt, NONE);
        EXPECT_EQ(wire.count(), r.draws);
        EXPECT_EQ(get_lightning(bolt)->number_of_points, r.points);
        EXPECT_EQ(get_lightning_state(bolt), _lightning_on_way_to_target);
    }
}

TEST_F(lightning_test, the_segment_count_follows_the_fade_until_the_first_endpoint_update)
{
    struct row {
        int32_t fade_duration;
        int32_t at_creation_divisor;
        int32_t after_update_divisor;
    };
    // A smaller divisor means more segments: a length of 3200 gives 20 at 160, 25 at 128 and 9 at
    // 341. Only the fade of 10 changes its divisor at the update.
    const row rows[] = {{10, 160, 341}, {0, 128, 128}, {90, 341, 341}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.fade_duration);
        int16_t type = start_with(bolt_definition(102, r.fade_duration));
        ASSERT_NE(type, NONE);
        world_point3d where = {A.x + 5000, A.y, 0};
        int16_t target = target_at(where);
        int16_t bolt = strike(type, A, {A.x + 4000, A.y, A.z});
        lightning_data *data = const_cast<lightning_data *>(get_lightning(bolt));
        // The creation's own endpoint update already found the target; measure the created length again.
        int32_t length = distance3d(&data->start, &data->end);
        EXPECT_EQ(data->number_of_points, length / r.at_creation_divisor);
        // The index and the identifier are set together so that both name the same object.
        data->target_object_index = target;
        data->target_object_identifier = get_object_data(target)->identifier;
        update_lightning();
        world_point3d center;
        get_object_point(_object_center_point, target, &center);
        EXPECT_EQ(data->end.x, center.x);
        EXPECT_EQ(data->end.z, center.z);
        // The update has moved the end to the target's center, so the count is measured over the
        // new length and with the second divisor.
        EXPECT_EQ(data->number_of_points, distance3d(&data->start, &center) / r.after_update_divisor);
    }
}

TEST_F(lightning_test, a_bolt_whose_target_dies_fades_in_that_tick_where_the_target_was)
{
    // At 50 a tick, some 3000 units take about 60 updates, so a bolt that fades on the second one
    // does so because its target is gone, not because it arrived.
    int16_t type = start_with(bolt_definition(50));
    int16_t target = target_at({A.x + 3000, A.y, 0});
    int16_t bolt = strike(type, A, {0, 0, 0}, target);
    update_lightning();
    // Copied by value, because the next update works on the same bolt record.
    world_point3d end = get_lightning(bolt)->end;
    EXPECT_EQ(get_lightning_state(bolt), _lightning_on_way_to_target);
    delete_object(target);
    update_lightning();
    EXPECT_EQ(get_lightning_state(bolt), _lightning_fading);
    EXPECT_EQ(get_lightning(bolt)->end.x, end.x);
    EXPECT_EQ(get_lightning(bolt)->end.z, end.z);
}

TEST_F(lightning_test, states_run_on_the_way_shocking_fading_then_free)
{
    lightning_definition definition = bolt_definition(400, 5);
    // Each of these two states lasts one update longer than its duration: a shock of 3 takes four
    // updates and a fade of 5 takes six.
    definition.shock_duration = 3;
    int16_t type = start_with(definition);
    int16_t bolt = strike(type, A, {A.x + 1000, A.y, A.z});
    // time_to_target 1000 / 400 = 2: on the way for two updates, shocking for four, fading for six.
    std::vector<int16_t> states;
    for (int tick = 0; tick < 20 && get_lightning(bolt); ++tick) {
        update_lightning();
        // The bolt is looked up again because this update may have freed it. NONE is then recorded
        // once, and the loop's own check ends the run.
        states.push_back(get_lightning(bolt) ? get_lightning_state(bolt) : int16_t(NONE));
    }
    const std::vector<int16_t> expected = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, NONE};
    EXPECT_EQ(states, expected);

    int16_t stopped = strike(type, A, {A.x + 1000, A.y, A.z});
    update_lightning();
    // The bolt is still on its way after one update, so stopping it goes to fading without
    // shocking first.
    stop_lightning(stopped);
    EXPECT_EQ(get_lightning_state(stopped), _lightning_fading);
}

TEST_F(lightning_test, the_length_rule_frees_a_bolt_once_its_reach_passes_length_and_tail)
{
    struct row {
        uint32_t flags;
        int32_t bolt_length;
        int32_t updates_alive;
    };
    // 2000 a tick on a bolt of 1000: reach 2000 after the first update.
    const row rows[] = {
        {_lightning_duration_based_on_length_flag, 500, 1}, {_lightning_duration_based_on_length_flag, 2500, 2},
        {0, 500, 182}, // shocking from the first update for 91 more, then fading for 91
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.bolt_length);
        lightning_definition definition = bolt_definition(2000, 90, r.flags);
        definition.bolt_length = r.bolt_length;
        int16_t bolt = strike(start_with(definition), A, {A.x + 1000, A.y, A.z});
        int32_t alive = 0;
        // The cap ends the loop if a bolt is never freed; the longest row needs 182.
        while (get_lightning(bolt) && alive < 500) {
            update_lightning();
            if (get_lightning(bolt)) ++alive;
        }
        EXPECT_EQ(alive, r.updates_alive);
    }
}

TEST_F(lightning_test, the_tip_keeps_to_the_end_once_its_fraction_passes_the_end)
{
    struct row {
        const char *what;
        int32_t length;
        int16_t velocity;
        bool on_end;
    };
    const row rows[] = {
        {"slow: a = 100 * 256 / 1000 = 25", 1000, 100, false},
        {"past the end: a = 512", 1000, 2000, true},
        // 2563 * 256 / 10 = 65612, whose low 16 bits (76) would put the tip back near the start.
        {"short and fast", 10, 2563, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t type = start_with(bolt_definition(r.velocity));
        int16_t bolt = strike(type, A, {A.x + r.length, A.y, A.z});
        // The first update leaves the tip at the start and the second moves it by one tick's
        // travel, which is why the expected fraction uses the velocity once.
        update_lightning();
        update_lightning();
        const lightning_data *data = get_lightning(bolt);
        ASSERT_NE(data, nullptr);
        // The fraction is in 256ths of the length and is kept in 32 bits, so the short and fast
        // row gives the full 65612.
        int32_t a = r.velocity * 256 / r.length;
        world_point3d expected = r.on_end ? data->end : lightning_spine_point(data, a);
        EXPECT_EQ(data->tip.x, expected.x);
        EXPECT_EQ(data->tip.y, expected.y);
        EXPECT_EQ(data->tip.z, expected.z);
        // This location follows the tip even though these bolts do not have the scar flag.
        EXPECT_EQ(data->last_stained_location.x, data->tip.x);
    }
}

TEST_F(lightning_test, scars_are_stamped_every_128_units_of_the_tips_path)
{
    struct row {
        int16_t velocity;
        int32_t stains;
    };
    // Each stain draws the synchronised generator once: a tip that moves less than 128 a tick stamps nothing.
    const row rows[] = {{100, 0}, {127, 0}, {256, 1}, {1000, 7}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.velocity);
        int16_t type = start_with(bolt_definition(r.velocity, 90, _lightning_scars_ground_flag));
        // A straight spine along x, so that the tip moves a / 256 of the length: 31.25 units for each unit of a.
        int16_t bolt = strike(type, A, {A.x + 8000, A.y, A.z});
        auto *data = const_cast<lightning_data *>(get_lightning(bolt));
        // Replaces the control points drawn at creation, which could bend the spine and change how
        // far the tip travels.
        data->start_control_point = {A.x + 8000 / 3, A.y, A.z};
        data->end_control_point = {A.x + 2 * 8000 / 3, A.y, A.z};
        update_lightning();
        // Declared after the first update, so it counts just the one in which the tip makes its
        // first move.
        test::vesk_random_trip_wire wire;
        update_lightning();
        EXPECT_EQ(wire.count(), r.stains);
        EXPECT_NE(get_lightning(bolt), nullptr);
    }
}

TEST_F(lightning_test, drawing_draws_only_the_local_generator_and_nothing_for_an_empty_bolt)
{
    int16_t type = start_with(bolt_definition(600));
    strike(type, A, {A.x + 6000, A.y, A.z});
    // Equal ends give a bolt with no points. It must still be alive when the frame is drawn, or
    // the frame would say nothing about such bolts.
    int16_t empty = strike(type, A, A);
    for (int tick = 0; tick < 6; ++tick) update_lightning();
    ASSERT_NE(get_lightning(empty), nullptr);
    view_data view = view_from({2 * WORLD_ONE, 16 * WORLD_ONE, 2500}, 0, angle(65536 - 4000));
    // Both seeds are read just before the frame, so a difference afterwards can only come from
    // drawing it.
    uint32_t seed = get_random_seed();
    uint32_t local_seed = get_local_random_seed();
    {
        test::vesk_random_trip_wire wire;
        draw_frame(&view);
        EXPECT_EQ(wire.count(), 0);
    }
    EXPECT_EQ(get_random_seed(), seed);
    EXPECT_NE(get_local_random_seed(), local_seed);
    std::vector<scene_surface> segments = surfaces_of_kind(_scene_surface_bitmap_triangles);
    ASSERT_FALSE(segments.empty());
    int32_t main_segments = 0;
    for (const scene_surface &segment : segments) {
        // Segments come at two vertical scales. Those at 128 are counted as the main bolt's and
        // must appear; those at 256 are allowed but not required.
        EXPECT_TRUE(segment.vertical_scale == 128 || segment.vertical_scale == 256);
        EXPECT_EQ(segment.horizontal_scale, 256);
        EXPECT_LT(segment.z, -34);
        main_segments += segment.vertical_scale == 128;
    }
    EXPECT_GT(main_segments, 0);
    EXPECT_FALSE(surfaces_of_kind(_scene_surface_map_overlay).empty());
}

} // namespace
} // namespace vesk
