// stroll_action_procs.cpp: "wand" sends units once to random points round a centre, "mean" keeps a band strolling
// between random route points and running from enemies, "rout" sends units to their nearest exit.
//
// The draws are the game's: a wander makes two per unit, a meander one per unit when it starts, then three per
// stroll and one per new delay, whatever its radius or route, so that maps with odd values stay in step.

#include <cstring>
#include <iterator>

#include "foundation/errors.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/small_band_action_procs.h"

namespace vesk {

namespace {

constexpr field_tag _wander_field_name_center = make_tag("cent");
constexpr field_tag _wander_field_name_radius = make_tag("radi");
constexpr field_tag _rout_field_name_destinations = make_tag("dest");
constexpr field_tag _meander_field_name_waypoints = make_tag("wayp");
constexpr field_tag _meander_field_name_threats = make_tag("thre");
constexpr field_tag _meander_field_name_threat_scan_width = make_tag("tscw");

// This caps the band as well as sizing the array on the stack: one wander orders at most 126
// units.
constexpr int32_t MAXIMUM_WANDERING_MONSTERS = 126;
// This size and the waypoint limit below are part of the stored record's layout, so changing
// either one alone trips the size assertion.
constexpr int32_t MAXIMUM_MONSTERS_PER_GROUP = 64;
constexpr int32_t MAXIMUM_WAYPOINTS_PER_GROUP = 32;
constexpr int32_t DEFAULT_THREAT_SCAN_WIDTH = 3;
constexpr world_distance DEFAULT_WAYPOINT_RADIUS = 2560;
constexpr world_distance FLEE_RADIUS = 4096;
// First delays fall between 0 and 11, which spreads the first strolls of a band over twelve
// passes.
constexpr int32_t INITIAL_DELAY_RANGE = 12;

// One strolling unit. The identifier sits beside the slot index so that a different unit found
// later in the same slot isn't taken for this one; delay is the number of passes to sit out before
// the next stroll.
struct meander_unit_data {
    int16_t monster_index;
    int16_t monster_identifier;
    int16_t delay;
};

// Stored whole as "#glo"; changing it drops the records of running meanders, which are then set up again.
struct meander_globals {
    int16_t action_index;
    int16_t unit_count;
    meander_unit_data units[MAXIMUM_MONSTERS_PER_GROUP];
    int16_t waypoint_count;
    // Fills the two bytes before the waypoints, so that they start at offset 392 with no hidden
    // gap in the stored bytes: 4 + 64 * 6 + 4 + 32 * 8 + 8 = 656.
    int16_t pad;
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_GROUP];
    world_distance waypoint_radius;
    int32_t threat_scan_width;
};
static_assert(sizeof(meander_globals) == 656);

// A record read back is map data: counts beyond the arrays make it missing.
bool meander_globals_sound(const meander_globals *globals)
{
    return globals->unit_count >= 0 && globals->unit_count <= MAXIMUM_MONSTERS_PER_GROUP && globals->waypoint_count >= 0
        && globals->waypoint_count <= MAXIMUM_WAYPOINTS_PER_GROUP;
}

// Sets up a meander when no usable record is stored. It fills only the caller's struct;
// meander_action_proc stores it at the end of the pass, so a false return saves nothing and the
// next run sets up again from the start.
bool create_meander_globals(int16_t action_index, meander_globals *globals)
{
    *globals = {};
    globals->action_index = action_index;
    int16_t units[MAXIMUM_MONSTERS_PER_GROUP];
    const int32_t count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_MONSTERS_PER_GROUP, units);
    for (int32_t k = 0; k < count; ++k) {
        meander_unit_data *unit = &globals->units[k];
        unit->monster_index = units[k];
        unit->monster_identifier = get_monster_data(units[k])->identifier;
        // These draws come before the waypoints are checked, so a set-up that fails on too many
        // waypoints has already used one per unit. Moving them would shift the random sequence for
        // whatever draws next.
        unit->delay = int16_t(vesk_random() % INITIAL_DELAY_RANGE);
    }
    globals->unit_count = int16_t(count);
    map_action_debug(action_index, "#%d meandering monsters active", int(count));

    map_action_parameter parameter;
    if (get_map_action_parameter(&parameter, action_index, _return_empty_arrays_flag, _meander_field_name_waypoints,
            _parameter_world_point2d)) {
        // Must come before the copy, because the record has room for 32 points. A longer route
        // fails the whole set-up; it isn't cut short.
        if (parameter.count > MAXIMUM_WAYPOINTS_PER_GROUP) {
            map_action_error(action_index, "too many waypoints in search group!");
            map_action_error(action_index, "couldn't create globals");
            return false;
        }
        const void *points = extract_parameter_array_address(&parameter);
        const int16_t points_count = points ? parameter.count : int16_t(0);
        if (points_count > 0) memcpy(globals->waypoints, points, sizeof(world_point2d) * size_t(points_count));
        globals->waypoint_radius = DEFAULT_WAYPOINT_RADIUS;
        globals->waypoint_count = points_count;
    }
    int32_t width = DEFAULT_THREAT_SCAN_WIDTH;
    band::read_integer(action_index, _meander_field_name_threat_scan_width, &width);
    globals->threat_scan_width = width;
    return true;
}

// The nearest visible unit of another team within the scan square of the unit's cell (the first found wins ties),
// NONE for none.
int16_t meander_threat(int16_t monster_index, int32_t scan_width)
{
    const world_point2d position = band::unit_position(monster_index);
    const int16_t team = band::unit_team(monster_index);
    // A cell is 512 distance units wide. An x of 3300 is in cell 6, so a scan width of 3 covers
    // cells 3 to 9, a square of 7 by 7 with the unit's cell in the middle.
    const int32_t cell_x = position.x >> 9, cell_y = position.y >> 9;
    int16_t nearest = NONE;
    world_distance best = 0;
    band::for_each_cell_object(cell_x - scan_width, cell_y - scan_width, cell_x + scan_width, cell_y + scan_width,
        [&](const object_data *object) {
            // The owner type is checked before owner_index is used as a monster index.
            // Invisibility can be marked on the object or on the unit, and either mark hides it
            // from the scan.
            if ((object->flags & _object_is_invisible_flag) || object->owner != _object_is_monster) return;
            const monster_data *monster = try_and_get_monster_data(object->owner_index);
            if (!monster || monster->owner_team_index == team
                || (monster->extra_flags & _monster_is_invisible_extra_flag))
                return;
            const world_point2d at = {object->location.position.x, object->location.position.y};
            const world_distance d = distance2d(&at, &position);
            if (nearest == NONE || d < best) {
                nearest = object->owner_index;
                best = d;
            }
        });
    return nearest;
}

} // namespace

// Does its work in one run and reports success even though the units are still walking. With no
// live unit, no centre or no radius it returns 0 before any draw is made.
uint32_t wander_action_proc(int16_t action_index)
{
    int16_t units[MAXIMUM_WANDERING_MONSTERS];
    const int32_t count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_WANDERING_MONSTERS, units);
    if (count <= 0) return 0;
    world_point2d center;
    int32_t radius;
    if (!get_indexed_world_point2d_parameter(action_index, _wander_field_name_center, &center, 0)) {
        map_action_debug(action_index, "missing centerpoint");
        return 0;
    }
    if (!band::read_distance(action_index, _wander_field_name_radius, &radius)) {
        map_action_debug(action_index, "no random radius");
        return 0;
    }
    const int16_t identifier = get_map_action_identifier(action_index);
    for (int32_t k = 0; k < count; ++k) {
        // The angle is drawn before the distance; swapping the two would send units elsewhere from
        // the same random sequence.
        const int32_t theta = vesk_random();
        // Reduced modulo the radius below: a draw of 4321 with a radius of 1000 gives 321, so a
        // unit is sent to less than the full radius. The draw has 16 bits, which limits the
        // distance to 65535 for larger radii.
        const uint16_t draw = vesk_random();
        // A radius of 0 or less still draws twice and sends the unit to the centre.
        const int32_t distance = radius > 0 ? int32_t(draw % uint32_t(radius)) : 0;
        band::move_unit(identifier, units[k], band::point_along(center, distance, theta));
    }
    return _map_action_proc_succeeded_flag;
}

// Repeats its orders on every run, choosing the exit again from where each unit now stands. It
// ends, with success, only when no live unit is left that the user doesn't control.
uint32_t rout_action_proc(int16_t action_index)
{
    int16_t units[MAXIMUM_MONSTERS_PER_MAP];
    int32_t count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_MONSTERS_PER_MAP, units);
    count = remove_monster_indexes_under_user_control(units, count);
    if (count <= 0) return _map_action_proc_succeeded_flag | _map_action_proc_deactivate_flag;
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, _return_empty_arrays_flag, _rout_field_name_destinations,
            _parameter_world_point2d)) {
        map_action_debug(action_index, "missing or invalid destination field");
        return 0;
    }
    const auto *stored = static_cast<const world_point2d *>(extract_parameter_array_address(&parameter));
    if (!stored || parameter.count <= 0) return 0;
    world_point2d exits[MAXIMUM_MAP_ACTION_PARAMETERS_SIZE / sizeof(world_point2d)];
    const int32_t exit_count = parameter.count < int32_t(std::size(exits)) ? parameter.count
                                                                           : int32_t(std::size(exits));
    // The exits are copied out before any order is given, so the loop reads its own array and not
    // the action's parameter storage.
    memcpy(exits, stored, sizeof(world_point2d) * size_t(exit_count));
    for (int32_t k = 0; k < count; ++k) {
        const world_point2d position = band::unit_position(units[k]);
        int32_t nearest = 0;
        // Exit 0 is the starting best, which is why an empty list had to return earlier. Distance
        // is measured straight, without regard to the route, and the earlier exit wins a tie.
        world_distance best = distance2d(&exits[0], &position);
        for (int32_t e = 1; e < exit_count; ++e) {
            const world_distance d = distance2d(&exits[e], &position);
            if (d < best) {
                best = d;
                nearest = e;
            }
        }
        // The slot index, not the identifier: the arrivals report to no action of the table's identifiers.
        band::move_unit(action_index, units[k], exits[nearest]);
    }
    return 0;
}

// Each pass drops lost units, then gives each remaining unit a flight, a wait or a new stroll, and
// stores the record with the changed delays. Units and waypoints are fixed at set-up; units that
// join the subject field later aren't picked up.
uint32_t meander_action_proc(int16_t action_index)
{
    meander_globals globals;
    if (!band::load_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals) || !meander_globals_sound(&globals)) {
        if (!create_meander_globals(action_index, &globals)) return 0;
    }
    vassert(action_index == globals.action_index, "action_index==globals.action_index");

    int16_t kept = 0;
    int16_t lost = 0;
    for (int16_t k = 0; k < globals.unit_count; ++k) {
        const meander_unit_data &unit = globals.units[k];
        if (band::unit_still_there(unit.monster_index, unit.monster_identifier)) {
            // Survivors are packed towards the front in place. kept never passes k, so no entry is
            // overwritten before it has been read.
            globals.units[kept++] = unit;
        } else {
            ++lost;
        }
    }
    globals.unit_count = kept;
    // Runs once for each unit lost, so three losses in one pass activate the list three times. It
    // comes before the empty-band return so that the last losses count too.
    for (int16_t k = 0; k < lost; ++k) band::activate_list(action_index, BAND_CASUALTY_FIELD_NAME);
    if (globals.unit_count == 0) return _map_action_proc_deactivate_flag;

    // Read afresh on each pass, unlike the scan width, which was fixed in the record at set-up.
    const bool threats = map_action_has_flag(action_index, _meander_field_name_threats);
    const int16_t identifier = get_map_action_identifier(action_index);
    for (int16_t k = 0; k < globals.unit_count; ++k) {
        meander_unit_data *unit = &globals.units[k];
        const world_point2d position = band::unit_position(unit->monster_index);
        if (threats) {
            const int16_t threat = meander_threat(unit->monster_index, globals.threat_scan_width);
            if (threat != NONE) {
                const world_point2d from = band::unit_position(threat);
                // The angle points from the threat to the unit. A unit 1000 to the right of its
                // threat, at x 5000, is sent on to about x 9096.
                const int32_t away = arctangent(position.x - from.x, position.y - from.y);
                band::move_unit(band::SCRIPT_ORDER, unit->monster_index,
                    band::point_along(position, FLEE_RADIUS, away));
                // Flight uses no random draw and skips the countdown. With the delay at 0, the
                // first pass without a threat starts a new stroll at once.
                unit->delay = 0;
                continue;
            }
        }
        // A delay of 3 sits out three passes and strolls on the fourth; a delay of 0 strolls now.
        if (--unit->delay >= 0) continue;

        const uint16_t which = vesk_random();
        world_point2d point = globals.waypoint_count > 0 ? globals.waypoints[which % globals.waypoint_count]
                                                         : globals.waypoints[0];
        const uint16_t dx = vesk_random();
        const uint16_t dy = vesk_random();
        if (globals.waypoint_radius > 0) {
            // Offsets run from minus the radius to the radius less one. With 2560 the span is
            // 5120, so a draw of 6000 leaves 880 and moves the point by -1680.
            const uint32_t span = uint32_t(globals.waypoint_radius) * 2u;
            point.x += int32_t(dx % span) - globals.waypoint_radius;
            point.y += int32_t(dy % span) - globals.waypoint_radius;
        }
        band::move_unit(identifier, unit->monster_index, point);

        const world_distance d = distance2d(&point, &position);
        const int32_t speed = get_monster_data(unit->monster_index)->base_movement_speed;
        // The wait grows with the distance and shrinks with the speed. At distance 2560 and speed
        // 20 the quotient is 4, so w is 3; a very short stroll still gives 1. Speed 0 is handled
        // apart to avoid dividing by zero.
        const int32_t w = speed == 0 ? 1 : ((d / (speed * 32)) + 2) >> 1;
        const uint16_t draw = vesk_random();
        // The delay lands between w and 2w - 1: a w of 3 gives 3, 4 or 5.
        unit->delay = int16_t(w > 0 ? w + int32_t(draw % uint32_t(w)) : w);
    }

    band::store_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals);
    return 0;
}

} // namespace vesk
