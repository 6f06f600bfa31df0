// object_movement_test.cpp: one tick of motion: the border, gravity, height keeping, bounces and rest, the
// ceiling, collisions with solid objects and the move between cell lists.

#include <gtest/gtest.h>

#include "support/model_fixture.h"
#include "support/object_fixture.h"
#include "world/object_movement.h"

namespace vesk {
namespace {

using test::object_fixture;

// Helpers for tests that place an object, run move_object for single ticks and compare the record
// with the returned bits. Those bits carry the event flags and also the index of the struck
// object, which move_object_struck_object_index takes out.
class object_movement_fixture : public object_fixture {
protected:
    // A mover of the given definition, its velocity set, starting at rest in the air.
    int16_t mover(const object_definition &definition, world_point3d at_point, world_vector3d velocity)
    {
        int16_t index = make_object(at_point.x, at_point.y, at_point.z, add_definition(definition));
        // The velocity is written into the finished record because make_object takes only a place
        // and a definition.
        get_object_data(index)->location.velocity = velocity;
        return index;
    }
    static object_definition floating(uint16_t flags = 0)
    {
        object_definition definition = plain_definition(flags);
        // Without gravity the vertical velocity stays as given, so a test can follow one other
        // effect alone.
        definition.gravity = 0;
        return definition;
    }
    int16_t solid_post(world_distance x, world_distance y, int8_t owner = _object_is_scenery)
    {
        int16_t index = make_object(x, y, 0, add_definition(plain_definition(_object_definition_is_solid_flag)));
        object_data *object = get_object_data(index);
        object->owner = owner;
        // Size and owner are set after creation, so these values hold whatever the definition
        // gave. A mover of radius 50 touches the post when their centres are less than 150 apart.
        object->radius = 100;
        object->height0 = 0;
        object->height1 = 400;
        return index;
    }
};

TEST_F(object_movement_fixture, the_border_zone_turns_an_object_back)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    const world_distance width = mesh_globals.mesh_width * WORLD_ONE;
    struct row {
        world_distance x;
        int16_t i;
        world_distance expected_x;
        int16_t expected_i;
        bool edge;
    };
    // From 1013 a step of -20 ends at 993 and counts as an ordinary move. From 1000 it would end
    // at 980, inside the zone, so the object comes back to 992 with its velocity reversed and the
    // edge flag set. The far side ends at width - 993, one unit off the mirror image of 992.
    for (row r : {row{1000, -20, 992, 20, true}, row{1013, -20, 993, -20, false},
             row{width - 1000, 20, width - 993, -20, true}}) {
        SCOPED_TRACE(r.x);
        int16_t index = mover(floating(), {r.x, 8000, 200}, {r.i, 0, 0});
        uint32_t result = move_object(index);
        object_data *object = get_object_data(index);
        EXPECT_EQ(object->location.position.x, r.expected_x);
        EXPECT_EQ(object->location.velocity.i, r.expected_i);
        EXPECT_EQ(bool(result & _object_struck_edge_of_mesh_flag), r.edge);
        delete_object(index);
    }
}

TEST_F(object_movement_fixture, gravity_stops_at_the_terminal_velocity_unless_it_is_zero)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    struct row {
        short_world_distance terminal;
        int16_t expected_k;
    };
    // Gravity takes 2 a tick. The limit is compared before the step, so with -19 the velocity goes
    // from -18 to -20 and stops there, past the limit. A terminal velocity of 0 means no limit: 30
    // ticks give -60.
    for (row r : {row{-20, -20}, row{-19, -20}, row{0, -60}}) {
        SCOPED_TRACE(r.terminal);
        object_definition definition = plain_definition();
        definition.terminal_velocity = r.terminal;
        // The height keeps the object clear of the ground for the whole run: even without a limit
        // it falls only 2 + 4 + ... + 60 = 930.
        int16_t index = mover(definition, {8000, 8000, 100000}, {0, 0, 0});
        world_distance z = 100000;
        for (int tick = 0; tick < 30; ++tick) {
            int16_t k_before = get_object_data(index)->location.velocity.k;
            move_object(index);
            int16_t k = get_object_data(index)->location.velocity.k;
            EXPECT_TRUE(k == k_before || k == k_before - 2);
            // The new velocity is added, because gravity changes the velocity before the position
            // moves by it.
            z += k;
        }
        EXPECT_EQ(get_object_data(index)->location.velocity.k, r.expected_k);
        EXPECT_EQ(get_object_data(index)->location.position.z, z);
        delete_object(index);
    }
}

TEST_F(object_movement_fixture, an_object_keeping_its_height_settles_by_32_a_tick)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t index = mover(floating(_maintains_constant_height_above_ground_flag), {8000, 8000, 300}, {0, 0, -7});
    object_data *object = get_object_data(index);
    // The height to keep is taken from the z at creation. Lowering it afterwards leaves the object
    // 200 too high and starts the descent.
    EXPECT_EQ(object->desired_height_above_ground, 300);
    object->desired_height_above_ground = 100;
    // Six full steps of 32 lead from 300 to 108. The seventh covers only the remaining 8, so the
    // object does not swing below 100, and the eighth shows that it stays.
    const world_distance expected[] = {268, 236, 204, 172, 140, 108, 100, 100};
    for (world_distance z : expected) {
        move_object(index);
        EXPECT_EQ(object->location.position.z, z);
    }
    // The vertical velocity is neither used nor changed while the height is being kept, or the
    // steps above would not be exactly 32.
    EXPECT_EQ(object->location.velocity.k, -7);
}

TEST_F(object_movement_fixture, a_slow_landing_comes_to_rest_and_a_fast_one_bounces)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t slow = mover(plain_definition(), {8000, 8000, 2}, {0, 0, 0});
    // The first tick brings the velocity to -2 and z from 2 to exactly 0, which is not yet a
    // strike. The second would take it below the ground, and that counts as the landing.
    EXPECT_EQ(move_object(slow) & _object_struck_ground_flag, 0u);
    uint32_t result = move_object(slow);
    object_data *object = get_object_data(slow);
    EXPECT_TRUE(result & _object_struck_ground_flag);
    EXPECT_EQ(object->location.position.z, 0);
    EXPECT_EQ(object->location.velocity.k, 0);
    // The mask keeps all the movement flags, so the equality also proves that none besides these
    // two is set.
    EXPECT_EQ(object->flags & _object_movement_flags, uint32_t(_object_at_rest_flag | _object_on_ground_flag));

    int16_t fast = mover(plain_definition(), {9000, 9000, 10}, {0, 0, -40});
    result = move_object(fast);
    object = get_object_data(fast);
    EXPECT_TRUE(result & _object_struck_ground_flag);
    EXPECT_EQ(object->location.position.z, 0);
    EXPECT_EQ(object->location.height, 0); // landed: no height above the ground
    // The fall at more than 40 a tick is turned into a rise, so the object stays in motion, unlike
    // the slow one, whose velocity was set to 0.
    EXPECT_GT(object->location.velocity.k, 4);
    EXPECT_EQ(object->flags & _object_at_rest_flag, 0u);
}

TEST_F(object_movement_fixture, an_indoor_ceiling_stops_a_rising_object)
{
    content_map map = test::flat_map(1, 1);
    // The flag and the height are put into the map content before start_map reads it. A step from
    // 480 by 50 would reach 530, so the object is held at 500 and its velocity turned downward.
    map.header.flags |= _mesh_is_indoor_map_flag;
    map.header.ceiling_height = 500;
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180, map));
    int16_t index = mover(floating(), {8000, 8000, 480}, {0, 0, 50});
    uint32_t result = move_object(index);
    EXPECT_TRUE(result & _object_struck_ceiling_flag);
    EXPECT_EQ(get_object_data(index)->location.position.z, 500);
    EXPECT_LT(get_object_data(index)->location.velocity.k, 0);
}

TEST_F(object_movement_fixture, a_move_into_another_cell_puts_the_object_at_the_head_of_its_list)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    // The resident stands where the mover will arrive, 8000 + 700, so the list it joins is not
    // empty and its place in that list can be seen.
    int16_t resident = make_object(8700, 8000, 0);
    int16_t index = mover(floating(), {8000, 8000, 200}, {700, 0, 0});
    int16_t rider = make_object(3000, 3000, 0);
    add_parasitic_object(index, rider);
    uint32_t result = move_object(index);
    EXPECT_TRUE(result & _object_changed_cells_flag);
    object_data *object = get_object_data(index);
    EXPECT_EQ(get_object_cell(object)->first_object_index, index);
    EXPECT_EQ(object->next_object_index, resident);
    // The rider was made at 3000 and never moved by itself; a parasite is carried to its host's
    // position when the host moves.
    EXPECT_EQ(get_object_data(rider)->location.position.x, 8700);
    EXPECT_TRUE(cell_lists_hold());

    EXPECT_EQ(move_object(resident) & _object_changed_cells_flag, 0u); // at rest in place: no new cell
}

TEST_F(object_movement_fixture, solid_objects_push_a_mover_aside_and_a_second_one_cancels_the_move)
{
    for (int32_t version : {GAMEPLAY_VERSION_172, GAMEPLAY_VERSION_180}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(start_map(version));
        int16_t post = solid_post(8300, 8000);
        // The step ends at 8200, only 100 from the post's centre. The mover is put back along its
        // path to 182 from it, which is the two radii, 150, and a gap of 32, so it lies at 8118.
        int16_t index = mover(floating(), {8000, 8000, 100}, {200, 0, 0});
        get_object_data(index)->radius = 50;
        get_object_data(index)->height1 = 100;
        uint32_t result = move_object(index);
        EXPECT_TRUE(result & _object_struck_object_flag);
        EXPECT_EQ(move_object_struck_object_index(result), post);
        EXPECT_EQ(get_object_data(index)->location.position.x, 8300 - (150 + 32)); // pushed back out, with the gap
        EXPECT_EQ(result & _object_struck_objects_flag, 0u);

        // The push out of one post lands in another: the move is cancelled and the object drops to the ground
        // where it was.
        ASSERT_TRUE(start_map(version));
        solid_post(8100, 8000);
        solid_post(8300, 8000);
        // The step to 8250 enters the reach of the post at 8300. Pushed out to 8118, the mover
        // would be within 150 of the post at 8100, so there is no free place and the move is
        // undone.
        index = mover(floating(), {8000, 8000, 100}, {250, 0, 0});
        get_object_data(index)->radius = 50;
        get_object_data(index)->height1 = 100;
        result = move_object(index);
        EXPECT_TRUE(result & _object_struck_objects_flag);
        object_data *object = get_object_data(index);
        EXPECT_EQ(object->location.position.x, 8000);
        EXPECT_EQ(object->location.position.z, 0);
        EXPECT_EQ(object->location.velocity.i, 0);
    }
}

TEST_F(object_movement_fixture, a_projectiles_object_cancels_the_move_and_a_permeable_mover_keeps_its_soft_position)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    // A projectile's object stops the mover without pushing it: the position stays at 8000, where
    // an ordinary post would have sent it to 8118, and the velocity becomes 0.
    int16_t projectile = solid_post(8300, 8000, _object_is_projectile);
    int16_t index = mover(floating(), {8000, 8000, 100}, {250, 0, 0});
    get_object_data(index)->radius = 50;
    uint32_t result = move_object(index);
    EXPECT_EQ(move_object_struck_object_index(result), projectile);
    EXPECT_EQ(get_object_data(index)->location.position.x, 8000);
    EXPECT_EQ(get_object_data(index)->location.velocity.i, 0);

    struct row {
        int32_t version;
        world_distance expected_x;
    };
    // A permeable mover reports the contact as soft and keeps its velocity in both versions. At
    // 1300 it is still pushed out to 8118; from 1301 it keeps the whole step, 8000 + 250.
    for (row r : {row{GAMEPLAY_VERSION_130, 8300 - 182}, row{1301, 8250}}) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_map(r.version));
        solid_post(8300, 8000);
        index = mover(floating(), {8000, 8000, 100}, {250, 0, 0});
        get_object_data(index)->radius = 50;
        get_object_data(index)->flags |= _object_is_permeable_flag;
        result = move_object(index);
        EXPECT_TRUE(result & _object_struck_object_softly_flag);
        EXPECT_EQ(get_object_data(index)->location.position.x, r.expected_x);
        EXPECT_EQ(get_object_data(index)->location.velocity.i, 250); // soft: no bounce
    }
}

// The maps of this fixture carry the standard models; the models of each map are disposed before the next.
class object_movement_among_models : public object_movement_fixture {
protected:
    void TearDown() override
    {
        // The models are disposed before the base fixture takes its own setup down, in the reverse
        // of the order in which start_with_models builds them up.
        end_models();
        object_movement_fixture::TearDown();
    }
    ::testing::AssertionResult start_with_models(int32_t version)
    {
        // A test may call this once for each version, so the models of the previous map have to go
        // before start_map replaces that map.
        end_models();
        test::initialize_models_once();
        if (auto started = start_map(version, test::flat_map(1, 1), test::standard_model_tags()); !started) {
            return started;
        }
        initialize_models_for_new_map();
        // Set only when everything has started. If start_map fails, the flag stays false and
        // end_models does not dispose models that were never initialized.
        models_started = true;
        return ::testing::AssertionSuccess();
    }
    void end_models()
    {
        if (!models_started) return;
        dispose_models_from_old_map();
        models_started = false;
    }
    // The model definition is looked up by its tag, so start_with_models has to have loaded the
    // tags first.
    int16_t place_cube(world_point3d corner)
    {
        new_model_data data = {get_model_definition_index(test::CUBE_MODEL_TAG), 0, corner, test::IDENTITY_YAW,
            test::UPRIGHT_PITCH, NONE};
        return new_model(&data);
    }

    bool models_started = false;
};

// A mover crosses a post standing just in front of a cube and ends inside the cube. Models first (to 1720), the
// cube stops it at its face, where the post pushes it on into the cube; objects first (from 1721), it has passed
// the post, and the cube alone stops it.
TEST_F(object_movement_among_models, models_go_first_to_1720_and_objects_first_from_1721)
{
    // Y runs through the middle of the cube, which begins at 15 * WORLD_ONE, so the mover meets
    // its face squarely.
    constexpr world_distance FACE_X = 17 * WORLD_ONE, Y = 15 * WORLD_ONE + WORLD_ONE_HALF;
    struct row {
        int32_t version;
        bool struck_post;
        bool inside_cube;
    };
    for (row r : {row{GAMEPLAY_VERSION_172, true, true}, row{GAMEPLAY_VERSION_172 + 1, false, false}}) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(start_with_models(r.version));
        ASSERT_NE(place_cube({FACE_X, 15 * WORLD_ONE, 0}), NONE);
        // The mover would end 200 past the face, which is 254 from the post's centre and out of
        // its reach of 150. Stopped at the face it is only 54 from that centre, so the post acts
        // on it only when the models go first.
        int16_t post = solid_post(FACE_X - 54, Y);
        int16_t index = mover(floating(), {FACE_X - 400, Y, 100}, {600, 0, 0});
        get_object_data(index)->radius = 50;
        get_object_data(index)->height1 = 100;
        uint32_t result = move_object(index);
        // Set in both orders. The mover floats at height 100 without gravity, so it is the cube
        // that it strikes, and a model is reported through the ground flag.
        EXPECT_TRUE(result & _object_struck_ground_flag);
        EXPECT_EQ(bool(result & _object_struck_object_flag), r.struck_post);
        if (r.struck_post) {
            EXPECT_EQ(move_object_struck_object_index(result), post);
        }
        const world_point3d &p = get_object_data(index)->location.position;
        // The post pushes to 182 from its centre, which is FACE_X + 128 and inside the cube. When
        // the objects go first, nothing pushes the mover after the cube has stopped it.
        EXPECT_EQ(p.x > FACE_X && p.x < FACE_X + WORLD_ONE, r.inside_cube) << "ended at x " << p.x;
    }
}

TEST_F(object_movement_fixture, the_nearest_obstruction_ahead_is_the_closest_solid_object_on_the_line)
{
    ASSERT_TRUE(start_map(GAMEPLAY_VERSION_180));
    int16_t near_post = solid_post(8400, 8000);
    solid_post(8800, 8000);
    solid_post(7600, 8000); // behind
    world_point3d origin = {8000, 8000, 100};
    // Yaw 0 looks along growing x, so the post at 7600 lies behind although it is as near as the
    // one at 8400. The first argument names an object to leave out, and NONE leaves out nothing.
    EXPECT_EQ(nearest_obstruction(NONE, &origin, 0, 0, 20), near_post);
    EXPECT_NE(nearest_obstruction(near_post, &origin, 0, 0, 20), near_post);
    // 16384 is a quarter of the full turn of 65536, and no post stands on that line.
    EXPECT_EQ(nearest_obstruction(NONE, &origin, 16384, 0, 20), NONE); // looking north
}

} // namespace
} // namespace vesk
