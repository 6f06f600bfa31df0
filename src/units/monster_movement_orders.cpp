// monster_movement_orders.cpp: movement and rotation orders: where each unit of an order goes at each waypoint,
// which unit takes which place of a formation, and the preview of an order's destinations.
//
// Every machine computes the same places from the same order: integer arithmetic only, units taken in the order
// the command lists them, and the places sorted by qsort_private, whose order of equal keys is fixed.

#include "units/monster_movement_orders.h"

#include <cstring>

#include "foundation/errors.h"
#include "units/formations.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Turns movement and rotation commands into waypoint lists on the units. For a movement,
// plan_movement fixes the points and the overall facing, and build_destinations lays out one row
// of places per point. A slot table then says which unit owns which column of those rows, and
// set_monster_waypoints hands each unit its column. Slots come from the formation fields in
// monster_data, which the last rebuild left there, so a repeated order can keep its places. The
// preview stops before slots are assigned. A rotation skips the plan and turns each unit's own
// goal about the pivot.
constexpr int32_t MAXIMUM_SLOTS = MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND;

// The facings of the last row computed; each formation build overwrites them.
angle movement_facings[MAXIMUM_SLOTS];

// The bit argument is a bit number, not a mask: with flags 5, bit 2 tests 5 & 4 and is set, while
// bit 1 is clear.
bool flag_set(int16_t flags, int16_t bit)
{
    return (flags & (1 << bit)) != 0;
}

world_point2d monster_position(int16_t monster_index)
{
    const object_data *object = get_object_data(get_monster_data(monster_index)->object_index);
    return {object->location.position.x, object->location.position.y};
}

angle facing_between(const world_point2d &from, const world_point2d &to)
{
    return angle(arctangent(to.x - from.x, to.y - from.y));
}

int64_t squared_distance(const world_point2d &p0, const world_point2d &p1)
{
    // Widened before subtracting, so the squares cannot overflow: a difference of 50000 squares to
    // 2500000000, already too large for 32 bits. No root is taken, as the results serve only for
    // comparison.
    int64_t dx = int64_t(p1.x) - p0.x, dy = int64_t(p1.y) - p0.y;
    return dx * dx + dy * dy;
}

// Appends a point to a list of at most four; a full list has its last point replaced.
void append_point(world_point2d *points, int16_t *count, const world_point2d &point)
{
    if (*count < MAXIMUM_WAYPOINTS_PER_MONSTER) {
        points[(*count)++] = point;
    } else {
        points[MAXIMUM_WAYPOINTS_PER_MONSTER - 1] = point;
    }
}

// The computed list of an order and its overall facing: steps 2 to 4 of the order.
struct movement_plan {
    // The units' centre: offsets of a loose group, distances of formation places and the default
    // facing are all measured from it.
    world_point2d center;
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER]; // what every unit receives
    int16_t waypoint_count;
    world_point2d points[MAXIMUM_WAYPOINTS_PER_MONSTER]; // what the places are computed for
    int16_t point_count;
    // Given to every unit outside a formation, and to the last row of a formation that does not
    // loop.
    angle facing;
};

// centre_twice: the executor takes the centre point into the computed list a second time (so one or two waypoints
// end with it twice); the preview only once.
movement_plan plan_movement(const command_movement_data *command, const int16_t *monster_indexes, int16_t monster_count,
    const world_point2d *waypoints, int16_t waypoint_count, bool centre_twice)
{
    movement_plan plan = {};
    // Clamped before the copy, since both the source count and the fixed array below depend on it.
    if (waypoint_count < 0) waypoint_count = 0;
    if (waypoint_count > MAXIMUM_WAYPOINTS_PER_MONSTER) waypoint_count = MAXIMUM_WAYPOINTS_PER_MONSTER;
    for (int16_t i = 0; i < waypoint_count; ++i) plan.waypoints[i] = waypoints[i];
    plan.waypoint_count = waypoint_count;
    get_centerpoint_of_monster_indexes(monster_count, monster_indexes, &plan.center);
    bool centre_flag = flag_set(command->flags, _command_movement_last_waypoint_is_centerpoint_bit);
    // With A, B, C, D already given, the centre replaces D; with fewer it goes on the end.
    if (centre_flag) append_point(plan.waypoints, &plan.waypoint_count, plan.center);

    // From here the two lists may differ, but points never holds fewer entries than waypoints, so
    // every waypoint has a computed row. Two waypoints A, B with the centre flag give the executor
    // waypoints A, B, centre and points A, B, centre, centre.
    memcpy(plan.points, plan.waypoints, sizeof(plan.points));
    plan.point_count = plan.waypoint_count;
    if (plan.waypoint_count == 0 && gameplay_version_above(GAMEPLAY_VERSION_172_BETA)) {
        // One row is computed at the centre so that formation places can be assigned, while
        // waypoint_count stays 0: the units receive a facing and no waypoints.
        plan.points[0] = plan.center;
        plan.point_count = 1;
    } else if (centre_flag && centre_twice) {
        append_point(plan.points, &plan.point_count, plan.center);
    }

    if (flag_set(command->flags, _command_movement_final_facing_bit)) {
        plan.facing = command->final_facing;
    } else {
        // With nothing computed the last point is taken as (-1, -1), as the empty order always faced.
        world_point2d last = plan.point_count > 0 ? plan.points[plan.point_count - 1] : world_point2d{-1, -1};
        plan.facing = facing_between(plan.center, last);
    }
    return plan;
}

// Step 5: one row of places per computed point, clamped onto the map.
void build_destinations(const command_movement_data *command, int16_t player_index, const int16_t *monster_indexes,
    int16_t monster_count, const movement_plan &plan, movement_destinations destinations, angle *facings)
{
    bool formation = flag_set(command->flags, _command_movement_formation_bit);
    bool loop = flag_set(command->flags, _command_movement_loop_bit);
    int16_t m = plan.point_count;
    // Filled first so that a loose group, or an order with no points, still has a facing for each
    // unit.
    for (int16_t j = 0; j < monster_count; ++j) facings[j] = plan.facing;
    // The largest coordinate still on the mesh: a width of 10 cells gives 10 * WORLD_ONE - 1.
    const int32_t maximum_x = mesh_globals.mesh_width * WORLD_ONE - 1;
    const int32_t maximum_y = mesh_globals.mesh_height * WORLD_ONE - 1;
    for (int16_t k = 0; k < m; ++k) {
        world_point2d *row = destinations[k];
        if (formation) {
            angle facing;
            // A lone point has no neighbour to take a direction from, so the overall facing
            // serves, loop or not.
            if (m == 1) {
                facing = plan.facing;
            } else if (loop) {
                facing = k == 0 ? facing_between(plan.points[0], plan.points[m - 1])
                                : facing_between(plan.points[k - 1], plan.points[k]);
            } else {
                // Each row looks toward the next point. With three points, row 0 faces point 1,
                // row 1 faces point 2 and row 2 takes the overall facing.
                facing = k < m - 1 ? facing_between(plan.points[k], plan.points[k + 1]) : plan.facing;
            }
            build_formation(player_index, command->formation_index, &plan.points[k], row, facings, facing,
                monster_count);
        } else {
            for (int16_t j = 0; j < monster_count; ++j) {
                world_point2d position = monster_position(monster_indexes[j]);
                // Moves the group as a whole, keeping each unit's offset from the centre: a unit
                // at (110, 50) with the centre at (100, 40) and the point at (300, 200) goes to
                // (310, 210).
                row[j] = {position.x + plan.points[k].x - plan.center.x, position.y + plan.points[k].y - plan.center.y};
            }
        }
        for (int16_t j = 0; j < monster_count; ++j) {
            // Each axis is clamped on its own after either kind of layout, so places beyond an
            // edge slide onto it and several units may end up sharing one.
            row[j].x = row[j].x < 0 ? 0 : row[j].x > maximum_x ? maximum_x : row[j].x;
            row[j].y = row[j].y < 0 ? 0 : row[j].y > maximum_y ? maximum_y : row[j].y;
        }
    }
}

// Whether the units already stand in this formation, facing much as its places now face.
bool formation_is_kept(const command_movement_data *command, const int16_t *monster_indexes, int16_t monster_count,
    const angle *facings)
{
    // Reads the first unit, so the caller must have ruled out an empty list.
    const int16_t identifier = get_monster_data(monster_indexes[0])->formation_identifier;
    int32_t turn = 0;
    for (int16_t j = 0; j < monster_count; ++j) {
        const monster_data *monster = get_monster_data(monster_indexes[j]);
        if (monster->formation_identifier != identifier) return false;
        if (gameplay_version_above(GAMEPLAY_VERSION_130) && monster->last_formation_index != command->formation_index) {
            return false;
        }
        // The caller uses this position as an index into its slot table. A unit that held place 4
        // of a larger group fails here when only three are ordered, and the places are rebuilt.
        if (monster->formation_position < 0 || monster->formation_position >= monster_count) return false;
        // Builds the average turn piece by piece. Each share is divided on its own and loses its
        // remainder: a difference of 7 among 4 units adds 1. The stored angle is matched by order
        // in the command's list, just as rebuild_formation_slots saved it.
        turn += angular_difference(monster->formation_angle, facings[j]) / monster_count;
        if (turn > ANGULAR_FORMATION_THRESHOLD) return false;
    }
    return true;
}

// Carries the place number along with its sort key, so the place is still known once the keys are
// reordered.
struct slot_key {
    int16_t slot;
    int64_t key;
};

// Largest key first.
int compare_monster_distances_to_destination(const void *a, const void *b)
{
    int64_t key_a = static_cast<const slot_key *>(a)->key, key_b = static_cast<const slot_key *>(b)->key;
    // Compared rather than subtracted, because a 64-bit difference may not fit the int result.
    return key_a < key_b ? 1 : key_a > key_b ? -1 : 0;
}

// Lines fill from the place nearest the centre outward, the other shapes from the farthest inward; each place
// takes the nearest unit left.
void rebuild_formation_slots(const command_movement_data *command, int16_t player_index, const int16_t *monster_indexes,
    int16_t monster_count, const world_point2d &center, const world_point2d *row, const angle *facings, int16_t *slots)
{
    bool line = formation_is_line(player_index, command->formation_index, monster_count);
    // One identifier is stamped on the whole group below; formation_is_kept later compares it to
    // tell whether the units still belong together.
    int16_t identifier = get_formation_identifier();
    slot_key keys[MAXIMUM_SLOTS];
    for (int16_t k = 0; k < monster_count; ++k) {
        int64_t distance = squared_distance(row[k], center);
        // Negating turns the largest-first sort into nearest-first: distances 4, 25, 9 become -4,
        // -25, -9 and sort as -4, -9, -25.
        keys[k] = {k, line ? -distance : distance};
    }
    qsort_private(keys, size_t(monster_count), sizeof(slot_key), compare_monster_distances_to_destination);

    bool placed[MAXIMUM_SLOTS] = {};
    world_point2d positions[MAXIMUM_SLOTS];
    for (int16_t j = 0; j < monster_count; ++j) positions[j] = monster_position(monster_indexes[j]);
    for (int16_t i = 0; i < monster_count; ++i) {
        int16_t slot = keys[i].slot;
        int16_t closest = NONE;
        int64_t closest_distance = 0;
        for (int16_t j = 0; j < monster_count; ++j) {
            if (placed[j]) continue;
            int64_t distance = squared_distance(positions[j], row[slot]);
            // The strict comparison leaves a tie with the unit listed earlier in the command,
            // which keeps the choice the same on every machine.
            if (closest == NONE || distance < closest_distance) {
                closest = j;
                closest_distance = distance;
            }
        }
        // There are as many places as units and each pass uses up one unit, so one is left for
        // every place; the check keeps NONE from being used as an index.
        if (!vassert_true(closest != NONE, "closest_monster_array_index!=NONE")) break;
        placed[closest] = true;
        slots[slot] = monster_indexes[closest];
        // Mirrors the slot table on the unit, so the next order can restore the same places
        // without sorting.
        get_monster_data(monster_indexes[closest])->formation_position = slot;
    }
    for (int16_t j = 0; j < monster_count; ++j) {
        monster_data *monster = get_monster_data(monster_indexes[j]);
        monster->formation_identifier = identifier;
        monster->formation_angle = facings[j];
        if (gameplay_version_above(GAMEPLAY_VERSION_130)) monster->last_formation_index = command->formation_index;
    }
}

} // namespace

void execute_movement_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "movement", _command_movement_flags,
            "!(command->flags&~_command_movement_flags)", &order)) {
        return;
    }
    const command_movement_data *movement = static_cast<const command_movement_data *>(order.decoded.record);
    const int16_t count = order.monster_count;
    const int16_t *units = order.monster_indexes;
    int16_t slots[MAXIMUM_SLOTS];
    // Marks places nobody has taken; the final loop skips them.
    for (int16_t &slot : slots) slot = NONE;

    movement_plan plan = plan_movement(movement, units, count, order.decoded.waypoints, order.decoded.waypoint_count,
        true);
    movement_destinations destinations;
    build_destinations(movement, command->player_index, units, count, plan, destinations, movement_facings);
    bool formation = flag_set(movement->flags, _command_movement_formation_bit);
    // Must come before formation_is_kept, which reads the first unit of the list.
    if (formation && count == 0) return;

    // An empty order of the old rules computed no places: each unit keeps its own slot and the overall facing.
    if (!formation || plan.point_count == 0) {
        for (int16_t j = 0; j < count; ++j) slots[j] = units[j];
    } else if (formation_is_kept(movement, units, count, movement_facings)) {
        for (int16_t j = 0; j < count; ++j) slots[get_monster_data(units[j])->formation_position] = units[j];
    } else {
        // Only the first row decides who takes which place. The unit keeps that column at every
        // later waypoint.
        rebuild_formation_slots(movement, command->player_index, units, count, plan.center, destinations[0],
            movement_facings, slots);
    }

    for (int16_t s = 0; s < count; ++s) {
        if (slots[s] == NONE) continue;
        world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER];
        // Reads down one column. Rows past waypoint_count, such as the second centre, are not sent
        // as waypoints; they only influence the facings.
        for (int16_t k = 0; k < plan.waypoint_count; ++k) waypoints[k] = destinations[k][s];
        set_monster_waypoints(slots[s], plan.waypoint_count, waypoints, uint16_t(movement->flags), movement_facings[s]);
    }
}

int16_t build_movement_command_destinations(const command_movement_data *command, int16_t player_index,
    const int16_t *monster_indexes, int16_t monster_count, const world_point2d *waypoints, int16_t waypoint_count,
    movement_destinations destinations, angle *facings)
{
    // Clamped here because this count comes straight from the caller, not from a decoded order.
    // The result is the number of rows filled, which can be 0.
    if (monster_count < 0) monster_count = 0;
    if (monster_count > MAXIMUM_SLOTS) monster_count = MAXIMUM_SLOTS;
    movement_plan plan = plan_movement(command, monster_indexes, monster_count, waypoints, waypoint_count, false);
    build_destinations(command, player_index, monster_indexes, monster_count, plan, destinations, facings);
    return plan.point_count;
}

void execute_rotation_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "rotation", _command_rotation_flags,
            "!(command->flags&~_command_rotation_flags)", &order)) {
        return;
    }
    const command_rotation_data *rotation = static_cast<const command_rotation_data *>(order.decoded.record);
    const world_point2d pivot = rotation->center;
    for (int16_t j = 0; j < order.monster_count; ++j) {
        int16_t monster_index = order.monster_indexes[j];
        monster_data *monster = get_monster_data(monster_index);
        world_point2d reference;
        angle facing;
        // A unit under way is turned from the waypoint it is heading for and its final yaw, not
        // from where it happens to be, so successive rotations add up. The index is checked
        // against both the count and the array size before use.
        if (monster->waypoint_count > 0 && monster->waypoint_index >= 0
            && monster->waypoint_index < monster->waypoint_count
            && monster->waypoint_index < MAXIMUM_WAYPOINTS_PER_MONSTER) {
            reference = monster->waypoints[monster->waypoint_index];
            facing = monster->final_desired_yaw;
        } else {
            const object_data *object = get_object_data(monster->object_index);
            reference = {object->location.position.x, object->location.position.y};
            facing = object->location.yaw;
        }
        angle new_facing = angle(facing + rotation->rotation_angle);
        // The identifier and place stay as they were, so a later movement order measures its turn
        // from this new facing.
        monster->formation_angle = new_facing;
        int64_t radius = distance2d(&pivot, &reference);
        int32_t bearing = arctangent(reference.x - pivot.x, reference.y - pivot.y) + rotation->rotation_angle;
        // The mask wraps the sum into one full turn, so a negative or oversized bearing still
        // gives a valid index: -1 becomes NUMBER_OF_ANGLES - 1. The shift then drops the low bits
        // to reach the coarser resolution of the trig tables.
        int32_t index = ((bearing + ANGLE_ONE / 2) & (NUMBER_OF_ANGLES - 1))
            >> (ANGULAR_BITS - SIGNIFICANT_ANGULAR_BITS);
        // Multiplies in 64 bits before dividing, which keeps the precision and avoids overflow: a
        // radius of 100 with a cosine of half TRIG_MAGNITUDE gives an offset of 50.
        world_point2d point = {pivot.x + int32_t(radius * cosine_table[index] / TRIG_MAGNITUDE),
            pivot.y + int32_t(radius * sine_table[index] / TRIG_MAGNITUDE)};
        set_monster_waypoints(monster_index, 1, &point, uint16_t(rotation->flags), new_facing);
    }
}

} // namespace vesk
