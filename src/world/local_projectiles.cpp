// local_projectiles.cpp: presentation-only projectiles: groups of sprites around a centre or an object (smoke, flames,
// splashes, surface effects), advanced once per rendered frame with the local generator, and their drawing.
//
// The simulation creates groups (projectiles, markers, the media) and may turn them off, but it never reads what is
// in them: their sprites, counts and timing may differ from machine to machine, since every draw here is
// local_random and groups advance by the frame's game ticks (at most six), not by the tick. A group runs a small
// state machine (starting up, running, ending); its sprites are made up to the group's target number by one of six
// motion models and die by leaving the mesh, hitting the ground, expiring or finishing their animation. Drawing
// only reads.

#include "world/local_projectiles.h"

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "render/render.h"
#include "render/render_bitmaps.h"
#include "render/render_objects.h"
#include "sound/sound_manager.h"
#include "units/alliances.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/local_projectile_definitions.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/mirror_groups.h"
#include "world/motion_interpolation.h"
#include "world/objects.h"
#include "world/random.h"
#include "world/wind.h"

namespace vesk {

// Holds groups and their sprites in two datum tables; a group owns its sprites through a singly
// linked list of indexes, and each sprite stores an offset from the group's centre. Each frame
// update_group follows the central object, runs the state step, makes missing sprites, moves the
// list and then writes world positions and draw values. The surface list builder later reads those
// stored values. State steps and sprite updates can free records, so callers fetch the group again
// or stop on a false result before touching it. Definitions must be loaded first, and a new sprite
// is drawn only after place_sprites has positioned it.
datum_globals local_projectile_group_data_globals = claim_datum_table(_datum_table_local_projectile_groups,
    int16_t(sizeof(local_projectile_group_data)), 0);
// Sprites of all groups share this one table, so a busy group can use up the slots another group
// needs; creation then returns NONE.
datum_globals local_projectile_data_globals = claim_datum_table(_datum_table_local_projectiles,
    int16_t(sizeof(local_projectile_data)), 0);

namespace {

// What a motion model hands to new_local_projectile: the model fills in the starting position,
// facing and motion state, and the constructor draws the rest (scale, animation, lifetime) from
// the definition.
struct new_local_projectile_data {
    // Index and identifier of the group that will own the sprite.
    int16_t owner_index, owner_identifier;
    // Narrowed to eight bits when it is copied into the sprite.
    uint16_t flags;
    angle yaw;
    // Relative to the group's centre, not a world position.
    world_point3d offset;
    // Only the member matching the definition's physics type is filled in; the others stay zero
    // from the request's initialisation.
    physics_param_block initial_physics;
};

// Scales value by the cosine of theta. Angles here use 65536 for a full turn, so 16384 is a
// quarter turn and sums of angles may wrap freely.
int32_t cos14(int32_t theta, int32_t value)
{
    return mul32(table_cosine(theta), value) >> TRIG_SHIFT;
}

// The sine partner of cos14; the pair turns a polar position (theta, value) into x and y.
int32_t sin14(int32_t theta, int32_t value)
{
    return mul32(table_sine(theta), value) >> TRIG_SHIFT;
}

// Bounds a frame's elapsed ticks to the range from 0 to the update maximum, so a long stall does
// not make the sprites leap and a negative count does not run them backwards.
int16_t clamp_ticks(int32_t ticks)
{
    return int16_t(ticks < 0 ? 0 : ticks > MAXIMUM_ELAPSED_TICKS_PER_UPDATE ? MAXIMUM_ELAPSED_TICKS_PER_UPDATE : ticks);
}

// May be null. Callers test the result, and the state step frees a group whose definition is null.
local_projectile_group_definition *group_definition(const local_projectile_group_data *group)
{
    return get_local_projectile_group_definition(group->type);
}

// Null means the sprites have no motion model: they stay where they were created, and the mesh and
// ground tests in update_local_projectile are skipped for them.
const local_physics_definition *physics_of(const local_projectile_group_definition *definition)
{
    return definition->physics_index == NONE ? nullptr : get_local_physics_definition(definition->physics_index);
}

// Samples the mesh height at a world position. Sprite offsets must have the group's centre added
// before they are passed here.
world_distance ground_height(int32_t x, int32_t y)
{
    world_point2d point = {x, y};
    return get_mesh_height(&point, _true_height);
}

// A vector turned by the group's yaw, keeping its length: (x, y) in, the turned components out.
void turn_by_yaw(int32_t x, int32_t y, angle yaw, int32_t *out_x, int32_t *out_y)
{
    // Both components must lie inside the short range before they are squared: 2 * 32767 * 32767
    // is 2147352578, which fits an unsigned 32-bit sum. A longer vector is given the length
    // SHORT_MAX instead.
    int32_t length = strictly_inside_short(x) && strictly_inside_short(y)
        ? int32_t(isqrt(uint32_t(mul32(x, x)) + uint32_t(mul32(y, y))))
        : SHORT_MAX;
    // Length and heading are both worked out before either output is written, and x and y are
    // copies, so a caller may pass the same variables as input and output.
    int32_t heading = arctangent(x, y) + yaw;
    *out_x = cos14(heading, length);
    *out_y = sin14(heading, length);
}

// A velocity of 16.16 components turned by the yaw in units of 1/256.
void turn_velocity_by_yaw(fixed *i, fixed *j, angle yaw)
{
    // Drops the low eight bits so that the squares fit in 32 bits: 1.5 is 98304 in 16.16 and
    // becomes 384. The narrowing to a short requires each component to stay below 128 whole units.
    int32_t u = int16_t(*i >> 8), v = int16_t(*j >> 8);
    // The length is in 1/256 units as well, which is why the results below are shifted left by
    // eight to return to 16.16.
    int32_t length = int32_t(isqrt(uint32_t(u * u + v * v)));
    // Adding the yaw to the vector's own heading rotates it; a yaw of 0 gives the same direction
    // back, apart from rounding.
    int32_t heading = arctangent(u, v) + yaw;
    *i = cos14(heading, length) << 8;
    *j = sin14(heading, length) << 8;
}

// Makes one sprite from the request and the definition and links it into the group. It returns
// NONE and leaves the group untouched when the sprite table is full.
int16_t new_local_projectile(local_projectile_group_data *group, const local_projectile_group_definition *definition,
    const new_local_projectile_data *request)
{
    // 1.
    int32_t index = new_datum(&local_projectile_data_globals);
    if (index == NONE) return NONE;
    // The slot may have belonged to another sprite, whose motion history must not be carried over
    // to this one.
    clear_local_projectile_history_valid(index);
    auto *sprite = static_cast<local_projectile_data *>(get_datum(&local_projectile_data_globals, index));
    // The identifier was given to the slot by new_datum, and clearing the record would wipe it, so
    // it is saved and put back.
    int16_t identifier = sprite->identifier;
    *sprite = {};
    sprite->identifier = identifier;
    // 2.
    sprite->owner_index = request->owner_index;
    sprite->owner_identifier = request->owner_identifier;
    sprite->flags = uint8_t(request->flags);
    sprite->offset = request->offset;
    sprite->next_projectile_index = NONE;
    int16_t sequence_index = definition->sequence_indexes[_group_sequence_in_flight];
    // A definition without an in-flight sequence falls back to sequence 0 of its collection.
    if (sequence_index == NONE) sequence_index = 0;
    sprite->sequence_index = uint8_t(sequence_index);
    const sequence_data *sequence = get_sequence(definition->collection_index, sequence_index);
    int32_t sequence_ticks = sequence ? sequence->ticks_per_frame : 1;
    int32_t rate = definition->animation_rate_lower_bound + local_random_share(definition->animation_rate_delta);
    // The rate is a multiplier in 1/256 units: a sequence of 4 ticks per frame with a rate of 384
    // gives 4 * 384 / 256 = 6 ticks per frame.
    int32_t ticks_per_frame = (sequence_ticks * rate) >> 8;
    // At least one tick per frame, because update_local_projectile does not animate a sprite whose
    // value is 0.
    sprite->ticks_per_frame = uint8_t(ticks_per_frame < 1 ? 1 : ticks_per_frame);
    // 3.
    if (!(definition->flags & _group_projectiles_always_start_at_first_animation_frame_flag) && sequence) {
        // A random frame and phase keep sprites made together from animating in step. A sprite
        // that does not start at frame 0 and phase 0 also misses its first-frame sound.
        sprite->frame_index = uint8_t(local_random_share(sequence->frames_per_view));
        // Drawn from the sequence's own frame time, not the scaled one, so it can exceed the
        // sprite's ticks_per_frame; the animation step then brings the phase back to 1.
        sprite->phase = uint8_t(local_random_share(sequence->ticks_per_frame));
    }
    sprite->view_index = 0;
    // 4. A reference without permutations has only its first colour table.
    sprite->scale = short_fixed(definition->scale_lower_bound + local_random_share(definition->scale_delta));
    sprite->yaw = request->yaw;
    auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, definition->collection_reference_index));
    // The number is drawn whether or not it is used. The test for a positive permutation count
    // also guards the modulo against dividing by zero.
    uint16_t draw = local_random();
    sprite->permutation_index = int16_t(
        reference && reference->number_of_permutations > 0 ? draw % reference->number_of_permutations : 0);
    // 5.
    if (definition->physics_index != NONE) {
        // The linear model's whole state is its velocity, so that is all it copies; the other
        // models take over the complete block.
        const local_physics_definition *physics = physics_of(definition);
        if (physics && physics->type == _linear)
            sprite->physics.linear.velocity = request->initial_physics.linear.velocity;
        else sprite->physics = request->initial_physics;
    }
    // 6.
    if (definition->flags & _group_projectiles_deleted_after_time_expires_flag) {
        // The clock and the lifetime are only set up for definitions that expire by time; for
        // others both stay zero from the clearing above.
        sprite->ticks_elapsed = 0;
        sprite->expiration_time = definition->expiration_time_lower_bound
            + local_random_share(definition->expiration_time_delta);
    }
    // 7.
    if (group->flags & _group_is_internal_fire_group_flag) {
        // Mirror groups are told about each new sprite of an internal fire group. They get the
        // horizontal offset from the centre, not a world position.
        world_point2d offset = {sprite->offset.x, sprite->offset.y};
        handle_new_mirrored_projectile(request->owner_index, &offset);
    }
    // The group's list takes it at its head.
    sprite->next_projectile_index = group->first_projectile_index;
    // Inserting at the head needs no walk. A sprite added while a list is being walked is
    // therefore not visited by that walk.
    group->first_projectile_index = int16_t(index);
    // Must match the length of the list: maintain_target_number_of_projectiles works out from it
    // how many sprites are missing, and the state step uses it to see that a group has run empty.
    group->current_number++;
    return int16_t(index);
}

// Places a sprite on a circle around the vertical axis and lets it bob along a cosine.
// desired_theta is null for a random angle, or points to an evenly spaced one.
void build_cylindrical_projectile(new_local_projectile_data *request, const cylindrical_physics_definition *physics,
    int32_t radius, const int32_t *desired_theta)
{
    cylindrical_physics &state = request->initial_physics.cylindrical;
    // One random turn fraction sets both the starting tick and the starting height, so that the
    // bob begins in the middle of its cycle and the first update carries on from there.
    uint16_t u = local_random();
    state.radius = radius;
    state.theta = angle(desired_theta ? *desired_theta : local_random());
    state.theta_velocity = angle(
        physics->initial_angular_velocity_min + local_random_share(physics->initial_angular_velocity_delta));
    if (physics->attraction_constant != 0) {
        // The bob takes 65536 / attraction_constant ticks. With a constant of 1024 the period is
        // 64 ticks, and u = 32768 starts the sprite at tick 32, half way through.
        state.ticks_elapsed = u / physics->attraction_constant;
        state.period = 65536 / physics->attraction_constant;
    } else {
        // Without attraction there is no cycle; the period stays nonzero so that the modulo in the
        // update has a valid divisor.
        state.ticks_elapsed = 0;
        state.period = 65536;
    }
    // Takes the absolute value, so the spread below is the same for a negative deviation as for a
    // positive one.
    int32_t d = physics->initial_z_deviation > 0 ? physics->initial_z_deviation : -physics->initial_z_deviation;
    // Shifts a share of the range 2 * d down by d, which centres the amplitude on zero; a negative
    // amplitude simply starts the bob on the other side.
    state.initial_z_deviation = local_random_share(2 * d) - d;
    state.z_velocity = 0;
    // A quarter turn from the radius, so the sprite faces along the tangent of its circle. The
    // update sets the yaw afresh from theta after that.
    request->yaw = angle(state.theta_velocity == 0 ? state.theta + 16384 : state.theta - 16384);
    request->offset = {cos14(state.theta, radius), sin14(state.theta, radius), cos14(u, state.initial_z_deviation)};
}

// Tops the group up to target, building a request for the definition's motion model for each
// missing sprite. A target at or below the current number does nothing: surplus sprites are not
// removed but die in their own time.
void maintain_target_number_of_projectiles(local_projectile_group_data *group, int32_t group_index, int32_t target)
{
    local_projectile_group_definition *definition = group_definition(group);
    if (!definition) return;
    const local_physics_definition *physics = physics_of(definition);
    // Fixed before the loop, since each new sprite raises current_number and would otherwise
    // shrink both the loop bound and the spacing.
    int32_t n = target - group->current_number;
    for (int32_t i = 0; i < n; ++i) {
        new_local_projectile_data request = {};
        request.owner_index = int16_t(group_index);
        request.owner_identifier = group->identifier;
        int32_t r = definition->radius_lower_bound + local_random_share(definition->radius_delta);
        // Spreads the batch evenly over a full turn: with n = 4 the angles are 0, 16384, 32768 and
        // 49152. The spacing covers only this batch and ignores sprites that already exist.
        int32_t even = i * 65536 / n;
        bool symmetric = definition->flags & _group_projectiles_are_created_symmetrically_flag;
        if (!physics) {
            int32_t a = symmetric ? even : local_random();
            // Without physics the sprites lie on a flat ring at the height of the centre.
            request.offset = {cos14(a, r), sin14(a, r), 0};
        } else {
            switch (physics->type) {
            case _linear: {
                const auto *kind = get_physics_kind_record<linear_physics_definition>(physics);
                int32_t a = local_random();
                fixed_vector3d &v = request.initial_physics.linear.velocity;
                // The range is reduced to 1/256 units for the random share and then shifted back:
                // a minimum of 1.0 and a delta of 0.5 become 256 plus a share of 128, times 256.
                v.i = ((kind->initial_linear_velocity_min.i >> 8)
                          + local_random_share(kind->initial_linear_velocity_delta.i >> 8))
                    << 8;
                v.j = ((kind->initial_linear_velocity_min.j >> 8)
                          + local_random_share(kind->initial_linear_velocity_delta.j >> 8))
                    << 8;
                v.k = ((kind->initial_linear_velocity_min.k >> 8)
                          + local_random_share(kind->initial_linear_velocity_delta.k >> 8))
                    << 8;
                bool respects_yaw = kind->flags & _linear_projectiles_respect_group_yaw_flag;
                // Turned before the sprite's yaw is taken from it, so that the facing agrees with
                // the final direction of travel.
                if (respects_yaw) turn_velocity_by_yaw(&v.i, &v.j, group->yaw);
                // Only the whole-unit part of the velocity decides the heading.
                request.yaw = angle(arctangent(v.i >> 16, v.j >> 16));
                // bounds_radius is NONE unless a bounding object existed when the group was
                // created, in which case its position and extents were copied into the group.
                if ((kind->flags & _linear_projectiles_originate_within_bounds_flag) && group->bounds_radius != NONE) {
                    // The point lies on the bounding circle around the object's recorded position.
                    // Subtracting the centre turns it into an offset, the form in which sprites
                    // store their place.
                    request.offset.x = cos14(a, group->bounds_radius) + group->bounds_position.x - group->center.x;
                    request.offset.y = sin14(a, group->bounds_radius) + group->bounds_position.y - group->center.y;
                    // A random height between the object's lower and upper extent, again made
                    // relative to the centre.
                    request.offset.z = group->bounds_height0 + group->bounds_position.z - group->center.z
                        + local_random_share(group->bounds_height1 - group->bounds_height0);
                } else {
                    request.offset = {cos14(a, r), sin14(a, r), 0};
                }
                // The starting point turns with the group just as the velocity did, so the whole
                // spray keeps its shape when the group is rotated about its centre.
                if (respects_yaw) {
                    turn_by_yaw(request.offset.x, request.offset.y, group->yaw, &request.offset.x, &request.offset.y);
                }
                break;
            }
            case _cylindrical:
                // A null angle makes the builder draw its own; a symmetric definition passes the
                // even spacing instead.
                build_cylindrical_projectile(&request, get_physics_kind_record<cylindrical_physics_definition>(physics),
                    r, symmetric ? &even : nullptr);
                break;
            case _spherical_spring: {
                const auto *kind = get_physics_kind_record<spherical_spring_physics_definition>(physics);
                spherical_spring_physics &state = request.initial_physics.spherical_spring;
                // The starting phase of the spring. At 0 all sprites begin at full radius and
                // swing together; a random phase scatters them over the cycle.
                int32_t c = (kind->flags & _spherical_spring_random_time_offsets_flag) ? local_random() : 0;
                state.initial_radius = r;
                state.theta = local_random();
                state.theta_velocity = angle(kind->initial_angular_velocity_min
                    + local_random_share(uint16_t(kind->initial_angular_velocity_delta)));
                state.phi = local_random();
                state.phi_velocity = 0;
                if (kind->attraction_constant != 0) {
                    // With a constant of 2048 the period is 32 ticks, and a phase of 16384 starts
                    // at tick 8: a quarter turn, where the cosine is 0 and the sprite sits at the
                    // centre.
                    state.ticks_elapsed = c / kind->attraction_constant;
                    state.period = 65536 / kind->attraction_constant;
                } else {
                    state.ticks_elapsed = 0;
                    state.period = 65536;
                }
                // h and k are the horizontal components at full radius; the cosine of the phase
                // then scales all three axes together, as the update does with the radius.
                int32_t h = cos14(state.phi, cos14(state.theta, r));
                int32_t k = cos14(state.phi, sin14(state.theta, r));
                request.offset = {cos14(c, h), cos14(c, k), cos14(c, sin14(state.phi, r))};
                break;
            }
            case _point_attractor: {
                int32_t a = local_random();
                // Starts at rest on a ring around the centre; the attraction in the update is what
                // sets it moving.
                request.initial_physics.point_attractor.velocity = {0, 0, 0};
                request.yaw = angle(arctangent(0, 0));
                request.offset = {cos14(a, r), sin14(a, r), 0};
                break;
            }
            case _converging: {
                const auto *kind = get_physics_kind_record<converging_physics_definition>(physics);
                converging_physics &state = request.initial_physics.converging;
                state.initial_radius = r;
                state.theta = local_random();
                state.theta_velocity = angle(kind->initial_angular_velocity_min
                    + local_random_share(uint16_t(kind->initial_angular_velocity_delta)));
                // phi is the elevation above the horizontal plane. Limiting its range lets a
                // definition pull sprites in from a band or a cone instead of from a whole sphere.
                state.phi = angle(kind->phi_min + local_random_share(uint16_t(kind->phi_delta)));
                state.phi_velocity = 0;
                state.ticks_elapsed = 0;
                // This is a separate draw from the lifetime taken in new_local_projectile,
                // although it uses the same bounds, so a sprite's convergence time and its expiry
                // need not be equal.
                state.time_to_converge = definition->expiration_time_lower_bound
                    + local_random_share(definition->expiration_time_delta);
                request.offset = {cos14(state.phi, cos14(state.theta, r)), cos14(state.phi, sin14(state.theta, r)),
                    sin14(state.phi, r)};
                break;
            }
            case _explosive_gas: {
                const auto *kind = get_physics_kind_record<explosive_gas_physics_definition>(physics);
                explosive_gas_physics &state = request.initial_physics.explosive_gas;
                int32_t speed = kind->starting_velocity_min + local_random_share(kind->starting_velocity_delta);
                // One pair of angles serves offset, velocity and radial acceleration, so a sprite
                // with positive values flies straight out from the centre.
                int32_t a = local_random(), b = local_random();
                request.offset = {cos14(b, cos14(a, r)), cos14(b, sin14(a, r)), sin14(b, r)};
                // These velocities are whole world units per tick, not 16.16 as in the linear
                // model; the update adds them to the offset without a shift.
                state.velocity = {cos14(b, cos14(a, speed)), cos14(b, sin14(a, speed)), sin14(b, speed)};
                int32_t radial = kind->radial_acceleration;
                // The radial push is resolved once, along the starting direction, and joined with
                // the constant acceleration. It is not recomputed when wind or the linear part
                // bends the path.
                state.acceleration = {cos14(b, cos14(a, radial)) + kind->linear_acceleration.i,
                    cos14(b, sin14(a, radial)) + kind->linear_acceleration.j,
                    sin14(b, radial) + kind->linear_acceleration.k};
                break;
            }
            default: {
                // A kind this version does not know moves nothing.
                int32_t a = symmetric ? even : local_random();
                request.offset = {cos14(a, r), sin14(a, r), 0};
                break;
            }
            }
        }
        // The sprite table is full, so the rest of the batch would fail as well. The shortfall
        // remains in the group's count and a later update tries again.
        if (new_local_projectile(group, definition, &request) == NONE) return;
    }
}

// A group made from a marker carries the marker's identifier, which is how the marker is found
// here. Its link must be cleared before the group's slot can be used again.
void forget_marker_of(const local_projectile_group_data *group)
{
    if (marker_data *marker = get_marker_by_identifier(_marker_local_projectile_group, group->identifier)) {
        marker->data_index = NONE;
        marker->data_identifier = NONE;
    }
}

// Deletes the group at once with its sprites and mirrors. The group pointer is stale afterwards,
// so callers must return or fetch the record again.
void free_group(int32_t group_index, local_projectile_group_data *group)
{
    // Done first, while the group record still holds the identifier used for the lookup.
    forget_marker_of(group);
    for (int16_t index = group->first_projectile_index; index != NONE;) {
        auto *sprite = get_local_projectile(index);
        if (!sprite) break;
        // Read before the deletion, since the link lives in the record that is about to be
        // released.
        int16_t next = sprite->next_projectile_index;
        delete_datum(&local_projectile_data_globals, index);
        index = next;
    }
    group->first_projectile_index = NONE;
    group->current_number = 0;
    delete_mirrors_for_projectile_group(int16_t(group_index));
    delete_datum(&local_projectile_group_data_globals, group_index);
}

// Unlinks one sprite from its group and releases it. The list has no back links, so removing a
// sprite that is not at the head takes a walk to find its predecessor.
void delete_local_projectile(int32_t sprite_index, local_projectile_group_data *group, int32_t group_index)
{
    const local_projectile_group_definition *definition = group_definition(group);
    group->current_number--;
    // Lowering the target along with the count stops a replacement from being made: a group at 10
    // of 10 becomes 9 of 9, and the next top-up finds nothing missing.
    if (definition && (definition->flags & _group_projectiles_never_get_recreated_flag)) group->target_number--;
    const local_projectile_data *sprite = get_local_projectile(sprite_index);
    if (group->first_projectile_index == sprite_index) {
        group->first_projectile_index = sprite->next_projectile_index;
    } else {
        for (int16_t index = group->first_projectile_index; index != NONE;) {
            auto *previous = get_local_projectile(index);
            if (!previous) break;
            // The predecessor is made to skip the sprite while the sprite's own link is still
            // readable; the record is released only at the end.
            if (previous->next_projectile_index == sprite_index) {
                previous->next_projectile_index = sprite->next_projectile_index;
                break;
            }
            index = previous->next_projectile_index;
        }
    }
    // A group that cannot refill itself and has lost its last sprite would otherwise stay in the
    // running state, as it has no duration to end it. Older gameplay versions keep the former
    // behaviour.
    if (current_gameplay_version > GAMEPLAY_VERSION_150 && definition
        && (definition->flags & _group_projectiles_never_get_recreated_flag)
        && (definition->flags & _group_delete_after_particles_are_gone_flag)
        && !(definition->flags & _group_has_finite_duration_flag) && group->current_number == 0
        && group->target_number == 0) {
        // Only marks the group as ending. The callers up the chain are still using the record, so
        // the next state step frees it, when it finds the group ending and empty.
        turn_local_projectile_group_off(int16_t(group_index));
    }
    delete_datum(&local_projectile_data_globals, sprite_index);
}

// f is a 16.16 fraction of the transition; the scale moves from its first to its second value with it.
short_fixed transition_scale(short_fixed from, short_fixed to, int32_t f)
{
    // With from = 256, to = 512 and f = 32768 the result is 256 + (256 * 32768 >> 16) = 384, half
    // way between the two.
    return short_fixed(from + ((int32_t(to - from) * f) >> 16));
}

// What the state step decides for this frame. It is kept apart from the group's own target_number,
// so a transition can scale the number without losing the full value.
struct group_state_result {
    int32_t opacity;
    int32_t target;
    // A value of -1 means that the transition does not touch this scale and each sprite is drawn
    // at its own.
    short_fixed horizontal_scale, vertical_scale;
};

// The state step: false when it deleted the group.
bool handle_local_projectile_group_states(int32_t group_index, local_projectile_group_data *group, int32_t t,
    int32_t opacity, group_state_result *result)
{
    const local_projectile_group_definition *definition = group_definition(group);
    // Starting values for the paths that leave them alone. The scales are not set here; the caller
    // must have filled them in.
    result->target = group->target_number;
    result->opacity = opacity;
    // A group whose definition is not available can neither move nor end by itself, so it is
    // removed.
    if (!definition) {
        free_group(group_index, group);
        return false;
    }
    uint32_t flags = definition->flags;
    if (group->state == _state_running) {
        if (flags & _group_has_finite_duration_flag) {
            // The test is for below zero, so a duration of 10 advanced by 2 ticks a frame ends on
            // the sixth step, at -2, and not on the fifth, at 0.
            group->duration -= t;
            // The group still counts as running for this frame; its ending transition starts with
            // the next step.
            if (group->duration < 0) turn_local_projectile_group_off(int16_t(group_index));
        }
        result->opacity = (opacity * 65535) >> 16;
        return true;
    }
    // One clock serves both the startup and the ending transition, which is why it is set back to
    // 0 at each change of state.
    group->transition_ticks_elapsed = int16_t(group->transition_ticks_elapsed + t);
    int32_t ticks = group->transition_ticks_elapsed;
    if (group->state == _state_starting_up) {
        // Groups without a startup transition pass through this state too, and become running on
        // their first step.
        if (!(flags & _group_has_startup_transition_flag) || ticks >= group->startup_transition_time) {
            group->state = _state_running;
            group->transition_ticks_elapsed = 0;
            result->opacity = (opacity * 65535) >> 16;
            return true;
        }
        // Protects the division below from a zero transition time.
        if (!vassert_true(group->startup_transition_time != 0, "group->startup_transition_time!= 0")) return true;
        // f runs from 0 up to just under 65536. After 15 of 60 ticks it is 16384, so a group with
        // a target of 20 aims for 5 sprites at that moment.
        int32_t f = ticks * 65536 / group->startup_transition_time;
        result->opacity = (((flags & _group_startup_transition_affects_transparency_flag) ? (f & 0xFFFF) : 65535)
                              * opacity)
            >> 16;
        if (flags & _group_startup_transition_affects_target_number_flag) result->target = (result->target * f) >> 16;
        if (flags & _group_startup_transition_affects_horizontal_scale_flag)
            result->horizontal_scale = transition_scale(definition->starting_hscale0, definition->starting_hscale1, f);
        if (flags & _group_startup_transition_affects_vertical_scale_flag)
            result->vertical_scale = transition_scale(definition->starting_vscale0, definition->starting_vscale1, f);
        return true;
    }
    // An ending group with this flag goes as soon as its last sprite is gone, even if its
    // transition has time left.
    bool gone = (flags & _group_delete_after_particles_are_gone_flag) && group->current_number == 0;
    // An ending time of 0 here means no time limit, not an immediate end: the group then lasts
    // until its sprites are gone, if its definition asks for that.
    if ((flags & _group_has_ending_transition_flag)
        && (group->ending_transition_time == 0 || ticks < group->ending_transition_time) && !gone) {
        // With no time limit there is no progress to measure, so f stays 0, which leaves opacity
        // undimmed and the scales at their first ending value.
        int32_t f = group->ending_transition_time ? ticks * 65536 / group->ending_transition_time : 0;
        // Uses the complement of f, so the group fades out as the transition advances.
        result->opacity = (((flags & _group_ending_transition_affects_transparency_flag) ? 65535 - (f & 0xFFFF) : 65535)
                              * opacity)
            >> 16;
        // A target of 0 only stops new sprites; those already alive finish their own lives.
        if (flags & _group_ending_transition_stop_creating_particles_flag) result->target = 0;
        else if (flags & _group_ending_transition_affects_target_number_flag)
            result->target = (result->target * f) >> 16;
        if (flags & _group_ending_transition_affects_horizontal_scale_flag)
            result->horizontal_scale = transition_scale(definition->ending_hscale0, definition->ending_hscale1, f);
        if (flags & _group_ending_transition_affects_vertical_scale_flag)
            result->vertical_scale = transition_scale(definition->ending_vscale0, definition->ending_vscale1, f);
        return true;
    }
    // Reached when there is no ending transition, when its time has run out or when the sprites
    // are gone. Sprites that remain are deleted with the group.
    free_group(group_index, group);
    return false;
}

void play_sequence_sound(const local_projectile_group_data *group, const local_projectile_data *sprite, int16_t sound)
{
    // Mirror groups stay silent. NONE marks a tick on which no sound is due.
    if (sound == NONE || (group->flags & _group_is_mirror_group_flag)) return;
    // Plays at the sprite's world position, so the caller must have brought location up to date
    // first.
    play_sound_with_flags(sound, NONE, &sprite->location, 256, 0);
}

// One sprite by t ticks; false when it was deleted.
bool update_local_projectile(int32_t sprite_index, local_projectile_group_data *group, int32_t group_index, int32_t t)
{
    local_projectile_data *sprite = get_local_projectile(sprite_index);
    const local_projectile_group_definition *definition = group_definition(group);
    // Reports the sprite as alive when there is nothing to work on, so that the walk simply goes
    // on.
    if (!sprite || !definition) return true;
    const local_physics_definition *physics = physics_of(definition);
    world_point3d &o = sprite->offset;
    const fixed_vector3d *wind = get_wind_velocity();
    // Wind needs both a current wind vector and a definition that lets its sprites drift. The
    // linear and explosive gas models use it.
    bool drifts = wind && (definition->flags & _group_projectiles_affected_by_wind_flag);
    if (physics) {
        switch (physics->type) {
        case _linear: {
            const auto *kind = get_physics_kind_record<linear_physics_definition>(physics);
            fixed_vector3d &v = sprite->physics.linear.velocity;
            // Gives a random value centred on the constant: a random_acceleration of 65536 becomes
            // a share of 512 less 256, times 256, which spans about -1.0 to +1.0 before the
            // constant is added.
            auto acceleration = [](fixed random_acceleration, fixed constant) {
                return add32(mul32(local_random_share((2 * random_acceleration) >> 8) + (-random_acceleration >> 8),
                                 256),
                    constant);
            };
            // Drawn once per call and multiplied by t, so a group that updates per tick gets a
            // fresh push every tick while the others get one per frame.
            fixed ai = acceleration(kind->random_acceleration.i, kind->linear_acceleration.i);
            fixed aj = acceleration(kind->random_acceleration.j, kind->linear_acceleration.j);
            fixed ak = acceleration(kind->random_acceleration.k, kind->linear_acceleration.k);
            // Only the horizontal part is turned; the vertical acceleration is the same for any
            // yaw.
            if (kind->flags & _linear_projectiles_respect_group_yaw_flag) turn_velocity_by_yaw(&ai, &aj, group->yaw);
            v.i = add32(v.i, mul32(ai, t));
            v.j = add32(v.j, mul32(aj, t));
            v.k = add32(v.k, mul32(ak, t));
            sprite->yaw = angle(arctangent(v.i >> 16, v.j >> 16));
            if (drifts) {
                // Wind is added to the displacement and not to the stored velocity, so it does not
                // build up from frame to frame.
                o.x += mul32(add32(v.i, wind->i), t) >> 16;
                o.y += mul32(add32(v.j, wind->j), t) >> 16;
                o.z += mul32(add32(v.k, wind->k), t) >> 16;
            } else {
                o.x += mul32(t, v.i) >> 16;
                o.y += mul32(t, v.j) >> 16;
                o.z += mul32(t, v.k) >> 16;
            }
            break;
        }
        case _cylindrical: {
            const auto *kind = get_physics_kind_record<cylindrical_physics_definition>(physics);
            cylindrical_physics &state = sprite->physics.cylindrical;
            state.ticks_elapsed += t;
            // Keeps the clock within one cycle, so the product with the attraction constant below
            // stays within about one full turn.
            if (state.period != 0) state.ticks_elapsed %= state.period;
            state.theta_velocity = angle(state.theta_velocity + kind->angular_acceleration * t);
            state.theta = angle(state.theta + t * state.theta_velocity);
            // Half a turn from the sprite's angle, which makes it face the axis.
            sprite->yaw = angle(state.theta - 32768);
            state.radius += mul32(t, kind->radial_velocity) >> 16;
            o.x = cos14(state.theta, state.radius);
            o.y = sin14(state.theta, state.radius);
            // Without vertical acceleration the height is recomputed from the phase each time; the
            // cast to a short only wraps the angle. With it, the height accumulates in the offset
            // instead.
            if (kind->z_acceleration == 0) {
                o.z = cos14(int16_t(mul32(state.ticks_elapsed, kind->attraction_constant)), state.initial_z_deviation);
            } else {
                state.z_velocity = add32(state.z_velocity, kind->z_acceleration);
                o.z += mul32(state.z_velocity, t) >> 16;
            }
            break;
        }
        case _spherical_spring: {
            const auto *kind = get_physics_kind_record<spherical_spring_physics_definition>(physics);
            spherical_spring_physics &state = sprite->physics.spherical_spring;
            state.ticks_elapsed += t;
            if (state.period != 0) state.ticks_elapsed %= state.period;
            state.theta = angle(state.theta + t * state.theta_velocity);
            state.phi = angle(state.phi + t * state.phi_velocity);
            // The radius follows a cosine and goes negative for half of the cycle, which carries
            // the sprite through the centre and out on the far side.
            int32_t r = cos14(int16_t(mul32(state.ticks_elapsed, kind->attraction_constant)), state.initial_radius);
            o.z = sin14(state.phi, r);
            int32_t h = cos14(state.phi, r);
            o.x = cos14(state.theta, h);
            o.y = sin14(state.theta, h);
            break;
        }
        case _point_attractor: {
            const auto *kind = get_physics_kind_record<point_attractor_physics_definition>(physics);
            fixed_vector3d &v = sprite->physics.point_attractor.velocity;
            // Stands in for the distance when the offset is too large to be squared within 32
            // bits.
            int32_t d = SHORT_MAX;
            if (strictly_inside_short(o.x) && strictly_inside_short(o.y)) {
                d = int32_t(isqrt(uint32_t(o.x * o.x + o.y * o.y)));
                // A sprite exactly at the centre would otherwise cause a division by zero.
                if (d == 0) d = 1;
            }
            // The negated constant makes the pull point from the offset back towards the centre.
            int32_t k = div32(mul32(neg32(kind->attraction_constant), d), d);
            // The limit applies to each axis separately, so a diagonal speed can exceed
            // maximum_velocity by up to about two fifths.
            auto limited = [&](int32_t value) {
                return value > kind->maximum_velocity ? kind->maximum_velocity
                    : value < -kind->maximum_velocity ? -kind->maximum_velocity
                                                      : value;
            };
            v.i = limited(add32(v.i, mul32(mul32(k, o.x), t)));
            v.j = limited(add32(v.j, mul32(mul32(k, o.y), t)));
            sprite->yaw = angle(arctangent(v.i >> 16, v.j >> 16));
            o.x += mul32(t, v.i) >> 16;
            o.y += mul32(t, v.j) >> 16;
            if (kind->flags & _point_attractor_maintain_minimum_height_above_mesh_flag) {
                // The height is set from the ground at the sprite's new position, so it follows
                // the terrain. Subtracting the centre's height turns the world height back into an
                // offset.
                o.z = ground_height(group->center.x + o.x, group->center.y + o.y) + kind->minimum_height_above_mesh
                    - group->center.z;
            }
            break;
        }
        case _converging: {
            const auto *kind = get_physics_kind_record<converging_physics_definition>(physics);
            converging_physics &state = sprite->physics.converging;
            int32_t r = state.initial_radius;
            // Without a convergence time the sprite keeps its first radius.
            if (state.time_to_converge != 0) {
                state.ticks_elapsed += t;
                if (state.ticks_elapsed < 0) state.ticks_elapsed = 0;
                // Clamping stops the sprite at its end point; without it the radius would turn
                // negative and the sprite would come out on the other side.
                if (state.ticks_elapsed > state.time_to_converge) state.ticks_elapsed = state.time_to_converge;
                // A diverging sprite runs the same fraction the other way, from the centre
                // outwards.
                int32_t s = (kind->flags & _converging_particles_diverge_flag)
                    ? state.ticks_elapsed
                    : state.time_to_converge - state.ticks_elapsed;
                // With a radius of 512 and 60 ticks to converge, tick 15 gives 45 * 512 / 60 =
                // 384; a diverging sprite would be at 15 * 512 / 60 = 128.
                r = mul32(s, state.initial_radius) / state.time_to_converge;
            }
            state.phi = angle(state.phi + t * state.phi_velocity);
            state.theta = angle(state.theta + t * state.theta_velocity);
            o.z = sin14(state.phi, r);
            int32_t h = cos14(state.phi, r);
            o.x = cos14(state.theta, h);
            o.y = sin14(state.theta, h);
            // Faces along its own offset, which points away from the centre.
            sprite->yaw = angle(arctangent(o.x, o.y));
            break;
        }
        case _explosive_gas: {
            const auto *kind = get_physics_kind_record<explosive_gas_physics_definition>(physics);
            explosive_gas_physics &state = sprite->physics.explosive_gas;
            // Drag compounds from tick to tick, so the steps are repeated one by one rather than
            // multiplied by t as in the other models.
            for (int32_t tick = 0; tick < t; ++tick) {
                o.x += state.velocity.i;
                o.y += state.velocity.j;
                o.z += state.velocity.k;
                if (drifts) {
                    o.x += wind->i >> 16;
                    o.y += wind->j >> 16;
                    o.z += wind->k >> 16;
                }
                // Drag is the kept part in 1/256 units: a velocity of 100 with a drag of 230
                // becomes 23000 >> 8 = 89 before the acceleration is added. A drag of 256 loses
                // nothing.
                state.velocity.i = add32(mul32(state.velocity.i, kind->drag) >> 8, state.acceleration.i);
                state.velocity.j = add32(mul32(state.velocity.j, kind->drag) >> 8, state.acceleration.j);
                state.velocity.k = add32(mul32(state.velocity.k, kind->drag) >> 8, state.acceleration.k);
            }
            break;
        }
        default: break;
        }
        // The offset is relative, so both tests need the centre added. They apply only to sprites
        // with a motion model, since others do not move by themselves.
        int32_t x = group->center.x + o.x, y = group->center.y + o.y;
        // The mesh test comes first, so the ground height is looked up only for points on the
        // mesh.
        if (!world_point_inside_mesh(x, y)
            || ((definition->flags & _group_projectiles_deleted_when_it_hits_the_ground_flag)
                && group->center.z + o.z < ground_height(x, y))) {
            delete_local_projectile(sprite_index, group, group_index);
            return false;
        }
    }
    uint32_t expiry = _group_projectiles_deleted_after_time_expires_flag
        | _group_projectiles_deleted_after_animation_completes_flag;
    // The sprite's clock advances only for definitions with one of these flags, and the fades over
    // time read the same clock.
    if (definition->flags & expiry) {
        sprite->ticks_elapsed += t;
        // A sprite is still kept when its clock equals the expiration time and goes on the first
        // step beyond it.
        if ((definition->flags & _group_projectiles_deleted_after_time_expires_flag)
            && sprite->ticks_elapsed > sprite->expiration_time) {
            delete_local_projectile(sprite_index, group, group_index);
            return false;
        }
    }
    // Leaves before any completion can be noticed, so a sprite that does not animate is not
    // deleted through its animation.
    if (definition->flags & _group_projectiles_does_not_animate_flag) return true;
    const sequence_data *sequence = get_sequence(definition->collection_index, sprite->sequence_index);
    // A sequence without frames would give no valid frame index to wrap to.
    if (!sequence || !vassert_true(sequence->frames_per_view >= 1, "sequence->frames_per_view>=1")) return true;
    bool completed = false;
    if (sprite->ticks_per_frame > 0) {
        // place_sprites runs only after all sprites have moved, so the position is set here for
        // the sounds that the loop may start.
        sprite->location.position = {group->center.x + o.x, group->center.y + o.y, group->center.z + o.z};
        // Runs tick by tick because t may span several frames, and each one can have its own
        // sound.
        for (int32_t tick = 0; tick < t; ++tick) {
            int16_t due = NONE;
            // Once it has started, the phase wraps to 1 and not to 0, so this case occurs at most
            // once in a sprite's life and looping does not repeat the first-frame sound.
            if (sprite->frame_index == 0 && sprite->phase == 0) {
                due = sequence->sound_indexes[_first_frame_sound];
                sprite->phase++;
            } else if (sprite->phase < sprite->ticks_per_frame) {
                sprite->phase++;
            } else {
                // Starts the next frame at 1. With 3 ticks per frame the phase runs 1, 2, 3, 1, 2,
                // 3 and the frame changes at each 3.
                sprite->phase = 1;
            }
            if (sprite->phase == sprite->ticks_per_frame) {
                int32_t frame = sprite->frame_index;
                if (sprite->flags & _local_projectile_animates_backwards_flag) {
                    // Played backwards, the animation completes when it steps below frame 0, and
                    // it goes on from the last frame.
                    if (--frame < 0) {
                        frame = sequence->frames_per_view - 1;
                        completed = true;
                        due = sequence->sound_indexes[_last_frame_sound];
                    }
                } else if (++frame >= sequence->frames_per_view) {
                    // The loop may return to a later frame than 0, so an opening part of the
                    // sequence is shown only once.
                    frame = sequence->loop_frame;
                    completed = true;
                    due = sequence->sound_indexes[_last_frame_sound];
                }
                sprite->frame_index = uint8_t(frame);
                // One sound at most is played per tick; a key frame takes precedence over the
                // last-frame sound when the loop lands on it.
                if (frame == sequence->key_frame) due = sequence->sound_indexes[_key_frame_sound];
            }
            play_sequence_sound(group, sprite, due);
        }
    }
    // Checked after the loop, so the sprite is not deleted while its remaining ticks are still
    // using it.
    if (completed && (definition->flags & _group_projectiles_deleted_after_animation_completes_flag)) {
        delete_local_projectile(sprite_index, group, group_index);
        return false;
    }
    return true;
}

// Every sprite of the group by t ticks; a sprite deleted on the way does not break the walk.
void update_group_sprites(local_projectile_group_data *group, int32_t group_index, int32_t t)
{
    for (int16_t index = group->first_projectile_index; index != NONE;) {
        const local_projectile_data *sprite = get_local_projectile(index);
        if (!sprite) break;
        // Read in advance, because the update may delete the sprite and its link with it.
        int16_t next = sprite->next_projectile_index;
        update_local_projectile(index, group, group_index, t);
        // Stops if the group itself has gone, since the rest of the list went with it.
        if (!get_local_projectile_group(group_index)) return;
        index = next;
    }
}

// Creation up to the target and the sprites' motion, per tick or all at once as the definition says.
void advance_group(local_projectile_group_data *group, int32_t group_index, int32_t t, int32_t target)
{
    const local_projectile_group_definition *definition = group_definition(group);
    if (!definition) return;
    // Stepping by single ticks lets creation and motion alternate, so a sprite that dies early in
    // the frame can be replaced within the same frame.
    if (definition->flags & _group_update_per_tick_flag) {
        for (int32_t tick = 0; tick < t; ++tick) {
            // A stored target of NONE turns the top-up off, as create_stationary_projectile does.
            // Otherwise the group fills to the target passed in, which a transition may have
            // scaled.
            if (group->target_number != NONE) maintain_target_number_of_projectiles(group, group_index, target);
            update_group_sprites(group, group_index, 1);
            if (!get_local_projectile_group(group_index)) return;
        }
    } else {
        if (group->target_number != NONE) maintain_target_number_of_projectiles(group, group_index, target);
        // All ticks are taken in one step, so sprites lost here are replaced at the next update at
        // the earliest.
        update_group_sprites(group, group_index, t);
    }
}

// Follows the central object, or ends the group once the object is gone.
void follow_central_object(local_projectile_group_data *group, int32_t group_index)
{
    // Without a complete reference the group is free-standing and keeps its centre.
    if (group->central_object_index == NONE || group->central_object_identifier == NONE) return;
    // The identifier is tested along with the index, so another object that has taken over the
    // slot is not followed.
    if (object_exists(group->central_object_index, group->central_object_identifier)) {
        move_local_projectile_group(int16_t(group_index),
            &get_object_data(group->central_object_index)->location.position);
    } else {
        // The group runs its ending transition where it last stood; it is not deleted here.
        turn_local_projectile_group_off(int16_t(group_index));
    }
}

void place_sprites(local_projectile_group_data *group)
{
    for (int16_t index = group->first_projectile_index; index != NONE;) {
        local_projectile_data *sprite = get_local_projectile(index);
        if (!sprite) break;
        // Marks the world position as valid. The surface list builder skips sprites without this
        // flag, which covers those created since the last update.
        sprite->flags |= _local_projectile_fully_initialized_flag;
        // Computed from the current centre and offset, after both have been changed for the frame.
        sprite->location.position = {group->center.x + sprite->offset.x, group->center.y + sprite->offset.y,
            group->center.z + sprite->offset.z};
        index = sprite->next_projectile_index;
    }
}

// Who may see a unit's group: its owner, its team, its allies or its enemies, as the local player stands to the
// unit; a group without a unit, or a definition for everyone, shows to all.
bool group_shown_to_local_player(const local_projectile_group_definition *definition,
    const local_projectile_group_data *group)
{
    // Guards against an unset monster index and a monster table that has not been set up.
    const monster_data *monster = group->monster_index == NONE || monster_data_globals.count == NONE
        ? nullptr
        : try_and_get_monster_data(group->monster_index);
    if (!monster) return true;
    int16_t local_team = local_player_team_index();
    switch (definition->visibility_type) {
    case _visible_to_owner_only:
        // A unit that ignores user commands does not show its group even to its owner.
        return monster->owner_player_index == local_player_index()
            && !(monster->flags & _monster_ignores_user_commands_flag);
    case _visible_to_owner_team_only: return monster->owner_team_index == local_team;
    case _visible_to_owner_allies_only: return teams_are_allied(local_team, monster->owner_team_index);
    case _visible_to_owner_enemies_only: return !teams_are_allied(local_team, monster->owner_team_index);
    default: return true;
    }
}

// Advances one group for the frame. The order matters: the centre moves first, sprites are then
// created and moved around it, and the world positions come last.
void update_group(int32_t group_index, local_projectile_group_data *group, int32_t t)
{
    // 1.
    group->horizontal_scale = -1;
    // Until the state step has run, both scales say that each sprite uses its own.
    group->vertical_scale = -1;
    // 2.
    follow_central_object(group, group_index);
    // 3.
    bool visible = true;
    int32_t opacity = group->group_opacity;
    if (object_exists(group->central_object_index, group->central_object_identifier)) {
        const object_data *object = get_object_data(group->central_object_index);
        if (object->flags & _object_respects_monster_visibility_flag) {
            // Tests the cell the object stands in, so the sprites are shown or hidden together and
            // not each by its own position.
            uint32_t bits = get_local_cell_visibility(object->location.position.x >> WORLD_FRACTIONAL_BITS,
                object->location.position.y >> WORLD_FRACTIONAL_BITS);
            // Full opacity in close view, about half at the far range and none elsewhere.
            opacity = (bits & _close_visibility_flag) ? 65535 : (bits & _far_visibility_flag) ? 32768 : 0;
            // The far bit decides: without it the group is hidden even if the close bit is set.
            if (!(bits & _far_visibility_flag)) {
                opacity = 0;
                visible = false;
            }
            // Stored in the group, so for these objects it replaces any opacity set from outside.
            group->group_opacity = fixed_fraction(opacity);
        }
    }
    // 4.
    const local_projectile_group_definition *definition = group_definition(group);
    // Used as it stands when the group is hidden and skips its update.
    group_state_result state = {opacity, group->target_number, -1, -1};
    // A hidden group is frozen: its transition, duration and sprites stand still until it is seen
    // again, unless the definition asks for constant updating.
    if (visible || (definition && (definition->flags & _group_always_update_physics_flag))) {
        // On false the group has been freed, and nothing below may touch it.
        if (!handle_local_projectile_group_states(group_index, group, t, opacity, &state)) return;
        advance_group(group, group_index, t, state.target);
        if (!get_local_projectile_group(group_index)) return;
    }
    // 5.
    group->visible = visible && !(group->flags & _group_is_never_visible_flag)
        && (!definition || current_gameplay_version <= GAMEPLAY_VERSION_160
            || group_shown_to_local_player(definition, group));
    // 6.
    group->horizontal_scale = state.horizontal_scale;
    // Together with the opacity this is the state step's result, kept in the group because drawing
    // happens later and only reads.
    group->vertical_scale = state.vertical_scale;
    group->current_opacity = fixed_fraction(state.opacity);
    place_sprites(group);
}

} // namespace

// ---- lifecycle

void initialize_local_projectiles()
{
    // Definitions come first, since groups and sprites are built from them.
    initialize_local_projectile_definitions();
    initialize_data(&local_projectile_group_data_globals);
    initialize_data(&local_projectile_data_globals);
}

// Prepares the definitions and then the two empty tables for a map; groups can be created from
// here on.
void initialize_local_projectiles_for_new_map()
{
    initialize_local_projectile_definitions_for_new_map();
    initialize_data_for_new_map(&local_projectile_group_data_globals);
    initialize_data_for_new_map(&local_projectile_data_globals);
}

void dispose_local_projectiles_from_old_map()
{
    // Released in the reverse order of their setup: sprites, then groups, then the definitions
    // they refer to.
    dispose_data_from_old_map(&local_projectile_data_globals);
    dispose_data_from_old_map(&local_projectile_group_data_globals);
    dispose_local_projectile_definitions_from_old_map();
}

// Returns null both for a table that has not been set up and for an index without a live group, so
// it also serves as the test of whether a group still exists.
local_projectile_group_data *get_local_projectile_group(int32_t group_index)
{
    if (local_projectile_group_data_globals.count == NONE) return nullptr;
    return static_cast<local_projectile_group_data *>(
        try_and_get_datum(&local_projectile_group_data_globals, group_index));
}

// Returns null under the same conditions as the group lookup; the list walks stop when they meet
// such an entry.
local_projectile_data *get_local_projectile(int32_t projectile_index)
{
    if (local_projectile_data_globals.count == NONE) return nullptr;
    return static_cast<local_projectile_data *>(try_and_get_datum(&local_projectile_data_globals, projectile_index));
}

// ---- groups

int16_t new_local_projectile_group(const new_local_projectile_group_data *request)
{
    // 1.
    if (request->type == NONE || local_projectile_group_data_globals.count == NONE) return NONE;
    const local_projectile_group_definition *definition = get_local_projectile_group_definition(request->type);
    if (!definition) return NONE;
    int32_t index = new_datum(&local_projectile_group_data_globals);
    if (index == NONE) return NONE;
    auto *group = get_local_projectile_group(index);
    // Saved across the clearing, as in new_local_projectile, because the slot already has its
    // identifier.
    int16_t identifier = group->identifier;
    *group = {};
    group->identifier = identifier;
    // 2.
    group->visible = 0;
    group->type = request->type;
    group->flags = uint8_t(request->flags);
    group->center = request->center;
    // The centre must lie on the mesh; the upper edge itself is already outside.
    vassert(group->center.x >= 0 && group->center.x < mesh_globals.mesh_width * WORLD_ONE,
        "data->center.x>=0 && data->center.x< INTEGER_TO_WORLD(mesh_width)");
    vassert(group->center.y >= 0 && group->center.y < mesh_globals.mesh_height * WORLD_ONE,
        "data->center.y>=0 && data->center.y< INTEGER_TO_WORLD(mesh_height)");
    // The definition's height offset is added here and again in each move, so callers pass the
    // plain position.
    group->center.z += definition->height_offset;
    // 3.
    group->central_object_index = request->central_object_index;
    group->central_object_identifier = request->central_object_identifier;
    // No object at all is allowed, but a complete reference to an object that does not exist is a
    // caller's error and halts.
    if (request->central_object_index != NONE && request->central_object_identifier != NONE
        && !object_exists(request->central_object_index, request->central_object_identifier)) {
        vhalt("Tried to pass an invalid object index/identifier to new_local_projectile_group (%d, %d)",
            request->central_object_index, request->central_object_identifier);
    }
    group->color_table_index = request->color_table_index;
    // 4.
    group->bounds_radius = NONE;
    // A missing bounds object is accepted and leaves the radius at NONE. The extents are copied
    // once, so later movement of that object does not change them.
    if (object_exists(request->bounds_object_index, request->bounds_object_identifier)) {
        const object_data *bounds = get_object_data(request->bounds_object_index);
        group->bounds_position = bounds->location.position;
        group->bounds_radius = bounds->radius;
        group->bounds_height0 = bounds->height0;
        group->bounds_height1 = bounds->height1;
    }
    // 5.
    group->target_number = int16_t(
        definition->target_number_lower_bound + local_random_share(definition->target_number_delta));
    // Count and list head must start out empty before any sprite is made, since creation builds on
    // both.
    group->current_number = 0;
    group->first_projectile_index = NONE;
    group->group_opacity = request->group_opacity;
    group->yaw = request->yaw;
    // Each time is drawn only if the definition uses it; otherwise it keeps the 0 from the
    // clearing.
    if (definition->flags & _group_has_startup_transition_flag) {
        group->startup_transition_time = int16_t(definition->startup_transition_time_lower_bound
            + local_random_share(definition->startup_transition_time_delta));
    }
    if (definition->flags & _group_has_finite_duration_flag)
        group->duration = definition->duration_lower_bound + local_random_share(definition->duration_delta);
    if (definition->flags & _group_has_ending_transition_flag) {
        group->ending_transition_time = int16_t(definition->ending_transition_time_lower_bound
            + local_random_share(definition->ending_transition_time_delta));
    }
    // 6.
    group->transition_ticks_elapsed = 0;
    // Every group starts in this state. One without a startup transition gets its full number of
    // sprites right away; one with it is filled by the updates as the transition runs.
    group->state = _state_starting_up;
    group->monster_index = NONE;
    group->horizontal_scale = -1;
    group->vertical_scale = -1;
    // 7.
    if (!(definition->flags & _group_has_startup_transition_flag))
        maintain_target_number_of_projectiles(group, index, group->target_number);
    return int16_t(index);
}

// Creates the group for a visible marker and links the two in both directions. It returns NONE for
// an invisible marker or one whose palette entry names no group type.
int16_t new_local_projectile_group_from_marker(marker_data *marker)
{
    if (marker->flags & _marker_is_invisible_flag) return NONE;
    const marker_palette_entry *entry = get_marker_palette_entry(marker->type, marker->palette_index);
    if (!entry || entry->tag_index == NONE) return NONE;
    new_local_projectile_group_data request = {};
    request.type = entry->tag_index;
    request.center = marker->location.position;
    // The marker keeps its height separately from its position, so the two are added to get the
    // centre.
    request.center.z += marker->location.height;
    request.yaw = marker->location.yaw;
    int16_t index = new_local_projectile_group(&request);
    if (index == NONE) return NONE;
    // The group takes over the marker's identifier, and forget_marker_of relies on this to find
    // the marker when the group is freed.
    set_datum_identifier(&local_projectile_group_data_globals, index, marker->identifier);
    marker->data_index = index;
    marker->data_identifier = marker->identifier;
    return index;
}

// Looks up each identifier by a search through the table. Unknown ones are skipped, so the output
// is packed and does not line up with the input: for 7, 9 and 12 with 9 missing it writes two
// indexes and returns 2.
int32_t local_projectile_group_identifiers_to_local_projectile_group_indexes(const int16_t *identifiers,
    int16_t *indexes, int32_t count)
{
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t index = 0; index < local_projectile_group_data_globals.count; ++index) {
            const local_projectile_group_data *group = get_local_projectile_group(index);
            if (group && group->identifier == identifiers[i]) {
                indexes[found++] = int16_t(index);
                break;
            }
        }
    }
    return found;
}

// Starts the group's ending instead of deleting it; the state step frees it later. That makes it
// usable while the group is being updated.
void turn_local_projectile_group_off(int16_t group_index)
{
    local_projectile_group_data *group = get_local_projectile_group(group_index);
    if (!group) return;
    if (group->monster_index != NONE && monster_data_globals.count != NONE) {
        monster_data *monster = try_and_get_monster_data(group->monster_index);
        // The unit's link is cleared only if it still points to this group, since it may have
        // taken another one in the meantime.
        if (monster && monster->current_local_projectile_group_index == group_index)
            monster->current_local_projectile_group_index = NONE;
    }
    group->monster_index = NONE;
    // A second call does not restart the ending clock, so repeated calls cannot keep a group
    // alive.
    if (group->state != _state_ending) {
        group->state = _state_ending;
        group->transition_ticks_elapsed = 0;
    }
}

// Removes the group at once, without an ending transition; turn_local_projectile_group_off is the
// gradual way.
void delete_local_projectile_group(int16_t group_index)
{
    if (local_projectile_group_data *group = get_local_projectile_group(group_index)) free_group(group_index, group);
}

// Moves the centre to a position on the mesh. Unless the definition ties the sprites to the
// centre, they are left behind where they are in the world.
void move_local_projectile_group(int16_t group_index, const world_point3d *position)
{
    local_projectile_group_data *group = get_local_projectile_group(group_index);
    const local_projectile_group_definition *definition = group ? group_definition(group) : nullptr;
    if (!definition) return;
    vassert(position->x >= 0 && position->x < mesh_globals.mesh_width * WORLD_ONE,
        "new_pos.x >= 0 && new_pos.x < INTEGER_TO_WORLD(mesh_width)");
    vassert(position->y >= 0 && position->y < mesh_globals.mesh_height * WORLD_ONE,
        "new_pos.y >= 0 && new_pos.y < INTEGER_TO_WORLD(mesh_height)");
    world_point3d center = {position->x, position->y, position->z + definition->height_offset};
    if (!(definition->flags & _group_particles_stay_relative_to_the_center_flag)) {
        for (int16_t index = group->first_projectile_index; index != NONE;) {
            local_projectile_data *sprite = get_local_projectile(index);
            if (!sprite) break;
            // Shifting the offset against the move keeps the world position: when the centre goes
            // from 1000 to 1100, an offset of 50 becomes -50, and the sprite stays at 1050.
            sprite->offset.x += group->center.x - center.x;
            sprite->offset.y += group->center.y - center.y;
            sprite->offset.z += group->center.z - center.z;
            index = sprite->next_projectile_index;
        }
    }
    // Stored last, because the loop needs the old centre for the difference.
    group->center = center;
}

// A lower number does not remove sprites, it only delays new ones; NONE stops the top-up
// altogether.
void set_local_projectile_group_target_number(int16_t group_index, int16_t target_number)
{
    if (local_projectile_group_data *group = get_local_projectile_group(group_index))
        group->target_number = target_number;
}

void set_local_projectile_group_central_object(int16_t group_index, int16_t object_index, int16_t object_identifier)
{
    local_projectile_group_data *group = get_local_projectile_group(group_index);
    // Groups that are never visible keep their anchor, and the request is ignored.
    if (!group || (group->flags & _group_is_never_visible_flag)) return;
    group->central_object_index = object_index;
    group->central_object_identifier = object_identifier;
    // Unlike an object that disappears later, which ends the group, one that is already invalid
    // here halts.
    if (!object_exists(object_index, object_identifier)) {
        vhalt("Tried to set group's central object to an invalid object index/identifier (%d, %d)", object_index,
            object_identifier);
    }
}

void set_local_projectile_group_center(int16_t group_index, const world_point3d *center)
{
    local_projectile_group_data *group = get_local_projectile_group(group_index);
    if (!group || (group->flags & _group_is_never_visible_flag)) return;
    // The object link must go first, or the next update would move the group straight back to the
    // object.
    group->central_object_index = NONE;
    group->central_object_identifier = NONE;
    move_local_projectile_group(group_index, center);
}

// Sets the base opacity that transitions and sprite fades scale. For an object that respects unit
// visibility the next update overwrites it.
void set_local_projectile_group_opacity(int16_t group_index, fixed_fraction opacity)
{
    if (local_projectile_group_data *group = get_local_projectile_group(group_index)) group->group_opacity = opacity;
}

// Adds one sprite at a given world position to an existing group, with a random facing and no
// starting motion.
void create_stationary_projectile(int16_t group_index, const world_point3d *point)
{
    local_projectile_group_data *group = get_local_projectile_group(group_index);
    const local_projectile_group_definition *definition = group ? group_definition(group) : nullptr;
    if (!definition) return;
    new_local_projectile_data request = {};
    request.owner_index = group_index;
    request.owner_identifier = group->identifier;
    request.yaw = local_random();
    // The point is in world units and the centre already includes the height offset, so the
    // difference is the exact offset to store.
    request.offset = {point->x - group->center.x, point->y - group->center.y, point->z - group->center.z};
    new_local_projectile(group, definition, &request);
    // Switches off the top-up, so the group holds just the sprites it has been given.
    group->target_number = NONE;
}

// Advances all live groups for one rendered frame. Freed groups leave empty slots, so the loop
// goes by index and skips those.
void update_local_projectiles(int32_t ticks)
{
    if (local_projectile_group_data_globals.count == NONE) return;
    int32_t t = clamp_ticks(ticks);
    for (int32_t index = 0; index < local_projectile_group_data_globals.count; ++index) {
        if (local_projectile_group_data *group = get_local_projectile_group(index)) update_group(index, group, t);
    }
}

// Advances groups after a saved game is loaded. All of them follow their objects, but only those
// that always update their physics go through the states and motion; visibility and opacity are
// left to the normal update.
void saved_game_update_local_projectile_groups(int32_t ticks)
{
    if (local_projectile_group_data_globals.count == NONE) return;
    int32_t t = clamp_ticks(ticks);
    for (int32_t index = 0; index < local_projectile_group_data_globals.count; ++index) {
        local_projectile_group_data *group = get_local_projectile_group(index);
        if (!group) continue;
        follow_central_object(group, index);
        const local_projectile_group_definition *definition = group_definition(group);
        if (!definition || !(definition->flags & _group_always_update_physics_flag)) continue;
        if (definition->flags & _group_has_finite_duration_flag) {
            // A finite effect is dropped outright instead of being run on through its duration.
            free_group(index, group);
            continue;
        }
        group_state_result state = {};
        // On false the group is already freed, so the loop goes on to the next one.
        if (!handle_local_projectile_group_states(index, group, t, group->group_opacity, &state)) continue;
        advance_group(group, index, t, state.target);
    }
}

// ---- drawing

namespace {

// The current map's media, or null when no map is loaded or its media has no definition.
const media_definition *map_media()
{
    if (!mesh_globals.header) return nullptr;
    return static_cast<const media_definition *>(
        try_and_get_definition(&media_definitions, mesh_globals.header->media_type));
}

// Picks which of the sequence's drawn directions faces the viewer, from the angle between the
// sprite's yaw and the line to the camera.
int32_t choose_view(const view_data *view, const sequence_data *sequence, const local_projectile_data *sprite,
    const world_point3d *position)
{
    if (sequence->flags & _sequence_has_no_rotation_flag) return sprite->view_index;
    int32_t a = arctangent(view->location.position.x - position->x, view->location.position.y - position->y);
    // The unsigned 16-bit difference wraps to a full turn. A mirrored sprite measures it the other
    // way round, because its views run in the opposite sense.
    uint16_t d = uint16_t(
        (sprite->flags & _local_projectile_horizontally_mirrored_flag) ? sprite->yaw - a : a - sprite->yaw);
    // Rounds to the nearest view: with 8 views, d = 4096 gives 65536 >> 16 = 1, while d = 65000
    // gives 8.
    int32_t view_index = (int32_t(d) * sequence->number_of_views + 32768) >> 16;
    // Angles just short of a full turn round up to the view count, which is view 0 again.
    if (view_index == sequence->number_of_views) view_index = 0;
    return view_index;
}

} // namespace

// The sprite's own fade, from its age or its animation as the transfer mode says. Other modes, and
// a missing sprite or definition, give full opacity.
fixed_fraction compute_opacity_from_transfer_mode(int32_t projectile_index, int16_t type)
{
    const local_projectile_data *sprite = get_drawn_local_projectile(projectile_index);
    const local_projectile_group_definition *definition = get_local_projectile_group_definition(type);
    if (!sprite || !definition) return 0xFFFF;
    // The elapsed part of the lifetime as a 16.16 fraction: 30 of 120 ticks gives 16384. False
    // means the time is over, and the caller then uses the end value of the fade.
    auto over_time = [&](int32_t *value) {
        if (sprite->ticks_elapsed >= sprite->expiration_time) return false;
        if (!vassert_true(sprite->expiration_time != 0, "local_projectile->expiration_time!= 0")) return false;
        *value = int32_t((int64_t(sprite->ticks_elapsed) * 65536) / sprite->expiration_time);
        return true;
    };
    auto over_animation = [&](int32_t *value) {
        const sequence_data *sequence = get_sequence(definition->collection_index, sprite->sequence_index);
        // Position within the whole animation in ticks: at 4 ticks per frame and 8 frames, frame 2
        // with phase 2 is 10 of 32, or 20480.
        int32_t p = sprite->ticks_per_frame * sprite->frame_index + sprite->phase;
        int32_t total = sequence ? sprite->ticks_per_frame * sequence->frames_per_view : 0;
        // Also catches a total of 0, so the division below has a valid divisor.
        if (p >= total) return false;
        *value = p * 65536 / total;
        return true;
    };
    int32_t value = 0;
    switch (definition->transfer_mode) {
    case _transfer_mode_fade_in_over_time: return over_time(&value) ? fixed_fraction(value) : fixed_fraction(0xFFFF);
    case _transfer_mode_fade_in_over_animation:
        return over_animation(&value) ? fixed_fraction(value) : fixed_fraction(0xFFFF);
    // Inverting the bits gives the remaining part: an elapsed 16384 becomes an opacity of 49151. A
    // finished fade-out is invisible, while a finished fade-in is fully opaque.
    case _transfer_mode_fade_out_over_time: return over_time(&value) ? fixed_fraction(~value) : fixed_fraction(0);
    case _transfer_mode_fade_out_over_animation:
        return over_animation(&value) ? fixed_fraction(~value) : fixed_fraction(0);
    default: return 0xFFFF;
    }
}

// Draws one sprite as a flat rectangle or as a bitmap oriented along its motion, or draws only its
// shadow. The scales are -1 for the sprite's own, and a null center means the stored world
// position is used.
void render_local_projectile(view_data *view, mesh_region *region, bool reflection, bool shadow_only,
    const local_projectile_group_data *group, int32_t projectile_index, const world_point3d *center, int16_t type,
    fixed_fraction group_opacity, short_fixed horizontal_scale, short_fixed vertical_scale)
{
    const local_projectile_group_definition *definition = get_local_projectile_group_definition(type);
    // 1.
    const local_projectile_data *sprite = get_drawn_local_projectile(projectile_index);
    if (!definition || !sprite) return;
    vassert(sprite->flags & _local_projectile_fully_initialized_flag,
        "local_projectile->flags & _local_projectile_fully_initialized_flag");
    // 2.
    world_point3d position = center
        ? world_point3d{center->x + sprite->offset.x, center->y + sprite->offset.y, center->z + sprite->offset.z}
        : sprite->location.position;
    if (!mesh_globals.mesh_cells) return;
    const mesh_cell *cell = get_mesh_cell(position.x >> WORLD_FRACTIONAL_BITS, position.y >> WORLD_FRACTIONAL_BITS);
    bool surface_effect = definition->flags & _group_is_media_surface_effect_flag;
    // Surface effects lie on the media, so the height of the cell's media replaces their own.
    if (surface_effect) position.z = cell->media_height;
    world_distance height_above_ground = position.z - ground_height(position.x, position.y);
    // Sprites below the ground are not drawn, unless the definition ignores the ground or they
    // belong to a surface effect.
    if (!surface_effect && !(definition->flags & _group_projectiles_dont_respect_height_above_ground_flag)
        && height_above_ground < 0) {
        return;
    }
    // 3.
    sequence_data *sequence = get_sequence(definition->collection_index, sprite->sequence_index);
    sequence_frame_data *frame = sequence
        ? get_sequence_frame(sequence, definition->collection_index, sprite->sequence_index, sprite->frame_index)
        : nullptr;
    if (!frame) return;
    int32_t view_index = choose_view(view, sequence, sprite, &position);
    if (!vassert_true(view_index >= 0 && view_index < sequence->number_of_views, "view #%d not in [#0,#%d]", view_index,
            sequence->number_of_views - 1)) {
        return;
    }
    // The instance can be null; the bitmap is then left out, but the shadow can still be drawn.
    bitmap_instance_data *instance = get_bitmap_instance(definition->collection_index,
        sequence_frame_view_indexes(frame)[view_index]);
    // 4.
    const matrix3x3 &n = view->world_to_viewer_rotation;
    int32_t dx = position.x - view->location.position.x, dy = position.y - view->location.position.y;
    int32_t dz = position.z - view->location.position.z, vertical = dz;
    if (reflection) {
        // Mirrors the height about the media surface: with media at 100 and a sprite at 140, the
        // image is at 60.
        vertical = 2 * cell->media_height - position.z - view->location.position.z;
        // The depth uses the mirrored height only for a sprite above the surface; one below it
        // keeps its true depth.
        if (cell->media_height < position.z) dz = vertical;
    }
    int32_t raw_depth = add32(add32(mul32(n.n[0][2], dx), mul32(n.n[1][2], dy)), mul32(n.n[2][2], dz));
    // Points in front of the viewer have a negative depth. Dropping the near ones here also makes
    // sure that viewer.z is below zero for the division in the projection.
    if (raw_depth >= -0x88000) return;
    world_point3d viewer = {add32(add32(mul32(n.n[0][0], dx), mul32(n.n[1][0], dy)), mul32(n.n[2][0], dz))
            >> TRIG_SHIFT,
        add32(add32(mul32(n.n[0][1], dx), mul32(n.n[1][1], dy)), mul32(n.n[2][1], vertical)) >> TRIG_SHIFT,
        raw_depth >> TRIG_SHIFT};
    // 5.
    int32_t own = compute_opacity_from_transfer_mode(projectile_index, type);
    int32_t o = (int32_t(group_opacity) * own) >> 16;
    if (reflection) {
        const media_definition *media = map_media();
        // A reflection is weakened further by the media's transparency; without media the factor
        // is close to 1.
        o = (o * (65535 - (media ? media->reflection_transparency : 0))) >> 16;
    }
    // 6.
    int16_t color_table_index = 0;
    auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, definition->collection_reference_index));
    // The permutation picks the colour table, if it lies within the reference's array; otherwise
    // table 0 stays in use.
    if (reference && sprite->permutation_index >= 0
        && sprite->permutation_index < MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS)
        color_table_index = reference->color_table_indexes[sprite->permutation_index];
    // The colour table given to the group takes precedence over the permutation.
    if ((definition->flags & _group_uses_owner_color_table_index_flag) && group->color_table_index != NONE)
        color_table_index = group->color_table_index;
    // Here the -1 from the state step is resolved to the sprite's own scale, for each axis
    // separately.
    if (horizontal_scale == -1) horizontal_scale = sprite->scale;
    if (vertical_scale == -1) vertical_scale = sprite->scale;
    if (!shadow_only && instance) {
        // 7.
        bool mirrored_h = bool(sprite->flags & _local_projectile_horizontally_mirrored_flag)
            != bool(instance->flags & _bitmap_instance_mirror_horizontal_flag);
        bool mirrored_v = bool(sprite->flags & _local_projectile_vertically_mirrored_flag)
            != bool(instance->flags & _bitmap_instance_mirror_vertical_flag);
        int32_t u = 256, v = 320;
        if (reflection) {
            u = surface_effect ? 260 : 324;
            v = surface_effect ? 324 : 260;
        }
        int32_t mode = (mirrored_v ? v : u) + 32 * mirrored_h
            + 136 * bool(instance->flags & _bitmap_instance_transparent_flag);
        if (instance->flags & _bitmap_instance_texture_flag) {
            // 8.
            world_vector3d direction = {0, 0, 0};
            const local_physics_definition *physics = physics_of(definition);
            // An oriented bitmap needs a direction, which only a motion model can supply.
            if (!vassert_true(definition->physics_index != NONE,
                    "Can't have directed bitmaps without some local projectile physics model")) {
                return;
            }
            // The linear model points the bitmap along its velocity in whole units, and the
            // cylindrical one uses a fixed axis. The remaining models provide no direction and
            // halt.
            if (physics && physics->type == _linear) {
                const fixed_vector3d &velocity = sprite->physics.linear.velocity;
                direction = {int16_t(velocity.i >> 16), int16_t(velocity.j >> 16), int16_t(velocity.k >> 16)};
            } else if (physics && physics->type == _cylindrical) {
                direction = {1, 0, 0};
            } else {
                vhalt("Tried rendering directed bitmaps with unknown local physics model type");
                return;
            }
            build_bitmap_triangles_data data = {};
            data.flags = reflection ? _is_reflection_flag | _orient_about_bitmap_center_flag
                                    : _orient_about_bitmap_center_flag;
            data.collection_index = definition->collection_index;
            data.color_table_index = color_table_index;
            // The renderer takes transparency, so the computed opacity is inverted.
            data.transparency = fixed_fraction(65535 - o);
            data.horizontal_scale = horizontal_scale;
            data.vertical_scale = vertical_scale;
            data.overlap_amount = 0;
            build_extended_bitmap_surface_triangles(instance, &viewer, &direction, view, view->main_surface_list,
                &data);
        } else {
            // 9.
            int32_t top = instance->world_top, bottom = instance->world_bottom;
            int32_t left = instance->world_left, right = instance->world_right;
            // A mirror turns the extents about the registration point: the two edges trade places, negated.
            auto flip = [](int32_t *a, int32_t *b) {
                int32_t old_a = *a;
                *a = -*b;
                *b = -old_a;
            };
            if (mirrored_v) flip(&top, &bottom);
            if (mirrored_h) flip(&left, &right);
            // The image in the media stands upside down. A surface effect is drawn only through
            // the reflection pass and is not an image of anything, so it keeps its orientation.
            if (reflection && !surface_effect) flip(&top, &bottom);
            // Scales are in 1/256 units, so 256 leaves the bitmap's extents as they are. The
            // extents are measured from the sprite's position in viewer space.
            rectangle2d_32 viewer_rect = {viewer.x + ((left * horizontal_scale) >> 8),
                viewer.y + ((top * vertical_scale) >> 8), viewer.x + ((right * horizontal_scale) >> 8),
                viewer.y + ((bottom * vertical_scale) >> 8)};
            // Perspective factor: the farther the sprite, the smaller its rectangle on the screen.
            float f = view->fworld_to_screen / float(viewer.z);
            int32_t y0 = int32_t(float(view->yk) + f * float(viewer_rect.top));
            int32_t y1 = int32_t(float(view->yk) + f * float(viewer_rect.bottom));
            int32_t x0 = int32_t(float(view->xk) - f * float(viewer_rect.left));
            int32_t x1 = int32_t(float(view->xk) - f * float(viewer_rect.right));
            bool empty = y0 >= y1 || x0 >= x1;
            bool off_screen = x1 <= 0 || y1 <= 0 || x0 >= view->screen_width || y0 >= view->screen_height;
            // Both tests come before the allocation, so sprites that would not show take nothing
            // from the render pool.
            if (!empty && !off_screen) {
                // The pool reports "Out of render memory!" and ends the program when it is used up.
                auto *rectangle = render_new<render_rectangle>();
                *rectangle = {};
                rectangle->header.flags = uint16_t(mode & 0x7FF);
                set_surface_kind(&rectangle->header, _surface_type_rectangle, _surface_subtype_object_rectangle);
                rectangle->header.transparency = fixed_fraction(65535 - o);
                rectangle->header.obj_view_y = viewer.y;
                rectangle->header.z = viewer.z;
                rectangle->x0 = int16_t(x0);
                rectangle->y0 = int16_t(y0);
                rectangle->x1 = int16_t(x1);
                rectangle->y1 = int16_t(y1);
                // The clip range starts fully open.
                rectangle->clip_top = -32768;
                rectangle->clip_bottom = 32767;
                rectangle->viewer_rect = viewer_rect;
                rectangle->viewer_clip_top = 32767;
                rectangle->viewer_clip_bottom = -32768;
                rectangle->bitmap_identifier = make_bitmap_identifier(definition->collection_index,
                    instance->bitmap_index, color_table_index, reflection && !surface_effect ? 3 : 0);
                rectangle->object_index = NONE;
                add_surface_to_surface_list(view, &rectangle->header);
            }
        }
    }
    // 10.
    if (!reflection && frame->shadow_map_index != NONE) {
        // Shadows belong to the direct pass only. They are drawn even if the bitmap was skipped or
        // lies off the screen, and they use the sprite's combined opacity.
        build_render_map_overlay(view, region, definition->collection_index, frame->shadow_map_index, 0, 0, &position,
            height_above_ground, fixed_fraction(o));
    }
}

// Goes through the visible groups and submits each sprite the region can see, as a direct image, a
// reflection or a shadow. It uses the values left by the last update and changes nothing in the
// groups.
void build_local_projectiles_surface_list(view_data *view, mesh_region *region)
{
    if (local_projectile_group_data_globals.count == NONE || !mesh_globals.mesh_cells) return;
    for (int32_t group_index = 0; group_index < local_projectile_group_data_globals.count; ++group_index) {
        const local_projectile_group_data *group = get_local_projectile_group(group_index);
        if (!group || !group->visible) continue;
        const local_projectile_group_definition *definition = group_definition(group);
        if (!definition) continue;
        for (int16_t index = group->first_projectile_index; index != NONE;) {
            const local_projectile_data *sprite = get_local_projectile(index);
            if (!sprite) break;
            int16_t next = sprite->next_projectile_index;
            // Set by the visibility test when only the ground of the cell matters to this region;
            // the sprite is then reduced to its shadow.
            boolean tile_only = false;
            if ((sprite->flags & _local_projectile_fully_initialized_flag)
                && cell_region_visibility_test(region, sprite->location.position.x >> WORLD_FRACTIONAL_BITS,
                    sprite->location.position.y >> WORLD_FRACTIONAL_BITS, &tile_only)) {
                if (definition->flags & _group_is_media_surface_effect_flag) {
                    // A surface effect is submitted once, through the reflection pass, and has no
                    // shadow, so a cell that only needs its ground leaves nothing to draw.
                    if (!tile_only) {
                        render_local_projectile(view, region, true, false, group, index, nullptr, group->type,
                            group->current_opacity, group->horizontal_scale, group->vertical_scale);
                    }
                } else {
                    render_local_projectile(view, region, false, tile_only, group, index, nullptr, group->type,
                        group->current_opacity, group->horizontal_scale, group->vertical_scale);
                    const mesh_cell *cell = get_mesh_cell(sprite->location.position.x >> WORLD_FRACTIONAL_BITS,
                        sprite->location.position.y >> WORLD_FRACTIONAL_BITS);
                    // A reflection needs a fully visible cell that reflects and a view that does
                    // not leave reflections out; the definition must allow it as well.
                    bool no_reflection = tile_only || (view->flags & _render_view_omit_reflections_flag)
                        || !(cell->flags & _mesh_cell_has_reflection_flag);
                    if (!no_reflection && (definition->flags & _group_casts_reflections_flag)) {
                        render_local_projectile(view, region, true, false, group, index, nullptr, group->type,
                            group->current_opacity, group->horizontal_scale, group->vertical_scale);
                    }
                }
            }
            index = next;
        }
    }
}

// Returns NONE for a group that no longer exists. Callers can keep the identifier to tell later
// whether the slot still holds the same group.
int16_t get_local_projectile_group_identifier(int16_t group_index)
{
    const local_projectile_group_data *group = get_local_projectile_group(group_index);
    return group ? group->identifier : int16_t(NONE);
}

// A missing group reads as having no flags, so a result of 0 does not show that the group exists.
uint8_t get_local_projectile_group_flags(int16_t group_index)
{
    const local_projectile_group_data *group = get_local_projectile_group(group_index);
    return group ? group->flags : uint8_t(0);
}

// Replaces the whole set of flags; to change a single one, read the current flags first.
void set_local_projectile_group_flags(int16_t group_index, uint8_t flags)
{
    if (local_projectile_group_data *group = get_local_projectile_group(group_index)) group->flags = flags;
}

// Reports the collection and sequence for the group's stain. On false, when the group or its
// definition is missing or has no stain sequence, the outputs are not written.
bool get_local_projectile_group_stain(int16_t group_index, int16_t *collection_index, int16_t *sequence_index)
{
    const local_projectile_group_data *group = get_local_projectile_group(group_index);
    const local_projectile_group_definition *definition = group ? group_definition(group) : nullptr;
    if (!definition || definition->sequence_indexes[_group_sequence_stain] == NONE) return false;
    *collection_index = definition->collection_index;
    *sequence_index = definition->sequence_indexes[_group_sequence_stain];
    return true;
}

} // namespace vesk
