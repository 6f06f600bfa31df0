// local_projectiles_test.cpp: groups and sprites advance by the frame's ticks (0 to 6), run their transitions, follow
// or lose their central object, hide over cells the player cannot see, make their first sprites by each motion
// model, animate and expire; drawing picks its mode codes and opacities and draws no synchronised number.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "support/effects_fixture.h"
#include "support/log_capture.h"
#include "units/monsters.h"
#include "world/markers.h"
#include "world/motion_interpolation.h"

namespace vesk {
namespace {

// Makes groups from definitions with chosen numbers, advances them by a given count of ticks, and
// compares sprite offsets, counts, states and drawn rectangles with values worked out by hand. The
// fixture's helpers form a chain: group_definition fixes the ranges, start_with loads it on a
// fresh map and returns its index, new_group creates a group from that index, and sprites_of
// follows the group's list of sprites. Group and sprite tables are global, and the sprite pointers
// refer to live entries, so a value needed after an update is copied first. Loading again starts
// another map, so groups from an earlier start_with are not used after it.
constexpr tag GROUP_TAG = make_tag("lpt0");
constexpr tag PHYSICS_TAG = make_tag("pht0");
constexpr world_point3d MIDDLE = {16 * WORLD_ONE, 16 * WORLD_ONE, 0};

class local_projectiles_test : public test::effects_fixture {
protected:
    // Every range set here gets a delta of 0, so its lower bound is the exact value: a target of 4
    // makes four sprites and a radius of 1000 puts them at 1000. Tests that want random spread or
    // timed expiry change the returned copy. Physics are used only when a tag is passed.
    static local_projectile_group_definition group_definition(uint32_t flags, int16_t target, int32_t radius,
        file_tag physics = tag(NONE))
    {
        local_projectile_group_definition definition = *get_default_local_projectile_group_definition();
        definition.flags = flags;
        definition.collection_reference_tag = test::EFFECTS_REFERENCE_TAG;
        definition.physics_tag = physics;
        definition.sequence_indexes[_group_sequence_in_flight] = _effect_sequence_smoke;
        definition.sequence_indexes[_group_sequence_stain] = NONE;
        definition.scale_lower_bound = 256;
        definition.scale_delta = 0;
        definition.animation_rate_lower_bound = 256;
        definition.animation_rate_delta = 0;
        definition.target_number_lower_bound = target;
        definition.target_number_delta = 0;
        definition.radius_lower_bound = radius;
        definition.radius_delta = 0;
        definition.height_offset = 0;
        return definition;
    }
    // The group definition (and its physics) loaded on a fresh map; its index, or NONE.
    int16_t start_with(const local_projectile_group_definition &definition,
        const local_physics_definition *physics = nullptr)
    {
        std::vector<content_tag> tags = {make_local_projectile_group_tag(GROUP_TAG, "group", definition)};
        // The physics tag is loaded beside the group, but the group finds it only if its
        // definition was built with PHYSICS_TAG, so a test passes both.
        if (physics) tags.push_back(make_local_physics_tag(PHYSICS_TAG, "physics", *physics));
        if (!start(tags)) return NONE;
        return index_of(&local_projectile_group_definitions, GROUP_TAG);
    }
    static int16_t new_group(int16_t type, world_point3d center = MIDDLE, int16_t central_object = NONE)
    {
        new_local_projectile_group_data request = {};
        request.type = type;
        request.center = center;
        request.central_object_index = central_object;
        // The object's identifier goes with its index, and both are NONE for a group that stands
        // by itself at its centre.
        request.central_object_identifier = central_object == NONE ? int16_t(NONE)
                                                                   : get_object_data(central_object)->identifier;
        request.bounds_object_index = NONE;
        request.bounds_object_identifier = NONE;
        request.group_opacity = 65535;
        request.color_table_index = NONE;
        return new_local_projectile_group(&request);
    }
    // Walks the linked list from the group's first sprite to NONE, so the front element is the
    // head of the list. A group that no longer exists gives an empty vector.
    static std::vector<local_projectile_data *> sprites_of(int16_t group_index)
    {
        std::vector<local_projectile_data *> sprites;
        const local_projectile_group_data *group = get_local_projectile_group(group_index);
        for (int16_t index = group ? group->first_projectile_index : int16_t(NONE); index != NONE;) {
            sprites.push_back(get_local_projectile(index));
            index = sprites.back()->next_projectile_index;
        }
        return sprites;
    }
    static double magnitude(const world_point3d &p)
    {
        // The products are taken in double, so large offsets cannot overflow 32 bits. Offsets are
        // whole numbers, which is why callers compare the result with a tolerance of 3.
        return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    }
};

TEST_F(local_projectiles_test, a_startup_transition_makes_its_sprites_on_the_first_update_as_the_transition_says)
{
    local_projectile_group_definition definition = group_definition(_group_has_startup_transition_flag
            | _group_startup_transition_affects_target_number_flag,
        8, 100);
    // With a delta of 0 the transition lasts exactly 4 ticks.
    definition.startup_transition_time_lower_bound = 4;
    definition.startup_transition_time_delta = 0;
    int16_t group = new_group(start_with(definition));
    ASSERT_NE(group, NONE);
    // The transition governs the target number, so creation itself makes no sprite; without these
    // flags the sprites exist as soon as the group does.
    EXPECT_EQ(get_local_projectile_group(group)->current_number, 0);
    // The target grows with the transition: 8 × ticks / 4 each frame, then all 8 once it is running.
    const std::pair<int32_t, int16_t> frames[] = {{1, 2}, {1, 4}, {1, 6}, {1, 8}, {3, 8}};
    for (auto [ticks, expected] : frames) {
        update_local_projectiles(ticks);
        EXPECT_EQ(get_local_projectile_group(group)->current_number, expected) << ticks;
    }
    // The frames add up to 7 ticks, past the 4 of the transition, so the group has changed state
    // and the last frame added no sprite beyond the 8.
    EXPECT_EQ(get_local_projectile_group(group)->state, _state_running);
}

TEST_F(local_projectiles_test, a_frame_advances_by_its_ticks_clamped_to_0_through_6)
{
    linear_physics_definition linear = {};
    // Velocities are 16.16 fixed point: 5 << 16 moves a sprite 5 units a tick along x, and 3 << 16
    // moves it 3 along z.
    linear.initial_linear_velocity_min = {5 << 16, 0, 3 << 16};
    local_physics_definition physics = make_local_physics(_linear, linear);
    int16_t group = new_group(start_with(group_definition(0, 1, 0, PHYSICS_TAG), &physics));
    ASSERT_EQ(sprites_of(group).size(), 1u);
    const local_projectile_data *sprite = sprites_of(group)[0];
    EXPECT_EQ(sprite->yaw, 0);
    struct row {
        int32_t ticks;
        int32_t moved;
    };
    // A frame of 9 ticks counts as 6, so x grows by 5 * 6 = 30 and z by 3 * 6 = 18. A frame of -3
    // counts as 0 and moves nothing, rather than running the sprite backwards.
    const row rows[] = {{1, 1}, {2, 2}, {6, 6}, {9, 6}, {0, 0}, {-3, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.ticks);
        // Copied by value because the update changes the sprite in place; each row is measured
        // from where the previous one left it.
        world_point3d before = sprite->offset;
        update_local_projectiles(r.ticks);
        EXPECT_EQ(sprite->offset.x - before.x, 5 * r.moved);
        EXPECT_EQ(sprite->offset.y - before.y, 0);
        EXPECT_EQ(sprite->offset.z - before.z, 3 * r.moved);
    }
    EXPECT_TRUE(sprite->flags & _local_projectile_fully_initialized_flag);
    // The offset is relative to the group's centre; the location is the centre plus that offset
    // and has to be kept in step with it.
    EXPECT_EQ(sprite->location.position.x, MIDDLE.x + sprite->offset.x);
}

TEST_F(local_projectiles_test, the_first_offsets_of_each_motion_model)
{
    struct row {
        const char *what;
        int16_t type;
        double radius_at_creation;
        int32_t ticks;
        double radius_after;
    };
    // Converging shrinks the radius in proportion to the time left: 1000 * (10 - 5) / 10 = 500.
    // The gas moves outwards by its speed: 1000 + 200 * 1 = 1200. The rows with 0 ticks check that
    // an update without time leaves the radius as it was made.
    const row rows[] = {
        {"cylindrical: the radius, turning", _cylindrical, 1000, 3, 1000},
        {"spherical spring: the radius at phase 0", _spherical_spring, 1000, 0, 1000},
        {"point attractor: the circle", _point_attractor, 1000, 0, 1000},
        {"converging over 10 ticks: half way after 5", _converging, 1000, 5, 500},
        {"explosive gas: the radius, then one step of 200", _explosive_gas, 1000, 1, 1200},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        local_physics_definition physics = *get_default_local_physics_definition();
        physics.type = r.type;
        // The gas needs a speed of its own, so it replaces the default physics; the other models
        // run on the default with only the type changed. With a drag of 256 the first step is the
        // whole 200.
        if (r.type == _explosive_gas) {
            explosive_gas_physics_definition gas = {};
            gas.starting_velocity_min = 200;
            gas.drag = 256;
            physics = make_local_physics(_explosive_gas, gas);
        }
        local_projectile_group_definition definition = group_definition(0, 1, 1000, PHYSICS_TAG);
        // An exact expiration time of 10 is what the converging row divides by.
        definition.expiration_time_lower_bound = 10;
        definition.expiration_time_delta = 0;
        int16_t group = new_group(start_with(definition, &physics));
        ASSERT_EQ(sprites_of(group).size(), 1u);
        const local_projectile_data *sprite = sprites_of(group)[0];
        EXPECT_NEAR(magnitude(sprite->offset), r.radius_at_creation, 3);
        // The attractor's sprites start on a level circle around the centre, so the radius lies
        // wholly in x and y.
        if (r.type == _point_attractor) {
            EXPECT_EQ(sprite->offset.z, 0);
        }
        update_local_projectiles(r.ticks);
        EXPECT_NEAR(magnitude(sprite->offset), r.radius_after, 3);
    }
}

TEST_F(local_projectiles_test, symmetric_and_cylindrical_sprites_start_where_the_numbers_say)
{
    // Without physics and created symmetrically, four sprites of radius 1000 sit at the four points of the compass.
    int16_t group = new_group(start_with(group_definition(_group_projectiles_are_created_symmetrically_flag, 4, 1000)));
    // A set, because the order of the sprites in the list does not matter. Two sprites at the same
    // point would merge into one entry and fail the comparison with four.
    std::set<std::pair<int32_t, int32_t>> offsets;
    for (const local_projectile_data *sprite : sprites_of(group)) offsets.insert({sprite->offset.x, sprite->offset.y});
    const std::set<std::pair<int32_t, int32_t>> compass = {{1000, 0}, {0, 1000}, {-1000, 0}, {0, -1000}};
    EXPECT_EQ(offsets, compass);

    // A cylindrical sprite of the even angle 0 that does not turn faces a quarter turn ahead.
    local_physics_definition physics = *get_default_local_physics_definition();
    // The default physics with only the type changed leaves the sprite without a turn, so its
    // starting angle shows directly in the offset.
    physics.type = _cylindrical;
    group = new_group(
        start_with(group_definition(_group_projectiles_are_created_symmetrically_flag, 1, 1000, PHYSICS_TAG),
            &physics));
    const local_projectile_data *sprite = sprites_of(group)[0];
    EXPECT_EQ(sprite->offset.x, 1000);
    EXPECT_EQ(sprite->offset.y, 0);
    EXPECT_EQ(sprite->offset.z, 0);
    // A full turn is 65536, so 16384 is 90 degrees: the sprite sits at angle 0 and faces along the
    // circle, not outwards.
    EXPECT_EQ(sprite->yaw, 16384);
}

TEST_F(local_projectiles_test, a_converging_sprite_without_a_convergence_time_keeps_its_radius)
{
    local_physics_definition physics = *get_default_local_physics_definition();
    physics.type = _converging;
    local_projectile_group_definition definition = group_definition(0, 1, 800, PHYSICS_TAG);
    // The convergence is timed by the expiration time, so a zero here would be a division by zero
    // if it were not handled as a case of its own.
    definition.expiration_time_lower_bound = 0;
    // The capture starts before the group is made, so an assertion logged during creation counts
    // as well as one from an update.
    test::log_capture log;
    int16_t group = new_group(start_with(definition, &physics));
    const local_projectile_data *sprite = sprites_of(group)[0];
    // Four frames of 6 ticks give 24 ticks in which the sprite must neither move inwards nor
    // vanish.
    for (int frame = 0; frame < 4; ++frame) update_local_projectiles(6);
    EXPECT_NEAR(magnitude(sprite->offset), 800, 3);
    EXPECT_FALSE(log.contains("assert")) << log.text();
}

TEST_F(local_projectiles_test, a_group_ends_in_the_frame_after_its_central_object_is_gone)
{
    int16_t type = start_with(group_definition(0, 3, 100));
    new_object_data data = at(MIDDLE.x, MIDDLE.y, 0);
    int16_t object = new_object(&data);
    int16_t group = new_group(type, MIDDLE, object);
    // The object moves after the group was created around it, so the centre can only match if the
    // update reads the object's position again.
    get_object_data(object)->location.position.x += 700;
    update_local_projectiles(1);
    EXPECT_EQ(get_local_projectile_group(group)->center.x, MIDDLE.x + 700);
    EXPECT_EQ(get_local_projectile_group(group)->state, _state_running);
    delete_object(object);
    // Deleting the object does not touch the group. The group finds out in its next update, so for
    // a moment it is still running with an object that is gone.
    EXPECT_EQ(get_local_projectile_group(group)->state, _state_running);
    // Without an ending transition the group is freed in the frame that starts its ending.
    update_local_projectiles(1);
    EXPECT_EQ(get_local_projectile_group(group), nullptr);
    // Freeing the group has to free its three sprites too; otherwise they would stay in the global
    // table with no list leading to them.
    EXPECT_EQ(local_projectile_data_globals.total_count, 0);
}

TEST_F(local_projectiles_test, a_group_over_a_cell_the_player_cannot_see_is_neither_updated_nor_drawn)
{
    struct row {
        const char *what;
        uint32_t flags;
        // Two bits for each cell: 3 has both set, 1 only the lower, 0 neither.
        uint32_t cell_bits;
        bool updated, visible;
        fixed_fraction opacity;
    };
    // A cell with one bit halves the opacity, 65535 to 32768, and a cell with none takes it to 0.
    // The always-update flag keeps the motion going there but does not make the group visible.
    const row rows[] = {
        {"seen close", 0, 3, true, true, 65535},
        {"seen far", 0, 1, true, true, 32768},
        {"unseen", 0, 0, false, false, 0},
        {"unseen, always updated", _group_always_update_physics_flag, 0, true, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        linear_physics_definition linear = {};
        linear.initial_linear_velocity_min = {4 << 16, 0, 0};
        local_physics_definition physics = make_local_physics(_linear, linear);
        int16_t type = start_with(group_definition(r.flags, 1, 0, PHYSICS_TAG), &physics);
        // Sixteen cells of two bits fill a 32-bit word, so 32 by 32 cells take 2 words a row and
        // 64 in all.
        std::vector<uint32_t> buffer(size_t(32 / 16 * 32), 0);
        for (uint32_t &word : buffer) {
            // Repeats the cell's bits through the word: 1 gives 0x55555555 and 3 gives 0xFFFFFFFF.
            // With all cells alike, it does not matter which cell the group stands on.
            for (int cell = 0; cell < 16; ++cell) word |= r.cell_bits << (2 * cell);
        }
        visibility_front_buffer = buffer.data();
        new_object_data data = at(MIDDLE.x, MIDDLE.y, 0);
        int16_t object = new_object(&data);
        // The rule applies through the central object: it is this flag on the object that ties the
        // group to what the player sees.
        get_object_data(object)->flags |= _object_respects_monster_visibility_flag;
        int16_t group = new_group(type, MIDDLE, object);
        const local_projectile_data *sprite = sprites_of(group)[0];
        update_local_projectiles(2);
        // Two ticks at 4 units a tick give 8; a group that was not updated leaves its sprite at 0.
        EXPECT_EQ(sprite->offset.x, r.updated ? 8 : 0);
        EXPECT_EQ(bool(get_local_projectile_group(group)->visible), r.visible);
        EXPECT_EQ(get_local_projectile_group(group)->group_opacity, r.opacity);
        view_data view = view_from({MIDDLE.x - 3000, MIDDLE.y, 1500}, 0, angle(65536 - 3000));
        draw_frame(&view);
        EXPECT_EQ(rectangles().empty(), !r.visible);
        // The global pointer refers to this row's local vector, so it is cleared before the vector
        // is destroyed and before the next row loads a map.
        visibility_front_buffer = nullptr;
    }
}

TEST_F(local_projectiles_test, a_backwards_sprite_that_completes_its_sequence_is_deleted_once)
{
    // Starting at the first frame means that the first backward step already wraps to the last
    // frame, which completes the sequence. Never recreating keeps the group from filling the gap,
    // so the counts stay at 0.
    uint32_t flags = _group_projectiles_deleted_after_animation_completes_flag
        | _group_projectiles_never_get_recreated_flag | _group_projectiles_always_start_at_first_animation_frame_flag;
    local_projectile_group_definition definition = group_definition(flags, 1, 0);
    definition.animation_rate_lower_bound = 64; // a quarter of the sequence's three ticks: one tick a frame
    int16_t group = new_group(start_with(definition));
    local_projectile_data *sprite = sprites_of(group)[0];
    sprite->flags |= _local_projectile_animates_backwards_flag;
    // 64 / 256 of three ticks is 0.75, which comes out as 1 tick a frame, so 6 ticks make six
    // animation steps in one update.
    EXPECT_EQ(sprite->ticks_per_frame, 1);
    // Six ticks run past frame 0 into the last frame more than once; the sprite goes, and only once.
    update_local_projectiles(6);
    const local_projectile_group_data *data = get_local_projectile_group(group);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->current_number, 0);
    // The target drops together with the count. If it stayed at 1, the group would be one sprite
    // short and would have a reason to make another.
    EXPECT_EQ(data->target_number, 0);
    EXPECT_EQ(local_projectile_data_globals.total_count, 0);
    // The group outlives its last sprite, and a further update with an empty list must not take
    // the count below 0.
    update_local_projectiles(6);
    EXPECT_EQ(get_local_projectile_group(group)->current_number, 0);
}

TEST_F(local_projectiles_test, a_group_of_stationary_sprites_never_makes_sprites_of_its_own)
{
    int16_t group = new_group(start_with(group_definition(0, 5, 100)));
    ASSERT_EQ(get_local_projectile_group(group)->current_number, 5);
    delete_local_projectile_group(group);
    // The definition is still loaded, so a new group needs only its index, looked up again by tag.
    group = new_group(index_of(&local_projectile_group_definitions, GROUP_TAG));
    // A fresh group of five takes a stationary sprite and makes no more of its own from then on.
    world_point3d point = {MIDDLE.x + 40, MIDDLE.y, 0};
    create_stationary_projectile(group, &point);
    // NONE as a target switches off the group's own making of sprites, whatever number its
    // definition asks for.
    EXPECT_EQ(get_local_projectile_group(group)->target_number, NONE);
    for (int frame = 0; frame < 10; ++frame) update_local_projectiles(6);
    // Five sprites from creation and one placed by hand make 6, and 60 ticks neither add nor
    // remove one.
    EXPECT_EQ(get_local_projectile_group(group)->current_number, 6);
    // The placed sprite is at the head of the list, and its world point has been turned into an
    // offset from the centre: MIDDLE.x + 40 gives 40.
    EXPECT_EQ(sprites_of(group).front()->offset.x, 40);
}

TEST_F(local_projectiles_test, mode_codes_follow_the_pass_and_the_mirrors)
{
    struct row {
        const char *what;
        uint32_t group_flags;
        uint8_t sprite_flags;
        bool reflection;
        int32_t mode;
    };
    // The codes are sums: 256 as the base, 64 for a vertical mirror, 32 for a horizontal one and 4
    // for a reflection. An ordinary reflection flips the sprite, so a plain sprite gets 256 + 64 +
    // 4 = 324, and one already mirrored flips back to 260. A surface effect is not flipped by its
    // reflection, so there the mirrored sprite has 324 and the plain one 260.
    const row rows[] = {
        {"plain", 0, 0, false, 256},
        {"vertically mirrored", 0, _local_projectile_vertically_mirrored_flag, false, 320},
        {"horizontally mirrored", 0, _local_projectile_horizontally_mirrored_flag, false, 256 + 32},
        {"reflection of a surface effect", _group_is_media_surface_effect_flag, 0, true, 260},
        {"mirrored reflection of a surface effect", _group_is_media_surface_effect_flag,
            _local_projectile_vertically_mirrored_flag, true, 324},
        {"reflection", _group_casts_reflections_flag, 0, true, 324},
        {"mirrored reflection", _group_casts_reflections_flag, _local_projectile_vertically_mirrored_flag, true, 260},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        int16_t type = start_with(group_definition(r.group_flags, 1, 0));
        world_point3d center = {MIDDLE.x, MIDDLE.y, 200};
        int16_t group = new_group(type, center);
        update_local_projectiles(1);
        local_projectile_data *sprite = sprites_of(group)[0];
        // Set after the update and just before drawing, so the mirror bits are the only difference
        // between rows that share group flags.
        sprite->flags |= r.sprite_flags;
        view_data view = view_from({MIDDLE.x - 3000, MIDDLE.y, 1500}, 0, angle(65536 - 3000));
        draw_frame(&view);
        // The frame has already drawn rectangles of its own, so the direct call is measured by the
        // one rectangle it adds.
        size_t before = rectangles().size();
        const local_projectile_group_data *data = get_local_projectile_group(group);
        render_local_projectile(&view, view.region, r.reflection, false, data, data->first_projectile_index, nullptr,
            type, 65535, -1, -1);
        ASSERT_EQ(rectangles().size(), before + 1);
        // The rectangle just added is the last surface in the draw list, which makes this cast
        // valid only right after the count check above.
        const render_rectangle *rectangle = reinterpret_cast<const render_rectangle *>(list.last_surface);
        // The low 11 bits of the surface word hold the mode and the upper 5 are compared
        // separately, so a wrong code cannot hide behind the other field.
        EXPECT_EQ(surface_word(&rectangle->header) & 0x7FF, r.mode);
        EXPECT_EQ(surface_word(&rectangle->header) & 0xF800, 0x7000);
        // An ordinary reflection uses colour permutation 3; a surface effect keeps 0 in its
        // reflection too.
        EXPECT_EQ(rectangle->color_table_permutation,
            r.reflection && !(r.group_flags & _group_is_media_surface_effect_flag) ? 3u : 0u);
    }
}

TEST_F(local_projectiles_test, opacities_follow_the_transfer_modes)
{
    int16_t type = start_with(group_definition(0, 1, 0));
    int16_t group = new_group(type);
    int16_t index = get_local_projectile_group(group)->first_projectile_index;
    local_projectile_data *sprite = get_local_projectile(index);
    // Points at the loaded definition itself, so each row can switch the transfer mode without
    // loading a new map.
    local_projectile_group_definition *definition = get_local_projectile_group_definition(type);
    struct row {
        const char *what;
        int16_t mode;
        int32_t ticks_elapsed, expiration_time;
        uint8_t ticks_per_frame, frame, phase;
        fixed_fraction opacity;
    };
    // Half of 65535 is not whole: fading in gives 32768 and fading out 32767, and the two add up
    // to full opacity. Over the animation, 12 ticks are four frames of 3, so frame 1 at phase 1 is
    // 1 * 3 + 1 = 4 ticks in: 65535 * 4 / 12 = 21845, and 43690 is the rest. Time past the end, 11
    // of 10, stays at 0 instead of wrapping round.
    const row rows[] = {
        {"normal", _transfer_mode_normal, 5, 10, 3, 0, 0, 0xFFFF},
        {"fading in, half way", _transfer_mode_fade_in_over_time, 5, 10, 3, 0, 0, 32768},
        {"faded in", _transfer_mode_fade_in_over_time, 10, 10, 3, 0, 0, 0xFFFF},
        {"fading out, half way", _transfer_mode_fade_out_over_time, 5, 10, 3, 0, 0, 32767},
        {"faded out", _transfer_mode_fade_out_over_time, 11, 10, 3, 0, 0, 0},
        {"fading in over the animation: 4 of 12", _transfer_mode_fade_in_over_animation, 0, 0, 3, 1, 1, 21845},
        {"fading out over the animation: 4 of 12", _transfer_mode_fade_out_over_animation, 0, 0, 3, 1, 1, 43690},
        {"faded out over the animation", _transfer_mode_fade_out_over_animation, 0, 0, 3, 4, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        definition->transfer_mode = r.mode;
        sprite->ticks_elapsed = r.ticks_elapsed;
        sprite->expiration_time = r.expiration_time;
        sprite->ticks_per_frame = r.ticks_per_frame;
        sprite->frame_index = r.frame;
        sprite->phase = r.phase;
        // No update runs between setting the fields and this call, so the opacity depends on
        // exactly the row's values.
        EXPECT_EQ(compute_opacity_from_transfer_mode(index, type), r.opacity);
    }
}

TEST_F(local_projectiles_test, a_marker_places_a_group_under_its_own_identifier)
{
    content_map map = test::flat_map(1, 1);
    map.palette.push_back(content_palette_entry(_marker_local_projectile_group, GROUP_TAG));
    // The marker refers to its definition through the palette: index 0 among the entries of its
    // type, which carries the group's tag.
    map.markers.push_back(content_marker(_marker_local_projectile_group, 0, {MIDDLE.x, MIDDLE.y, 0}));
    ASSERT_TRUE(start({make_local_projectile_group_tag(GROUP_TAG, "group", group_definition(0, 2, 100))}, map));
    add_markers_to_new_map();
    int32_t count = 0;
    marker_data *markers = get_marker_array_of_type(_marker_local_projectile_group, &count);
    ASSERT_EQ(count, 1);
    // Placing the markers stores the new group's index in the marker's data_index, which is how
    // the two are connected afterwards.
    const local_projectile_group_data *group = get_local_projectile_group(markers[0].data_index);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->identifier, markers[0].identifier);
    EXPECT_EQ(group->current_number, 2);
    int16_t found[1];
    // The look-up goes the other way, from identifier to group index. The last argument is the
    // room in the result array, and the return value is how many were found.
    EXPECT_EQ(local_projectile_group_identifiers_to_local_projectile_group_indexes(&markers[0].identifier, found, 1),
        1);
    EXPECT_EQ(found[0], markers[0].data_index);
    delete_local_projectile_group(markers[0].data_index);
    // Deleting the group resets the marker as well; a stale index could later name a different
    // group that took the same slot.
    EXPECT_EQ(markers[0].data_index, NONE);
}

TEST_F(local_projectiles_test, frames_draw_only_the_local_generator)
{
    local_projectile_group_definition definition = group_definition(_group_casts_reflections_flag, 6, 300);
    // The non-zero deltas for radius and number give the group real random choices to make, so the
    // test would notice if they came from the synchronised generator.
    definition.radius_delta = 200;
    definition.target_number_delta = 4;
    int16_t type = start_with(definition);
    new_group(type, {MIDDLE.x, MIDDLE.y, 100});
    view_data view = view_from({MIDDLE.x - 3000, MIDDLE.y, 1500}, 0, angle(65536 - 3000));
    // Read after the group has been created, so only what the frames draw is measured.
    uint32_t seed = get_random_seed();
    // Only a sprite's first frame casts a shadow, so the frames' shadows are counted over all four pictures.
    size_t shadows = 0;
    {
        test::vesk_random_trip_wire wire;
        // The frame lengths cover one tick, several, the longest allowed and none at all, since a
        // frame can be drawn without game time passing.
        for (int16_t ticks : {1, 3, 6, 0}) {
            view.game_ticks_elapsed = ticks;
            draw_frame(&view);
            shadows += surfaces_of_kind(_scene_surface_map_overlay).size();
        }
        EXPECT_EQ(wire.count(), 0);
    }
    // The wire counts draws and the seed shows the generator's state, so the rule is checked in
    // two independent ways. If frames drew synchronised numbers, the game's random sequence would
    // depend on how often the screen is drawn.
    EXPECT_EQ(get_random_seed(), seed);
    EXPECT_FALSE(rectangles().empty());
    EXPECT_GT(shadows, 0u);
}

} // namespace
} // namespace vesk
