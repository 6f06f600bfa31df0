// monster_update.cpp: every unit's tick: the staggered target scan, then each unit's timers, path and action.
//
// The game tick calls update_monsters once per tick, after the commands of the tick have run and projectiles have
// moved, so a unit always acts on the orders it was given this tick. Everything here is lockstep simulation: the
// slot order, the order of the steps of a unit and the order of the random draws are what every machine of a game
// repeats, and the version rules keep each older behaviour for the films and peers that played it.
//
// Two passes make a tick. The scan comes first and looks at one slot in 64 (the slot of game_time mod 64, then
// every 64th), so each unit is looked at on the same ticks on every machine, a little over every two seconds: it
// paints what the unit sees into the picture being built (published when the pass starts at slot 0), makes the
// winners celebrate, refreshes the way a walking unit is heading, and lets an unordered unit pick its own target.
// Whatever the scan decided, the unit pass then carries out in the same tick.
//
// The unit pass takes the slots in order and reads the table's count again after every unit: a unit created
// during the pass in a higher slot gets its tick at once. A unit's tick replans its path when something asked for
// it; a stop asked in the same tick comes after the replanning, so the unit ends the tick idle. It counts its timers
// down (never below -1 for attacks, 0 for artifacts), lets a confused unit wander, and runs its action's procedure.
// That procedure may end the unit: once its slot is free nothing more of it is touched, not even its mana. Units
// that have left the mesh are painted (they may still see for a hidden observer) but take no tick at all.
//
// A unit forgets its target in one fixed way (drop_monster_target); the confused wander uses it, as do the
// modules that plan and move.

#include "units/monster_update.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/errors.h"
#include "game/game.h"
#include "units/artifact_definitions.h"
#include "units/monster_actions.h"
#include "units/monster_attacks.h"
#include "units/monster_items.h"
#include "units/monster_planning.h"
#include "units/monster_targeting.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/path.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

inline constexpr int32_t SCAN_FOR_TARGETS_COUNT = 64;
inline constexpr int32_t SCAN_FOR_TARGETS_MASK = SCAN_FOR_TARGETS_COUNT - 1;
inline constexpr int32_t ENDGAME_CELEBRATIONS_LOWER_BOUND = 30;
inline constexpr int32_t ENDGAME_CELEBRATIONS_DELTA = 20;
// The wander point lies on a circle of this radius: the trigonometric tables' 16384 shifted down by five.
inline constexpr int32_t CONFUSION_WANDER_RADIUS_SHIFT = 5;
inline constexpr uint32_t ARTIFACT_EXPIRY_TICKS_PER_SECOND = 30;
inline constexpr uint16_t AUTOMATIC_TARGET_SWITCH_FLAGS = _switch_target_activate_adjacents_flag
    | _switch_target_suppress_melee_attacks_flag;
static_assert(AUTOMATIC_TARGET_SWITCH_FLAGS == 10);

int32_t visibility_swaps_by_scan = 0;

int16_t used_monster_slots()
{
    return monster_data_globals.count == NONE ? int16_t(0) : monster_data_globals.count;
}

bool action_is_one_of(const monster_data *monster, std::initializer_list<int8_t> actions)
{
    return std::find(actions.begin(), actions.end(), monster->action) != actions.end();
}

// Attacks in progress and pick-ups hold the unit's timers where they are.
bool action_holds_timers(const monster_data *monster)
{
    return action_is_one_of(monster,
        {_monster_action_aiming_attack, _monster_action_attacking, _monster_action_picking_up});
}

world_point2d ground_point(const world_point3d &p)
{
    return {p.x, p.y};
}

// A walking unit without a target heads for where its path leads this tick.
void refresh_path_destination(int16_t monster_index, monster_data *monster, const object_data *object)
{
    adjust_path_destination_for_obstacles(monster_index);
    world_point2d here = ground_point(object->location.position);
    monster->path_segment_length = short_world_distance(distance2d(&here, &monster->path_destination));
    bool faces_its_way = !gameplay_version_above(GAMEPLAY_VERSION_130)
        || ((monster->flags & _monster_has_valid_target_index_flag) && monster->target_monster_index != monster_index)
        || !(monster->flags & _monster_has_final_desired_yaw_flag);
    if (!faces_its_way) return;
    int32_t dx = monster->path_destination.x - here.x, dy = monster->path_destination.y - here.y;
    if (dx == 0 && dy == 0 && gameplay_version_above(GAMEPLAY_VERSION_171_BETA)) return;
    monster->desired_yaw = angle(arctangent(dx, dy));
}

void scan_monster(int16_t monster_index)
{
    build_monster_visibility(monster_index);
    monster_data *monster = get_monster_data(monster_index);
    if (monster->flags & _monster_has_left_the_mesh_flag) return;
    object_data *object = get_object_data(monster->object_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    object->flags &= ~_object_was_chosen_to_take_damage_flag;

    if (game_.winning_team_index != NONE && monster->owner_team_index == game_.winning_team_index
        && !(definition && definition->monster_class == _monster_class_ambient_life)
        && !(monster->flags & _monster_has_celebrated_flag)
        && action_is_one_of(monster,
            {_monster_action_idle, _monster_action_moving, _monster_action_turning,
                _monster_action_holding_for_attack})) {
        // The permutation is the number of celebrations.
        int32_t celebrations = ENDGAME_CELEBRATIONS_LOWER_BOUND
            + ((int32_t(vesk_random()) * ENDGAME_CELEBRATIONS_DELTA) >> 16);
        set_monster_action(monster_index, _monster_action_celebrating, int16_t(celebrations));
    }

    if (action_is_one_of(monster, {_monster_action_moving, _monster_action_holding_for_attack})) {
        if (monster->flags & _monster_has_valid_target_flag) {
            if (linear_distance_to_best_point_of_attack(monster_index) != 0)
                monster->flags |= _monster_needs_new_path_flag;
        } else if (monster->flags & _monster_wants_to_pick_up_object_flag) {
            monster->flags |= _monster_needs_new_path_flag;
        } else {
            refresh_path_destination(monster_index, monster, object);
        }
    }

    constexpr uint32_t ORDERED_FLAGS = _monster_responding_to_command_flag | _monster_responding_to_target_command_flag
        | _monster_is_retreating_flag | _monster_was_stopped_flag | _monster_will_use_special_ability_flag
        | _monster_is_using_special_ability_flag;
    if (!action_is_one_of(monster,
            {_monster_action_celebrating, _monster_action_taunting, _monster_action_aiming_attack})
        && !(monster->flags & ORDERED_FLAGS) && !(monster->extra_flags & _monster_does_not_autotarget_extra_flag)) {
        int16_t target = closest_most_appropriate_target(monster_index, _closest_most_appropriate_target_periodic_scan);
        if (target != NONE) try_and_switch_target_indexes(monster_index, target, AUTOMATIC_TARGET_SWITCH_FLAGS);
    }
}

void scan_for_targets()
{
    for (int32_t i = game_.game_time & SCAN_FOR_TARGETS_MASK; i < used_monster_slots(); i += SCAN_FOR_TARGETS_COUNT) {
        // The limited-visibility picture is painted over a whole period and published once per period.
        if (i == 0) {
            swap_visibility_buffers();
            ++visibility_swaps_by_scan;
        }
        if (try_and_get_monster_data(i)) scan_monster(int16_t(i));
    }
}

// A unit asked to stop stands idle; one that was about to use its special ability uses the reflexive one, if any.
void stop_monster(int16_t monster_index, monster_data *monster)
{
    bool will_use_special_ability = monster->flags & _monster_will_use_special_ability_flag;
    set_monster_action(monster_index, _monster_action_idle, 0);
    if (will_use_special_ability) {
        monster->flags |= _monster_will_use_special_ability_flag;
        int16_t attack_index = choose_monster_attack_index(monster_index,
            _choose_reflexive_special_ability_attack_index);
        if (attack_index == NONE) {
            monster->flags &= ~_monster_will_use_special_ability_flag;
        } else {
            handle_monster_attack(monster_index, attack_index, _monster_attack_aim);
            monster->flags |= _monster_is_using_special_ability_flag;
            monster->flags &= ~_monster_will_use_special_ability_flag;
        }
    }
    monster->flags &= ~(_monster_needs_to_stop_flag | _monster_has_final_desired_yaw_flag);
    monster->waypoint_count = 0;
}

void update_timed_artifact(int16_t monster_index, monster_data *monster)
{
    if (!action_holds_timers(monster) && monster->artifact_timer != 0) --monster->artifact_timer;
    if (monster->artifact_index == NONE || monster->carrying_object_index == NONE) return;
    if (monster->artifact_timer != 0) {
        object_data *carried = get_object_data(monster->carrying_object_index);
        if (!carried) return;
        int16_t seconds = int16_t(monster->artifact_timer / ARTIFACT_EXPIRY_TICKS_PER_SECOND);
        if (seconds != carried->expiry) monster->display_dirty_flags |= _monster_items_dirty_flag;
        // From 1511 the shown time never reaches 0 while the artifact lasts.
        carried->expiry = (seconds == 0 && gameplay_version_above(GAMEPLAY_VERSION_151)) ? int16_t(1) : seconds;
        return;
    }
    const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
    if (artifact && (artifact->flags & _artifact_has_timed_expiry_flag)) {
        VESK_CHECK(_assertion_plain, monster->carrying_object_index != NONE, "monster->carrying_object_index!= NONE",
            nullptr);
        delete_monster_carried_object_monsters(monster_index);
    }
}

// The first of the unit's attacks that strikes in melee, if any.
bool has_melee_attack(const monster_definition *definition)
{
    if (!definition) return false;
    for (int16_t i = 0; i < definition->number_of_attacks; ++i) {
        int16_t type = definition->attacks[i].projectile_type;
        if (type == NONE) continue;
        const projectile_definition *projectile = get_projectile_definition(type);
        if (projectile && (projectile->flags & _projectile_is_melee_attack_flag)) return true;
    }
    return false;
}

// An idle confused unit forgets its target and strikes at, or walks to, a random point at wander distance.
void confused_monster_wanders(int16_t monster_index, monster_data *monster, const monster_definition *definition)
{
    if (monster->flags & _monster_has_valid_target_index_flag) drop_monster_target(monster);
    bool strikes = (vesk_random() & 1) && has_melee_attack(definition);
    angle direction = vesk_random();
    const world_point3d &here = get_object_data(monster->object_index)->location.position;
    world_point2d point = {here.x + (table_cosine(direction) >> CONFUSION_WANDER_RADIUS_SHIFT),
        here.y + (table_sine(direction) >> CONFUSION_WANDER_RADIUS_SHIFT)};
    world_point3d target = {point.x, point.y, get_mesh_height(&point, _land_height)};
    if (strikes) {
        set_monster_target_location(monster_index, &target, 0);
    } else {
        set_monster_waypoints(monster_index, 1, &point, 0, angle(vesk_random()));
    }
}

void update_confusion(int16_t monster_index, monster_data *monster, const monster_definition *definition)
{
    monster->confusion_timer = int16_t(monster->confusion_timer - 1);
    if (monster->confusion_timer <= 0) {
        monster->extra_flags &= ~_monster_is_confused_extra_flag;
        if (!gameplay_version_above(GAMEPLAY_VERSION_151)) monster->flags &= ~_monster_ignores_user_commands_flag;
        monster->extra_flags &= ~_monster_does_not_autotarget_extra_flag;
        bool incapacitated = action_is_one_of(monster,
            {_monster_action_being_healed, _monster_action_being_held, _monster_action_stoned,
                _monster_action_paralyzed});
        if (!gameplay_version_above(GAMEPLAY_VERSION_150) || !incapacitated)
            set_most_appropriate_monster_action(monster_index);
        turn_local_projectile_group_off(monster->local_projectile_group_index);
        monster->local_projectile_group_index = NONE;
    } else if (monster->action == _monster_action_idle) {
        confused_monster_wanders(monster_index, monster, definition);
    }
}

void update_mana(monster_data *monster, const monster_definition *definition)
{
    int32_t maximum = definition->maximum_mana, rate = definition->mana_recharge_rate, mana = monster->mana;
    if (!gameplay_version_above(GAMEPLAY_VERSION_130)) {
        if (mana < maximum) monster->mana = short_fixed(std::min(maximum, mana + rate));
        return;
    }
    if (monster->extra_flags & _monster_immobile_extra_flag) return;
    if (mana < maximum && rate > 0) {
        monster->mana = short_fixed(std::min(maximum, mana + rate));
    } else if (mana > 0 && rate < 0) {
        monster->mana = short_fixed(std::max(0, mana + rate));
    }
}

void update_monster(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    // 1.
    if (monster->target_monster_index == NONE) {
        monster->flags &= ~_monster_has_valid_target_index_flag;
        if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA)
            && !(monster->flags & _monster_has_valid_target_location_flag)) {
            monster->flags &= ~_monster_has_valid_target_flag;
        }
    }
    // 2.
    animate_object(monster->object_index);
    // 3. Attacks in progress and incapacitated units neither replan nor stop.
    if (monster->action >= _monster_action_idle && monster->action <= _monster_action_aiming_attack) {
        if (monster->flags & _monster_needs_new_path_flag) plan_monster_path(monster_index);
        if (monster->flags & _monster_needs_to_stop_flag) stop_monster(monster_index, monster);
    }
    // 4.
    if (!action_holds_timers(monster) && monster->attack_timer >= 0)
        monster->attack_timer = int16_t(monster->attack_timer - 1);
    // 5.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) update_timed_artifact(monster_index, monster);
    // 6.
    const monster_definition *definition = get_monster_definition(monster->type);
    if (monster->extra_flags & _monster_is_confused_extra_flag) update_confusion(monster_index, monster, definition);
    // 7.
    update_monster_action(monster_index);
    // 8. The action may have ended the unit.
    if (monster->identifier == 0) return;
    // 9.
    definition = get_monster_definition(monster->type);
    if (definition && definition->maximum_mana != 0) update_mana(monster, definition);
}

// A unit that arrived during the pregame shows its entrance on the first tick of play.
void spawn_entrance_projectile_group(int16_t monster_index, monster_data *monster)
{
    const monster_definition *definition = get_monster_definition(monster->type);
    if (definition && definition->entrance_projectile_group_type != NONE) {
        const object_data *object = get_object_data(monster->object_index);
        new_projectile_group_data data = {};
        data.type = definition->entrance_projectile_group_type;
        data.owner_object_index = monster->object_index;
        data.bounds_object_index = monster->object_index;
        data.owner_monster_index = monster_index;
        data.epicenter = object->location.position;
        new_projectile_group(&data);
    }
    monster->extra_flags &= ~_monster_should_spawn_entrance_proj_group_extra_flag;
}

void update_every_monster(bool entrances)
{
    // The count is read again after every unit: a unit created in a higher slot is updated in the same tick.
    for (int16_t i = 0; i < used_monster_slots(); ++i) {
        monster_data *monster = try_and_get_monster_data(i);
        if (!monster || (monster->flags & _monster_has_left_the_mesh_flag)) continue;
        // A unit whose object is gone has nothing to animate or move; it is reported and passed over.
        bool has_object = try_and_get_object_data(monster->object_index) != nullptr;
        if (entrances) {
            if (!VESK_CHECK(_assertion_plain, has_object, "SLOT_IS_USED(get_object_data(monster->object_index))",
                    nullptr)) {
                continue;
            }
            if ((monster->extra_flags & _monster_should_spawn_entrance_proj_group_extra_flag)
                && game_.time_state != _game_time_pregame) {
                spawn_entrance_projectile_group(i, monster);
            }
        } else if (!has_object) {
            continue;
        }
        update_monster(i);
    }
}

} // namespace

void update_monsters()
{
    scan_for_targets();
    update_every_monster(true);
}

void update_monsters_13()
{
    scan_for_targets();
    update_every_monster(false);
}

int32_t get_visibility_swaps_by_scan()
{
    return visibility_swaps_by_scan;
}

void reset_visibility_swaps_by_scan()
{
    visibility_swaps_by_scan = 0;
}

} // namespace vesk
