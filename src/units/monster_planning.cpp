// monster_planning.cpp: where a unit goes next: its path, its point of attack, interception and retreat.
//
// Replanning runs only on the tick after something asked for it (a command, the target scan, an obstruction or an
// arrival set _monster_needs_new_path_flag), and only for the unit's ten steps below: it picks the destination
// (an object to pick up, the target or a point ahead of it, the current waypoint, or nowhere), decides retreat,
// the new action and running, and asks the path finder once. A unit that already stands at its destination
// arrives in the same call: it picks up, holds for its attack, or moves on through its waypoints, whose next leg
// is planned on the next tick. Everything here is lockstep simulation: integer arithmetic only, the wrapping kind
// where the rules came from 32-bit machines (interception, retreat pushes).

#include "units/monster_planning.h"

#include <algorithm>
#include <climits>

#include "foundation/errors.h"
#include "game/game.h"
#include "graphics/shape_file.h"
#include "graphics/shapes.h"
#include "map_actions/map_actions.h"
#include "units/alliances.h"
#include "units/monster_actions.h"
#include "units/monster_attacks.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/path.h"
#include "world/projectile_definitions.h"

namespace vesk {

namespace {

// A unit closer than this to its path destination counts as arrived, unless its path is marked
// obstructed.
constexpr world_distance MINIMUM_DISTANCE_FROM_PATH_DESTINATION = 85;
// Checked again on arrival, because the path may end short of the object once obstacles have moved
// its destination.
constexpr world_distance MINIMUM_PICK_UP_DISTANCE = 256;
// Below this range a unit is flagged as close to its target, and the minimum range of some lobbed
// attacks is dropped.
constexpr world_distance PROXIMITY_TO_TARGET_DISTANCE = 2048;
// Tested on each axis separately, so the area where interception is tried is a square around the
// pursuer.
constexpr int32_t MAXIMUM_AIM_MONSTER_DISTANCE = 10240;
// The longest lead in ticks: a target is never aimed at farther ahead than 300 ticks of its halved
// or full velocity.
constexpr int32_t MAXIMUM_AIM_MONSTER_TIME = 300;
constexpr int32_t RETREAT_SCAN_RADIUS = 10;
constexpr int32_t RETREAT_HALF_ARC = 10922; // half of the retreating arc
constexpr int32_t MINIMUM_LOB_HEIGHT_DIFFERENCE = 768;
// Stands for "no enemy" and is compared like a real distance, so it has to stay larger than the
// charge ranges and activation distances it meets.
constexpr int32_t NO_ENEMY_DISTANCE = 512000;
constexpr int32_t CHARGE_RANGE_TERRAIN_COST_INDEX = 10;
// Two cells each way gives a block of 5 by 5 cells around the target, cut off at the edges of the
// mesh.
constexpr int32_t INTERCEPTION_CELL_RADIUS = 2;
// Three such cells are still accepted; the fourth makes the pursuer aim at the target itself.
constexpr int32_t MAXIMUM_IMPASSABLE_INTERCEPTION_CELLS = 3;
constexpr int32_t EASTWARD_INTERCEPTION_LIMIT = 7680; // up to 1720 a target farther east or north is aimed at
// A failed search moves the request's goal onto its start, so one repeat normally succeeds; the cap keeps a path
// finder that keeps failing from holding the tick.
constexpr int32_t MAXIMUM_PATH_REQUEST_REPEATS = 4;

// Replacements for the path finder and the pick-up test. A null entry means the built-in function
// is used.
struct monster_planning_globals {
    monster_path_finder_proc path_finder;
    monster_pick_up_test_proc pick_up_test;
};
monster_planning_globals planning_globals = {};

// Falls back to the default definition when the type has none, so callers use the result without a
// null test.
const monster_definition *definition_of(const monster_data *monster)
{
    const monster_definition *definition = get_monster_definition(monster->type);
    return definition ? definition : get_default_monster_definition();
}

world_point2d position2d(const object_data *object)
{
    return {object->location.position.x, object->location.position.y};
}

// The unit must have a live object, since its index is looked up without a test.
world_point2d monster_position(const monster_data *monster)
{
    return position2d(get_object_data(monster->object_index));
}

bool same_point(const world_point2d &a, const world_point2d &b)
{
    return a.x == b.x && a.y == b.y;
}

// The order of the arguments matters: swapping them turns the result by half a circle.
angle angle_towards(const world_point2d &from, const world_point2d &to)
{
    return angle(arctangent(to.x - from.x, to.y - from.y));
}

// The unit turns towards a point, but from 1710 on not towards the point it stands on.
void face_point(monster_data *monster, const world_point2d &position, const world_point2d &point)
{
    // Older rules go on to take the arctangent of a zero vector and store it, which changes
    // desired_yaw, so the version test has to stay for their games to play out the same.
    if (same_point(position, point) && gameplay_version_above(GAMEPLAY_VERSION_171_BETA)) return;
    monster->desired_yaw = angle_towards(position, point);
}

// Units without this sequence can't be given the turning action; callers then use the moving
// action or leave the yaw to take effect by itself.
bool has_turning_sequence(const monster_definition *definition)
{
    return definition->sequence_indexes[_monster_sequence_turning] != NONE;
}

// The target unit a unit aims at, null when it has none.
monster_data *target_unit_of(const monster_data *monster)
{
    // The index means something only while the flag is set, so the flag is tested first; a target
    // that is gone also gives null.
    if (!(monster->flags & _monster_has_valid_target_index_flag)) return nullptr;
    return try_and_get_monster_data(monster->target_monster_index);
}

// The request is passed on by pointer, so what the path finder changes in it is still there when
// the caller asks again with the same record.
int16_t find_path(int16_t monster_index, path_variables *variables)
{
    return planning_globals.path_finder ? planning_globals.path_finder(monster_index, variables)
                                        : new_path(monster_index, variables);
}

// Asked once when the walk to the object is planned and again on arrival, because the answer may
// have changed on the way.
uint32_t could_pick_up(int16_t monster_index, int16_t object_index, int16_t object_identifier)
{
    return planning_globals.pick_up_test ? planning_globals.pick_up_test(monster_index, object_index, object_identifier)
                                         : monster_could_pick_up_object(monster_index, object_index, object_identifier);
}

// The charge test of a unit walking or running: it wants to run at an enemy within its charge range; being hurt
// or thrown does not make it forget that it did.
void update_charge_wish(int16_t monster_index, monster_data *monster, const monster_definition *definition,
    int32_t mrange)
{
    // Units that can't charge keep whatever wish flag they have; nothing here clears it.
    if (!(definition->hack_flags & _monster_hack_unit_can_charge_flag)) return;
    // In any other permutation the wish is left as it was, neither set nor cleared.
    if (monster->action_permutation != _monster_action_permutation_walking
        && monster->action_permutation != _monster_action_permutation_running) {
        return;
    }
    if (monster_wants_to_charge(monster_index, mrange)) {
        monster->extra_flags |= _monster_wants_to_run_extra_flag;
    } else if (monster->action != _monster_action_taking_damage && monster->action != _monster_action_being_propelled) {
        monster->extra_flags &= ~_monster_wants_to_run_extra_flag;
    }
}

// The point ahead of a moving target where the pursuer meets it, in the wrapping 32-bit products the rule was cut
// with; false when the target is aimed at directly.
bool intercept_target(const monster_data *pursuer, const monster_definition *pursuer_definition,
    const monster_data *target, world_point2d *destination)
{
    const object_data *target_object = get_object_data(target->object_index);
    const world_point2d target_position = position2d(target_object);
    const world_point2d pursuer_position = monster_position(pursuer);

    // 1.
    int32_t i = target_object->location.velocity.i, j = target_object->location.velocity.j;
    // On every false return the destination is untouched, so the caller's value, the target's own
    // position, stands.
    if (i == 0 && j == 0) return false;
    // 2.
    int32_t dx = target_position.x - pursuer_position.x, dy = target_position.y - pursuer_position.y;
    if (std::abs(dx) >= MAXIMUM_AIM_MONSTER_DISTANCE || std::abs(dy) >= MAXIMUM_AIM_MONSTER_DISTANCE) return false;
    // The limit is one-sided: a target 9000 units to the east is aimed at directly, while one 9000
    // units to the west may still be intercepted.
    if (!gameplay_version_above(GAMEPLAY_VERSION_172)
        && (dx > EASTWARD_INTERCEPTION_LIMIT || dy > EASTWARD_INTERCEPTION_LIMIT)) {
        return false;
    }
    // 3.
    const uint16_t impassable = definition_of(target)->terrain_impassability_flags;
    const int32_t cx = target_position.x >> WORLD_FRACTIONAL_BITS, cy = target_position.y >> WORLD_FRACTIONAL_BITS;
    int32_t impassable_cells = 0;
    // Both ends are held inside the mesh, so near an edge fewer than 25 cells are looked at and
    // the limit of three is not scaled down.
    for (int32_t y = std::max(0, cy - INTERCEPTION_CELL_RADIUS);
         y <= std::min<int32_t>(mesh_globals.mesh_height - 1, cy + INTERCEPTION_CELL_RADIUS); ++y) {
        for (int32_t x = std::max(0, cx - INTERCEPTION_CELL_RADIUS);
             x <= std::min<int32_t>(mesh_globals.mesh_width - 1, cx + INTERCEPTION_CELL_RADIUS); ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            // One model anywhere in the block is enough to give up the interception.
            if (cell->model_index != NONE) return false;
            // A cell holds two terrain types, packed side by side in its flags, four bits each.
            const uint32_t terrain0 = (cell->flags >> TERRAIN_TYPE_BITS) & 15, terrain1 = cell->flags & 15;
            // A cell counts once, whether one or both of its terrain types are impassable.
            if ((impassable >> terrain0 & 1) || (impassable >> terrain1 & 1)) ++impassable_cells;
        }
    }
    if (impassable_cells > MAXIMUM_IMPASSABLE_INTERCEPTION_CELLS) return false;
    // 4.
    if (gameplay_version_above(GAMEPLAY_VERSION_160)
        || (gameplay_version_above(GAMEPLAY_VERSION_130)
            && (pursuer_definition->more_hack_flags & _monster_more_hack_chases_intelligently_flag))) {
        // Halves the velocity, rounding away from zero: 5 becomes 3 and -5 becomes -3. The halved
        // value is used both to solve for the time and to place the point, so the pursuer leads by
        // about half.
        i -= i / 2;
        j -= j / 2;
        if (i == 0 && j == 0) return false;
    }
    // 5.
    const uint32_t ui = uint32_t(i), uj = uint32_t(j), s = uint32_t(int32_t(pursuer->base_movement_speed));
    // Distances are taken in eighths to keep the squares small; the time found is therefore
    // multiplied by 8 in step 6.
    const uint32_t udx = uint32_t(dx >> 3), udy = uint32_t(dy >> 3);
    // The meeting time t solves |d + v*t| = s*t, with d the offset to the target, v its velocity
    // and s the pursuer's speed. Squared, that is a*t*t + b*t + c = 0 with a = v*v - s*s, b =
    // 2*v*d and c = d*d.
    const int32_t a = int32_t(ui * ui + uj * uj - s * s);
    const int32_t b = int32_t(2u * ui * udx + 2u * uj * udy);
    const int32_t disc = int32_t(uint32_t(b) * uint32_t(b) - 4u * uint32_t(a) * (udx * udx + udy * udy));
    // A negative discriminant means no meeting time, and a is zero at equal speeds, which would
    // divide by zero below.
    if (disc < 0 || a == 0) return false;
    // Example with i = 10, j = 0, speed 20, dx = 800: udx is 100, a = -300, b = 2000, disc =
    // 16000000 and r = 4000. Then t1 = 2000 / -600 = -3 and t2 = -6000 / -600 = 10, so t is 10 and
    // the lead is 80 ticks. The target moves 800 units while the pursuer covers 1600.
    const int32_t r = int32_t(isqrt(uint32_t(disc)));
    const int32_t two_a = int32_t(2u * uint32_t(a));
    const int32_t t1 = int32_t(uint32_t(r) - uint32_t(b)) / two_a;
    const int32_t t2 = int32_t(0u - uint32_t(b) - uint32_t(r)) / two_a;
    int32_t t;
    // Takes the smaller root that is not negative. If both are negative, t2 is passed on and the
    // test below rejects it.
    if (t1 < 0) {
        t = t2;
    } else {
        t = (t2 >= 0 && t2 < t1) ? t2 : t1;
    }
    // Zero is refused too: the division truncates, so a meeting less than one step away is aimed
    // at directly.
    if (t <= 0) return false;
    // 6.
    const int32_t n = std::min(int32_t(8u * uint32_t(t)), MAXIMUM_AIM_MONSTER_TIME);
    // Held inside the mesh, so a target running towards the edge doesn't give a destination beyond
    // it.
    destination->x = std::clamp(int32_t(uint32_t(target_position.x) + uint32_t(n) * ui), 0,
        mesh_globals.mesh_width * WORLD_ONE - 1);
    destination->y = std::clamp(int32_t(uint32_t(target_position.y) + uint32_t(n) * uj), 0,
        mesh_globals.mesh_height * WORLD_ONE - 1);
    return true;
}

// The vector from one point to another scaled to a length, each component truncated as the 32-bit shifts gave it.
void add_push(world_point2d *push, int32_t dx, int32_t dy, int32_t shift)
{
    // A shift of 10 gives a push about 1024 long and a shift of 8 one about 256 long, whatever the
    // distance. For dx = 300 and dy = 400, with a length of 500, a shift of 10 adds 614 and 819.
    const world_point2d origin = {0, 0}, delta = {dx, dy};
    const int32_t length = distance2d(&origin, &delta);
    // Two points at the same place give no direction, and the divisions below would fail.
    if (length == 0) return;
    push->x += int32_t(uint32_t(dx) << shift) / length;
    push->y += int32_t(uint32_t(dy) << shift) / length;
}

// Steps 9: the unit stands at its destination.
void monster_arrived(int16_t monster_index, monster_data *monster, const monster_definition *definition)
{
    // 9.1
    monster->flags &= ~_monster_is_evading_obstacle_to_attack_flag;

    // 9.2
    if (monster->flags & _monster_wants_to_pick_up_object_flag) {
        // Cleared before anything is tested, so the pick-up is tried once and a failure doesn't
        // send the unit back to the object.
        monster->flags &= ~_monster_wants_to_pick_up_object_flag;
        const object_data *object = try_and_get_object_data(monster->pick_up_object_index);
        if (object && could_pick_up(monster_index, monster->pick_up_object_index, monster->pick_up_object_identifier)
            && !(object->flags & _object_is_flag_flag)) {
            const world_point2d position = monster_position(monster), object_position = position2d(object);
            // Reaching the end of the path is not enough, as the path may have been moved away
            // from the object or not found at all.
            if (distance2d(&position, &object_position) <= MINIMUM_PICK_UP_DISTANCE) {
                set_monster_action(monster_index, _monster_action_picking_up, 0);
                return;
            }
        }
        // The object is gone, refused, a flag or too far away. The unit falls back to its default
        // action, and its waypoints are not advanced here.
        set_most_appropriate_monster_action(monster_index);
        return;
    }

    // 9.3
    monster->extra_flags &= ~(
        _monster_ignores_model_collisions_extra_flag | _monster_will_use_old_collision_detection_extra_flag);
    // A targeted place on the ground is used up by reaching it, unlike a target unit, which is
    // kept just below.
    monster->flags &= ~_monster_has_valid_target_location_flag;
    if (monster->flags & _monster_has_valid_target_index_flag) {
        // With a target unit the waypoints are left where they are; the valid target flag sends
        // the next planning through the attack branch.
        set_monster_action(monster_index, _monster_action_holding_for_attack, 0);
        monster->flags |= _monster_has_valid_target_flag;
        monster->flags &= ~_monster_has_obstructed_path_flag;
        return;
    }
    monster->flags &= ~_monster_has_valid_target_flag;
    // Looping needs two waypoints: with one, turning back would set the index to count - 2 = -1,
    // and the way forward would start at index 1.
    if (monster->waypoint_count <= 1) {
        monster->flags &= ~(_monster_has_looped_waypoints_flag | _monster_looping_back_through_waypoints_flag);
    }

    bool next_leg = true;
    if (monster->flags & _monster_looping_back_through_waypoints_flag) {
        vassert(monster->flags & _monster_has_back_and_forth_looped_waypoints_flag,
            "monster->flags&_monster_has_back_and_forth_looped_waypoints_flag");
        // The unit stands at waypoint 0 when the index drops below zero, so the next leg goes to
        // waypoint 1. With three waypoints the order is 0, 1, 2, 1, 0, 1, 2.
        if (--monster->waypoint_index < 0) {
            monster->flags &= ~_monster_looping_back_through_waypoints_flag;
            monster->waypoint_index = 1;
        }
    } else if (++monster->waypoint_index >= monster->waypoint_count) {
        if (!(monster->flags & _monster_has_looped_waypoints_flag)) {
            next_leg = false;
        } else if (monster->flags & _monster_has_back_and_forth_looped_waypoints_flag) {
            monster->flags |= _monster_looping_back_through_waypoints_flag;
            // The unit stands at the last waypoint, so the way back starts at the one before it.
            monster->waypoint_index = int8_t(monster->waypoint_count - 2);
        } else {
            monster->waypoint_index = 0;
        }
    }
    if (next_leg) {
        // Survives this call because plan_monster_path clears the flag in step 7, before it can
        // arrive here. Clearing it later would stop the unit at its first waypoint.
        monster->flags |= _monster_needs_new_path_flag;
        monster->flags &= ~_monster_has_obstructed_path_flag;
        return;
    }

    // The end of unlooped waypoints.
    monster->waypoint_count = 0;
    // The map action that gave the order is told of its success when the last waypoint is reached;
    // looped orders don't get here.
    if ((monster->flags & _monster_responding_to_command_flag) && monster->internal_command_identifier != NONE) {
        set_map_action_success(action_identifier_to_action_index(monster->internal_command_identifier));
    }
    if (monster->flags & _monster_has_final_desired_yaw_flag) {
        monster->desired_yaw = monster->final_desired_yaw;
        // Without a turning sequence the yaw is set and the current action is left alone.
        if (has_turning_sequence(definition)) set_monster_action(monster_index, _monster_action_turning, 0);
    } else {
        set_most_appropriate_monster_action(monster_index);
    }
    // Cleared last, because the tests above still read both flags.
    monster->flags &= ~(_monster_responding_to_command_flag | _monster_has_final_desired_yaw_flag);
}

} // namespace

// Each branch settles two things, a destination and a new action, in the order pick-up, target,
// waypoints, final facing. Moving leads to a path request and perhaps an arrival in step 8; other
// actions are set in step 10; none leaves the action as it is.
void plan_monster_path(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    const object_data *object = get_object_data(monster->object_index);
    const world_point2d position = position2d(object);

    // 1.
    world_point2d destination = position;
    // Measured once, before step 3.7 may drop the target, so both charge tests and the class rules
    // of step 3.6 work from the same distance.
    const int32_t mrange = linear_distance_to_enemy(monster_index);
    monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
    int16_t new_action = _monster_action_none;

    // 2.
    bool picking_up = false;
    if (monster->flags & _monster_wants_to_pick_up_object_flag) {
        const object_data *item = try_and_get_object_data(monster->pick_up_object_index);
        // Picking up goes before fighting: while it is possible, the target branch is not looked
        // at in this call.
        if (item && could_pick_up(monster_index, monster->pick_up_object_index, monster->pick_up_object_identifier)) {
            destination = position2d(item);
            new_action = _monster_action_moving;
            picking_up = true;
        } else {
            monster->flags &= ~_monster_wants_to_pick_up_object_flag;
            // Not final: the branches below still run and may replace this action with an attack,
            // a move or a turn.
            set_most_appropriate_monster_action(monster_index);
        }
    }

    if (picking_up) {
        // on to the charge and the path
    } else if (monster->flags & _monster_has_valid_target_flag) {
        // 3.1
        const int32_t rc = linear_distance_to_best_point_of_attack(monster_index);
        // 3.2
        bool facing_away = false;
        // A targeted place wins over a target unit and is never led, since it doesn't move.
        if (monster->flags & _monster_has_valid_target_location_flag) {
            destination = monster->target_location;
        } else if (const monster_data *target = try_and_get_monster_data(monster->target_monster_index)) {
            // Set before the interception, which overwrites it only when it finds a meeting point.
            destination = monster_position(target);
            if (!(game_.option_flags & _game_option_uses_krv_flag))
                intercept_target(monster, definition, target, &destination);
            // True when the target walks on a heading at least a quarter circle off this unit's
            // own. It makes a missile unit in range hold for its attack even without a targeting
            // solution.
            facing_away = target->action == _monster_action_moving
                && angular_difference(target->desired_yaw, monster->desired_yaw) > QUARTER_CIRCLE - 1;
        }
        // 3.3
        update_charge_wish(monster_index, monster, definition, mrange);
        // 3.4
        if (rc < 0
            && (!gameplay_version_above(GAMEPLAY_VERSION_172) || !(monster->flags & _monster_standing_ground_flag))) {
            angle facing;
            // The destination goes in as the danger and comes out as the point of retreat; the
            // function copies the danger before it writes.
            generate_point_of_retreat(monster_index, &destination, &destination, &facing);
            monster->flags |= _monster_is_retreating_flag;
            new_action = _monster_action_moving;
        } else {
            // 3.5
            if (!(gameplay_version_above(GAMEPLAY_VERSION_130) && monster->target_monster_index == monster_index)) {
                face_point(monster, position, destination);
            }
            // 3.6
            const int16_t monster_class = definition->monster_class;
            const bool target_command = monster->flags & _monster_responding_to_target_command_flag;
            // In range, a missile unit holds, but moves if it got no targeting solution and the
            // target isn't heading away.
            if (rc == 0 && monster_class == _monster_class_missile) {
                new_action = facing_away || !(monster->flags & _monster_did_not_get_targeting_solution_flag)
                    ? _monster_action_holding_for_attack
                    : _monster_action_moving;
            } else {
                new_action = _monster_action_moving;
            }
            // Overrides the choice above: without a target command a missile unit holds where it
            // stands, even out of range with rc above 0. The earlier choice lasts under a target
            // command, or for an extra aggressive unit with the enemy within its critical
            // distance.
            if (rc >= 0 && !target_command && monster_class == _monster_class_missile) {
                const bool presses_on = gameplay_version_above(GAMEPLAY_VERSION_130)
                    && mrange <= definition->critical_distance
                    && (definition->hack_flags & _monster_hack_extra_aggressive_missile_flag);
                if (!presses_on) new_action = _monster_action_holding_for_attack;
            } else if (monster_class == _monster_class_melee
                && (definition->hack_flags & _monster_hack_mixes_missile_and_melee_behaviour_flag)
                && mrange >= definition->activation_distance && !target_command) {
                // Such a melee unit waits while the enemy is at or beyond its activation distance,
                // and closes in once it comes nearer.
                new_action = _monster_action_holding_for_attack;
            }
            // 3.7
            if (monster->flags & _monster_needs_to_retreat_flag) {
                new_action = has_turning_sequence(definition) ? _monster_action_turning : _monster_action_moving;
                monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag
                    | _monster_has_valid_target_location_flag);
                if (!gameplay_version_above(GAMEPLAY_VERSION_171)) {
                    monster->flags &= ~_monster_has_looped_waypoints_flag;
                } else {
                    monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag
                        | _monster_will_use_old_collision_detection_extra_flag);
                }
            }
            // 3.8
            monster->flags &= ~(_monster_needs_to_retreat_flag | _monster_is_retreating_flag);
        }
    } else if (vassert_true(monster->waypoint_count >= 0 && monster->waypoint_count <= MAXIMUM_WAYPOINTS_PER_MONSTER,
                   "monster->waypoint_count>=0 && monster->waypoint_count<=MAXIMUM_WAYPOINTS_PER_MONSTER")
                   && monster->waypoint_count > 0) {
        // 4.
        if (vassert_true(monster->waypoint_index >= 0 && monster->waypoint_index < monster->waypoint_count,
                "monster->waypoint_index>=0 && monster->waypoint_index<monster->waypoint_count")) {
            // If the index is out of range the destination remains the unit's own position, so no
            // leg is walked.
            destination = monster->waypoints[monster->waypoint_index];
        }
        new_action = _monster_action_moving;
    } else if (monster->flags & _monster_has_final_desired_yaw_flag) {
        // 5.
        monster->desired_yaw = monster->final_desired_yaw;
        // The facing is used once; left set, the flag would turn the unit again at each later
        // planning.
        monster->flags &= ~_monster_has_final_desired_yaw_flag;
        // Without a turning sequence the unit moves to its own position, which normally counts as
        // an arrival in step 8.5 and leads to its default action.
        new_action = has_turning_sequence(definition) ? _monster_action_turning : _monster_action_moving;
    }

    // 6.
    update_charge_wish(monster_index, monster, definition, mrange);
    // Switches a unit already on the move to running without restarting its action.
    if (gameplay_version_above(GAMEPLAY_VERSION_130) && (monster->extra_flags & _monster_wants_to_run_extra_flag)
        && monster->action == _monster_action_moving) {
        monster->action_permutation = _monster_action_permutation_running;
    } else if ((definition->hack_flags & _monster_hack_unit_can_charge_flag)
        && monster->action == _monster_action_moving
        && monster->action_permutation == _monster_action_permutation_running) {
        // Decides whether a runner that no longer wants to run drops back to permutation 0. Up to
        // 160 none does; up to 171 beta those without the extending flag do; after that those with
        // the limited flag do.
        const bool limited = gameplay_version_above(GAMEPLAY_VERSION_171_BETA)
            ? (definition->flags & _monster_has_limited_charge_duration_flag) != 0
            : gameplay_version_above(GAMEPLAY_VERSION_160)
                && !(definition->flags & _monster_can_extend_charge_duration_flag);
        if (limited) monster->action_permutation = 0;
    }

    // 7.
    monster->flags &= ~_monster_needs_new_path_flag;

    // 8.
    if (new_action == _monster_action_moving) {
        // 8.1
        int16_t permutation = monster->action == _monster_action_moving ? monster->action_permutation : int16_t(0);
        // A unit already moving keeps its permutation across the new path, so replanning doesn't
        // break its stride; the wish to run overrides it.
        if (monster->extra_flags & _monster_wants_to_run_extra_flag) permutation = _monster_action_permutation_running;
        // 8.2
        monster->flags &= ~_monster_evading_obstacle_flag;
        monster->path_destination = destination;
        // The old path is given up first, since its index is overwritten below and could not be
        // released afterwards.
        if (monster->path_index != NONE) delete_path(&monster->path_index);
        // 8.3
        path_variables request = {};
        request.flags = 0;
        request.terrain_impassability_flags = definition->terrain_impassability_flags;
        request.owner_object_index = monster->object_index;
        request.p0 = position;
        request.p1 = destination;
        int16_t path_index = find_path(monster_index, &request);
        // One request and up to four repeats make five at most. The same record is passed each
        // time, so a goal moved by a failed search carries over.
        for (int32_t repeat = 0; path_index == PATH_MUST_BE_RECOMPUTED && repeat < MAXIMUM_PATH_REQUEST_REPEATS;
             ++repeat) {
            path_index = find_path(monster_index, &request);
        }
        const bool no_path = path_index == PATH_MUST_BE_RECOMPUTED;
        // The marker for a failed search is never stored as an index, as a later delete_path would
        // take it for a real path.
        monster->path_index = no_path ? int16_t(NONE) : path_index;
        // 8.4
        adjust_path_destination_for_obstacles(monster_index);
        // Measured after the adjustment for obstacles, which may have moved the destination; the
        // arrival test below relies on this length.
        monster->path_segment_length = short_world_distance(distance2d(&position, &monster->path_destination));
        face_point(monster, position, monster->path_destination);
        // 8.5
        if (!no_path
            && (monster->path_segment_length >= MINIMUM_DISTANCE_FROM_PATH_DESTINATION
                || (monster->flags & _monster_has_obstructed_path_flag))) {
            // An obstructed unit keeps moving even within 85 units of its destination, so an
            // obstacle in the way isn't taken for an arrival.
            set_monster_action(monster_index, _monster_action_moving, permutation);
        } else {
            // Having no path also counts as arriving: the unit goes on to its next waypoint or
            // holds for its attack instead of asking again for the same goal.
            monster_arrived(monster_index, monster, definition);
        }
    }

    // 10.
    if (new_action != _monster_action_moving && new_action != _monster_action_none) {
        // Moving is left out because step 8 has already set it, or an arrival has put another
        // action in its place.
        set_monster_action(monster_index, new_action, 0);
    }
}

// Negative means too close by that much, positive too far by that much, and 0 in position or
// without a usable attack. It also updates the proximity flag, and may clear the retreating flag
// and reset the path destination, so calling it is not a plain query.
int32_t linear_distance_to_best_point_of_attack(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *object = get_object_data(monster->object_index);
    const world_point2d position = position2d(object);

    // 1.
    world_point3d target_point;
    // A target unit is taken where it will be after attack_timer ticks at its present velocity.
    get_monster_target_location(monster_index, &target_point, _object_point, monster->attack_timer);
    const world_point2d target_point2d = {target_point.x, target_point.y};
    const int32_t range = distance2d(&position, &target_point2d);
    if (range < PROXIMITY_TO_TARGET_DISTANCE) {
        monster->flags |= _monster_in_proximity_to_target_flag;
    } else {
        monster->flags &= ~_monster_in_proximity_to_target_flag;
    }

    // 2.
    if (monster->flags & _monster_needs_to_retreat_flag) {
        const monster_data *target = target_unit_of(monster);
        // INT_MIN is below any real shortfall, so the caller retreats while the target is missing
        // or could still hit. With a longest range of 1000, a range of 900 retreats and 1200 ends
        // it.
        if (!target || range < definition_of(target)->longest_range) return INT_MIN;
        monster->flags &= ~_monster_is_retreating_flag;
        return 0;
    }

    // 3.
    const int16_t attack_index = choose_monster_attack_index(monster_index, _choose_best_possible_attack_index);
    // With nothing to attack with, 0 keeps the unit from retreating or being treated as out of
    // range.
    if (attack_index == NONE) return 0;
    const monster_attack_definition *attack = get_monster_attack_definition(monster_index, attack_index);
    int32_t minimum_range = attack->minimum_range, maximum_range = attack->maximum_range;

    // 4. A thrown projectile reaches farther downhill and less far uphill.
    const projectile_definition *projectile = attack->projectile_type == NONE
        ? nullptr
        : get_projectile_definition(attack->projectile_type);
    // The highest launch speed, the lower bound plus the whole spread. It divides below, hence the
    // test against zero.
    const int16_t velocity = int16_t(attack->initial_velocity_lower_bound + attack->initial_velocity_delta);
    if (projectile && !(projectile->flags & (_projectile_is_melee_attack_flag | _projectile_is_lightning_flag))
        && velocity != 0) {
        const object_definition *projectile_object = get_object_definition(projectile->object_type);
        if (!projectile_object || !(projectile_object->flags & _maintains_constant_height_above_ground_flag)) {
            // Positive when the unit stands higher than the point it aims at.
            const int32_t h = object->location.position.z - target_point.z;
            if (!(definition_of(monster)->hack_flags & _monster_hack_missile_attack_ignores_height_flag)) {
                // With h = 512 and a velocity of 100 the range grows by 133693 * 512 >> 16 = 1044;
                // with h = -512 it shrinks by 1045, as the shift rounds down. It never falls below
                // the minimum range, which keeps the two limits in order.
                maximum_range = std::max(maximum_range + ((h * (13369344 / velocity)) >> 16), minimum_range);
            }
            // Applies when the target point is more than 768 above the unit and near; the unit
            // then need not back away to throw.
            if (h < -MINIMUM_LOB_HEIGHT_DIFFERENCE
                && (attack->flags & _monster_attack_lob_to_hit_lower_nearby_units_flag)
                && range < PROXIMITY_TO_TARGET_DISTANCE) {
                minimum_range = 0;
            }
        }
    }

    // 5.
    if (range < minimum_range) return range - minimum_range;
    // Too far, unless walking for the length of attack_timer would bring the unit under its
    // minimum range. With limits 300 and 1000, range 1200 and speed 50, a timer of 10 leaves 700
    // and gives 200; a timer of 20 leaves 200 and gives 0.
    if (range >= maximum_range && range - monster->attack_timer * monster->base_movement_speed >= minimum_range) {
        return range - maximum_range;
    }
    // In position, the unit's destination becomes the place where it stands.
    monster->path_destination = position;
    return 0;
}

int32_t linear_distance_to_enemy(int16_t monster_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_data *enemy;
    if (monster->flags & _monster_has_valid_target_index_flag) {
        enemy = try_and_get_monster_data(monster->target_monster_index);
        // A target that is gone or immobile counts as no enemy, and the aggressor is not tried in
        // its place.
        if (!enemy || (enemy->extra_flags & _monster_immobile_extra_flag)) return NO_ENEMY_DISTANCE;
    } else {
        enemy = monster->aggressor_monster_index == NONE ? nullptr
                                                         : try_and_get_monster_data(monster->aggressor_monster_index);
        // An aggressor is tested more strictly than a target: allied and invisible ones are passed
        // over as well.
        if (!enemy || monsters_are_allied(monster, enemy)
            || (enemy->extra_flags & (_monster_is_invisible_extra_flag | _monster_immobile_extra_flag))) {
            return NO_ENEMY_DISTANCE;
        }
    }
    const world_point2d p0 = monster_position(monster), p1 = monster_position(enemy);
    return distance2d(&p0, &p1);
}

// The range comes first, then the rule for the version in play; a unit with an unlimited charge
// needs nothing but the range.
boolean monster_wants_to_charge(int16_t monster_index, int32_t mrange)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    // This slot of the terrain costs holds the charge range, counted in cells.
    const int32_t cells = definition->terrain_costs[CHARGE_RANGE_TERRAIN_COST_INDEX];

    // 1.
    if (cells * WORLD_ONE <= mrange) return false;
    // 2.
    if (!gameplay_version_above(GAMEPLAY_VERSION_160)) return true;
    // 3.
    if (gameplay_version_above(GAMEPLAY_VERSION_171_BETA)) {
        if (!(definition->flags & _monster_has_limited_charge_duration_flag)) return true;
    } else if (definition->flags & _monster_can_extend_charge_duration_flag) {
        return true;
    }
    // 4. A limited charge starts only at a target, or at an enemy within a quarter of the range.
    if (monster->flags & _monster_has_valid_target_index_flag) return true;
    // With a range of 8 cells, an enemy that isn't the target must be less than 2 cells away.
    return mrange < cells * (WORLD_ONE / 4);
}

// Fills p and returns it. The caller must have set a target location or a target unit, and the
// location wins when both are set.
world_point3d *get_monster_target_location(int16_t monster_index, world_point3d *p, int16_t object_position,
    int32_t ticks)
{
    const monster_data *monster = get_monster_data(monster_index);

    // 1.
    if (monster->flags & _monster_has_valid_target_location_flag) {
        *p = {monster->target_location.x, monster->target_location.y, monster->target_location_height};
        // Neither a fixed place nor the unit's own feet are moved ahead by the ticks.
        return p;
    }

    // 2.
    vassert(monster->flags & _monster_has_valid_target_index_flag,
        "monster->flags&_monster_has_valid_target_index_flag");
    const monster_data *target = try_and_get_monster_data(monster->target_monster_index);
    if (!target) { // nothing to aim at: the unit's own feet
        *p = get_object_data(monster->object_index)->location.position;
        return p;
    }
    const object_data *object = get_object_data(target->object_index);
    *p = object->location.position;

    // 3.
    switch (object_position) {
    case _object_point: p->z -= object->height0; break;
    case _object_center_point:
        if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
            // Later rules take the height from the shape being shown and scale it in 256ths; a
            // missing sequence adds no height.
            const sequence_data *sequence = get_sequence(object->shape_collection_index, object->shape_sequence_index);
            const int32_t height = sequence ? sequence->world_height1 - sequence->world_height0 : 0;
            // Dividing before multiplying is part of the rule: a height of 103 gives 25 * 3 = 75,
            // where the older formula below gives 77.
            p->z += ((height * object->scale) >> 8) / 4 * 3;
        } else {
            p->z += (object->height1 - object->height0) * 3 / 4;
        }
        break;
    default: vhalt("what is get_object_point() mode #%d?", int(object_position)); break;
    }

    // 4.
    if (ticks > 0) {
        const world_vector3d &velocity = object->location.velocity;
        // A straight-line lead: speed and heading are taken to stay the same for all the ticks.
        p->x += ticks * velocity.i;
        p->y += ticks * velocity.j;
        // Older rules also lead the height, so a target on a slope or in the air is aimed at
        // differently there.
        if (!gameplay_version_above(GAMEPLAY_VERSION_130)) p->z += ticks * velocity.k;
    }
    return p;
}

// Adds up pushes away from the danger and from the units around, turns the sum into a heading, and
// steps a short way along it. The point is written in every case; the result tells whether any
// unit nearby pushed, not whether a retreat was found.
boolean generate_point_of_retreat(int16_t monster_index, const world_point2d *dangerous_point,
    world_point2d *point_of_retreat, angle *facing_of_retreat)
{
    const monster_data *monster = get_monster_data(monster_index);
    const world_point2d position = monster_position(monster);
    // The danger and the answer may be one record.
    const bool has_danger = dangerous_point != nullptr;
    // Copied before point_of_retreat is written, because plan_monster_path passes the same record
    // for both.
    const world_point2d danger = has_danger ? *dangerous_point : position;

    // 1.
    constexpr int32_t scan_width = 2 * RETREAT_SCAN_RADIUS + 1;
    // Gives the first of 21 cells, shifted to stay inside the mesh rather than cut short. On a
    // mesh 64 wide, cell 30 scans 20 to 40, cell 5 scans 0 to 20 and cell 60 scans 43 to 63.
    auto first_cell = [](world_distance coordinate, int32_t mesh_size) {
        const int32_t first = coordinate < RETREAT_SCAN_RADIUS * WORLD_ONE
            ? 0
            : (coordinate >> WORLD_FRACTIONAL_BITS) - RETREAT_SCAN_RADIUS;
        return std::min(first, mesh_size - scan_width);
    };
    const int32_t x0 = first_cell(position.x, mesh_globals.mesh_width);
    const int32_t y0 = first_cell(position.y, mesh_globals.mesh_height);

    // 2.
    world_point2d push = {0, 0};
    if (has_danger && !same_point(danger, position)) {
        // The danger pushes as hard as one enemy unit, whatever its distance.
        add_push(&push, position.x - danger.x, position.y - danger.y, 10);
    }

    // 3.
    bool pushed = false;
    for (int32_t y = y0; y < y0 + scan_width; ++y) {
        for (int32_t x = x0; x < x0 + scan_width; ++x) {
            if (!vassert_true(cell_inside_mesh(x, y), "cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height")) {
                // A mesh narrower than the scan gives a negative first cell; such cells are
                // skipped.
                continue;
            }
            for (int16_t index = get_mesh_cell(x, y)->first_object_index; index != NONE;) {
                const object_data *other = get_object_data(index);
                // The index moves on before any test, so each continue below goes to the next
                // object instead of repeating this one.
                index = other->next_object_index;
                // Only solid, visible objects owned by units push; scenery and items don't affect
                // the heading.
                if (!(other->flags & _object_is_solid_flag) || (other->flags & _object_is_invisible_flag)
                    || other->owner != _object_is_monster) {
                    continue;
                }
                const world_point2d other_position = position2d(other);
                // Passes over the unit itself, which lies in the scanned cells, and anyone
                // standing exactly on its spot.
                if (same_point(other_position, position)) continue;
                const monster_data *owner = try_and_get_monster_data(other->owner_index);
                // An object whose unit can't be found pushes like an enemy.
                const bool ally = owner && monsters_are_allied(monster, owner);
                // An enemy pushes four times as hard as an ally, 1024 against 256, so allies bend
                // the retreat but seldom decide it.
                add_push(&push, position.x - other_position.x, position.y - other_position.y, ally ? 8 : 10);
                pushed = true;
            }
        }
    }

    // 4.
    int32_t facing = (push.x == 0 && push.y == 0) ? arctangent(1, 0) : arctangent(push.x, push.y);

    // 5. The difference wraps as the old rule did (65536 - d, not d - 65536), which films depend on.
    if (has_danger) {
        const int32_t away = arctangent(position.x - danger.x, position.y - danger.y);
        // With facing 50000 and away 2000, d is 48000 and becomes 17536, above the half arc, so
        // the facing ends at 12922. The plain signed difference would be -17536 and give the other
        // side of the arc.
        int32_t d = facing - away;
        if (d > HALF_CIRCLE - 1) d = FULL_CIRCLE - d;
        if (d <= -HALF_CIRCLE) d += FULL_CIRCLE;
        if (d < -RETREAT_HALF_ARC) {
            // Keeps the heading within about 60 degrees of straight away from the danger, so a
            // crowd can't push the unit back towards it.
            facing = away - RETREAT_HALF_ARC;
        } else if (d > RETREAT_HALF_ARC) {
            facing = away + RETREAT_HALF_ARC;
        }
    }
    // Brings the heading back into one circle: 5000 - 10922 = -5922 becomes 59614.
    facing &= FULL_CIRCLE - 1;

    // 6.
    const int32_t table_index = trig_table_index(facing);
    // The step is a quarter of the table value on each axis, so it has one length whatever the
    // strength of the push. It is held inside the mesh, at most at the start of the last cell.
    point_of_retreat->x = std::clamp(position.x + (cosine_table[table_index] >> 2), 0,
        (mesh_globals.mesh_width - 1) * WORLD_ONE);
    point_of_retreat->y = std::clamp(position.y + (sine_table[table_index] >> 2), 0,
        (mesh_globals.mesh_height - 1) * WORLD_ONE);
    // The facing is optional; a caller that needs just the point may pass null.
    if (facing_of_retreat) *facing_of_retreat = angle(facing);
    return pushed;
}

// Passing null brings back new_path. The setting is shared by all units, so changing it affects
// each later planning.
void set_monster_path_finder(monster_path_finder_proc proc)
{
    planning_globals.path_finder = proc;
}

// Null brings back monster_could_pick_up_object, for both the planning and the arrival test.
void set_monster_pick_up_test(monster_pick_up_test_proc proc)
{
    planning_globals.pick_up_test = proc;
}

} // namespace vesk
