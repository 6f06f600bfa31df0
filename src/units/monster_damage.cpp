// monster_damage.cpp: how units take damage: blocking, stone, paralysis, charm, flinching, and what the dying drop.

#include "units/monster_damage.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "units/artifact_definitions.h"
#include "units/damage.h"
#include "units/monster_actions.h"
#include "units/monster_attacks.h"
#include "units/monster_creation.h"
#include "units/monster_definitions.h"
#include "units/monster_entrances.h"
#include "units/monster_planning.h"
#include "units/monster_targeting.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/local_projectile_definitions.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/path.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// Where in the bounds object's height a dropped item starts, in 1/256: anywhere in its upper half.
inline constexpr short_fixed DROP_POSITION_LOWER_BOUND = 128;
inline constexpr short_fixed DROP_POSITION_DELTA = 128;

} // namespace

// Advances a petrifying unit towards full stone. While the permutation is still turning to stone,
// each call starts the stoning effect group at the unit's position, and the permutation becomes
// stoned only once attack_timer has gone below zero. After that, calls do nothing.
void monster_stoned(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    switch (monster->action_permutation) {
    case _monster_action_permutation_stoned: break;
    case _monster_action_permutation_turning_to_stone: {
        // The type is NONE when the current map doesn't load the group. The effect is then
        // skipped, but the change of permutation below must still happen.
        const int16_t type = get_internal_projectile_group_type(_internal_projectile_group_stoning_effect);
        if (type != NONE) {
            new_projectile_group_data group = {};
            group.type = type;
            group.owner_object_index = monster->object_index;
            group.bounds_object_index = monster->object_index;
            group.owner_monster_index = monster_index;
            get_object_point(_object_point, monster->object_index, &group.epicenter);
            new_projectile_group(&group);
        }
        if (monster->attack_timer < 0) monster->action_permutation = _monster_action_permutation_stoned;
        break;
    }
    // Precondition: the unit is in one of the two stone permutations. accelerate_monster puts it
    // in the first one when it sets the stoned action.
    default: vhalt("monster_stoned(): bad permutation #%d", int(monster->action_permutation)); break;
    }
}

// A kind that keeps its ammunition still loses explosives to a blast that sets them off.
bool drop_monster_ammunition(const monster_definition *definition, int16_t ammunition_projectile_type,
    int16_t ammunition_count, boolean artifact_ammo, const new_projectile_group_data *group_data)
{
    // False means nothing was dropped because there is no usable projectile type or the kind keeps
    // its ammunition. True means the drop was allowed, even if the count was zero or some of the
    // parts could not be created.
    if (ammunition_projectile_type == NONE) return false;
    const projectile_definition *projectile = get_projectile_definition(ammunition_projectile_type);
    if (!projectile) return false;
    if ((definition->flags & _monster_does_not_drop_ammo_when_dying_flag)
        && !((group_data->flags & _new_projectile_group_detonate_explosives_flag)
            && projectile_class_is_explosive(projectile->projectile_class))) {
        return false;
    }
    // Each round becomes its own part of the group, with its own place in the upper half of the
    // bounds object. A count of zero or less drops nothing.
    for (int16_t i = 0; i < ammunition_count; ++i) {
        int16_t dropped = new_projectile_group_part(group_data, DROP_POSITION_LOWER_BOUND, DROP_POSITION_DELTA,
            ammunition_projectile_type, 0, false);
        // Only ammunition that came out of an artifact, and is itself an artifact, needs a charge.
        // A round that could not be created is passed over and the loop goes on to the next one.
        if (dropped == NONE || !artifact_ammo || projectile->artifact_index == NONE) continue;
        // The object's state holds an artifact's charges, so each dropped round is worth exactly
        // one. An artifact with 3 charges becomes three rounds of one charge each.
        get_object_data(get_projectile_data(dropped)->object_index)->state = 1;
    }
    return true;
}

// True means the carried object was deleted here. False covers an object or projectile definition
// that can't be found, a part that couldn't be created, and the normal case where the object lives
// on as the dropped projectile's object. After a false result the object may therefore still
// exist.
bool drop_carried_object(int16_t unit_type, int16_t object_index, const new_projectile_group_data *group_data)
{
    object_data *object = try_and_get_object_data(object_index);
    if (!object) return false;
    // A held object's owner index is its projectile type.
    const int16_t projectile_type = object->owner_index;
    const projectile_definition *projectile = get_projectile_definition(projectile_type);
    if (!projectile) return false;
    if (const artifact_definition *artifact = get_artifact_definition(projectile->artifact_index)) {
        constexpr uint32_t charges_as_ammunition = _artifact_projectile_pickup_adds_charges_flag
            | _artifact_charges_drop_as_ammo_flag;
        // Both flags must be set, hence the comparison with the whole mask instead of a plain test
        // for nonzero. Versions up to 172 drop such an artifact as an ordinary object.
        if (gameplay_version_above(GAMEPLAY_VERSION_172)
            && (artifact->flags & charges_as_ammunition) == charges_as_ammunition) {
            const unit_definition *unit = get_unit_definition(unit_type);
            const monster_definition *definition = unit ? get_monster_definition(unit->monster_type) : nullptr;
            if (definition) {
                // A negative state counts as no charges and drops no rounds. The result is ignored
                // because the artifact itself is deleted below whether or not its charges could be
                // dropped.
                drop_monster_ammunition(definition, artifact->projectile_types[0], std::max<int16_t>(object->state, 0),
                    true, group_data);
            }
            delete_object(object_index);
            return true;
        }
        if (artifact->flags & _artifact_dont_drop_on_death_flag) {
            delete_object(object_index);
            return true;
        }
    }
    // The carried object itself flies off as the part, so it keeps its slot and identifier.
    int16_t part = new_projectile_group_part(group_data, DROP_POSITION_LOWER_BOUND, DROP_POSITION_DELTA,
        projectile_type, 0, false);
    // Without a part there is nothing to attach the object to, so it is left exactly as it was.
    if (part == NONE) return false;
    projectile_data *dropped = get_projectile_data(part);
    // The charges are read before replace_object puts the new projectile's object in this slot's
    // place. They are written back at the end only for artifacts flagged to keep their charge.
    const int16_t charges = get_object_data(object_index)->state;
    replace_object(object_index, dropped->object_index);
    // The projectile was created with an object of its own. Once the carried object has taken that
    // object's place, the projectile must refer to the carried object's index, or it would go on
    // using the replaced one.
    dropped->object_index = object_index;
    const artifact_definition *artifact = get_artifact_definition(projectile->artifact_index);
    if (artifact && (artifact->flags & _artifact_keeps_charge_flag)) get_object_data(object_index)->state = charges;
    return false;
}

namespace {

// Applied in step 3 of accelerate_monster, before the difficulty reduction and before
// damage_object takes the absorbed share.
inline constexpr int32_t STONED_DAMAGE_MULTIPLIER = 2;
inline constexpr tag CONFUSION_LOCAL_PROJECTILE_GROUP_TAG = make_tag("coef");
// The charge range of a kind, in cells, sits in the terrain cost of this index.
inline constexpr int32_t CHARGE_RANGE_TERRAIN_COST_INDEX = 10;

// The damage as a share of the maximum vitality, in 1/65536.
int32_t system_shock(int32_t damage, int32_t maximum_vitality)
{
    // This test comes before the zero check, so positive damage against a maximum of 0 counts as a
    // full shock, while zero damage against it gives 0 and avoids the division. In the ordinary
    // case, 64 damage against a maximum of 256 gives 16384, a quarter of 65536.
    if (damage > maximum_vitality) return 65535;
    if (maximum_vitality == 0) return 0;
    return int32_t(uint32_t(damage) * 65536u) / maximum_vitality;
}

// Used to decide whether paralysis or a change of owner may replace the current action. Being
// healed counts here, unlike in the narrower test below.
bool action_is_incapacitated(int32_t action)
{
    return action == _monster_action_being_healed || action == _monster_action_being_held
        || action == _monster_action_stoned || action == _monster_action_paralyzed;
}

// Leaves out being healed, because a unit under healing can still flinch unless its flags say that
// the healing cannot be stopped. accelerate_monster tests that case separately.
bool action_is_held_stoned_or_paralyzed(int32_t action)
{
    return action == _monster_action_being_held || action == _monster_action_stoned
        || action == _monster_action_paralyzed;
}

// An index alone isn't enough, because the attacker may have died since the damage was launched
// and its slot may hold another unit. The identifier must match as well. Null means there is no
// attacker to credit, blame or answer.
monster_data *live_aggressor(const damage_data *data)
{
    if (data->owner_monster_index == NONE) return nullptr;
    monster_data *aggressor = try_and_get_monster_data(data->owner_monster_index);
    return aggressor && aggressor->identifier == data->owner_monster_identifier ? aggressor : nullptr;
}

// An attack cut short: its abort, and a deferred movement order gives up the target it was waiting on.
void abort_monster_attack(int16_t monster_index)
{
    // Callers check that the unit is attacking first, because action_permutation is passed on as
    // the attack to abort.
    monster_data *monster = get_monster_data(monster_index);
    handle_monster_attack(monster_index, monster->action_permutation, _monster_attack_abort);
    if (gameplay_version_above(GAMEPLAY_VERSION_130)
        && (monster->extra_flags & _monster_has_deferred_movement_command_extra_flag)) {
        // How much of the target is forgotten depends on the version: up to 160 only the deferred
        // order is cleared, above 160 the index and location flags go too, and from the 170 beta
        // the general target flag goes as well. These gates must stay apart for older versions to
        // behave as before.
        if (gameplay_version_above(GAMEPLAY_VERSION_160))
            monster->flags &= ~(_monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag);
        if (current_gameplay_version >= GAMEPLAY_VERSION_170_BETA) monster->flags &= ~_monster_has_valid_target_flag;
        monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
    }
}

// Passes the result back through the damage record: the unit has dealt with the impact, and this
// is the projectile group to use for it. NONE still marks the impact as handled but names no
// group.
void report_impact(damage_data *data, int16_t projectile_group_type)
{
    data->flags |= _detonation_projectile_group_handled_by_obstacle_flag;
    data->detonation_projectile_group_type = projectile_group_type;
}

// A charmed unit goes over to the attacker's player when a kind of that player can take it.
bool charm_monster(int16_t monster_index, const damage_data *data)
{
    monster_data *monster = get_monster_data(monster_index);
    const unit_definition *attacker = get_unit_definition(data->owner_unit_index);
    if (!attacker) return false;
    // The new owner comes from the attacking unit's definition. A definition without a player has
    // none to offer, so versions above 160 fall back to the player who owns the live aggressor,
    // and earlier ones give up.
    int16_t new_player = attacker->player_index;
    if (new_player == NONE) {
        if (!gameplay_version_above(GAMEPLAY_VERSION_160)) return false;
        const monster_data *aggressor = live_aggressor(data);
        if (!aggressor) return false;
        new_player = aggressor->owner_player_index;
    }
    // A unit that already belongs to that player is not charmed again, so it keeps its identifier,
    // target and action.
    if (new_player == NONE || new_player == monster->owner_player_index) return false;
    bool needs_matching_kind = false;
    // Three rules by version. Up to 150 no matching kind is needed. Above 150 and up to 160 the
    // new player must always have one. Above 160 the search is needed only when the unit's parent
    // tag has no definition for the new player.
    if (gameplay_version_above(GAMEPLAY_VERSION_150) && !gameplay_version_above(GAMEPLAY_VERSION_160)) {
        needs_matching_kind = true;
    } else if (gameplay_version_above(GAMEPLAY_VERSION_160)) {
        const unit_definition *own = get_unit_definition(monster->unit_type);
        needs_matching_kind = !own || find_unit_definition_for_player(new_player, own->parent_unit_tag) == NONE;
    }
    if (needs_matching_kind) {
        bool found = false;
        // A match is a unit definition of the new player with the same monster type as the unit's
        // orig_type, which need not be its current type. The search ends at the first match, and
        // without one the charm fails before anything has been changed.
        for (int16_t type = 0; !found && type < unit_definitions.count; ++type) {
            const unit_definition *candidate = get_unit_definition(type);
            found = candidate && candidate->player_index == new_player && candidate->monster_type == monster->orig_type;
        }
        if (!found) return false;
    }
    // From here the charm can no longer fail. The died procedures run for a unit that is still
    // alive, and they run before detach_monster is given the new player, so this order matters to
    // whatever they look up.
    give_monster_new_identifier(monster_index);
    call_monster_died_procs(monster_index, _monster_died_clear_presets_flag);
    detach_monster(monster_index, new_player, true);
    drop_monster_target(monster);
    // Above version 150 a unit that is being healed, held, stoned or paralyzed stays in that
    // action under its new owner. Choosing a fresh action would free it early.
    if (!(gameplay_version_above(GAMEPLAY_VERSION_150) && action_is_incapacitated(monster->action)))
        set_most_appropriate_monster_action(monster_index);
    return true;
}

void confuse_monster(int16_t monster_index, const damage_data *data, int32_t damage_done)
{
    monster_data *monster = get_monster_data(monster_index);
    monster->extra_flags |= _monster_is_confused_extra_flag | _monster_does_not_autotarget_extra_flag;
    // Mana sets the length when there is any: 2560 gives (76800 >> 8) / 5 = 60. Otherwise the
    // damage done sets it: 512 gives 15360 >> 8 = 60. Up to version 130 the mana formula is used
    // even at zero mana, which gives a timer of 0.
    monster->confusion_timer = (!gameplay_version_above(GAMEPLAY_VERSION_130) || data->mana_used != 0)
        ? int16_t(((data->mana_used * 30) >> 8) / 5)
        : int16_t((damage_done * 30) >> 8);
    drop_monster_target(monster);
    // The path flags, waypoints and path itself are cleared together with the target, so the unit
    // doesn't keep walking a route planned before it was confused.
    monster->flags &= ~(_monster_needs_new_path_flag | _monster_has_obstructed_path_flag);
    monster->waypoint_count = 0;
    delete_path(&monster->path_index);
    // A definition count of NONE means there is no table to search, so the lookup is skipped.
    const int16_t type = local_projectile_group_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&local_projectile_group_definitions, CONFUSION_LOCAL_PROJECTILE_GROUP_TAG, false,
            false);
    const object_data *object = try_and_get_object_data(monster->object_index);
    // The visual effect is optional. The flags and timer are already set, so leaving here still
    // leaves the unit confused.
    if (type == NONE || !object) return;
    new_local_projectile_group_data group = {};
    group.type = type;
    group.center = object->location.position;
    group.central_object_index = monster->object_index;
    group.central_object_identifier = object->identifier;
    group.group_opacity = fixed_fraction(NONE);
    group.yaw = object->location.yaw;
    group.color_table_index = NONE;
    monster->local_projectile_group_index = new_local_projectile_group(&group);
}

// Makes the unit forget its target, its orders and its special ability, then taunt.
// accelerate_monster calls this only while the berserk flag is clear, so a unit already berserk
// doesn't go through it again on later hits.
void make_monster_berserk(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    give_monster_new_identifier(monster_index);
    monster->extra_flags |= _monster_is_berserk_extra_flag;
    monster->target_monster_index = NONE;
    uint32_t lost = _monster_has_valid_target_flag | _monster_responding_to_command_flag
        | _monster_responding_to_target_command_flag | _monster_has_valid_target_index_flag
        | _monster_will_use_special_ability_flag | _monster_is_using_special_ability_flag
        | _monster_target_has_caused_melee_damage_flag;
    if (gameplay_version_above(GAMEPLAY_VERSION_170)) lost |= _monster_was_stopped_flag;
    monster->flags &= ~lost;
    make_monster_taunt(monster_index);
}

} // namespace

// Test seams: exposed for the golden table; the game reaches it through accelerate_monster.
int32_t monster_propulsion_modifier(uint16_t damage_to_propulsion, int32_t damage, int16_t damage_type,
    int16_t velocity)
{
    // The result is truncated to an integer, so a narrower type could round a borderline value to
    // a different number. The build stops on platforms whose long double lacks a 64-bit mantissa.
    static_assert(LDBL_MANT_DIG == 64, "propulsion needs an extended long double");
    const long double k = (long double)damage_to_propulsion * 0.75L / 65535.0L;
    // Kinetic and slashing damage use the velocity itself, capped at 6, while other types use a
    // fraction that reaches 1 at velocity 64. At velocity 32 a kinetic hit therefore has a factor
    // of 6 and an explosion 0.5.
    const long double f = (damage_type == _damage_kinetic || damage_type == _damage_steel_slashing)
        ? std::min<long double>(velocity, 6.0L)
        : std::min<long double>((long double)velocity / 64.0L, 1.0L);
    // For example, damage_to_propulsion 65535 gives k = 0.75. With 512 damage and a factor of 1
    // the result is 0.75 * 512 / 256 * 65536 = 98304. No velocity or no damage gives 0.
    return int32_t(k * ((long double)damage * f) * (1.0L / 256.0L) * 65536.0L);
}

namespace {

// Thrown back from the epicenter, or from the aggressor when it stands close; a throw already under way gives way
// only to a clearly stronger one.
void propel_monster(int16_t monster_index, const damage_definition *definition, const damage_data *data,
    int32_t damage_done)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *kind = get_monster_definition(monster->type);
    const int32_t modifier = monster_propulsion_modifier(uint16_t(kind->damage_to_propulsion), damage_done,
        definition->type, data->velocity);
    // With no push the unit only shows the hit. Returning here also keeps the division by the
    // modifier below from dividing by zero.
    if (modifier == 0) {
        set_monster_action(monster_index, _monster_action_taking_damage, 0);
        return;
    }
    if (monster->action == _monster_action_being_propelled
        && !(monster->propulsion_speed + monster->propulsion_speed / 4 < int16_t(7208960 / modifier))) {
        return;
    }
    set_monster_action(monster_index, _monster_action_being_propelled, 0);
    object_data *object = get_object_data(monster->object_index);
    world_point3d epicenter = data->epicenter;
    const monster_data *aggressor = live_aggressor(data);
    const object_data *aggressor_object = aggressor ? try_and_get_object_data(aggressor->object_index) : nullptr;
    const world_point3d &here = object->location.position;
    // The test compares the epicenter, not the aggressor, with the unit. An impact within two
    // radii on both axes is almost on top of the unit and gives a poor direction, so the
    // aggressor's position is used as the origin instead.
    if (aggressor_object && std::abs(here.x - epicenter.x) < 2 * object->radius
        && std::abs(here.y - epicenter.y) < 2 * object->radius) {
        epicenter = aggressor_object->location.position;
        const int32_t facing = arctangent(epicenter.x - here.x, epicenter.y - here.y);
        // The unit turns to face its aggressor only if it was already within a quarter circle of
        // doing so. One struck from behind keeps its facing.
        if (angular_difference(object->location.yaw, facing) <= QUARTER_CIRCLE) object->location.yaw = angle(facing);
    }
    // The direction runs from the epicenter to the unit, so it points away from the blow. It must
    // be worked out after the epicenter has been replaced by the aggressor's position.
    monster->propelled_yaw = angle(arctangent(here.x - epicenter.x, here.y - epicenter.y));
    // Kept as the films have it: the far side is bounded by the mesh's size in cells, not in world units.
    auto destination = [](int32_t unit, int32_t from, int32_t cells) -> int32_t {
        if (unit < from) return from - unit;
        if (unit > from) return std::min(cells, 2 * unit - from);
        return unit;
    };
    monster->path_destination.x = world_distance(destination(here.x, epicenter.x, mesh_globals.mesh_width));
    monster->path_destination.y = world_distance(destination(here.y, epicenter.y, mesh_globals.mesh_height));
    // Timer and speed both grow with the modifier. A modifier of 98304 gives a timer of 98304 * 10
    // / 65536 = 15 and a speed of 98304 * 110 / 65536 = 165.
    monster->propelled_timer = int16_t(int32_t(uint32_t(modifier) * 10u) / 65536);
    monster->propulsion_speed = int16_t(int32_t(uint32_t(modifier) * 110u) / 65536);
    monster->flags &= ~_monster_evading_obstacle_flag;
}

// Whether the hurt unit takes its aggressor as its target, and whether it then falls back from it.
void answer_aggressor(int16_t monster_index, const damage_definition *definition, int16_t aggressor_index,
    bool flinched)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *kind = get_monster_definition(monster->type);
    const monster_data *aggressor = get_monster_data(aggressor_index);
    const object_data *object = get_object_data(monster->object_index);
    const object_data *aggressor_object = try_and_get_object_data(aggressor->object_index);
    // Stays 0 when the aggressor has no object, so such an aggressor counts as being within reach
    // in the distance tests below.
    int32_t distance = 0;
    if (aggressor_object) {
        const world_point2d here = {object->location.position.x, object->location.position.y};
        const world_point2d there = {aggressor_object->location.position.x, aggressor_object->location.position.y};
        distance = distance2d(&here, &there);
    }
    const bool long_range = definition->flags & _damage_is_long_range_flag;
    const bool under_target_command = monster->flags & _monster_responding_to_target_command_flag;
    const bool under_movement_command = monster->flags & _monster_responding_to_command_flag;
    // Drops a target that the unit has failed to attack. The general target flag goes too, unless
    // a target location is still valid, because that flag covers both kinds of target.
    auto forget_failed_target = [monster] {
        if ((monster->flags & _monster_has_valid_target_index_flag)
            && (monster->extra_flags & _monster_failed_to_attack_extra_flag)) {
            monster->flags &= ~_monster_has_valid_target_index_flag;
            if (!(monster->flags & _monster_has_valid_target_location_flag))
                monster->flags &= ~_monster_has_valid_target_flag;
        }
    };

    bool tries = true;
    bool retreat = false;
    uint16_t switch_flags = _switch_target_activate_adjacents_flag;
    if (long_range) {
        // A unit that was told to stop doesn't go after a ranged attacker. Close attacks take the
        // other branch and are not held back by this flag.
        if (monster->flags & _monster_was_stopped_flag) {
            tries = false;
        } else if (kind->monster_class == _monster_class_melee) {
            // Melee units answer ranged fire only from an aggressor within their critical
            // distance, so distant archers can't draw them out.
            tries = distance <= kind->critical_distance;
            if (kind->hack_flags & _monster_hack_mixes_missile_and_melee_behaviour_flag) {
                if (!under_movement_command) forget_failed_target();
                if (!under_target_command) {
                    // Set here directly, so it stands even if the unit doesn't try to change
                    // target or the switch further down fails. The local retreat flag, by
                    // contrast, takes effect only after a successful switch.
                    monster->flags |= _monster_needs_to_retreat_flag;
                    retreat = std::min(linear_distance_to_enemy(monster_index), distance) > kind->activation_distance;
                }
            }
        } else if (kind->monster_class == _monster_class_missile) {
            if (!under_target_command) forget_failed_target();
            const bool blast = definition->type == _damage_explosion
                || definition->type == _damage_explosive_electricity;
            // A missile unit falls back from ranged damage that comes from beyond its activation
            // distance. With either of the two game options set, blasts never make it fall back,
            // whatever the distance.
            retreat = !(distance <= kind->activation_distance
                || ((game_.option_flags & (_game_option_uses_krv_flag | _game_option_uses_anticlump_flag)) && blast));
        } else {
            retreat = true;
        }
    } else {
        switch_flags |= _switch_target_close_range_flag;
        if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
            if (kind->monster_class == _monster_class_melee) {
                // A movement order outranks the answer to a close attack. Without one, the unit
                // answers when the aggressor is within either its critical or its activation
                // distance.
                if (under_movement_command) tries = false;
                else if (distance > kind->critical_distance) tries = distance <= kind->activation_distance;
            } else if (kind->monster_class == _monster_class_missile) {
                if (!under_target_command) forget_failed_target();
                retreat = distance > kind->activation_distance;
            } else {
                retreat = true;
            }
        } else {
            // Relies on the order of the monster class values: the suicide class and every class
            // after it fall back, the ones before it don't. Reordering that enumeration would
            // change the behaviour of old versions.
            retreat = kind->monster_class >= _monster_class_suicide;
        }
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_130) && !gameplay_version_above(GAMEPLAY_VERSION_160)
        && (kind->hack_flags & _monster_hack_unit_can_charge_flag)
        && (monster->action == _monster_action_moving || monster->action == _monster_action_turning)
        && monster->action_permutation != _monster_action_permutation_running) {
        const int32_t charge_range = int32_t(kind->terrain_costs[CHARGE_RANGE_TERRAIN_COST_INDEX]) * WORLD_ONE;
        // For versions above 130 and up to 160, a close attack always makes a walking or turning
        // charger want to run, while a ranged one does so only from inside the charge range. This
        // happens before the early return, so it doesn't depend on a change of target.
        if (!long_range || distance < charge_range) monster->extra_flags |= _monster_wants_to_run_extra_flag;
    }
    // A unit in the middle of an attack changes target only if the hit made it flinch. By then
    // accelerate_monster has already aborted that attack, or has cleared the flinch because the
    // attack could not be interrupted.
    if (!tries || !(flinched || monster->action != _monster_action_attacking)) return;
    if (!try_and_switch_target_indexes(monster_index, aggressor_index, switch_flags)) return;
    if (kind->monster_class == _monster_class_melee && !long_range)
        monster->flags |= _monster_target_has_caused_melee_damage_flag;
    // Falling back is decided only after the switch succeeded, and a unit ordered onto a
    // particular target doesn't give ground.
    if (retreat && !under_target_command) monster->flags |= _monster_needs_to_retreat_flag;
}

// Chooses who is credited with the damage. Must run while the unit's slot still exists, because it
// reads the unit's flags.
void record_damage_statistics(int16_t monster_index, const damage_data *data, int32_t damage_done, bool died)
{
    const monster_data *monster = get_monster_data(monster_index);
    const int32_t version = current_gameplay_version;
    // Healing is negative damage. Above version 151 it counts as zero, so it doesn't reduce the
    // totals.
    if (gameplay_version_above(GAMEPLAY_VERSION_151) && damage_done < 0) damage_done = 0;
    bool netgame = monster->extra_flags
        & (_monster_is_netgame_target_extra_flag | _monster_is_hunted_creature_extra_flag);
    const bool ambient_life = monster->extra_flags & _monster_is_ambient_life_extra_flag;
    const bool ignores_commands = monster->flags & _monster_ignores_user_commands_flag;
    // In these versions, units that ignore their player's commands are left out of the statistics
    // altogether, unless they are the targets or hunted creatures of a net game.
    if ((!gameplay_version_above(GAMEPLAY_VERSION_130)
            || (version >= GAMEPLAY_VERSION_170_BETA && version <= GAMEPLAY_VERSION_170))
        && ignores_commands && !netgame) {
        return;
    }
    if (version == GAMEPLAY_VERSION_130) {
        adjust_damage_statistics(data->owner_unit_index, monster_index, damage_done, died, netgame, ambient_life, true,
            false);
        return;
    }
    const bool hunting = game_.scoring == _game_scoring_hunting;
    // A unit that ignores commands and gives no visibility is scored like ambient life, except
    // when it is a net game objective in assassination or hunting.
    bool counts_as_ambient = ignores_commands && (monster->extra_flags & _monster_has_no_visibility_extra_flag)
        && !(netgame && (game_.scoring == _game_scoring_assassination || hunting));
    if (hunting) {
        const monster_data *owner = data->owner_monster_index == NONE
            ? nullptr
            : try_and_get_monster_data(data->owner_monster_index);
        // Damage dealt by the hunted creature itself earns nobody credit, and its victim isn't
        // counted as a net game target.
        if (owner && (owner->extra_flags & _monster_is_hunted_creature_extra_flag)) {
            counts_as_ambient = true;
            netgame = false;
        }
        if (!gameplay_version_above(GAMEPLAY_VERSION_172) && data->owner_monster_index == NONE)
            counts_as_ambient = true;
    }
    // Counting as ambient passes NONE as the attacking unit, so the damage is recorded without
    // crediting whoever caused it.
    if (counts_as_ambient) {
        adjust_damage_statistics(NONE, monster_index, damage_done, died, netgame, true, true, true);
    } else {
        adjust_damage_statistics(data->owner_unit_index, monster_index, damage_done, died, netgame, ambient_life, true,
            false);
    }
}

int16_t death_type_for(const damage_definition *definition, const monster_data *monster, const monster_definition *kind,
    int32_t shock)
{
    const bool immobile = monster->extra_flags & _monster_immobile_extra_flag;
    // Later rules override earlier ones, so the order matters. Shock sets the starting point, a
    // blast makes the death hard, gas makes it soft, and fire applies if the kind has a burning
    // death. The stone rule comes last, so a stoned unit killed by fire still dies hard unless it
    // is immobile.
    int16_t death = shock > kind->hard_death_system_shock ? _monster_death_hard : _monster_death_soft;
    const bool blast = definition->type == _damage_explosion || definition->type == _damage_magical
        || definition->type == _damage_explosive_electricity;
    if (blast && !immobile) death = _monster_death_hard;
    if (definition->type == _damage_gas) death = _monster_death_soft;
    if (definition->type == _damage_fire && kind->burning_death_projectile_group_type != NONE)
        death = _monster_death_fire;
    if (!blast && monster->action == _monster_action_stoned && !immobile) death = _monster_death_hard;
    return death;
}

} // namespace

// Applies one damage record to one unit. Hold, healing and stoning only change its action and
// return. All other types adjust the damage, apply it, work out the reactions, answer the
// aggressor, record statistics, and then either report the impact or kill the unit. The step order
// matters because later steps read the action and flags set by earlier ones.
void accelerate_monster(const damage_definition *definition, damage_data *data, int16_t monster_index)
{
    monster_data *monster = try_and_get_monster_data(monster_index);
    if (!monster) return;
    const monster_definition *kind = get_monster_definition(monster->type);
    object_data *object = try_and_get_object_data(monster->object_index);
    if (!kind || !object) return;
    const short_fixed *modifiers = get_monster_effect_modifiers(monster_index, true,
        !gameplay_version_above(GAMEPLAY_VERSION_172), gameplay_version_above(GAMEPLAY_VERSION_180_BETA));
    // Recorded before any early return, so hits that are blocked or have no effect also name their
    // source. NONE replaces an earlier aggressor.
    monster->aggressor_monster_index = data->owner_monster_index;

    switch (definition->type) {
    case _damage_hold:
        // A second hold on a held unit is ignored, so it neither restarts nor lengthens the timer.
        if (monster->action == _monster_action_being_held) return;
        if (monster->action == _monster_action_attacking) abort_monster_attack(monster_index);
        set_monster_action(monster_index, _monster_action_being_held, NONE);
        // The damage gives the length of the hold: 1024 becomes 1024 * 30 >> 8 = 120.
        monster->attack_timer = int16_t((data->damage * 30) >> 8);
        report_impact(data, NONE);
        return;
    case _damage_healing: {
        const monster_data *healer = live_aggressor(data);
        // Negative damage works only when it comes from a live unit of the same team. Zero or
        // positive healing damage passes from anyone.
        if (data->damage < 0 && !(healer && healer->owner_team_index == monster->owner_team_index)) return;
        if (current_gameplay_version == GAMEPLAY_VERSION_170_BETA2 && (kind->flags & _monster_cannot_be_healed_flag))
            return;
        if (monster->action == _monster_action_attacking) abort_monster_attack(monster_index);
        set_monster_action(monster_index, _monster_action_being_healed, NONE);
        report_impact(data, NONE);
        return;
    }
    case _damage_stoning:
        // A stone modifier of 0 makes the unit immune. A null modifier table means no immunity, so
        // it has to be tested before it is indexed.
        if (monster->action == _monster_action_stoned || (modifiers && modifiers[_effect_modifier_stone] == 0)) return;
        set_monster_action(monster_index, _monster_action_stoned, _monster_action_permutation_turning_to_stone);
        report_impact(data, NONE);
        return;
    default: break;
    }

    // The general case.
    const bool slashing = definition->type == _damage_steel_slashing || definition->type == _damage_claws_slashing;
    // Two separate answers are kept: whether the unit reports the impact at all, and which group
    // it names. Later steps change them independently, so a slashing hit that does no damage is
    // still reported, with NONE as its group.
    bool shows_impact = slashing;
    int16_t impact = slashing ? kind->melee_impact_projectile_group_type : int16_t(NONE);
    int32_t damage = data->damage;

    // 1.
    if (monster->action == _monster_action_blocking && (monster->flags & _monster_has_valid_target_index_flag)
        && data->owner_monster_index != NONE && data->owner_monster_index == monster->target_monster_index) {
        // Blocking works only against the unit's current target. A blocked hit ends here with no
        // damage, flinch or statistics, and an invisible unit stays invisible. Damage that cannot
        // be blocked is halved and carries on with the block's impact.
        if (!(definition->flags & _damage_cannot_be_blocked_flag)) {
            report_impact(data, kind->blocked_impact_projectile_group_type);
            return;
        }
        damage >>= 1;
        shows_impact = true;
        impact = kind->blocked_impact_projectile_group_type;
    }
    // 2.
    if (monster->extra_flags & _monster_is_invisible_extra_flag) set_monster_magical_invisibility(monster_index, false);
    // 3.
    if (!gameplay_version_above(GAMEPLAY_VERSION_130) || !(monster->extra_flags & _monster_immobile_extra_flag)) {
        if (monster->action == _monster_action_stoned) {
            damage *= STONED_DAMAGE_MULTIPLIER;
            shows_impact = true;
            impact = get_internal_projectile_group_type(_internal_projectile_group_stone_impact_effect);
        } else if ((kind->flags & _monster_turns_to_stone_when_killed_flag)
            && object->vitality < object->maximum_vitality / 4) {
            // The vitality is still the value before this hit. With a maximum of 400, a unit at 99
            // turns to stone and one at 100 does not. This hit isn't doubled, but the steps below
            // already see the stoned action, so it prevents flinching and affects the death type.
            set_monster_action(monster_index, _monster_action_stoned, _monster_action_permutation_turning_to_stone);
        }
    }
    // 4.
    const player_data *owner = monster->owner_player_index == NONE
        ? nullptr
        : try_and_get_player_data(monster->owner_player_index);
    // Eases cooperative play for units a human player can command: 300 damage becomes 150 on the
    // lowest level and 225 on the next. This follows the stone doubling, so on the lowest level
    // the two cancel out.
    if ((game_.option_flags & _game_option_cooperative_flag) && owner && owner->type == _player_is_human
        && !(monster->flags & _monster_ignores_user_commands_flag)) {
        if (game_.difficulty_level == _difficulty_kindergarten) damage /= 2;
        else if (game_.difficulty_level == _difficulty_easy) damage = damage * 3 / 4;
    }
    // 5.
    if ((monster->extra_flags & _monster_is_being_traded_extra_flag) && damage > 0) damage = 0;
    // 6.
    uint32_t result = 0;
    int32_t damage_done = 0;
    // Everything above adjusts the incoming damage, and everything below works from the outcome:
    // whether the unit died, the result flags, the damage done and the vitality that is left.
    const bool died = damage_object(monster->object_index, definition, damage, kind->absorbed_fraction, &result,
        &damage_done);
    const bool absorbed = result & _was_absorbed_flag;
    const bool stunned = result & _is_stunned_flag;
    const int32_t shock = system_shock(damage_done, object->maximum_vitality);

    // A throw implies a flinch. The two are set together in step 9 and cleared together in step
    // 11.
    bool flinches = false;
    bool propelled = false;
    if (!died) {
        // 7.
        if ((result & _is_paralyzed_flag) && !action_is_incapacitated(monster->action))
            set_monster_action(monster_index, _monster_action_paralyzed, _monster_action_permutation_being_paralyzed);
        if (absorbed) {
            shows_impact = true;
            impact = kind->absorbed_impact_projectile_group_type;
        } else if (damage_done == 0) {
            impact = NONE;
        }
        // Up to version 160 a charm result hides the impact even if the unit didn't change sides.
        // Above that, only a successful change hides it.
        if ((result & _is_charmed_flag) && data->owner_unit_index != NONE) {
            const bool changed_sides = charm_monster(monster_index, data);
            if (!gameplay_version_above(GAMEPLAY_VERSION_160) || changed_sides) shows_impact = false;
        }
        if ((result & _is_confused_flag) && !(monster->extra_flags & _monster_is_confused_extra_flag))
            confuse_monster(monster_index, data, damage_done);
        // 8.
        const bool may_react = !action_is_held_stoned_or_paralyzed(monster->action) && (damage_done != 0 || absorbed)
            && !(definition->flags & _damage_does_not_make_monsters_flinch_flag);
        // A stun stands in for the shock threshold but not for the other conditions. The action is
        // read after step 7, so a unit paralyzed by this same hit doesn't flinch.
        flinches = (shock >= kind->flinch_system_shock || stunned) && may_react
            && !(monster->action == _monster_action_being_healed
                && (monster->flags & _monster_healing_cannot_be_stopped_flag));
        // 9.
        const bool throwable_type = definition->type == _damage_explosion || definition->type == _damage_magical
            || definition->type == _damage_kinetic || definition->type == _damage_steel_slashing
            || definition->type == _damage_explosive_electricity;
        if ((kind->flags & _monster_can_be_propelled_flag) && (shock >= kind->propelled_system_shock || stunned)
            && may_react && throwable_type) {
            propelled = flinches = true;
        }
        // 10.
        if (!(monster->extra_flags & _monster_is_berserk_extra_flag)) {
            // The share is taken after the damage: 100 left of 400 gives 16384. A zero threshold
            // in the definition turns that trigger off, and a maximum of 0 never triggers by
            // vitality.
            const int32_t vitality_fraction = object->maximum_vitality == 0
                ? 0
                : int32_t(uint32_t(object->vitality) * 65536u) / object->maximum_vitality;
            const bool by_shock = kind->berserk_system_shock != 0 && shock > kind->berserk_system_shock;
            const bool by_vitality = kind->berserk_vitality != 0 && object->maximum_vitality != 0
                && vitality_fraction < kind->berserk_vitality;
            if (by_shock || by_vitality) make_monster_berserk(monster_index);
        }
        // 11.
        if (flinches && monster->action == _monster_action_attacking) {
            const monster_attack_definition *attack = get_monster_attack_definition(monster_index,
                monster->action_permutation);
            // When either the attack or the damage forbids interruption, the unit still loses
            // vitality but keeps attacking, with no flinch or throw.
            if ((attack->flags & _monster_attack_cannot_be_aborted_flag)
                || (definition->flags & _damage_does_not_interrupt_events_flag)) {
                flinches = propelled = false;
            } else {
                abort_monster_attack(monster_index);
            }
        }
    }
    // 12.
    const bool distracted = monster->extra_flags & (_monster_is_confused_extra_flag | _monster_is_berserk_extra_flag);
    // A survivor that is confused or berserk, perhaps only since this hit, doesn't answer its
    // aggressor, and no sounds are played for it. A death is still handled, so the killer gets its
    // experience.
    if (monster_data *aggressor = live_aggressor(data); aggressor && !(!died && distracted)) {
        const int16_t aggressor_index = data->owner_monster_index;
        const bool enemy = aggressor->owner_team_index != monster->owner_team_index
            || (game_.scoring == _game_scoring_hunting
                && (monster->extra_flags & _monster_is_hunted_creature_extra_flag));
        if (enemy && died) {
            // Experience is held in a byte, so it is capped before the cast: 250 plus 10 stays at
            // 255 instead of wrapping round to 4.
            aggressor->experience = byte(std::min(255, aggressor->experience + std::abs(kind->experience_point_value)));
            aggressor->display_dirty_flags |= _monster_experience_dirty_flag;
            if (!(kind->flags & _monster_is_inanimate_object_flag)) {
                // A berserk killer taunts three times in four. The number is drawn only for
                // berserk killers, so reordering the two tests would change the sequence of later
                // draws.
                if ((aggressor->extra_flags & _monster_is_berserk_extra_flag) && (vesk_random() & 3) != 0)
                    make_monster_taunt(aggressor_index);
                play_monster_sound(aggressor_index,
                    (kind->flags & _monster_is_undead_flag) ? _monster_sound_caused_death_of_enemy_undead
                                                            : _monster_sound_caused_enemy_death);
            }
        } else if (enemy) {
            answer_aggressor(monster_index, definition, aggressor_index, flinches);
        } else {
            // Picks which of the two units may complain about the friendly hit. It is drawn before
            // the healing test, so a number is used up even when no sound follows. Moving it would
            // shift later random results.
            const bool aggressor_speaks = vesk_random() & 1;
            if (!(gameplay_version_above(GAMEPLAY_VERSION_150) && damage < 0)) {
                if (aggressor_speaks) {
                    play_monster_sound(aggressor_index,
                        died ? _monster_sound_caused_friendly_death : _monster_sound_hit_friendly_unit);
                } else if (!(gameplay_version_above(GAMEPLAY_VERSION_150)
                               && monster->action == _monster_action_stoned)) {
                    play_monster_sound(monster_index, _monster_sound_hit_by_friendly_unit);
                }
            }
        }
    }
    // 13.
    record_damage_statistics(monster_index, data, damage_done, died);
    // The statistics had to come first because kill_monster frees the unit's slot. A survivor's
    // throw or flinch is also started only now, after the aggressor has been answered, because
    // answer_aggressor looks at the action the unit had before.
    if (!died) {
        // 14.
        if (propelled) propel_monster(monster_index, definition, data, damage_done);
        else if (flinches) set_monster_action(monster_index, _monster_action_taking_damage, 0);
        if (shows_impact) report_impact(data, impact);
        return;
    }
    // 15.
    kill_monster(monster_index, definition, data, death_type_for(definition, monster, kind, shock));
}

} // namespace vesk
