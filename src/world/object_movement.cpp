// object_movement.cpp: one tick of an object's motion: gravity or height keeping, the ground, media and ceiling,
// collisions with models and solid objects, bouncing, rest and the move between cell lists. Integer arithmetic
// only and no random draws: every machine of a game must move every object the same way.

#include "world/object_movement.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/errors.h"
#include "game/vesk_versions.h"
#include "render/render_maps.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

// Advances one object by a tick and reports in a flag word what it struck, entered or left.
// move_object builds a proposed point in a move_state, corrects it against border, ground and
// ceiling, lets the two collision steps replace point, normal and cell, then bounces the velocity
// and commits position, cell list and flags. The object's stored position stays the old one until
// then, because the collision steps use it as their starting point. The functions at the end hold
// the border, overlap and cell list rules the move relies on, and a search for the nearest solid
// object along a direction.
inline constexpr int32_t MAXIMUM_HEIGHT_CHANGE_PER_TICK = 32;
// An eighth of TRIG_ONE: a normal with no more vertical part than this belongs to a nearly upright
// surface. One more is 2048, which matches the shift by 11 in the bounce.
inline constexpr int32_t STEEP_SURFACE_NORMAL_K = 2047;
// Elasticity counts in 256ths, so this is three quarters of the speed kept.
inline constexpr int32_t BOUNCE_ELASTICITY_LIMIT = 192;
// Compared with the sum of the three absolute velocity components, not with the vector's length.
inline constexpr int32_t REST_SPEED = 4;
inline constexpr int32_t PUSH_GAP = 32;
inline constexpr int16_t TRIG_ONE = 16384;

// What the two collision steps share with the move.
struct move_state {
    int32_t object_index;
    object_data *object;
    world_point3d new_position;
    // The point after ground and ceiling but before collisions, kept so that a permeable object
    // can be put back on its path.
    world_point3d soft_position;
    world_vector3d normal;
    // Flags in the low half, the index of the struck object in the high 16 bits.
    uint32_t result;
    mesh_cell *new_cell;
    bool collision;
    // Set when contacts can't be resolved by one correction. The move is then given up.
    bool too_many;
};

mesh_cell *cell_under(const world_point3d &p)
{
    return get_mesh_cell(p.x >> WORLD_FRACTIONAL_BITS, p.y >> WORLD_FRACTIONAL_BITS);
}

// The border zone turns an object back, along one axis.
void turn_back_at_border(world_distance &coordinate, int16_t &velocity, int32_t extent, uint32_t &result)
{
    if (!clamp_to_mesh_border(&coordinate, extent)) return;
    velocity = int16_t(-velocity);
    result |= _object_struck_edge_of_mesh_flag;
}

void collide_with_models(move_state &state)
{
    object_data *object = state.object;
    world_point3d hit = {};
    world_vector3d normal = {};
    // Tests the whole segment from the old position to the proposed one, so a fast object can't
    // skip over a thin model between ticks.
    if (!object_hit_model(&object->location.position, &state.new_position, &hit, &normal, object->radius)) return;
    state.new_position = hit;
    state.normal = normal;
    state.new_cell = cell_under(hit);
    // A model counts as ground, which lets an object come to rest on it.
    state.result |= _object_struck_ground_flag;
    state.collision = true;
    world_point2d point = {hit.x, hit.y};
    // A hit point below the terrain can't be used as a position, so the move is abandoned.
    if (hit.z < get_mesh_height_with_cell(&point, state.new_cell, _land_height)) state.too_many = true;
}

void collide_with_objects(move_state &state)
{
    object_data *object = state.object;
    world_point3d &p = state.new_position;
    const mesh_cell *mesh_cells = mesh_globals.mesh_cells;
    const int32_t mesh_width = mesh_globals.mesh_width, mesh_height = mesh_globals.mesh_height;
    int32_t offsets[4];
    nearest_cell_offsets(&p, offsets);
    const mesh_cell *base = state.new_cell;
    const world_distance old_z = object->location.position.z;

    for (int32_t c = 0; c < 4 && !state.too_many; ++c) {
        const mesh_cell *cell = base + offsets[c];
        // Near the edge of the mesh an offset may lead out of the cell array; such a cell is
        // skipped rather than read.
        if (!vassert_true(cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height, "object #%d",
                int(state.object_index))) {
            continue;
        }
        for (int16_t index = cell->first_object_index; index != NONE && !state.too_many;) {
            object_data *other = get_object_data(index);
            int16_t next = other->next_object_index;
            if (!object_can_strike(state.object_index, object, index, other)) {
                index = next;
                continue;
            }
            const world_point3d &s = other->location.position;
            int32_t r = object->radius + other->radius;
            if (object_overlaps_at(object, &p, other, r)) {
                // Only one contact is resolved per move. This overlap is tested at the point the
                // first contact left, so being pushed from one object into another ends here.
                if (state.result & _object_struck_object_flag) {
                    state.result |= _object_struck_objects_flag;
                    state.too_many = true;
                    break;
                }
                // The old height decides which face was struck. With old_z 300, height0 0 and a
                // top at 200 + 80 = 280, the object came from above and is set down at 280.
                if (old_z + object->height0 > s.z + other->height1) {
                    state.normal = {0, 0, TRIG_ONE};
                    p.z = s.z + other->height1;
                } else if (old_z + object->height1 < s.z + other->height0) {
                    state.normal = {0, 0, int16_t(-TRIG_ONE)};
                    p.z = s.z + other->height0;
                } else {
                    // A contact from the side: the normal points level from the other object to
                    // this one, which is put just clear of it. Radii of 40 and 60 place the
                    // centers about 40 + 60 + 32 = 132 apart.
                    int32_t dx = p.x - s.x, dy = p.y - s.y;
                    int32_t t = trig_table_index(arctangent(dx, dy));
                    state.normal = {int16_t(cosine_table[t]), int16_t(sine_table[t]), 0};
                    world_point2d pushed = point_at_distance_along(&s, t, r + PUSH_GAP);
                    p.x = pushed.x;
                    p.y = pushed.y;
                }
                // The cast to 16 bits keeps the index from spilling into other bits: index 5 adds
                // 0x00050000.
                state.result |= _object_struck_object_flag | (uint32_t(uint16_t(index)) << 16);
                if ((other->flags | object->flags) & _object_is_permeable_flag) {
                    state.result |= _object_struck_object_softly_flag;
                    // After version 130 a permeable mover also loses the push and continues on its
                    // path; before that it was only spared the bounce.
                    if (current_gameplay_version > GAMEPLAY_VERSION_130
                        && (object->flags & _object_is_permeable_flag)) {
                        p = state.soft_position;
                    }
                }
                state.collision = true;
                // Touching a projectile ends the search and the move at once.
                if (other->owner == _object_is_projectile) state.too_many = true;
            }
            index = next;
        }
    }
}

} // namespace

// The object must not carry the on-ground flag, so a resting object has to be released before it
// is moved again. Velocity is changed in place along the way, while position, flags and cell list
// are written only once the outcome is known.
uint32_t move_object(int32_t object_index)
{
    object_data *object = get_object_data(object_index);
    const object_definition *definition = get_object_definition(object->type);
    const int32_t version = current_gameplay_version;
    world_location3d &location = object->location;
    world_vector3d &v = location.velocity;

    // Taken before anything moves, because relinking needs the cell whose list still holds the
    // object.
    mesh_cell *old_cell = get_object_cell(object);
    move_state state = {};
    state.object_index = object_index;
    state.object = object;
    vesk_assert(!(object->flags&_object_on_ground_flag));

    // The border zone turns the object back.
    world_point3d &p = state.new_position;
    p = location.position;
    p.x = add32(p.x, v.i);
    p.y = add32(p.y, v.j);
    const int32_t world_width = mesh_globals.mesh_width * WORLD_ONE,
                  world_height = mesh_globals.mesh_height * WORLD_ONE;
    // The border comes first so that the cell and height look-ups below work on a point within the
    // playable area.
    turn_back_at_border(p.x, v.i, world_width, state.result);
    turn_back_at_border(p.y, v.j, world_height, state.result);

    // The ground under the new point.
    state.new_cell = cell_under(p);
    world_point2d point = {p.x, p.y};
    int16_t ground = get_mesh_height_with_cell(&point, state.new_cell, _land_height);
    bool on_media = false;
    if (state.new_cell->flags & _mesh_cell_triangles_are_media_flags) {
        // Media is decided per texture pixel, since a cell may be only partly covered: a shift by
        // 6 splits a 512-unit cell into 8 by 8 pixels.
        on_media = mesh_texture_pixel_is_media(p.x >> 6, p.y >> 6);
        if (object->flags & _object_floats_on_media_flag) {
            ground = get_mesh_height_with_cell(&point, state.new_cell, _media_height);
        }
    }
    if (ground == NONRENDERED_CELL_HEIGHT && version > GAMEPLAY_VERSION_172) {
        // With no terrain height here, the last ground is recovered from the object's height above
        // it, then lowered to the model's surface if that lies deeper.
        ground = int16_t(location.position.z - location.height);
        if (state.new_cell->model_index != NONE) {
            ground = int16_t(
                std::min<int32_t>(ground, get_model_height_under_point(state.new_cell->model_index, p.x, p.y)));
        }
    }

    // Vertical motion.
    if (definition->flags & _maintains_constant_height_above_ground_flag) {
        int32_t height = get_mesh_height(&point, _true_height);
        int32_t target;
        if (height != NONRENDERED_CELL_HEIGHT) {
            target = height + object->desired_height_above_ground;
        } else if (state.new_cell->model_index != NONE) {
            target = get_model_height_under_point(state.new_cell->model_index, p.x, p.y)
                + object->desired_height_above_ground;
        } else {
            target = location.position.z;
        }
        int32_t z = location.position.z;
        // Height keeping climbs or sinks at most 32 a tick: from 100 toward 200 goes to 132,
        // toward 120 goes straight to 120.
        if (std::abs(target - z) <= MAXIMUM_HEIGHT_CHANGE_PER_TICK) {
            p.z = target;
        } else {
            p.z = target < z ? z - MAXIMUM_HEIGHT_CHANGE_PER_TICK : z + MAXIMUM_HEIGHT_CHANGE_PER_TICK;
        }
    } else {
        // Zero means no limit. The test precedes the addition, so the limit can be passed by one
        // step: with terminal -100 and gravity -8, a speed of -98 becomes -106 and then stays.
        if (definition->terminal_velocity == 0 || definition->terminal_velocity < v.k) {
            v.k = int16_t(v.k + definition->gravity);
        }
        p.z = add32(location.position.z, v.k);
    }

    // Ground, media surface and ceiling.
    uint32_t movement_flags = 0;
    if (p.z < ground) {
        state.result |= _object_struck_ground_flag;
        p.z = ground;
        state.collision = true;
        if (on_media && state.new_cell->media_height == ground) {
            state.normal = {0, 0, int16_t(-TRIG_ONE)};
        } else {
            state.normal = *get_mesh_normal(&point);
        }
        if (on_media) movement_flags = _object_partially_under_media_flag;
    } else if (mesh_globals.header && (mesh_globals.header->flags & _mesh_is_indoor_map_flag)
        && p.z > mesh_globals.header->ceiling_height) {
        state.result |= _object_struck_ceiling_flag;
        state.normal = {0, 0, TRIG_ONE};
        p.z = mesh_globals.header->ceiling_height;
        state.collision = true;
    }
    // Saved before collisions can change p.z, because the stored height is measured from it.
    const int32_t landed_z = p.z;
    state.soft_position = p;

    const uint32_t old_flags = object->flags;
    if (on_media && state.new_cell->media_height > p.z) {
        if (!(old_flags & _object_partially_under_media_flag)) state.result |= _object_entered_media_flag;
        // With the surface at 100 and p.z at 60, a height1 of 30 ends at 90 and is wholly under,
        // while 50 reaches 110 and is only partly under.
        movement_flags = p.z + object->height1 < state.new_cell->media_height
            ? _object_partially_under_media_flag | _object_wholly_under_media_flag
            : _object_partially_under_media_flag;
    } else if (old_flags & _object_partially_under_media_flag) {
        state.result |= _object_exited_media_flag;
    }

    // Collisions.
    bool moves = p.x != location.position.x || p.y != location.position.y || p.z != location.position.z;
    bool passes_through = object->owner == _object_is_projectile && version > GAMEPLAY_VERSION_130
        && (get_projectile_definition_flags(object->owner_index) & _projectile_passes_through_target_flag);
    if (!(definition->flags & _ignore_model_and_object_collisions_flag) && moves
        && (passes_through || version == GAMEPLAY_VERSION_150 || !(old_flags & _object_cannot_be_accelerated_flag))) {
        // The second step works on the point the first one left, so the order changes the outcome.
        // It is tied to the gameplay version, as every machine must get the same result.
        if (version <= GAMEPLAY_VERSION_172) {
            collide_with_models(state);
            if (!state.too_many) collide_with_objects(state);
        } else {
            collide_with_objects(state);
            if (!state.too_many) collide_with_models(state);
        }
    }

    // The object stays at its old x and y, set on the terrain with no velocity. Its cell is
    // therefore unchanged, and the early return can skip relinking.
    if (state.too_many) {
        world_point2d old_point = {location.position.x, location.position.y};
        location.position.z = get_mesh_height(&old_point, _true_height);
        v = {0, 0, 0};
        return state.result;
    }

    if (state.collision) {
        if (!(state.result & _object_struck_object_softly_flag)) {
            int32_t elasticity = definition->elasticity;
            int32_t normal_k = std::abs(int32_t(state.normal.k));
            // Steep surfaces lift a low elasticity toward 192, more so the more upright they are:
            // elasticity 64 becomes 192 at normal_k 0 and 128 at 1024. Struck objects are left
            // out.
            if (!(state.result & _object_struck_object_flag) && normal_k <= STEEP_SURFACE_NORMAL_K
                && elasticity < BOUNCE_ELASTICITY_LIMIT) {
                elasticity += ((BOUNCE_ELASTICITY_LIMIT - elasticity) * (STEEP_SURFACE_NORMAL_K + 1 - normal_k)) >> 11;
            }
            world_vector3d reflected;
            reflect_vector(&v, &state.normal, &reflected);
            // The shift rounds down, so a component of -1 at elasticity 128 stays -1. The rest
            // test below is what finally stops such remnants.
            v.i = int16_t((reflected.i * elasticity) >> 8);
            v.j = int16_t((reflected.j * elasticity) >> 8);
            v.k = int16_t((reflected.k * elasticity) >> 8);
        }
        if ((state.result & _object_struck_ground_flag)
            && std::abs(v.i) + std::abs(v.j) + std::abs(v.k) <= REST_SPEED) {
            v = {0, 0, 0};
            movement_flags |= _object_at_rest_flag | _object_on_ground_flag;
            if (on_media && state.new_cell->media_height == ground) movement_flags |= _object_on_media_flag;
        }
        // Collisions may have moved p into another cell since the last look-up.
        state.new_cell = cell_under(p);
    }

    location.position.x = p.x;
    location.position.y = p.y;
    location.height = int16_t(landed_z - ground);
    location.position.z = p.z;

    // The whole location is copied, velocity and height included, so this must follow the writes
    // above.
    if (object->parasitic_object_index != NONE) {
        get_object_data(object->parasitic_object_index)->location = location;
    }

    if (state.new_cell != old_cell) {
        relink_object_to_cell(object_index, old_cell, state.new_cell);
        state.result |= _object_changed_cells_flag;
    }

    // All movement flags are replaced by this tick's, so a state not found again is cleared.
    object->flags = (object->flags & ~_object_movement_flags) | movement_flags;
    return state.result;
}

// Leaves coordinates from MESH_BORDER_ZONE to extent - MESH_BORDER_ZONE - 1 alone, and returns
// true only when it had to change one.
bool clamp_to_mesh_border(world_distance *coordinate, int32_t extent)
{
    if (*coordinate <= MESH_BORDER_ZONE - 1) {
        *coordinate = MESH_BORDER_ZONE;
    } else if (*coordinate >= extent - MESH_BORDER_ZONE) {
        *coordinate = extent - MESH_BORDER_ZONE - 1;
    } else {
        return false;
    }
    return true;
}

// Picks the cell holding p and the three neighbors on its nearer sides: 300 into a 512-unit cell
// steps to +1, 200 to -1. Together they reach at least 256 units each way. The offsets are not
// checked against the mesh edge.
void nearest_cell_offsets(const world_point3d *p, int32_t offsets[4])
{
    int32_t x_step = (p->x & (WORLD_ONE - 1)) > WORLD_ONE_HALF - 1 ? 1 : -1;
    int32_t y_step = (p->y & (WORLD_ONE - 1)) > WORLD_ONE_HALF - 1 ? mesh_globals.mesh_width : -mesh_globals.mesh_width;
    offsets[0] = 0;
    offsets[1] = x_step;
    offsets[2] = y_step;
    offsets[3] = x_step + y_step;
}

// The self test is needed because a moving object is still linked in its old cell.
bool object_can_strike(int32_t object_index, const object_data *object, int32_t other_index, const object_data *other)
{
    return other_index != object_index && (other->flags & _object_is_solid_flag)
        && !(other->flags & _object_is_invisible_flag) && other_index != object->transparent_object_index;
}

// All comparisons are strict, so objects that just touch don't overlap. The squares need 64 bits.
bool object_overlaps_at(const object_data *object, const world_point3d *p, const object_data *other, int32_t r)
{
    const world_point3d &s = other->location.position;
    int32_t dx = p->x - s.x, dy = p->y - s.y;
    return std::abs(dx) < r && std::abs(dy) < r && p->z + object->height0 < s.z + other->height1
        && p->z + object->height1 > s.z + other->height0 && int64_t(dx) * dx + int64_t(dy) * dy < int64_t(r) * r;
}

world_point2d point_at_distance_along(const world_point3d *center, int32_t t, int32_t r)
{
    return {center->x + ((r * cosine_table[t]) >> TRIG_SHIFT), center->y + ((r * sine_table[t]) >> TRIG_SHIFT)};
}

void relink_object_to_cell(int32_t object_index, mesh_cell *old_cell, mesh_cell *new_cell)
{
    // Unlinking must come first: writing next_object_index earlier would cut the old cell's list
    // at this object.
    disconnect_object_from_cell(object_index, old_cell, false);
    get_object_data(object_index)->next_object_index = new_cell->first_object_index;
    new_cell->first_object_index = int16_t(object_index);
}

// Looks through the 3 by 3 cells around the origin for the solid object with the smallest distance
// along yaw, or returns NONE.
int16_t nearest_obstruction(int32_t transparent_object_index, const world_point3d *origin, int32_t yaw, int32_t pitch,
    int32_t radius)
{
    int32_t u = ((yaw + ANGLE_ONE / 2) & (NUMBER_OF_ANGLES - 1)) >> 6;
    int32_t ux = cosine_table[u], uy = sine_table[u];
    int32_t w = ((pitch + ANGLE_ONE / 2) & (NUMBER_OF_ANGLES - 1)) >> 6;
    int32_t pitch_sine = sine_table[w], pitch_cosine = cosine_table[w];
    // Keeps the division below defined when the pitch is vertical.
    if (pitch_cosine == 0) pitch_cosine = 1;

    // Holding the middle cell one in from the edge keeps all nine on the mesh, which must be at
    // least 3 cells each way.
    int32_t bx = std::clamp<int32_t>(origin->x >> WORLD_FRACTIONAL_BITS, 1, mesh_globals.mesh_width - 2);
    int32_t by = std::clamp<int32_t>(origin->y >> WORLD_FRACTIONAL_BITS, 1, mesh_globals.mesh_height - 2);
    const mesh_cell *mesh_cells = mesh_globals.mesh_cells;
    const int32_t mesh_width = mesh_globals.mesh_width, mesh_height = mesh_globals.mesh_height;

    int16_t best = NONE;
    int32_t best_d = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const mesh_cell *cell = mesh_cells + (by + dy) * mesh_width + (bx + dx);
            if (!vassert_true(cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height, "obstruction search")) {
                continue;
            }
            for (int16_t index = cell->first_object_index; index != NONE;) {
                object_data *s = get_object_data(index);
                int16_t next = s->next_object_index;
                if ((s->flags & _object_is_solid_flag) && !(s->flags & _object_is_invisible_flag)
                    && index != transparent_object_index) {
                    int32_t ox = s->location.position.x - origin->x, oy = s->location.position.y - origin->y;
                    int32_t d = int32_t((int64_t(ux) * ox + int64_t(uy) * oy) >> 14);
                    int64_t reach = int64_t(s->radius) + radius + 170;
                    // The squared length minus the squared distance along the line is the squared
                    // distance off it, so no root is needed. An offset of (300, 40) along x gives
                    // d = 300 and 1600, or 40 aside.
                    if (d >= 1 && d <= 1023 && int64_t(ox) * ox + int64_t(oy) * oy - int64_t(d) * d < reach * reach) {
                        int32_t z = origin->z;
                        // The line's height is taken at the object's near side: d 300 and radius
                        // 44 at equal sine and cosine rise 256.
                        if (pitch_sine) z += int32_t((int64_t(d - s->radius) * pitch_sine) / pitch_cosine);
                        int32_t sz = s->location.position.z;
                        if (sz + s->height0 - 170 <= z && z <= sz + s->height1 + 170 && (best == NONE || d < best_d)) {
                            best = index;
                            best_d = d;
                        }
                    }
                }
                index = next;
            }
        }
    }
    return best;
}

} // namespace vesk
