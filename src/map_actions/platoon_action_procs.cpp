// platoon_action_procs.cpp: platoons ("plat") of squads ("squa"), and their marching and scouting states ("plmo",
// "plsc").
//
// A platoon re-triggers its current state every run; the state gathers the squads' units, decides whether to march,
// scout, keep clear or attack, and orders each squad to its place in the platoon's layout around a destination. A
// squad's order carries the squad's identifier, so the squad succeeds when its units arrive: the next leg is ordered
// only once every squad has.

#include <algorithm>
#include <cstring>

#include "map_actions/attack_ai.h"
#include "map_actions/band_action_procs.h"
#include "map_actions/map_actions_private.h"
#include "units/alliances.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/random.h"

namespace vesk {

// Runs a platoon as a small state machine whose memory is kept in parameters on the actions
// themselves. The platoon picks a state and triggers it; the state's procedure fills a
// platoon_run, chooses a substate and carries it out, and movement orders pass from the platoon to
// its squads and on to their units. Between legs reset_platoon empties the squad list and triggers
// the initializers, and each squad adds itself again. This pointer carries the enemy group chosen
// by decide_scouting to scout_platoon within one run, so the decision has to come first.
spatial_group *global_group_to_scout = nullptr;

namespace {

constexpr action_tag PLATOON_TAG = make_tag("plat");
constexpr action_tag SQUAD_TAG = make_tag("squa");
constexpr action_tag PLATOON_MOVEMENT_TAG = make_tag("plmo");
constexpr action_tag PLATOON_SCOUTING_TAG = make_tag("plsc");

constexpr field_tag _field_subjects = make_tag("subj");
constexpr field_tag _field_states = make_tag("stat");
constexpr field_tag _field_initializers = make_tag("init");
constexpr field_tag _field_center = make_tag("cent");
constexpr field_tag _field_facing = make_tag("faci");
constexpr field_tag _field_allies = make_tag("alli");
// The tags that begin with # name working state written by this code and read back on later runs,
// unlike settings such as "subj" or "radi".
constexpr field_tag _field_squads = make_tag("#squ");
constexpr field_tag _field_current_state = make_tag("#cst");
constexpr field_tag _field_attack = make_tag("#att");
constexpr field_tag _field_owner = make_tag("#own");
constexpr field_tag _field_substate = make_tag("#sub");
constexpr field_tag _field_formation = make_tag("form");
constexpr field_tag _field_owner_platoon = make_tag("#owp");
constexpr field_tag _field_radii = make_tag("radi");
constexpr field_tag _field_waypoints = make_tag("wayp");
constexpr field_tag _field_waypoint_radii = make_tag("wayr");
constexpr field_tag _field_loop = make_tag("loop");
constexpr field_tag _field_interpolate = make_tag("ntrp");
constexpr field_tag _field_spacing = make_tag("spac");
constexpr field_tag _field_congregate = make_tag("cong");
constexpr field_tag _field_charge = make_tag("chrg");
constexpr field_tag _field_waypoint_index = make_tag("#wpi");
constexpr field_tag _field_interpolated_index = make_tag("#iwi");
constexpr field_tag _field_interpolated_count = make_tag("#iwc");
constexpr field_tag _field_last_destination = make_tag("#lde");

enum : int32_t {
    // Stored whenever a state is newly set. As it differs from _substate_moving, move_platoon
    // takes the first run as a fresh start and doesn't wait for squads to arrive.
    _substate_none = -1,
    _substate_moving,
    _substate_scouting,
    _substate_avoiding,
    _substate_attacking,
    NUMBER_OF_SUBSTATES
};

// For lists that belong to the action itself and count as present even when empty, such as the
// squad list just after reset_platoon has cleared it.
constexpr uint32_t OWN = _dont_resolve_links_flag | _return_empty_arrays_flag;
constexpr int32_t MAXIMUM_LISTED_ACTIONS = 64;
constexpr int32_t MAXIMUM_PLATOON_UNITS = 400;
constexpr int32_t MAXIMUM_ALLOWED_WAYPOINTS = 32;
constexpr world_distance DEFAULT_INTERPOLANT_SPACING = 512;
constexpr int32_t PROXIMITY_BAND = 8191;
constexpr int64_t MINIMUM_SCOUTING_HINT_RELEVANCY_SQUARED = 163839999;
// 0.75 with 16 fraction bits, the same scale as the power ratio in decide_scouting.
constexpr int32_t SCOUTING_OVERKILL_RATIO = 49152;
// A sixteenth of a full turn of 65536, or 22.5 degrees: the most a scouting approach is bent away
// from the straight line.
constexpr int32_t FIND_BEST_SCOUTING_DELTA_ANGLE = 4096;
constexpr world_distance MINIMUM_SCOUTING_MOVEMENT = 256;
static_assert(PROXIMITY_BAND == MAXIMUM_PROXIMITY_TO_INNER_RADIUS - 1);

// Buffers filled up to this limit are sized by MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND, so the
// limit for older gameplay must never exceed that constant.
int32_t unit_limit()
{
    return gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND
                                                        : MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13;
}

bool read_integer(int16_t action_index, field_tag field_name, int32_t *value)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, value, 0);
}

void write_integer(int16_t action_index, field_tag field_name, int32_t value)
{
    set_unique_map_action_parameter(action_index, field_name, _parameter_integer, 1, &value);
}

void write_identifier(int16_t action_index, field_tag field_name, int16_t identifier)
{
    set_unique_map_action_parameter(action_index, field_name, _parameter_action_identifier, 1, &identifier);
}

// NONE covers both an absent field and an identifier that no longer leads to an action, so callers
// need a single test.
int16_t live_action_named(int16_t action_index, field_tag field_name)
{
    int16_t identifier;
    if (!get_indexed_short_integer_parameter(action_index, field_name, _parameter_action_identifier, &identifier, 0))
        return NONE;
    return action_identifier_to_action_index(identifier);
}

void delete_own_parameters(int16_t action_index, field_tag field_name, int16_t type)
{
    map_action_parameter parameter;
    // Each pass deletes one parameter, and the lookup is repeated until it finds nothing, so
    // several under the same tag all go.
    while (get_map_action_parameter(&parameter, action_index, OWN, field_name, type))
        delete_map_action_parameter(&parameter);
}

// The action's own list of action identifiers; false without one.
bool own_actions(int16_t action_index, field_tag field_name, int16_t *identifiers, int32_t *count)
{
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, OWN, field_name, _parameter_action_identifier))
        return false;
    const void *elements = extract_parameter_array_address(&parameter);
    *count = std::clamp<int32_t>(parameter.count, 0, MAXIMUM_LISTED_ACTIONS);
    // An empty list is a valid answer, true with a count of 0; only elements that are counted but
    // can't be reached make it false. The caller's buffer must hold MAXIMUM_LISTED_ACTIONS.
    if (*count > 0 && !elements) return false;
    if (*count > 0) memcpy(identifiers, elements, sizeof(int16_t) * size_t(*count));
    return true;
}

// Guards the functions that take an action index from their caller. NONE is ruled out before the
// tag is asked for.
bool tagged(int16_t action_index, action_tag tag, const char *complaint)
{
    if (action_index != NONE && get_map_action_tag(action_index) == tag) return true;
    map_action_debug(action_index, "%s", complaint);
    return false;
}

world_point2d offset_point(world_point2d point, world_distance dx, world_distance dy)
{
    return {point.x + dx, point.y + dy};
}

angle direction(const world_point2d &from, const world_point2d &to)
{
    return angle(arctangent(to.x - from.x, to.y - from.y));
}

// The route, at most 32 points; false without one.
bool read_route(int16_t action_index, world_point2d *route, int32_t *count)
{
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, _return_empty_arrays_flag, _field_waypoints,
            _parameter_world_point2d))
        return false;
    const void *elements = extract_parameter_array_address(&parameter);
    *count = std::clamp<int32_t>(parameter.count, 0, MAXIMUM_ALLOWED_WAYPOINTS);
    if (*count > 0 && !elements) return false;
    if (*count > 0) memcpy(route, elements, sizeof(world_point2d) * size_t(*count));
    return true;
}

// Leg w runs from point w-1 to point w; the last one closes the loop or stays on the last point.
bool leg_ends(int16_t action_index, int32_t leg, world_point2d *start, world_point2d *end)
{
    world_point2d route[MAXIMUM_ALLOWED_WAYPOINTS];
    int32_t count;
    if (!read_route(action_index, route, &count) || leg < 1 || leg > count) return false;
    *start = route[leg - 1];
    // With three points, leg 1 runs from the first to the second, leg 2 from the second to the
    // third, and leg 3 back to the first when looping. Without the loop leg 3 has no length, and
    // compute_number_of_interpolated_waypoints gives it a count of 1.
    if (leg < count) {
        *end = route[leg];
    } else {
        *end = map_action_has_flag(action_index, _field_loop) ? route[0] : route[count - 1];
    }
    return true;
}

// Exactly two values are accepted, the inner radius first. A list of one or three counts as having
// no radii.
bool radii_of(int16_t action_index, world_distance *inner, world_distance *outer)
{
    map_action_parameter radii;
    return get_map_action_parameter(&radii, action_index, 0, _field_radii, _parameter_world_distance)
        && radii.count == 2
        && get_indexed_long_integer_parameter(action_index, _field_radii, _parameter_world_distance, inner, 0)
        && get_indexed_long_integer_parameter(action_index, _field_radii, _parameter_world_distance, outer, 1);
}

// A team is never hostile to itself, whatever teams_are_allied would say of it.
bool hostile_to(int16_t team_index, int16_t other_team_index)
{
    return other_team_index != team_index && !teams_are_allied(team_index, other_team_index);
}

// What one run of a platoon state knows of its platoon.
struct platoon_run {
    int16_t action_index;
    int16_t owner;
    int16_t team_index;
    // Only the first unit_count entries of units are valid. With a count of 0, team_index is NONE.
    int32_t unit_count;
    int16_t units[MAXIMUM_PLATOON_UNITS];
    world_point2d center;
};

// Without units or without radii the platoon simply goes on marching. guard_rule_attacks is also
// told whether an attack is already on, so its answer may depend on the substate before.
int32_t decide_movement(const platoon_run &run, int32_t old_substate)
{
    if (run.unit_count < 1) return _substate_moving;
    world_distance inner, outer;
    if (!radii_of(run.action_index, &inner, &outer)) {
        map_action_debug(run.action_index, "no guard radius");
        return _substate_moving;
    }
    bool confirmed;
    return guard_rule_attacks(&run.center, run.team_index, inner, outer, old_substate == _substate_attacking,
               &confirmed)
        ? _substate_attacking
        : _substate_moving;
}

int32_t decide_scouting(const platoon_run &run, int32_t old_substate)
{
    // Cleared first, so that a return without a candidate doesn't leave the group of an earlier
    // run, perhaps another platoon's, for scout_platoon to use.
    global_group_to_scout = nullptr;
    if (run.unit_count == 0) return _substate_moving;
    world_distance inner, scout_radius;
    if (!radii_of(run.action_index, &inner, &scout_radius)) {
        map_action_debug(run.action_index, "no scout radius");
        return _substate_moving;
    }
    // Charging only continues an attack that is already on. It lets every hostile group be a
    // candidate and marks the chosen one as scout_kind.
    const bool charge = old_substate == _substate_attacking && map_action_has_flag(run.action_index, _field_charge);
    spatial_group *candidate = nullptr;
    bool scout_kind = false;
    world_distance best_reach = 0, candidate_near = 0;
    for (spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (!hostile_to(run.team_index, group->team_index)) continue;
        // near is the distance to the group's edge, and reach what is left after its range; below
        // 0 the platoon's center is in range. At a distance of 3500 from a group with radius 1000
        // and range 3000, near is 2500 and reach -500.
        const world_distance near = distance2d(&run.center, &group->center) - group->radius;
        const world_distance reach = near - group->range;
        bool scout = charge;
        if (!charge) {
            const monster_definition *definition = get_monster_definition(group->monster_type);
            // Groups with this flag are candidates at any reach. Others matter only once the
            // platoon's center is inside their range.
            scout = definition && (definition->flags & _monster_is_anti_missile_target_flag);
            if (!scout && reach >= 0) continue;
        }
        // The smallest reach wins, so the group whose range covers the platoon most deeply is
        // dealt with first. On a tie the earlier group in the list stays.
        if (!candidate || reach < best_reach) {
            candidate = group;
            scout_kind = scout;
            best_reach = reach;
            candidate_near = near;
        }
    }
    if (!candidate || candidate_near >= scout_radius) return _substate_moving;

    int32_t friendly_power = 0;
    for (int32_t k = 0; k < run.unit_count; ++k) {
        const monster_data *monster = try_and_get_monster_data(run.units[k]);
        const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
        if (definition) friendly_power += definition->combined_power;
    }
    int32_t enemy_power = candidate->power;
    // A group counts at half power when the platoon's center lies more than a quarter turn, 16384,
    // off its facing, that is, to its rear.
    if (angular_difference(candidate->facing, direction(candidate->center, run.center)) >= 16385) enemy_power >>= 1;
    // A ratio with 16 fraction bits: a power of 30 against 40 gives 49152, just the overkill
    // ratio, and against a halved 20 it gives 98304. A group without power gets the highest ratio
    // instead of a division by zero.
    const int32_t ratio = enemy_power == 0 ? INT32_MAX
                                           : wrapping_quotient32(int32_t(uint32_t(friendly_power) << 16), enemy_power);
    global_group_to_scout = candidate;
    int32_t substate = scout_kind ? _substate_scouting : _substate_avoiding;
    // An attack is considered only when the platoon is close, is charging, or has no obstructing
    // group between it and the candidate. Otherwise it scouts or avoids, whatever the ratio.
    if (distance2d(&run.center, &candidate->center) < 2 * candidate->radius + candidate->range / 2 || charge
        || !obstructing_group(run.center, candidate, run.team_index)) {
        // Staying in an attack is easier than starting one: a ratio over 0.75 or a scout_kind
        // group is enough. During a charge scout_kind is true, so the attack holds as long as the
        // candidate is inside the scout radius.
        if (old_substate == _substate_attacking) {
            // Starting an attack, in the branch below, is a matter of chance that grows with the
            // ratio. Equal powers give 65536 - 49152 = 16384, so only draws below 16384 attack.
            if (ratio > SCOUTING_OVERKILL_RATIO || scout_kind) substate = _substate_attacking;
        } else if (int32_t(vesk_random()) < ratio - SCOUTING_OVERKILL_RATIO) {
            substate = _substate_attacking;
        }
    }
    return substate;
}

void congregate(const platoon_run &run)
{
    map_action_parameter route;
    if (get_map_action_parameter(&route, run.action_index, _return_empty_arrays_flag, _field_waypoints,
            _parameter_world_point2d)) {
        // The new point needs a free place, so a route of 30 becomes 31 and one of 31 is refused
        // and left as it is.
        if (route.count > MAXIMUM_ALLOWED_WAYPOINTS - 2) {
            map_action_error(run.action_index, "Can't have more than %d waypoints... add waypoint failed.",
                int(MAXIMUM_ALLOWED_WAYPOINTS));
        } else {
            world_point2d points[MAXIMUM_ALLOWED_WAYPOINTS];
            points[0] = run.center;
            const void *elements = extract_parameter_array_address(&route);
            if (elements && route.count > 0) memcpy(points + 1, elements, sizeof(world_point2d) * size_t(route.count));
            set_map_action_parameter(&route, int16_t(route.count + 1), points);
            map_action_debug(run.action_index, "Adding centerpoint as new starting waypoint");
        }
    } else {
        set_unique_map_action_parameter(run.action_index, _field_waypoints, _parameter_world_point2d, 1, &run.center);
        map_action_debug(run.action_index, "Creating new waypoint list for congregation");
    }
    // Done even when the route was too long to extend. While the flag stood, each marching run
    // would put another point at the front.
    delete_own_parameters(run.action_index, _field_congregate, _parameter_flag);
}

// An invalid leg leaves count untouched, so it comes out as 0 here.
int32_t leg_count(int16_t action_index, int32_t leg)
{
    int32_t count = 0;
    compute_number_of_interpolated_waypoints(action_index, leg, &count);
    return count;
}

// w is the waypoint or leg, i the point within the leg and n the number of points on it. The
// function reads them back, moves them on if the squads have arrived, and turns them into a target
// and a facing. stored_substate tells a march under way from one just begun or resumed.
void move_platoon(const platoon_run &run, int32_t stored_substate)
{
    const int16_t action = run.action_index;
    const bool interpolate = map_action_has_flag(action, _field_interpolate);
    // Has to come before the route is read, so that the added center is already part of it.
    if (map_action_has_flag(action, _field_congregate)) congregate(run);
    world_point2d route[MAXIMUM_ALLOWED_WAYPOINTS];
    int32_t count;
    if (!read_route(action, route, &count) || count == 0) {
        map_action_error(action, "no waypoints");
        return;
    }
    // A single waypoint has no leg to divide, so it is treated as a plain destination.
    const bool interpolating = interpolate && count != 1;
    const bool looping = map_action_has_flag(action, _field_loop);
    int32_t w, i = 0, n = 0;
    // Legs are numbered from 1 and plain waypoints from 0, hence the two starting values.
    if (!read_integer(action, _field_waypoint_index, &w)) w = interpolating ? 1 : 0;
    if (interpolating) {
        if (!read_integer(action, _field_interpolated_index, &i)) i = 0;
        if (!read_integer(action, _field_interpolated_count, &n)) n = 0;
    }
    // The march begins, or resumes after scouting or fighting. An interpolated march starts its
    // current leg again, while a plain one makes for the waypoint nearest the platoon, the earlier
    // one on a tie.
    if (stored_substate != _substate_moving) {
        if (interpolating) {
            i = 0;
            n = leg_count(action, w);
        } else {
            w = 0;
            world_distance best = distance2d(&route[0], &run.center);
            for (int32_t k = 1; k < count; ++k) {
                const world_distance d = distance2d(&route[k], &run.center);
                if (d < best) {
                    best = d;
                    w = k;
                }
            }
        }
    } else {
        int16_t squads[MAXIMUM_LISTED_ACTIONS];
        int32_t squad_count = 0;
        if (!own_actions(run.owner, _field_squads, squads, &squad_count)) {
            map_action_error(action, "platoon had no squads parameter");
            return;
        }
        // Must precede the success test: a squad with no units left can't arrive, and would hold
        // the platoon in place for good.
        call_functions_with_actions_in_parameter(test_squad_for_elimination, run.owner, _field_squads);
        if (!test_actions_for_success(squads, squad_count, true)) return;
        // Rebuilds the squad list before the next leg is ordered, so that the coming orders go to
        // the squads the initializers now name.
        reset_platoon(run.owner);
        if (interpolating) {
            // A leg ends once the index reaches its count, so a count of 0 or less ends it at once.
            if (++i >= n) {
                i = 0;
                ++w;
                n = leg_count(action, w);
            }
        } else {
            ++w;
        }
    }
    // The wrap differs with the numbering. With three points a plain march goes from w = 3 back to
    // waypoint 0, while an interpolated one still travels leg 3 and returns to leg 1 when w
    // reaches 4.
    if (looping) {
        if (!interpolating && w == count) w = 0;
        if (interpolating && w > count) {
            w = 1;
            n = leg_count(action, w);
        }
    }

    bool finished;
    world_point2d target = {0, 0};
    angle facing = 0;
    if (!interpolating) {
        // Only a march that doesn't loop runs past its end.
        finished = w < 0 || w >= count;
        if (!finished) {
            target = route[w];
            if (count == 1) {
                facing = 0;
            } else if (w > 0) {
                // The platoon faces the way it came in, along the leg that ends here. The first
                // waypoint has no such leg and takes the direction of the next.
                facing = direction(route[w - 1], route[w]);
            } else {
                facing = direction(route[0], route[1]);
            }
        }
    } else {
        finished = w < 1 || w > count;
        if (!finished) {
            interpolate_waypoint(action, w, i, n, &target);
            world_point2d other = target;
            // The facing runs from the point before to the target. At the start of a later leg
            // that point is taken (n - 1) / n along the leg before; with n = 4, three quarters of
            // the way.
            if (w != 1 || i != 0) {
                if (i > 0) {
                    interpolate_waypoint(action, w, i - 1, n, &other);
                } else {
                    interpolate_waypoint(action, w - 1, n - 1, n, &other);
                }
                facing = direction(other, target);
            } else {
                // The very first point has nothing behind it, so the platoon looks ahead to the
                // next point that can be found and faces that way.
                if (n > 1) {
                    interpolate_waypoint(action, 1, 1, n, &other);
                } else if (count >= 2) {
                    interpolate_waypoint(action, 2, 0, n, &other);
                } else if (!looping) {
                    interpolate_waypoint(action, count, 0, n, &other);
                } else {
                    interpolate_waypoint(action, 1, 0, n, &other);
                }
                facing = direction(target, other);
            }
        }
    }
    if (finished) {
        // Clearing the owner's state makes the platoon deactivate on its next run, unless the
        // script has listed new states by then.
        set_map_action_success(action);
        set_platoon_state(run.owner, NONE);
    } else {
        world_distance scatter;
        // The radius is element w of the list. The target moves in a random direction by 0 to
        // scatter - 1 units, and a radius of 0 is left out because it can't serve as a divisor.
        if (get_indexed_long_integer_parameter(action, _field_waypoint_radii, _parameter_world_distance, &scatter, w)
            && scatter != 0) {
            const int32_t theta = vesk_random();
            const int32_t k = int32_t(vesk_random()) % scatter;
            target = offset_point(target, (k * table_cosine(theta)) >> TRIG_SHIFT,
                (k * table_sine(theta)) >> TRIG_SHIFT);
        }
        generate_platoon_movement_commands(run.owner, &target, facing);
    }
    // Kept for the next run. The return for squads still under way skips this without loss, since
    // nothing has advanced by then.
    write_integer(action, _field_waypoint_index, w);
    if (interpolating) {
        write_integer(action, _field_interpolated_index, i);
        write_integer(action, _field_interpolated_count, n);
    }
}

void scout_platoon(const platoon_run &run, int32_t substate)
{
    const spatial_group *group = global_group_to_scout;
    if (!group) return;
    const int16_t action = run.action_index;
    angle hint = 0;
    // The hint is the heading the approach is bent toward. When avoiding, it leads from the
    // current waypoint to the platoon.
    if (substate == _substate_avoiding) {
        world_point2d route[MAXIMUM_ALLOWED_WAYPOINTS];
        int32_t count, w;
        if (!read_route(action, route, &count)) {
            map_action_debug(action, "couldn't get waypoints for scouting");
        } else if (!read_integer(action, _field_waypoint_index, &w) || w < 0 || w >= count) {
            map_action_debug(action, "couldn't get waypoint index for scouting");
        } else {
            hint = direction(route[w], run.center);
        }
    } else {
        // When scouting, the hint is the sum of equal-length vectors to the friendly groups
        // nearby, so a distant group pulls as hard as a close one.
        int64_t sum_x = 0, sum_y = 0;
        for (const spatial_group *friendly = first_spatial_group; friendly; friendly = friendly->next_group) {
            if (hostile_to(run.team_index, friendly->team_index)) continue;
            const int64_t dx = friendly->center.x - run.center.x, dy = friendly->center.y - run.center.y;
            const int64_t squared = dx * dx + dy * dy;
            // A group exactly on the center has no direction and would divide by zero. The upper
            // limit keeps groups nearer than 12800, whose square is 163840000.
            if (squared == 0 || squared > MINIMUM_SCOUTING_HINT_RELEVANCY_SQUARED) continue;
            const int64_t length = isqrt(uint32_t(squared));
            sum_x += dx * 65536 / length;
            sum_y += dy * 65536 / length;
        }
        hint = angle(arctangent(int32_t(sum_x), int32_t(sum_y)));
    }
    const int32_t toward = direction(run.center, group->center);
    const int32_t d = toward - int32_t(hint);
    int32_t turn;
    if (d > 32768) {
        turn = std::min(d - 32768, FIND_BEST_SCOUTING_DELTA_ANGLE);
    } else if (d < -32768) {
        turn = std::max(d + 32768, -FIND_BEST_SCOUTING_DELTA_ANGLE);
    } else {
        // Turns toward the hint, but by no more than the limit. Heading 20000 with a hint of 18000
        // turns by -2000 and meets it; with a hint of 10000 it turns by only -4096, to 15904.
        turn = std::clamp(-d, -FIND_BEST_SCOUTING_DELTA_ANGLE, FIND_BEST_SCOUTING_DELTA_ANGLE);
    }
    const angle approach = angle(toward + turn);
    // The platoon halts where the group's range ends, on the side it comes from. With a range of
    // 2000, a radius of 1000 and an approach along positive x, a group at x = 10000 gives a
    // destination at x = 7000.
    const int32_t standoff = group->range + group->radius;
    const world_point2d destination = offset_point(group->center, -((standoff * table_cosine(approach)) >> TRIG_SHIFT),
        -((standoff * table_sine(approach)) >> TRIG_SHIFT));
    world_point2d last;
    // A new order goes out only when the destination has shifted by more than 256 since the last
    // one, so small movements of the enemy don't restart the squads' march at every run.
    if (!get_indexed_world_point2d_parameter(action, _field_last_destination, &last, 0)
        || distance2d(&last, &destination) > MINIMUM_SCOUTING_MOVEMENT) {
        generate_platoon_movement_commands(run.owner, &destination, approach);
        set_unique_map_action_parameter(action, _field_last_destination, _parameter_world_point2d, 1, &destination);
    }
}

void attack_with_platoon(const platoon_run &run)
{
    int16_t allies[MAXIMUM_LISTED_ACTIONS];
    const int32_t ally_count = get_combined_map_action_parameter(run.owner, _field_allies, _parameter_action_identifier,
        allies, MAXIMUM_LISTED_ACTIONS);
    // Calls the allied platoons into the attack. The flag is taken up and removed by the ally's
    // own state, which then decides as if it had already been attacking.
    for (int32_t k = 0; k < ally_count; ++k) {
        const int16_t ally = action_identifier_to_action_index(allies[k]);
        if (ally != NONE) set_unique_map_action_parameter(ally, _field_attack, _parameter_flag, 0, nullptr);
    }
    attack_ai_configuration configuration;
    parse_attack_ai_configuration(&configuration, run.action_index);
    // Set after parsing, so the platoon's center replaces whatever focus the parser left.
    configuration.focus = run.center;
    attack_with_monster_indexes(run.units, int16_t(run.unit_count), &configuration);
}

} // namespace

// ---- platoons and squads

uint32_t platoon_action_proc(int16_t action_index)
{
    int16_t states[MAXIMUM_LISTED_ACTIONS];
    const int32_t state_count = get_combined_map_action_parameter(action_index, _field_states,
        _parameter_action_identifier, states, MAXIMUM_LISTED_ACTIONS);
    // A list of states is a one-time request: one is drawn at random and the list is deleted, so
    // the choice stands until the script supplies another. If the drawn action no longer exists,
    // the current state is cleared.
    if (state_count > 0) {
        const int16_t chosen = action_identifier_to_action_index(states[vesk_random() % state_count]);
        // A copy: the debug line's own prefix asks for a name too.
        char name[256];
        strlcpy(name, chosen == NONE ? "<unnamed action>" : get_map_action_name(chosen), sizeof(name));
        map_action_debug(action_index, "platoon state set to: %s", name);
        delete_own_parameters(action_index, _field_states, _parameter_action_identifier);
        set_platoon_state(action_index, chosen);
    }
    const int16_t state = live_action_named(action_index, _field_current_state);
    if (state != NONE) {
        // Written before the trigger, because the state finds its platoon through this field and
        // does nothing without it.
        write_identifier(state, _field_owner, get_map_action_identifier(action_index));
        trigger_map_action(state);
        return 0;
    }
    map_action_debug(action_index, "no state (deactivating)");
    return _map_action_proc_deactivate_flag;
}

void set_platoon_state(int16_t platoon_action_index, int16_t state_action_index)
{
    if (!tagged(platoon_action_index, PLATOON_TAG, "isn't a platoon action!")) return;
    if (state_action_index == NONE) {
        set_unique_map_action_parameter(platoon_action_index, _field_current_state, _parameter_action_identifier, 0,
            nullptr);
        return;
    }
    // Makes the state start afresh even if it has run before, and reset_platoon then gathers the
    // squads for it.
    write_integer(state_action_index, _field_substate, _substate_none);
    write_identifier(platoon_action_index, _field_current_state, get_map_action_identifier(state_action_index));
    reset_platoon(platoon_action_index);
}

void reset_platoon(int16_t platoon_action_index)
{
    if (!tagged(platoon_action_index, PLATOON_TAG, "isn't a platoon action!")) return;
    if (!set_unique_map_action_parameter(platoon_action_index, _field_squads, _parameter_action_identifier, 0, nullptr))
        return;
    int16_t initializers[MAXIMUM_LISTED_ACTIONS];
    const int32_t count = get_combined_map_action_parameter(platoon_action_index, _field_initializers,
        _parameter_action_identifier, initializers, MAXIMUM_LISTED_ACTIONS);
    // A count of 0 may mean an empty list or none at all. The second lookup tells them apart, and
    // only the absence of the list is reported.
    if (count <= 0
        && !get_map_action_parameter(nullptr, platoon_action_index, _return_empty_arrays_flag, _field_initializers,
            _parameter_action_identifier)) {
        map_action_debug(platoon_action_index, "no squad initializers!");
        return;
    }
    const int16_t identifier = get_map_action_identifier(platoon_action_index);
    for (int32_t k = 0; k < count; ++k) {
        const int16_t squad = action_identifier_to_action_index(initializers[k]);
        if (squad == NONE) continue;
        // The owner has to be in place first, since squad_action_proc uses it to find the list it
        // joins.
        write_identifier(squad, _field_owner_platoon, identifier);
        trigger_map_action(squad);
    }
}

// The platoon's center and facing describe the layout as the squads were placed in it. Each squad
// gets them with the destination and works out its own place.
void generate_platoon_movement_commands(int16_t platoon_action_index, const world_point2d *destination,
    angle final_facing)
{
    if (!tagged(platoon_action_index, PLATOON_TAG, "isn't a platoon action!")) return;
    world_point2d center;
    int16_t facing;
    if (!get_indexed_world_point2d_parameter(platoon_action_index, _field_center, &center, 0)
        || !get_indexed_short_integer_parameter(platoon_action_index, _field_facing, _parameter_angle, &facing, 0)) {
        map_action_debug(platoon_action_index, "no centerpoint or facing");
        return;
    }
    int16_t squads[MAXIMUM_LISTED_ACTIONS];
    int32_t count = 0;
    if (!own_actions(platoon_action_index, _field_squads, squads, &count)) {
        map_action_debug(platoon_action_index, "no squads");
        return;
    }
    // A squad that no longer exists is passed on as NONE; the tag check in
    // generate_squad_movement_commands turns it away.
    for (int32_t k = 0; k < count; ++k) {
        generate_squad_movement_commands(action_identifier_to_action_index(squads[k]), &center, destination,
            angle(facing), final_facing);
    }
}

// Only enlists the squad with its owner and returns 0. Its success is set later, by arrival or
// when it has nothing to move, so returning success here would let the platoon move on too early.
uint32_t squad_action_proc(int16_t action_index)
{
    const int16_t owner = live_action_named(action_index, _field_owner_platoon);
    if (owner == NONE) {
        map_action_debug(action_index, "no owner");
        return 0;
    }
    map_action_parameter squads;
    if (!get_map_action_parameter(&squads, owner, OWN, _field_squads, _parameter_action_identifier)) {
        map_action_debug(action_index, "owner platoon has no squads parameter");
        return 0;
    }
    const int16_t identifier = get_map_action_identifier(action_index);
    append_to_map_action_parameter(&squads, 1, &identifier);
    return 0;
}

namespace {

int32_t live_squad_units(int16_t squad_action_index, int16_t *units)
{
    int16_t identifiers[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int32_t count = get_combined_map_action_parameter(squad_action_index, _field_subjects,
        _parameter_monster_identifier, identifiers, unit_limit());
    return count > 0 ? monster_identifiers_to_monster_indexes(identifiers, units, count) : 0;
}

} // namespace

void generate_squad_movement_commands(int16_t squad_action_index, const world_point2d *platoon_origin,
    const world_point2d *destination, angle platoon_facing, angle final_facing)
{
    if (!tagged(squad_action_index, SQUAD_TAG, "isn't a squad action!")) return;
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    const int32_t unit_count = live_squad_units(squad_action_index, units);
    // A squad that can't be ordered, for lack of units, center or formation, is marked as
    // succeeded. Otherwise move_platoon would wait for an arrival that never comes.
    if (unit_count == 0) {
        set_map_action_success(squad_action_index);
        return;
    }
    int16_t facing = 0;
    get_indexed_short_integer_parameter(squad_action_index, _field_facing, _parameter_angle, &facing, 0);
    world_point2d waypoint;
    int32_t formation;
    if (!get_indexed_world_point2d_parameter(squad_action_index, _field_center, &waypoint, 0)) {
        map_action_debug(squad_action_index, "missing facing or centerpoint");
        set_map_action_success(squad_action_index);
        return;
    }
    if (!read_integer(squad_action_index, _field_formation, &formation)) {
        map_action_debug(squad_action_index, "no formation index");
        set_map_action_success(squad_action_index);
        return;
    }
    command_movement_data command = {};
    command.flags = int16_t((1 << _command_movement_formation_bit) | (1 << _command_movement_final_facing_bit));
    command.formation_index = int16_t(formation);
    command.final_facing = angle(final_facing + facing);
    // The squad's place is first turned about the platoon's origin and then shifted with it.
    // Without a turn, a squad at (1500, 1000) in a platoon at (1000, 1000) bound for (5000, 3000)
    // goes to (5500, 3000).
    rotate_point2d(&waypoint, platoon_origin, angle(platoon_facing - final_facing));
    waypoint = offset_point(waypoint, destination->x - platoon_origin->x, destination->y - platoon_origin->y);
    handle_movement_command(get_map_action_identifier(squad_action_index), &command, int16_t(unit_count), units, 1,
        &waypoint);
}

void test_squad_for_elimination(int16_t squad_action_index)
{
    // The function is applied to each listed identifier, and one of them may no longer lead to an
    // action.
    if (squad_action_index == NONE) return;
    int16_t units[MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND];
    if (live_squad_units(squad_action_index, units) == 0) set_map_action_success(squad_action_index);
}

// ---- the platoon's states

uint32_t platoon_movement_action_proc(int16_t action_index)
{
    // Shared by all calls, so its contents hold for one run only: each field is filled again
    // below, and a nested call would overwrite them.
    static platoon_run run;
    run.action_index = action_index;
    run.owner = live_action_named(action_index, _field_owner);
    if (run.owner == NONE) {
        map_action_debug(action_index, "no owner platoon");
        return 0;
    }
    int16_t squads[MAXIMUM_LISTED_ACTIONS];
    int32_t squad_count = 0;
    if (!own_actions(run.owner, _field_squads, squads, &squad_count)) {
        map_action_debug(action_index, "no squads");
        return 0;
    }
    int16_t identifiers[MAXIMUM_PLATOON_UNITS];
    int32_t identifier_count = 0;
    // Squads are packed one after another into a single list, each offered only the room that is
    // left. The max keeps a negative result from moving the count backwards.
    for (int32_t k = 0; k < squad_count && identifier_count < MAXIMUM_PLATOON_UNITS; ++k) {
        const int16_t squad = action_identifier_to_action_index(squads[k]);
        if (squad == NONE) continue;
        identifier_count += std::max(0,
            get_combined_map_action_parameter(squad, _field_subjects, _parameter_monster_identifier,
                identifiers + identifier_count, MAXIMUM_PLATOON_UNITS - identifier_count));
    }
    run.unit_count = monster_identifiers_to_monster_indexes(identifiers, run.units, identifier_count);
    get_centerpoint_of_monster_indexes(int16_t(run.unit_count), run.units, &run.center);
    run.team_index = run.unit_count > 0 ? try_and_get_monster_data(run.units[0])->owner_team_index : int16_t(NONE);

    int32_t stored;
    if (!read_integer(action_index, _field_substate, &stored)) stored = _substate_none;
    // Two values are kept on purpose. An ally's call changes only old_substate, which steers the
    // decision; stored still says what the platoon was doing. If the decision is to march after
    // all, move_platoon sees the march as unbroken.
    int32_t old_substate = stored;
    if (map_action_has_flag(run.owner, _field_attack)) {
        old_substate = _substate_attacking;
        delete_own_parameters(run.owner, _field_attack, _parameter_flag);
    }
    int32_t substate = old_substate;
    const action_tag tag = get_map_action_tag(action_index);
    if (tag == PLATOON_MOVEMENT_TAG) {
        substate = decide_movement(run, old_substate);
    } else if (tag == PLATOON_SCOUTING_TAG) {
        substate = decide_scouting(run, old_substate);
    } else {
        // Another tag keeps its substate and orders nothing.
        halt();
    }
    const bool acts = tag == PLATOON_MOVEMENT_TAG || tag == PLATOON_SCOUTING_TAG;
    switch (acts ? substate : NONE) {
    case _substate_moving: move_platoon(run, stored); break;
    case _substate_scouting:
    case _substate_avoiding: scout_platoon(run, substate); break;
    case _substate_attacking: attack_with_platoon(run); break;
    default: break;
    }
    // Written after the substate has acted, so that move_platoon could compare against the earlier
    // one.
    if (substate != stored) write_integer(action_index, _field_substate, substate);
    return 0;
}

// The fraction has 8 bits: point 1 of 4 on a leg from (0, 0) to (1000, 0) gives f = 64 and x =
// 250. An invalid leg leaves the caller's point as it was, and a count of 0 gives the start of the
// leg.
void interpolate_waypoint(int16_t action_index, int32_t waypoint_index, int32_t interpolated_index,
    int32_t interpolated_count, world_point2d *point)
{
    world_point2d a, b;
    if (!leg_ends(action_index, waypoint_index, &a, &b)) return;
    const int32_t f = interpolated_count == 0 ? 0 : wrapping_quotient32(interpolated_index * 256, interpolated_count);
    *point = {a.x + (((b.x - a.x) * f) >> 8), a.y + (((b.y - a.y) * f) >> 8)};
}

// Fits as many whole spacings as the leg holds: 2048 units at the default 512 give 4. A leg
// shorter than the spacing, or a spacing of 0, gives 0, which move_platoon passes over after one
// point. An invalid leg leaves count untouched.
void compute_number_of_interpolated_waypoints(int16_t action_index, int32_t waypoint_index, int32_t *count)
{
    world_point2d a, b;
    if (!leg_ends(action_index, waypoint_index, &a, &b)) return;
    const world_distance d = distance2d(&a, &b);
    world_distance spacing = DEFAULT_INTERPOLANT_SPACING;
    get_indexed_long_integer_parameter(action_index, _field_spacing, _parameter_world_distance, &spacing, 0);
    if (d == 0) {
        *count = 1;
    } else {
        *count = spacing == 0 ? 0 : wrapping_quotient32(d, spacing);
    }
}

} // namespace vesk
