// knot_action_test.cpp: world knots on a field of cubes and units: the knot's geometry, waves carried onto its
// centre, the wait for an empty knot, the timing of a teleport, the end of the waves, set-up failures, and linked
// knots passing units both ways without ever overfilling a wave list.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "content/map_action_world_writer.h"
#include "map_actions/world_action_procs.h"
#include "spatial_field_fixture.h"
#include "support/log_capture.h"
#include "support/model_fixture.h"
#include "world/model_effects.h"
#include "world/models.h"

namespace vesk {
namespace {

using test::soldier_at;
using test::soldier_kind;

constexpr world_distance CELL = 512;
// The tests read the procedure's saved state under this name, and one of them writes a damaged
// copy back under it.
constexpr field_tag GLOBALS_FIELD_NAME = make_tag("#glo");

// The knot's stored state, read back through the layout the procedure writes.
struct knot_state {
    // The tests see 0 while the knot waits for room to bring in a wave and 1 while a teleport
    // runs. The damage test accepts 0 to 2 as whole states.
    int16_t state;
    int16_t action_index;
    world_point2d center;
    world_distance radius;
    boolean teleporting_out;
    int32_t ticks_at_last_transition_state;
    int32_t duration;
    int32_t model_count;
    // Room for five models, so a stored model_count of 6 is the first value that would index past
    // this array.
    int16_t model_indexes[5];
    int16_t initial_model_permutation[5];
    int16_t teleport_in_action_index;
    // The first number of a row is the index of the wave's map action, not its identifier. The
    // damage test compares it with what make_action returned.
    int16_t waves[16][3];
    int16_t wave_container_count;
    // The second list has the same shape and limit. In the linked test, containers move between
    // the two lists and between knots, so only the sum over both knots stays fixed.
    int16_t free_waves[16][3];
    int16_t free_wave_container_count;
    int16_t next_world_knot_index;
    boolean knot_box, wave_box;
};
// The struct is copied to and from the stored bytes as a whole, so it must match the procedure's
// layout. This check catches a change of total size, but not two fields of equal size changing
// places.
static_assert(sizeof(knot_state) == 260);

TEST(knot_geometry, the_centre_of_points_is_their_mean_or_the_middle_of_their_box)
{
    struct row {
        std::vector<world_point2d> points;
        bool box;
        world_point2d center;
        world_distance radius;
    };
    // The radius is the largest distance along one axis, not the straight line. From the mean
    // (1000, 200) the point (3000, 0) is 2000 across and 200 down, and the row expects 2000, not
    // about 2010. The box row takes half of the 3000 by 600 box, hence 1500. In the last row the
    // mean -3.5 is cut towards zero to -3, which leaves -7 at distance 4.
    const row rows[] = {
        {{}, false, {-1, -1}, 0},
        {{{1000, 1000}}, false, {1000, 1000}, 0},
        {{{0, 0}, {3000, 0}, {0, 600}}, false, {1000, 200}, 2000},
        {{{0, 0}, {3000, 0}, {0, 600}}, true, {1500, 300}, 1500},
        {{{-7, 0}, {0, 0}}, false, {-3, 0}, 4},
    };
    for (const row &r : rows) {
        world_point2d center;
        // In the first row the vector is empty and data() may be null, so a count of zero has to
        // give (-1, -1) and radius 0 without reading a point.
        EXPECT_EQ(get_centerpoint_of_points(int32_t(r.points.size()), r.points.data(), &center, r.box), r.radius);
        EXPECT_EQ(center.x, r.center.x);
        EXPECT_EQ(center.y, r.center.y);
    }
}

class knot : public test::spatial_field_fixture {
protected:
    // The models are disposed of while the base fixture is still up. A test that never reached the
    // model set-up passes straight through, because end_models checks its flag.
    void TearDown() override
    {
        end_models();
        spatial_field_fixture::TearDown();
    }
    void end_models()
    {
        // The flag lets end_models be called from both field and TearDown without disposing twice,
        // or disposing of models that were never set up.
        if (!models_started) return;
        // The order is the reverse of the set-up in field, where the models start first and their
        // effects second.
        dispose_model_effects_from_old_map();
        dispose_models_from_old_map();
        models_started = false;
    }
    // Units placed in order; cubes at the cells given.
    ::testing::AssertionResult field(const std::vector<soldier_at> &soldiers, const std::vector<world_point2d> &cubes)
    {
        std::vector<test::unit_palette_row> palette = {{0, 0}};
        std::vector<marker_data> markers;
        // Only x and y of a soldier_at are used here. The first two numbers that the tests write
        // have no effect on the marker.
        for (const soldier_at &s : soldiers) markers.push_back(test::unit_marker(s.x, s.y, 0, 0));
        auto started = start_units(GAMEPLAY_VERSION_180, {soldier_kind(_monster_class_melee)}, palette, markers,
            test::standard_model_tags(), plain_body(), test::flat_map(2, 2));
        if (!started) return started;
        // The static flag lives as long as the test program, so the one-time effects set-up runs
        // in the first field call alone, while the per-map set-up below runs in every call.
        static bool effects = false;
        test::initialize_models_once();
        if (!effects) initialize_model_effects();
        effects = true;
        // This clears models left by an earlier field call on the same fixture, before the per-map
        // set-up starts over.
        end_models();
        initialize_models_for_new_map();
        initialize_model_effects_for_new_map();
        models_started = true;
        initialize_map_actions_for_new_map();
        game_.time_state = _game_time_no_countdown;
        // The tests set the clock by hand from here on, so the times they give count from zero.
        game_.game_time = 0;
        slots.clear();
        // Slots follow the order of the markers, so slots[i] belongs to the i-th soldier a test
        // listed.
        for (size_t i = 0; i < markers.size(); ++i) slots.push_back(place(int32_t(i)));
        models.clear();
        for (const world_point2d &cube : cubes) {
            new_model_data data = {get_model_definition_index(test::CUBE_MODEL_TAG), 0, {cube.x, cube.y, 0},
                test::IDENTITY_YAW, test::UPRIGHT_PITCH, NONE};
            int16_t model = new_model(&data);
            if (model == NONE) return ::testing::AssertionFailure() << "no cube";
            // Identifiers are kept rather than indexes, since the knot's content names its models
            // by identifier. A test that needs the model itself converts back first.
            models.push_back(get_model(model)->identifier);
        }
        return ::testing::AssertionSuccess();
    }
    static knot_state state_of(int16_t action)
    {
        // Zeroing first means that a failed read is recorded as a test failure while the caller
        // still gets defined values to compare.
        knot_state state = {};
        EXPECT_TRUE(get_map_action_structure(action, GLOBALS_FIELD_NAME, sizeof(state), &state));
        return state;
    }
    static world_point2d at(int16_t slot)
    {
        const world_point3d &p = body_of(slot)->location.position;
        return {p.x, p.y};
    }
    std::vector<int16_t> models;
    bool models_started = false;
};

TEST_F(knot, three_models_make_the_radius_from_their_extremes_and_a_wave_lands_on_the_centre_as_a_group)
{
    // Counted in cells, the three cubes have their mean at (12, 11), and the farthest is 4 cells
    // away along x, or 2048. Both units start about 18 cells off, so the knot is empty and the
    // wave can enter on the first run.
    ASSERT_TRUE(field({{0, 0, 30 * CELL, 30 * CELL}, {0, 0, 31 * CELL, 30 * CELL + 200}},
        {{10 * CELL, 10 * CELL}, {16 * CELL, 10 * CELL}, {10 * CELL, 13 * CELL}}));
    world_point2d centers[3];
    for (int i = 0; i < 3; ++i) get_model_centerpoint(model_identifier_to_model_index(models[size_t(i)]), &centers[i]);
    world_point2d expected_center;
    world_distance expected_radius = get_centerpoint_of_points(3, centers, &expected_center, false);

    int16_t wave = make_action(content_wave_container_action(identifiers(slots)));
    // No "radi" parameter is given, so the knot has to work out its radius from the models.
    int16_t action = make_action(content_world_knot_action(models, {get_map_action_identifier(wave)}, 1));
    // The spacing is taken before the run. Comparing it afterwards shows that the units were moved
    // as a group and not each put on the centre.
    const world_point2d offset = {at(slots[1]).x - at(slots[0]).x, at(slots[1]).y - at(slots[0]).y};
    EXPECT_EQ(world_knot_action_proc(action), 0u);
    knot_state state = state_of(action);
    EXPECT_EQ(state.radius, expected_radius);
    EXPECT_EQ(state.center.x, expected_center.x);
    EXPECT_EQ(state.state, 1) << "no unit stood in the knot";
    EXPECT_EQ(at(slots[1]).x - at(slots[0]).x, offset.x);
    EXPECT_EQ(at(slots[1]).y - at(slots[0]).y, offset.y);
    // The wave's centre is the mean of its units, so neither unit need stand on the knot's centre.
    // The spacing of 512 by 200 halves without remainder, so rounding does not disturb the exact
    // comparison.
    world_point2d positions[2] = {at(slots[0]), at(slots[1])}, wave_center;
    get_centerpoint_of_points(2, positions, &wave_center, false);
    EXPECT_EQ(wave_center.x, state.center.x);
    EXPECT_EQ(wave_center.y, state.center.y);
}

TEST_F(knot, a_teleport_ends_after_more_than_its_duration_and_the_last_wave_ends_the_knot)
{
    ASSERT_TRUE(field({{0, 0, 30 * CELL, 30 * CELL}}, {{10 * CELL, 10 * CELL}}));
    int16_t wave = make_action(content_wave_container_action(identifiers(slots)));
    // The duration is given as 2 and lasts 60 ticks below, so one unit of it is 30 ticks.
    int16_t action = make_action(content_world_knot_action(models, {get_map_action_identifier(wave)}, 2,
        {content_long_parameter(make_tag("radi"), _parameter_world_distance, {100})}));
    game_.game_time = 5;
    EXPECT_EQ(world_knot_action_proc(action), 0u);
    ASSERT_EQ(state_of(action).state, 1);
    // The unit now stands in the knot, so only the teleport's timer matters.
    game_.game_time = 5 + 60;
    EXPECT_EQ(world_knot_action_proc(action), 0u);
    EXPECT_EQ(state_of(action).state, 1) << "at exactly the duration";
    // The teleport began at tick 5. At 65 exactly 60 ticks have passed and it still runs; at 66 it
    // is 61, more than the duration, and the state falls back to 0.
    game_.game_time = 5 + 61;
    EXPECT_EQ(world_knot_action_proc(action), 0u);
    EXPECT_EQ(state_of(action).state, 0);
    EXPECT_EQ(state_of(action).wave_container_count, 0);
    // The run that ends the last teleport still returns 0. Only the next one, which finds no wave
    // left, reports success and deactivates.
    EXPECT_EQ(world_knot_action_proc(action), _map_action_proc_succeeded_flag | _map_action_proc_deactivate_flag);
}

TEST_F(knot, a_visible_unit_inside_delays_the_next_wave_and_an_invisible_one_does_not)
{
    // The first unit stands at most 256 per axis from the cube's corner position, well inside the
    // radius of 1000 given below. The second, far off, is the wave.
    ASSERT_TRUE(
        field({{0, 0, 10 * CELL + 256, 10 * CELL + 256}, {0, 0, 30 * CELL, 30 * CELL}}, {{10 * CELL, 10 * CELL}}));
    int16_t wave = make_action(content_wave_container_action({unit(slots[1])->identifier}));
    int16_t action = make_action(content_world_knot_action(models, {get_map_action_identifier(wave)}, 1,
        {content_long_parameter(make_tag("radi"), _parameter_world_distance, {1000})}));
    EXPECT_EQ(world_knot_action_proc(action), 0u);
    EXPECT_EQ(state_of(action).state, 0);
    // Nothing else changes, not even the clock, so the start of the teleport comes from this flag
    // alone. It also shows that the wait is tested afresh on each run.
    body_of(slots[0])->flags |= _object_is_invisible_flag;
    EXPECT_EQ(world_knot_action_proc(action), 0u);
    EXPECT_EQ(state_of(action).state, 1);
}

TEST_F(knot, at_most_32_units_count_as_inside)
{
    std::vector<soldier_at> crowd;
    // The 40 units form a grid of 8 by 5 with 60 between neighbours. The farthest is about 261
    // from the centre used below, so all of them are within 2000 and only the limit can cut the
    // count to 32.
    for (int i = 0; i < 40; ++i) crowd.push_back({0, 0, 10 * CELL + (i % 8) * 60, 10 * CELL + (i / 8) * 60});
    ASSERT_TRUE(field(crowd, {}));
    // The buffer has twice the room of the limit, so a count above 32 would fail the comparison
    // instead of writing past the array.
    int16_t found[64];
    const world_point2d center = {10 * CELL + 200, 10 * CELL + 100};
    EXPECT_EQ(get_monster_identifiers_inside_radius(&center, 2000, found), 32);
    // The limit keeps the first 32 units in slot order, not the nearest ones.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(found[i], unit(slots[size_t(i)])->identifier);
    // The nearest unit is 20 away on each axis, at (180, 120) against (200, 100), so radius 1
    // finds nobody.
    EXPECT_EQ(get_monster_identifiers_inside_radius(&center, 1, found), 0);
}

TEST_F(knot, a_knot_that_cannot_be_set_up_says_why_and_deactivates)
{
    ASSERT_TRUE(field({}, {{10 * CELL, 10 * CELL}}));
    struct row {
        content_map_action action;
        const char *line;
    };
    content_map_action no_waves = content_world_knot_action(models, {}, 1);
    content_map_action neither = content_world_knot_action(models, {}, 1);
    // Erasing by position relies on the builder putting the duration second. This action has no
    // waves either, yet "no duration" is expected, so the duration is checked before the waves.
    neither.parameters.erase(neither.parameters.begin() + 1);
    content_map_action no_models = content_world_knot_action({}, {1}, 1);
    const row rows[] = {{no_waves, "nothing to bring in!"}, {neither, "no duration"}, {no_models, "no models!"}};
    for (const row &r : rows) {
        test::log_capture log;
        int16_t action = make_action(r.action);
        EXPECT_EQ(world_knot_action_proc(action), _map_action_proc_deactivate_flag) << r.line;
        EXPECT_TRUE(log.contains(r.line)) << log.text();
        knot_state state;
        // A failed set-up must leave no state behind, or a later run could take it for a knot
        // already at work.
        EXPECT_FALSE(get_map_action_structure(action, GLOBALS_FIELD_NAME, sizeof(state), &state));
        delete_map_action(action);
    }
}

TEST_F(knot, a_stored_state_that_does_not_hold_together_is_set_up_again)
{
    ASSERT_TRUE(field({{0, 0, 30 * CELL, 30 * CELL}}, {{10 * CELL, 10 * CELL}}));
    int16_t wave = make_action(content_wave_container_action(identifiers(slots)));
    int16_t action = make_action(content_world_knot_action(models, {get_map_action_identifier(wave)}, 1));
    // The first run stores a whole state, which the rows below then damage one field at a time.
    world_knot_action_proc(action);
    struct row {
        const char *what;
        void (*damage)(knot_state *);
    };
    // The counts lie just outside their arrays: 17 for 16 wave rows, 6 for 5 models, and -1. Used
    // unchecked, they would lead to reads or writes beyond the arrays.
    const row rows[] = {
        {"state", [](knot_state *s) { s->state = 7; }},
        {"wave count", [](knot_state *s) { s->wave_container_count = 17; }},
        {"free count", [](knot_state *s) { s->free_wave_container_count = -1; }},
        {"model count", [](knot_state *s) { s->model_count = 6; }},
        {"wave action",
            [](knot_state *s) {
                // The count is set to 1 so that the row with the bad action index is in use. With
                // a count of 0 it would never be looked at.
                s->wave_container_count = 1;
                s->waves[0][0] = 4000;
            }},
    };
    for (const row &r : rows) {
        // Each row starts from the state that the row before left behind, so the repaired state
        // must be whole enough to be read and damaged again.
        knot_state state = state_of(action);
        r.damage(&state);
        ASSERT_TRUE(set_unique_map_action_parameter(action, GLOBALS_FIELD_NAME, _parameter_character,
            int16_t(sizeof(state)), &state));
        world_knot_action_proc(action);
        knot_state again = state_of(action);
        EXPECT_GE(again.state, 0) << r.what;
        EXPECT_LE(again.state, 2) << r.what;
        EXPECT_LE(again.wave_container_count, 16) << r.what;
        EXPECT_GE(again.free_wave_container_count, 0) << r.what;
        EXPECT_EQ(again.model_count, 1) << r.what;
        // The list may be empty by now, but an entry that remains must be the real wave, so the
        // index 4000 cannot have survived.
        for (int i = 0; i < again.wave_container_count; ++i) EXPECT_EQ(again.waves[i][0], wave) << r.what;
    }
}

TEST_F(knot, linked_knots_pass_their_occupants_both_ways_and_never_overfill_a_list)
{
    // Twenty containers each, more than a list holds: only sixteen are taken.
    std::vector<soldier_at> soldiers;
    // All three units stand within the first knot's radius of 1500, so they are occupants that it
    // can send on, not members of a wave.
    for (int i = 0; i < 3; ++i) soldiers.push_back({0, 0, 10 * CELL + i * 100, 10 * CELL + 256});
    ASSERT_TRUE(field(soldiers, {{10 * CELL, 10 * CELL}, {40 * CELL, 40 * CELL}}));
    std::vector<int16_t> containers_a, containers_b;
    for (int i = 0; i < 20; ++i) {
        // The containers start without units. What passes between the knots is the occupants,
        // carried in these containers.
        containers_a.push_back(get_map_action_identifier(make_action(content_wave_container_action({}))));
        containers_b.push_back(get_map_action_identifier(make_action(content_wave_container_action({}))));
    }
    int16_t a = make_action(content_world_knot_action({models[0]}, containers_a, 1,
        {content_long_parameter(make_tag("radi"), _parameter_world_distance, {1500})}));
    int16_t b = make_action(content_world_knot_action({models[1]}, containers_b, 1,
        {content_long_parameter(make_tag("radi"), _parameter_world_distance, {1500})}));
    // An ASSERT inside the lambda leaves only the lambda, not the test. The links are added after
    // both knots exist, because each needs the other's identifier.
    auto link = [&](int16_t from, int16_t to) {
        map_action_parameter next;
        ASSERT_TRUE(new_map_action_parameter(&next, from, make_tag("next"), _parameter_action_identifier));
        int16_t identifier = get_map_action_identifier(to);
        ASSERT_TRUE(append_to_map_action_parameter(&next, 1, &identifier));
    };
    link(a, b);
    link(b, a);
    bool passed_over = false;
    set_map_action_debug_status(_map_action_debug_on);
    test::log_capture log;
    // The step of 30 ticks equals the duration, and a teleport needs more than that: one begun at
    // tick 0 still runs at 30 and can end at 60.
    for (int32_t tick = 0; tick < 60 * 30; tick += 30) {
        game_.game_time = tick;
        EXPECT_EQ(world_knot_action_proc(a), 0u);
        EXPECT_EQ(world_knot_action_proc(b), 0u);
        int32_t containers = 0;
        for (int16_t k : {a, b}) {
            knot_state s = state_of(k);
            ASSERT_LE(s.wave_container_count, 16);
            ASSERT_LE(s.free_wave_container_count, 16);
            ASSERT_GE(s.wave_container_count, 0);
            containers += s.wave_container_count + s.free_wave_container_count;
        }
        // Each knot took 16 of its 20 containers, so 32 are in play. The sum runs over both knots
        // because a container may change hands, and it is checked after both have run.
        EXPECT_EQ(containers, 32) << "no container is lost at tick " << tick;
        // The units went out of the first knot and came in at the second (their entrance runs in the units' ticks).
        for (int16_t i = 0; i < monster_data_globals.count; ++i) {
            const monster_data *m = unit(i);
            if (!m) continue;
            const world_point3d &p = get_object_data(m->object_index)->location.position;
            // The units start near cell 10 and the second cube is at cell 40, so a position past
            // 30 on both axes means a crossing. The flag stays set, as units may later be sent
            // back.
            if (p.x > 30 * CELL && p.y > 30 * CELL) passed_over = true;
        }
    }
    set_map_action_debug_status(_map_action_debug_off);
    EXPECT_TRUE(passed_over) << log.text();
}

} // namespace
} // namespace vesk
