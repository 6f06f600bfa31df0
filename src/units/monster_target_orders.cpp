// monster_target_orders.cpp: giving units targets and spots to attack, and the general orders (stop, scatter,
// retreat, special ability, stand ground, taunt, celebrate).
//
// Distances here are squares in wrapping 32-bit arithmetic compared as signed values, as every build has compared
// them: a target far enough away wraps round to look near, and films depend on it.

#include <algorithm>

#include "foundation/errors.h"
#include "units/monster_actions.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monster_planning.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/world.h"

namespace vesk {

// The flags of a spot order: bit 0 with the special ability, bit 1 ignoring models, bit 2 (a map action's order)
// with the old collision rules.
void set_monster_target_location(int16_t monster_index, const world_point3d *point, uint16_t flags)
{
    // An order passes through early returns, then stores the point, then clears the flags of
    // earlier orders before setting its own. A unit that gets to the end has its index flag
    // cleared and its spot flag set, so it is never after a unit and a spot at once.
    monster_data *monster = get_monster_data(monster_index);
    const bool special_ability = flags & (1u << _command_attack_location_special_ability_bit);
    const bool ignores_models = flags & (1u << _command_attack_location_ignore_model_collision_bit);
    const bool old_collisions = flags & (1u << _command_attack_location_from_map_action_bit);

    // 1. An attack under way finishes first.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        // Queued movement is wiped before the action is tested, so a unit in the middle of an
        // attack loses its waypoints and its deferred target even though the return leaves its
        // present target as it is.
        monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
        monster->waypoint_count = 0;
        monster->waypoint_index = 0;
        monster->deferred_target_index = NONE;
        if (monster->action == _monster_action_aiming_attack || monster->action == _monster_action_attacking) return;
    } else if (monster->extra_flags & _monster_chain_lightning_prevention_extra_flag) {
        // Up to version 130 this flag alone turns the order away, and nothing has been changed by
        // then.
        return;
    }

    // 2. The same spot ordered again changes nothing. The looped-waypoints unit flag is compared with the
    // ignore-models bit, as it always has been.
    constexpr uint32_t HAS_SPOT = _monster_has_valid_target_flag | _monster_has_valid_target_location_flag;
    // Both target flags must be set before the stored point means anything, hence the comparison
    // with the whole mask. Height takes no part: the same x and y at another z counts as the same
    // spot. Returning here spares the unit a new path and an aborted attack.
    if ((monster->flags & HAS_SPOT) == HAS_SPOT && monster->target_location.x == point->x
        && monster->target_location.y == point->y
        && bool(monster->flags & _monster_has_looped_waypoints_flag) == ignores_models
        && bool(monster->flags & _monster_will_use_special_ability_flag) == special_ability) {
        return;
    }

    // 3.
    monster->target_location = {point->x, point->y};
    monster->target_location_height = short_world_distance(point->z);
    get_object_data(monster->object_index)->flags &= ~_object_pausing_for_obstacle_to_move_flag;
    // Up to version 130 the old index stays in the record, which is harmless to readers that test
    // the index flag first, since that flag is cleared just below.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) monster->target_monster_index = NONE;
    // The special ability flag is among those cleared, so it must be set again after this, from
    // this order's own bit. Moving the clearing below the setting would lose it.
    monster->flags &= ~(_monster_has_valid_target_index_flag | _monster_has_obstructed_path_flag
        | _monster_wants_to_pick_up_object_flag | _monster_did_not_get_targeting_solution_flag
        | _monster_needs_to_retreat_flag | _monster_is_retreating_flag | _monster_should_close_on_target_flag
        | _monster_was_stopped_flag | _monster_standing_ground_flag | _monster_will_use_special_ability_flag);
    // The new path flag hands the unit to plan_monster_path, which clears it when it replans.
    monster->flags |= _monster_has_valid_target_flag | _monster_responding_to_command_flag
        | _monster_responding_to_target_command_flag | _monster_has_valid_target_location_flag
        | _monster_needs_new_path_flag | _monster_attack_was_aborted_flag;
    if (special_ability) monster->flags |= _monster_will_use_special_ability_flag;
    // All four are wiped whatever the order says, so a spot order without the ignore-models bit
    // also ends that state when an earlier order had set it.
    monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag
        | _monster_will_use_old_collision_detection_extra_flag | _monster_wants_to_run_extra_flag
        | _monster_should_use_closest_range_attack_extra_flag);
    if (ignores_models) monster->extra_flags |= _monster_ignores_model_collisions_extra_flag;
    if (old_collisions && gameplay_version_above(GAMEPLAY_VERSION_171))
        monster->extra_flags |= _monster_will_use_old_collision_detection_extra_flag;
    // Later versions have zeroed this above already; here it also covers units under version 130
    // and below.
    monster->waypoint_count = 0;
}

namespace {

// The bound applies to each axis alone, not to the straight distance. It is used where a whole
// group is sent at one closest target.
constexpr world_distance MAXIMUM_SEPARATION_DISTANCE = 30720;
constexpr int32_t SCATTER_DISTANCE_SHIFT = 3; // an eighth of the trigonometric one: 2048 world units

bool flag_set(uint16_t flags, int16_t bit)
{
    // The second argument is a bit number, not a mask: bit 3 tests the value 8.
    return (flags & (1u << bit)) != 0;
}

world_point2d monster_position(int16_t monster_index)
{
    // The height is dropped, so all the group distances here are flat ones. The unit must still
    // have its object, as neither lookup is checked.
    const world_point3d &p = get_object_data(get_monster_data(monster_index)->object_index)->location.position;
    return {p.x, p.y};
}

int32_t squared_distance(world_point2d a, world_point2d b)
{
    // Unsigned arithmetic makes the wrap well defined. An offset of 46340 on one axis gives
    // 2147395600, but 46341 gives 2147488281, which read as signed is -2147479015 and sorts as
    // nearer than anything positive. An offset of 65536 gives exactly 0.
    uint32_t dx = uint32_t(a.x - b.x), dy = uint32_t(a.y - b.y);
    return int32_t(dx * dx + dy * dy);
}

bool attack_can_be_interrupted(int16_t monster_index)
{
    // The attack is looked up by the permutation of the action in progress, so the answer has a
    // meaning only while the unit is aiming or attacking, which both callers check first. With no
    // definition found the attack counts as one that must finish.
    const monster_attack_definition *attack = get_monster_attack_definition(monster_index,
        get_monster_data(monster_index)->action_permutation);
    return attack && (attack->extra_flags & _monster_attack_player_can_interrupt_extra_flag);
}

bool aiming_or_attacking(const monster_data *monster)
{
    return monster->action == _monster_action_aiming_attack || monster->action == _monster_action_attacking;
}

// The table the sort of target positions reads while it runs.
const int32_t *global_monster_distances_to_destination;

// Largest first; the difference wraps as it always has.
int compare_monster_distances_to_destination(const void *a, const void *b)
{
    // The sorted elements are positions in the distance table, not distances, so the table has to
    // be reached through the global. With distances 100 and 400 the result is 300, a positive
    // number, and 400 goes first.
    const int32_t first = global_monster_distances_to_destination[*static_cast<const int16_t *>(a)];
    const int32_t second = global_monster_distances_to_destination[*static_cast<const int16_t *>(b)];
    return int32_t(uint32_t(second) - uint32_t(first));
}

} // namespace

// Steps 1 to 3 may defer or refuse the order; from step 4 on it is applied. Flags of earlier
// orders are cleared first and then built up again from the bits of target_flags. NONE as the
// target is a valid argument and takes the unit's target away.
void set_monster_target_index(int16_t monster_index, uint16_t target_flags, int16_t target_monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const bool special_ability = flag_set(target_flags, _command_target_special_ability_bit);
    // A special ability order counts as a command even when the command bit itself is not set.
    const bool commanded = special_ability || flag_set(target_flags, _command_target_use_command_bit);
    const bool close = flag_set(target_flags, _command_target_close_bit);

    // 1. An attack the player may not break off finishes first and takes the target after it.
    bool interrupted = false;
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        // This must be read before the next line clears the flag, because the deferring branch
        // below still needs to know it.
        const bool had_deferred_movement = monster->extra_flags & _monster_has_deferred_movement_command_extra_flag;
        monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
        monster->waypoint_count = 0;
        monster->waypoint_index = 0;
        monster->deferred_target_index = NONE;
        if (aiming_or_attacking(monster)) {
            if (attack_can_be_interrupted(monster_index)) {
                set_monster_action_holding_for_attack(monster_index);
                interrupted = true;
            } else {
                // Of the order's bits only the special ability one is kept with the deferred
                // target; closing and closest attack are not recorded here. The extra flag is
                // cleared first so that an earlier deferred order's choice does not carry over.
                monster->deferred_target_index = target_monster_index;
                monster->extra_flags &= ~_monster_deferred_uses_special_extra_flag;
                if (special_ability) monster->extra_flags |= _monster_deferred_uses_special_extra_flag;
                // Above 150 and up to the 170 beta, a dropped deferred movement is enough to mark
                // the target valid. After that beta the unit must also have a target unit or a
                // target spot for the flag to stand for.
                if (had_deferred_movement && gameplay_version_above(GAMEPLAY_VERSION_150)
                    && (!gameplay_version_above(GAMEPLAY_VERSION_170_BETA)
                        || (monster->flags
                            & (_monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag)))) {
                    monster->flags |= _monster_has_valid_target_flag;
                }
                return;
            }
        }
    }

    // 2. A broken-off attack goes straight on to 3.
    if (!interrupted) {
        if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA)) {
            monster->flags &= ~_monster_has_valid_target_location_flag;
            monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag
                | _monster_has_deferred_movement_command_extra_flag
                | _monster_will_use_old_collision_detection_extra_flag);
            // With the spot gone, the general target flag may stay only if a target unit backs it.
            // This runs before step 3, so it holds for a unit that refuses the order there as
            // well.
            if (!(monster->flags & _monster_has_valid_target_index_flag)) {
                monster->flags &= ~_monster_has_valid_target_flag;
            }
        } else if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
            monster->flags &= ~_monster_has_valid_target_location_flag;
        } else if (monster->extra_flags & _monster_chain_lightning_prevention_extra_flag) {
            return;
        }
    }

    // 3. A unit fighting back at whoever hit it in melee keeps that fight.
    constexpr uint32_t IN_MELEE = _monster_has_valid_target_index_flag | _monster_target_has_caused_melee_damage_flag;
    // Both flags are needed, and only orders carrying this bit give way; any other order takes the
    // unit out of its melee.
    if (flag_set(target_flags, _command_target_dont_override_local_ai_bit) && (monster->flags & IN_MELEE) == IN_MELEE) {
        return;
    }

    // 4.
    get_object_data(monster->object_index)->flags &= ~_object_pausing_for_obstacle_to_move_flag;
    monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag | _monster_wants_to_run_extra_flag
        | _monster_should_use_closest_range_attack_extra_flag | _monster_will_use_old_collision_detection_extra_flag);
    // The index flag is deliberately not in this mask: step 6 still needs it to tell whether the
    // same target was ordered again.
    monster->flags &= ~(_monster_has_valid_target_location_flag | _monster_has_obstructed_path_flag
        | _monster_wants_to_pick_up_object_flag | _monster_needs_to_retreat_flag | _monster_is_retreating_flag
        | _monster_should_close_on_target_flag | _monster_was_stopped_flag | _monster_will_use_special_ability_flag
        | _monster_standing_ground_flag);
    if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA) && !(monster->flags & _monster_has_valid_target_index_flag)) {
        monster->flags &= ~_monster_has_valid_target_flag;
    }

    if (target_monster_index == NONE) {
        // 5.
        monster->flags &= ~_monster_has_valid_target_index_flag;
        if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA)) monster->flags &= ~_monster_has_valid_target_flag;
    } else {
        // 6. The same target again keeps the path and the unit's nearness to it, unless told to close.
        const bool same_target = (monster->flags & _monster_has_valid_target_index_flag)
            && monster->target_monster_index == target_monster_index;
        // A repeated order normally costs no replanning. Above version 171 a repeated order with
        // the close bit does force it, because the unit may have stopped at a distance that now
        // has to be closed.
        if (!same_target || (gameplay_version_above(GAMEPLAY_VERSION_171) && close)) {
            monster->flags |= _monster_needs_new_path_flag | _monster_attack_was_aborted_flag;
            monster->flags &= ~(_monster_in_proximity_to_target_flag | _monster_did_not_get_targeting_solution_flag
                | _monster_target_has_caused_melee_damage_flag);
        }

        // 7.
        monster->flags |= _monster_has_valid_target_flag | _monster_responding_to_command_flag
            | _monster_responding_to_target_command_flag | _monster_has_valid_target_index_flag;
        const monster_definition *definition = get_monster_definition(monster->type);
        if (definition && (definition->more_hack_flags & _monster_more_hack_responds_to_enemies_flag)) {
            // For these units the command flag stays only on a real command. Without it
            // try_and_switch_target_indexes may later move them to another enemy, which it refuses
            // to do for a unit under command unless told to override.
            if (!commanded) monster->flags &= ~_monster_responding_to_command_flag;
            monster->flags |= _monster_needs_new_path_flag;
        }
        if (gameplay_version_above(GAMEPLAY_VERSION_130) && commanded) {
            monster->flags |= _monster_responding_to_command_flag;
        }
        // Besides movement this steers the search for the next target:
        // closest_most_appropriate_target lets nearness decide for such a unit when its target has
        // died.
        if (close) monster->flags |= _monster_should_close_on_target_flag;
        if (flag_set(target_flags, _command_target_use_closest_attack_bit)) {
            monster->extra_flags |= _monster_should_use_closest_range_attack_extra_flag;
        }
        if (special_ability) monster->flags |= _monster_will_use_special_ability_flag;
    }

    // 8.
    monster->target_monster_index = target_monster_index;
    monster->waypoint_count = 0;
}

// Placement has this one way. A second one (missile units that fight in melee, spread by a load per target that
// grows with each assignment) was only entered through a distance test that could never pass, so no game took it.
void pair_attackers_with_targets(uint16_t target_flags, int16_t aggressor_count, int16_t target_count,
    const int16_t *aggressor_indexes, const int16_t *target_indexes)
{
    // Empty groups leave before a centre is asked for. Larger ones are cut to the size of the
    // local arrays, and units beyond that get no order.
    if (aggressor_count <= 0 || target_count <= 0) return;
    aggressor_count = std::min<int16_t>(aggressor_count, MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND);
    target_count = std::min<int16_t>(target_count, MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND);

    // 1.
    world_point2d center;
    get_centerpoint_of_monster_indexes(aggressor_count, aggressor_indexes, &center);
    int32_t distances[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    world_point2d target_positions[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    int16_t sorted[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    for (int16_t i = 0; i < target_count; ++i) {
        target_positions[i] = monster_position(target_indexes[i]);
        distances[i] = squared_distance(target_positions[i], center);
        sorted[i] = i;
    }
    // The comparison has no other way to see the distances. The pointer refers to a local array,
    // so it is cleared as soon as the sort is over.
    global_monster_distances_to_destination = distances;
    qsort_private(sorted, size_t(target_count), sizeof(int16_t), compare_monster_distances_to_destination);
    global_monster_distances_to_destination = nullptr;

    // 2. Aggressors busy already are neither placed nor counted among those to place.
    bool used[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND] = {};
    world_point2d aggressor_positions[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    int16_t remaining = aggressor_count;
    for (int16_t j = 0; j < aggressor_count; ++j) {
        aggressor_positions[j] = monster_position(aggressor_indexes[j]);
        // A unit with either kind of target counts as busy. From here on, remaining equals the
        // number of entries not marked used, and the loop below relies on that to end.
        if (flag_set(target_flags, _command_target_dont_override_existing_target_bit)
            && (get_monster_data(aggressor_indexes[j])->flags
                & (_monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag))) {
            used[j] = true;
            --remaining;
        }
    }

    // 3. Each round gives the targets nearest the centre, the farthest of them first, the nearest free aggressor.
    while (remaining > 0) {
        // With 5 free aggressors and 3 targets the first round starts at 0 and serves all three;
        // the second has 2 left, starts at 1 and gives the two targets nearest the centre a second
        // attacker. With 2 aggressors and 3 targets the farthest target gets none.
        const int16_t first = target_count > remaining ? int16_t(target_count - remaining) : int16_t(0);
        for (int16_t k = first; k < target_count; ++k) {
            const world_point2d &target = target_positions[sorted[k]];
            int16_t nearest = NONE;
            int32_t nearest_distance = 0;
            for (int16_t j = 0; j < aggressor_count; ++j) {
                if (used[j]) continue;
                const int32_t distance = squared_distance(aggressor_positions[j], target);
                // The comparison is strict, so among equally near aggressors the one earlier in
                // the list is taken.
                if (nearest == NONE || distance < nearest_distance) {
                    nearest = j;
                    nearest_distance = distance;
                }
            }
            if (nearest == NONE) return;
            // The unit is used up even if set_monster_target_index defers or refuses the order; no
            // other is sent in its place.
            set_monster_target_index(aggressor_indexes[nearest], target_flags, target_indexes[sorted[k]]);
            used[nearest] = true;
        }
        remaining = int16_t(remaining - (target_count - first));
    }
}

// The three switches are independent, and each is written as a state: a false one clears its flag
// where the step applies. A guard order therefore also ends an earlier stop, and a plain stop
// cancels a pending special ability.
void stop_monsters(int16_t monster_count, const int16_t *monster_indexes, boolean stop, boolean stand_ground,
    boolean special_ability)
{
    for (int16_t i = 0; i < monster_count; ++i) {
        const int16_t monster_index = monster_indexes[i];
        monster_data *monster = get_monster_data(monster_index);
        // 1.
        if (monster->action == _monster_action_attacking && attack_can_be_interrupted(monster_index)) {
            set_monster_action_holding_for_attack(monster_index);
        }
        // 2.
        if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
            monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
            monster->deferred_target_index = NONE;
        }
        // 3.
        monster->flags |= _monster_needs_to_stop_flag;
        monster->flags &= ~_monster_was_stopped_flag;
        // A unit with this flag is passed over when neighbours are roused against a target, so it
        // stays out of fights its comrades start.
        if (stop) monster->flags |= _monster_was_stopped_flag;
        // 4. Up to 1720 only melee units took the stand-ground state from a stop.
        if (get_monster_definition_class(monster_index) == _monster_class_melee
            || gameplay_version_above(GAMEPLAY_VERSION_172)) {
            monster->flags &= ~_monster_standing_ground_flag;
            if (stand_ground) monster->flags |= _monster_standing_ground_flag;
        }
        // 5.
        monster->flags &= ~_monster_will_use_special_ability_flag;
        if (special_ability) monster->flags |= _monster_will_use_special_ability_flag;
    }
}

namespace {

// Each unit heads an eighth of the trigonometric one away from the group's centre, kept on the map.
void scatter_monsters(int16_t monster_count, const int16_t *monster_indexes)
{
    world_point2d center;
    get_centerpoint_of_monster_indexes(monster_count, monster_indexes, &center);
    const world_distance maximum_x = (mesh_globals.mesh_width - 1) * WORLD_ONE;
    const world_distance maximum_y = (mesh_globals.mesh_height - 1) * WORLD_ONE;
    for (int16_t i = 0; i < monster_count; ++i) {
        const world_point2d position = monster_position(monster_indexes[i]);
        // The offset is taken from the centre to the unit, so the angle points outwards, and it
        // also serves as the facing on arrival.
        const angle facing = angle(arctangent(position.x - center.x, position.y - center.y));
        // A table value of 16384 becomes a step of 2048, and -16384 one of -2048.
        world_point2d destination = {position.x + (table_cosine(facing) >> SCATTER_DISTANCE_SHIFT),
            position.y + (table_sine(facing) >> SCATTER_DISTANCE_SHIFT)};
        // Each axis is held to the map by itself, so a unit near an edge may move along it instead
        // of straight outwards. The facing is not changed to match.
        destination.x = std::clamp(destination.x, 0, maximum_x);
        destination.y = std::clamp(destination.y, 0, maximum_y);
        set_monster_waypoints(monster_indexes[i], 1, &destination, 0, facing);
    }
}

void retreat_monsters(int16_t monster_count, const int16_t *monster_indexes)
{
    for (int16_t i = 0; i < monster_count; ++i) {
        world_point2d point;
        angle facing;
        // No danger point is passed, so the unit's own enemies decide the direction. A unit that
        // finds no push gets no order and carries on as before.
        if (generate_point_of_retreat(monster_indexes[i], nullptr, &point, &facing)) {
            set_monster_waypoints(monster_indexes[i], 1, &point, 0, facing);
        }
    }
}

} // namespace

void execute_general_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    // When this fails nothing is done to any unit. The record may be read as the command's own
    // type only after it has succeeded.
    if (!begin_monster_order(command, internal_command_identifier, nullptr, _command_general_flags,
            "!(command->flags&~_command_general_flags)", &order)) {
        return;
    }
    const int16_t type = static_cast<const command_general_data *>(order.decoded.record)->type;
    const int16_t count = order.monster_count;
    const int16_t *units = order.monster_indexes;
    switch (type) {
    // The booleans are stop, stand ground and special ability, in that order; each of the three
    // orders sharing this function sets exactly one.
    case _command_general_stop: stop_monsters(count, units, true, false, false); break;
    case _command_general_scatter: scatter_monsters(count, units); break;
    case _command_general_retreat: retreat_monsters(count, units); break;
    case _command_general_special_ability: stop_monsters(count, units, false, false, true); break;
    case _command_general_guard: stop_monsters(count, units, false, true, false); break;
    case _command_general_taunt:
        for (int16_t i = 0; i < count; ++i) make_monster_taunt(units[i]);
        break;
    case _command_general_celebrate:
        for (int16_t i = 0; i < count; ++i) make_monster_celebrate(units[i]);
        break;
    default: log_message(__FILE__, __LINE__, "command->type #%d unknown", (int)type); break;
    }
}

void execute_target_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "attack", _command_target_flags,
            "!(command->flags&~_command_target_flags)", &order)) {
        return;
    }
    const uint16_t flags = uint16_t(static_cast<const command_target_data *>(order.decoded.record)->flags);
    // 1. Targets are any units still there, whoever owns them.
    int16_t targets[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    // The count from the command is held between 0 and the array size before the lookup, so a
    // wrong count cannot write past targets.
    const int16_t target_count = int16_t(monster_identifiers_to_monster_indexes(order.decoded.target_identifiers,
        targets, std::clamp<int16_t>(order.decoded.target_count, 0, MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND)));
    const int16_t aggressor_count = order.monster_count;
    const int16_t *aggressors = order.monster_indexes;

    // 2.
    if (aggressor_count <= 0 || target_count <= 0) return;

    // 3.
    if (!flag_set(flags, _command_target_attack_closest_bit)) {
        pair_attackers_with_targets(flags, aggressor_count, target_count, aggressors, targets);
        return;
    }

    // 4. Only offsets above the separation bound are skipped: one as far below on an axis still counts.
    world_point2d center;
    get_centerpoint_of_monster_indexes(aggressor_count, aggressors, &center);
    int16_t closest = NONE;
    int32_t closest_distance = 0;
    for (int16_t i = 0; i < target_count; ++i) {
        const world_point2d position = monster_position(targets[i]);
        const int32_t dy = position.y - center.y, dx = position.x - center.x;
        // Two offsets of 30719 still pass and give a square of 1887313922, which fits, so only
        // offsets on the negative side can make the sum wrap.
        if (dy >= MAXIMUM_SEPARATION_DISTANCE || dx >= MAXIMUM_SEPARATION_DISTANCE) continue;
        const int32_t distance = squared_distance(position, center);
        if (closest == NONE || distance < closest_distance) {
            // This holds the unit's own index, not a position in targets, and can be handed
            // straight to the order below.
            closest = targets[i];
            closest_distance = distance;
        }
    }
    for (int16_t j = 0; j < aggressor_count; ++j) {
        if (flag_set(flags, _command_target_dont_override_existing_target_bit)
            && (get_monster_data(aggressors[j])->flags
                & (_monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag))) {
            continue;
        }
        // If every target was skipped, closest is still NONE and the call takes step 5, leaving
        // these units without a target.
        set_monster_target_index(aggressors[j], flags, closest);
    }
}

void execute_attack_location_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "attack location", _command_attack_location_flags,
            "!(command->flags&~_command_attack_location_flags)", &order)) {
        return;
    }
    const command_attack_location_data *location = static_cast<const command_attack_location_data *>(
        order.decoded.record);
    const world_point3d point = location->point;
    for (int16_t i = 0; i < order.monster_count; ++i) {
        // Every unit gets the same point, with no spreading out. Each decides for itself whether
        // an attack or an identical order makes it return early.
        set_monster_target_location(order.monster_indexes[i], &point, uint16_t(location->flags));
    }
}

} // namespace vesk
