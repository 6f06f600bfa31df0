// monster_movement.cpp: a unit walking, turning and closing on its target.
//
// One procedure serves the moving, turning, holding-for-attack and aiming actions. A unit whose kind does not
// translate continuously turns and steps only on the ticks its object shows a new animation frame, and then covers
// the frame's whole duration (shape_phase ticks) at once, so that its feet keep to the ground in the picture. The
// step and its collisions are move_monster_object's; what this procedure adds is the unit's answer to what the step
// struck: enemies become targets, friends and repeated obstruction become pauses, the map's border takes the unit
// off the map.

#include "units/monster_movement.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "foundation/errors.h"
#include "render/render_maps.h"
#include "units/alliances.h"
#include "units/game_flags.h"
#include "units/monster_actions.h"
#include "units/monster_attacks.h"
#include "units/monster_collision.h"
#include "units/monster_definitions.h"
#include "units/monster_targeting.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/object_movement.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"
#include "world/random.h"
#include "world/world.h"

namespace vesk {

namespace {

// Advances a unit by one tick of turning and walking. monster_moving first drops a hopeless target
// and tries an attack, then turns the object towards desired_yaw, and last steps along the new
// heading, so the turn has to come before the step. The step reads its displacement from the
// object's velocity and returns a word of flags, which react_to_obstruction turns into a new
// target, a pause or a count. The helpers work together through the unit and object records, where
// attack_timer serves both as the delay before an attack and as the length of a pause.
inline constexpr int8_t TICKS_UNTIL_UPDATING_MONSTER_YAW = 15;
// A remaining turn has to be larger than this, not equal to it, before a walking unit stops to
// turn on the spot.
inline constexpr int32_t STATIONARY_TURN_ANGULAR_CUTOFF = 16384;
// Serves twice: as the number of counted obstructions that brings on a pause and as the length of
// that pause in ticks.
inline constexpr int16_t MAXIMUM_REPEATED_OBSTRUCTIONS_BEFORE_STOPPING = 30;
inline constexpr int16_t MINIMUM_PAUSING_TIME = 10;
inline constexpr int16_t MONSTER_CONTRAIL_FADE_OUT_TIME = 60;
// Terrain type t is tested as bit 1 << t. The value is 128 + 512 + 1024, one bit for each terrain
// named in the assertion, which fails if the terrain numbers move.
inline constexpr uint32_t _valid_footprint_terrain_flags = 1664;
static_assert(_valid_footprint_terrain_flags == (1u << _terrain_desert | 1u << _terrain_marsh | 1u << _terrain_snow));
// Both limits are themselves excluded and are compared after the extra duration is added: blocks
// of 5 to 29 ticks are possible, which means 1 to 25 ticks until the blow's key frame.
inline constexpr int32_t MINIMUM_BLOCKING_DURATION = 4;
inline constexpr int32_t MAXIMUM_BLOCKING_DURATION = 30;
inline constexpr int32_t EXTRA_BLOCKING_DURATION = 4;
// A target whose attack timer has reached this value cannot block. As a block adds to that timer,
// it also puts off the next one.
inline constexpr int16_t MAXIMUM_BLOCKING_ATTACK_TIMER = 10;
inline constexpr int16_t BLOCKING_ATTACK_TIMER_COST = 30;
// A unit that turns in a curve turns on the spot only this close to its path destination.
inline constexpr world_distance CURVE_TURNING_DISTANCE = 767;
// Spare terrain-cost slots: the running bonus in percent and the extra blocking time.
inline constexpr int RUNNING_BONUS_TERRAIN_COST = 8;
inline constexpr int EXTRA_BLOCKING_TIME_TERRAIN_COST = 5;
// A footprint darkens only ground lighter than this.
inline constexpr byte MINIMUM_FOOTPRINT_SHADE = 80;

// Films recorded by the old builds divided the running bonus in the x87's 80-bit format.
static_assert(LDBL_MANT_DIG == 64, "the running bonus needs an extended long double");

// Null selects move_monster_object. A procedure set here serves every step this file makes until
// it is replaced.
monster_step_proc step_proc = nullptr;

uint32_t step_monster_object(int16_t object_index)
{
    return step_proc ? step_proc(object_index) : move_monster_object(object_index);
}

// Either target flag is enough here. The timer must have run down to 0 or below, so a unit paused
// by pause_for_obstacle does not attack until its pause is over.
bool attack_may_be_tried(const monster_data *monster)
{
    return (monster->action == _monster_action_moving || monster->action == _monster_action_holding_for_attack)
        && (monster->flags & (_monster_has_valid_target_flag | _monster_has_valid_target_index_flag))
        && monster->attack_timer <= 0 && !(monster->flags & _monster_needs_to_retreat_flag);
}

// A target that has left the map, or a flying one a melee unit cannot reach, is not worth chasing.
bool target_is_worth_chasing(const monster_data *monster, const monster_definition *definition)
{
    // Without a target record there is nothing to judge, and the answer leaves the unit's target
    // flags as they are.
    const monster_data *target = try_and_get_monster_data(monster->target_monster_index);
    if (!target) return true;
    if (target->flags & _monster_has_left_the_mesh_flag) return false;
    const monster_definition *target_definition = get_monster_definition(target->type);
    // Up to version 130 the flag that lets a melee unit reach flying targets is ignored, so that
    // old films play out as they were recorded.
    bool can_target_flying = gameplay_version_above(GAMEPLAY_VERSION_130)
        && (definition->more_hack_flags & _monster_more_hack_can_target_flying_flag);
    return !(definition->monster_class == _monster_class_melee && target_definition
        && (target_definition->flags & _monster_flies_flag) && !can_target_flying);
}

// The obstacle's shape stands in for the walk until the unit's attack timer runs out.
void pause_for_obstacle(monster_data *monster, const monster_definition *definition, object_data *object, int16_t ticks)
{
    set_object_shape(monster->object_index, definition->sequence_indexes[_monster_sequence_pausing_for_obstacle],
        SHORT_FIXED_ONE, _transfer_mode_none, 0, 0, false);
    object->flags |= _object_pausing_for_obstacle_to_move_flag;
    // The same timer holds back attacks and measures the pause, so this overwrites whatever attack
    // delay was left.
    monster->attack_timer = ticks;
}

// The splash of a foot in shallow media, or its print on desert, marsh and snow. Only the picture changes: the
// print draws the local generator and writes nothing but the shadow map.
void leave_footprint(int16_t object_index, const object_data *object, int16_t terrain)
{
    // Odd and even animation frames put the foot on opposite sides of the unit, a quarter circle
    // from its heading.
    int32_t side = (object->shape_frame_index & 1) ? QUARTER_CIRCLE : -QUARTER_CIRCLE;
    int32_t a = object->location.yaw + side;
    // The foot lies one object radius from the centre. A table value of 16384 shifted down by 15
    // moves it half a radius along that axis.
    world_point2d foot = {add32(object->location.position.x, mul32(table_cosine(a), object->radius) >> 15),
        add32(object->location.position.y, mul32(table_sine(a), object->radius) >> 15)};
    // A unit near the border can stand on the mesh while its foot falls outside it, where there is
    // no cell to look up.
    if (!world_point_inside_mesh(foot.x, foot.y)) return;

    const mesh_cell *foot_cell = get_mesh_cell(foot.x >> WORLD_FRACTIONAL_BITS, foot.y >> WORLD_FRACTIONAL_BITS);
    // The cell's flag only tells that media occurs in the cell; the texture pixel decides for the
    // spot under the foot.
    if ((foot_cell->flags & _mesh_cell_triangles_are_media_flags)
        && mesh_texture_pixel_is_media(foot.x >> 6, foot.y >> 6)) {
        // Only a body partly under the surface splashes. One wholly under it, or one not in the
        // media at all, disturbs nothing.
        if ((object->flags & _object_partially_under_media_flag)
            && !(object->flags & _object_wholly_under_media_flag)) {
            int16_t type = get_mesh_media_projectile_group_type(_media_projectile_group_disturbance);
            if (type != NONE) {
                new_projectile_group_data data = {};
                data.flags = _new_projectile_group_uses_epicenter_as_origin_flag;
                data.type = type;
                data.owner_monster_index = NONE;
                data.owner_object_index = object_index;
                data.bounds_object_index = object_index;
                // The splash is raised to the media height of the cell the unit stands in, with
                // only x and y taken from the foot.
                data.epicenter = {foot.x, foot.y, get_object_cell(object)->media_height};
                new_projectile_group(&data);
            }
        }
        // Ground covered by media takes no print, whether or not there was a splash.
        return;
    }
    if (!(_valid_footprint_terrain_flags & (1u << (terrain & 15))) || (object->flags & _object_floats_on_land_flag))
        return;
    // A submesh is 16384 world units wide, or 256 shadow pixels of 64 units each. A foot at x =
    // 20000 falls in submesh column 1, since 20000 >> 14 is 1, and in pixel column 56, since 312 &
    // 255 is 56.
    int32_t submesh = (foot.y >> 14) * mesh_globals.submesh_width + (foot.x >> 14);
    byte *shadow_map = get_submesh_shadow_map_base_address(int16_t(submesh), true);
    if (!shadow_map) return;
    byte &shade = shadow_map[((foot.y >> 6) & 255) * 256 + ((foot.x >> 6) & 255)];
    // Each print takes off 6 to 9. The lightest shade not darkened is 80, so the lowest result is
    // 81 - 9 = 72 and the byte cannot wrap below zero.
    if (shade > MINIMUM_FOOTPRINT_SHADE) shade = byte(shade - (6 + (local_random() & 3)));
}

// What the step struck decides whether the unit takes a new target, pauses, or counts one more obstruction;
// whether it paused.
bool react_to_obstruction(int16_t monster_index, const monster_definition *definition, object_data *object,
    uint32_t step)
{
    monster_data *monster = get_monster_data(monster_index);
    // A step that strikes no object starts the count afresh. Obstructions that are excused further
    // down leave the count as it stands.
    if (!(step & _object_struck_object_flag)) {
        monster->repeated_obstruction_count = 0;
        return false;
    }
    // An obstruction counts unless a branch below excuses it. Scenery, friends standing still or
    // paused themselves, and targets the unit could not switch to therefore all add to the count.
    bool counts = true, paused = false;
    int16_t obstacle_index = move_object_struck_object_index(step);
    const object_data *obstacle = try_and_get_object_data(obstacle_index);
    monster_data *other = obstacle && obstacle->owner == _object_is_monster
        ? try_and_get_monster_data(obstacle->owner_index)
        : nullptr;
    if (obstacle && obstacle->owner == _object_is_projectile) {
        counts = false;
    } else if (obstacle && obstacle->owner == _object_is_flag) {
        // The bump is given a distance of twice the unit's base speed. The flag counts as an
        // obstacle only when monster_bumped_flag returns false.
        counts = !monster_bumped_flag(monster_index, obstacle_index,
            short_world_distance(2 * monster->base_movement_speed));
    } else if (other) {
        bool enemy = !monsters_are_allied(monster, other);
        // A unit that already has a target unit also comes this way when it strikes a friend, so
        // it tries to switch targets and does not make way.
        if (enemy || (monster->flags & _monster_has_valid_target_index_flag)) {
            uint16_t switch_flags = _switch_target_close_range_flag;
            // Overriding the player's command is allowed only when the step struck several objects
            // and the unit faces within an eighth of a circle of where it wants to go.
            if ((step & _object_struck_objects_flag)
                && angular_difference(object->location.yaw, monster->desired_yaw) < EIGHTH_CIRCLE) {
                switch_flags |= _switch_target_command_override_flag;
            }
            // Contact between enemies ends the invisibility of both, whether or not the target is
            // switched afterwards.
            if (enemy) {
                if (monster->extra_flags & _monster_is_invisible_extra_flag)
                    set_monster_magical_invisibility(monster_index, false);
                if (other->extra_flags & _monster_is_invisible_extra_flag)
                    set_monster_magical_invisibility(obstacle->owner_index, false);
            }
            if (try_and_switch_target_indexes(monster_index, obstacle->owner_index, switch_flags)) {
                counts = false;
                // The attack index chosen for the old target does not apply to the new one.
                // Missile units keep their present action, while the others stop and hold for an
                // attack.
                monster->action_permutation = 0;
                if (definition->monster_class != _monster_class_missile)
                    set_monster_action(monster_index, _monster_action_holding_for_attack, 0);
            }
        } else if (other->action == _monster_action_moving
            && !(get_object_data(other->object_index)->flags & _object_pausing_for_obstacle_to_move_flag)) {
            // Make way for a friend on the move.
            counts = false;
            // A unit already pausing is not paused again, because that would set its timer back to
            // the full 10 ticks at every contact.
            if (!(object->flags & _object_pausing_for_obstacle_to_move_flag)) {
                pause_for_obstacle(monster, definition, object, MINIMUM_PAUSING_TIME);
                paused = true;
            }
        }
    }
    if (counts) {
        monster->repeated_obstruction_count = int16_t(monster->repeated_obstruction_count + 1);
        // The thirtieth counted obstruction brings on the pause. A unit with a target unit is
        // exempt and keeps pushing on.
        if (monster->repeated_obstruction_count >= MAXIMUM_REPEATED_OBSTRUCTIONS_BEFORE_STOPPING
            && !(monster->flags & _monster_has_valid_target_index_flag)) {
            pause_for_obstacle(monster, definition, object, MAXIMUM_REPEATED_OBSTRUCTIONS_BEFORE_STOPPING);
            // The count starts over, so the unit can try another 30 times before it pauses again.
            monster->repeated_obstruction_count = 0;
            paused = true;
        }
    }
    return paused;
}

// The unit walked into the map's border: it leaves the game's play for good.
void leave_the_mesh(int16_t monster_index, object_data *object)
{
    // The unit is hidden, not deleted: its record stays, and the flag set here is what
    // target_is_worth_chasing reads when other units still have it as their target.
    monster_data *monster = get_monster_data(monster_index);
    object->flags |= _object_is_invisible_flag;
    monster->flags |= _monster_has_left_the_mesh_flag;
    // Later versions also make the unit forget whom it was fighting. Earlier ones leave those
    // fields alone, which keeps their films in step.
    if (gameplay_version_above(GAMEPLAY_VERSION_170)) {
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_has_valid_target_index_flag
            | _monster_has_valid_target_location_flag);
        monster->target_monster_index = NONE;
        monster->aggressor_monster_index = NONE;
        monster->deferred_target_index = NONE;
    }
    // Leaving the map is reported through the same procedures as a death.
    call_monster_died_procs(monster_index, _monster_died_clear_presets_flag);
}

// Leaves a fading copy of the unit behind, one for each new animation frame and none on the ticks
// between. No copy is left when the object cannot be duplicated.
void leave_contrail_copy(const object_data *object, int16_t object_index)
{
    if (!(object->flags & _object_animation_new_frame_flag)) return;
    int16_t copy = duplicate_object(object_index);
    if (copy == NONE) return;
    // The fade is what would remove the copy in time. If it cannot start, the copy is deleted at
    // once, but only above version 130.
    if (fade_object(true, copy, 0, MONSTER_CONTRAIL_FADE_OUT_TIME) == NONE
        && gameplay_version_above(GAMEPLAY_VERSION_130))
        delete_object(copy);
}

// The aimed attack begins once the unit faces its target; a melee blow gives a target that holds for this unit a
// chance to block it, for as long as the blow takes to land.
void start_aimed_attack(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    // While the unit aims, action_permutation holds the attack it is about to make. It is read
    // before the change of action, which is given the same index.
    int16_t attack_index = monster->action_permutation;
    set_monster_action(monster_index, _monster_action_attacking, attack_index);
    // The request for the special ability becomes the ability in use, so one request serves one
    // attack.
    if (monster->flags & _monster_will_use_special_ability_flag) {
        monster->flags &= ~_monster_will_use_special_ability_flag;
        monster->flags |= _monster_is_using_special_ability_flag;
    }

    const monster_attack_definition *attack = get_monster_attack_definition(monster_index, attack_index);
    const projectile_definition *projectile = get_projectile_definition(attack->projectile_type);
    if (!projectile || !(projectile->flags & _projectile_is_melee_attack_flag)) return;
    // Only a blow aimed at a unit can be blocked: a target location or a reflexive attack ends the
    // matter here.
    if (!(monster->flags & _monster_has_valid_target_index_flag)
        || (monster->flags & _monster_has_valid_target_location_flag)
        || (attack->flags & _monster_attack_is_reflexive_flag))
        return;
    monster_data *target = try_and_get_monster_data(monster->target_monster_index);
    const monster_definition *target_definition = target ? get_monster_definition(target->type) : nullptr;
    // Blocking takes two units facing off: the target needs a blocking sequence, must have this
    // unit as its own target and must be holding for an attack.
    if (!target_definition || target_definition->sequence_indexes[_monster_sequence_blocking] == NONE
        || target->target_monster_index != monster_index || target->action != _monster_action_holding_for_attack)
        return;
    // Asked only after the attack action has begun, so that the ticks are those of the attack's
    // animation. A key frame 12 ticks away gives a block of 16.
    int32_t ticks = get_object_sequence_ticks(monster->object_index, _object_ticks_until_key_frame)
        + EXTRA_BLOCKING_DURATION;
    if (ticks <= MINIMUM_BLOCKING_DURATION || ticks >= MAXIMUM_BLOCKING_DURATION
        || target->attack_timer >= MAXIMUM_BLOCKING_ATTACK_TIMER)
        return;
    // The block is paid for with a delay to the target's next attack. The adjustment is held at
    // -29 or above, so a value of -50 still costs 1 tick and a value of 0 costs the full 30.
    int32_t cost = BLOCKING_ATTACK_TIMER_COST;
    if (target_definition->hack_flags & _monster_hack_increased_chance_to_block_flag)
        cost += std::max<int32_t>(-29, target_definition->terrain_costs[EXTRA_BLOCKING_TIME_TERRAIN_COST]);
    target->attack_timer = int16_t(target->attack_timer + cost);
    // For the blocking action the third argument carries the length of the block in ticks.
    set_monster_action(monster->target_monster_index, _monster_action_blocking, int16_t(ticks));
}

} // namespace

// Gives the distance a running unit covers where a walking one covers walking_distance. For 100, a
// unit without the charge flag gets 200, one with the flag but no positive bonus gets 120, and one
// with a bonus of 50 gets 150.
int32_t get_monster_running_distance(const monster_definition *definition, int32_t walking_distance)
{
    if (!(definition->hack_flags & _monster_hack_unit_can_charge_flag)) return mul32(walking_distance, 2);
    int32_t bonus = definition->terrain_costs[RUNNING_BONUS_TERRAIN_COST];
    if (bonus <= 0) return add32(walking_distance, walking_distance / 5);
    // The percentage is rounded to the 64-bit mantissa before it scales the distance; the product is truncated.
    long double fraction = static_cast<long double>(bonus) / 100.0L;
    return add32(walking_distance, int32_t(static_cast<long double>(walking_distance) * fraction));
}

// Runs once a tick for a unit in one of the actions served here. The checks in steps 1 to 5 are
// made even on ticks without a new frame, while turning and stepping wait for one unless the unit
// moves continuously.
void monster_moving(int16_t monster_index)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    object_data *object = try_and_get_object_data(monster->object_index);
    if (!vassert_true(definition && object, "unit #%d has no definition or no object", int(monster_index))) return;

    // 1.
    const uint32_t target_unit_flags = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
    // Both flags must be set. The unit turns idle but the procedure goes on, so it may still turn
    // towards its desired heading before the action check after the turn ends the tick.
    if ((monster->flags & target_unit_flags) == target_unit_flags && !target_is_worth_chasing(monster, definition)) {
        monster->flags &= ~(target_unit_flags | _monster_has_valid_target_location_flag);
        set_monster_action(monster_index, _monster_action_idle, 0);
    }
    // 2. The beta of 1690 tried twice, and let a unit that was its own target go no further.
    if (attack_may_be_tried(monster) && try_monster_attack(monster_index)) return;
    if (current_gameplay_version == GAMEPLAY_VERSION_170_BETA) {
        if (monster->target_monster_index == monster_index) return;
        if (attack_may_be_tried(monster) && try_monster_attack(monster_index)) return;
    }
    // 3.
    const bool continuous = monster->action_permutation == _monster_action_permutation_gliding
        || (definition->flags & _monster_translates_continuously_flag);
    const bool new_frame = object->flags & _object_animation_new_frame_flag;
    // 4.
    if (monster->action == _monster_action_moving && monster->path_segment_length <= 0)
        monster->flags |= _monster_needs_new_path_flag;
    // 5. The counter waits at 0 for the next frame, so the refresh falls on a tick the unit moves.
    bool refresh = false;
    // For a continuously moving unit a refresh sets 15, the next fifteen ticks count down to 0,
    // and the sixteenth refreshes again.
    if (monster->ticks_until_updating > 0) {
        monster->ticks_until_updating = int8_t(monster->ticks_until_updating - 1);
    } else {
        refresh = true;
    }
    // Returns only after the path flag and the counter are settled; an earlier return would slow
    // the counter down to the rate of the animation.
    if (!continuous && !new_frame) return;
    const int32_t dx = sub32(monster->path_destination.x, object->location.position.x);
    const int32_t dy = sub32(monster->path_destination.y, object->location.position.y);
    if (refresh) {
        monster->ticks_until_updating = TICKS_UNTIL_UPDATING_MONSTER_YAW;
        // Up to 1709 a destination straight along an axis left the heading as it was.
        bool has_heading = gameplay_version_above(GAMEPLAY_VERSION_171_BETA) ? (dx != 0 || dy != 0)
                                                                             : (dx != 0 && dy != 0);
        if (monster->action == _monster_action_moving && has_heading) monster->desired_yaw = angle(arctangent(dx, dy));
    }

    // 6.
    int32_t d;
    // A unit that is its own target and stands on its destination has nowhere to turn, so it keeps
    // its present heading.
    if (gameplay_version_above(GAMEPLAY_VERSION_160) && dx == 0 && dy == 0
        && monster->target_monster_index == monster_index) {
        monster->desired_yaw = object->location.yaw;
        d = 0;
    } else {
        d = signed_angular_difference(object->location.yaw, monster->desired_yaw);
    }
    // A walking unit already on its heading skips the turn. The other actions enter even with
    // nothing left to turn, because reaching the heading is what finishes turning and aiming.
    if (!(monster->action == _monster_action_moving && d == 0)) {
        // A unit that turns only on new frames makes up for the ticks between: a turning speed of
        // 400 and a shape_phase of 4 allow 1600 in one go.
        const int32_t m = continuous ? definition->turning_speed : definition->turning_speed * object->shape_phase;
        int32_t yaw = object->location.yaw;
        if (m >= std::abs(d)) {
            yaw = monster->desired_yaw;
            if (monster->action == _monster_action_turning) {
                // If the action chosen here is moving, the unit takes its first step within this
                // same tick.
                set_most_appropriate_monster_action(monster_index);
            } else if (monster->action == _monster_action_aiming_attack) {
                start_aimed_attack(monster_index);
            }
        } else {
            yaw += d > 0 ? m : -m;
            const world_point2d position = {object->location.position.x, object->location.position.y};
            // Far from its destination such a unit keeps walking while it turns, however sharp the
            // turn. Closer in, it falls under the same cutoff as the others.
            if ((definition->hack_flags & _monster_hack_turns_in_a_curve_flag)
                && distance2d(&position, &monster->path_destination) > CURVE_TURNING_DISTANCE) {
                if (monster->action == _monster_action_holding_for_attack)
                    set_monster_action(monster_index, _monster_action_turning, 0);
            } else if (std::abs(d) > STATIONARY_TURN_ANGULAR_CUTOFF
                && definition->sequence_indexes[_monster_sequence_turning] != NONE
                && monster->action != _monster_action_turning) {
                // With this change of action the check after the turn returns, so the unit stands
                // still until it faces the right way.
                set_monster_action(monster_index, _monster_action_turning, 0);
            }
        }
        object->location.yaw = angle(yaw);
        if (monster->action != _monster_action_moving) return;
    }

    // 7.
    const bool steps = (monster->flags & _monster_has_obstructed_path_flag) || d == 0
        || monster->path_segment_length > 0
        || (gameplay_version_above(GAMEPLAY_VERSION_130) && (monster->extra_flags & _monster_wants_to_run_extra_flag)
            && monster->action_permutation != _monster_action_permutation_running);
    // The remaining turn is the one measured before this tick's turning. A unit that has used up
    // its path segment and is not yet facing its way waits, unless its path is obstructed or it
    // still has to break into a run.
    if (steps) {
        const world_point2d position = {object->location.position.x, object->location.position.y};
        const int16_t terrain = get_mesh_terrain_type(&position);
        // The modifier is a fraction of 256, less one. A speed of 40 on terrain with modifier 127
        // gives 40 * 128 = 5120, which becomes 20 per tick once shifted down by 8.
        int32_t distance = monster->base_movement_speed * (definition->movement_modifiers[terrain & 15] + 1);
        if (monster->action_permutation == _monster_action_permutation_running
            && definition->sequence_indexes[_monster_sequence_running] != NONE) {
            distance = get_monster_running_distance(definition, distance);
        }
        // The distance keeps its 8 fractional bits until the frame's ticks are multiplied in, so
        // less is lost to rounding. With 5120 and a shape_phase of 4, the step is 80.
        const int32_t s = continuous ? distance >> 8 : mul32(object->shape_phase, distance) >> 8;
        world_vector3d &velocity = object->location.velocity;
        uint32_t step;
        // A destination nearer than one step is reached exactly and not overshot. The range test
        // comes first to keep the squares within 32 bits: two differences of 32767 sum to
        // 2147352578, which still fits.
        if (strictly_inside_short(dx) && strictly_inside_short(dy) && dx * dx + dy * dy < mul32(s, s)) {
            velocity = {short_world_distance(dx), short_world_distance(dy), 0};
            step = step_monster_object(monster->object_index);
            // An empty segment makes step 4 ask for a new path on the next tick.
            monster->path_segment_length = 0;
        } else {
            velocity = {short_world_distance(mul32(table_cosine(object->location.yaw), s) >> TRIG_SHIFT),
                short_world_distance(mul32(table_sine(object->location.yaw), s) >> TRIG_SHIFT), 0};
            step = step_monster_object(monster->object_index);
            monster->path_segment_length = short_world_distance(monster->path_segment_length - s);
        }
        // The step needed the whole frame's displacement in velocity. Afterwards it is set back to
        // the speed of a single tick, 20 and not 80 in the example above.
        if (!continuous) {
            velocity.i = short_world_distance(mul32(table_cosine(object->location.yaw), distance >> 8) >> TRIG_SHIFT);
            velocity.j = short_world_distance(mul32(table_sine(object->location.yaw), distance >> 8) >> TRIG_SHIFT);
        }
        if (!(definition->flags & (_monster_floats_flag | _monster_flies_flag))
            && !(step & (_object_struck_object_flag | _object_struck_cell_flag))) {
            leave_footprint(monster->object_index, object, terrain);
        }
        const bool paused = react_to_obstruction(monster_index, definition, object, step);
        // The pause ends only once the timer has gone below 0, and then the walking sequence
        // returns. A unit that paused on this very step is left as it is.
        if (!paused && (object->flags & _object_pausing_for_obstacle_to_move_flag) && monster->attack_timer < 0) {
            set_object_shape(monster->object_index, definition->sequence_indexes[_monster_sequence_moving],
                SHORT_FIXED_ONE, _transfer_mode_none, 0, 0, false);
            object->flags &= ~_object_pausing_for_obstacle_to_move_flag;
        }
        if (step & _object_struck_edge_of_mesh_flag) leave_the_mesh(monster_index, object);
    } else {
        // A waiting unit must not keep the velocity of its last step.
        object->location.velocity = {0, 0, 0};
    }
    // Comes after the step, so the copy is made where the unit now stands.
    if (definition->flags & _monster_leaves_contrail_flag) leave_contrail_copy(object, monster->object_index);
}

// Null brings back move_monster_object.
void set_monster_step_proc(monster_step_proc proc)
{
    step_proc = proc;
}

} // namespace vesk
