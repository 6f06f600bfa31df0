// monster_attack_execution.cpp: the line of fire, and carrying out an attack: aiming, firing or aborting it, and
// paying for it.

#include <algorithm>

#include "foundation/errors.h"
#include "units/alliances.h"
#include "units/artifact_definitions.h"
#include "units/damage.h"
#include "units/monster_actions.h"
#include "units/monster_attacks.h"
#include "units/monster_definitions.h"
#include "units/monster_items.h"
#include "units/monster_planning.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/mesh_walks.h"
#include "world/model_collision.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// Caps how far along the line the ground is sampled. Land beyond this distance from the launch
// point does not count as an obstruction.
inline constexpr world_distance DEFAULT_GROUND_CHECK_DISTANCE = 2560;
inline constexpr world_distance WEIGHTLESS_GROUND_CHECK_DISTANCE = 4096;
// Samples run from 0/15 to 14/15 of the checked stretch, so its far end is not sampled itself.
inline constexpr int32_t GROUND_CHECK_SUBDIVISIONS = 15;
inline constexpr int32_t GROUND_CHECK_STEP = 4369; // 65536 / 15
// Added to an object's radius when its distance from the line is tested, so a guided projectile
// needs a wider clear lane than the others.
inline constexpr world_distance GUIDED_OBJECT_MARGIN = 512;
inline constexpr world_distance OBJECT_MARGIN = 256;

// An attack with a fixed pitch gives up that pitch when its target is more than this far below the
// unit and closer than the distance below, provided it carries the lob flag.
inline constexpr world_distance MINIMUM_LOB_HEIGHT_DIFFERENCE = 768;
inline constexpr world_distance MINIMUM_LOB_DISTANCE = 2048;
// A fixed pitch shot may be slowed to reach its target, but not below 25/256 of the full speed. At
// speed 200 the slowest accepted launch is 19.
inline constexpr int32_t MINIMUM_PROJECTILE_VELOCITY_FRACTION = 25; // of 256
// Half the width of the random turn given to the pitch and the yaw of an interrupted shot.
inline constexpr int32_t ABORTED_ATTACK_SCATTER = 4096;
inline constexpr world_distance LINE_OF_FIRE_CHECK_DISTANCE = 2048;
inline constexpr world_distance LOCATION_LINE_OF_FIRE_CHECK_DISTANCE = 768;
// Compared against summed vitality, not against numbers of units.
inline constexpr int32_t FRIENDLY_FIRE_RATIO = 3;

// Products of unstated width wrap at 32 bits, as they always have.
inline int32_t mul(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, while unsigned multiplication wraps modulo 2^32. The
    // detour through uint32_t therefore gives the same product on every build.
    return int32_t(uint32_t(a) * uint32_t(b));
}

// A pitch above half a circle is a downward one.
inline int32_t signed_pitch_fraction(angle pitch, int32_t shift)
{
    // Shifting the raw angle would turn a small downward pitch into a large upward one. Measured
    // from the full circle it keeps its sign: FULL_CIRCLE - 400 with shift 2 gives -100, and 400
    // gives 100.
    return pitch > HALF_CIRCLE ? -((FULL_CIRCLE - pitch) >> shift) : pitch >> shift;
}

// Leaves z out, which is what the pitch arithmetic needs for its horizontal leg; distance3d is
// used where the height has to count.
world_distance horizontal_distance(const world_point3d *p0, const world_point3d *p1)
{
    int32_t dx = p1->x - p0->x, dy = p1->y - p0->y;
    return world_distance(isqrt(uint32_t(mul(dx, dx) + mul(dy, dy))));
}

} // namespace

// Walks a straight line from the origin, climbing at an angle derived from the pitch, and compares
// it with the land height at up to 15 points. It writes only true, so the caller must set
// *obstructed to false first. The target's z counts for the length alone; the height of the line
// comes from the pitch.
void check_for_ground_obstruction(const world_point3d *origin, const world_point3d *target, angle pitch,
    boolean *obstructed, const object_definition *projectile_object_definition)
{
    // 1.
    world_distance length = distance3d(origin, target);
    // A falling projectile is checked along a straight line at half its launch pitch, which stands
    // in for its curve. Pitches above half a circle are made negative first, so halving them keeps
    // them downward.
    int32_t estimated_pitch = pitch > HALF_CIRCLE ? -((FULL_CIRCLE - pitch) / 2) : pitch / 2;
    world_distance check_length = DEFAULT_GROUND_CHECK_DISTANCE;
    // Callers that pass no object definition get the shorter distance and the halved pitch, even
    // if their projectile has no gravity.
    if (projectile_object_definition) {
        if (projectile_object_definition->gravity >= 0) {
            check_length = WEIGHTLESS_GROUND_CHECK_DISTANCE;
            // A line that does not fall goes straight up the pitch.
            estimated_pitch = pitch;
        }
    }
    // 2.
    int32_t sine = table_sine(estimated_pitch), cosine = table_cosine(estimated_pitch);
    // The climb over the whole line: the tangent of the pitch times the horizontal distance. With
    // equal sine and cosine, a line of 1000 climbs 1000. A zero cosine would divide by zero, so
    // the line is then taken as level.
    int32_t rise = sine != 0 && cosine != 0 ? mul(sine, horizontal_distance(origin, target)) / cosine : 0;
    // 3.
    if (length == 0) {
        // Without a length there is nothing to divide by below, so the launch point alone is
        // tested.
        world_point2d here = {origin->x, origin->y};
        if (origin->z < get_mesh_height(&here, _land_height)) *obstructed = true;
        return;
    }
    int32_t stretch = std::min(length, check_length);
    for (int32_t k = 0; k < GROUND_CHECK_SUBDIVISIONS; ++k) {
        // The sample's place as a 16-bit fraction of the whole line, not of the stretch. With
        // length 5120, stretch 2560 and k = 6 it is 2560 * 26214 / 5120 = 13107, one fifth of the
        // way to the target.
        int32_t o = mul(stretch, GROUND_CHECK_STEP * k) / length;
        world_point2d sample = {origin->x + (mul(target->x - origin->x, o) >> 16),
            origin->y + (mul(target->y - origin->y, o) >> 16)};
        int32_t height = origin->z + (mul(rise, o) >> 16);
        // A sample lying exactly at land height still passes. The first sample is the launch
        // point, so a launch from under the ground is obstructed at once.
        if (height < get_mesh_height(&sample, _land_height)) {
            *obstructed = true;
            return;
        }
    }
}

// Returns the index of the nearest solid, visible object whose circle touches the line, or NONE.
// It does not ask whose side the object is on, and the target itself can be the answer, so the
// caller must judge what the obstacle means.
int16_t check_for_object_obstruction(int16_t source_object_index, const world_point3d *origin,
    const world_point3d *target, world_distance maximum_check_distance, angle pitch, boolean check_pitch,
    boolean dont_shoot_over_friendlies, boolean guided_projectile)
{
    // 1.
    world_distance length = distance3d(origin, target);
    // Objects whose centres lie this far from the origin or farther are ignored, so one standing
    // exactly at the target point is not reported when the line ends there.
    world_distance tested = std::min(maximum_check_distance, length);
    const object_data *source = try_and_get_object_data(source_object_index);
    if (source && source->owner == _object_is_monster) {
        const monster_data *owner = try_and_get_monster_data(source->owner_index);
        const monster_definition *definition = owner ? get_monster_definition(owner->type) : nullptr;
        // For these units the height difference does not lengthen the tested reach. With a target
        // 300 away and 400 higher, the 3D length is 500 but only objects closer than 300 count.
        if (definition && (definition->hack_flags & _monster_hack_missile_attack_ignores_height_flag)) {
            world_point2d p0 = {origin->x, origin->y}, p1 = {target->x, target->y};
            tested = std::min(maximum_check_distance, distance2d(&p0, &p1));
        }
    }
    world_point2d start = {origin->x, origin->y};
    world_point2d end = start;
    if (length != 0) {
        // Cuts the segment at the maximum distance. For 2048 out of a length of 8192 the fraction
        // is 16384, so the end lies a quarter of the way to the target. A zero length leaves the
        // segment a single point.
        int32_t fraction = mul(std::min(maximum_check_distance, length), 65536) / length;
        end.x += mul(target->x - origin->x, fraction) >> 16;
        end.y += mul(target->y - origin->y, fraction) >> 16;
    }
    // 2.
    int32_t slope_sine = check_pitch ? table_sine(signed_pitch_fraction(pitch, 2)) : 0;
    // 3.
    world_distance margin = guided_projectile ? GUIDED_OBJECT_MARGIN : OBJECT_MARGIN;
    // The box of cells around the segment is widened by one cell and held inside the mesh. Objects
    // are listed by cell, so one in a neighbouring cell whose radius reaches over the line would
    // be missed without the extra ring.
    int32_t x0 = std::max(0, std::min(start.x, end.x) / WORLD_ONE - 1);
    int32_t y0 = std::max(0, std::min(start.y, end.y) / WORLD_ONE - 1);
    int32_t x1 = std::min<int32_t>(mesh_globals.mesh_width - 1, std::max(start.x, end.x) / WORLD_ONE + 1);
    int32_t y1 = std::min<int32_t>(mesh_globals.mesh_height - 1, std::max(start.y, end.y) / WORLD_ONE + 1);
    int16_t nearest = NONE;
    world_distance nearest_distance = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            if (!cell) continue;
            for (int16_t index = cell->first_object_index; index != NONE;) {
                const object_data *object = try_and_get_object_data(index);
                // A link to a missing object ends this cell's list; the search goes on with the
                // next cell.
                if (!object) break;
                int16_t candidate = index;
                // Advanced before the tests, because each continue below relies on the index
                // already pointing to the next object; otherwise the loop would not end.
                index = object->next_object_index;
                if (candidate == source_object_index || !(object->flags & _object_is_solid_flag)
                    || (object->flags & _object_is_invisible_flag)) {
                    continue;
                }
                world_point2d at = {object->location.position.x, object->location.position.y};
                world_distance d = distance2d(&start, &at);
                // Distances are taken from the origin to the object's centre. Of two objects
                // equally far away, the one met first stays.
                if (d >= tested || (nearest != NONE && d >= nearest_distance)) continue;
                world_point2d on_segment;
                if (!closest_point_on_line_segment2d(&at, &start, &end, &on_segment)) continue;
                if (distance2d(&at, &on_segment) >= object->radius + margin) continue;
                // With dont_shoot_over_friendlies, an object that belongs to a unit skips the
                // height test and blocks however high the shot passes. The test looks at the kind
                // of owner, not at its team.
                if (check_pitch && !(dont_shoot_over_friendlies && object->owner == _object_is_monster)) {
                    // The shot's height above this object, along a line at a quarter of the launch
                    // pitch. The sine has 14 fractional bits: with 4096 and a distance of 1000,
                    // the line has climbed 250.
                    int32_t height = origin->z + (mul(d, slope_sine) >> 14);
                    // height0 and height1 are offsets from the object's own position, and a line
                    // exactly on either bound counts as a hit.
                    if (height < object->location.position.z + object->height0
                        || height > object->location.position.z + object->height1) {
                        continue;
                    }
                }
                nearest = candidate;
                nearest_distance = d;
            }
        }
    }
    // 4.
    return nearest;
}

// Says whether a single cell stops a shot indoors, for the walk over the cells crossed by a
// segment. It needs no more than the cell, so the two points stay unnamed. A missing cell does not
// block.
bool indoor_cell_obstruction_proc(int16_t cell_x, int16_t cell_y, const world_point3d *, const world_point3d *)
{
    const mesh_cell *cell = get_mesh_cell(cell_x, cell_y);
    if (!cell) return false;
    // Two terrain types share the low byte of the flags, one in each half, and either being
    // impassable to flyers is enough.
    return ((cell->flags >> 4) & 0xF) == _terrain_flying_impassable
        || (cell->flags & 0xF) == _terrain_flying_impassable;
}

namespace {

// What an attack is aimed with, carried from the solution through the checks to the firing.
struct attack_aim {
    // Not fixed once set: a ballistic target out of reach is replaced by the farthest point the
    // shot can get to.
    world_point3d target;
    // The key point of the attack's animation the projectile leaves from, not the unit's position.
    world_point3d launch;
    angle yaw;
    angle pitch;
    // In ticks. It stays 0 for melee attacks and for shots without a solution.
    int16_t flight_time;
};

// The owner kind must be tested before owner_index is used, since that field means something else
// for other kinds: a carried object keeps its projectile type there. Null comes back for no
// object, for an object without a unit and for a unit that is gone.
monster_data *monster_of_object(const object_data *object)
{
    return object && object->owner == _object_is_monster ? try_and_get_monster_data(object->owner_index) : nullptr;
}

// The fall short of an unreachable ballistic target: the aim moves to the farthest point the launch speed reaches
// along the same direction.
void shorten_unreachable_shot(attack_aim *aim, int32_t speed, int32_t gravity, int32_t dz, int32_t distance)
{
    // Half the angle between straight down and the direction to the target, which is the launch
    // angle of greatest reach. A level target gives an eighth of a circle, and a higher one gives
    // a steeper launch.
    int32_t p = arctangent(-dz, distance) / 2;
    int32_t reach = 0;
    if (gravity != 0) {
        // The level range, twice the horizontal times the vertical speed over gravity. Gravity is
        // negative, hence the -2. Speed 100 at 45 degrees gives 70 each way, and with gravity -4
        // the reach is 70 * -2 * 70 / -4 = 2450.
        reach = mul(mul(mul(table_cosine(p), speed) >> 14, -2), mul(table_sine(p), speed) >> 14) / gravity;
    }
    int32_t direction = arctangent(aim->target.x - aim->launch.x, aim->target.y - aim->launch.y);
    // Adding half a step rounds to the nearest table entry, and the mask brings a direction just
    // short of the full circle back to entry 0.
    int32_t index = ((direction + ANGLE_ONE / 2) >> 6) & (NUMBER_OF_SIGNIFICANT_ANGLES - 1);
    // Only x and y move; the target keeps its height. solve_attack still reports failure after
    // this, but an attack that does not require a solution is then fired with the changed aim.
    aim->target.x = aim->launch.x + (mul(reach, cosine_table[index]) >> 14);
    aim->target.y = aim->launch.y + (mul(reach, sine_table[index]) >> 14);
    aim->pitch = angle(p);
    aim->flight_time = 0;
}

// The firing solution of the projectile from the launch point: pitch, flight time and, for a fixed pitch, the
// launch speed. False for none.
bool solve_attack(int16_t monster_index, const monster_attack_definition *attack,
    const projectile_definition *projectile, attack_aim *aim)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *object = get_object_data(monster->object_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_definition *object_definition = get_object_definition(projectile->object_type);
    // Measured from the launch point, as the flight is; the melee range and the lob choice below
    // measure from the unit's position instead.
    int32_t dz = aim->target.z - aim->launch.z;
    int32_t distance = horizontal_distance(&aim->launch, &aim->target);

    if (projectile->flags & _projectile_is_melee_attack_flag) {
        aim->flight_time = 0;
        aim->pitch = 0;
        // An attack on the unit itself has no range to fail.
        if (attack->flags & _monster_attack_is_reflexive_flag) return true;
        if (horizontal_distance(&object->location.position, &aim->target) > attack->maximum_range) return false;
        // The target unit is looked up for the media rule alone. With no target unit, as when
        // striking at a location, being in range is enough.
        const monster_data *target = (monster->flags & _monster_has_valid_target_index_flag)
            ? try_and_get_monster_data(monster->target_monster_index)
            : nullptr;
        const object_data *target_object = target ? try_and_get_object_data(target->object_index) : nullptr;
        // A unit wholly under the media cannot strike a target that stands on the ground.
        return !((object->flags & _object_wholly_under_media_flag) && target_object
            && (target_object->flags & _object_on_ground_flag));
    }
    // Such a projectile follows the land, so no pitch has to be solved. Its flight time is a plain
    // division by the lower velocity bound, and a bound of 0 leaves the time at 0.
    if (object_definition->flags & _maintains_constant_height_above_ground_flag) {
        if (attack->initial_velocity_lower_bound != 0) {
            aim->flight_time = int16_t(distance / attack->initial_velocity_lower_bound);
        }
        aim->pitch = 0;
        return true;
    }
    int32_t gravity = object_definition->gravity;
    vesk_assert(object_definition->gravity <= 0);
    // The rolled launch velocity scaled by inertia in 256ths: an inertia of 128 makes 200 into
    // 100. handle_monster_attack must have stored the velocity before this is called.
    int32_t speed = int16_t(mul(projectile->inertia_lower_bound, monster->projectile_initial_velocity) >> 8);

    int32_t dz0 = aim->target.z - object->location.position.z;
    int32_t d0 = horizontal_distance(&object->location.position, &aim->target);
    bool lobs = (attack->flags & _monster_attack_lob_to_hit_lower_nearby_units_flag)
        && dz0 < -MINIMUM_LOB_HEIGHT_DIFFERENCE && d0 < MINIMUM_LOB_DISTANCE;
    if ((attack->flags & _monster_attack_is_fixed_pitch_flag) && !lobs) {
        // The pitch follows from the geometry alone and the speed is fitted to it afterwards, the
        // reverse of the ballistic case below.
        int32_t p = arctangent(-dz0, d0) / 2;
        int32_t sine = table_sine(p), cosine = table_cosine(p);
        // How far the shot must drop below its straight launch line to meet the target. It has to
        // be negative, as gravity can only pull down. A level target 1000 away at 45 degrees gives
        // -1000.
        int32_t n = dz;
        if (cosine != 0) n -= mul(sine, distance) / cosine;
        if (n >= 0 || cosine == 0 || gravity == 0) return false;
        // Time from the drop: n = gravity * t^2 / 2. With n = -1000 and gravity -5, t^2 is 400 and
        // the flight takes 20 ticks.
        int32_t flight_time = int32_t(isqrt(uint32_t(mul(n, 2) / gravity)));
        // A fall shorter than one tick has no flight time to divide by.
        if (flight_time == 0) return false;
        // The speed that covers the distance in that time. Over 1000 in 20 ticks with a cosine of
        // 11585 it is 16384000 / 231700 = 70.
        int32_t needed = mul(distance, 16384) / mul(flight_time, cosine);
        // Refused when the unit cannot throw that fast, or when the shot would be slower than the
        // permitted fraction of its speed.
        if (speed < needed || needed < (mul(speed, MINIMUM_PROJECTILE_VELOCITY_FRACTION) >> 8)) return false;
        aim->pitch = angle(p);
        aim->flight_time = int16_t(flight_time);
        // Replaces the velocity rolled at the aim, so the projectile leaves at the fitted speed
        // and a later call of this function starts from it.
        monster->projectile_initial_velocity = short_world_distance(needed);
        return true;
    }
    if (gravity < 0) {
        // The square of the flight time solves a quadratic obtained from the launch speed, the
        // drop and the distance. With speed 100, gravity -4, dz 0 and distance 1500, b is -10000
        // and the root 8000, so the squared times are 250 for the flat arc and 2250 for the high
        // one. A negative discriminant means that the speed cannot reach the target.
        int32_t g2 = mul(gravity, gravity);
        int32_t b = -mul(speed, speed) - mul(gravity, dz);
        int32_t disc = mul(b, b) - mul(g2, mul(dz, dz) + mul(distance, distance));
        int32_t t = NONE;
        if (disc >= 0) {
            int32_t root = int32_t(isqrt(uint32_t(disc)));
            int32_t flat = mul(-b - root, 2) / g2;
            int32_t high = mul(root - b, 2) / g2;
            // The flat arc is preferred, as it arrives sooner. Indirect attacks take the high arc,
            // and so does a flat solution that came out as zero or less.
            if (flat > 0 && !(attack->flags & _monster_attack_is_indirect_flag)) {
                t = flat;
            } else if (high >= 0) {
                t = high;
            }
        }
        if (t == NONE) {
            shorten_unreachable_shot(aim, speed, gravity, dz, distance);
            return false;
        }
        int32_t flight_time = int32_t(isqrt(uint32_t(t)));
        int32_t pitch = 0;
        if (flight_time != 0 && speed != 0) {
            // The sine of the launch pitch with 14 fractional bits: the height to be gained
            // without gravity, over the path flown at launch speed. In the example above, 450 over
            // 15 * 100 gives 4915, or 0.3.
            int32_t value = mul(dz - (mul(mul(gravity, flight_time), flight_time) >> 1), 1 << 14)
                / mul(flight_time, speed);
            // The flight time is a whole number of ticks, so the quotient can pass one. The clamp
            // keeps it within the range a sine can have.
            if (gameplay_version_above(GAMEPLAY_VERSION_130)) value = std::clamp(value, -16384, 16384);
            pitch = arcsine(value);
        }
        aim->pitch = angle(pitch);
        aim->flight_time = int16_t(flight_time);
        return true;
    }
    // Without gravity the pitch points straight at the target, and the flight time is the full 3D
    // distance over the speed.
    aim->pitch = angle(arctangent(distance, dz));
    if (speed != 0) aim->flight_time = int16_t(int32_t(isqrt(uint32_t(mul(dz, dz) + mul(distance, distance)))) / speed);
    // For these units a blocked straight line counts as having no solution at all. Indoors the
    // crossed cells are examined, outdoors the land, and in both cases the models afterwards.
    if (gameplay_version_above(GAMEPLAY_VERSION_130) && definition
        && (definition->more_hack_flags & _monster_more_hack_moves_to_shoot_uphill_flag)) {
        if (mesh_globals.header && (mesh_globals.header->flags & _mesh_is_indoor_map_flag)) {
            if (obstruction_in_cells_crossed_by_segment(&aim->launch, &aim->target, indoor_cell_obstruction_proc)) {
                return false;
            }
        } else {
            boolean obstructed = false;
            check_for_ground_obstruction(&aim->launch, &aim->target, aim->pitch, &obstructed, object_definition);
            if (obstructed) return false;
        }
        boolean near = false, far = false;
        // A copy is handed over, so the aim keeps its own target whatever is done through the
        // pointer.
        world_point3d target = aim->target;
        check_for_model_obstruction(&aim->launch, &target, aim->pitch, &near, &far, false);
        if (near || far) return false;
    }
    return true;
}

// Steps aside from an obstacle that stands within a quarter turn of the unit's heading.
void sidestep_obstacle(int16_t monster_index, const object_data *obstacle)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *object = get_object_data(monster->object_index);
    int32_t a = arctangent(obstacle->location.position.x - object->location.position.x,
        obstacle->location.position.y - object->location.position.y);
    int32_t d = signed_angular_difference(monster->desired_yaw, a);
    // An obstacle to the side or behind is not in the way, so the unit stays where it is.
    if (d < -QUARTER_CIRCLE || d > QUARTER_CIRCLE) return;
    int32_t heading;
    // While already evading, the unit keeps the side it chose before. Choosing again at each
    // attempt could send it back and forth in front of the same obstacle.
    if (monster->flags & (_monster_is_evading_obstacle_to_attack_flag | _monster_evading_obstacle_flag)) {
        heading = (monster->extra_flags & _monster_evading_left_extra_flag) ? a - QUARTER_CIRCLE : a + QUARTER_CIRCLE;
    } else if (d <= 0) {
        // The new heading is at a right angle to the direction of the obstacle, on the side picked
        // by the sign of d, and the side is remembered in the extra flag.
        heading = a + QUARTER_CIRCLE;
        monster->extra_flags &= ~_monster_evading_left_extra_flag;
    } else {
        heading = a - QUARTER_CIRCLE;
        monster->extra_flags |= _monster_evading_left_extra_flag;
    }
    // Long enough to clear both radii, with the melee radius on top.
    monster->path_segment_length = short_world_distance(object->radius + obstacle->radius + MONSTER_MELEE_RADIUS);
    monster->path_destination = {object->location.position.x, object->location.position.y};
    translate_point2d(&monster->path_destination, monster->path_segment_length, angle(heading));
    // A unit already moving keeps its way of moving; one that stood still starts to walk.
    int16_t permutation = monster->action == _monster_action_moving ? int16_t(monster->action_permutation)
                                                                    : int16_t(_monster_action_permutation_walking);
    set_monster_movement_animation(monster_index, permutation);
    // After the change of action, which ends any evasion to attack.
    monster = get_monster_data(monster_index);
    monster->flags |= _monster_is_evading_obstacle_to_attack_flag | _monster_evading_obstacle_flag;
    monster->flags &= ~_monster_has_obstructed_path_flag;
}

// The units within the blast of the target point: whether the enemies among them outweigh the friends thrice.
bool enemies_outweigh_friends(const monster_data *monster, const projectile_definition *projectile,
    const world_point3d *target)
{
    // Cells to look at on each side of the target's cell. A radius of 600 gives 2, and a radius of
    // 0 still gives 1. Whole cells are counted, with no distance test for the units in them.
    int32_t cells = (projectile->damage.radius_lower_bound + 512) >> 9;
    int32_t cx = target->x >> WORLD_FRACTIONAL_BITS, cy = target->y >> WORLD_FRACTIONAL_BITS;
    int32_t friends = 0, enemies = 0;
    for (int32_t y = std::max(0, cy - cells); y <= std::min<int32_t>(mesh_globals.mesh_height - 1, cy + cells); ++y) {
        for (int32_t x = std::max(0, cx - cells); x <= std::min<int32_t>(mesh_globals.mesh_width - 1, cx + cells);
             ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            for (int16_t index = cell ? cell->first_object_index : int16_t(NONE); index != NONE;) {
                const object_data *object = try_and_get_object_data(index);
                if (!object) break;
                index = object->next_object_index;
                const monster_data *other = monster_of_object(object);
                if (!other || (object->flags & _object_is_invisible_flag)) continue;
                // Each side is weighed by vitality, so one healthy friend can count for more than
                // several wounded enemies. The shooter goes through the same test as the others.
                if (teams_are_allied(monster->owner_team_index, other->owner_team_index)) {
                    friends += object->vitality;
                } else {
                    enemies += object->vitality;
                }
            }
        }
    }
    // With friends worth 100, the enemies must be worth at least 300. With no friends near, the
    // test passes even when there are no enemies.
    return enemies >= mul(FRIENDLY_FIRE_RATIO, friends);
}

// The checks of the line of fire before a unit starts aiming; false when it gives up (having sidestepped or
// complained where it does).
bool line_of_fire_is_clear(int16_t monster_index, const monster_attack_definition *attack,
    const projectile_definition *projectile, const attack_aim *aim)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *object = get_object_data(monster->object_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_definition *projectile_object = get_object_definition(projectile->object_type);
    // Such projectiles follow the land, so for them both the ground test and the height test
    // against objects are left out.
    bool constant_height = projectile_object->flags & _maintains_constant_height_above_ground_flag;
    bool guided = projectile->flags & _projectile_is_guided_flag;
    // 1.
    if (!(monster->extra_flags & _monster_ignores_model_collisions_extra_flag)) {
        boolean near = false, far = false;
        world_point3d target = aim->target;
        check_for_model_obstruction(&aim->launch, &target, aim->pitch, &near, &far,
            (monster->extra_flags & _monster_will_use_old_collision_detection_extra_flag) != 0);
        if (near || far) return false;
    }
    // 2.
    if (!constant_height && !(projectile->flags & _projectile_is_lightning_flag)) {
        boolean obstructed = false;
        // Only units that move to shoot uphill pass the projectile's object on, which lets a
        // weightless shot be checked farther and at its full pitch. The others get the default
        // check.
        bool uphill = definition && (definition->more_hack_flags & _monster_more_hack_moves_to_shoot_uphill_flag);
        check_for_ground_obstruction(&aim->launch, &aim->target, aim->pitch, &obstructed,
            uphill ? projectile_object : nullptr);
        if (obstructed) return false;
    }
    // 3. From just behind the unit, so that what stands at its very front counts.
    world_point3d from = aim->launch;
    {
        world_point2d back = {from.x, from.y};
        translate_point2d(&back, -object->radius, aim->yaw);
        from.x = back.x;
        from.y = back.y;
    }
    // When shooting at a location, only obstacles close to the unit matter; against a unit the
    // line is searched farther.
    world_distance check_distance = (monster->flags & _monster_has_valid_target_location_flag)
        ? LOCATION_LINE_OF_FIRE_CHECK_DISTANCE
        : LINE_OF_FIRE_CHECK_DISTANCE;
    int16_t obstacle_index = check_for_object_obstruction(monster->object_index, &from, &aim->target, check_distance,
        aim->pitch, !constant_height, (attack->flags & _monster_attack_dont_try_to_shoot_over_nearby_units_flag) != 0,
        guided);
    if (const object_data *obstacle = obstacle_index == NONE ? nullptr : try_and_get_object_data(obstacle_index)) {
        const monster_data *other = monster_of_object(obstacle);
        // An enemy in the way does not stop the shot, and this also covers the target itself when
        // it is the object found. Allies and objects that belong to no unit do.
        if (!other || monsters_are_allied(monster, other)) {
            // A friend on the move may clear the line by itself, so the unit only complains;
            // anything else is walked around. Either way this attempt ends.
            if (other && other->action == _monster_action_moving) {
                play_monster_sound(monster_index, _monster_sound_attack_obstructed_by_friendly_unit);
            } else {
                sidestep_obstacle(monster_index, obstacle);
            }
            return false;
        }
    }
    // 4.
    constexpr uint32_t target_kinds = _monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag;
    // The checks around the target need a target unit, so they are skipped when a location is the
    // target.
    if ((monster->flags & target_kinds) == _monster_has_valid_target_index_flag) {
        const monster_data *target = try_and_get_monster_data(monster->target_monster_index);
        if (!(monster->flags & _monster_responding_to_target_command_flag) && target) {
            // The forward search covers only the first 2048 from behind the shooter. Searching
            // back from the target finds what shields it at the far end. Heights are not tested
            // here, and a unit under a target command skips this search.
            int16_t reverse_index = check_for_object_obstruction(target->object_index, &aim->target, &aim->launch,
                LINE_OF_FIRE_CHECK_DISTANCE, 0, false, false, guided);
            // The shooter itself stands at the far end of the reverse line and is no obstacle to its own shot.
            if (reverse_index != NONE && reverse_index != monster->object_index) {
                const monster_data *other = monster_of_object(try_and_get_object_data(reverse_index));
                if (!other || monsters_are_allied(monster, other)) return false;
            }
        }
        if ((attack->flags & _monster_attack_avoids_friendly_units_flag)
            && !enemies_outweigh_friends(monster, projectile, &aim->target)) {
            // A commanded unit attacks in spite of the friends nearby and only voices its
            // complaint; an uncommanded one gives up.
            if (!(monster->flags & _monster_responding_to_target_command_flag)) return false;
            play_monster_sound(monster_index, _monster_sound_attack_enemy_with_friendly_units_nearby);
        }
    }
    return true;
}

// A unit that gave up on its target, or finished firing, takes on the target it was told to attack meanwhile.
void take_deferred_target(monster_data *monster)
{
    if (!gameplay_version_above(GAMEPLAY_VERSION_130) || monster->deferred_target_index == NONE) return;
    monster->target_monster_index = monster->deferred_target_index;
    // The special ability choice belongs to the deferred order, so it is set or cleared to match
    // and does not linger from the previous target.
    if (monster->extra_flags & _monster_deferred_uses_special_extra_flag) {
        monster->flags |= _monster_will_use_special_ability_flag;
    } else {
        monster->flags &= ~_monster_will_use_special_ability_flag;
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_150))
        monster->extra_flags &= ~_monster_deferred_uses_special_extra_flag;
    monster->deferred_target_index = NONE;
}

// The carried object leaves with the projectile: the projectile's object takes its name (and charges), and the
// object goes from the hand and the inventory.
void throw_carried_object(int16_t monster_index, int16_t projectile_index)
{
    monster_data *monster = get_monster_data(monster_index);
    int16_t carried_index = monster->carrying_object_index;
    const object_data *carried = try_and_get_object_data(carried_index);
    const projectile_data *thrown = try_and_get_projectile_data(projectile_index);
    object_data *thrown_object = thrown ? try_and_get_object_data(thrown->object_index) : nullptr;
    // Nothing changes unless both objects exist, so a failed lookup leaves the hand and the
    // inventory as they were.
    if (!carried || !thrown_object) return;
    // What referred to the carried object by its identifier now finds the one in flight.
    thrown_object->identifier = carried->identifier;
    const projectile_definition *definition = get_projectile_definition(thrown->type);
    const artifact_definition *artifact = definition ? get_artifact_definition(definition->artifact_index) : nullptr;
    if (artifact && (artifact->flags & _artifact_keeps_charge_flag)) thrown_object->state = carried->state;
    if (gameplay_version_above(GAMEPLAY_VERSION_130) && thrown->local_projectile_group_index != NONE) {
        set_local_projectile_group_central_object(thrown->local_projectile_group_index, thrown->object_index,
            thrown_object->identifier);
    }

    // Keeps the loops below inside the array whatever the stored count is.
    int32_t n = std::clamp<int32_t>(monster->held_object_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
    int32_t k = NONE;
    for (int32_t i = 0; i < n; ++i) {
        if (monster->held_object_indexes[i] == carried_index) {
            k = i;
            break;
        }
    }
    // For a carried object this field holds its projectile type, which is how another of the same
    // kind is recognised below.
    int16_t thrown_type = carried->owner_index;
    if (n == 0) {
        delete_object(carried_index);
        monster->carrying_object_index = NONE;
        monster->artifact_index = NONE;
    } else if (gameplay_version_above(GAMEPLAY_VERSION_130) && k != NONE) {
        // The slot to take in hand next. By default it is the thrown object's own slot, which the
        // following object moves into.
        int32_t r = k;
        if (gameplay_version_above(GAMEPLAY_VERSION_150)) {
            // The next in hand is another of the same kind, where the inventory has one.
            for (int32_t i = 0; i < n; ++i) {
                const object_data *held = try_and_get_object_data(monster->held_object_indexes[i]);
                if (i != k && held && held->owner_index == thrown_type) {
                    // Counted as the slots will stand after the removal. With the thrown object in
                    // slot 1 and its twin in slot 3, the twin moves down to slot 2.
                    r = i > k ? i - 1 : i;
                    break;
                }
            }
        }
        // Closes the gap, so the held objects stay packed at the front and in order.
        for (int32_t i = k; i + 1 < n; ++i) monster->held_object_indexes[i] = monster->held_object_indexes[i + 1];
        monster->held_object_indexes[n - 1] = NONE;
        monster->held_object_count = int8_t(n - 1);
        if (n == 1) {
            delete_object(carried_index);
            monster->carrying_object_index = NONE;
            monster->artifact_index = NONE;
        } else {
            // n - 2 is the last filled slot after the removal. Throwing from slot 2 of three takes
            // slot 1 in hand.
            monster->carrying_object_index = monster->held_object_indexes[std::min(r, n - 2)];
        }
    }
    // The unit still has something to throw, so it waits for its next attack instead of playing
    // out this one.
    if (monster->carrying_object_index != NONE && monster->action == _monster_action_attacking) {
        set_monster_action(monster_index, _monster_action_holding_for_attack, 0);
        monster = get_monster_data(monster_index);
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) switch_monster_artifact(monster_index);
    monster = get_monster_data(monster_index);
    monster->display_dirty_flags |= _monster_items_dirty_flag;
    // The permutation named the artifact attack that has just been used up by the throw, so it
    // must not be read as the coming attack.
    if (monster->action_permutation == ARTIFACT_ATTACK_INDEX) monster->action_permutation = NONE;
}

// Artifact charges spent by the shot; true when the artifact is used up with it.
bool spend_artifact_charge(monster_data *monster, int16_t attack_index)
{
    if (monster->artifact_index == NONE || monster->carrying_object_index == NONE) return false;
    // An ordinary attack spends a charge only while the unit's type differs from its orig_type.
    if (attack_index != ARTIFACT_ATTACK_INDEX && monster->type == monster->orig_type) return false;
    object_data *carried = try_and_get_object_data(monster->carrying_object_index);
    const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
    if (!carried || !artifact) return false;
    // The object's state is the number of charges. A negative state is neither lowered nor equal
    // to 0 below, so such an artifact does not run out.
    if (carried->state > 0) {
        if (attack_index == ARTIFACT_ATTACK_INDEX
            || !(artifact->flags & _artifact_override_monster_doesnt_use_charges_flag)) {
            --carried->state;
            monster->display_dirty_flags |= _monster_items_dirty_flag;
        }
    }
    // Going from 1 to 0 uses up an artifact that carries the vanishing flag; without that flag it
    // stays in hand, empty.
    return carried->state == 0 && (artifact->flags & _artifact_vanishes_after_last_charge_flag);
}

// Adds to the timer instead of setting it, so time still left on it is kept. It is called when the
// aim starts and again once the attack has been carried out.
void add_recovery_time(int16_t monster_index, const monster_attack_definition *attack)
{
    if (gameplay_version_above(GAMEPLAY_VERSION_151)
        && (attack->extra_flags & _monster_attack_does_not_require_recovery_time_extra_flag)) {
        return;
    }
    int32_t experience = get_relevant_experience(monster_index);
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    int32_t random_part;
    if (definition && definition->use_attack_frequency) {
        // Gives 0 to spread - 1, so a spread of 30 adds at most 29. With no spread, no random
        // number is drawn, which affects the numbers later callers get.
        int32_t spread = definition->attack_frequency_delta - definition->attack_frequency_lower_bound;
        random_part = spread > 0 ? mul(spread, vesk_random() & 0xFFFF) >> 16 : 0;
    } else {
        // 0..5: one of DELAY_BETWEEN_ATTACKS_DELTA steps.
        random_part = (mul(vesk_random() & 0xFFFF, 3) >> 15) & 7;
    }
    // Experience shortens the wait. A recovery of 60, a random part of 3 and 5 experience at 4
    // each add 60 + 3 - 20 = 43.
    monster->attack_timer = int16_t(monster->attack_timer + attack->recovery_time + random_part
        - mul(experience, attack->recovery_time_experience_delta));
}

} // namespace

// Carries an attack through its three states. Aiming finds a solution, checks the line of fire and
// starts the aiming action. Executing fires with the values stored then, and aborting lets the
// projectile go scattered and without a target. True means that the aim was started or the attack
// carried out; a miss counts as carried out.
bool handle_monster_attack(int16_t monster_index, int16_t attack_index, int16_t state)
{
    // 1.
    if (attack_index == NONE) return false;
    monster_data *monster = get_monster_data(monster_index);
    object_data *object = try_and_get_object_data(monster->object_index);
    if (!object) return false;
    const monster_attack_definition *attack = get_monster_attack_definition(monster_index, attack_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    // 2.
    bool self_aimed = monster->target_monster_index == monster_index
        || (attack->flags & _monster_attack_is_reflexive_flag);
    // 3.
    if (monster->extra_flags & _monster_is_invisible_extra_flag) {
        // Attacking gives an invisible unit away. This happens before the checks, so even an
        // attempt that is given up reveals it.
        object->flags &= ~(
            _object_has_no_shadow_flag | _object_is_rendered_transparently_flag | _object_is_not_rendered_flag);
        monster->extra_flags &= ~(_monster_is_invisible_extra_flag | _monster_does_not_autotarget_extra_flag
            | _monster_cannot_be_autotargeted_extra_flag);
    }
    // 4.
    if (state == _monster_attack_abort && (monster->flags & _monster_has_attacked_flag)) return false;
    // 5. The carried object's type is written into the attack record itself, which every unit of the kind shares:
    // later readers of the attack see it, and recorded films depend on that.
    if ((attack->flags & _monster_attack_uses_carried_projectile_flag) && monster->carrying_object_index != NONE) {
        if (const object_data *carried_object = try_and_get_object_data(monster->carrying_object_index)) {
            VESK_CHECK(_assertion_plain, carried_object->owner == _object_is_dormant_projectile,
                "carried_object->owner==_object_is_dormant_projectile", nullptr);
            VESK_CHECK(_assertion_plain, carried_object->flags & _object_is_invisible_flag,
                "OBJECT_IS_INVISIBLE(carried_object)", nullptr);
            // The default attack definition is left unwritten, since it stands in for attacks
            // other than this unit's own.
            if (attack != get_default_monster_attack_definition()) {
                const_cast<monster_attack_definition *>(attack)->projectile_type = carried_object->owner_index;
            }
        }
    }
    const projectile_definition *projectile = get_projectile_definition(attack->projectile_type);
    // Without a projectile or with itself as the target, a unit needs no targeting solution, so
    // the result starts out true.
    bool aimed = projectile && !self_aimed;
    bool result = !aimed;
    if (!aimed) monster->flags &= ~_monster_attack_was_aborted_flag;
    constexpr uint32_t has_target = _monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag;
    bool targeted = monster->flags & has_target;

    // 6.
    int16_t sequence;
    bool gave_up = false;
    if (state != _monster_attack_aim) {
        get_monster_attack_sequence_index(attack, 0);
        // The launch point is then read from the sequence the object is playing now, not from a
        // newly chosen one.
        sequence = object->shape_sequence_index;
    } else if (aimed && !targeted) {
        // Aiming needs something to aim at. The sequence is not used after this.
        gave_up = true;
        sequence = 0;
    } else {
        sequence = get_monster_attack_sequence_index(attack, 0);
        // Rolled once, at the aim, and kept for the execution. A lower bound of 100 with a delta
        // of 20 gives 100 to 119.
        monster->projectile_initial_velocity = attack->initial_velocity_lower_bound;
        if (attack->initial_velocity_delta >= 1) {
            monster->projectile_initial_velocity = short_world_distance(monster->projectile_initial_velocity
                + (mul(attack->initial_velocity_delta, vesk_random() & 0xFFFF) >> 16));
        }
    }

    attack_aim aim = {};
    bool lightning = projectile && (projectile->flags & _projectile_is_lightning_flag);
    if (!gave_up && aimed && state != _monster_attack_abort && targeted) {
        // 7.1
        bool leads = (attack->flags & _monster_attack_leads_target_flag);
        if (leads && (monster->flags & _monster_has_valid_target_index_flag)) {
            const monster_data *target = try_and_get_monster_data(monster->target_monster_index);
            // A target that did not really move is aimed at where it stands.
            leads = target && (target->extra_flags & _monster_actually_moved_extra_flag);
        }
        // The lead comes from the flight time stored by an earlier aim, because this shot's own
        // time is only known after the solution below.
        get_monster_target_location(monster_index, &aim.target,
            (attack->flags & _monster_attack_aimed_at_targets_feet_flag) ? _object_point : _object_center_point,
            leads ? monster->estimated_projectile_flight_time : 0);
        // 7.2
        if (gameplay_version_above(GAMEPLAY_VERSION_150) && lightning
            && (monster->flags & _monster_has_valid_target_index_flag)) {
            // A bolt whose attack was interrupted strikes where the target stood at the aim, not
            // where it is now. A zero coordinate means that no place is remembered.
            if (state == _monster_attack_aim) {
                monster->last_target_location = {aim.target.x, aim.target.y};
            } else if ((monster->flags & _monster_attack_was_aborted_flag) && monster->last_target_location.x != 0
                && monster->last_target_location.y != 0) {
                aim.target.x = monster->last_target_location.x;
                aim.target.y = monster->last_target_location.y;
            }
        }
        // 7.3
        const world_point3d &here = object->location.position;
        aim.yaw = monster->desired_yaw;
        // A target exactly above or below the unit gives no direction to compute, so the unit
        // keeps the heading it had.
        if (!(gameplay_version_above(GAMEPLAY_VERSION_171_BETA) && here.x == aim.target.x && here.y == aim.target.y)) {
            aim.yaw = angle(arctangent(aim.target.x - here.x, aim.target.y - here.y));
        }
        get_object_key_point(monster->object_index, sequence, NONE, aim.yaw, &aim.launch);
        // The first yaw runs from the unit's position and is needed to find the launch point. The
        // launch point may lie off that line, so the shot itself is turned again to run from there
        // to the target.
        if (state == _monster_attack_execute) {
            aim.yaw = angle(arctangent(aim.target.x - aim.launch.x, aim.target.y - aim.launch.y));
        }
        // 7.4, 7.5
        if (solve_attack(monster_index, attack, projectile, &aim)) {
            result = true;
        } else {
            // Left on the unit as a mark that this attempt found no solution, even if the attack
            // goes ahead without one.
            monster->flags |= _monster_did_not_get_targeting_solution_flag;
            result = (attack->flags & _monster_attack_does_not_require_solution_flag)
                && !(monster->flags & _monster_should_close_on_target_flag);
            // Only an aim is given up. An execution without a solution simply fires nothing, as
            // the result is false.
            if (!result && state == _monster_attack_aim) gave_up = true;
        }
        // 7.6
        if (state == _monster_attack_execute && (monster->flags & _monster_attack_was_aborted_flag)) {
            // An interrupted attack leaves along the pitch stored at the aim and the way the unit
            // is facing, not along the new solution.
            aim.pitch = monster->estimated_projectile_pitch;
            aim.yaw = monster->desired_yaw;
        }
    } else if (!gave_up) {
        // 8. Straight ahead, as far as the attack reaches.
        if (gameplay_version_above(GAMEPLAY_VERSION_130)) monster->flags |= _monster_has_final_desired_yaw_flag;
        // Reached by attacks without an aim, by aborted ones and by executions whose target is
        // gone. For the last the result is still false, so nothing is fired.
        aim.yaw = monster->desired_yaw;
        get_object_key_point(monster->object_index, sequence, NONE, aim.yaw, &aim.launch);
        world_point2d ahead = {aim.launch.x, aim.launch.y};
        translate_point2d(&ahead, attack->maximum_range, aim.yaw);
        // Off the mesh there is no land height to ask for, so the launch height is used.
        aim.target = {ahead.x, ahead.y,
            world_point_inside_mesh(ahead.x, ahead.y) ? world_distance(get_mesh_height(&ahead, _true_height))
                                                      : aim.launch.z};
        aim.pitch = 0;
        aim.flight_time = 0;
        // An interrupted attack leaves anyway.
        if (state == _monster_attack_abort) result = true;
    }

    bool fired = false;
    if (state == _monster_attack_aim && !gave_up && result) {
        // 9.
        bool melee = projectile && (projectile->flags & _projectile_is_melee_attack_flag);
        // Melee and unaimed attacks have no line of fire to check. On failure the unit may already
        // have been sent sidestepping.
        if (aimed && !melee && !line_of_fire_is_clear(monster_index, attack, projectile, &aim)) {
            gave_up = true;
            result = false;
        } else {
            monster = get_monster_data(monster_index);
            // Opens a new attack. The has-attacked flag is set again when the shot is made, and
            // until the next aim it keeps an abort or a second execution from firing once more.
            monster->flags &= ~(_monster_has_attacked_flag | _monster_attack_was_aborted_flag);
            // A unit that attacks itself does not turn.
            monster->desired_yaw = self_aimed ? object->location.yaw : aim.yaw;
            // Read back by the next aim, to lead its target, and the pitch by an interrupted
            // execution.
            monster->estimated_projectile_flight_time = aim.flight_time;
            monster->estimated_projectile_pitch = aim.pitch;
            set_monster_action(monster_index, _monster_action_aiming_attack, attack_index);
            add_recovery_time(monster_index, attack);
        }
    } else if (state != _monster_attack_aim && result) {
        // 10.1
        monster->last_target_location = {0, 0};
        // The projectile and everything the attack costs belong to this block, so a unit that has
        // already attacked pays nothing twice.
        if (!(monster->flags & _monster_has_attacked_flag)) {
            bool was_aborted = monster->flags & _monster_attack_was_aborted_flag;
            int16_t projectile_index = NONE;
            // 10.2
            bool missed = (vesk_random() & 0xFFFF) < attack->miss_fraction;
            // The miss fraction is in 65536ths: 16384 misses one time in four. A miss makes no
            // projectile, but the charge, ammunition and mana below are spent all the same.
            if (!missed) {
                // 10.3
                monster->flags |= _monster_has_attacked_flag;
                monster->extra_flags &= ~_monster_chain_lightning_prevention_extra_flag;
                new_projectile_data request = {};
                request.type = attack->projectile_type;
                request.flags = _projectile_has_valid_target_location_flag;
                request.damage_scale = SHORT_FIXED_ONE;
                request.owner_monster_index = monster_index;
                request.owner_projectile_index = NONE;
                // A thrown object is itself the owner object, so the projectile is tied to it
                // rather than to the unit.
                request.owner_object_index = (attack->flags & _monster_attack_uses_carried_projectile_flag)
                        && monster->carrying_object_index != NONE
                    ? monster->carrying_object_index
                    : monster->object_index;
                request.target_monster_index = NONE;
                bool melee = projectile && (projectile->flags & _projectile_is_melee_attack_flag);
                bool at_location = monster->flags & _monster_has_valid_target_location_flag;
                // An aborted or interrupted shot names no target unit and carries only the target
                // location.
                if (state != _monster_attack_abort && !was_aborted) {
                    if (self_aimed) {
                        request.target_monster_index = monster_index;
                    } else if ((monster->flags & _monster_has_valid_target_index_flag) && !at_location) {
                        request.target_monster_index = monster->target_monster_index;
                    } else if (melee && !at_location
                        && (monster->extra_flags & _monster_has_deferred_movement_command_extra_flag)) {
                        request.target_monster_index = monster->target_monster_index;
                    }
                }
                request.target_location = aim.target;
                // 10.4
                int32_t speed = monster->projectile_initial_velocity;
                int32_t pitch = aim.pitch, yaw = aim.yaw;
                // Aborted shots scatter. An execution after an interruption scatters too above
                // GAMEPLAY_VERSION_150, but above GAMEPLAY_VERSION_170 only if the attack has a
                // projectile.
                bool scatters = state == _monster_attack_abort;
                if (!scatters && was_aborted && gameplay_version_above(GAMEPLAY_VERSION_150)) {
                    scatters = projectile || !gameplay_version_above(GAMEPLAY_VERSION_170);
                }
                if (scatters) {
                    // Between half and just under full speed: 100 becomes 50 to 99. The test for
                    // more than 1 keeps the divisor of the remainder from being zero.
                    if (speed > 1) speed = speed / 2 + (vesk_random() & 0xFFFF) % (speed / 2);
                    // Each angle turns by -4095 to 4096, drawn separately.
                    pitch += ABORTED_ATTACK_SCATTER - (vesk_random() & 8191);
                    yaw += ABORTED_ATTACK_SCATTER - (vesk_random() & 8191);
                    // An interrupted ammunition attack lets go of the unit's ammunition projectile
                    // instead of the attack's own.
                    if ((attack->flags & _monster_attack_uses_ammunition_flag) && definition
                        && definition->ammunition_projectile_type != NONE) {
                        request.type = definition->ammunition_projectile_type;
                    }
                }
                request.location.position = aim.launch;
                request.location.yaw = angle(yaw);
                request.location.pitch = angle(pitch);
                // 10.5
                world_vector3d &velocity = request.location.velocity;
                build_world_vector3d(&velocity, speed, angle(yaw), angle(pitch));
                if (attack->initial_velocity_error) {
                    // Experience narrows the error: 10 less 2 for each of 3 experience leaves 4.
                    // The spread is then 9, and each axis moves by -4 to 4 on its own draw. At 0
                    // or below, no random numbers are drawn.
                    int32_t error = attack->initial_velocity_error
                        - mul(attack->velocity_improvement_with_experience, get_relevant_experience(monster_index));
                    if (error > 0) {
                        int32_t spread = 2 * error + 1;
                        velocity.i = int16_t(velocity.i + (mul(vesk_random() & 0xFFFF, spread) >> 16) - error);
                        velocity.j = int16_t(velocity.j + (mul(vesk_random() & 0xFFFF, spread) >> 16) - error);
                        velocity.k = int16_t(velocity.k + (mul(vesk_random() & 0xFFFF, spread) >> 16) - error);
                    }
                }
                // 10.6
                if (request.type != NONE) projectile_index = new_projectile(&request);
                // If no projectile was made, the carried object stays in hand and a deferred
                // movement order is not taken up, but the attack still counts as made and is paid
                // for.
                fired = projectile_index != NONE;
                monster = get_monster_data(monster_index);
            }
            // 10.7
            bool used_up = spend_artifact_charge(monster, attack_index);
            // 10.8
            if (((attack->flags & _monster_attack_uses_carried_projectile_flag) || used_up) && fired
                && monster->carrying_object_index != NONE) {
                // The object leaves the hand when the attack throws it or when its last charge
                // went with this shot.
                throw_carried_object(monster_index, projectile_index);
                monster = get_monster_data(monster_index);
            }
            // 10.9
            if (attack->flags & _monster_attack_uses_ammunition_flag) {
                // A repetitions value of 0 or more marks an attack that uses up one round. A
                // negative one reloads: at -5 an empty unit gets 5 rounds. Above
                // GAMEPLAY_VERSION_130 an aborted attack does not reload.
                if (attack->repetitions >= 0) {
                    --monster->ammunition_count;
                } else if (monster->ammunition_count == 0
                    && !(state == _monster_attack_abort && gameplay_version_above(GAMEPLAY_VERSION_130))) {
                    monster->ammunition_count = int8_t(-attack->repetitions);
                }
                monster->display_dirty_flags |= _monster_ammunition_dirty_flag;
            }
            // 10.10
            if (attack->mana_cost > 0) {
                // Mana does not fall below zero here; nothing in this function checks beforehand
                // that the unit can afford the cost.
                monster->mana = short_fixed(std::max(0, monster->mana - attack->mana_cost));
            } else if (attack->mana_cost < 0) {
                // A negative cost gives mana back: -50 adds 50, up to the maximum of the unit's
                // definition.
                int32_t maximum = definition ? definition->maximum_mana : 0;
                monster->mana = short_fixed(std::min(maximum, monster->mana - attack->mana_cost));
            }
        }
        // 10.11
        monster->extra_flags &= ~(
            _monster_ignores_model_collisions_extra_flag | _monster_will_use_old_collision_detection_extra_flag);
        // A target location serves for one attack. The general target flag stays only while there
        // is still a target unit.
        monster->flags &= ~_monster_has_valid_target_location_flag;
        if (!(monster->flags & _monster_has_valid_target_index_flag)) monster->flags &= ~_monster_has_valid_target_flag;
        // 10.12 The deferred movement order takes over once the shot is away.
        if (fired && gameplay_version_above(GAMEPLAY_VERSION_130)
            && (monster->extra_flags & _monster_has_deferred_movement_command_extra_flag)) {
            // The old target has to go first, or the unit would still have a target to attack
            // alongside its new order.
            monster->target_monster_index = NONE;
            monster->flags &= ~(_monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag);
            if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA)) monster->flags &= ~_monster_has_valid_target_flag;
            monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
            // These flags start the waiting movement: a new path is needed, the unit answers a
            // command and its final heading counts.
            monster->flags |= _monster_needs_new_path_flag | _monster_responding_to_command_flag
                | _monster_has_final_desired_yaw_flag;
        }
        // 11.
        if (try_and_get_monster_data(monster_index)) add_recovery_time(monster_index, attack);
    }
    // The shot may have removed the unit, so it is looked up again and only the result is returned
    // if it is gone.
    monster = try_and_get_monster_data(monster_index);
    if (!monster) return result;

    // 12.
    if (state == _monster_attack_aim && gave_up) {
        // With this attempt over, the waiting target becomes the one for the next.
        take_deferred_target(monster);
        return false;
    }
    // 13.
    if (result && (monster->flags & _monster_has_valid_target_index_flag)) {
        const monster_data *target = try_and_get_monster_data(monster->target_monster_index);
        // From 1300 itself, not 1301.
        bool spares = gameplay_version_above(GAMEPLAY_VERSION_130 - 1)
            && (attack->flags & _monster_attack_is_special_ability_flag)
            && (attack->extra_flags & _monster_attack_can_be_used_against_friendlies_extra_flag);
        // Attacking an allied unit of another team calls ally_with_team with false, and this is
        // reached as early as a successful aim. Special abilities meant for friendlies are left
        // out.
        if (target && target->owner_team_index != monster->owner_team_index && monsters_are_allied(monster, target)
            && !spares) {
            ally_with_team(target->owner_team_index, monster->owner_team_index, false);
        }
    }
    // 14.
    if (fired && gameplay_version_above(GAMEPLAY_VERSION_130)) {
        // While the same attack is to be repeated, the waiting target goes on waiting, so a series
        // of shots is not broken off halfway.
        bool repeats = validate_monster_attack_use(monster_index, attack_index)
            && !(monster->flags & _monster_attack_was_aborted_flag) && monster->repeated_obstruction_count > 1;
        if (!repeats) take_deferred_target(monster);
    }
    return result;
}

} // namespace vesk
