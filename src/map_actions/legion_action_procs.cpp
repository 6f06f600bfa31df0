// legion_action_procs.cpp: legions ("legi"), battle lines of up to six formation groups that hold a segment or a
// circle, face the most dangerous enemy, fall back along the line and charge; and melee bands ("mele") marching on
// the nearest enemy supergroup.
//
// Both keep a record of their own as a character parameter "#glo". It is map data like any other parameter, so a
// record read back is checked before use and rebuilt when it fails; it holds no pointers: a legion group's units
// are an offset into the list each run gathers afresh. Neither procedure draws a random number.

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "map_actions/attack_ai.h"
#include "map_actions/band_action_procs.h"
#include "map_actions/map_actions_private.h"
#include "units/alliances.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/angles.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Each procedure runs one step of a map action per call: it loads or rebuilds its stored record,
// gathers its units, weighs the hostile supergroups, gives orders and stores the record again. For
// a legion, set_up_legion reads the parameters, gather_legion_units fills the unit list,
// scan_supergroups picks the enemies, choose_legion_target picks a spot, and order_legion_groups
// turns that spot into attack or movement commands. The order matters, as each step uses what the
// one before left in the record or in the per-run variables. A legion can also rouse others
// through call_legion_as_ally, which sets a flag in their stored records for their next run.
// Returning the deactivate flag asks for the action to end; returning 0 does not.
constexpr action_tag LEGION_TAG = make_tag("legi");
constexpr field_tag _field_globals = make_tag("#glo");
constexpr field_tag _field_subjects = make_tag("subj");
constexpr field_tag _field_line = make_tag("line");
constexpr field_tag _field_circular = make_tag("circ");
constexpr field_tag _field_center = make_tag("cent");
constexpr field_tag _field_facing = make_tag("faci");
constexpr field_tag _field_count = make_tag("coun");
constexpr field_tag _field_visibility_radius = make_tag("vira");
constexpr field_tag _field_attack_radii = make_tag("atra");
constexpr field_tag _field_power_ratio = make_tag("pora");
constexpr field_tag _field_vitality_delta = make_tag("vide");
constexpr field_tag _field_power_over_distance = make_tag("podt");
constexpr field_tag _field_group_centers = make_tag("grce");
constexpr field_tag _field_group_facings = make_tag("grfa");
constexpr field_tag _field_group_formations = make_tag("grfo");
constexpr field_tag _field_group_dependencies = make_tag("grgd");
constexpr field_tag _field_group_units = make_tag("grun");
constexpr field_tag _field_allies = make_tag("alli");
constexpr field_tag _field_fallbacks = make_tag("fall");
constexpr field_tag _field_activate_on_attack = make_tag("acat");
constexpr field_tag _field_deactivate_on_attack = make_tag("deat");
constexpr field_tag _field_activate_on_move = make_tag("acmo");
constexpr field_tag _field_deactivate_on_move = make_tag("demo");
constexpr field_tag _field_targets = make_tag("obje");
constexpr field_tag _field_formation = make_tag("form");
constexpr field_tag _field_dither = make_tag("dith");

constexpr int32_t MAXIMUM_GROUPS_PER_LEGION = 6;
constexpr int32_t MAXIMUM_MONSTERS_PER_LEGION = 60;
constexpr world_distance DEFAULT_VISIBILITY_RADIUS = 25600;
// The inner radius starts an attack and the larger outer one keeps it going. With the defaults, an
// enemy at 12000 does not set off a moving legion, but an attacking legion still counts it as in
// range, so the state doesn't flip back and forth at one boundary.
constexpr world_distance DEFAULT_INNER_ATTACK_RADIUS = 10240;
constexpr world_distance DEFAULT_OUTER_ATTACK_RADIUS = 14336;
constexpr world_distance DEFAULT_POWER_OVER_DISTANCE_THRESHHOLD = 2048;
constexpr fixed DEFAULT_ATTACK_POWER_RATIO = 2 * FIXED_ONE;
constexpr fixed DEFAULT_VITALITY_DELTA = FIXED_ONE;
// The same two-radius scheme for a group that guards another: an enemy edge within 4096 of its
// post starts an attack, and the attack lasts until nothing hostile is within 6144.
constexpr world_distance ATTACK_GROUP_STATE_RADIUS = 6144;
constexpr world_distance MOVE_GROUP_STATE_RADIUS = 4096;
constexpr int32_t MINIMUM_DESIRED_ANGULAR_DIFFERENCE = 5461;
constexpr world_distance MINIMUM_DESIRED_DISTANCE = 1024;

// These bits are saved in the record, so renumbering them would change the meaning of records
// already stored. The circular bit is set once in set_up_legion, the ally bit arrives from another
// legion between runs, and the retreat, range and damage bits are worked out again as a run
// proceeds.
enum : uint32_t {
    _legion_initialized_flag = 1,
    _legion_unable_to_retreat_flag = 2,
    _legion_in_range_flag = 4,
    _legion_took_damage_flag = 16,
    _legion_called_as_ally_flag = 32,
    _legion_is_circular_flag = 64,
};
// Moving has to stay zero: set_up_legion clears the record with memset and never sets the state,
// so a new legion and its groups start out moving.
enum : int16_t { _state_moving, _state_attacking };

// Part of the stored record, with fields of two kinds. The unit count and offset are rewritten by
// gather_legion_units on each run, while the desired point, desired facing and state are the
// group's last orders and must survive to the next run to be compared with the new ones.
struct group_data {
    // Offset from the legion's center in a frame where x points along the legion's facing;
    // order_legion_groups turns it to the facing of the moment.
    world_point2d relative_centerpoint;
    angle relative_facing;
    int16_t pad0;
    int32_t formation_index;
    int32_t guard_dependency_group_index;
    int16_t unit_container_action_index;
    int16_t monster_count;
    int16_t monster_offset; // into the run's unit list
    int16_t pad1;
    // Refreshed only when the group's container yields unit identifiers, so it may be out of date
    // for an empty group. Readers check monster_count first.
    world_point2d actual_centerpoint;
    uint16_t flags;
    int16_t state;
    world_point2d desired_centerpoint;
    angle desired_facing;
    int16_t pad2;
};
// The pad fields spell out the alignment gaps, so the layout that goes into map data has no hidden
// bytes.
static_assert(sizeof(group_data) == 52);

// Stored whole as "#glo": a layout change makes every stored record fail its size check and be rebuilt.
struct legion_action_proc_globals {
    uint32_t flags;
    world_distance visibility_radius, inner_attack_radius, outer_attack_radius;
    fixed attack_power_ratio, vitality_delta;
    int16_t action_index;
    int16_t state;
    // A baseline rather than the current sum: it drops only when a loss is large enough to count
    // as damage.
    int32_t combined_friendly_vitality;
    int32_t combined_friendly_power;
    angle desired_facing;
    int16_t circle_radius;
    world_distance power_over_distance_threshhold;
    // Where the legion is meant to stand, not where its units are. Enemy distances and the focus
    // of attacks are measured from here.
    world_point2d desired_centerpoint;
    world_point2d line[2];
    int32_t group_count;
    group_data groups[MAXIMUM_GROUPS_PER_LEGION];
};
// 72 bytes of header plus 6 groups of 52 make 384. Raising the group limit changes this size too.
static_assert(sizeof(legion_action_proc_globals) == 384);

// Working data for a single run, never stored. The supergroup pointers lead into the current
// spatial list and mean nothing once the run is over.
struct legion_action_proc_variables {
    int16_t team_index;
    int16_t monster_count;
    int16_t monster_indexes[MAXIMUM_MONSTERS_PER_LEGION];
    angle facing;
    world_point2d centerpoint;
    const spatial_supergroup *closest_supergroup;
    const spatial_supergroup *dangerous_supergroup;
};

// The range check comes before the lookup, so an index read from map data can't reach the table
// out of bounds. A slot with identifier zero counts as empty.
bool slot_is_live(int32_t action_index)
{
    return action_index >= 0 && action_index < get_map_action_count()
        && try_and_get_datum(&map_actions, action_index) != nullptr
        && static_cast<const map_action *>(try_and_get_datum(&map_actions, action_index))->identifier != 0;
}

// A stored record is used only when every count, state and index in it is one the procedure could have written.
bool load_legion_globals(int16_t action_index, legion_action_proc_globals *globals)
{
    if (!get_map_action_structure(action_index, _field_globals, int32_t(sizeof(*globals)), globals)) return false;
    if (globals->group_count < 0 || globals->group_count > MAXIMUM_GROUPS_PER_LEGION) return false;
    if (globals->state != _state_moving && globals->state != _state_attacking) return false;
    if (!slot_is_live(globals->action_index)) return false;
    for (int32_t k = 0; k < globals->group_count; ++k) {
        const group_data &group = globals->groups[k];
        if (group.unit_container_action_index != NONE && !slot_is_live(group.unit_container_action_index)) return false;
        if (group.state != _state_moving && group.state != _state_attacking) return false;
    }
    return true;
}

// The size is narrowed to 16 bits on the way, so a record has to stay below 32768 bytes.
void store_globals(int16_t action_index, const void *globals, size_t size)
{
    set_unique_map_action_parameter(action_index, _field_globals, _parameter_character, int16_t(size), globals);
}

angle direction(const world_point2d &from, const world_point2d &to)
{
    return angle(arctangent(to.x - from.x, to.y - from.y));
}

bool read_distance(int16_t action_index, field_tag field_name, world_distance *value, int32_t index = 0)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_world_distance, value, index);
}

// A team is never hostile to itself, whatever the alliance table says.
bool hostile_to(int16_t team_index, int16_t other_team_index)
{
    return other_team_index != team_index && !teams_are_allied(team_index, other_team_index);
}

// The products are 64-bit because 32 bits are too few at map scale: a gap of 60000 squares to
// 3600000000, past the signed 32-bit limit of 2147483647.
int64_t squared_distance(const world_point2d &a, const world_point2d &b)
{
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Negative input gives the root of 0, and input too large for 32 bits is capped instead of losing
// its high bits.
uint32_t clamped_isqrt(int64_t value)
{
    return isqrt(uint32_t(std::clamp<int64_t>(value, 0, UINT32_MAX)));
}

// Returns false when the record could not be built (nothing is stored then).
bool set_up_legion(int16_t action_index, legion_action_proc_globals *globals)
{
    // Clears the padding along with the fields, so what is stored later is fully defined, and
    // leaves the initialized flag off so that the first run takes its starting paths.
    memset(globals, 0, sizeof(*globals));
    globals->action_index = action_index;
    // Each default goes in before its read and the read's result is ignored, so this relies on a
    // failed read leaving the value as it was.
    globals->visibility_radius = DEFAULT_VISIBILITY_RADIUS;
    read_distance(action_index, _field_visibility_radius, &globals->visibility_radius);
    globals->inner_attack_radius = DEFAULT_INNER_ATTACK_RADIUS;
    globals->outer_attack_radius = DEFAULT_OUTER_ATTACK_RADIUS;
    read_distance(action_index, _field_attack_radii, &globals->inner_attack_radius, 0);
    read_distance(action_index, _field_attack_radii, &globals->outer_attack_radius, 1);
    globals->attack_power_ratio = DEFAULT_ATTACK_POWER_RATIO;
    get_indexed_long_integer_parameter(action_index, _field_power_ratio, _parameter_fixed, &globals->attack_power_ratio,
        0);
    globals->vitality_delta = DEFAULT_VITALITY_DELTA;
    get_indexed_long_integer_parameter(action_index, _field_vitality_delta, _parameter_fixed, &globals->vitality_delta,
        0);
    globals->power_over_distance_threshhold = DEFAULT_POWER_OVER_DISTANCE_THRESHHOLD;
    read_distance(action_index, _field_power_over_distance, &globals->power_over_distance_threshhold);

    map_action_parameter line;
    // The line must have exactly two points. The first is the rear, where the legion falls back
    // to, and the second is the front, where it stands when no enemy is in view.
    if (!get_map_action_parameter(&line, action_index, 0, _field_line, _parameter_world_point2d) || line.count != 2
        || !get_indexed_world_point2d_parameter(action_index, _field_line, &globals->line[0], 0)
        || !get_indexed_world_point2d_parameter(action_index, _field_line, &globals->line[1], 1)) {
        map_action_error(action_index, "missing or incomplete line parameter");
        map_action_error(action_index, "couldn't create globals");
        return false;
    }
    if (map_action_has_flag(action_index, _field_circular)) {
        globals->flags |= _legion_is_circular_flag;
        // For a circle the first point is the center and the distance to the second is the radius.
        // The second point is still the resting place when there is no enemy.
        globals->circle_radius = int16_t(distance2d(&globals->line[0], &globals->line[1]));
    }
    int32_t count;
    if (!get_indexed_long_integer_parameter(action_index, _field_count, _parameter_integer, &count, 0)) {
        map_action_error(action_index, "missing group count");
        map_action_error(action_index, "couldn't create globals");
        return false;
    }
    if (count < 0 || count > MAXIMUM_GROUPS_PER_LEGION) {
        map_action_error(action_index, "invalid group count");
        map_action_error(action_index, "couldn't create globals");
        return false;
    }
    globals->group_count = count;
    // Zero could be a real action index, so unused slots need NONE. If the loop below stops early,
    // the remaining groups keep it and gather_legion_units gives them no units.
    for (int32_t k = 0; k < MAXIMUM_GROUPS_PER_LEGION; ++k) globals->groups[k].unit_container_action_index = NONE;

    int16_t legion_facing = 0;
    const bool has_facing = get_indexed_short_integer_parameter(action_index, _field_facing, _parameter_angle,
        &legion_facing, 0);
    // Without a facing for the whole legion, the first group's facing stands in. It is the angle
    // by which the group offsets are turned back below.
    if (!has_facing)
        get_indexed_short_integer_parameter(action_index, _field_group_facings, _parameter_angle, &legion_facing, 0);
    world_point2d center;
    bool has_center = get_indexed_world_point2d_parameter(action_index, _field_center, &center, 0);
    const int32_t cosine = table_cosine(angle(legion_facing)), sine = table_sine(angle(legion_facing));
    for (int32_t k = 0; k < count; ++k) {
        group_data &group = globals->groups[k];
        const char *failing = nullptr;
        bool stops = false;
        int16_t group_facing = legion_facing;
        get_indexed_short_integer_parameter(action_index, _field_group_facings, _parameter_angle, &group_facing, k);
        group.relative_facing = has_facing ? angle(legion_facing - group_facing) : angle(0);
        group.formation_index = 1;
        get_indexed_long_integer_parameter(action_index, _field_group_formations, _parameter_integer,
            &group.formation_index, k);
        world_point2d point;
        if (get_indexed_world_point2d_parameter(action_index, _field_group_centers, &point, k)) {
            // With no explicit center, the first group's center serves, which puts that group at
            // offset zero.
            if (!has_center) {
                get_indexed_world_point2d_parameter(action_index, _field_group_centers, &center, 0);
                has_center = true;
            }
            const int32_t dx = point.x - center.x, dy = point.y - center.y;
            // Turns the map offset back by the legion's facing. If the legion faces along +y
            // (cosine 0, sine 1), a group 1024 further along y gets the offset (1024, 0), that is,
            // straight ahead. order_legion_groups applies the opposite turn, so the two formulas
            // must change together.
            group.relative_centerpoint = {(cosine * dx + sine * dy) >> TRIG_SHIFT,
                (cosine * dy - sine * dx) >> TRIG_SHIFT};
        } else if (count != 1) {
            failing = "centerpoint";
            stops = true;
        }
        if (!stops) {
            int32_t dependency = NONE;
            get_indexed_long_integer_parameter(action_index, _field_group_dependencies, _parameter_integer, &dependency,
                k);
            // A bad index is reported but doesn't stop the set-up. Under older gameplay versions
            // it stays in the record, and the range test in order_legion_groups then treats the
            // group as guarding nobody.
            if (dependency != NONE && (dependency < 0 || dependency >= count)) {
                failing = "guard dependency index";
                if (gameplay_version_above(GAMEPLAY_VERSION_172_BETA)) dependency = NONE;
            }
            group.guard_dependency_group_index = dependency;
            int16_t container;
            group.unit_container_action_index = get_indexed_short_integer_parameter(action_index, _field_group_units,
                                                    _parameter_action_identifier, &container, k)
                ? action_identifier_to_action_index(container)
                : int16_t(NONE);
            if (group.unit_container_action_index == NONE) {
                failing = "unit container";
                stops = true;
            }
        }
        if (failing) {
            map_action_error(action_index, "group #%d/#%d has missing or invalid %s", int(k), int(count), failing);
        }
        // Groups after the failing one are left unset, yet the function still returns true: the
        // legion runs with the groups set up before it.
        if (stops) break;
    }
    map_action_debug(action_index, "initialized");
    return true;
}

// Packs the units of the groups end to end into one list and sums their vitality and power. A
// group owns the stretch from monster_offset for monster_count entries, valid for this run only.
// The groups share the limit of 60, so if the first takes 50, the second is offered room for 10
// and a third may get none.
void gather_legion_units(legion_action_proc_globals *globals, legion_action_proc_variables *variables,
    int32_t *vitality, int32_t *power)
{
    *vitality = 0;
    *power = 0;
    variables->monster_count = 0;
    for (int32_t k = 0; k < globals->group_count; ++k) {
        group_data &group = globals->groups[k];
        group.monster_offset = variables->monster_count;
        group.monster_count = 0;
        const int32_t room = MAXIMUM_MONSTERS_PER_LEGION - variables->monster_count;
        if (group.unit_container_action_index == NONE || room <= 0) continue;
        int16_t identifiers[MAXIMUM_MONSTERS_PER_LEGION];
        const int32_t identifier_count = get_combined_map_action_parameter(group.unit_container_action_index,
            _field_subjects, _parameter_monster_identifier, identifiers, room);
        if (identifier_count <= 0) continue;
        int16_t *units = variables->monster_indexes + variables->monster_count;
        int32_t n = monster_identifiers_to_monster_indexes(identifiers, units, identifier_count);
        // Must come before the count is stored and the next offset is taken, so that the following
        // group starts right after the units that remain. Units dropped here also leave the
        // vitality sum, and the caller sees that as damage.
        n = remove_incapacitated_monster_indexes(units, n);
        group.monster_count = int16_t(n);
        get_centerpoint_of_monster_indexes(int16_t(n), units, &group.actual_centerpoint);
        for (int32_t u = 0; u < n; ++u) {
            const monster_data *monster = try_and_get_monster_data(units[u]);
            if (!monster) continue;
            const object_data *object = try_and_get_object_data(monster->object_index);
            if (object) *vitality += object->vitality;
            const monster_definition *definition = get_monster_definition(monster->type);
            if (definition) *power += definition->combined_power;
        }
        variables->monster_count = int16_t(variables->monster_count + n);
    }
}

// Finds two enemies in one pass: the one whose range reaches nearest to the desired center, which
// decides where to stand, and the one whose edge is nearest, which decides whether to fight. The
// first supergroup to pass the filters becomes both, so the two pointers are either both set or
// both null. With none found, closest_value is not written.
void scan_supergroups(const legion_action_proc_globals &globals, legion_action_proc_variables *variables,
    world_distance *closest_value)
{
    variables->closest_supergroup = nullptr;
    variables->dangerous_supergroup = nullptr;
    world_distance dangerous_value = 0;
    for (const spatial_supergroup *s = first_spatial_supergroup; s; s = s->next) {
        // Skipping supergroups without power also keeps the power ratio in legion_action_proc from
        // dividing by zero.
        if (!hostile_to(variables->team_index, s->team_index) || s->power == 0) continue;
        world_distance d = distance2d(&s->center, &globals.desired_centerpoint);
        const int64_t approach = int64_t(s->center.x - globals.desired_centerpoint.x) * s->velocity.i
            + int64_t(s->center.y - globals.desired_centerpoint.y) * s->velocity.j;
        if (approach < 0) d *= 2;
        if (d >= globals.visibility_radius) continue;
        // Compares the distance left after the enemy's range, so a far enemy with long reach can
        // outrank a near one: 9000 away with range 8000 leaves 1000, while 4000 away with range
        // 1000 leaves 3000.
        if (!variables->dangerous_supergroup || d - s->range < dangerous_value) {
            variables->dangerous_supergroup = s;
            dangerous_value = d - s->range;
        }
        const world_distance value = d - s->radius;
        // A stronger supergroup may replace a nearer one if it is less than the threshold further
        // off. With 2048, a stronger one at 6500 replaces one at 5000, since the gap is 1500.
        // closest_value then rises to 6500, and later candidates are measured against that.
        if (!variables->closest_supergroup || value < *closest_value
            || (s->power > variables->closest_supergroup->power
                && value - *closest_value < globals.power_over_distance_threshhold)) {
            variables->closest_supergroup = s;
            *closest_value = value;
        }
    }
}

// Picks the spot and facing for this run. With no danger that is the front end, looking along the
// line. A circular legion takes the point of its circle towards the closest enemy. Otherwise it
// takes the point of the segment nearest to the danger if that is out of the enemy's range, or
// else falls back towards the rear just far enough to leave it.
void choose_legion_target(legion_action_proc_globals *globals, const legion_action_proc_variables &variables,
    world_point2d *target, angle *facing)
{
    const world_point2d &rear = globals->line[0], &front = globals->line[1];
    bool unable_to_retreat = false;
    const spatial_supergroup *danger = variables.dangerous_supergroup;
    if (!danger) {
        *target = front;
        *facing = direction(rear, front);
    } else if (globals->flags & _legion_is_circular_flag) {
        const spatial_supergroup *closest = variables.closest_supergroup ? variables.closest_supergroup : danger;
        *facing = direction(rear, closest->center);
        *target = {rear.x + ((globals->circle_radius * table_cosine(*facing)) >> TRIG_SHIFT),
            rear.y + ((globals->circle_radius * table_sine(*facing)) >> TRIG_SHIFT)};
    } else {
        world_point2d on_line = rear, on_segment = rear;
        closest_point_on_line_segment_from_point(&danger->center, &rear, &front, &on_line, &on_segment);
        if (distance2d(&danger->center, &on_segment) >= danger->range) {
            *target = on_segment;
        } else {
            const int64_t along = clamped_isqrt(squared_distance(on_line, rear));
            // The spot is where the enemy's range circle crosses the line on the rear side. Take
            // range 5000, an enemy 3000 off the line and its foot 10000 from the rear: back is the
            // root of 25000000 - 9000000, or 4000, so the legion stands 6000 from the rear,
            // exactly 5000 from the enemy.
            const int64_t back = clamped_isqrt(
                int64_t(danger->range) * danger->range - squared_distance(on_line, danger->center));
            // Too little line is left to get out of range, so the legion stands at the rear end
            // and is marked as cornered. The zero test also protects the divisions below.
            if (along == 0 || back >= along) {
                *target = rear;
                unable_to_retreat = true;
            } else {
                *target = {on_line.x + int32_t((rear.x - on_line.x) * back / along),
                    on_line.y + int32_t((rear.y - on_line.y) * back / along)};
            }
        }
        *facing = direction(*target, danger->center);
    }
    if (unable_to_retreat) {
        globals->flags |= _legion_unable_to_retreat_flag;
    } else {
        // Cleared explicitly, because the flag was loaded with the record and would otherwise last
        // from an earlier run.
        globals->flags &= ~uint32_t(_legion_unable_to_retreat_flag);
    }
}

// Measures to the edge of each hostile group, its center distance less its radius, so a large
// group counts as near sooner than a small one.
bool hostile_group_near(int16_t team_index, const world_point2d &point, world_distance radius)
{
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (hostile_to(team_index, group->team_index) && distance2d(&group->center, &point) - group->radius < radius)
            return true;
    }
    return false;
}

// Works out a post for each group that has units and sends an order where one is due. Attack
// orders go out on every run; movement orders go out only when the post has shifted enough, the
// group has just stopped attacking, or changed says the legion switched state.
void order_legion_groups(legion_action_proc_globals *globals, const legion_action_proc_variables &variables,
    bool changed)
{
    const bool initialized = globals->flags & _legion_initialized_flag;
    const int32_t cosine = table_cosine(globals->desired_facing), sine = table_sine(globals->desired_facing);
    for (int32_t k = 0; k < globals->group_count; ++k) {
        group_data &group = globals->groups[k];
        if (group.monster_count <= 0) continue;
        const world_point2d &r = group.relative_centerpoint;
        world_point2d point = {globals->desired_centerpoint.x + ((r.x * cosine - r.y * sine) >> TRIG_SHIFT),
            globals->desired_centerpoint.y + ((r.y * cosine + r.x * sine) >> TRIG_SHIFT)};
        const angle facing = angle(globals->desired_facing + group.relative_facing);
        int16_t state = _state_moving;
        if (globals->state == _state_attacking) {
            state = _state_attacking;
            const int32_t guarded = group.guard_dependency_group_index;
            // A guard follows the group it protects: its post moves by the gap between that
            // group's real center and the legion's desired one. With the desired center at (0, 0),
            // a post at (0, 2000) and the guarded group at (5000, 1000), the post becomes (5000,
            // 3000). If the guarded group has no units left, the guard attacks like the others.
            if (guarded >= 0 && guarded < globals->group_count && globals->groups[guarded].monster_count > 0) {
                point.x += globals->groups[guarded].actual_centerpoint.x - globals->desired_centerpoint.x;
                point.y += globals->groups[guarded].actual_centerpoint.y - globals->desired_centerpoint.y;
                // Reads the group's state from the previous run, which is why group.state is
                // overwritten only at the end of the loop.
                const world_distance radius = group.state == _state_attacking ? ATTACK_GROUP_STATE_RADIUS
                                                                              : MOVE_GROUP_STATE_RADIUS;
                state = hostile_group_near(variables.team_index, point, radius) ? _state_attacking : _state_moving;
            }
        }
        bool moved;
        // Compares with the last post that was recorded, which stays untouched while the shift is
        // small. Slow drift therefore adds up until it passes a limit and leads to a new order,
        // instead of being forgotten run by run.
        if (initialized && angular_difference(facing, group.desired_facing) <= MINIMUM_DESIRED_ANGULAR_DIFFERENCE
            && distance2d(&point, &group.desired_centerpoint) <= MINIMUM_DESIRED_DISTANCE) {
            moved = changed;
        } else {
            group.desired_facing = facing;
            group.desired_centerpoint = point;
            moved = true;
        }
        const int16_t *units = variables.monster_indexes + group.monster_offset;
        if (state == _state_attacking) {
            attack_ai_configuration configuration;
            new_attack_ai_configuration(&configuration);
            configuration.flags &= ~uint32_t(_attack_ai_no_focus_flag);
            // Ties the attack to the legion's own position and outer radius; the no-focus flag has
            // to be off for that focus to count.
            configuration.focus = globals->desired_centerpoint;
            configuration.radius = globals->outer_attack_radius;
            attack_with_monster_indexes(units, group.monster_count, &configuration);
        } else if (group.state == _state_attacking || moved) {
            command_movement_data command = {};
            command.flags = int16_t((1 << _command_movement_formation_bit) | (1 << _command_movement_final_facing_bit));
            command.formation_index = int16_t(group.formation_index);
            command.final_facing = group.desired_facing;
            handle_movement_command(-2, &command, group.monster_count, units, 1, &group.desired_centerpoint);
        }
        group.state = state;
    }
}

// Shares the parameter name with the legion record but is only 16 bytes long, so the size check
// keeps one from being read as the other.
struct melee_globals {
    uint32_t flags;
    int16_t action_index;
    int16_t state;
    int32_t formation_index;
    world_distance power_over_distance_threshhold;
};
static_assert(sizeof(melee_globals) == 16);
enum : uint32_t { _globals_initialized_flag = 1 };
// Consecutive values, because melee_action_proc checks a loaded state with a simple range test
// from the first to the last.
enum : int16_t { _melee_no_target = -1, _melee_marching, _melee_attacking };
constexpr int32_t MAXIMUM_MELEE_UNITS = 400;
constexpr world_distance DEFAULT_MELEE_DITHER = 1536;
constexpr world_distance MINIMUM_MELEE_RADIUS = 512;

// True if at least one monster in the supergroup's member groups is on the target list. Groups
// outside a supergroup are ruled out by the flag before their owner is compared.
bool supergroup_holds_a_target(const spatial_supergroup *supergroup, const int16_t *targets, int32_t target_count)
{
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (!(group->flags & _spatial_group_in_supergroup_flag) || group->owner_supergroup != supergroup
            || group->monster_count <= 0)
            continue;
        const int16_t *members = spatial_group_monster_indexes(group);
        for (int32_t m = 0; m < group->monster_count; ++m) {
            if (std::find(targets, targets + target_count, members[m]) != targets + target_count) return true;
        }
    }
    return false;
}

} // namespace

// Runs one step of a legion that is either moving or attacking. While moving it follows the chosen
// spot up and down the line; while attacking it only advances. Damage, a call from an ally,
// superior power in range or having no room to retreat starts the attack, and losing the enemy
// beyond the outer radius ends it.
uint32_t legion_action_proc(int16_t action_index)
{
    // Shared by all legions, which works because each run fills both before using them. Nothing
    // may be expected to remain here from one call to the next.
    static legion_action_proc_globals globals;
    static legion_action_proc_variables variables;
    const bool just_activated = get_map_action(action_index)->flags & _map_action_was_just_activated_flag;
    // A fresh activation rebuilds the record even if a valid one is stored, so old state, orders
    // and vitality don't carry over.
    if (just_activated || !load_legion_globals(action_index, &globals)) {
        if (!set_up_legion(action_index, &globals)) return 0;
    }
    vesk_assert(action_index == globals.action_index);

    int32_t vitality, power;
    gather_legion_units(&globals, &variables, &vitality, &power);
    if (globals.flags & _legion_initialized_flag) {
        // The baseline moves only when damage is noticed, so small losses add up. If the shifted
        // delta is 256 and the baseline 2000, a sum of 1800 is ignored, but 1700 counts as damage
        // and becomes the new baseline. Healing doesn't raise it.
        if (vitality + (globals.vitality_delta >> 8) < globals.combined_friendly_vitality) {
            globals.flags |= _legion_took_damage_flag;
            globals.combined_friendly_vitality = vitality;
        } else {
            globals.flags &= ~uint32_t(_legion_took_damage_flag);
        }
    } else {
        globals.combined_friendly_vitality = vitality;
    }
    if (variables.monster_count == 0) return _map_action_proc_deactivate_flag;
    // The first unit's owner decides friend and foe for the whole legion.
    variables.team_index = try_and_get_monster_data(variables.monster_indexes[0])->owner_team_index;
    globals.combined_friendly_power = power;
    // The scan below measures from the desired center, so a new legion needs one beforehand and
    // starts at the rear. A new legion is moving, so both values are replaced by the chosen target
    // later in this run.
    if (!(globals.flags & _legion_initialized_flag)) {
        globals.desired_centerpoint = globals.line[0];
        globals.desired_facing = direction(globals.line[1], globals.line[0]);
    }

    world_distance closest_value = 0;
    scan_supergroups(globals, &variables, &closest_value);
    world_point2d target;
    angle facing;
    choose_legion_target(&globals, variables, &target, &facing);
    variables.centerpoint = target;
    variables.facing = facing;
    // Uses the state left by the previous run, so an attack begins at the inner radius and ends at
    // the outer one.
    const world_distance attack_radius = globals.state == _state_attacking ? globals.outer_attack_radius
                                                                           : globals.inner_attack_radius;
    if (variables.closest_supergroup && closest_value < attack_radius) {
        globals.flags |= _legion_in_range_flag;
    } else {
        globals.flags &= ~uint32_t(_legion_in_range_flag);
    }
    if (globals.state == _state_moving) {
        globals.desired_centerpoint = target;
        globals.desired_facing = facing;
    } else {
        // The product is positive only if the new spot lies on the front's side of the present
        // one. An attacking legion thus takes ground forward but doesn't give it up when
        // choose_legion_target would fall back; it then keeps its facing too.
        const int64_t forward = int64_t(target.x - globals.desired_centerpoint.x)
                * (globals.line[1].x - globals.desired_centerpoint.x)
            + int64_t(target.y - globals.desired_centerpoint.y) * (globals.line[1].y - globals.desired_centerpoint.y);
        if (forward > 0) {
            globals.desired_centerpoint = target;
            globals.desired_facing = facing;
        }
    }
    const bool unable_to_retreat = globals.flags & _legion_unable_to_retreat_flag;
    // A cornered legion hands over to its fallback actions and ends, giving no orders in this run.
    // If the call reports nothing activated, the legion stays and the same flag makes it attack
    // below.
    if (unable_to_retreat
        && call_functions_with_actions_in_parameter(activate_map_action, action_index, _field_fallbacks)) {
        globals.flags |= _legion_initialized_flag;
        store_globals(action_index, &globals, sizeof(globals));
        return _map_action_proc_deactivate_flag;
    }

    bool changed = false;
    const bool in_range = globals.flags & _legion_in_range_flag;
    if (globals.state == _state_moving) {
        const spatial_supergroup *closest = variables.closest_supergroup;
        // True when the enemy is the one outmatched. The quotient has 16 fraction bits: own power
        // 500 against 200 gives 2.5, above a ratio of 2, so the legion attacks; 400 against 200
        // gives exactly 2 and does not.
        const bool outmatched = closest && in_range
            && wrapping_quotient32(int32_t(uint32_t(globals.combined_friendly_power) << 16), closest->power)
                > globals.attack_power_ratio;
        if ((globals.flags & (_legion_took_damage_flag | _legion_called_as_ally_flag)) || outmatched
            || unable_to_retreat) {
            call_functions_with_actions_in_parameter(call_legion_as_ally, action_index, _field_allies);
            call_functions_with_actions_in_parameter(deactivate_map_action, action_index, _field_deactivate_on_attack);
            call_functions_with_actions_in_parameter(activate_map_action, action_index, _field_activate_on_attack);
            // Set before order_legion_groups runs, so the groups act on the new state in this same
            // run.
            globals.state = _state_attacking;
            changed = true;
        }
    } else if (globals.state == _state_attacking) {
        if (!in_range) {
            call_functions_with_actions_in_parameter(deactivate_map_action, action_index, _field_deactivate_on_move);
            call_functions_with_actions_in_parameter(activate_map_action, action_index, _field_activate_on_move);
            globals.state = _state_moving;
            changed = true;
        }
    } else {
        // Other states can't get here, as load_legion_globals rejects them and set_up_legion
        // starts with moving.
        halt();
    }
    order_legion_groups(&globals, variables, changed);
    // A call for help lasts for one run. It is dropped only after the state decision has seen it,
    // and a legion that was already attacking loses it without effect.
    globals.flags &= ~uint32_t(_legion_called_as_ally_flag);
    globals.flags |= _legion_initialized_flag;
    store_globals(action_index, &globals, sizeof(globals));
    return 0;
}

// Leaves a mark in another legion's stored record, which that legion acts on at its next run. A
// legion with no valid record yet is passed over, and the call is not kept for later.
void call_legion_as_ally(int16_t action_index)
{
    if (action_index == NONE || get_map_action_tag(action_index) != LEGION_TAG) {
        map_action_error(action_index, "invalid legion ally: %s", "not a legion");
        return;
    }
    // A local record, since this is called in the middle of legion_action_proc while the caller's
    // own data sits in the static one.
    legion_action_proc_globals globals;
    if (!load_legion_globals(action_index, &globals)) return;
    globals.flags |= _legion_called_as_ally_flag;
    store_globals(action_index, &globals, sizeof(globals));
}

// Runs one step of a band: choose a hostile supergroup, attack it if its edge is within the band's
// own radius, otherwise march on its center. The order is given again on each run, so the march
// follows an enemy that moves. Without a target the band gets no order but stays active and looks
// again next time.
uint32_t melee_action_proc(int16_t action_index)
{
    melee_globals globals;
    if (!get_map_action_structure(action_index, _field_globals, int32_t(sizeof(globals)), &globals)
        || globals.state < _melee_no_target || globals.state > _melee_attacking
        || !slot_is_live(globals.action_index)) {
        // Formation and dither are read only when the record is built, so later changes to those
        // parameters don't show while a valid record exists. Activation alone doesn't rebuild it,
        // unlike a legion's.
        globals = {0, action_index, _melee_marching, 0, DEFAULT_MELEE_DITHER};
        get_indexed_long_integer_parameter(action_index, _field_formation, _parameter_integer, &globals.formation_index,
            0);
        read_distance(action_index, _field_dither, &globals.power_over_distance_threshhold);
    }
    vesk_assert(action_index == globals.action_index);

    static int16_t units[MAXIMUM_MELEE_UNITS], targets[MAXIMUM_MELEE_UNITS];
    int16_t identifiers[MAXIMUM_MELEE_UNITS];
    int32_t count = get_combined_map_action_parameter(action_index, _field_subjects, _parameter_monster_identifier,
        identifiers, MAXIMUM_MELEE_UNITS);
    const int32_t unit_count = count > 0 ? monster_identifiers_to_monster_indexes(identifiers, units, count) : 0;
    if (unit_count == 0) return _map_action_proc_deactivate_flag;
    const int16_t team = try_and_get_monster_data(units[0])->owner_team_index;
    world_point2d center;
    // The minimum gives a tightly packed or single-unit band a reach of at least 512, so it can
    // still switch from marching to attacking.
    const world_distance radius = std::max(get_centerpoint_of_monster_indexes(int16_t(unit_count), units, &center),
        MINIMUM_MELEE_RADIUS);
    count = get_combined_map_action_parameter(action_index, _field_targets, _parameter_monster_identifier, identifiers,
        MAXIMUM_MELEE_UNITS);
    const int32_t target_count = count > 0 ? monster_identifiers_to_monster_indexes(identifiers, targets, count) : 0;

    const spatial_supergroup *chosen = nullptr;
    world_distance best = 0;
    for (const spatial_supergroup *s = first_spatial_supergroup; s; s = s->next) {
        if (!hostile_to(team, s->team_index)) continue;
        const world_distance a = std::abs(s->center.x - center.x), b = std::abs(s->center.y - center.y);
        // Estimates the distance without a root, as the longer side plus half the shorter: sides
        // of 3000 and 4000 give 5500, where the true value is 5000. Taking off the radius can make
        // the result negative when the band is inside the supergroup.
        const world_distance d = (a > b ? a + (b >> 1) : b + (a >> 1)) - s->radius;
        // A stronger enemy may win although it is further off, by less than the dither: with 1536,
        // one at 5000 replaces a weaker one at 4000, as 3464 is below 4000. A band that attacked
        // on its last run skips this rule, so greater power alone doesn't draw it to a more
        // distant enemy.
        const bool qualifies = !chosen || d < best
            || (globals.state != _melee_attacking && s->power > chosen->power
                && d - globals.power_over_distance_threshhold < best);
        if (!qualifies) continue;
        // Tested last because it walks the groups and their members. A candidate that fails leaves
        // the earlier choice in place. With an empty target list, whichever hostile supergroup
        // qualifies will do.
        if (target_count > 0 && !supergroup_holds_a_target(s, targets, target_count)) continue;
        chosen = s;
        best = d;
    }
    if (!chosen) {
        globals.state = _melee_no_target;
    } else if (best < radius) {
        attack_ai_configuration configuration;
        attack_with_monster_indexes(units, int16_t(unit_count), new_attack_ai_configuration(&configuration));
        globals.state = _melee_attacking;
    } else {
        // The number of units in one command depends on the gameplay version. Units beyond the
        // limit are left out of this march order, though the attack branch above passes the full
        // count.
        const int32_t limit = gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND
                                                                           : MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13;
        command_movement_data command = {};
        // The final-facing bit stays off, unlike in a legion's order, so the zero facing below is
        // not a request to turn that way.
        command.flags = int16_t(1 << _command_movement_formation_bit);
        command.formation_index = int16_t(globals.formation_index);
        command.final_facing = 0;
        handle_movement_command(-2, &command, int16_t(std::min(unit_count, limit)), units, 1, &chosen->center);
        globals.state = _melee_marching;
    }
    globals.flags |= _globals_initialized_flag;
    store_globals(action_index, &globals, sizeof(globals));
    return 0;
}

} // namespace vesk
