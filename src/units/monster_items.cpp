// monster_items.cpp: what units carry: artifacts, ammunition and the object in hand.
//
// An item on the ground is a dormant projectile: its object's owner index is the projectile type and its state the
// charges of its artifact (NONE until first counted). A unit holds one object in hand, whose artifact alone may
// override the unit's kind, colours and speed; a unit that carries several keeps them, in order, in
// held_object_indexes. Every change of the object in hand ends in switch_monster_artifact, which re-derives all that
// depends on it from the unit's original kind, so that nothing an earlier artifact changed outlives it.

#include "units/monster_items.h"

#include <algorithm>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "map_actions/map_actions.h"
#include "units/artifact_definitions.h"
#include "units/monster_actions.h"
#include "units/monster_attacks.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/local_projectiles.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/world.h"

namespace vesk {

namespace {

constexpr int8_t ARTIFACT_ATTACK_PERMUTATION = -69;
constexpr int16_t UNLIMITED_CHARGES = 32767;
constexpr uint32_t TIMER_TICKS_PER_SECOND = 30;

int16_t held_count(const monster_data *monster)
{
    return std::clamp<int16_t>(monster->held_object_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
}

// The artifact of a dormant item, through its projectile definition.
const artifact_definition *item_artifact(const object_data *object, int16_t *artifact_index = nullptr)
{
    const projectile_definition *projectile = object && object->owner == _object_is_dormant_projectile
        ? get_projectile_definition(object->owner_index)
        : nullptr;
    int16_t index = projectile ? projectile->artifact_index : int16_t(NONE);
    if (artifact_index) *artifact_index = index;
    return get_artifact_definition(index);
}

int16_t initial_charges(const artifact_definition *artifact)
{
    return int16_t(artifact->initial_charges_lower_bound + vesk_random_share(artifact->initial_charges_delta));
}

int16_t maximum_charges(const artifact_definition *artifact)
{
    return artifact->maximum_charges == NONE ? UNLIMITED_CHARGES : artifact->maximum_charges;
}

bool names_a_monster(file_tag restriction)
{
    return restriction != 0 && restriction != file_tag(NONE);
}

bool same_collection(int16_t monster_type_a, int16_t monster_type_b)
{
    const monster_definition *a = get_monster_definition(monster_type_a);
    const monster_definition *b = get_monster_definition(monster_type_b);
    return a && b && a->collection_index == b->collection_index;
}

// Whether the artifact's restriction lets the unit use it: no restriction, one naming the unit's original kind, or
// (when allowed) one by collection naming a kind drawn from the original kind's collection.
bool restriction_admits(const artifact_definition *artifact, const monster_data *monster, bool by_collection)
{
    if (!names_a_monster(artifact->monster_restriction_tag)) return true;
    if (artifact->monster_restriction_type == monster->orig_type) return true;
    return by_collection && (artifact->flags & _artifact_restricted_by_collection_flag)
        && same_collection(artifact->monster_restriction_type, monster->orig_type);
}

int16_t held_position(const monster_data *monster, int16_t object_index)
{
    for (int16_t i = 0; i < held_count(monster); ++i)
        if (monster->held_object_indexes[i] == object_index) return i;
    return NONE;
}

void remove_held_entry(monster_data *monster, int16_t position)
{
    int16_t count = held_count(monster);
    // Later entries move down; the one past the new last keeps what it named, as a drop leaves it.
    for (int16_t i = position; i + 1 < count; ++i)
        monster->held_object_indexes[i] = monster->held_object_indexes[i + 1];
    monster->held_object_count = int8_t(count > 0 ? count - 1 : 0);
}

void clear_artifact_attack(monster_data *monster)
{
    if (monster->action_permutation == ARTIFACT_ATTACK_PERMUTATION) monster->action_permutation = -1;
}

// What the object is for the pick-up test: its projectile type, NONE when it is no item.
int16_t object_projectile_type(const object_data *object)
{
    if (object->owner == _object_is_dormant_projectile) return object->owner_index;
    if (object->owner == _object_is_projectile) {
        const projectile_data *projectile = try_and_get_projectile_data(object->owner_index);
        return projectile ? projectile->type : int16_t(NONE);
    }
    return NONE;
}

// The new kind's colours, floating, own group and selection (the changes of type).
void take_on_new_type(int16_t monster_index, int16_t new_type, bool *refresh)
{
    monster_data *monster = get_monster_data(monster_index);
    monster_definition *definition = get_monster_definition(new_type);
    object_data *object = get_object_data(monster->object_index);
    if (!definition) return;
    // 3.1
    monster->type = new_type;
    monster->base_movement_speed = definition->base_movement_speed;
    monster->mana = std::min(monster->mana, definition->maximum_mana);
    // 3.2
    if (gameplay_version_above(GAMEPLAY_VERSION_172)) {
        if (monster->extra_flags & _monster_is_affected_by_collection_override_extra_flag) {
            if (const unit_definition *unit = get_unit_definition(monster->unit_type))
                monster->collection_reference_index = unit->collection_reference_index;
            object->shape_collection_index = uint8_t(definition->collection_index);
            object->color_table_index = monster->orig_color_table_index;
            monster->extra_flags &= ~_monster_is_affected_by_collection_override_extra_flag;
            monster->display_dirty_flags |= _monster_headshot_dirty_flag;
        }
        const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
        if (artifact && (artifact->flags & _artifact_overrides_monster_collection_flag)) {
            int16_t unit_type = find_unit_definition_for_player(monster->owner_player_index, artifact->override_tag);
            const unit_definition *unit = get_unit_definition(unit_type);
            const collection_reference *reference = unit
                ? static_cast<const collection_reference *>(
                    try_and_get_definition(&collection_reference_definitions, unit->collection_reference_index))
                : nullptr;
            if (reference) {
                monster->collection_reference_index = unit->collection_reference_index;
                object->shape_collection_index = uint8_t(definition->collection_index);
                object->color_table_index = uint8_t(reference->color_table_indexes[0]);
                monster->extra_flags |= _monster_is_affected_by_collection_override_extra_flag;
                monster->display_dirty_flags |= _monster_headshot_dirty_flag;
            }
        }
    }
    // 3.3
    object->flags &= ~(_object_floats_on_land_flag | _object_floats_on_media_flag);
    if (definition->flags & _monster_floats_flag)
        object->flags |= _object_floats_on_land_flag | _object_floats_on_media_flag;
    if (gameplay_version_above(GAMEPLAY_VERSION_171) && (definition->hack_flags & _monster_hack_walks_on_water_flag))
        object->flags |= _object_floats_on_media_flag;
    // 3.4
    turn_local_projectile_group_off(monster->local_projectile_group_index);
    monster->local_projectile_group_index = NONE;
    turn_local_projectile_group_off(monster->current_local_projectile_group_index);
    monster->current_local_projectile_group_index = NONE;
    if (definition->local_projectile_group_type != NONE) {
        new_local_projectile_group_data group = {};
        group.type = definition->local_projectile_group_type;
        group.center = object->location.position;
        group.central_object_index = monster->object_index;
        group.central_object_identifier = object->identifier;
        group.group_opacity = 65535;
        group.yaw = object->location.yaw;
        group.color_table_index = NONE;
        int16_t group_index = new_local_projectile_group(&group);
        monster = get_monster_data(monster_index);
        monster->current_local_projectile_group_index = group_index;
        if (group_index != NONE && gameplay_version_above(GAMEPLAY_VERSION_151)) {
            if (local_projectile_group_data *started = get_local_projectile_group(group_index))
                started->monster_index = monster_index;
        }
    }
    // 3.5 The selection is the interface's and holds no game state; the refresh is the unit's.
    if (gameplay_version_above(GAMEPLAY_VERSION_171_BETA)) *refresh = true;
}

bool action_keeps_its_animation(const monster_data *monster)
{
    if (!gameplay_version_above(GAMEPLAY_VERSION_151)) return false;
    return monster->action == _monster_action_being_healed || monster->action == _monster_action_being_held
        || monster->action == _monster_action_stoned || monster->action == _monster_action_paralyzed;
}

// Puts the artifact in hand away into the inventory when the unit's original kind allows it.
void switch_to_inventory_position_0(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *original = get_monster_definition(monster->orig_type);
    if (!original || !(original->flags & _monster_carries_multiple_artifacts_flag) || held_count(monster) == 0) return;
    const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
    if (!artifact || monster->carrying_object_index == NONE) return;
    bool put_away = !(artifact->flags & _artifact_cannot_be_holstered_flag)
        || (gameplay_version_above(GAMEPLAY_VERSION_172)
            && (original->extra_flags & _monster_extra_dont_autoequip_initial_artifacts_flag));
    if (!put_away) return;
    monster->carrying_object_index = NONE;
    switch_monster_artifact(monster_index);
}

} // namespace

uint32_t monster_could_pick_up_object(int16_t monster_index, int16_t object_index, int16_t object_identifier)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    const object_data *object = try_and_get_object_data(object_index);
    // 1.
    if (!monster || !object || object->identifier != object_identifier || (object->flags & _object_is_invisible_flag))
        return 0;
    // 2.
    if (object->flags & _object_is_flag_flag)
        return _monster_could_pick_up_object_flag | _monster_could_pick_up_object_flag_flag;
    // 3.
    int16_t type = object_projectile_type(object);
    const monster_definition *definition = get_monster_definition(monster->type);
    const monster_definition *original = get_monster_definition(monster->orig_type);
    if (type == NONE || !definition) return 0;
    // 4. The type as it is, then once as its promoted type.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint32_t promoting = attempt ? uint32_t(_monster_could_pick_up_object_by_promoting_flag) : 0u;
        const projectile_definition *projectile = get_projectile_definition(type);
        if (!projectile) return 0;
        // 4.1
        if (type == definition->ammunition_projectile_type && object->color_table_permutation != 1
            && monster->ammunition_count < definition->maximum_ammunition_count) {
            return _monster_could_pick_up_object_flag | _monster_could_pick_up_object_ammunition_flag | promoting;
        }
        // 4.2
        if (gameplay_version_above(GAMEPLAY_VERSION_172) && find_matching_charges_artifact(monster, type) != NONE)
            return _monster_could_pick_up_object_flag | _monster_could_pick_up_object_artifact_charge_flag | promoting;
        // 4.3
        bool room = false;
        uint32_t additional = 0;
        const bool empty_hands = monster->carrying_object_index == NONE;
        if (!(definition->flags & _monster_carries_multiple_artifacts_flag)) {
            room = empty_hands;
        } else if (monster->held_object_count < monster->maximum_artifacts_carried) {
            const artifact_definition *in_hand = get_artifact_definition(monster->artifact_index);
            room = empty_hands || !in_hand || !(in_hand->flags & _artifact_cannot_be_holstered_flag);
            additional = _monster_could_pick_up_object_additional_flag;
        } else {
            room = !gameplay_version_above(GAMEPLAY_VERSION_151) && empty_hands;
        }
        // 4.4
        if (room) {
            bool accepted = definition->desired_projectile_volume != NONE
                && projectile->volume == definition->desired_projectile_volume;
            const artifact_definition *artifact = get_artifact_definition(projectile->artifact_index);
            if (!accepted && artifact && original)
                accepted = restriction_admits(artifact, monster, gameplay_version_above(GAMEPLAY_VERSION_151));
            if (accepted) return _monster_could_pick_up_object_flag | additional | promoting;
        }
        // 4.5
        type = projectile->promoted_projectile_type;
        if (type == NONE) return 0;
    }
    return 0;
}

uint32_t give_object_to_monster(int16_t monster_index, int16_t object_index)
{
    object_data *object = try_and_get_object_data(object_index);
    if (!object) return 0;
    // 1.
    const uint32_t flags = monster_could_pick_up_object(monster_index, object_index, object->identifier);
    if (!flags) return 0;
    monster_data *monster = get_monster_data(monster_index);
    // 2.
    if (object->owner == _object_is_projectile) sleep_projectile(object->owner_index);
    object = get_object_data(object_index);
    if (flags & _monster_could_pick_up_object_by_promoting_flag) {
        const projectile_definition *projectile = get_projectile_definition(object->owner_index);
        if (projectile && projectile->promoted_projectile_type != NONE)
            object->owner_index = projectile->promoted_projectile_type;
    }
    // 3.
    if (flags & _monster_could_pick_up_object_ammunition_flag) {
        monster->ammunition_count = int8_t(monster->ammunition_count + 1);
        monster->display_dirty_flags |= _monster_ammunition_dirty_flag;
        delete_object(object_index);
        return flags;
    }
    // 4.
    if (flags & _monster_could_pick_up_object_artifact_charge_flag) {
        int16_t matching_index = find_matching_charges_artifact(monster, object->owner_index);
        object_data *matching = try_and_get_object_data(matching_index);
        const artifact_definition *artifact = item_artifact(matching);
        if (matching && artifact) {
            int32_t added = 1;
            if (matching->owner_index == object->owner_index)
                added = object->state != NONE ? object->state : initial_charges(artifact);
            matching->state = int16_t(std::min<int32_t>(matching->state + added, maximum_charges(artifact)));
            if (matching_index != monster->carrying_object_index) {
                monster->artifact_index = NONE;
                monster->carrying_object_index = matching_index;
                switch_monster_artifact(monster_index);
            }
        }
        monster->display_dirty_flags |= _monster_ammunition_dirty_flag;
        delete_object(object_index);
        return flags;
    }
    // 5.
    if ((flags & _monster_could_pick_up_object_additional_flag)
        && held_count(monster) < MAXIMUM_ARTIFACTS_PER_MONSTER) {
        monster->held_object_indexes[held_count(monster)] = object_index;
        monster->held_object_count = int8_t(held_count(monster) + 1);
    }
    monster->carrying_object_index = object_index;
    int16_t artifact_index = NONE;
    const artifact_definition *artifact = item_artifact(object, &artifact_index);
    monster->artifact_index = artifact ? artifact_index : int16_t(NONE);
    if (artifact) {
        if (object->state == NONE) object->state = initial_charges(artifact);
        if (artifact->flags & _artifact_overrides_monster_yaw_flag)
            get_object_data(monster->object_index)->location.yaw = object->location.yaw;
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) switch_monster_artifact(monster_index);
    if (gameplay_version_above(GAMEPLAY_VERSION_170)) clear_artifact_attack(monster);
    object = get_object_data(object_index);
    object->flags = (object->flags | _object_is_invisible_flag) & ~_object_is_selected_flag;
    monster->display_dirty_flags |= _monster_items_dirty_flag;
    // 6.
    return flags;
}

void monster_picking_up(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const object_data *body = get_object_data(monster->object_index);
    if (body->flags & _object_animation_key_frame_flag) {
        const object_data *item = try_and_get_object_data(monster->pick_up_object_index);
        if (item && item->identifier == monster->pick_up_object_identifier && !(item->flags & _object_is_flag_flag)) {
            world_point2d at = {body->location.position.x, body->location.position.y};
            world_point2d there = {item->location.position.x, item->location.position.y};
            if (distance2d(&at, &there) <= MINIMUM_PICK_UP_DISTANCE
                && give_object_to_monster(monster_index, monster->pick_up_object_index)) {
                monster = get_monster_data(monster_index);
                if ((monster->flags & _monster_responding_to_command_flag)
                    && monster->internal_command_identifier != NONE) {
                    set_map_action_success(action_identifier_to_action_index(monster->internal_command_identifier));
                }
            }
        }
    }
    if (get_object_data(get_monster_data(monster_index)->object_index)->flags & _object_animation_last_frame_flag)
        set_most_appropriate_monster_action(monster_index);
}

void switch_monster_artifact(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    // 1.
    int16_t new_type = monster->orig_type;
    if (gameplay_version_above(GAMEPLAY_VERSION_172)) monster->artifact_index = NONE;
    monster->display_dirty_flags |= _monster_items_dirty_flag;
    // 2.
    object_data *carried = try_and_get_object_data(monster->carrying_object_index);
    bool overrides = false;
    if (carried && carried->owner == _object_is_dormant_projectile) {
        int16_t artifact_index = NONE;
        const artifact_definition *artifact = item_artifact(carried, &artifact_index);
        monster->artifact_index = artifact_index;
        if (artifact) {
            if (carried->state == NONE) carried->state = initial_charges(artifact);
            if (carried->expiry <= 0) carried->expiry = artifact->expiry_timer;
            overrides = (artifact->flags & _artifact_overrides_owner_monster_flag) != 0;
            if (overrides
                && (!(artifact->flags & _artifact_restrict_overrides_flag)
                    || restriction_admits(artifact, monster, true))) {
                new_type = artifact->monster_override_type;
                if (artifact->flags & _artifact_has_timed_expiry_flag)
                    monster->artifact_timer = uint32_t(carried->expiry) * TIMER_TICKS_PER_SECOND;
            }
        }
    }
    // 3.
    bool refresh = false;
    if (new_type != monster->type && new_type != NONE) {
        take_on_new_type(monster_index, new_type, &refresh);
        monster = get_monster_data(monster_index);
    }
    // 4.
    calculate_monster_speed(monster_index);
    // 5.
    if (((!gameplay_version_above(GAMEPLAY_VERSION_171_BETA) && overrides) || refresh)
        && !action_keeps_its_animation(monster)) {
        set_monster_action(monster_index, monster->action, 0);
        monster = get_monster_data(monster_index);
    }
    // 6.
    if (monster->carrying_object_index == NONE) monster->artifact_index = NONE;
}

void calculate_monster_speed(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const artifact_definition *in_hand = get_artifact_definition(monster->artifact_index);
    if (monster->carrying_object_index != NONE && in_hand && (in_hand->flags & _artifact_cannot_be_holstered_flag))
        return;
    if (held_count(monster) == 0) return;
    constexpr uint32_t SLOWS = _artifact_overrides_owner_monster_flag | _artifact_always_slow_when_held_flag;
    for (int16_t i = 0; i < held_count(monster); ++i) {
        const artifact_definition *artifact = item_artifact(try_and_get_object_data(monster->held_object_indexes[i]));
        if (!artifact || (artifact->flags & SLOWS) != SLOWS) continue;
        const monster_definition *slow = get_monster_definition(artifact->monster_override_type);
        if (slow) monster->base_movement_speed = std::min(monster->base_movement_speed, slow->base_movement_speed);
    }
}

void delete_monster_carried_object_monsters(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const int16_t carried = monster->carrying_object_index;
    const int16_t position = held_position(monster, carried);
    if (position != NONE) {
        remove_held_entry(monster, position);
        if (held_count(monster) > 0) {
            delete_object(carried);
            monster->artifact_index = NONE;
            monster->carrying_object_index =
                monster->held_object_indexes[std::min<int16_t>(position, int16_t(held_count(monster) - 1))];
        }
        // The only entry stays in hand: the next call finds it outside the inventory and deletes it.
    } else if (carried != NONE) {
        if (try_and_get_object_data(carried)) delete_object(carried);
        monster->carrying_object_index = NONE;
        monster->artifact_index = NONE;
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) switch_monster_artifact(monster_index);
    monster = get_monster_data(monster_index);
    monster->display_dirty_flags |= _monster_items_dirty_flag;
    clear_artifact_attack(monster);
}

void delete_monster_carried_object_unit_control(int16_t monster_index, int16_t switch_monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const int16_t carried = monster->carrying_object_index;
    const int16_t position = held_position(monster, carried);
    if (position != NONE) remove_held_entry(monster, position);
    if (try_and_get_object_data(carried)) delete_object(carried);
    monster->carrying_object_index = NONE;
    if (monster->artifact_index != NONE && try_and_get_monster_data(switch_monster_index))
        switch_monster_artifact(switch_monster_index);
    monster = get_monster_data(monster_index);
    monster->display_dirty_flags |= _monster_items_dirty_flag;
    monster->artifact_index = NONE;
    clear_artifact_attack(monster);
}

void give_artifacts_from_projectile_group(int16_t monster_index, int16_t projectile_group_type)
{
    if (!vassert_true(monster_index != NONE && projectile_group_type != NONE,
            "monster_index != NONE && projectile_group_index != NONE"))
        return;
    const projectile_group_definition *group = get_projectile_group_definition(projectile_group_type);
    if (!group || !try_and_get_monster_data(monster_index)) return;
    const int16_t parts = std::clamp<int16_t>(group->number_of_parts, 0, MAXIMUM_NUMBER_OF_PARTS_PER_PROJECTILE_GROUP);
    for (int16_t p = 0; p < parts; ++p) {
        const projectile_group_part_definition &part = group->parts[p];
        const int32_t count = part.count_lower_bound + vesk_random_share(part.count_delta);
        for (int32_t n = 0; n < count; ++n) {
            if (part.projectile_type == NONE) continue;
            const int16_t type = vesk_random() > part.appearing_fraction ? part.fail_projectile_type
                                                                         : part.projectile_type;
            if (type == NONE) continue;
            const object_data *body = get_object_data(get_monster_data(monster_index)->object_index);
            new_projectile_data request = {};
            request.type = type;
            request.location = body->location;
            request.damage_scale = SHORT_FIXED_ONE;
            request.owner_monster_index = NONE;
            request.owner_projectile_index = NONE;
            request.owner_object_index = NONE;
            request.target_monster_index = NONE;
            const int16_t projectile_index = new_projectile(&request);
            const projectile_data *projectile = try_and_get_projectile_data(projectile_index);
            if (!projectile) continue;
            const int16_t object_index = projectile->object_index;
            if (!give_object_to_monster(monster_index, object_index)) {
                // Sleeping leaves the object alone on the ground; it goes too.
                if (try_and_get_projectile_data(projectile_index)) sleep_projectile(projectile_index);
                if (try_and_get_object_data(object_index)) delete_object(object_index);
                continue;
            }
            if (gameplay_version_above(GAMEPLAY_VERSION_172)) switch_to_inventory_position_0(monster_index);
        }
        if (!gameplay_version_above(GAMEPLAY_VERSION_172)) switch_to_inventory_position_0(monster_index);
    }
}

int16_t get_monster_artifact_charges(const monster_data *monster)
{
    const object_data *carried = monster ? try_and_get_object_data(monster->carrying_object_index) : nullptr;
    if (!carried || monster->artifact_index == NONE) return 0;
    return carried->state;
}

int16_t get_monster_artifact_charges_max(const monster_data *monster)
{
    if (!monster || monster->carrying_object_index == NONE) return 0;
    const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
    if (!artifact) return 0;
    if (artifact->flags & _artifact_projectile_pickup_adds_charges_flag) return maximum_charges(artifact);
    return int16_t(artifact->initial_charges_lower_bound + artifact->initial_charges_delta);
}

} // namespace vesk
