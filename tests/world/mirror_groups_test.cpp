// mirror_groups_test.cpp: a mirror group draws its live parent's sprites again around its own centre with its own
// opacity, draws nothing once detached, and stamps at most seven burn marks however many sprites its parent makes.

#include <gtest/gtest.h>

#include <vector>

#include "support/effects_fixture.h"
#include "world/mirror_groups.h"

namespace vesk {
namespace {

constexpr tag GROUP_TAG = make_tag("lpm0");
constexpr world_point3d PARENT_CENTER = {16 * WORLD_ONE, 16 * WORLD_ONE, 0};
// The mirror stands two world units along x and one back along y from its parent, so a mirrored
// sprite does not cover the same rectangle on the screen as the original.
constexpr world_point3d MIRROR_CENTER = {18 * WORLD_ONE, 15 * WORLD_ONE, 0};

// A test calls start_parent first, which loads a map and makes the parent group, then mirror_of
// with the group it returned. A mirror has to go through update_mirror_groups before the drawing
// tests count on it.
class mirror_groups_test : public test::effects_fixture {
protected:
    void SetUp() override
    {
        effects_fixture::SetUp();
        initialize_mirror_groups();
    }
    void TearDown() override
    {
        // The teardown runs in the reverse order of the setup: the mirrors go while the base
        // fixture's state still stands.
        dispose_mirror_groups_from_old_map();
        effects_fixture::TearDown();
    }
    // A map with one group type of `sprites` sprites (with a stain sequence or none) and a parent group of it.
    int16_t start_parent(int16_t sprites, int16_t stain, uint8_t group_flags)
    {
        // The definition starts from the default one, and the deltas of scale, animation rate,
        // number and radius are set to 0, leaving their lower bounds as the values. This lets the
        // tests count on exactly `sprites` sprites.
        local_projectile_group_definition definition = *get_default_local_projectile_group_definition();
        definition.flags = 0;
        definition.collection_reference_tag = test::EFFECTS_REFERENCE_TAG;
        definition.physics_tag = tag(NONE);
        definition.sequence_indexes[_group_sequence_in_flight] = _effect_sequence_smoke;
        definition.sequence_indexes[_group_sequence_stain] = stain;
        definition.scale_lower_bound = 256;
        definition.scale_delta = 0;
        definition.animation_rate_lower_bound = 256;
        definition.animation_rate_delta = 0;
        definition.target_number_lower_bound = sprites;
        definition.target_number_delta = 0;
        definition.radius_lower_bound = 100;
        definition.radius_delta = 0;
        definition.height_offset = 0;
        // Mirror groups are drawn only on a map that can burn.
        content_map map = test::flat_map(1, 1);
        map.header.flags |= _mesh_can_catch_fire_flag;
        if (!start({make_local_projectile_group_tag(GROUP_TAG, "group", definition)}, map)) return NONE;
        // Some tests call start_parent once for each row, so mirrors left from the previous row's
        // map are cleared before those of the new map are set up.
        dispose_mirror_groups_from_old_map();
        initialize_mirror_groups_for_new_map();
        new_local_projectile_group_data request = {};
        request.type = index_of(&local_projectile_group_definitions, GROUP_TAG);
        request.center = PARENT_CENTER;
        // With no central object and no bounds object, the group stands by its own centre alone.
        request.central_object_index = NONE;
        request.central_object_identifier = NONE;
        request.bounds_object_index = NONE;
        request.bounds_object_identifier = NONE;
        request.group_opacity = 65535;
        request.color_table_index = NONE;
        int16_t group = new_local_projectile_group(&request);
        if (group != NONE)
            set_local_projectile_group_flags(group, get_local_projectile_group_flags(group) | group_flags);
        return group;
    }
    // The parent is named by its index together with its identifier, so it must exist when this is
    // called.
    static int16_t mirror_of(int16_t parent)
    {
        new_mirror_group_data data = {parent, get_local_projectile_group_identifier(parent), MIRROR_CENTER, -1, 0, 0,
            0};
        return new_mirror_group(&data);
    }
    size_t rectangles_in_a_frame()
    {
        // The camera stands 3000 units before the parent along x and 1500 up. Its pitch is 3000
        // below level, written as 65536 - 3000 because the angle wraps.
        view_data view = view_from({PARENT_CENTER.x - 3000, PARENT_CENTER.y, 1500}, 0, angle(65536 - 3000));
        draw_frame(&view);
        return rectangles().size();
    }
};

TEST_F(mirror_groups_test, a_mirror_draws_its_live_parents_initialised_sprites_with_its_own_opacity)
{
    struct row {
        const char *what;
        bool detach;
        bool uninitialise_one;
        size_t mirrored; // sprites drawn again by the mirror
    };
    const row rows[] = {
        {"live parent", false, false, 3},
        {"one sprite not yet initialised", false, true, 2},
        {"detached", true, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t parent = start_parent(3, NONE, 0);
        ASSERT_NE(parent, NONE);
        update_local_projectiles(1);
        // This count, taken before there is a mirror, is the baseline that the mirrored sprites
        // are added to.
        size_t alone = rectangles_in_a_frame();
        ASSERT_GT(alone, 0u);
        int16_t mirror = mirror_of(parent);
        ASSERT_NE(mirror, NONE);
        update_mirror_groups(); // startup time 0: running at once
        ASSERT_EQ(try_and_get_mirror_group(mirror)->opacity, 65534);
        // The call detaches the mirror but does not free it: the burn mark test can still read the
        // mirror afterwards.
        if (r.detach) delete_mirrors_for_projectile_group(parent);
        if (r.uninitialise_one) {
            local_projectile_data *first = get_local_projectile(
                get_local_projectile_group(parent)->first_projectile_index);
            // Clearing the flag hides the sprite from its own group and from the mirror, so with
            // three sprites the frame holds 2 + 2 rectangles instead of 3 + 3. No update of the
            // sprites comes between this and the drawing.
            first->flags &= ~_local_projectile_fully_initialized_flag;
        }
        size_t parent_drawn = alone - (r.uninitialise_one ? 1 : 0);
        EXPECT_EQ(rectangles_in_a_frame(), parent_drawn + r.mirrored);
    }
}

TEST_F(mirror_groups_test, the_mirrored_sprites_stand_around_the_mirrors_centre)
{
    int16_t parent = start_parent(1, NONE, 0);
    ASSERT_NE(parent, NONE);
    update_local_projectiles(1);
    view_data view = view_from({PARENT_CENTER.x - 3000, PARENT_CENTER.y, 1500}, 0, angle(65536 - 3000));
    draw_frame(&view);
    ASSERT_EQ(rectangles().size(), 1u);
    const local_projectile_group_data *group = get_local_projectile_group(parent);
    // The mirror's sprite is the one render_local_projectile draws at the mirror's centre.
    size_t before = rectangles().size();
    // The reference is drawn before the mirror exists and with the opacity a running mirror has.
    // The sprites are not updated again in this test, so the later frame shows the same sprite in
    // the same state.
    render_local_projectile(&view, view.region, false, false, group, group->first_projectile_index, &MIRROR_CENTER,
        group->type, 65534, NONE, NONE);
    ASSERT_EQ(rectangles().size(), before + 1);
    // The rectangle is copied by value because the next frame is drawn before it is compared.
    const render_rectangle expected = *rectangles().back();
    int16_t mirror = mirror_of(parent);
    ASSERT_NE(mirror, NONE);
    update_mirror_groups();
    draw_frame(&view);
    std::vector<const render_rectangle *> drawn = rectangles();
    ASSERT_EQ(drawn.size(), 2u);
    bool found = false;
    for (const render_rectangle *rectangle : drawn) {
        // The order in which parent and mirror are drawn is not part of the test, so either
        // rectangle may match.
        found = found
            || (rectangle->x0 == expected.x0 && rectangle->x1 == expected.x1 && rectangle->y0 == expected.y0
                && rectangle->y1 == expected.y1 && rectangle->header.transparency == expected.header.transparency);
    }
    EXPECT_TRUE(found);
}

TEST_F(mirror_groups_test, a_mirror_stamps_at_most_seven_burn_marks)
{
    struct row {
        const char *what;
        int16_t stain;
        bool detached;
        std::vector<int16_t> stains_left; // after each new sprite
    };
    // A mirror starts with 7 marks and spends one for each new sprite until it stays at 0. Without
    // a stain sequence, or once detached, it spends none. The round brackets in the vectors
    // matter: (10, 7) is ten sevens, while {10, 7} would be two numbers.
    const row rows[] = {
        {"stain sequence", _effect_sequence_scar, false, {6, 5, 4, 3, 2, 1, 0, 0, 0, 0}},
        {"no stain sequence", NONE, false, std::vector<int16_t>(10, 7)},
        {"detached parent", _effect_sequence_scar, true, std::vector<int16_t>(10, 7)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The parent is asked for 0 sprites of its own, so those made in the loop are the ones
        // that can use up marks.
        int16_t parent = start_parent(0, r.stain, _group_is_internal_fire_group_flag);
        ASSERT_NE(parent, NONE);
        int16_t mirror = mirror_of(parent);
        ASSERT_NE(mirror, NONE);
        if (r.detached) delete_mirrors_for_projectile_group(parent);
        std::vector<int16_t> left;
        for (int i = 0; i < 10; ++i) {
            uint32_t seed = get_local_random_seed();
            world_point3d point = {PARENT_CENTER.x + 40 * i, PARENT_CENTER.y, 0};
            create_stationary_projectile(parent, &point);
            left.push_back(try_and_get_mirror_group(mirror)->stains_left);
            // A changed seed shows that a sprite really was made, so a count that stays at 7 does
            // not come from a failed creation.
            EXPECT_NE(get_local_random_seed(), seed); // the sprite itself draws the presentation generator
        }
        EXPECT_EQ(left, r.stains_left);
    }
}

TEST_F(mirror_groups_test, drawing_and_stamping_draw_only_the_local_generator)
{
    int16_t parent = start_parent(3, _effect_sequence_scar, _group_is_internal_fire_group_flag);
    ASSERT_NE(parent, NONE);
    ASSERT_NE(mirror_of(parent), NONE);
    update_mirror_groups();
    // The wire is set up after the groups, so it covers the loop alone.
    test::vesk_random_trip_wire wire;
    // Five frames use five of the seven marks, so the mirror still has marks to stamp in each of
    // them.
    for (int frame = 0; frame < 5; ++frame) {
        update_local_projectiles(3);
        world_point3d point = {PARENT_CENTER.x + 40 * frame, PARENT_CENTER.y, 0};
        create_stationary_projectile(parent, &point);
        rectangles_in_a_frame();
    }
    EXPECT_EQ(wire.count(), 0);
}

} // namespace
} // namespace vesk
