// monster_item_orders.cpp: the orders of picking up, renaming, giving away and the inventory.

#include <algorithm>

#include "foundation/errors.h"
#include "units/artifact_definitions.h"
#include "units/monster_actions.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monster_entrances.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/local_projectiles.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"

namespace vesk {

namespace {

// Carries out the player orders that deal with objects units hold. Each order goes through
// begin_monster_order, which fills the list of units the loops then visit one by one. Choosing an
// item ends in carry, which sets carrying_object_index and has the artifact in hand derived from
// it again. Dropping ends in monster_command_drop_projectile, which puts a projectile on the
// ground and closes the gap in held_object_indexes. Loops over the held objects use the clamped
// count, so they stay within the array. Calls that can change a unit are followed by a fresh
// get_monster_data.
int16_t held_count(const monster_data *monster)
{
    return std::clamp<int16_t>(monster->held_object_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
}

// A held object's item type is its projectile type; NONE for an entry that names no object.
int16_t item_type(int16_t object_index)
{
    const object_data *object = try_and_get_object_data(object_index);
    return object ? object->owner_index : int16_t(NONE);
}

// Goes from the object to its projectile type and from there to the artifact that type names. Null
// when there is no projectile definition, so callers test the result before they read its flags.
const artifact_definition *item_artifact(int16_t object_index)
{
    const projectile_definition *projectile = get_projectile_definition(item_type(object_index));
    return projectile ? get_artifact_definition(projectile->artifact_index) : nullptr;
}

// Looks for the object itself, not for its type: two held objects of one type have different
// positions. NONE when the unit does not hold it.
int16_t held_position(const monster_data *monster, int16_t object_index)
{
    for (int16_t i = 0; i < held_count(monster); ++i)
        if (monster->held_object_indexes[i] == object_index) return i;
    return NONE;
}

// The position the order names when it holds that type there, else the first held object of the type.
int16_t position_of_item(const monster_data *monster, int16_t type, int16_t number)
{
    // The number is tested against the held count before it indexes the array. With held types 7
    // and 5, an order for type 5 at number 2 is out of range and falls through to the search,
    // which gives position 1.
    if (number >= 0 && number < held_count(monster) && item_type(monster->held_object_indexes[number]) == type)
        return number;
    for (int16_t i = 0; i < held_count(monster); ++i)
        if (item_type(monster->held_object_indexes[i]) == type) return i;
    return NONE;
}

// Called before the object in hand changes or leaves the unit, so that an attack already under way
// is not carried on with another item. An attacking unit whose action_permutation is -1 is left
// alone. The action may change here, so callers fetch the unit again before they go on.
void hold_an_attack_in_progress(int16_t monster_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    if (monster->action == _monster_action_attacking && monster->action_permutation != -1)
        set_monster_action_holding_for_attack(monster_index);
}

// Puts an object in the unit's hand, or empties the hand when given NONE. The object is not
// checked against the held list; that is left to the callers.
void carry(int16_t monster_index, int16_t object_index)
{
    monster_data *monster = get_monster_data(monster_index);
    monster->carrying_object_index = object_index;
    // The new carrying_object_index must be stored first, because switch_monster_artifact derives
    // artifact_index from it. With an empty hand and no artifact there is nothing to derive, and
    // the call is left out.
    if (object_index != NONE || monster->artifact_index != NONE) switch_monster_artifact(monster_index);
    get_monster_data(monster_index)->display_dirty_flags |= _monster_items_dirty_flag;
}

enum class step { previous, next };

// Moves the hand one stop along the held objects without wrapping round: going past either end
// empties the hand, and the next order enters again from entry 0 or from the last entry. With held
// types 5, 7, 5, next goes from entry 0 to entry 1, then to the empty hand because entry 2 repeats
// type 5, then back to entry 0.
void step_through_items(command_header *command, int16_t internal_command_identifier, const char *description,
    step direction)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, description, 0, nullptr, &order)) return;
    for (int16_t u = 0; u < order.monster_count; ++u) {
        const int16_t monster_index = order.monster_indexes[u];
        monster_data *monster = get_monster_data(monster_index);
        const int16_t count = held_count(monster);
        // A unit that holds nothing is passed over before its attack is touched, so the order does
        // not interrupt it.
        if (count == 0) continue;
        hold_an_attack_in_progress(monster_index);
        monster = get_monster_data(monster_index);
        // 1.
        if (monster->carrying_object_index == NONE) {
            carry(monster_index, monster->held_object_indexes[direction == step::next ? 0 : count - 1]);
            continue;
        }
        // 2.
        const int16_t i = held_position(monster, monster->carrying_object_index);
        // The object in hand is not among the held ones, so there is no place to step from and the
        // hand stays as it is.
        if (i == NONE) continue;
        // 3. Only the first object of each type is a stop.
        bool duplicate[MAXIMUM_ARTIFACTS_PER_MONSTER] = {};
        // An entry is compared only with those before it, so the first of a type stays unmarked.
        // Types 5, 7, 5 give false, false, true. Entries that name no object share the type NONE
        // and count as repeats of each other too.
        for (int16_t j = 0; j < count; ++j) {
            for (int16_t k = 0; k < j && !duplicate[j]; ++k)
                duplicate[j] = item_type(monster->held_object_indexes[k]) == item_type(monster->held_object_indexes[j]);
        }
        // 4.
        int16_t chosen = NONE;
        // The search starts beside the present entry and runs to the end of the list in that
        // direction, so chosen stays NONE when only repeats are left there.
        if (direction == step::next) {
            for (int16_t j = int16_t(i + 1); j < count && chosen == NONE; ++j)
                if (!duplicate[j]) chosen = j;
        } else {
            for (int16_t j = int16_t(i - 1); j >= 0 && chosen == NONE; --j)
                if (!duplicate[j]) chosen = j;
        }
        carry(monster_index, chosen == NONE ? int16_t(NONE) : monster->held_object_indexes[chosen]);
    }
}

} // namespace

// Gives the units a new goal but moves nothing itself: an accepted unit gets the object as its
// goal and asks for a path. A unit for which monster_could_pick_up_object answers 0 is skipped
// before any field is written, so it keeps the orders it had.
void execute_pick_up_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "pick up", _command_pick_up_flags,
            "!(command->flags&~_command_pick_up_flags)", &order)) {
        return;
    }
    const auto *pick_up = static_cast<const command_pick_up_data *>(order.decoded.record);
    for (int16_t u = 0; u < order.monster_count; ++u) {
        const int16_t monster_index = order.monster_indexes[u];
        // The slot is looked up in the object table before its identifier is compared.
        if (!monster_could_pick_up_object(monster_index, pick_up->object_index, pick_up->object_identifier)) continue;
        monster_data *monster = get_monster_data(monster_index);
        // A movement put off until later is dropped along with its target, or it could take the
        // unit away from the object again.
        monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
        monster->deferred_target_index = NONE;
        if (object_data *body = try_and_get_object_data(monster->object_index))
            body->flags &= ~_object_pausing_for_obstacle_to_move_flag;
        monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag | _monster_wants_to_run_extra_flag
            | _monster_should_use_closest_range_attack_extra_flag
            | _monster_will_use_old_collision_detection_extra_flag);
        // The index and the identifier are kept together, so that another object which has since
        // taken the same slot can be told from the one ordered.
        monster->pick_up_object_index = pick_up->object_index;
        monster->pick_up_object_identifier = pick_up->object_identifier;
        // What the earlier orders left behind goes before the new flags are set: targets, retreat,
        // standing ground and a pending special ability would compete with the walk to the object.
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_responding_to_target_command_flag
            | _monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag
            | _monster_has_obstructed_path_flag | _monster_needs_to_retreat_flag | _monster_is_retreating_flag
            | _monster_should_close_on_target_flag | _monster_was_stopped_flag | _monster_will_use_special_ability_flag
            | _monster_standing_ground_flag);
        monster->flags |= _monster_responding_to_command_flag | _monster_needs_new_path_flag
            | _monster_wants_to_pick_up_object_flag;
        // Old waypoints would lead along the previous route, so they are discarded along with the
        // request for a new path.
        monster->waypoint_count = 0;
    }
}

void execute_rename_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "rename", _command_rename_flags,
            "!(command->flags&~_command_rename_flags)", &order)) {
        return;
    }
    // An order without a string still gives strlcpy a valid pointer. The copy is cut to the size
    // of the name field and terminated within it.
    const char *name = order.decoded.string ? order.decoded.string : "";
    for (int16_t u = 0; u < order.monster_count; ++u) {
        monster_data *monster = get_monster_data(order.monster_indexes[u]);
        strlcpy(monster->name, name, sizeof(monster->name));
        monster->display_dirty_flags |= _monster_name_dirty_flag;
    }
}

void execute_detach_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "detach", _command_detach_flags,
            "!(command->flags&~_command_detach_flags)", &order)) {
        return;
    }
    const auto *detach = static_cast<const command_detach_data *>(order.decoded.record);
    for (int16_t u = 0; u < order.monster_count; ++u)
        detach_monster(order.monster_indexes[u], detach->new_owner_player_index, false);
}

// Chooses the object in hand by type and position, or empties the hand when the number is NONE.
void execute_inventory_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "inventory", 0, nullptr, &order)) return;
    const auto *inventory = static_cast<const command_inventory_data *>(order.decoded.record);
    for (int16_t u = 0; u < order.monster_count; ++u) {
        const int16_t monster_index = order.monster_indexes[u];
        hold_an_attack_in_progress(monster_index);
        if (inventory->number == NONE) {
            carry(monster_index, NONE);
            continue;
        }
        const monster_data *monster = get_monster_data(monster_index);
        // The lookup returns a position below the held count. The branch for an absent type reads
        // the entry at the count itself, which is why it first makes sure that the count is below
        // the array's size.
        const int16_t position = position_of_item(monster, inventory->type, inventory->number);
        if (position != NONE) {
            carry(monster_index, monster->held_object_indexes[position]);
        } else if (held_count(monster) < MAXIMUM_ARTIFACTS_PER_MONSTER) {
            // Holding none of the type takes the entry just past the last held object, as films expect: after
            // drops it still names the object that was moved down, or NONE.
            carry(monster_index, monster->held_object_indexes[held_count(monster)]);
        }
    }
}

// A number of NONE means the object in hand, and any other number is resolved by type as in the
// inventory order. A unit with an empty hand, or without the type, drops nothing.
void execute_inventory_drop_command(command_header *command, int16_t internal_command_identifier)
{
    monster_order order;
    if (!begin_monster_order(command, internal_command_identifier, "inventory drop", 0, nullptr, &order)) return;
    const auto *inventory = static_cast<const command_inventory_data *>(order.decoded.record);
    for (int16_t u = 0; u < order.monster_count; ++u) {
        const int16_t monster_index = order.monster_indexes[u];
        monster_data *monster = get_monster_data(monster_index);
        const int16_t position = inventory->number == NONE
            ? (monster->carrying_object_index == NONE ? int16_t(NONE)
                                                      : held_position(monster, monster->carrying_object_index))
            : position_of_item(monster, inventory->type, inventory->number);
        if (position != NONE) monster_command_drop_projectile(monster, monster_index, position);
    }
}

void execute_inventory_prev_command(command_header *command, int16_t internal_command_identifier)
{
    step_through_items(command, internal_command_identifier, "inventory prev", step::previous);
}

void execute_inventory_next_command(command_header *command, int16_t internal_command_identifier)
{
    step_through_items(command, internal_command_identifier, "inventory next", step::next);
}

// Exchanges a held object for a projectile lying at the unit's position. The old object is deleted
// only near the end, because its type, identifier and state are still needed for the new one. Null
// units, positions outside the held count and entries without an object are refused before
// anything changes.
void monster_command_drop_projectile(monster_data *monster, int16_t monster_index, int16_t position)
{
    if (!monster || position < 0 || position >= held_count(monster)) return;
    const int16_t object_index = monster->held_object_indexes[position];
    object_data *object = try_and_get_object_data(object_index);
    if (!object) return;
    const artifact_definition *artifact = item_artifact(object_index);
    const bool overrides = artifact && (artifact->flags & _artifact_overrides_owner_monster_flag);
    // Noted now because carrying_object_index is cleared further down, while steps 4 and 5 both
    // depend on the answer.
    const bool carried = object_index == monster->carrying_object_index;
    // 1.
    if (artifact && (artifact->flags & _artifact_cannot_be_discarded_flag)) return;
    // 2.
    hold_an_attack_in_progress(monster_index);
    // An object that cannot be discarded has already returned by now, so a refused drop leaves the
    // attack undisturbed.
    monster = get_monster_data(monster_index);
    // 3.
    const object_data *body = get_object_data(monster->object_index);
    new_projectile_data request = {};
    request.type = object->owner_index;
    request.location.position = body->location.position;
    request.location.yaw = body->location.yaw;
    request.location.pitch = body->location.pitch;
    request.owner_monster_index = monster_index;
    request.owner_projectile_index = NONE;
    request.owner_object_index = object_index;
    const int16_t projectile_index = new_projectile(&request);
    // 4.
    monster = get_monster_data(monster_index);
    // Creating the projectile also creates an object, so both records are fetched again before
    // use.
    object = get_object_data(object_index);
    if (const projectile_data *projectile = try_and_get_projectile_data(projectile_index)) {
        object_data *dropped = get_object_data(projectile->object_index);
        // The dropped object takes over the identifier of the held one. This comes before the
        // local projectile group is told of its new central object, since that call passes the
        // identifier on.
        dropped->identifier = object->identifier;
        if (artifact) {
            // Without the keeps-charge flag the dropped object stays in the state it was created
            // with.
            if (artifact->flags & _artifact_keeps_charge_flag) dropped->state = object->state;
            // Up to version 160, dropping an overriding artifact from the hand gives the unit back
            // its own type and speed.
            if (!gameplay_version_above(GAMEPLAY_VERSION_160) && carried && overrides) {
                monster->type = monster->orig_type;
                monster->base_movement_speed = monster->orig_base_movement_speed;
            }
            if (projectile->local_projectile_group_index != NONE) {
                set_local_projectile_group_central_object(projectile->local_projectile_group_index,
                    projectile->object_index, dropped->identifier);
            }
        }
    }
    // 5.
    if (carried) {
        get_object_data(monster->object_index)->flags |= _object_animation_last_frame_flag;
        if (!gameplay_version_above(GAMEPLAY_VERSION_160) && overrides) {
            monster->type = monster->orig_type;
            monster->base_movement_speed = monster->orig_base_movement_speed;
            // Mana gathered under the other type may exceed what the original type can hold: 50
            // with a maximum of 30 becomes 30, while 20 stays 20.
            if (const monster_definition *original = get_monster_definition(monster->orig_type))
                monster->mana = std::min(monster->mana, original->maximum_mana);
        }
        // The hand is emptied before the switch, which then finds no carried object and sets
        // artifact_index to NONE.
        monster->carrying_object_index = NONE;
        switch_monster_artifact(monster_index);
        monster = get_monster_data(monster_index);
        monster->display_dirty_flags |= _monster_items_dirty_flag;
    }
    // 6. The entry past the new last keeps what it named: a choose-item order may read it.
    delete_object(object_index);
    // The entries behind the gap move down by one. Dropping position 0 of 4, 9, 7 leaves 9, 7, 7
    // with a count of 2, and dropping position 2 leaves 4, 9, NONE. The order of the remaining
    // objects does not change.
    const int16_t count = held_count(monster);
    monster->held_object_indexes[position] = NONE;
    for (int16_t i = position; i + 1 < count; ++i)
        monster->held_object_indexes[i] = monster->held_object_indexes[i + 1];
    if (vassert_true(monster->held_object_count, "monster->held_object_count"))
        monster->held_object_count = int8_t(count - 1);
    // 7.
    calculate_monster_speed(monster_index);
}

} // namespace vesk
