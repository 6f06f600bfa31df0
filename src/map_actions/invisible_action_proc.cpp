// invisible_action_proc.cpp: "invi": a search party patrols random route points and hunts one invisible unit by
// suspicion: searchers near its movement stop to watch or sniff, raise the alarm, attack it or bombard where it
// was, and go back to patrolling as suspicion fades. The action hands over when the unit becomes visible.
//
// Every state a searcher enters draws in a fixed order (its route point and both offsets, its pause, its
// bombardment's scatter), also where a map gives no route points: the draws are game state.

#include <cstring>

#include "foundation/errors.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/small_band_action_procs.h"
#include "world/mesh.h"

namespace vesk {

namespace {

constexpr field_tag _invisible_field_name_invisible = make_tag("invi");
constexpr field_tag _invisible_field_name_waypoints = make_tag("wayp");
constexpr field_tag _invisible_field_name_visible = make_tag("visi");

// Also the size of the stored unit array, so changing it changes the size of the record.
constexpr int32_t MAXIMUM_MONSTERS_PER_SEARCH_GROUP = 32;
constexpr int32_t MAXIMUM_WAYPOINTS_PER_SEARCH_GROUP = 16;
constexpr world_distance IN_MEDIA_DISTANCE_THRESHOLD = 4096;
constexpr world_distance NORMAL_DISTANCE_THRESHOLD = 2048;
constexpr short_fixed INITIAL_SUSPICION = 0;
// Suspicion is weighed against a draw of 0 to 255: one raise from 0 gives 21 chances in 256, and
// after thirteen raises (273) every such draw falls below it.
constexpr short_fixed SUSPICION_DELTA = 21;
constexpr short_fixed SUSPICION_DECREMENT = 10;
constexpr world_distance ATTACK_GROUND_SLOP = 1536;
constexpr world_distance SEARCH_WAYPOINT_RADIUS = 1536;

enum : int16_t {
    _unit_moving,
    // Entered after watching or sniffing. Both loops of the proc treat it just as they treat
    // _unit_moving, and once its delay runs out the searcher drops to _unit_moving.
    _unit_moving_dont_interrupt_unless_moves,
    _unit_watching_media,
    _unit_yelling,
    // Gives the same order as _unit_yelling and differs only in what follows: a bombardment
    // instead of a direct attack.
    _unit_yelling_to_attack_ground,
    _unit_sniffing,
    _unit_attacking,
    _unit_attacking_ground,
    NUMBER_OF_UNIT_STATES
};
// Indexed by the state value, so the order must follow the enum above.
constexpr const char *unit_state_names[NUMBER_OF_UNIT_STATES] = {"moving", "moving (don't interrupt)", "watching media",
    "yelling", "yelling and attacking ground", "sniffing", "attacking", "attacking ground"};

struct unit_data {
    int16_t monster_index;
    int16_t monster_identifier;
    int16_t state;
    // Countdown in calls of the proc. Each call takes one off and the searcher acts once it falls
    // below 0, so a delay of 1 acts on the second countdown.
    int8_t delay;
    // Bombardments still owed: it grows by one for each call in which the invisible unit moves
    // while this searcher is bombarding.
    int8_t count;
    short_fixed suspicion;
};

// Stored whole as "#glo"; changing it drops the records of running searches, which are then set up again.
struct globals {
    int16_t invisible_monster_index;
    int16_t invisible_monster_identifier;
    // Zero in a new record, so on the first call a unit standing anywhere but the origin counts as
    // having moved.
    world_point2d last_invisible_monster_location;
    boolean invisible_monster_moved;
    world_distance in_media_distance_threshold;
    world_distance normal_distance_threshold;
    int16_t action_index;
    short_fixed initial_suspicion;
    short_fixed suspicion_delta;
    short_fixed suspicion_decrement;
    world_distance attack_ground_slop;
    int16_t unit_count;
    unit_data units[MAXIMUM_MONSTERS_PER_SEARCH_GROUP];
    int16_t waypoint_count;
    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_SEARCH_GROUP];
    world_distance waypoint_radius;
};
static_assert(sizeof(unit_data) == 10);
// The units take 32 * 10 = 320 bytes and the route points 16 * 8 = 128; the remaining 44 hold the
// other fields and their padding.
static_assert(sizeof(globals) == 492);

// Checks what the proc later uses as a loop bound, an array index or a switch value. Monster
// indexes are not checked here; the proc tests those with unit_still_there before it uses them.
bool search_globals_sound(const globals *record)
{
    if (record->unit_count < 0 || record->unit_count > MAXIMUM_MONSTERS_PER_SEARCH_GROUP) return false;
    if (record->waypoint_count < 0 || record->waypoint_count > MAXIMUM_WAYPOINTS_PER_SEARCH_GROUP) return false;
    for (int16_t k = 0; k < record->unit_count; ++k) {
        if (record->units[k].state < 0 || record->units[k].state >= NUMBER_OF_UNIT_STATES) return false;
    }
    return true;
}

// Builds the record from the action's fields. It needs one live invisible unit, while finding no
// searchers is not a failure here: the proc then ends the action on its empty unit list. A false
// return can come after the searchers' delays were drawn, so those draws are spent either way.
bool create_search_globals(int16_t action_index, globals *record)
{
    *record = {};
    record->in_media_distance_threshold = IN_MEDIA_DISTANCE_THRESHOLD;
    record->normal_distance_threshold = NORMAL_DISTANCE_THRESHOLD;
    record->initial_suspicion = INITIAL_SUSPICION;
    record->suspicion_delta = SUSPICION_DELTA;
    record->suspicion_decrement = SUSPICION_DECREMENT;
    record->attack_ground_slop = ATTACK_GROUND_SLOP;
    record->action_index = action_index;

    int16_t invisible = NONE;
    if (band::live_units(action_index, _invisible_field_name_invisible, 1, &invisible) != 1) {
        map_action_error(action_index, "unable to get the invisible unit! (or more than 1)");
        map_action_error(action_index, "couldn't create globals");
        return false;
    }
    record->invisible_monster_index = invisible;
    record->invisible_monster_identifier = get_monster_data(invisible)->identifier;

    int16_t searchers[MAXIMUM_MONSTERS_PER_SEARCH_GROUP];
    const int32_t count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_MONSTERS_PER_SEARCH_GROUP,
        searchers);
    for (int32_t k = 0; k < count; ++k) {
        unit_data *unit = &record->units[k];
        unit->monster_index = searchers[k];
        unit->monster_identifier = get_monster_data(searchers[k])->identifier;
        unit->state = _unit_moving;
        // Staggers the first patrol orders over twelve calls: no move is ordered here, so a
        // searcher with delay 0 sets off in the first call and one with 11 in the twelfth.
        unit->delay = int8_t(vesk_random() % 12);
        unit->suspicion = record->initial_suspicion;
    }
    record->unit_count = int16_t(count);
    map_action_debug(action_index, "#%d pursuing monsters active", int(count));

    map_action_parameter parameter;
    // If the field is not found, the count and the radius both stay 0 and searchers hold their
    // positions. If it is found without points, the radius is still set, so they roam up to 1536
    // per axis around where they stand.
    if (get_map_action_parameter(&parameter, action_index, _return_empty_arrays_flag, _invisible_field_name_waypoints,
            _parameter_world_point2d)) {
        // Must come before the copy, because the record has room for only sixteen points.
        if (parameter.count > MAXIMUM_WAYPOINTS_PER_SEARCH_GROUP) {
            map_action_error(action_index, "too many waypoints in search group!");
            map_action_error(action_index, "couldn't create globals");
            return false;
        }
        const void *points = extract_parameter_array_address(&parameter);
        const int16_t points_count = points ? parameter.count : int16_t(0);
        if (points_count > 0) memcpy(record->waypoints, points, sizeof(world_point2d) * size_t(points_count));
        record->waypoint_count = points_count;
        record->waypoint_radius = SEARCH_WAYPOINT_RADIUS;
    }
    return true;
}

// A draw modulo the span minus the offset; a span of 0 or less still draws and gives 0.
int32_t scatter(int32_t span, int32_t offset)
{
    const uint16_t draw = vesk_random();
    // With span 3072 and offset 1536 the result runs from -1536 to 1535.
    return span > 0 ? int32_t(draw % uint32_t(span)) - offset : 0;
}

// Enters a state: gives the unit its order and sets the delay after which the proc looks at it
// again. The target is the place to walk to, face or bombard; null means a random route point when
// moving and the searcher's own position otherwise. Yelling and attacking ignore it. The unit
// index refers to the record's current list, so the unit must already be in that slot.
void set_unit_state(int16_t action_index, globals *record, int16_t unit_index, int16_t state,
    const world_point2d *target)
{
    unit_data *unit = &record->units[unit_index];
    const int16_t identifier = get_map_action_identifier(action_index);
    const world_point2d position = band::unit_position(unit->monster_index);
    unit->state = state;
    switch (state) {
    case _unit_moving:
    case _unit_moving_dont_interrupt_unless_moves: {
        world_point2d point;
        if (target) {
            point = *target;
            // A given target is approached exactly, without draws, and the unit ends up facing the
            // way it travelled.
            band::move_unit(identifier, unit->monster_index, point, band::FINAL_FACING,
                angle(arctangent(point.x - position.x, point.y - position.y)));
        } else {
            // Without route points the draw is still made and the searcher patrols where it stands.
            const uint16_t which = vesk_random();
            point = record->waypoint_count > 0 ? record->waypoints[which % record->waypoint_count] : position;
            const world_distance r = record->waypoint_radius;
            // The two offsets are separate statements so that x is always drawn before y.
            point.x += scatter(int32_t(uint32_t(r) * 2u), r);
            point.y += scatter(int32_t(uint32_t(r) * 2u), r);
            band::move_unit(identifier, unit->monster_index, point);
        }
        const int32_t speed = get_monster_data(unit->monster_index)->base_movement_speed;
        // Estimates the travel time in calls, so that the next step comes about on arrival:
        // distance 3200 at speed 50 gives 3200 / 1600 + 2 = 4. A speed of 0 would divide by zero
        // and gets the bare 2.
        unit->delay = int8_t(speed ? distance2d(&point, &position) / (speed * 32) + 2 : 2);
        break;
    }
    case _unit_watching_media:
    case _unit_sniffing: {
        const world_point2d toward = target ? *target : position;
        // A move order to the unit's own position stops it there and turns it towards the target.
        band::move_unit(identifier, unit->monster_index, position, band::FINAL_FACING,
            angle(arctangent(toward.x - position.x, toward.y - position.y)));
        // Gives 2 to 5.
        unit->delay = int8_t((vesk_random() & 3) + 2);
        break;
    }
    case _unit_yelling:
    case _unit_yelling_to_attack_ground:
        band::general_order(identifier, _command_general_special_ability, 1, &unit->monster_index);
        unit->delay = 1;
        break;
    case _unit_attacking: {
        const command_target_data command = {0};
        // Sets no delay, since the proc never reads the delay of an attacking searcher.
        handle_target_command(identifier, &command, 1, &unit->monster_index, 1, &record->invisible_monster_index);
        break;
    }
    case _unit_attacking_ground: {
        world_point2d point = target ? *target : position;
        const world_distance slop = record->attack_ground_slop;
        // A slop of 1536 shifts each axis by -768 to 767, with x drawn first.
        point.x += scatter(slop, slop / 2);
        point.y += scatter(slop, slop / 2);
        world_distance height = get_mesh_height(&point, 0);
        const mesh_cell *cell = get_mesh_cell(point.x >> 9, point.y >> 9);
        // Over a cell that holds media the aim is lifted to the surface if the ground lies below
        // it. The shift by 9 makes cells 512 units wide.
        if (cell && (cell->flags & _mesh_cell_triangles_are_media_flags) && height < cell->media_height)
            height = cell->media_height;
        command_attack_location_data command = {};
        command.flags = int16_t(1 << _command_attack_location_from_map_action_bit);
        command.point = {point.x, point.y, height};
        handle_attack_location_command(identifier, &command, 1, &unit->monster_index);
        // Only a bombardment with none owed draws its delay, 0 to 5; with more owed the delay is a
        // fixed 4 and no draw is made.
        unit->delay = unit->count == 0 ? int8_t(vesk_random() % 6) : int8_t(4);
        break;
    }
    default: vhalt("what is state %d?", int(state)); return;
    }
    map_action_debug(action_index, "unit %d set to state %s", int(unit_index), unit_state_names[state]);
}

void raise_suspicion(const globals *record, unit_data *unit)
{
    // Added in 32 bits and then capped, so that a high suspicion cannot wrap to a negative one.
    const int32_t raised = unit->suspicion + record->suspicion_delta;
    unit->suspicion = short_fixed(raised > INT16_MAX ? INT16_MAX : raised);
}

} // namespace

// Runs one step of the search in two passes. The first drops lost searchers and lets patrolling
// ones notice the invisible unit's movement; the second counts down each delay and picks the next
// state. The order matters: a searcher that notices something in the first pass is already counted
// down in the second, in the same call.
uint32_t invisible_action_proc(int16_t action_index)
{
    globals record;
    if (!band::load_record(action_index, BAND_GLOBALS_FIELD_NAME, &record) || !search_globals_sound(&record)) {
        // A failed set-up returns with nothing stored, so a later call starts the set-up afresh.
        if (!create_search_globals(action_index, &record)) return 0;
    }
    vassert(action_index == record.action_index, "action_index==globals.action_index");

    const bool invisible_exists = band::unit_still_there(record.invisible_monster_index,
        record.invisible_monster_identifier);
    world_point2d invisible_position = {0, 0};
    if (invisible_exists) {
        const object_data *body = band::unit_object(record.invisible_monster_index);
        const bool in_media = body
            && (body->flags
                & (_object_on_media_flag | _object_partially_under_media_flag | _object_wholly_under_media_flag));
        invisible_position = band::unit_position(record.invisible_monster_index);
        record.invisible_monster_moved = int16_t(invisible_position.x - record.last_invisible_monster_location.x) != 0
            || int16_t(invisible_position.y - record.last_invisible_monster_location.y) != 0;
        const world_distance threshold = in_media ? record.in_media_distance_threshold
                                                  : record.normal_distance_threshold;
        int16_t kept = 0;
        for (int16_t k = 0; k < record.unit_count; ++k) {
            // Copied by value because the list is compacted in place: with A, B and C where B is
            // lost, C moves into slot 1 and the count becomes 2. The slot is filled before
            // set_unit_state is called, which works on the slot and not on this copy.
            const unit_data unit = record.units[k];
            if (!band::unit_still_there(unit.monster_index, unit.monster_identifier)) {
                band::activate_list(action_index, BAND_CASUALTY_FIELD_NAME);
                continue;
            }
            record.units[kept] = unit;
            const int16_t index = kept++;
            // Only patrolling searchers can notice, and only movement: a unit that stands still is
            // passed over even at close range.
            if (!record.invisible_monster_moved
                || (unit.state != _unit_moving && unit.state != _unit_moving_dont_interrupt_unless_moves))
                continue;
            const world_point2d position = band::unit_position(unit.monster_index);
            if (distance2d(&position, &invisible_position) >= threshold) continue;
            const object_data *searcher = band::unit_object(unit.monster_index);
            const angle yaw = searcher ? searcher->location.yaw : angle(0);
            // The dot product of the searcher's facing and the offset to the unit. At yaw 0 an
            // offset of (100, 500) is in front and (-100, 500) is behind; exactly sideways gives 0
            // and does not count as in front.
            const bool in_front = int64_t(invisible_position.x - position.x) * table_cosine(yaw)
                    + int64_t(invisible_position.y - position.y) * table_sine(yaw)
                > 0;
            // A unit in front is always noticed, one behind with a chance of suspicion in 256. The
            // draw is made only for the second case, so swapping the operands would change the
            // sequence of draws.
            if (in_front || int32_t(vesk_random() & 255) < unit.suspicion)
                set_unit_state(action_index, &record, index, in_media ? _unit_watching_media : _unit_sniffing,
                    &invisible_position);
        }
        record.unit_count = kept;
        record.last_invisible_monster_location = invisible_position;
    }
    if (record.unit_count == 0 || !invisible_exists) return _map_action_proc_deactivate_flag;
    if (!(get_monster_data(record.invisible_monster_index)->extra_flags & _monster_is_invisible_extra_flag)) {
        band::activate_list(action_index, _invisible_field_name_visible);
        return _map_action_proc_deactivate_flag;
    }

    for (int16_t k = 0; k < record.unit_count; ++k) {
        unit_data *unit = &record.units[k];
        unit->delay = int8_t(unit->delay - 1);
        const bool waiting = unit->delay >= 0;
        switch (unit->state) {
        case _unit_watching_media:
            // Watching starts with a delay of 2 to 5. A searcher that drew 2 is already at 1 here
            // in the same call, and as the unit has just moved it yells at once; longer draws give
            // the unit a few calls to stand still.
            if (unit->delay > 1) break;
            if (record.invisible_monster_moved) {
                set_unit_state(action_index, &record, k, _unit_yelling, nullptr);
            } else if (!waiting) {
                raise_suspicion(&record, unit);
                const int32_t r = vesk_random() & 255;
                // A first raise from 0 to 21 yells on draws 0 to 20 and goes back to patrolling on
                // the rest.
                set_unit_state(action_index, &record, k,
                    r >= unit->suspicion ? _unit_moving_dont_interrupt_unless_moves : _unit_yelling, nullptr);
            }
            break;
        case _unit_yelling:
            if (!waiting) set_unit_state(action_index, &record, k, _unit_attacking, nullptr);
            break;
        case _unit_yelling_to_attack_ground:
            // Aims at where the unit is when the yell ends, not where it was first noticed.
            if (!waiting) set_unit_state(action_index, &record, k, _unit_attacking_ground, &invisible_position);
            break;
        case _unit_sniffing:
            if (!waiting) {
                raise_suspicion(&record, unit);
                const int32_t r = vesk_random() & 255;
                // One draw picks among three outcomes. With suspicion 84, draws from 84 up resume
                // the patrol, draws below 42 yell and then bombard, and 42 to 83 walk to where the
                // unit is now.
                if (r >= unit->suspicion) {
                    set_unit_state(action_index, &record, k, _unit_moving_dont_interrupt_unless_moves, nullptr);
                } else if (r < unit->suspicion / 2) {
                    set_unit_state(action_index, &record, k, _unit_yelling_to_attack_ground, nullptr);
                } else {
                    set_unit_state(action_index, &record, k, _unit_moving_dont_interrupt_unless_moves,
                        &invisible_position);
                }
            }
            break;
        // No case leads out of this state: the searcher keeps its attack order until the action
        // ends.
        case _unit_attacking: break;
        case _unit_attacking_ground:
            // Movement prolongs the bombardment. If four calls with movement pass before the delay
            // ends, the count is 4, and if the unit then stands still four more rounds follow,
            // with counts 3, 2, 1 and 0, before the patrol resumes.
            if (record.invisible_monster_moved) unit->count = int8_t(unit->count + 1);
            if (waiting) break;
            unit->count = int8_t(unit->count - 1);
            if (unit->count >= 0) {
                set_unit_state(action_index, &record, k, _unit_attacking_ground, &invisible_position);
            } else {
                unit->count = 0;
                set_unit_state(action_index, &record, k, _unit_moving, nullptr);
            }
            break;
        case _unit_moving:
        case _unit_moving_dont_interrupt_unless_moves:
            if (!waiting) {
                set_unit_state(action_index, &record, k, _unit_moving, nullptr);
                // Suspicion fades once for each finished patrol leg, not once per call: 21 becomes
                // 11, then 1, then 0.
                const int32_t lowered = unit->suspicion - record.suspicion_decrement;
                unit->suspicion = short_fixed(lowered < 0 ? 0 : lowered);
            }
            break;
        default: vhalt("what is state: %d?", int(unit->state)); break;
        }
    }

    // Reached only while the search goes on; the returns above leave the stored record as it was.
    band::store_record(action_index, BAND_GLOBALS_FIELD_NAME, &record);
    return 0;
}

} // namespace vesk
