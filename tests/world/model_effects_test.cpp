// model_effects_test.cpp: model effects: their course over ticks, completion and the action told, permutation
// changes folded into a running effect, material fades, projectiles asked for, and models that go away under them.

#include <gtest/gtest.h>

#include "map_actions/map_actions.h"
#include "support/map_action_results.h"
#include "support/scenery_fixture.h"
#include "world/geometry.h"

namespace vesk {
namespace {

using test::_map_action_result_error;
using test::_map_action_result_none;
using test::_map_action_result_success;
using test::CUBE_MODEL_TAG;
using test::get_map_action_result;
using test::IDENTITY_YAW;
using test::UPRIGHT_PITCH;

// Starts a flat map with ten watched actions, so that a test can place a cube, start an effect on
// it and step the effects by hand. The outcome is then read from three places: the model's own
// fields, the effect table and the result last told to the action.
class model_effects_test : public test::scenery_fixture {
protected:
    void SetUp() override
    {
        scenery_fixture::SetUp();
        ASSERT_TRUE(start(test::flat_map(1, 1)));
        // Actions in slots 0 to 9, so that the effects can name them by identifier.
        for (int16_t i = 0; i < 10; ++i) ASSERT_EQ(new_map_action(NONE), i);
        for (int16_t i = 0; i < 10; ++i) test::watch_map_action_results(i);
    }
    // Effects name their action by identifier, while the results are read back by slot: a test
    // passes action(5) to the effect and then asks for the result of 5.
    static int32_t action(int16_t index) { return get_map_action_identifier(index); }
    static int16_t place_cube(int32_t x = 8, int32_t y = 8)
    {
        new_model_data data = {get_model_definition_index(CUBE_MODEL_TAG), 0, {x * WORLD_ONE, y * WORLD_ONE, 0},
            IDENTITY_YAW, UPRIGHT_PITCH, NONE};
        return new_model(&data);
    }
    // A request that does nothing beyond its flags and duration. The optional indexes must be set
    // to NONE by hand, because the zeros of the empty initializer would name permutation 0 and
    // material 0, both of them real. Equal first and last scales keep the size constant until a
    // test changes one.
    static new_model_effect_data effect(uint16_t flags, int16_t duration)
    {
        new_model_effect_data data = {};
        data.flags = flags;
        data.duration = duration;
        data.new_permutation = NONE;
        data.set_permutation = NONE;
        data.material_fading_index = NONE;
        data.initial_scale = data.final_scale = 512;
        data.projectile_type_to_create = tag(NONE);
        return data;
    }
    // Finished effects leave empty slots, for which get_model_effect returns null, so the table's
    // count alone does not tell how many still run. Each slot that is not null adds 1.
    static int32_t running_effects()
    {
        int32_t count = 0;
        for (int16_t i = 0; i < model_effect_data_globals.count; ++i) count += get_model_effect(i) != nullptr;
        return count;
    }
    static void ticks(int n)
    {
        for (int i = 0; i < n; ++i) update_model_effects();
    }
};

// The request itself sets only the desired permutation; the current one and the action's result
// wait for the update. That one tick then brings everything to its target, including a cross-fade
// amount back at 0.
TEST_F(model_effects_test, an_effect_of_no_duration_completes_on_the_next_tick)
{
    int16_t model = place_cube();
    new_model_effect_data data = effect(_scale_model_flag, 0);
    data.new_permutation = 2;
    data.final_scale = 1024;
    ASSERT_TRUE(new_model_effect(model, action(5), &data));
    EXPECT_EQ(get_model(model)->desired_model_permutation, 2);
    EXPECT_EQ(get_model(model)->model_permutation, 0);
    EXPECT_EQ(get_map_action_result(5), _map_action_result_none);
    ticks(1);
    EXPECT_EQ(get_map_action_result(5), _map_action_result_success);
    EXPECT_EQ(get_model(model)->model_permutation, 2);
    EXPECT_EQ(get_model(model)->permutation_crossfade_amount, 0);
    EXPECT_EQ(get_model(model)->scale_vector.i, 1024);
    EXPECT_EQ(get_model(model)->scale_vector.k, 1024);
    EXPECT_EQ(running_effects(), 0);
}

TEST_F(model_effects_test, the_course_of_an_effect_follows_its_ticks_and_ends_at_its_targets)
{
    struct row {
        uint16_t flags;
        int ticks;
        fixed_fraction transparency; // after the ticks
    };
    // The expected values use the same truncating division as integers do: 3 of 10 ticks give 3 *
    // 65535 / 10 = 19660 for a fade out, and 65535 - 19660 = 45875 for a fade in. At tick 10 the
    // ends are exact, with no rounding left over.
    const row rows[] = {
        {_fade_model_out_flag, 3, fixed_fraction(3 * 65535 / 10)},
        {_fade_model_in_flag, 3, fixed_fraction(65535 - 3 * 65535 / 10)},
        {_fade_model_in_flag | _fade_model_out_flag, 3, fixed_fraction(3 * 65535 / 10)}, // the fade out wins
        {_fade_model_in_flag | _fade_model_out_flag, 10, 65535},
        {_fade_model_in_flag, 10, 0},
    };
    for (const row &r : rows) {
        int16_t model = place_cube();
        ASSERT_NE(model, NONE);
        new_model_effect_data data = effect(r.flags, 10);
        ASSERT_TRUE(new_model_effect(model, NONE, &data));
        ticks(r.ticks);
        EXPECT_EQ(get_model(model)->transparency, r.transparency) << r.flags << " after " << r.ticks;
        // Ten more ticks carry the effect past its end whatever the row used, so no effect still
        // holds the model when it is deleted and the next row starts with an empty table.
        ticks(10);
        delete_model(model);
    }
}

// The turn is an amount per tick, whereas the scale runs between two ends over the whole duration.
// After 2 of 4 ticks the yaw has moved by 2 * 1000 and the scale stands at 512 + 512 * 2 / 4 =
// 768.
TEST_F(model_effects_test, a_turn_and_a_scale_change_the_model_each_tick_until_the_last)
{
    int16_t model = place_cube();
    new_model_effect_data data = effect(_scale_model_flag, 4);
    data.delta_yaw = 1000;
    data.initial_scale = 512;
    data.final_scale = 1024;
    ASSERT_TRUE(new_model_effect(model, NONE, &data));
    ticks(2);
    EXPECT_EQ(get_model(model)->current_yaw, angle(IDENTITY_YAW + 2000));
    EXPECT_EQ(get_model(model)->scale_vector.j, 768);
    matrix3x3 rotation;
    // The forward vector must turn along with the yaw, so it is compared with a matrix built
    // afresh for the expected angle.
    build_rotation_matrix(&rotation, IDENTITY_YAW + 2000, UPRIGHT_PITCH);
    EXPECT_EQ(get_model(model)->forward_vector.i, rotation.n[0][0]);
    ticks(2); // the completing tick turns no further
    // Four ticks have passed but only three turned the model, hence 3000 and not 4000.
    EXPECT_EQ(get_model(model)->current_yaw, angle(IDENTITY_YAW + 3000));
    EXPECT_EQ(get_model(model)->scale_vector.j, 1024);
}

TEST_F(model_effects_test, a_permutation_change_while_an_effect_runs_restarts_its_cross_fade)
{
    int16_t model = place_cube();
    new_model_effect_data data = effect(0, 100);
    data.new_permutation = 1;
    ASSERT_TRUE(new_model_effect(model, NONE, &data));
    ticks(30);
    new_model_effect_data change = effect(_permutation_change_only_flag, 0);
    change.new_permutation = 2;
    // False does not mean that the change was lost: no new effect is started, and the running one
    // takes over the new permutation instead.
    EXPECT_FALSE(new_model_effect(model, NONE, &change));
    ASSERT_EQ(running_effects(), 1);
    const model_effect_data *running = get_model_effect(0);
    // The effect had run 30 of its 100 ticks and now stands at 100 - 30 = 70. Its former target,
    // 1, has become the permutation being left and 2 the one being approached, so 30 more ticks
    // finish it.
    EXPECT_EQ(running->ticks, 70);
    EXPECT_EQ(running->new_permutation, 2);
    EXPECT_EQ(get_model(model)->model_permutation, 1);
    EXPECT_EQ(get_model(model)->desired_model_permutation, 2);
    // A change to no permutation leaves all as it is.
    change.new_permutation = NONE;
    EXPECT_FALSE(new_model_effect(model, NONE, &change));
    EXPECT_EQ(get_model_effect(0)->ticks, 70);
    ticks(30);
    EXPECT_EQ(get_model(model)->model_permutation, 2);
    EXPECT_EQ(running_effects(), 0);
}

TEST_F(model_effects_test, a_permutation_change_with_no_effect_running_starts_one)
{
    int16_t model = place_cube();
    new_model_effect_data change = effect(_permutation_change_only_flag, 0);
    change.new_permutation = 1;
    // The same flag returns true here because nothing runs on the model that could take the change
    // over; the new effect has duration 0 and ends on the next tick.
    EXPECT_TRUE(new_model_effect(model, NONE, &change));
    ticks(1);
    EXPECT_EQ(get_model(model)->model_permutation, 1);
}

TEST_F(model_effects_test, a_material_fades_every_surface_that_uses_it_and_an_unused_one_fades_nothing)
{
    int16_t model = place_cube();
    const geometry_definition *geometry = get_model_geometry(get_model(model));
    geometry_surface *surfaces = get_geometry_surfaces(geometry);
    ASSERT_GT(geometry->surface_count, 0);
    // Transparency is kept in the surfaces of the geometry, not in the model, so the test gives
    // them a known start that differs from 0 and from both targets.
    for (int16_t i = 0; i < geometry->surface_count; ++i) surfaces[i].transparency = 1000;

    new_model_effect_data unused = effect(0, 10);
    unused.material_fading_index = 7;
    unused.material_final_transparency = 60000;
    ASSERT_TRUE(new_model_effect(model, NONE, &unused));
    // No surface uses material 7, so there is no transparency to start from and the effect records
    // 0. The 11 ticks that follow outlast its duration of 10 and must leave the surfaces at 1000.
    EXPECT_EQ(get_model_effect(0)->material_initial_transparency, 0);
    ticks(11);
    for (int16_t i = 0; i < geometry->surface_count; ++i) EXPECT_EQ(surfaces[i].transparency, 1000);

    new_model_effect_data used = effect(0, 10);
    used.material_fading_index = 0;
    used.material_final_transparency = 11000;
    ASSERT_TRUE(new_model_effect(model, NONE, &used));
    ticks(5);
    // The fade starts from the surfaces' own 1000: 1000 + (11000 - 1000) * 5 / 10 = 6000.
    for (int16_t i = 0; i < geometry->surface_count; ++i) EXPECT_EQ(surfaces[i].transparency, 6000);
    ticks(5);
    for (int16_t i = 0; i < geometry->surface_count; ++i) EXPECT_EQ(surfaces[i].transparency, 11000);
}

TEST_F(model_effects_test, a_projectile_that_cannot_be_found_errs_the_action_while_the_effect_runs)
{
    int16_t model = place_cube();
    new_model_effect_data data = effect(_create_projectile_flag, 10);
    data.projectile_type_to_create = make_tag("none");
    // An unknown projectile tag fails only the projectile. The effect still starts and the call
    // returns true, with the error told to the action at once.
    EXPECT_TRUE(new_model_effect(model, action(3), &data));
    EXPECT_EQ(get_map_action_result(3), _map_action_result_error);
    EXPECT_EQ(running_effects(), 1);
    ticks(10);
    // Completion reports again and replaces the earlier error, so the action's last result does
    // not show that the projectile was never made.
    EXPECT_EQ(get_map_action_result(3), _map_action_result_success);
}

TEST_F(model_effects_test, requests_without_a_model_with_a_negative_duration_or_beyond_the_table_are_refused)
{
    int16_t model = place_cube();
    new_model_effect_data data = effect(0, 10);
    EXPECT_FALSE(new_model_effect(NONE, action(1), &data));
    EXPECT_EQ(get_map_action_result(1), _map_action_result_error);
    data.duration = -1;
    EXPECT_FALSE(new_model_effect(model, action(2), &data));
    EXPECT_EQ(get_map_action_result(2), _map_action_result_error);
    EXPECT_EQ(running_effects(), 0);
    data.duration = 10;
    // Ordinary effects may share one model, so a single cube can fill the table. Every one of
    // these requests must succeed, which also shows that the two refused above took no slot.
    for (int16_t i = 0; i < MAXIMUM_ACTIVE_MODEL_EFFECTS_PER_MAP; ++i)
        EXPECT_TRUE(new_model_effect(model, NONE, &data));
    EXPECT_FALSE(new_model_effect(model, action(4), &data));
    EXPECT_EQ(get_map_action_result(4), _map_action_result_error);
}

// The effect holds its model by identifier too: a model deleted under it (here, and another placed in its slot)
// ends the effect without touching the slot, and its action did not succeed.
TEST_F(model_effects_test, an_effect_whose_model_is_gone_ends_without_touching_its_slot)
{
    int16_t model = place_cube();
    new_model_effect_data data = effect(_fade_model_out_flag, 10);
    data.new_permutation = 3;
    ASSERT_TRUE(new_model_effect(model, action(9), &data));
    // Two ticks leave the fade partly done, so an effect that went on by slot number alone would
    // show in the transparency of the next model there.
    ticks(2);
    delete_model(model);
    int16_t other = place_cube(12, 12);
    ASSERT_EQ(other, model); // the slot is taken again
    ticks(1);
    EXPECT_EQ(running_effects(), 0);
    EXPECT_EQ(get_map_action_result(9), _map_action_result_error);
    // Neither the fade nor permutation 3 of the old effect may reach the cube that now has the
    // slot.
    EXPECT_EQ(get_model(other)->transparency, 0);
    EXPECT_EQ(get_model(other)->desired_model_permutation, 0);
    ticks(10);
    EXPECT_EQ(get_model(other)->transparency, 0);
}

TEST_F(model_effects_test, an_effect_that_deletes_its_model_at_the_end_frees_the_model)
{
    int16_t model = place_cube();
    new_model_effect_data data = effect(_delete_model_on_completion_flag, 2);
    ASSERT_TRUE(new_model_effect(model, NONE, &data));
    ticks(2);
    // The second tick completes the effect and frees the model in the same update, so the slot
    // already reads as empty here.
    EXPECT_EQ(get_model(model), nullptr);
    EXPECT_EQ(running_effects(), 0);
}

} // namespace
} // namespace vesk
