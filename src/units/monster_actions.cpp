// monster_actions.cpp: the action every unit is in, its animation, and the short actions' ticks.
//
// A unit is always in one action. The switch (set_monster_action) sets its object's sequence, rate and tracking and
// clears the orders the action ends; the per-tick update runs the action's procedure from monster_action_fns; when
// an action ends, set_most_appropriate_monster_action picks the one its orders and target call for. Every rate,
// count and duration is drawn from vesk_random in the order written here: films replay through these draws.

#include "units/monster_actions.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/shape_file.h"
#include "graphics/shapes.h"
#include "units/alliances.h"
#include "units/artifact_definitions.h"
#include "units/damage.h"
#include "units/monster_attacks.h"
#include "units/monster_collision.h"
#include "units/monster_creation.h"
#include "units/monster_damage.h"
#include "units/monster_entrances.h"
#include "units/monster_items.h"
#include "units/monster_movement.h"
#include "units/monster_targeting.h"
#include "units/monster_visibility.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/path.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// Serves three purposes: the timer a flinching unit gets when healed, the divisor that sizes each
// tick's mend or harm, and the length of the fade back to normal colours. Changing it alters the
// strength of every heal as well as its length.
inline constexpr int16_t HEALING_TIME = 75;
inline constexpr int16_t HOLD_TIME = 1590;
// Sets both the stoned unit's attack_timer and the length of its colour fade, so the two stay
// equal.
inline constexpr int16_t STONING_TIME = 45;
inline constexpr int16_t PARALYSIS_TIME = 30;
// The bounds apply before the paralysis modifier. A 16-bit draw gives 150 plus 0 to 209, so 150 to
// 359.
inline constexpr int32_t PARALYSIS_DURATION_LOWER_BOUND = 150;
inline constexpr int32_t PARALYSIS_DURATION_DELTA = 210;
inline constexpr int16_t PARALYSIS_RECOVERY_TIME = 30;
inline constexpr int16_t IDLE_ANIMATION_RATE_LOWER_BOUND = 768;
inline constexpr int16_t CELEBRATION_ANIMATION_RATE_LOWER_BOUND = 256;
inline constexpr int16_t TAUNTING_ANIMATION_RATE_LOWER_BOUND = 256;
inline constexpr int16_t ENDGAME_CELEBRATIONS_LOWER_BOUND = 30;
inline constexpr int16_t TIMES_TO_TAUNT_LOWER_BOUND = 3;
// Compared with a 16-bit draw, so 16384 of 65536 values, or one in four, start a change of idle
// sequence.
inline constexpr int32_t IDLE_SEQUENCE_TRANSITION_FRACTION = 16384;
inline constexpr int32_t MAXIMUM_RELEVANT_EXPERIENCE = 5;
// Half the width of the square of cells searched for captains. The captain's own radius, in steps
// of 512 units, is tested afterwards; a radius of 8 gives the same 4096.
inline constexpr int32_t MAXIMUM_DISTANCE_FOR_MORALE_BONUS = 4096;
// Counts units of the winning type, not the whole selection. Two of one type and one of another
// stay below it.
inline constexpr int16_t MINIMUM_MULTIPLE_SOUND_MONSTER_COUNT = 3;

// Written to the object's tracking_priority at every completed switch. Ordinary is the starting
// value there, so an action whose case sets nothing, such as moving or stoned, gets 25.
enum : uint8_t {
    _tracking_priority_idle = 0,
    _tracking_priority_ordinary = 25,
    _tracking_priority_aiming = 75,
    _tracking_priority_incapacitated = 100,
};

// Besides choosing colours, the value stored on the object is the record of stoning or paralysis
// that outlasts a hold: monster_being_held reads it back to know which state to resume. Normal
// must stay 0, because the healing switch tests for a nonzero value.
enum : int16_t { _color_table_permutation_normal, _color_table_permutation_stone, _color_table_permutation_paralysis };

using monster_action_proc = void (*)(int16_t monster_index);
// Indexed directly by action number. Entries that initialize_monster_actions does not fill stay
// null from static initialisation, and update_monster_action tests for that before calling.
monster_action_proc monster_action_fns[NUMBER_OF_MONSTER_ACTIONS];

// Declared ahead because initialize_monster_actions takes their addresses before the later unnamed
// namespace defines them.
void monster_celebrating(int16_t monster_index);
void monster_taunting(int16_t monster_index);
void monster_blocking(int16_t monster_index);
void monster_being_healed(int16_t monster_index);
void monster_being_held(int16_t monster_index);
void monster_paralyzed(int16_t monster_index);
void monster_taking_damage(int16_t monster_index);
void monster_being_propelled(int16_t monster_index);

// Callers in this file treat a null result as possible and fall back to zero flags, a NONE
// sequence or default values.
const monster_definition *definition_of(const monster_data *monster)
{
    return get_monster_definition(monster->type);
}

// NONE stands both for a missing definition and for a unit that has no such sequence.
// set_monster_action answers either with the idle sequence, so callers need not tell them apart.
int16_t sequence_of(const monster_definition *definition, int16_t slot)
{
    return definition ? definition->sequence_indexes[slot] : int16_t(NONE);
}

// The unincapacitated actions are the ones a celebration, a taunt or a change of owner may interrupt.
bool incapacitated(const monster_data *monster)
{
    // Taking damage and being propelled are not in this list, so a celebration or taunt can cut
    // them short.
    return monster->action == _monster_action_being_healed || monster->action == _monster_action_being_held
        || monster->action == _monster_action_stoned || monster->action == _monster_action_paralyzed;
}

// The object's ticks per frame taken again from its sequence, after stoning froze them.
void restore_ticks_per_frame(object_data *object)
{
    const sequence_data *sequence = get_sequence(object->shape_collection_index, object->shape_sequence_index);
    int16_t ticks = sequence ? sequence->ticks_per_frame : int16_t(1);
    // Kept at 1 or more because 0 is the mark of a frozen animation, which the healing code tests
    // for.
    object->shape_ticks_per_frame = int8_t(std::max<int16_t>(ticks, 1));
}

// One of the unit module's own effect groups at the unit's object; a group the map does not load is skipped.
void start_internal_projectile_group(int16_t monster_index, int16_t group)
{
    // The group argument numbers the module's own effects; the returned type is the one loaded for
    // the map, and only that may go into the projectile data.
    int16_t type = get_internal_projectile_group_type(group);
    if (type == NONE) return;
    const monster_data *monster = get_monster_data(monster_index);
    // Value-initialised, so every field not assigned below is zero when the group is created.
    new_projectile_group_data data = {};
    data.type = type;
    data.owner_object_index = monster->object_index;
    data.bounds_object_index = monster->object_index;
    data.owner_monster_index = monster_index;
    data.epicenter = get_object_data(monster->object_index)->location.position;
    new_projectile_group(&data);
}

// Drops the path together with the request for a new one. Code that wants the unit to plan again
// must therefore set the needs-new-path flag after any switch that clears the path, not before it.
void clear_monster_path(monster_data *monster)
{
    monster->flags &= ~(_monster_needs_new_path_flag | _monster_has_obstructed_path_flag);
    monster->extra_flags &= ~_monster_deviating_left_extra_flag;
    monster->waypoint_count = 0;
    delete_path(&monster->path_index);
}

// The attack record an attacking unit animates with: an artifact with no monster restriction animates with the
// unit's own first attack.
const monster_attack_definition *animated_attack(int16_t monster_index, int16_t permutation)
{
    const monster_data *monster = get_monster_data(monster_index);
    if (permutation == ARTIFACT_ATTACK_INDEX && gameplay_version_above(GAMEPLAY_VERSION_150)) {
        const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
        const monster_definition *definition = definition_of(monster);
        if (artifact && definition && artifact->monster_restriction_tag == tag(NONE)) return &definition->attacks[0];
    }
    return get_monster_attack_definition(monster_index, permutation);
}

// Tells whether the unit is already on its way. The chooser below uses it to avoid asking for a
// new path, and so replanning, for a unit that is still following one.
bool moving_or_turning(const monster_data *monster)
{
    return monster->action == _monster_action_moving || monster->action == _monster_action_turning;
}

// The moving action with the permutation a unit already moving or turning should keep.
void set_monster_moving(int16_t monster_index, int16_t chosen_permutation)
{
    const monster_data *monster = get_monster_data(monster_index);
    int16_t permutation = chosen_permutation;
    if (monster->action == _monster_action_turning) {
        // A turning unit carries no movement permutation of its own, so its wish to run is read
        // from the extra flags; without that flag the caller's choice stands.
        if (monster->extra_flags & _monster_wants_to_run_extra_flag) permutation = _monster_action_permutation_running;
    } else if (monster->action == _monster_action_moving) {
        // Keeps a running or gliding unit running or gliding when it is sent on its way again,
        // whatever the caller chose.
        permutation = monster->action_permutation;
    }
    set_monster_action(monster_index, _monster_action_moving, permutation);
}

} // namespace

// Holds the special-ability flags along with the target flags, so forgetting a target also ends
// the ability in use and cancels one that was about to be used. Code that wants a pending ability
// to survive must avoid this mask.
constexpr uint32_t FORGOTTEN_TARGET_FLAGS = _monster_has_valid_target_flag | _monster_responding_to_command_flag
    | _monster_responding_to_target_command_flag | _monster_has_valid_target_index_flag
    | _monster_has_valid_target_location_flag | _monster_did_not_get_targeting_solution_flag
    | _monster_will_use_special_ability_flag | _monster_is_using_special_ability_flag
    | _monster_target_has_caused_melee_damage_flag;
constexpr uint32_t FORGOTTEN_TARGET_EXTRA_FLAGS = _monster_failed_to_attack_extra_flag
    | _monster_ignores_model_collisions_extra_flag | _monster_chain_lightning_prevention_extra_flag
    | _monster_will_use_old_collision_detection_extra_flag;

// Clears the target index and all the flags that give it meaning in one step, so none outlives the
// target. The flag for an aborted attack is set even when the unit was not attacking.
void forget_monster_target(monster_data *monster, bool keep_last_target_location)
{
    monster->target_monster_index = NONE;
    monster->extra_flags &= ~FORGOTTEN_TARGET_EXTRA_FLAGS;
    monster->flags &= ~FORGOTTEN_TARGET_FLAGS;
    monster->flags |= _monster_attack_was_aborted_flag;
    if (!keep_last_target_location) monster->last_target_location = {0, 0};
}

// Keeps last_target_location, unlike the forgetting done inside set_monster_action, which resets
// it to the origin.
void drop_monster_target(monster_data *monster)
{
    forget_monster_target(monster, true);
}

// Must run before the first update_monster_action. Moving, turning, holding and aiming share
// monster_moving, which therefore has to tell them apart by the action field.
void initialize_monster_actions()
{
    monster_action_fns[_monster_action_none] = nullptr;
    monster_action_fns[_monster_action_idle] = monster_idle;
    monster_action_fns[_monster_action_celebrating] = monster_celebrating;
    monster_action_fns[_monster_action_taunting] = monster_taunting;
    monster_action_fns[_monster_action_moving] = monster_moving;
    monster_action_fns[_monster_action_turning] = monster_moving;
    monster_action_fns[_monster_action_holding_for_attack] = monster_moving;
    monster_action_fns[_monster_action_aiming_attack] = monster_moving;
    monster_action_fns[_monster_action_attacking] = monster_attacking;
    monster_action_fns[_monster_action_blocking] = monster_blocking;
    monster_action_fns[_monster_action_picking_up] = monster_picking_up;
    monster_action_fns[_monster_action_being_healed] = monster_being_healed;
    monster_action_fns[_monster_action_being_held] = monster_being_held;
    monster_action_fns[_monster_action_stoned] = monster_stoned;
    monster_action_fns[_monster_action_paralyzed] = monster_paralyzed;
    monster_action_fns[_monster_action_taking_damage] = monster_taking_damage;
    monster_action_fns[_monster_action_being_propelled] = monster_being_propelled;
}

// An action number no procedure serves (a corrupted record or film) runs nothing rather than reading past the table.
void update_monster_action(int16_t monster_index)
{
    // The range is tested before the table is read, so a bad number never becomes an index. The
    // null test then covers actions inside the range that have no procedure.
    int16_t action = get_monster_data(monster_index)->action;
    if (action <= _monster_action_none || action >= NUMBER_OF_MONSTER_ACTIONS || !monster_action_fns[action]) {
        vhalt("what is monster action #%d?", int(action));
        return;
    }
    monster_action_fns[action](monster_index);
}

// Works in a fixed order: redirect or refuse the request, choose sequence and side effects by
// action, clear path and target, write the action, then apply shape, tracking, solidity and
// colours. Until the action field is written, monster->action still names the old action, and
// several cases depend on that. It can return without switching, so callers must not assume the
// requested action is now in force.
void set_monster_action(int16_t monster_index, int16_t action, int16_t permutation)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    object_data *object = get_object_data(monster->object_index);

    // 1.
    if (action == _monster_action_moving && (monster->flags & _monster_standing_ground_flag)) {
        // A unit standing ground never starts to walk: with a target index it holds for attack,
        // otherwise it goes idle. The caller's permutation comes along, which is one reason the
        // idle case overwrites it.
        action = (monster->flags & _monster_has_valid_target_index_flag) ? _monster_action_holding_for_attack
                                                                         : _monster_action_idle;
    }
    // 2.
    if (object->flags & _object_pausing_for_obstacle_to_move_flag) {
        // A request to move leaves a paused unit exactly as it is, pause included. Any other
        // action ends the pause and goes ahead.
        if (action == _monster_action_moving) return;
        object->flags &= ~_object_pausing_for_obstacle_to_move_flag;
    }
    // 3. Stoning froze the animation; a heal that ends into another action lets it run again.
    bool restore_frozen_animation = gameplay_version_above(GAMEPLAY_VERSION_171_BETA)
        && monster->action == _monster_action_being_healed && action != _monster_action_being_healed
        && (monster->extra_flags & _monster_was_stoned_prior_to_heal_extra_flag) && object->shape_ticks_per_frame == 0;
    // Cleared after the restore decision above has read it. Clearing it first would leave the
    // animation frozen once the heal ended.
    if (action != _monster_action_being_healed) monster->extra_flags &= ~_monster_was_stoned_prior_to_heal_extra_flag;

    // 4.
    int16_t sequence = NONE;
    int16_t rate = SHORT_FIXED_ONE;
    uint16_t shape_flags = 0;
    uint8_t tracking_priority = _tracking_priority_ordinary;
    bool clear_path = false, forget_target = false, keep_shape = false;
    const uint16_t random_frame_and_phase = _random_sequence_frame_flag | _random_sequence_phase_flag;
    switch (action) {
    case _monster_action_idle:
        sequence = sequence_of(definition, _monster_sequence_idle);
        // A draw of 32768 gives 768 + 64 = 832; a 16-bit draw spans 768 to 895.
        rate = int16_t(IDLE_ANIMATION_RATE_LOWER_BOUND + (vesk_random() >> 9));
        shape_flags = random_frame_and_phase;
        tracking_priority = _tracking_priority_idle;
        // monster_idle uses this field as its state and stops on a value it does not know, so the
        // caller's permutation is replaced by the starting state.
        permutation = _monster_idle_primary;
        clear_path = forget_target = true;
        break;
    case _monster_action_celebrating:
        sequence = sequence_of(definition, _monster_sequence_celebration);
        // A draw of 32768 gives 256 + 128 = 384; a 16-bit draw spans 256 to 511.
        rate = int16_t(CELEBRATION_ANIMATION_RATE_LOWER_BOUND + (vesk_random() >> 8));
        // Set at the start, not the end. Without it set_most_appropriate_monster_action would
        // choose the celebration again each time one finished, and a winning unit would never do
        // anything else.
        monster->flags |= _monster_has_celebrated_flag;
        clear_path = forget_target = true;
        break;
    case _monster_action_taunting:
        sequence = sequence_of(definition, _monster_sequence_taunting);
        rate = int16_t(TAUNTING_ANIMATION_RATE_LOWER_BOUND + (vesk_random() >> 8));
        clear_path = forget_target = true;
        break;
    case _monster_action_moving:
        sequence = NONE;
        // Running and gliding are optional: a unit without the sequence uses its ordinary moving
        // one, but its permutation still records how it moves.
        if (permutation == _monster_action_permutation_running) {
            sequence = sequence_of(definition, _monster_sequence_running);
        } else if (permutation == _monster_action_permutation_gliding) {
            sequence = sequence_of(definition, _monster_sequence_gliding);
        }
        if (sequence == NONE) sequence = sequence_of(definition, _monster_sequence_moving);
        shape_flags = random_frame_and_phase;
        break;
    case _monster_action_turning:
        sequence = sequence_of(definition, _monster_sequence_turning);
        shape_flags = random_frame_and_phase;
        break;
    case _monster_action_holding_for_attack:
        sequence = sequence_of(definition, _monster_sequence_holding_for_attack);
        shape_flags = random_frame_and_phase;
        break;
    case _monster_action_aiming_attack:
        tracking_priority = _tracking_priority_aiming;
        // In this span of versions aiming leaves the current animation running and only marks a
        // new frame. Outside it the moving sequence is started, with random frame and phase. Films
        // recorded under each rule need their own branch.
        if (current_gameplay_version > GAMEPLAY_VERSION_172 && current_gameplay_version <= GAMEPLAY_VERSION_180_B422) {
            keep_shape = true;
            object->flags |= _object_animation_new_frame_flag;
        } else {
            sequence = sequence_of(definition, _monster_sequence_moving);
            shape_flags = random_frame_and_phase;
        }
        break;
    case _monster_action_attacking: {
        const monster_attack_definition *attack = animated_attack(monster_index, permutation);
        sequence = get_monster_attack_sequence_index(attack, monster->estimated_projectile_pitch);
        // The field holds the attack's repetitions while the unit attacks, although its name
        // speaks of obstruction. A unit without an attack record gets 0.
        monster->repeated_obstruction_count = attack ? attack->repetitions : int16_t(0);
        tracking_priority = _tracking_priority_incapacitated;
        // The path is dropped but the target is kept. When the attack ends, the chooser can
        // therefore still find the target, but no waypoints.
        clear_path = true;
        break;
    }
    case _monster_action_blocking: sequence = sequence_of(definition, _monster_sequence_blocking); break;
    case _monster_action_picking_up: sequence = sequence_of(definition, _monster_sequence_picking_up_object); break;
    case _monster_action_being_healed: {
        bool doesnt_flinch = definition && (definition->hack_flags & _monster_hack_doesnt_flinch_when_healed_flag);
        // Both kinds of unit keep the sequence they show now. The test works because
        // monster->action has not been overwritten yet and still says stoned.
        if (doesnt_flinch || monster->action == _monster_action_stoned) {
            sequence = object->shape_sequence_index;
            if (monster->action == _monster_action_stoned)
                monster->extra_flags |= _monster_was_stoned_prior_to_heal_extra_flag;
        } else {
            sequence = sequence_of(definition, _monster_sequence_taking_damage);
        }
        monster->flags &= ~_monster_healing_cannot_be_stopped_flag;
        // A zero fraction marks a unit that healing harms. The flag is first cleared above, so a
        // value left from an earlier heal cannot carry over.
        if (definition && definition->healing_fraction == 0) monster->flags |= _monster_healing_cannot_be_stopped_flag;
        start_internal_projectile_group(monster_index, _internal_projectile_group_healing_start);
        // A unit that does not flinch keeps whatever its timer held. As monster_being_healed waits
        // for the timer to go below zero, such a unit may finish sooner than 75 ticks.
        if (!doesnt_flinch) monster->attack_timer = HEALING_TIME;
        tracking_priority = _tracking_priority_incapacitated;
        break;
    }
    case _monster_action_being_held:
        // In versions above 151 a stoned unit keeps its pose while held; otherwise the hold shows
        // the flinching sequence.
        sequence = monster->action == _monster_action_stoned && gameplay_version_above(GAMEPLAY_VERSION_151)
            ? int16_t(object->shape_sequence_index)
            : sequence_of(definition, _monster_sequence_taking_damage);
        monster->attack_timer = HOLD_TIME;
        tracking_priority = _tracking_priority_incapacitated;
        break;
    case _monster_action_stoned:
        if (!(monster->extra_flags & _monster_immobile_extra_flag))
            start_internal_projectile_group(monster_index, _internal_projectile_group_stoning_start);
        // Stone keeps the pose of the moment. Its frames are stopped further down, after the shape
        // has been set.
        sequence = object->shape_sequence_index;
        monster->attack_timer = STONING_TIME;
        break;
    case _monster_action_paralyzed:
        sequence = sequence_of(definition, _monster_sequence_taking_damage);
        start_internal_projectile_group(monster_index, _internal_projectile_group_paralysis_start);
        // The short timer applies to whichever paralysis stage the caller passes. A hold that
        // resumes paralysis starts at the middle stage, so it gets 30 here rather than a newly
        // drawn duration.
        monster->attack_timer = PARALYSIS_TIME;
        tracking_priority = _tracking_priority_incapacitated;
        break;
    case _monster_action_taking_damage:
        sequence = sequence_of(definition, _monster_sequence_taking_damage);
        tracking_priority = _tracking_priority_incapacitated;
        break;
    case _monster_action_being_propelled:
        sequence = sequence_of(definition, _monster_sequence_propelled);
        // The propelled sequence is optional too, with flinching as the substitute before the
        // general fallback to idle.
        if (sequence == NONE) sequence = sequence_of(definition, _monster_sequence_taking_damage);
        tracking_priority = _tracking_priority_incapacitated;
        break;
    default: vhalt("what is monster action #%d?", int(action)); break;
    }

    // 5.
    if (monster->flags & _monster_is_using_special_ability_flag) {
        // Any switch made while the special ability is in use ends it, since the forget mask holds
        // that flag. Versions up to 160 lose the path as well.
        forget_target = true;
        if (!gameplay_version_above(GAMEPLAY_VERSION_160)) clear_path = true;
    }
    monster->flags &= ~_monster_is_evading_obstacle_to_attack_flag;
    // 6, 7.
    if (clear_path) clear_monster_path(monster);
    if (forget_target) forget_monster_target(monster, false);
    // 8.
    monster->action = int8_t(action);
    monster->action_permutation = int8_t(permutation);
    // Stops a unit from carrying its old speed into the new action. monster_being_propelled writes
    // the velocity again on its own ticks.
    object->location.velocity = {0, 0, 0};
    // 9.
    if (!keep_shape) {
        // A sequence the unit lacks is shown as idle. If idle is missing too, the shape is left
        // alone while the action still changes.
        if (sequence == NONE) sequence = sequence_of(definition, _monster_sequence_idle);
        if (sequence != NONE)
            set_object_shape(monster->object_index, sequence, rate, _transfer_mode_none, 0, shape_flags, false);
    }
    // Comes after the shape is set, because the ticks are taken from the sequence the object has
    // by now.
    if (restore_frozen_animation) restore_ticks_per_frame(object);
    // 10.
    object->tracking_priority = tracking_priority;
    add_tracking_object(monster->object_index);
    // 11.
    if (definition && (definition->flags & _monster_is_not_solid_flag)) {
        // Units of this kind can be passed through only while moving or turning. Holding, aiming
        // and every other action make them solid again.
        if (action == _monster_action_moving || action == _monster_action_turning) {
            object->flags &= ~_object_is_solid_flag;
        } else {
            object->flags |= _object_is_solid_flag;
        }
    }
    // 12.
    if (action == _monster_action_stoned) {
        // Has to follow the shape change, so that zero is the last value written. Zero is also
        // what the healing code looks for when it lets the animation run again.
        object->shape_ticks_per_frame = 0;
        crossfade_monster_color_table_permutation(monster_index, _color_table_permutation_stone, STONING_TIME);
    } else if (action == _monster_action_paralyzed) {
        crossfade_monster_color_table_permutation(monster_index, _color_table_permutation_paralysis, PARALYSIS_TIME);
    } else if (action == _monster_action_being_healed && object->color_table_permutation != 0) {
        // A stoned or paralyzed unit is being cured, not mended: with a nonzero healing fraction
        // this flag makes monster_being_healed count as done at once, adding no vitality, and only
        // the timer is waited for.
        monster->flags |= _monster_healing_cannot_be_stopped_flag;
        crossfade_monster_color_table_permutation(monster_index, _color_table_permutation_normal, HEALING_TIME);
    }
}

// In versions up to the 171 beta only the action field changes. Animation, path, tracking and
// solidity keep their values from the previous action.
void set_monster_action_holding_for_attack(int16_t monster_index)
{
    if (gameplay_version_above(GAMEPLAY_VERSION_171_BETA)) {
        set_monster_action(monster_index, _monster_action_holding_for_attack, 0);
    } else {
        get_monster_data(monster_index)->action = _monster_action_holding_for_attack;
    }
}

// Goes through the full switch, so the call can end in holding or idle for a unit standing ground,
// and does nothing for one paused at an obstacle.
void set_monster_movement_animation(int16_t monster_index, int16_t permutation)
{
    set_monster_action(monster_index, _monster_action_moving, permutation);
}

// Runs down a list of claims and stops at the first that holds: a special ability that has ended,
// a victory to celebrate, an object to fetch, a target, waypoints left to walk, a new target
// nearby, and finally idle. The timed actions in this file end by calling it. Reordering the steps
// changes which order wins when a unit has several.
void set_most_appropriate_monster_action(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    uint16_t hack_flags = definition ? definition->hack_flags : uint16_t(0);
    // Read once before the flags are touched, because the branches below clear the very flag it
    // comes from.
    bool using_special = monster->flags & _monster_is_using_special_ability_flag;
    bool special_ended = false; // step 3

    // 1, 2.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)) {
        if ((monster->extra_flags & _monster_has_deferred_movement_command_extra_flag) && using_special) {
            monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
            // A deferred move without waypoints leads nowhere, so it is treated as a plain end of
            // the ability.
            if (monster->waypoint_count == 0) {
                special_ended = true;
            } else {
                // Turns the deferred move into the current order. With the target flags gone the
                // target step below is passed over, and the waypoints decide unless a celebration
                // or a pick-up comes first.
                monster->flags &= ~(_monster_has_valid_target_flag | _monster_responding_to_target_command_flag
                    | _monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag
                    | _monster_should_close_on_target_flag | _monster_will_use_special_ability_flag
                    | _monster_is_using_special_ability_flag | _monster_standing_ground_flag);
                monster->flags |= _monster_responding_to_command_flag | _monster_needs_new_path_flag
                    | _monster_has_final_desired_yaw_flag;
                monster->extra_flags &= ~(_monster_has_deferred_movement_command_extra_flag
                    | _monster_should_use_closest_range_attack_extra_flag);
            }
        } else if (using_special) {
            special_ended = true;
        }
    } else if (using_special) {
        // Versions up to 130 know no deferred orders: the ability ends in idle and the waypoints
        // are lost.
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag
            | _monster_is_using_special_ability_flag);
        monster->waypoint_count = 0;
        set_monster_action(monster_index, _monster_action_idle, 0);
        return;
    }
    // 3.
    if (special_ended && !(gameplay_version_above(GAMEPLAY_VERSION_160) && monster->waypoint_count > 0)) {
        // Set when another use of the ability was asked for during this one. It is moved into the
        // will-use flag and cleared, so one request gives one use.
        bool deferred_special = monster->extra_flags & _monster_deferred_uses_special_extra_flag;
        if (deferred_special) {
            monster->flags |= _monster_will_use_special_ability_flag;
        } else {
            monster->flags &= ~_monster_will_use_special_ability_flag;
        }
        monster->extra_flags &= ~_monster_deferred_uses_special_extra_flag;
        if (deferred_special) {
            // Cleared before the switch on purpose. set_monster_action forgets the target of a
            // unit still using its ability, and that would wipe the will-use flag just set.
            monster->flags &= ~_monster_is_using_special_ability_flag;
            monster->flags |= _monster_needs_new_path_flag;
            set_monster_moving(monster_index, 0);
        } else {
            monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag
                | _monster_is_using_special_ability_flag);
            monster->waypoint_count = 0;
            set_monster_action(monster_index, _monster_action_idle, 0);
        }
        return;
    }
    // 4.
    if (game_.winning_team_index != NONE && monster->owner_team_index == game_.winning_team_index
        && !(definition && definition->monster_class == _monster_class_ambient_life)
        && !(monster->flags & _monster_has_celebrated_flag)) {
        // A count of 0 gives a single pass, since the first finished pass takes it below zero.
        // Calls through make_monster_celebrate last far longer.
        set_monster_action(monster_index, _monster_action_celebrating, 0);
        return;
    }
    // 5.
    if (monster->flags & _monster_wants_to_pick_up_object_flag) {
        set_monster_moving(monster_index, 0);
        return;
    }
    // 6.
    if (monster->flags & _monster_has_valid_target_flag) {
        int16_t action = _monster_action_holding_for_attack;
        if (monster->flags & _monster_is_retreating_flag) {
            action = _monster_action_moving;
            if (!moving_or_turning(monster)) {
                // A retreating unit that was interrupted plans its way again; one still moving or
                // turning keeps its path.
                monster->flags |= _monster_needs_new_path_flag;
                monster->flags &= ~_monster_has_obstructed_path_flag;
            }
        } else if (hack_flags & _monster_hack_chases_enemy_during_recovery_flag) {
            const monster_data *target = try_and_get_monster_data(monster->target_monster_index);
            bool target_unit = (monster->flags & _monster_has_valid_target_index_flag) && target;
            // A chasing unit holds instead of following when its target has the melee-damage flag
            // set against it or is an ally. In every other case, including a target that is only a
            // location, it moves and plans a new path.
            if (target_unit
                && ((monster->flags & _monster_target_has_caused_melee_damage_flag)
                    || monsters_are_allied(monster, target))) {
                action = _monster_action_holding_for_attack;
            } else {
                action = _monster_action_moving;
                monster->flags |= _monster_needs_new_path_flag;
            }
        }
        if (action == _monster_action_moving) {
            set_monster_moving(monster_index, 0);
        } else {
            set_monster_action(monster_index, action, 0);
        }
        return;
    }
    // 7.
    if (monster->waypoint_index < monster->waypoint_count) {
        // A unit pulled off its path by another action may no longer stand where the path began,
        // so the way to the remaining waypoints is planned again.
        if (!moving_or_turning(monster)) monster->flags |= _monster_needs_new_path_flag;
        set_monster_moving(monster_index, 0);
        return;
    }
    // Reached only without orders, target or waypoints. Both the search and the switch can fail,
    // and either failure leads to idle.
    int16_t target = closest_most_appropriate_target(monster_index, 3);
    if (target == NONE || !try_and_switch_target_indexes(monster_index, target, 2)) {
        set_monster_action(monster_index, _monster_action_idle, 0);
    } else if (hack_flags & _monster_hack_doesnt_close_on_target_flag) {
        monster->flags &= ~_monster_has_obstructed_path_flag;
        set_monster_action(monster_index, _monster_action_idle, 0);
    } else {
        monster->flags |= _monster_needs_new_path_flag;
        set_monster_moving(monster_index, 0);
    }
}

namespace {

bool animation_finished_pass(const monster_data *monster)
{
    return get_object_data(monster->object_index)->flags & _object_animation_last_frame_flag;
}

// Celebrating and taunting count their passes down in action_permutation; the last one ends the action.
bool counted_pass_ended(monster_data *monster)
{
    // A count of 3 gives three passes: 3 becomes 2, 2 becomes 1, and the pass that starts from 1
    // ends the action. A count of 0 drops to -1 and ends after its first pass.
    int8_t before = monster->action_permutation;
    monster->action_permutation = int8_t(before - 1);
    return before == 1 || monster->action_permutation < 0;
}

void monster_celebrating(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    // Returns on most ticks, so that the counter falls once per pass of the animation rather than
    // once per tick.
    if (!animation_finished_pass(monster)) return;
    if (counted_pass_ended(monster)) {
        set_most_appropriate_monster_action(monster_index);
        return;
    }
    // Each further pass gets its own speed. The draw comes after the end test, so the last pass
    // makes none here; moving it above that test would shift every later draw in a film.
    int16_t rate = int16_t(CELEBRATION_ANIMATION_RATE_LOWER_BOUND + (vesk_random() >> 8));
    set_object_shape(monster->object_index, sequence_of(definition_of(monster), _monster_sequence_celebration), rate,
        _transfer_mode_none, 0, _loop_sequence_frame_flag | _ignore_duplicate_sequences_flag, false);
}

void monster_taunting(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    // The order of the two tests matters, because counted_pass_ended lowers the counter whenever
    // it is called. Unlike a celebration, a taunt keeps one speed for all its passes.
    if (animation_finished_pass(monster) && counted_pass_ended(monster))
        set_most_appropriate_monster_action(monster_index);
}

void monster_blocking(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    // Here the permutation counts ticks, not animation passes. A value of 2 goes 1, 0, -1 and ends
    // on the third tick.
    monster->action_permutation = int8_t(monster->action_permutation - 1);
    if (monster->action_permutation < 0) set_most_appropriate_monster_action(monster_index);
}

void monster_taking_damage(int16_t monster_index)
{
    if (animation_finished_pass(get_monster_data(monster_index))) set_most_appropriate_monster_action(monster_index);
}

// Runs three stages held in action_permutation: falling under, paralyzed and recovering. Each
// waits for attack_timer to go below zero, then sets the next stage's timer. The stages change by
// writing the fields directly, since a call to set_monster_action would restart the animation and
// the colour fade.
void monster_paralyzed(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    start_internal_projectile_group(monster_index, _internal_projectile_group_paralysis_effect);
    switch (monster->action_permutation) {
    case _monster_action_permutation_being_paralyzed:
        if (monster->attack_timer < 0) {
            const short_fixed *modifiers = get_monster_effect_modifiers(monster_index, true,
                !gameplay_version_above(GAMEPLAY_VERSION_172), gameplay_version_above(GAMEPLAY_VERSION_180_BETA));
            int32_t modifier = modifiers ? modifiers[_effect_modifier_paralysis] : SHORT_FIXED_ONE;
            // A draw of 32768 gives 150 + 105 = 255. With a modifier of 128 the timer becomes 255
            // * 128 >> 8 = 127, so a modifier of 256 leaves the duration as drawn.
            int32_t duration = PARALYSIS_DURATION_LOWER_BOUND + ((vesk_random() * PARALYSIS_DURATION_DELTA) >> 16);
            monster->action_permutation = _monster_action_permutation_paralyzed;
            monster->attack_timer = int16_t((duration * modifier) >> 8);
        }
        break;
    case _monster_action_permutation_paralyzed:
        if (monster->attack_timer < 0) {
            // The normal colours return over the same 30 ticks as the recovery, so the unit looks
            // cured at about the time it can act again.
            crossfade_monster_color_table_permutation(monster_index, _color_table_permutation_normal,
                PARALYSIS_RECOVERY_TIME);
            start_internal_projectile_group(monster_index, _internal_projectile_group_paralysis_start);
            monster->action_permutation = _monster_action_permutation_recovering_from_paralysis;
            monster->attack_timer = PARALYSIS_RECOVERY_TIME;
        }
        break;
    case _monster_action_permutation_recovering_from_paralysis:
        if (monster->attack_timer < 0) set_most_appropriate_monster_action(monster_index);
        break;
    default: halt(); break;
    }
}

void monster_being_held(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    start_internal_projectile_group(monster_index, _internal_projectile_group_hold_effect);
    // Zero still counts as held; the unit is let go once the timer is negative.
    if (monster->attack_timer >= 0) return;
    // The action field says only that the unit is held, so the colours tell what it was before. In
    // versions above 151 a stoned or paralyzed unit goes back to that state instead of being freed
    // by the hold.
    uint8_t colours = get_object_data(monster->object_index)->color_table_permutation;
    if (gameplay_version_above(GAMEPLAY_VERSION_151) && colours == _color_table_permutation_stone) {
        set_monster_action(monster_index, _monster_action_stoned, _monster_action_permutation_stoned);
    } else if (gameplay_version_above(GAMEPLAY_VERSION_151) && colours == _color_table_permutation_paralysis) {
        set_monster_action(monster_index, _monster_action_paralyzed, _monster_action_permutation_paralyzed);
    } else {
        set_most_appropriate_monster_action(monster_index);
    }
}

// The unit's death at the end of a harmful heal, credited to the healer's unit type.
void monster_killed_by_healing(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    // The healer may be gone by now. The death is then credited to no unit type and nobody gains
    // experience.
    monster_data *aggressor = try_and_get_monster_data(monster->aggressor_monster_index);
    int16_t aggressor_unit_type = aggressor ? aggressor->unit_type : int16_t(NONE);
    bool hunting = game_.scoring == _game_scoring_hunting;
    bool hunted = monster->extra_flags & _monster_is_hunted_creature_extra_flag;
    bool netgame_target;
    if (!gameplay_version_above(GAMEPLAY_VERSION_151)) {
        netgame_target = monster->extra_flags & _monster_is_netgame_target_extra_flag;
    } else {
        // Later versions count a hunted creature as a target as well, except when the healer is
        // itself a hunted creature in a hunting game.
        netgame_target = (monster->extra_flags
                             & (_monster_is_netgame_target_extra_flag | _monster_is_hunted_creature_extra_flag))
            && !(aggressor && (aggressor->extra_flags & _monster_is_hunted_creature_extra_flag) && hunting);
    }
    adjust_damage_statistics(aggressor_unit_type, monster_index, 0, true, netgame_target,
        (monster->extra_flags & _monster_is_ambient_life_extra_flag) != 0, true, false);
    // Killing a unit of one's own team earns nothing, except for a hunted creature in a hunting
    // game.
    if (aggressor && (aggressor->owner_team_index != monster->owner_team_index || (hunted && hunting))) {
        int32_t value = definition ? std::abs(int32_t(definition->experience_point_value)) : 0;
        // Held at 255 so that the byte cannot wrap: 250 plus a value of 10 gives 255, not 4.
        aggressor->experience = byte(std::min(255, aggressor->experience + value));
        aggressor->display_dirty_flags |= _monster_experience_dirty_flag;
    }
    damage_data data = {};
    // Zero is a valid index, so the owner fields must be set to NONE or the damage would point at
    // whatever occupies slot 0.
    data.owner_unit_index = NONE;
    data.owner_monster_index = NONE;
    data.owner_monster_identifier = NONE;
    data.detonation_projectile_group_type = NONE;
    get_object_point(_object_center_point, monster->object_index, &data.epicenter);
    data.velocity = 0;
    kill_monster(monster_index, nullptr, &data, _monster_death_soft);
}

// A nonzero healing fraction mends towards a share of the maximum, while zero drains the unit
// until it dies. The work is spread over ticks, and the action ends only when both the vitality
// has reached its goal and attack_timer is below zero.
void monster_being_healed(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    object_data *object = get_object_data(monster->object_index);
    // A unit without a definition is mended up to its full maximum.
    int32_t healing_fraction = definition ? definition->healing_fraction : SHORT_FIXED_ONE;
    int32_t vitality = object->vitality, maximum = object->maximum_vitality;
    bool done = false;
    if (healing_fraction != 0) {
        // 1. A step below one would never reach the target and the unit would stay in the action forever.
        int32_t target = (maximum * healing_fraction) >> 8;
        // A unit already at or above the target keeps what it has; healing never lowers it to the
        // target.
        if ((monster->flags & _monster_healing_cannot_be_stopped_flag) || vitality >= target) {
            done = true;
        } else {
            // With a maximum of 1536 and a fraction of 128 the target is 768 and the step 768 / 75
            // = 10. From 760 the next step would give 770 and is cut to 768.
            object->vitality = short_fixed(std::min(vitality + std::max(target / HEALING_TIME, 1), target));
        }
    } else if (vitality < 0) {
        done = true;
    } else {
        // 2. The same mend: a harm below one a tick would never end.
        int32_t loss = std::max(maximum / HEALING_TIME, 1);
        // The damage recorded is limited to the vitality left, so a unit with 5 remaining and a
        // loss of 20 adds 5. Games with this option record nothing here.
        if (!(game_.option_flags & _game_option_uses_krv_flag)) {
            const monster_data *aggressor = try_and_get_monster_data(monster->aggressor_monster_index);
            adjust_damage_statistics(aggressor ? aggressor->unit_type : int16_t(NONE), monster_index,
                std::min(vitality, loss), false, false, false, true, false);
        }
        vitality -= loss;
        // Any overshoot is stored as -1. Zero is not yet the end: the following tick takes it to
        // -1, and the tick after that finds it negative and is done.
        object->vitality = short_fixed(vitality < 0 ? -1 : vitality);
    }
    // 3.
    start_internal_projectile_group(monster_index, _internal_projectile_group_healing_effect);
    // 4.
    if (!done || monster->attack_timer >= 0) return;
    if (healing_fraction != 0) {
        set_most_appropriate_monster_action(monster_index);
        // Lets the animation of a unit healed out of stone run again when the switch itself left
        // the ticks at zero, as it does in versions where set_monster_action does not restore
        // them.
        if (gameplay_version_above(GAMEPLAY_VERSION_160) && object->shape_ticks_per_frame == 0)
            restore_ticks_per_frame(object);
    } else {
        monster_killed_by_healing(monster_index);
    }
}

void monster_being_propelled(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    object_data *object = get_object_data(monster->object_index);
    // The shift by 14 treats the table values as fractions of 16384: a speed of 100 with a cosine
    // of 8192 gives 50. Height gets no speed.
    object->location.velocity = {short_world_distance(
                                     (monster->propulsion_speed * table_cosine(monster->propelled_yaw)) >> 14),
        short_world_distance((monster->propulsion_speed * table_sine(monster->propelled_yaw)) >> 14), 0};
    // Lowered after the velocity is taken, so this tick still moves at the old speed. It stops at
    // zero and never turns the unit backwards.
    monster->propulsion_speed = int16_t(std::max(monster->propulsion_speed - 1, 0));
    uint32_t struck = move_monster_object(monster->object_index);
    // Called after the switch, because a switch that clears the path would also clear the request
    // for a new one. A unit on its way to an object needs that request, as the push has taken it
    // off its old path.
    auto stop = [&] {
        monster->propulsion_speed = 0;
        if (monster->flags & _monster_wants_to_pick_up_object_flag) monster->flags |= _monster_needs_new_path_flag;
    };
    // The timer is tested before it is lowered. A value of 3 gives three ticks of flight, and the
    // fourth call ends the action.
    if (monster->propelled_timer <= 0) {
        set_most_appropriate_monster_action(monster_index);
        stop();
    } else if (monster->propulsion_speed != 0
        && (struck & (_object_struck_object_flag | _object_struck_cell_flag | _object_struck_edge_of_mesh_flag))) {
        monster->propulsion_speed = 0;
        // A collision at speed turns into the flinching action, whose single pass then leads to
        // the next choice. A unit already at speed zero is left to run out its timer.
        set_monster_action(monster_index, _monster_action_taking_damage, 0);
        stop();
    }
    // Runs even on the tick that ended the action, so the timer can be left at -1; whoever propels
    // the unit again has to set it anew.
    monster->propelled_timer = int16_t(monster->propelled_timer - 1);
}

} // namespace

void make_monster_celebrate(int16_t monster_index)
{
    if (incapacitated(get_monster_data(monster_index))) return;
    // A 16-bit draw gives 30 to 49 passes; 32768 gives 30 + 10 = 40. This draw is made before the
    // one for the animation rate inside the switch, and films depend on that order.
    set_monster_action(monster_index, _monster_action_celebrating,
        int16_t(ENDGAME_CELEBRATIONS_LOWER_BOUND + ((vesk_random() * 5) >> 14)));
}

void make_monster_taunt(int16_t monster_index)
{
    monster_data *monster;
    if (gameplay_version_above(GAMEPLAY_VERSION_150)) {
        monster = try_and_get_monster_data(monster_index);
        // A taunt can name a unit that is gone or off the mesh. Later versions ignore it, whereas
        // the older branch expects the index to be valid.
        if (!monster || (monster->flags & _monster_has_left_the_mesh_flag)) return;
    } else {
        monster = get_monster_data(monster_index);
    }
    // Forgotten even for an incapacitated unit that cannot perform the taunt.
    monster->deferred_target_index = NONE;
    if (!incapacitated(monster)) {
        // A 16-bit draw gives 3 to 5 passes, and monster_taunting counts them down.
        set_monster_action(monster_index, _monster_action_taunting,
            int16_t(TIMES_TO_TAUNT_LOWER_BOUND + ((vesk_random() * 3) >> 16)));
    }
    // Once a team has won, the deferred move is kept.
    if (game_.winning_team_index == NONE) monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
}

void give_monster_new_identifier(int16_t monster_index)
{
    // One bit for each identifier from 0x8000 to 0xFFFF. The storage is static and shared by all
    // calls, hence the clearing on the next line.
    static uint32_t taken[0x8000 / 32];
    std::fill(std::begin(taken), std::end(taken), 0u);
    for (int16_t slot = 0; slot < monster_data_globals.count; ++slot) {
        uint16_t identifier = uint16_t(reinterpret_cast<const monster_data *>(
            monster_data_globals.data + size_t(slot) * size_t(monster_data_globals.size))
                                           ->identifier);
        // Identifier 0x8025 sets bit 5 of word 1. The remainder needs no subtraction, as 0x8000 is
        // a multiple of 32. The unit's present identifier is marked too, so the new one always
        // differs from it.
        if (identifier >= 0x8000) taken[(identifier - 0x8000) / 32] |= 1u << (identifier % 32);
    }
    for (uint32_t candidate = 0; candidate < 0x8000; ++candidate) {
        if (taken[candidate / 32] & (1u << (candidate % 32))) continue;
        // Takes the lowest free number, which depends only on the table's contents and uses no
        // random draw.
        set_datum_identifier(&monster_data_globals, monster_index, int16_t(uint16_t(0x8000 + candidate)));
        break;
    }
}

// Hands the unit over in order: new identifier if asked for, removal from presets, detachment to
// the new player, target forgotten, new action chosen. The target goes before the choice, so that
// the unit does not carry on an attack ordered by its former owner.
void change_monster_owner(int16_t monster_index, int16_t new_owner_player_index, boolean clear_identifier)
{
    monster_data *monster = get_monster_data(monster_index);
    // 1. Commands that name the old identifier must miss the unit from now on.
    if (clear_identifier) give_monster_new_identifier(monster_index);
    // 2.
    call_monster_died_procs(monster_index, _monster_died_clear_presets_flag);
    detach_monster(monster_index, new_owner_player_index, false);
    // 3, 4.
    forget_monster_target(monster, true);
    // In versions above 150 a stoned, paralyzed, held or healed unit stays in that action under
    // its new owner, and chooses another when it ends.
    if (gameplay_version_above(GAMEPLAY_VERSION_150) && incapacitated(monster)) return;
    set_most_appropriate_monster_action(monster_index);
}

void monster_player_control_changed(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const unit_definition *kind = get_unit_definition(monster->unit_type);
    if (!kind) return;
    bool uncontrollable = monster->flags & _monster_ignores_user_commands_flag;
    // A unit out of control takes the parent type shared by all players, while one under control
    // takes the owner's variant of that type. If neither is found, nothing changes, statistics
    // included.
    int16_t unit_type = uncontrollable
        ? try_definition_tag_to_index(&unit_definitions, kind->parent_unit_tag, false, false)
        : find_unit_definition_for_player(monster->owner_player_index, kind->parent_unit_tag);
    if (unit_type == NONE) return;
    if (gameplay_version_above(GAMEPLAY_VERSION_170)) {
        int32_t vitality = get_object_data(monster->object_index)->vitality;
        // The unit and its present vitality move from the old type's tally to the new one's, so
        // the totals over both stay the same.
        adjust_unit_statistics(monster->unit_type, -1, -vitality);
        adjust_unit_statistics(unit_type, 1, vitality);
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_172)) {
        if (uncontrollable) {
            monster->extra_flags |= _monster_was_controllable_extra_flag;
            // Uses the old type on loss of control and the new type on its return. In both cases
            // that is the player's variant, so the assignment of unit_type has to stay after these
            // calls.
            adjust_unit_statistics_for_uncontrollability(monster->unit_type, 1);
        } else if (monster->extra_flags & _monster_was_controllable_extra_flag) {
            adjust_unit_statistics_for_uncontrollability(unit_type, -1);
        }
    }
    monster->unit_type = unit_type;
}

// A small machine of four states kept in action_permutation: two idles and a transition each way.
// The idles may change when a new frame is flagged; the transitions run to their last frame and
// then enter the other idle.
void monster_idle(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    const object_data *object = get_object_data(monster->object_index);
    int16_t sequence = NONE, rate = SHORT_FIXED_ONE;
    int8_t permutation = monster->action_permutation;
    switch (permutation) {
    case _monster_idle_primary:
    case _monster_idle_secondary: {
        if (!(object->flags & _object_animation_new_frame_flag)) return;
        // Drawn before looking for a secondary sequence, so that units with and without one use
        // the same first draw.
        uint16_t draw = vesk_random();
        if ((draw & 0xFFFF) >= IDLE_SEQUENCE_TRANSITION_FRACTION
            || sequence_of(definition, _monster_sequence_secondary_idle) == NONE) {
            sequence = object->shape_sequence_index;
            // Staying in the same idle costs a second draw for its speed, 768 to 895. Starting a
            // transition makes no such draw and plays at the normal rate.
            rate = int16_t(IDLE_ANIMATION_RATE_LOWER_BOUND + ((vesk_random() & 0xFFFF) >> 9));
        } else if (permutation == _monster_idle_primary) {
            permutation = _monster_idle_transition_to_secondary;
            sequence = sequence_of(definition, _monster_sequence_transition_to_secondary_idle);
        } else {
            permutation = _monster_idle_transition_to_primary;
            sequence = sequence_of(definition, _monster_sequence_transition_to_primary_idle);
        }
        break;
    }
    case _monster_idle_transition_to_primary:
    case _monster_idle_transition_to_secondary:
        if (!(object->flags & _object_animation_last_frame_flag)) return;
        if (permutation == _monster_idle_transition_to_primary) {
            permutation = _monster_idle_primary;
            sequence = sequence_of(definition, _monster_sequence_idle);
        } else {
            permutation = _monster_idle_secondary;
            sequence = sequence_of(definition, _monster_sequence_secondary_idle);
        }
        break;
    default: vhalt("what is idle action permutation #%d?", int(permutation)); return;
    }
    monster->action_permutation = permutation;
    set_object_shape(monster->object_index, sequence, rate, _transfer_mode_none, 0,
        _random_sequence_frame_flag | _ignore_duplicate_sequences_flag, false);
}

// The colours change on the object at once; the fade comes from a copy in the old colours,
// attached to the unit and faded out over the given ticks. The copy must therefore be made before
// the new permutation is written.
void crossfade_monster_color_table_permutation(int16_t monster_index, int16_t new_color_table_permutation,
    int16_t ticks)
{
    monster_data *monster = get_monster_data(monster_index);
    object_data *object = get_object_data(monster->object_index);
    // A crossfade still running is cut short: its copy would otherwise stay attached to the unit.
    if (object->parasitic_object_index != NONE) {
        const object_data *previous = try_and_get_object_data(object->parasitic_object_index);
        if (previous && previous->owner == _object_is_special_projectile
            && try_and_get_projectile_data(previous->owner_index)) {
            // The projectile goes first, as its index is read from the object that is deleted
            // next.
            delete_datum(&projectile_data_globals, previous->owner_index);
        }
        if (previous) delete_datum(&object_data_globals, object->parasitic_object_index);
        object->parasitic_object_index = NONE;
    }
    int16_t copy = duplicate_object(monster->object_index);
    if (copy != NONE) {
        if (fade_object(true, copy, 0, ticks) == NONE) {
            // Without a fade the copy would stay in full view, so it is removed. The new colours
            // are still applied, only without a transition.
            delete_object(copy);
        } else {
            add_parasitic_object(monster->object_index, copy);
        }
    }
    monster->display_dirty_flags |= _monster_headshot_dirty_flag;
    object->color_table_permutation = uint8_t(new_color_table_permutation);
}

void build_monster_visibility(int16_t monster_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    if (!definition || (monster->extra_flags & _monster_has_no_visibility_extra_flag)
        || definition->monster_class == _monster_class_ambient_life || definition->visibility_type == NONE) {
        return;
    }
    const marker_data *marker = get_marker_by_index(monster->marker_index);
    bool invisible_observer = marker && (marker->flags & _marker_is_invisible_observer_flag);
    int16_t local_team = local_player_team_index();
    // Without a local team no unit counts as foreign, so the units of every team contribute to
    // what is seen.
    bool foreign = local_team != NONE && monster->owner_team_index != local_team;
    // An invisible observer overrides both reasons to skip: it reveals its surroundings for a
    // foreign team and even off the mesh.
    if (((monster->flags & _monster_has_left_the_mesh_flag) || foreign) && !invisible_observer) return;
    const object_data *object = get_object_data(monster->object_index);
    // A unit wholly under media uses visibility type 2, whatever its definition says.
    int16_t type = (object->flags & _object_wholly_under_media_flag) ? int16_t(2) : definition->visibility_type;
    rasterize_visibility_bitmap(type, int16_t(object->location.position.x >> WORLD_FRACTIONAL_BITS),
        int16_t(object->location.position.y >> WORLD_FRACTIONAL_BITS), invisible_observer);
}

void play_monster_sound(int16_t monster_index, int16_t monster_sound_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    const monster_definition *original = get_monster_definition(monster->orig_type);
    // A unit turned into another kind by an artifact keeps its own voice.
    if (definition && original && monster->orig_type != monster->type
        && original->collection_tag != definition->collection_tag) {
        definition = original;
    }
    if (!definition) return;
    for (int i = 0; i < MAXIMUM_NUMBER_OF_MONSTER_DEFINITION_SOUNDS; ++i) {
        if (definition->sound_types[i] != monster_sound_index) continue;
        // The first entry for this sound settles the matter: if it has no loaded sound the unit
        // stays silent and later entries are not tried.
        if (definition->sound_indexes[i] != NONE)
            _play_object_sound(monster->object_index, definition->sound_indexes[i]);
        return;
    }
}

void play_monsters_sound(const int16_t *monster_indexes, int32_t count, int16_t sound_type)
{
    vassert(sound_type >= 0 && sound_type < NUMBER_OF_MONSTER_DEFINITION_SOUNDS,
        "sound_type>=0 && sound_type<NUMBER_OF_MONSTER_DEFINITION_SOUNDS");
    // Types outside this table's range are skipped when counting, so they can neither win nor
    // index past its end.
    int16_t counts[MAXIMUM_MONSTER_DEFINITIONS_PER_MAP] = {};
    int16_t winner = NONE, best = 0;
    for (int32_t i = 0; i < count; ++i) {
        int16_t type = get_monster_data(monster_indexes[i])->type;
        if (type < 0 || type >= MAXIMUM_MONSTER_DEFINITIONS_PER_MAP) continue;
        // The strict comparison gives a tie to the type that reached the count first. In the order
        // A, B, B, A type B wins with 2.
        if (++counts[type] > best) {
            best = counts[type];
            winner = type;
        }
    }
    if (winner == NONE) return;
    // Only these three orders have a version for several speakers; other sounds keep their number
    // whatever the count.
    if (best >= MINIMUM_MULTIPLE_SOUND_MONSTER_COUNT) {
        switch (sound_type) {
        case _monster_sound_move_order: sound_type = _monster_sound_multiple_move_order; break;
        case _monster_sound_selection: sound_type = _monster_sound_multiple_selection; break;
        case _monster_sound_attack_order: sound_type = _monster_sound_multiple_attack_order; break;
        default: break;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (get_monster_data(monster_indexes[i])->type == winner) play_monster_sound(monster_indexes[i], sound_type);
    }
}

// Adds up the unit's own experience, a bonus for damage taken and the captain aura, then applies a
// cap. Nothing is stored, so the result follows vitality and position at the time of the call.
int32_t get_relevant_experience(int16_t monster_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = definition_of(monster);
    const object_data *object = get_object_data(monster->object_index);
    uint32_t flags = definition ? definition->flags : 0;
    // 1.
    int32_t experience = monster->experience;
    if (flags & _monster_experience_proportional_to_damage_flag) {
        // A maximum of 1024 with 256 left gives 768 >> 8 = 3 extra points, or 1 in games with the
        // option that halves it.
        int32_t bonus = (object->maximum_vitality - object->vitality) >> 8;
        experience += (game_.option_flags & _game_option_uses_krv_flag) ? bonus / 2 : bonus;
    }
    // 2. The captain aura: the best friendly bonus and the worst enemy one within each captain's own radius.
    if ((game_.option_flags & _game_option_has_captains_flag) && (flags & _monster_boosted_by_captain_flag)) {
        world_distance x = object->location.position.x, y = object->location.position.y;
        // Limits the search to cells near the unit, clamped to the mesh. The upper edges are
        // rounded up, so that a cell only partly within the distance is included.
        int32_t x0 = std::max(0, (x - MAXIMUM_DISTANCE_FOR_MORALE_BONUS) >> WORLD_FRACTIONAL_BITS);
        int32_t y0 = std::max(0, (y - MAXIMUM_DISTANCE_FOR_MORALE_BONUS) >> WORLD_FRACTIONAL_BITS);
        int32_t x1 = std::min<int32_t>(mesh_globals.mesh_width,
            (x + MAXIMUM_DISTANCE_FOR_MORALE_BONUS + WORLD_ONE - 1) >> WORLD_FRACTIONAL_BITS);
        int32_t y1 = std::min<int32_t>(mesh_globals.mesh_height,
            (y + MAXIMUM_DISTANCE_FOR_MORALE_BONUS + WORLD_ONE - 1) >> WORLD_FRACTIONAL_BITS);
        int32_t best = 0, worst = 0;
        for (int32_t cy = y0; cy < y1; ++cy) {
            for (int32_t cx = x0; cx < x1; ++cx) {
                // Bounds the walk along a cell's object list, so that a chain linked into a loop
                // still ends.
                int32_t guard = 0;
                for (int16_t i = get_mesh_cell(cx, cy)->first_object_index;
                     i != NONE && guard < MAXIMUM_OBJECTS_PER_MAP; ++guard) {
                    const object_data *other = get_object_data(i);
                    // Advanced before the tests below, since their continue statements would
                    // otherwise stay on the same object.
                    i = other->next_object_index;
                    if (other->owner != _object_is_monster || other->owner_index == monster_index) continue;
                    const monster_data *captain = try_and_get_monster_data(other->owner_index);
                    const monster_definition *captain_definition = captain ? definition_of(captain) : nullptr;
                    if (!captain_definition || !(captain_definition->flags & _monster_is_captain_flag)) continue;
                    // Skips captains that can improve neither figure, before the costlier distance
                    // and alliance tests.
                    if (captain_definition->experience_kill_bonus <= best
                        && captain_definition->enemy_experience_kill_bonus >= worst) {
                        continue;
                    }
                    int64_t dx = other->location.position.x - x, dy = other->location.position.y - y;
                    int64_t radius = captain_definition->experience_bonus_radius;
                    // Compares squares to avoid a root; 262144 is 512 squared. A radius of 4
                    // reaches 2048 units, and a unit at exactly that distance is outside. The
                    // 64-bit type keeps the products from overflowing.
                    if (dx * dx + dy * dy >= radius * radius * 262144) continue;
                    bool allied = teams_are_allied(captain->owner_team_index, monster->owner_team_index);
                    if (captain_definition->experience_kill_bonus != 0 && allied) {
                        best = captain_definition->experience_kill_bonus;
                    } else if (captain_definition->enemy_experience_kill_bonus != 0 && !allied) {
                        worst = captain_definition->enemy_experience_kill_bonus;
                    }
                }
            }
        }
        experience += best + worst;
    }
    // 3.
    uint8_t cap = definition ? uint8_t(definition->terrain_costs[9]) : uint8_t(0);
    // Skittish units with a nonzero value in this terrain cost slot use it as their own cap
    // instead of 5. An experience of 7 with a slot value of 3 gives 3.
    if ((flags & _monster_is_skittish_flag) && cap != 0) return std::min<int32_t>(cap, experience);
    return std::min(experience, MAXIMUM_RELEVANT_EXPERIENCE);
}

// The fading is done on a copy, so the unit itself is neither hidden nor removed here. When no
// copy or no fade can be made, the function returns without the delay draw.
void fade_monster_out(int16_t monster_index, int16_t visible_projectile_group_type, int16_t fade_ticks)
{
    int16_t copy = duplicate_object(get_monster_data(monster_index)->object_index);
    if (copy == NONE) return;
    int16_t fade = fade_object(true, copy, 0, fade_ticks);
    if (fade == NONE) {
        if (gameplay_version_above(GAMEPLAY_VERSION_130)) delete_object(copy);
        return;
    }
    // Freezes the copy in its present frame while it fades.
    get_object_data(copy)->shape_ticks_per_frame = 0;
    projectile_data *projectile = get_projectile_data(fade);
    projectile->visible_projectile_group_type = visible_projectile_group_type;
    // Spreads the start over 0 to 29 ticks; a draw of 32768 gives 15.
    projectile->delay = int16_t(((vesk_random() & 0xFFFF) * 30) >> 16);
}

} // namespace vesk
