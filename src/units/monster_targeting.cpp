// monster_targeting.cpp: which unit a unit attacks.

#include "units/monster_targeting.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "units/alliances.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/mesh.h"
#include "world/objects.h"

namespace vesk {

namespace {

// The diameters are world distances and the windows count mesh cells of 512 units: 10240 gives 21
// cells, 6144 gives 12 and 2048 gives 4. The berserk window is given in cells directly.
inline constexpr world_distance CLOSEST_MOST_APPROPRIATE_TARGET_DIAMETER = 10240;
inline constexpr world_distance DEAD_TARGET_SCAN_DIAMETER = 6144;
inline constexpr world_distance BECOMING_IDLE_TARGET_SCAN_DIAMETER = 2048;
inline constexpr int32_t PERIODIC_SCAN_WINDOW = CLOSEST_MOST_APPROPRIATE_TARGET_DIAMETER / 512 + 1;
inline constexpr int32_t DEAD_TARGET_SCAN_WINDOW = DEAD_TARGET_SCAN_DIAMETER / 512;
inline constexpr int32_t BECOMING_IDLE_SCAN_WINDOW = BECOMING_IDLE_TARGET_SCAN_DIAMETER / 512;
inline constexpr int32_t BERSERK_SCAN_WINDOW = 20;
// Together with the angular threshold below this keeps a unit from flitting between two similar
// enemies: the new one must be better by more than the margin. 4096 is a sixteenth of a circle.
inline constexpr world_distance TRY_AND_SWITCH_TARGET_DISTANCE_THRESHHOLD = 2048;
inline constexpr int32_t TRY_AND_SWITCH_TARGET_ANGULAR_DIFFERENCE_THRESHHOLD = 4096;
// The first acceptable candidate is taken whatever its distance, so this start value matters only
// to the test made for closing units.
inline constexpr int32_t NO_CANDIDATE_DISTANCE = 2560000;

world_point2d position2d(const object_data *object)
{
    return {object->location.position.x, object->location.position.y};
}

const object_data *monster_object(const monster_data *monster)
{
    // The result may be null, and the callers test it before they read a position.
    return try_and_get_object_data(monster->object_index);
}

int16_t definition_class(const monster_data *monster)
{
    const monster_definition *definition = get_monster_definition(monster->type);
    // A type without a definition passes for melee, so a missing record never looks like a suicide
    // unit to decide_on_target.
    return definition ? definition->monster_class : int16_t(_monster_class_melee);
}

// Whether the unit is after the other one (its target index names it).
bool monster_is_targeting(const monster_data *monster, int16_t other_index)
{
    // The flag is tested first because the index may be left over from a target that no longer
    // counts.
    return (monster->flags & _monster_has_valid_target_index_flag) && monster->target_monster_index == other_index;
}

// The first cell of a window of c cells along one axis, shifted by the factor (32768 centres it), inside the mesh
// wherever the mesh is at least that wide.
int32_t window_start(world_distance centre, int32_t c, int32_t factor, int32_t mesh_size)
{
    // For a centre at 10240 the cell is 20; 21 cells with the factor 32768 start 10 cells before
    // it, at 10, and end at 30. With 16384 they start at 15, leaving more room ahead. On a mesh 25
    // wide the start is pulled back to 4; on one 16 wide it would be -5 and becomes 0.
    int32_t start = (centre >> 9) - int32_t((uint32_t(c) * uint32_t(factor)) >> 16);
    start = std::min(start, mesh_size - c);
    return std::max(start, 0);
}

} // namespace

// Chooses a window of cells by mode, walks the objects in it and scores what they offer: an enemy
// offers itself, a suitable ally offers the target it is already attacking. The best score wins,
// then the shorter distance. The unit is not changed; NONE means nothing suitable was found.
int16_t closest_most_appropriate_target(int16_t monster_index, int16_t mode)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_data *object = monster_object(monster);
    if (!definition || !object || !mesh_globals.mesh_cells) return NONE;
    if (monster->extra_flags & _monster_is_confused_extra_flag) return NONE;

    bool has_target_index = monster->flags & _monster_has_valid_target_index_flag;
    // The current target serves as a pattern: candidates of its type score higher, and the window
    // leans towards it. It may be null even with the flag set.
    const monster_data *match = has_target_index ? try_and_get_monster_data(monster->target_monster_index) : nullptr;
    // A unit whose attack failed and that is under no target order gives up the pattern, so it no
    // longer prefers the kind of enemy it could not attack.
    if ((definition->monster_class == _monster_class_missile
            || (definition->monster_class == _monster_class_melee
                && (definition->hack_flags & _monster_hack_mixes_missile_and_melee_behaviour_flag)))
        && (monster->extra_flags & _monster_failed_to_attack_extra_flag)
        && !(monster->flags & _monster_responding_to_target_command_flag)) {
        match = nullptr;
    }

    int16_t excluded = NONE;
    world_point2d centre = position2d(object);
    bool centred = false;
    int32_t c = 0;
    switch (mode) {
    case _closest_most_appropriate_target_periodic_scan:
    case _closest_most_appropriate_target_target_died_scan:
        // A unit without a target looks as far as its own activation distance: 7680 gives 16
        // cells.
        c = has_target_index ? PERIODIC_SCAN_WINDOW : definition->activation_distance / 512 + 1;
        break;
    case _closest_most_appropriate_target_second_target_died_scan:
        c = DEAD_TARGET_SCAN_WINDOW;
        centred = true;
        break;
    case _closest_most_appropriate_target_becoming_idle_scan: c = BECOMING_IDLE_SCAN_WINDOW; break;
    default: return NONE;
    }
    if (mode == _closest_most_appropriate_target_target_died_scan
        || mode == _closest_most_appropriate_target_second_target_died_scan) {
        VESK_CHECK(_assertion_plain, has_target_index, "match_target", nullptr);
        // The dead target may still be on the map, and an ally may still name it, so it is shut
        // out by index.
        if (has_target_index) excluded = monster->target_monster_index;
    }
    if (mode == _closest_most_appropriate_target_second_target_died_scan && has_target_index) {
        const monster_data *dead = try_and_get_monster_data(monster->target_monster_index);
        // The second scan looks around the place where the target fell. If its object is gone, the
        // centre remains the unit itself.
        if (const object_data *dead_object = dead ? monster_object(dead) : nullptr) centre = position2d(dead_object);
    }
    // This comes after the mode has been handled, so it overrides the window size but keeps the
    // centre already chosen.
    if (monster->extra_flags & _monster_is_berserk_extra_flag) {
        c = BERSERK_SCAN_WINDOW;
        centred = true;
    }
    if (c <= 0) return NONE;

    int32_t x_factor = HALF_CIRCLE, y_factor = HALF_CIRCLE;
    if (!centred) {
        int32_t heading = object->location.yaw;
        const object_data *match_object = match ? monster_object(match) : nullptr;
        if (match_object) {
            int32_t dx = match_object->location.position.x - object->location.position.x;
            int32_t dy = match_object->location.position.y - object->location.position.y;
            // A target on exactly the same point gives no direction; later versions then keep the
            // unit's yaw, while earlier ones take the arctangent of two zeros.
            if (dx != 0 || dy != 0 || !gameplay_version_above(GAMEPLAY_VERSION_171_BETA)) heading = arctangent(dx, dy);
        }
        // Quadrants are turned by an eighth of a circle so that each is centred on an axis. Within
        // one, g runs from 16384 to 49150. Heading 0 gives q 0 and g 32768, so x gets 16384 and y
        // 32768: a quarter of the window lies behind the unit, three quarters ahead, and it is
        // centred sideways. The factors meet at quadrant borders, so the window slides smoothly as
        // the heading turns.
        int32_t q = ((heading + EIGHTH_CIRCLE) >> 14) & 3;
        int32_t g = (((heading + EIGHTH_CIRCLE) & (QUARTER_CIRCLE - 1)) * 2 + QUARTER_CIRCLE) & (FULL_CIRCLE - 1);
        switch (q) {
        case 0: x_factor = QUARTER_CIRCLE, y_factor = FULL_CIRCLE - g; break;
        case 1: x_factor = g, y_factor = QUARTER_CIRCLE; break;
        case 2: x_factor = THREE_QUARTER_CIRCLE, y_factor = g; break;
        default: x_factor = FULL_CIRCLE - g, y_factor = THREE_QUARTER_CIRCLE; break;
        }
    }
    int32_t x0 = window_start(centre.x, c, x_factor, mesh_globals.mesh_width);
    int32_t y0 = window_start(centre.y, c, y_factor, mesh_globals.mesh_height);

    bool penalise_turning = mode == _closest_most_appropriate_target_target_died_scan
        && gameplay_version_above(GAMEPLAY_VERSION_130);
    bool closing = penalise_turning && (monster->flags & _monster_should_close_on_target_flag);
    // Only objects in the same state as the unit are considered: one wholly under media sees
    // others under it, and one above sees those not wholly under.
    uint32_t media_flag = object->flags & _object_wholly_under_media_flag;
    int16_t best_index = NONE;
    int32_t best_score = 0;
    int32_t best_distance = NO_CANDIDATE_DISTANCE;
    for (int32_t y = y0; y < y0 + c; ++y) {
        for (int32_t x = x0; x < x0 + c; ++x) {
            // A mesh narrower than the window leaves cells outside it, since the start cannot go
            // below 0.
            if (!vassert_true(cell_inside_mesh(x, y), "cell>=mesh_cells && cell<mesh_cells+mesh_width*mesh_height")) {
                continue;
            }
            int32_t guard = 0;
            // The guard ends the walk after as many steps as the map can hold objects, so a list
            // linked into a ring cannot hang the game.
            for (int16_t i = get_mesh_cell(x, y)->first_object_index; i != NONE && guard < MAXIMUM_OBJECTS_PER_MAP;
                 ++guard) {
                const object_data *found = try_and_get_object_data(i);
                if (!found) break;
                // The step to the next object is taken before any test, so that each continue
                // below moves on.
                i = found->next_object_index;
                if ((found->flags & _object_is_invisible_flag) || found->owner != _object_is_monster
                    || (found->flags & _object_wholly_under_media_flag) != media_flag) {
                    continue;
                }
                const monster_data *other = try_and_get_monster_data(found->owner_index);
                if (!other) continue;
                int16_t candidate_index;
                if (monsters_are_allied(monster, other)) {
                    // An ally's target is borrowed only if the ally chose it freely: allies under
                    // a target order or about to retreat are ignored, as are those of another unit
                    // type.
                    if (!(other->flags & _monster_has_valid_target_index_flag)
                        || (other->flags
                            & (_monster_responding_to_target_command_flag | _monster_needs_to_retreat_flag))
                        || other->unit_type != monster->unit_type) {
                        continue;
                    }
                    candidate_index = other->target_monster_index;
                } else {
                    // A unit becoming idle does not pick enemies for itself; it can only join a
                    // fight an ally is already in.
                    if (mode == _closest_most_appropriate_target_becoming_idle_scan) continue;
                    candidate_index = found->owner_index;
                }
                if (candidate_index == NONE || candidate_index == monster_index || candidate_index == excluded)
                    continue;
                const monster_data *candidate = try_and_get_monster_data(candidate_index);
                const object_data *candidate_object = candidate ? monster_object(candidate) : nullptr;
                if (!candidate_object) continue;

                // A borrowed target may stand well outside the window. The distance runs from the
                // window's centre, which in the second scan can be the dead target's place and not
                // the unit's.
                world_point2d p = position2d(candidate_object);
                int32_t distance = distance2d(&p, &centre);
                if (penalise_turning) {
                    int32_t bearing = arctangent(found->location.position.x - object->location.position.x,
                        found->location.position.y - object->location.position.y);
                    int32_t a = std::abs(int32_t(monster->desired_yaw) - bearing);
                    // The surcharges build on one another. A distance of 800 becomes 900 past the
                    // first angle, 1050 past the second and 1312 past the third, so an enemy
                    // behind must be much nearer to win.
                    if (a > SIXTEENTH_CIRCLE) distance += distance / 8;
                    if (a > EIGHTH_CIRCLE) distance += distance / 6;
                    if (a > QUARTER_CIRCLE) distance += distance / 4;
                }
                int32_t score = 0;
                if (match && candidate->type == match->type) ++score;
                if (distance < definition->critical_distance) ++score;
                // Being attacked by the candidate adds a point only if it already has one, or if
                // there is no pattern to match. The highest score is therefore 3.
                if ((score > 0 || !match) && monster_is_targeting(candidate, monster_index)) ++score;
                if (closing && distance < best_distance && (!match || candidate->type == match->type)) {
                    // Setting the score level with the best leaves the choice to distance, and
                    // since this candidate is nearer it wins. Those of another type than the
                    // pattern keep their own score.
                    score = best_score;
                }
                if (candidate->extra_flags & _monster_cannot_be_autotargeted_extra_flag) continue;
                // Score outranks distance: a candidate with one point beats a nearer one with
                // none. On a full tie the one found first stays.
                if (best_index == NONE || score > best_score || (score == best_score && distance < best_distance)) {
                    best_index = candidate_index;
                    best_score = score;
                    best_distance = distance;
                }
            }
        }
    }
    return best_index;
}

namespace {

enum class target_decision { attack, retreat };

// Whether the unit keeps what it had: the answer is whether the proposal already is its target. A melee unit that
// does not close keeps treating its standing target as an order, so that it holds where it is.
bool keep_target(monster_data *monster, const monster_definition *definition, int16_t proposed_index)
{
    bool already = monster_is_targeting(monster, proposed_index);
    // Once marked as under command, the unit turns down other proposals in step 2 of
    // try_and_switch_target_indexes unless the caller overrides.
    if (already && gameplay_version_above(GAMEPLAY_VERSION_140) && definition->monster_class == _monster_class_melee
        && (definition->hack_flags & _monster_hack_doesnt_close_on_target_flag)) {
        monster->flags |= _monster_responding_to_command_flag;
    }
    return already;
}

// The unit's class decides, with the retreat flag as it stood before the switch. It must therefore
// run before take_target, which rewrites that flag from the answer.
target_decision decide_on_target(const monster_data *monster, const monster_definition *definition,
    const monster_data *proposed, bool had_target_index)
{
    bool needs_to_retreat = monster->flags & _monster_needs_to_retreat_flag;
    target_decision decision = target_decision::attack;
    switch (definition->monster_class) {
    case _monster_class_melee:
    case _monster_class_special:
        // Melee units back away from a suicide unit. One that mixes missile and melee also goes on
        // retreating if it was doing so already.
        if (definition_class(proposed) == _monster_class_suicide
            || ((definition->hack_flags & _monster_hack_mixes_missile_and_melee_behaviour_flag) && needs_to_retreat)) {
            decision = target_decision::retreat;
        }
        break;
    case _monster_class_missile: break;
    case _monster_class_suicide:
        // A suicide unit that had a target, or stands ground under one of these game options, only
        // continues a retreat it had begun; otherwise a first target makes it retreat.
        if (had_target_index) {
            if (needs_to_retreat) decision = target_decision::retreat;
        } else if ((monster->flags & _monster_standing_ground_flag)
            && (game_.option_flags & (_game_option_uses_krv_flag | _game_option_uses_anticlump_flag))) {
            if (needs_to_retreat) decision = target_decision::retreat;
        } else {
            decision = target_decision::retreat;
        }
        break;
    case _monster_class_harmless:
    case _monster_class_ambient_life:
    case _monster_class_invisible_observer: decision = target_decision::retreat; break;
    default: halt(); break;
    }
    // Above version 170 this overrules every class, so a berserk unit attacks even where its class
    // would run.
    if (decision == target_decision::retreat && gameplay_version_above(GAMEPLAY_VERSION_170)
        && (monster->extra_flags & (_monster_is_berserk_extra_flag | _monster_is_confused_extra_flag))) {
        decision = target_decision::attack;
    }
    return decision;
}

void take_target(monster_data *monster, const monster_definition *definition, int16_t proposed_index,
    target_decision decision)
{
    if (object_data *object = try_and_get_object_data(monster->object_index)) {
        object->flags &= ~_object_pausing_for_obstacle_to_move_flag;
    }
    monster->target_monster_index = proposed_index;
    // The failed-attack flag ends with the old target, so a caller that needs it has to read it
    // before coming here.
    monster->extra_flags &= ~(_monster_failed_to_attack_extra_flag | _monster_chain_lightning_prevention_extra_flag);
    monster->flags &= ~(_monster_has_obstructed_path_flag | _monster_in_proximity_to_target_flag
        | _monster_did_not_get_targeting_solution_flag | _monster_is_retreating_flag | _monster_was_stopped_flag
        | _monster_will_use_special_ability_flag | _monster_is_using_special_ability_flag
        | _monster_target_has_caused_melee_damage_flag);
    // The new path flag makes the unit replan towards the new target, and the aborted flag is set
    // with it in the same way as for an ordered target.
    monster->flags |= _monster_has_valid_target_flag | _monster_has_valid_target_index_flag
        | _monster_needs_new_path_flag | _monster_attack_was_aborted_flag;
    if (gameplay_version_above(GAMEPLAY_VERSION_140) && definition->monster_class == _monster_class_melee
        && (definition->hack_flags & _monster_hack_doesnt_close_on_target_flag)) {
        monster->flags |= _monster_responding_to_command_flag;
    }
    if (decision == target_decision::retreat) {
        monster->flags |= _monster_needs_to_retreat_flag;
    } else {
        monster->flags &= ~_monster_needs_to_retreat_flag;
    }
}

// Units of the same team and class near the unit join it against its new target; they rouse nobody themselves.
void rouse_neighbours(int16_t monster_index, int16_t proposed_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_data *object = monster_object(monster);
    const monster_data *proposed = try_and_get_monster_data(proposed_index);
    const object_data *proposed_object = proposed ? monster_object(proposed) : nullptr;
    if (!object || !proposed_object) return;
    world_distance w = definition->warning_distance;
    // A warning distance of 2560 gives 11 cells. For a unit at x 10240 they run from 15 to 25.
    // Near the lower edge the start is held at 0 but the width stays, so the window reaches
    // farther on the other side.
    int32_t n = 2 * (w >> 9) + 1;
    int32_t x0 = std::clamp<int32_t>((object->location.position.x - w) >> 9, 0, mesh_globals.mesh_width - 1);
    int32_t y0 = std::clamp<int32_t>((object->location.position.y - w) >> 9, 0, mesh_globals.mesh_height - 1);
    int32_t x1 = std::min<int32_t>(x0 + n, mesh_globals.mesh_width);
    int32_t y1 = std::min<int32_t>(y0 + n, mesh_globals.mesh_height);
    int8_t team = monster->owner_team_index;
    int16_t monster_class = definition->monster_class;
    world_point2d target_point = position2d(proposed_object);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            int32_t guard = 0;
            for (int16_t i = get_mesh_cell(x, y)->first_object_index; i != NONE && guard < MAXIMUM_OBJECTS_PER_MAP;
                 ++guard) {
                const object_data *found = try_and_get_object_data(i);
                if (!found) break;
                i = found->next_object_index;
                if ((found->flags & _object_is_invisible_flag) || found->owner != _object_is_monster
                    || found->owner_index == monster_index) {
                    continue;
                }
                const monster_data *other = try_and_get_monster_data(found->owner_index);
                const monster_definition *other_definition = other ? get_monster_definition(other->type) : nullptr;
                // Stopped units are left in peace, and ambient life never rouses its own kind.
                if (!other_definition || other->owner_team_index != team || (other->flags & _monster_was_stopped_flag)
                    || other_definition->monster_class != monster_class
                    || monster_class == _monster_class_ambient_life) {
                    continue;
                }
                if (gameplay_version_above(GAMEPLAY_VERSION_130)
                    && other_definition->monster_class != _monster_class_melee) {
                    world_point2d p = position2d(found);
                    // A unit that is not melee joins only if the target is already near enough for
                    // it, measured from its own place and by its own two distances.
                    if (distance2d(&p, &target_point)
                        >= other_definition->activation_distance + other_definition->critical_distance) {
                        continue;
                    }
                }
                // The flags are 0 on purpose. Without the activate bit the roused unit does not
                // rouse others in turn, which would recurse through the whole group, and without
                // the override bit a unit under command keeps its orders.
                try_and_switch_target_indexes(found->owner_index, proposed_index, 0);
            }
        }
    }
}

} // namespace

// The result is true when the unit ends up with the proposed target, whether it had it already or
// takes it now. Refusals after step 1 go through keep_target, which gives that answer and may also
// mark the unit as under command.
bool try_and_switch_target_indexes(int16_t monster_index, int16_t possible_target_monster_index, uint16_t flags)
{
    monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    const monster_data *proposed = try_and_get_monster_data(possible_target_monster_index);
    if (!definition || !proposed) return false;
    // 1.
    if (gameplay_version_above(GAMEPLAY_VERSION_130)
        && (((monster->extra_flags & _monster_does_not_autotarget_extra_flag)
                && !(monster->flags & _monster_responding_to_target_command_flag))
            || monster->deferred_target_index != NONE)) {
        return false;
    }
    // 2.
    bool override = flags & _switch_target_command_override_flag;
    if ((monster->extra_flags & _monster_is_confused_extra_flag) || monsters_are_allied(monster, proposed)
        || ((monster->flags & _monster_responding_to_command_flag) && !override)) {
        return keep_target(monster, definition, possible_target_monster_index);
    }
    // 3, 4.
    bool had_target_index = monster->flags & _monster_has_valid_target_index_flag;
    // This decides about rousing neighbours: it stays true for a unit that had no target, and
    // otherwise is true only if its attack had failed.
    bool new_target = true;
    if (had_target_index) {
        int16_t current_index = monster->target_monster_index;
        if (current_index == possible_target_monster_index) {
            return keep_target(monster, definition, possible_target_monster_index);
        }
        const monster_data *current = try_and_get_monster_data(current_index);
        bool failed = monster->extra_flags & _monster_failed_to_attack_extra_flag;
        bool close_range = flags & _switch_target_close_range_flag;
        bool same_type = current && proposed->type == current->type;
        // After a failed attack the comparison of the two targets is skipped. Missile units need
        // only be free of a target order; others also need close range and a proposal of the same
        // type. A current target that no longer exists skips it as well.
        bool fast_switch = definition->monster_class == _monster_class_missile
            ? failed && !(monster->flags & _monster_responding_to_target_command_flag)
            : failed && close_range && same_type;
        if (!fast_switch && current) {
            // To get past this, the proposal must be attacking the unit while the current target
            // is not. A target that has hurt the unit in melee is kept regardless, and an ordered
            // one gives way only to its own type or to an override.
            if ((monster->flags & _monster_target_has_caused_melee_damage_flag)
                || ((monster->flags & _monster_responding_to_target_command_flag) && !override && !same_type)
                || !monster_is_targeting(proposed, monster_index) || monster_is_targeting(current, monster_index)) {
                return keep_target(monster, definition, possible_target_monster_index);
            }
            const object_data *object = monster_object(monster);
            const object_data *current_object = monster_object(current);
            const object_data *proposed_object = monster_object(proposed);
            if (!object || !current_object || !proposed_object) {
                return keep_target(monster, definition, possible_target_monster_index);
            }
            world_point2d here = position2d(object), there = position2d(current_object);
            world_point2d proposal = position2d(proposed_object);
            bool switching;
            if (close_range) {
                if (!(definition->flags & _monster_concentrates_on_single_attacker_flag)) {
                    switching = true;
                } else {
                    int32_t to_current = angular_difference(object->location.yaw,
                        arctangent(there.x - here.x, there.y - here.y));
                    int32_t to_proposed = angular_difference(object->location.yaw,
                        arctangent(proposal.x - here.x, proposal.y - here.y));
                    // Only the turn matters at close range. With the current target 12000 off the
                    // unit's yaw, the limit is 7904: a proposal at 7000 is taken, one at 8000 is
                    // not.
                    switching = to_current - TRY_AND_SWITCH_TARGET_ANGULAR_DIFFERENCE_THRESHHOLD > to_proposed;
                }
            } else {
                // With the current target 5000 away, a proposal at 2900 is nearer than 2952 and is
                // taken; one at exactly 2952 is not.
                switching = distance2d(&here, &there) - TRY_AND_SWITCH_TARGET_DISTANCE_THRESHHOLD
                    > distance2d(&here, &proposal);
            }
            if (!switching) return keep_target(monster, definition, possible_target_monster_index);
        }
        new_target = failed;
    }
    // 5, 6.
    target_decision decision = decide_on_target(monster, definition, proposed, had_target_index);
    take_target(monster, definition, possible_target_monster_index, decision);
    // 7.
    if (new_target && decision == target_decision::attack && (flags & _switch_target_activate_adjacents_flag)) {
        rouse_neighbours(monster_index, possible_target_monster_index);
    }
    return true;
}

} // namespace vesk
