// leader_action_procs.cpp: "lead" walks a leader ahead of the band it leads to a route, a unit or an object;
// "foll" keeps followers beside a body on the side away from the enemy.
//
// Both run inside the script pass on every machine; their orders run at once. The lead keeps its progress in six
// integer parameters and takes each run's outcome from the action's success, which the leader's finished movement
// sets and the failed run clears again: so it tells whether the leader arrived since the previous run.

#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/small_band_action_procs.h"
#include "map_actions/spatial_groups.h"

namespace vesk {

namespace {

constexpr field_tag _lead_field_name_leader = make_tag("lead");
constexpr field_tag _lead_field_name_minimum_range = make_tag("mira");
constexpr field_tag _lead_field_name_desired_range = make_tag("dera");
constexpr field_tag _lead_field_name_maximum_range = make_tag("mara");
constexpr field_tag _lead_field_name_target_type = make_tag("type");
constexpr field_tag _lead_field_name_waypoints = make_tag("wayp");
constexpr field_tag _lead_field_name_target_monster = make_tag("mons");
constexpr field_tag _lead_field_name_target_object = make_tag("obje");
constexpr field_tag _lead_field_name_reached_waypoint_radius = make_tag("rata");
constexpr field_tag _lead_field_name_yelling_delay = make_tag("deby");
constexpr field_tag _lead_field_name_beckoning_delay = make_tag("debe");
constexpr field_tag _lead_field_name_yelling_count = make_tag("yect");
constexpr field_tag _lead_field_name_beckoning_count = make_tag("bect");
constexpr field_tag _lead_field_name_minimum_radius_before_fleeing = make_tag("mrbf");
constexpr field_tag _lead_field_name_fleeing_radius = make_tag("flra");
constexpr field_tag _lead_field_name_beckon = make_tag("beck");
constexpr field_tag _lead_field_name_flee = make_tag("flee");
constexpr field_tag _lead_field_name_died = make_tag("died");
constexpr field_tag _lead_field_name_gone = make_tag("gone");
constexpr field_tag _lead_field_name_success = make_tag("succ");
// The tags that start with # are written by lead_units at the end of its run and read back by the
// next one, while the tags above are read and not written here. Renaming one of these makes a
// running lead lose that piece of progress and fall back to its default.
constexpr field_tag _lead_field_name_state = make_tag("#stt");
constexpr field_tag _lead_field_name_time_to_yell = make_tag("#tye");
constexpr field_tag _lead_field_name_yells_remaining = make_tag("#yel");
constexpr field_tag _lead_field_name_time_to_beckon = make_tag("#tbe");
constexpr field_tag _lead_field_name_beckons_remaining = make_tag("#bec");
constexpr field_tag _lead_field_name_waypoint_index = make_tag("#way");

// The most points a route may have. The waypoint array holds one more, and a unit or object target
// fills just its first slot.
constexpr int32_t MAXIMUM_LEAD_WAYPOINTS = 15;
constexpr int32_t DEFAULT_REACHED_WAYPOINT_RADIUS = 1024;
constexpr int32_t DEFAULT_YELLING_LOWER_BOUND = 120;
constexpr int32_t DEFAULT_YELLING_DELTA = 0;
constexpr int32_t DEFAULT_BECKONING_LOWER_BOUND = 120;
constexpr int32_t DEFAULT_BECKONING_DELTA = 0;
constexpr world_distance DEFAULT_MINIMUM_RADIUS_BEFORE_FLEEING = 3072;
constexpr world_distance DEFAULT_FLEEING_RADIUS = 1024;

// These values are compared with the integer in the "type" field, so their order is part of the
// map data: 0 is a route, 1 a unit, 2 an object.
enum : int16_t { _target_is_waypoint, _target_is_monster, _target_is_object };
// Stored as an integer in "#stt", so reordering these would swap the meaning of progress already
// stored. A lead with no stored state starts as leading.
enum : int16_t { _state_waiting, _state_leading };
// Why the lead ends. NONE means it goes on, and it must be set by hand because a zeroed field
// already reads as the error reason.
enum : int16_t {
    _deactivate_reason_error,
    _deactivate_reason_group_died,
    _deactivate_reason_leader_died,
    _deactivate_reason_target_is_gone,
    _deactivate_reason_success,
};

// Working data of a single run, built on the stack by lead_action_proc. What must outlast the run
// is copied to and from the # parameters by lead_units; the rest is read or measured again each
// time, so targets and units that move are seen where they are now.
struct leading_data {
    int16_t target_type;
    int16_t state;
    int16_t reason_for_deactivating;
    int16_t leader_monster_index;
    int32_t yelling_lower_bound, yelling_delta, next_time_to_yell, maximum_yells, yells_remaining;
    int32_t beckoning_lower_bound, beckoning_delta, next_time_to_beckon, maximum_beckons, beckons_remaining;
    world_point2d group_center;
    world_point2d closest_led_unit_location;
    world_distance range_to_target;
    world_distance min_range, desired_range, max_range;
    world_distance minimum_radius_before_fleeing, fleeing_radius;
    world_point2d waypoints[MAXIMUM_LEAD_WAYPOINTS + 1];
    int16_t waypoint_count;
    int16_t waypoint_index;
};

// The fallback covers a failed read of whatever cause, so a missing optional field and an
// unreadable one behave alike.
int32_t integer_or(int16_t action_index, field_tag field_name, int32_t fallback)
{
    int32_t value;
    return band::read_integer(action_index, field_name, &value) ? value : fallback;
}
int32_t distance_or(int16_t action_index, field_tag field_name, int32_t fallback)
{
    int32_t value;
    return band::read_distance(action_index, field_name, &value) ? value : fallback;
}
void store_integer(int16_t action_index, field_tag field_name, int32_t value)
{
    set_unique_map_action_parameter(action_index, field_name, _parameter_integer, 1, &value);
}

// A schedule of exactly two integers, else the defaults.
void read_schedule(int16_t action_index, field_tag field_name, int32_t *lower_bound, int32_t *delta,
    int32_t default_lower_bound, int32_t default_delta)
{
    // Both integers are taken or neither: with a count of 1 or 3, or a failed read of either one,
    // both outputs get the defaults, so a bound from the map is never paired with a default delta.
    map_action_parameter parameter;
    int32_t first, second;
    if (get_map_action_parameter(&parameter, action_index, 0, field_name, _parameter_integer) && parameter.count == 2
        && get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, &first, 0)
        && get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, &second, 1)) {
        *lower_bound = first;
        *delta = second;
    } else {
        *lower_bound = default_lower_bound;
        *delta = default_delta;
    }
}

// Sets the next time from the current game time and uses up one call. Only a positive count drops,
// so 2 goes to 1 and then 0, where remains() turns false, while NONE stays as it is and means no
// limit.
void reschedule(int32_t *next_time, int32_t lower_bound, int32_t delta, int32_t *remaining)
{
    *next_time = band::scheduled_time(game_.game_time, lower_bound, delta);
    if (*remaining > 0) --*remaining;
}

bool remains(int32_t remaining)
{
    return remaining > 0 || remaining == NONE;
}

// Maps name objects by identifier, while the data is reached by index, so this scans the slots,
// skips those that give no data and returns the first match, or NONE.
int16_t find_object_by_identifier(int16_t identifier)
{
    const int16_t count = object_data_globals.count == NONE ? int16_t(0) : object_data_globals.count;
    for (int16_t index = 0; index < count; ++index) {
        const object_data *object = try_and_get_object_data(index);
        if (object && object->identifier == identifier) return index;
    }
    return NONE;
}

// The live unit on the mesh that carries the object, NONE for none.
int16_t carrier_of(int16_t object_index)
{
    const int16_t count = monster_data_globals.count == NONE ? int16_t(0) : monster_data_globals.count;
    for (int16_t index = 0; index < count; ++index) {
        const monster_data *monster = try_and_get_monster_data(index);
        if (monster && !(monster->flags & _monster_has_left_the_mesh_flag)
            && monster->carrying_object_index == object_index)
            return index;
    }
    return NONE;
}

// Step 4's target: the route, or a reason to stop.
void read_lead_target(int16_t action_index, leading_data *data)
{
    const int16_t leader_team = band::unit_team(data->leader_monster_index);
    switch (data->target_type) {
    case _target_is_monster: {
        int16_t identifier;
        if (!get_indexed_short_integer_parameter(action_index, _lead_field_name_target_monster,
                _parameter_monster_identifier, &identifier, 0)) {
            map_action_error(action_index, "missing target monster parameter");
            data->reason_for_deactivating = _deactivate_reason_error;
            return;
        }
        int16_t target;
        // Anything but one index back means that the identifier no longer leads to a unit. That
        // ends the lead through the "gone" list, unlike a missing parameter, which ends it as an
        // error with no list.
        if (monster_identifiers_to_monster_indexes(&identifier, &target, 1) != 1) {
            map_action_debug(action_index, "target monster is dead");
            data->reason_for_deactivating = _deactivate_reason_target_is_gone;
            return;
        }
        // A unit target is a route of one point, taken from where the unit stands in this run, so
        // the leader keeps heading for it as it moves.
        data->waypoints[0] = band::unit_position(target);
        data->waypoint_count = 1;
        return;
    }
    case _target_is_object: {
        int16_t identifier;
        if (!get_indexed_short_integer_parameter(action_index, _lead_field_name_target_object,
                _parameter_object_identifier, &identifier, 0)) {
            map_action_error(action_index, "missing target object parameter");
            data->reason_for_deactivating = _deactivate_reason_error;
            return;
        }
        const int16_t object_index = find_object_by_identifier(identifier);
        const object_data *object = try_and_get_object_data(object_index);
        // An object that lies visible is the target itself. An invisible one may be in a unit's
        // hands, so its carrier is looked for next.
        if (object && !(object->flags & _object_is_invisible_flag)) {
            data->waypoints[0] = {object->location.position.x, object->location.position.y};
            data->waypoint_count = 1;
            return;
        }
        // The search is skipped when no object was found. With NONE as the index it would match a
        // unit whose carrying_object_index is NONE.
        const int16_t carrier = object ? carrier_of(object_index) : int16_t(NONE);
        if (carrier == NONE) {
            map_action_debug(action_index, "cannot find target object");
            data->reason_for_deactivating = _deactivate_reason_target_is_gone;
            return;
        }
        data->waypoints[0] = band::unit_position(carrier);
        data->waypoint_count = 1;
        // A carrier on the leader's team completes the lead at once. A carrier of another team
        // leaves the reason at NONE, and the leader goes after that unit.
        if (band::unit_team(carrier) == leader_team) {
            map_action_debug(action_index, "Friendly monster picked up target object");
            data->reason_for_deactivating = _deactivate_reason_success;
        }
        return;
    }
    case _target_is_waypoint: {
        map_action_parameter parameter;
        const world_point2d *points = nullptr;
        if (get_map_action_parameter(&parameter, action_index, 0, _lead_field_name_waypoints, _parameter_world_point2d))
            points = static_cast<const world_point2d *>(extract_parameter_array_address(&parameter));
        if (!points || parameter.count <= 0) {
            map_action_error(action_index, "missing or invalid waypoint");
            data->reason_for_deactivating = _deactivate_reason_error;
            return;
        }
        // This has to come before the copy, which trusts the count and would otherwise run past
        // the end of the waypoint array.
        if (parameter.count > MAXIMUM_LEAD_WAYPOINTS) {
            map_action_error(action_index, "Can't have more than %d waypoints", int(MAXIMUM_LEAD_WAYPOINTS + 1));
            data->reason_for_deactivating = _deactivate_reason_error;
            return;
        }
        memcpy(data->waypoints, points, sizeof(world_point2d) * size_t(parameter.count));
        data->waypoint_count = parameter.count;
        // Only the line: the route stays the authored list.
        map_action_debug(action_index, "Adding centerpoint as new starting waypoint");
        return;
    }
    // Reached with NONE, which lead_action_proc puts in place of a type it does not know.
    default:
        map_action_error(action_index, "missing target type");
        data->reason_for_deactivating = _deactivate_reason_error;
        return;
    }
}

// The live unit on the mesh of a team other than the leader's nearest the point, NONE for none.
int16_t nearest_threat(world_point2d point, int16_t leader_team)
{
    int16_t nearest = NONE;
    world_distance best = 0;
    const int16_t count = monster_data_globals.count == NONE ? int16_t(0) : monster_data_globals.count;
    for (int16_t index = 0; index < count; ++index) {
        const monster_data *monster = try_and_get_monster_data(index);
        // Units without an owning team are no threat, and neither are those of the leader's own
        // team. Every other team counts.
        if (!monster || (monster->flags & _monster_has_left_the_mesh_flag) || monster->owner_team_index == NONE
            || monster->owner_team_index == leader_team)
            continue;
        const world_point2d position = band::unit_position(index);
        const world_distance d = distance2d(&position, &point);
        // The first candidate is taken whatever its distance, since best means nothing before
        // then. On a tie the lower index stays.
        if (nearest == NONE || d < best) {
            nearest = index;
            best = d;
        }
    }
    return nearest;
}

// Takes up the stored progress, moves on along the route, chooses between leading and waiting,
// then has the leader flee, beckon or walk, and stores the progress again. Call it only with the
// reason at NONE and at least one waypoint. It may set the success reason, which the caller then
// acts on.
void lead_units(int16_t action_index, leading_data *data)
{
    const int16_t identifier = get_map_action_identifier(action_index);
    const world_point2d leader_position = band::unit_position(data->leader_monster_index);
    // On the first run nothing is stored yet: the lead starts as leading, at the first waypoint,
    // with full counts and with both times at 0, so the first yell or beckon does not have to wait
    // out a delay.
    int32_t stored_state = integer_or(action_index, _lead_field_name_state, _state_leading);
    data->next_time_to_yell = integer_or(action_index, _lead_field_name_time_to_yell, 0);
    data->yells_remaining = integer_or(action_index, _lead_field_name_yells_remaining, data->maximum_yells);
    data->next_time_to_beckon = integer_or(action_index, _lead_field_name_time_to_beckon, 0);
    data->beckons_remaining = integer_or(action_index, _lead_field_name_beckons_remaining, data->maximum_beckons);
    int32_t waypoint_index = integer_or(action_index, _lead_field_name_waypoint_index, 0);
    // A stored index outside the route is map data gone wrong: the route starts again.
    if (waypoint_index < 0 || waypoint_index >= data->waypoint_count) waypoint_index = 0;
    data->waypoint_index = int16_t(waypoint_index);
    data->state = stored_state == _state_waiting ? _state_waiting : _state_leading;

    // At most one waypoint is passed in a run. Passing the last of three moves the index from 2 to
    // 3, which means success; that 3 is stored too, and a later run would find it out of range and
    // begin again at 0.
    if (distance2d(&leader_position, &data->waypoints[data->waypoint_index]) <= data->range_to_target) {
        if (++data->waypoint_index >= data->waypoint_count) {
            map_action_debug(action_index, "leader is close enough to target");
            data->reason_for_deactivating = _deactivate_reason_success;
        }
    }
    if (data->reason_for_deactivating == NONE) {
        // The gap is measured from the led unit closest to the leader, so stragglers do not hold
        // the leader up as long as one unit keeps pace.
        const world_distance d = distance2d(&data->closest_led_unit_location, &leader_position);
        // Outside the allowed band of distances the leader has to move: too near and it goes
        // ahead, too far and it comes back towards the led units. With a range of 512 to 2048,
        // gaps of 300 and 3000 both lead, while 1500 lets the current state stand until the leader
        // arrives.
        if (d < data->min_range || d > data->max_range) {
            world_distance best = 0;
            int16_t nearest = data->waypoint_index;
            // The search starts at the current waypoint, so the lead can skip ahead to a point the
            // band is already near but cannot go back to one it has passed. On a tie the earlier
            // point wins.
            for (int16_t k = data->waypoint_index; k < data->waypoint_count; ++k) {
                const world_distance to = distance2d(&data->waypoints[k], &data->closest_led_unit_location);
                if (k == data->waypoint_index || to < best) {
                    best = to;
                    nearest = k;
                }
            }
            data->waypoint_index = nearest;
            data->state = _state_leading;
        } else {
            const map_action *action = get_map_action(action_index);
            // Within range the leader waits only after its last movement has finished. Until then
            // the state is kept, so a leader still walking is not halted halfway.
            if (action && (action->flags & _map_action_succeeded_flag)) data->state = _state_waiting;
        }
        // Compared with the raw stored value, so a stored number that is neither state also counts
        // as a change.
        const bool changed = data->state != stored_state;

        // While waiting the leader's own position stands in as the destination, so the check for
        // threats below covers both states.
        world_point2d destination = leader_position;
        if (data->state == _state_leading)
            closest_point_on_circle2d(&data->closest_led_unit_location, data->desired_range,
                &data->waypoints[data->waypoint_index], &destination);

        const int16_t threat = nearest_threat(destination, band::unit_team(data->leader_monster_index));
        const world_point2d threat_position = band::unit_position(threat);
        // The danger is measured at the place the leader is bound for, not where it stands, so it
        // turns back before it walks into the enemy.
        if (threat != NONE && distance2d(&threat_position, &destination) < data->minimum_radius_before_fleeing) {
            world_point2d away;
            // The negative radius puts the point on the far side of the group's centre, with the
            // band between leader and threat. With the centre at (0,0), a threat at (4000,0) and a
            // radius of 1024, the leader runs to (-1024,0).
            closest_point_on_circle2d(&data->group_center, -data->fleeing_radius, &threat_position, &away);
            band::move_unit(identifier, data->leader_monster_index, away);
            // The delay and the count limit just the "flee" list; the order to run is given on
            // every run the threat lasts.
            if (game_.game_time > data->next_time_to_yell && remains(data->yells_remaining)) {
                band::activate_list(action_index, _lead_field_name_flee);
                reschedule(&data->next_time_to_yell, data->yelling_lower_bound, data->yelling_delta,
                    &data->yells_remaining);
            }
        } else {
            // Each new spell of leading or waiting starts with full counts, but the next times are
            // kept, so a quick change of state does not cut a delay short. A change that falls in
            // a fleeing run refills nothing, because the new state is stored all the same.
            if (changed) {
                data->yells_remaining = data->maximum_yells;
                data->beckons_remaining = data->maximum_beckons;
            }
            // A waiting leader gets no movement order and calls the band instead. A leading one is
            // ordered again on each run, since its destination shifts with the closest led unit.
            if (data->state == _state_waiting) {
                if (game_.game_time > data->next_time_to_beckon && remains(data->beckons_remaining)) {
                    band::activate_list(action_index, _lead_field_name_beckon);
                    reschedule(&data->next_time_to_beckon, data->beckoning_lower_bound, data->beckoning_delta,
                        &data->beckons_remaining);
                }
            } else {
                band::move_unit(identifier, data->leader_monster_index, destination);
            }
        }
    }
    // All six are written even when the lead has just succeeded. Runs that end before lead_units
    // leave the stored values untouched.
    store_integer(action_index, _lead_field_name_state, data->state);
    store_integer(action_index, _lead_field_name_time_to_yell, data->next_time_to_yell);
    store_integer(action_index, _lead_field_name_yells_remaining, data->yells_remaining);
    store_integer(action_index, _lead_field_name_time_to_beckon, data->next_time_to_beckon);
    store_integer(action_index, _lead_field_name_beckons_remaining, data->beckons_remaining);
    store_integer(action_index, _lead_field_name_waypoint_index, data->waypoint_index);
}

} // namespace

// Checks the parameters, measures the band, reads the target and hands over to lead_units, each
// stage running only while no reason to stop is set. Returns 0 to stay active, or the deactivate
// flag after activating the list that fits the outcome.
uint32_t lead_action_proc(int16_t action_index)
{
    leading_data data = {};
    data.reason_for_deactivating = NONE;
    int16_t led[MAXIMUM_MONSTERS_PER_MAP];
    const int32_t led_count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_MONSTERS_PER_MAP, led);

    int16_t leader_identifier = 0;
    int32_t target_type = 0;
    // The checks form one chain, so the first failure decides both the message and the reason. The
    // leader, the three ranges and the target type are required; the later parameters have
    // defaults. The ordering of the ranges is tested last because it needs all three.
    if (led_count <= 0) {
        map_action_debug(action_index, "group to be led appears to be dead");
        data.reason_for_deactivating = _deactivate_reason_group_died;
    } else if (!get_indexed_short_integer_parameter(action_index, _lead_field_name_leader,
                   _parameter_monster_identifier, &leader_identifier, 0)) {
        map_action_error(action_index, "missing or invalid leader monster identifier");
        data.reason_for_deactivating = _deactivate_reason_error;
    } else if (!band::read_distance(action_index, _lead_field_name_minimum_range, &data.min_range)) {
        map_action_error(action_index, "missing or invalid minimum range");
        data.reason_for_deactivating = _deactivate_reason_error;
    } else if (!band::read_distance(action_index, _lead_field_name_desired_range, &data.desired_range)) {
        map_action_error(action_index, "missing or invalid desired range");
        data.reason_for_deactivating = _deactivate_reason_error;
    } else if (!band::read_distance(action_index, _lead_field_name_maximum_range, &data.max_range)) {
        map_action_error(action_index, "missing or invalid maximum range");
        data.reason_for_deactivating = _deactivate_reason_error;
    } else if (!band::read_integer(action_index, _lead_field_name_target_type, &target_type)) {
        map_action_error(action_index, "missing target type");
        data.reason_for_deactivating = _deactivate_reason_error;
    } else if (!(data.min_range <= data.desired_range && data.desired_range <= data.max_range)) {
        map_action_error(action_index, "min range must be <= desired range <= max range");
        data.reason_for_deactivating = _deactivate_reason_error;
    }

    if (data.reason_for_deactivating == NONE) {
        // The type is compared at full width before it is narrowed to 16 bits. Narrowed first,
        // 65537 would become 1 and pass for a unit target.
        data.target_type = int16_t(target_type == _target_is_monster || target_type == _target_is_object
                ? target_type
                : (target_type == _target_is_waypoint ? _target_is_waypoint : NONE));
        if (monster_identifiers_to_monster_indexes(&leader_identifier, &data.leader_monster_index, 1) != 1) {
            map_action_debug(action_index, "leader monster appears to be dead");
            data.reason_for_deactivating = _deactivate_reason_leader_died;
        } else {
            int64_t sum_x = 0, sum_y = 0;
            const world_point2d leader_position = band::unit_position(data.leader_monster_index);
            world_distance best = 0;
            for (int32_t k = 0; k < led_count; ++k) {
                const world_point2d position = band::unit_position(led[k]);
                // Each position is divided before it is added, so the centre can fall short by
                // less than one unit per led unit: three units at x = 10 give 3 + 3 + 3 = 9. The
                // count cannot be 0 here, as an empty group has already set a reason.
                sum_x += position.x / led_count;
                sum_y += position.y / led_count;
                const world_distance d = distance2d(&position, &leader_position);
                if (k == 0 || d < best) {
                    best = d;
                    data.closest_led_unit_location = position;
                }
            }
            data.group_center = {int32_t(sum_x), int32_t(sum_y)};
        }
    }

    if (data.reason_for_deactivating == NONE) {
        data.range_to_target = distance_or(action_index, _lead_field_name_reached_waypoint_radius,
            DEFAULT_REACHED_WAYPOINT_RADIUS);
        read_schedule(action_index, _lead_field_name_yelling_delay, &data.yelling_lower_bound, &data.yelling_delta,
            DEFAULT_YELLING_LOWER_BOUND, DEFAULT_YELLING_DELTA);
        read_schedule(action_index, _lead_field_name_beckoning_delay, &data.beckoning_lower_bound,
            &data.beckoning_delta, DEFAULT_BECKONING_LOWER_BOUND, DEFAULT_BECKONING_DELTA);
        // Without a count in the map, yells and beckons have no limit in number and are held back
        // by their delays alone.
        data.maximum_yells = integer_or(action_index, _lead_field_name_yelling_count, NONE);
        data.maximum_beckons = integer_or(action_index, _lead_field_name_beckoning_count, NONE);
        data.minimum_radius_before_fleeing = distance_or(action_index, _lead_field_name_minimum_radius_before_fleeing,
            DEFAULT_MINIMUM_RADIUS_BEFORE_FLEEING);
        data.fleeing_radius = distance_or(action_index, _lead_field_name_fleeing_radius, DEFAULT_FLEEING_RADIUS);
        read_lead_target(action_index, &data);
    }

    // Tested again because read_lead_target may have found no target, or one that is already won.
    if (data.reason_for_deactivating == NONE) lead_units(action_index, &data);

    switch (data.reason_for_deactivating) {
    case NONE: return 0;
    case _deactivate_reason_leader_died:
        band::activate_list(action_index, _lead_field_name_died);
        return _map_action_proc_deactivate_flag;
    case _deactivate_reason_target_is_gone:
        band::activate_list(action_index, _lead_field_name_gone);
        return _map_action_proc_deactivate_flag;
    case _deactivate_reason_success:
        band::activate_list(action_index, _lead_field_name_success);
        return _map_action_proc_deactivate_flag;
    // A faulty parameter or a dead group ends the lead without activating a list.
    case _deactivate_reason_error:
    case _deactivate_reason_group_died: return _map_action_proc_deactivate_flag;
    default:
        map_action_error(action_index, "What reason for deactivating is %d?", int(data.reason_for_deactivating));
        return 0;
    }
}

// ---- follow

namespace {

// The same tag as the lead's target object, but here it is read as a list of monster identifiers.
constexpr field_tag _follow_field_name_followed = make_tag("obje");
constexpr field_tag _follow_field_name_visibility_radius = make_tag("radi");
constexpr field_tag _follow_field_name_follow_radius = make_tag("fora");
constexpr field_tag _follow_field_name_stop_when_idle = make_tag("stop");
constexpr field_tag _follow_field_name_blinkered = make_tag("blnk");
constexpr field_tag _follow_field_name_falling_behind = make_tag("acfa");
constexpr field_tag _follow_field_name_abandoned = make_tag("acab");
constexpr field_tag _follow_field_name_followers_eliminated = make_tag("erel");
constexpr field_tag _follow_field_name_followed_eliminated = make_tag("edel");

constexpr int32_t MAXIMUM_FOLLOWING_MONSTERS = 16;
constexpr int32_t MAXIMUM_FOLLOWED_MONSTERS = 12;
constexpr world_distance DEFAULT_FOLLOW_VISIBILITY_RADIUS = 7680;
constexpr world_distance DEFAULT_FOLLOW_RADIUS = 256;
// How much farther off a stronger friendly group may be and still be preferred to the one chosen
// so far. The comparison takes off 1, so the difference can be 1023 at most.
constexpr int32_t POWER_OVER_DISTANCE_THRESHHOLD = 1024;
// Two limits keep the state from flickering: the followers fall behind above 2560 and have caught
// up only at 1536 or less. At 2000 they stay in whichever state they were in.
constexpr world_distance FALLING_BEHIND_DISTANCE = 2560;
constexpr world_distance STILL_FALLING_BEHIND_DISTANCE = 1536;
constexpr world_distance NEW_CENTERPOINT_SLOP = 512;

// The stop and blinkered flags are read from the action once, when the record is set up. The
// others track progress and change from run to run.
enum : uint32_t {
    _globals_initialized_flag = 1,
    _falling_behind_flag = 2,
    _abandoned_flag = 4,
    _followed_monsters_valid_flag = 8,
    _stop_when_idle_flag = 16,
    _blinkered_flag = 32,
};

// Stored whole as "#glo"; changing it drops the records of running follows, which are then set up again.
struct follow_globals {
    int16_t state;
    int16_t action_index;
    uint32_t flags;
    world_distance visibility_radius;
    world_distance follow_radius;
    world_point2d actual_centerpoint;
    // The place last ordered, not the one last computed; later runs measure drift and lag against
    // it.
    world_point2d desired_centerpoint;
};
// The sum is 2 + 2 + 4 + 4 + 4 + 8 + 8 = 32, which leaves no padding in the stored bytes.
static_assert(sizeof(follow_globals) == 32);

} // namespace

// Each run finds the followers' centre, sums up the enemies in sight, picks a body to stay beside
// and orders a move if the wanted place has shifted or the followers are not there. It ends the
// action when the followers, or all the units named to be followed, are gone.
uint32_t follow_action_proc(int16_t action_index)
{
    follow_globals globals;
    // Without a stored record this is the first run, and the radii and options are read from the
    // action. They then live in the record, so a later change to those parameters has no effect on
    // a follow already running.
    if (!band::load_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals)) {
        globals = {};
        globals.action_index = action_index;
        globals.visibility_radius = distance_or(action_index, _follow_field_name_visibility_radius,
            DEFAULT_FOLLOW_VISIBILITY_RADIUS);
        globals.follow_radius = distance_or(action_index, _follow_field_name_follow_radius, DEFAULT_FOLLOW_RADIUS);
        if (map_action_has_flag(action_index, _follow_field_name_stop_when_idle)) globals.flags |= _stop_when_idle_flag;
        if (map_action_has_flag(action_index, _follow_field_name_blinkered)) globals.flags |= _blinkered_flag;
    }
    vassert(action_index == globals.action_index, "action_index==globals.action_index");

    int16_t followers[MAXIMUM_FOLLOWING_MONSTERS];
    const int32_t follower_count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_FOLLOWING_MONSTERS,
        followers);
    int16_t followed_identifiers[MAXIMUM_FOLLOWED_MONSTERS];
    const int32_t followed_identifier_count = get_combined_map_action_parameter(action_index,
        _follow_field_name_followed, _parameter_monster_identifier, followed_identifiers, MAXIMUM_FOLLOWED_MONSTERS);
    int16_t followed[MAXIMUM_FOLLOWED_MONSTERS];
    int32_t followed_count = followed_identifier_count > 0
        ? monster_identifiers_to_monster_indexes(followed_identifiers, followed, followed_identifier_count)
        : 0;
    followed_count = remove_incapacitated_monster_indexes(followed, followed_count);
    // The flag tells that the action names units to follow, not that any of them is still alive.
    // That difference separates "all of them are gone", which ends the action, from "none were
    // named", which follows a friendly group instead.
    if (followed_identifier_count > 0) {
        globals.flags |= _followed_monsters_valid_flag;
    } else {
        globals.flags &= ~_followed_monsters_valid_flag;
    }
    get_centerpoint_of_monster_indexes(int16_t(follower_count), followers, &globals.actual_centerpoint);

    // Tested before the followed units, so when both sides are gone only the followers' list is
    // activated. It also guards followers[0] below.
    if (follower_count <= 0) {
        band::activate_list(action_index, _follow_field_name_followers_eliminated);
        return _map_action_proc_deactivate_flag;
    }
    if ((globals.flags & _followed_monsters_valid_flag) && followed_count <= 0) {
        band::activate_list(action_index, _follow_field_name_followed_eliminated);
        return _map_action_proc_deactivate_flag;
    }
    const int16_t team = band::unit_team(followers[0]);
    const world_point2d center = globals.actual_centerpoint;

    const spatial_supergroup *anchor_group = nullptr;
    int32_t anchor_value = 0;
    int64_t threat_x = 0, threat_y = 0;
    int32_t threat_power = 0;
    for (const spatial_supergroup *s = first_spatial_supergroup; s; s = s->next) {
        const int32_t dx = s->center.x - center.x, dy = s->center.y - center.y;
        const int32_t distance = int32_t(isqrt(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy)));
        // The distance to the edge of the group and not to its centre: a centre 3000 away with a
        // radius of 500 gives 2500. It is negative when the followers stand inside the group.
        const int32_t value = distance - s->radius;
        if (value >= globals.visibility_radius) continue;
        if (s->team_index == team) {
            // A friendly group centred exactly on the followers, as they would form by themselves,
            // gives nothing to follow.
            if (s->center.x == center.x && s->center.y == center.y) continue;
            // A nearer group wins, and so does a stronger one that is not much farther. Against a
            // choice at 1000, a stronger group at 2000 is taken and one at 2024 is not. The value
            // then becomes that of the new choice, so the order of the list can affect the result.
            if (!anchor_group || value < anchor_value
                || (s->power > anchor_group->power && value - anchor_value <= POWER_OVER_DISTANCE_THRESHHOLD - 1)) {
                anchor_group = s;
                anchor_value = value;
            }
        } else if (!(globals.flags & _blinkered_flag) || distance == 0) {
            // A group standing on the followers' centre adds its power but no direction (and no division by 0).
            if (distance != 0) {
                // Adds a vector of length equal to the group's power, pointing from the enemy to
                // the followers. An enemy of power 10 that lies 4000 to the east adds -10 to x.
                // The 64-bit product keeps large distances times power from overflowing.
                threat_x += int64_t(center.x - s->center.x) * s->power / distance;
                threat_y += int64_t(center.y - s->center.y) * s->power / distance;
            }
            threat_power += s->power;
        }
    }
    // Turns the sum into a power-weighted mean in which 65536 stands for 1, so that -10 from a
    // total power of 10 becomes -65536. The mean cannot be longer than 1, so it fits the 32-bit
    // casts made for the arctangent. Equal enemies on opposite sides cancel out.
    if (threat_power) {
        threat_x = threat_x * 65536 / threat_power;
        threat_y = threat_y * 65536 / threat_power;
    }

    bool have_anchor = false;
    world_point2d anchor = {0, 0};
    world_distance anchor_radius = 0;
    if (globals.flags & _followed_monsters_valid_flag) {
        world_distance best = 0;
        for (int32_t k = 0; k < followed_count; ++k) {
            const world_point2d position = band::unit_position(followed[k]);
            // The product is negative when the followers stand on the enemy's side of this unit.
            // With the enemy to the east the vector is (-65536,0), and a centre 500 east of the
            // unit gives a negative result. That unit becomes the anchor at once, even if another
            // is nearer. With no threat the product is 0 and the nearest unit wins.
            if (int64_t(center.x - position.x) * threat_x + int64_t(center.y - position.y) * threat_y < 0) {
                map_action_debug(action_index, "too far forward %08x,%08x", unsigned(threat_x), unsigned(threat_y));
                anchor = position;
                have_anchor = true;
                break;
            }
            const world_distance d = distance2d(&position, &center);
            if (!have_anchor || d < best) {
                best = d;
                anchor = position;
                have_anchor = true;
            }
        }
    } else if (anchor_group) {
        anchor = anchor_group->center;
        anchor_radius = anchor_group->radius;
        have_anchor = true;
    }

    // Possible only when no units were named and no friendly group is in sight, since a living
    // followed unit always gives an anchor.
    if (!have_anchor) {
        band::general_order(band::SCRIPT_ORDER, _command_general_retreat, int16_t(follower_count), followers);
        // The flag is tested before it is set, so the list is activated once per spell of being
        // abandoned, while the retreat is ordered on each run.
        if (!(globals.flags & _abandoned_flag)) band::activate_list(action_index, _follow_field_name_abandoned);
        // Falling behind is set as well, so once an anchor is found again the followers must come
        // within the stricter limit, and the "acfa" list is not activated for the same spell.
        globals.flags |= _falling_behind_flag | _abandoned_flag | _globals_initialized_flag;
        // This early return needs its own store; without it the abandoned flag would be lost and
        // the list activated again on the next run.
        band::store_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals);
        return 0;
    }

    // With enemies about, the place lies on the side of the anchor away from them. Without any, it
    // lies on the side where the followers already are, which saves them from walking around the
    // body.
    const int32_t direction = threat_power ? arctangent(int32_t(threat_x), int32_t(threat_y))
                                           : arctangent(center.x - anchor.x, center.y - anchor.y);
    // The follow radius is counted from the edge of the body. Behind a group of radius 600 the
    // default 256 gives 856 from its centre; a single followed unit has radius 0 here and gives
    // 256.
    const world_point2d desired = band::point_along(anchor, anchor_radius + globals.follow_radius, direction);
    const world_point2d first = band::unit_position(followers[0]);
    // Orders are repeated only for a reason: the first run, a wanted place more than 512 from the
    // last ordered one, or a first follower still outside the follow radius of it. The first
    // follower speaks for all of them here.
    if (!(globals.flags & _globals_initialized_flag)
        || distance2d(&desired, &globals.desired_centerpoint) > NEW_CENTERPOINT_SLOP
        || distance2d(&first, &globals.desired_centerpoint) > globals.follow_radius) {
        // The direction points from the anchor to the followers' place, so the half turn makes
        // them face back towards the anchor and, when there is a threat, towards the enemy beyond
        // it.
        const command_movement_data command = {band::FINAL_FACING, 0, angle(direction + HALF_CIRCLE), 0};
        handle_movement_command(band::SCRIPT_ORDER, &command, int16_t(follower_count), followers, 1, &desired);
        // Updated only when an order is given, so small shifts add up: two of 300 in the same
        // direction make 600 and bring a new order.
        globals.desired_centerpoint = desired;
    } else if (globals.flags & _stop_when_idle_flag) {
        for (int32_t k = 0; k < follower_count; ++k) get_monster_data(followers[k])->flags |= _monster_was_stopped_flag;
    }

    const world_distance limit = (globals.flags & _falling_behind_flag) ? STILL_FALLING_BEHIND_DISTANCE
                                                                        : FALLING_BEHIND_DISTANCE;
    // The lag is measured to the ordered place, after a possible new order, so a body that jumps
    // far ahead can put the followers behind in the same run.
    if (distance2d(&center, &globals.desired_centerpoint) > limit) {
        // Activated when the followers first drop behind, not on each run they stay behind. Both
        // branches clear the abandoned flag, since an anchor exists again.
        if (!(globals.flags & _falling_behind_flag))
            band::activate_list(action_index, _follow_field_name_falling_behind);
        globals.flags |= _falling_behind_flag;
        globals.flags &= ~_abandoned_flag;
    } else {
        globals.flags &= ~(_falling_behind_flag | _abandoned_flag);
    }

    globals.flags |= _globals_initialized_flag;
    band::store_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals);
    return 0;
}

} // namespace vesk
