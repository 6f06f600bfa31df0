// harass_action_proc.cpp: "girl": a pack of light units that pick up things to throw, circle round melee enemies
// or retreat from them, dart in against missile units and turned backs, and go back to a guard point.
//
// Each unit has a state of its own, kept with the pack's settings in "#glo". The timid variant re-evaluates a unit
// only after a delay and measures danger as the fraction of the enemy's reach at which it stands.

#include <cstring>

#include "foundation/errors.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/small_band_action_procs.h"
#include "map_actions/spatial_groups.h"
#include "units/alliances.h"
#include "units/monster_definitions.h"
#include "units/units_private.h"
#include "world/projectile_definitions.h"

namespace vesk {

namespace {

// Steers the pack unit by unit through a state machine whose memory is loaded at the start of a
// run and stored at its end. harass_action_proc drops lost units and refreshes the team, then
// takes one of two paths. In run_timid_pack a countdown spaces out the decisions and the danger
// fraction chooses the move; in run_harass_unit the saved state and the closest enemy group choose
// it. Both paths share the order helpers and search_for_item, and neither may start before the
// record has passed harass_globals_sound or been created anew.
constexpr field_tag _harass_field_name_visibility_radius = make_tag("radi");
constexpr field_tag _harass_field_name_projectile_search_radius = make_tag("prra");
constexpr field_tag _harass_field_name_delay = make_tag("dela");
constexpr field_tag _harass_field_name_reevaluation_delay = make_tag("reev");
constexpr field_tag _harass_field_name_waypoint = make_tag("wayp");
constexpr field_tag _harass_field_name_timid = make_tag("timd");

constexpr int32_t MAXIMUM_MONSTERS_PER_HARASS_GROUP = 64;
constexpr world_distance DEFAULT_VISIBILITY_RADIUS = 20480;
constexpr world_distance DEFAULT_PROJECTILE_SEARCH_RADIUS = 20480;
// These fractions count in 256ths of the enemy's reach: 64 is a quarter of the way out from its
// center, 256 the edge of its reach and 512 twice that distance.
constexpr short_fixed DEFAULT_SUICIDE_FRACTION = 64;
constexpr short_fixed DEFAULT_RETREAT_FRACTION = 256;
constexpr short_fixed OUT_OF_REACH_FRACTION = 512;
// The minimum joins up with the padded radius: a reach of 2047 uses 3072, and a reach of 2048
// gives 2048 + 1024, also 3072. Changing one constant without the others makes the circle jump at
// that point.
constexpr world_distance MINIMUM_CIRCLING_RADIUS = 3072;
constexpr world_distance CIRCLING_PAD = 1024;
constexpr world_distance ENGAGEMENT_EDGE = 1023;
constexpr world_distance WAYPOINT_SLOP = 2560;
constexpr int32_t SIDESTEP_ANGLE = 2048;

// These numbers are saved in the pack's record between runs, so reordering them would change the
// meaning of stored units. The two variants use different subsets, and each variant's switch halts
// on a state it doesn't handle.
enum : int16_t {
    _harass_state_idle,
    _harass_state_picking_up_item_to_throw,
    _harass_state_returning_to_waypoint,
    _harass_state_circling_around_enemy,
    _harass_state_attacking_enemy,
    _harass_state_suiciding_enemy,
    _harass_state_retreating_from_enemy,
    _harass_state_fleeing,
    _harass_state_looking_for_item,
    _harass_state_moving_in,
    _harass_state_heading_for_waypoint,
    NUMBER_OF_HARASS_STATES
};

// The timid variant refreshes the carrying flag on each run. The normal variant sets it at setup
// but decides by holds_something, which looks at the monster itself.
enum : int16_t {
    _harass_unit_carrying_item_flag = 1,
    _harass_unit_cant_carry_item_flag = 2,
    _harass_unit_in_enemy_range_flag = 4, // kept in the record; no rule reads or writes it
};

enum : uint32_t {
    _globals_initialized_flag = 1,
    _globals_has_waypoint_flag = 2,
};

struct unit_data {
    int16_t monster_index;
    // Stored beside the index so that both can be checked on the next run, when the index alone
    // might refer to a different monster.
    int16_t monster_identifier;
    // Vitality at the end of the previous run of the normal variant; it starts at 0 in a fresh
    // record.
    short_fixed last_vitality;
    int16_t state;
    // Set by the normal variant, so that other units of the pack leave the object alone. In timid
    // packs it keeps its initial NONE.
    int16_t sought_object_index;
    int16_t flags;
    int16_t fear_countdown; // kept in the record; no rule reads or writes it
    // Counted in runs, and used by the timid variant alone.
    int16_t delay;
};

// Stored whole as "#glo"; changing it drops the records of running packs, which are then set up again.
struct harass_globals {
    int16_t action_index;
    int16_t pad;
    world_distance visibility_radius;
    world_distance projectile_search_radius;
    world_distance distance_before_committing_to_the_attack;
    short_fixed suicide_fraction;
    short_fixed retreat_fraction;
    // The number of runs a timid unit sits out between decisions, not the interval itself: 3 means
    // a decision on every fourth run.
    int32_t delay_before_reevaluating;
    int16_t team_index;
    int16_t unit_count;
    unit_data units[MAXIMUM_MONSTERS_PER_HARASS_GROUP];
    // Meaningful only while _globals_has_waypoint_flag is set; otherwise it holds no destination.
    world_point2d waypoint;
    uint32_t flags;
};
// The record is saved as raw bytes, so these sizes pin its layout: 28 bytes of settings, 64 * 16 =
// 1024 of units, 8 for the waypoint and 4 for the flags make 1064.
static_assert(sizeof(unit_data) == 16);
static_assert(sizeof(harass_globals) == 1064);

// Checks what the later code relies on without testing: a count that fits the array and states
// within the enum. A record that fails is discarded and the pack is set up again from the action's
// fields.
bool harass_globals_sound(const harass_globals *globals)
{
    if (globals->unit_count < 0 || globals->unit_count > MAXIMUM_MONSTERS_PER_HARASS_GROUP) return false;
    for (int16_t k = 0; k < globals->unit_count; ++k) {
        if (globals->units[k].state < 0 || globals->units[k].state >= NUMBER_OF_HARASS_STATES) return false;
    }
    return true;
}

const monster_definition *definition_of(int16_t monster_index)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    return monster ? get_monster_definition(monster->type) : nullptr;
}

bool holds_something(const unit_data *unit)
{
    const monster_data *monster = try_and_get_monster_data(unit->monster_index);
    return monster && monster->carrying_object_index != NONE;
}

// Carries an item or cannot carry one: such a unit has nothing to look for.
bool has_no_use_for_items(const unit_data *unit)
{
    return unit->flags & (_harass_unit_carrying_item_flag | _harass_unit_cant_carry_item_flag);
}

// Builds the record from the action's fields and its live units. The defaults are put in place
// ahead of the reads as fallbacks. Zeroing the record first matters, because the flags and
// last_vitality of a unit may not be written here.
void create_harass_globals(int16_t action_index, harass_globals *globals)
{
    *globals = {};
    globals->action_index = action_index;
    globals->visibility_radius = DEFAULT_VISIBILITY_RADIUS;
    band::read_distance(action_index, _harass_field_name_visibility_radius, &globals->visibility_radius);
    globals->projectile_search_radius = DEFAULT_PROJECTILE_SEARCH_RADIUS;
    band::read_distance(action_index, _harass_field_name_projectile_search_radius, &globals->projectile_search_radius);
    globals->suicide_fraction = DEFAULT_SUICIDE_FRACTION;
    globals->retreat_fraction = DEFAULT_RETREAT_FRACTION;
    globals->delay_before_reevaluating = 1;
    band::read_integer(action_index, _harass_field_name_reevaluation_delay, &globals->delay_before_reevaluating);
    int32_t delay_range = 0;
    band::read_integer(action_index, _harass_field_name_delay, &delay_range);

    int16_t units[MAXIMUM_MONSTERS_PER_HARASS_GROUP];
    const int32_t count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_MONSTERS_PER_HARASS_GROUP,
        units);
    for (int32_t k = 0; k < count; ++k) {
        unit_data *unit = &globals->units[k];
        const monster_data *monster = get_monster_data(units[k]);
        unit->monster_index = units[k];
        unit->monster_identifier = monster->identifier;
        unit->state = _harass_state_idle;
        unit->sought_object_index = NONE;
        // Random starting delays spread the units' first decisions over several runs. The test for
        // 0 avoids a remainder by zero and lets the units start together.
        unit->delay = int16_t(delay_range ? int32_t(wrapping_remainder(vesk_random(), delay_range)) : 0);
        const monster_definition *definition = get_monster_definition(monster->type);
        // Being unable to carry takes precedence over carrying, so a unit starts with at most one
        // of the two flags.
        if (definition && definition->desired_projectile_volume == NONE) {
            unit->flags = _harass_unit_cant_carry_item_flag;
        } else if (monster->carrying_object_index != NONE) {
            unit->flags = _harass_unit_carrying_item_flag;
        }
    }
    globals->unit_count = int16_t(count);
    globals->team_index = count > 0 ? band::unit_team(units[0]) : int16_t(NONE);
    map_action_debug(action_index, "#%d harassing monsters active", int(count));
    if (get_indexed_world_point2d_parameter(action_index, _harass_field_name_waypoint, &globals->waypoint, 0))
        globals->flags |= _globals_has_waypoint_flag;
}

// ---- the enemy

struct enemy_group {
    // A copy of the fields needed from a spatial group, so the order helpers don't depend on the
    // group list. Radius plus range is treated as the enemy's reach.
    world_point2d center;
    world_distance radius, range;
    angle facing;
    int16_t monster_type;
};

// Picks the group whose center is closest, regardless of its size or reach, and ignores centers at
// or past the visibility radius. *enemy is written only on success, so callers must check the
// result before using it.
bool find_closest_enemy_group(world_point2d position, int16_t team, world_distance visibility_radius,
    enemy_group *enemy)
{
    const spatial_group *nearest = nullptr;
    world_distance best = 0;
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (teams_are_allied(team, group->team_index)) continue;
        const world_distance d = distance2d(&position, &group->center);
        if (d >= visibility_radius) continue;
        if (!nearest || d < best) {
            nearest = group;
            best = d;
        }
    }
    if (!nearest) return false;
    *enemy = {nearest->center, nearest->radius, nearest->range, nearest->facing, nearest->monster_type};
    return true;
}

// Ranks groups by how near their reach comes, not by their centers. A group 5000 away with a reach
// of 1000 scores 4000 and loses to one 6000 away with a reach of 3000, which scores 3000. The
// distance handed back is still the one to the center, as danger_fraction expects.
bool find_closest_timid_enemy_group(world_point2d position, int16_t team, world_distance visibility_radius,
    world_point2d *center, angle *facing, world_distance *attack_radius, world_distance *distance)
{
    const spatial_group *nearest = nullptr;
    int32_t best = 0;
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (group->team_index == team) continue;
        const world_distance d = distance2d(&position, &group->center);
        if (d >= visibility_radius) continue;
        const int32_t value = d - (group->radius + group->range);
        if (!nearest || value < best) {
            nearest = group;
            best = value;
        }
    }
    if (!nearest) return false;
    *center = nearest->center;
    *facing = nearest->facing;
    *attack_radius = nearest->range + nearest->radius;
    *distance = distance2d(&position, &nearest->center);
    return true;
}

// ---- orders

void attack_enemy(const unit_data *unit, world_point2d focus, world_distance radius)
{
    attack_ai_configuration configuration;
    new_attack_ai_configuration(&configuration);
    // The focus set below counts only with this flag cleared. The order goes to a single unit, so
    // the rest of the pack keeps its own orders.
    configuration.flags &= ~uint32_t(_attack_ai_no_focus_flag);
    configuration.focus = focus;
    configuration.radius = radius;
    attack_with_monster_indexes(&unit->monster_index, 1, &configuration);
}

// Odd units step one way round the enemy, even ones the other.
int32_t sidestep(int16_t unit_index)
{
    return (unit_index & 1) ? SIDESTEP_ANGLE : -SIDESTEP_ANGLE;
}

void retreat_from_enemy(const unit_data *unit, int16_t unit_index, world_point2d position, const enemy_group *enemy)
{
    // The bearing runs from the enemy to the unit and is then turned by the sidestep, so the unit
    // slides round the circle of the group's radius and doesn't just back off. The final facing is
    // that bearing reversed, which leaves the unit looking at the enemy.
    const int32_t a = arctangent(position.x - enemy->center.x, position.y - enemy->center.y) + sidestep(unit_index);
    band::move_unit(band::SCRIPT_ORDER, unit->monster_index, band::point_along(enemy->center, enemy->radius, a),
        band::FINAL_FACING, angle(a - HALF_CIRCLE));
}

void circle_around_enemy(const unit_data *unit, world_point2d position, const enemy_group *enemy)
{
    const int32_t a = arctangent(position.x - enemy->center.x, position.y - enemy->center.y);
    // The mask wraps negative differences into one full circle and needs NUMBER_OF_ANGLES to be a
    // power of two. It is true for units within a quarter circle on the increasing side of the
    // enemy's facing, and it decides which flank they head for.
    const bool ahead = ((a - enemy->facing) & (NUMBER_OF_ANGLES - 1)) < QUARTER_CIRCLE;
    const int32_t target = enemy->facing + (ahead ? QUARTER_CIRCLE : 12288);
    const world_distance reach = enemy->radius + enemy->range;
    // The unit circles 1024 outside the enemy's reach: a reach of 5000 gives 6024. Short reaches
    // fall back to a fixed radius so that the circle doesn't shrink onto the group.
    const world_distance distance = reach < 2048 ? MINIMUM_CIRCLING_RADIUS : reach + CIRCLING_PAD;
    band::move_unit(band::SCRIPT_ORDER, unit->monster_index, band::point_along(enemy->center, distance, target),
        band::FINAL_FACING, angle(enemy->facing + 12288 + (ahead ? SIXTEENTH_CIRCLE : 0)));
}

void pick_up(const unit_data *unit, int16_t object_index)
{
    const object_data *object = get_object_data(object_index);
    // The identifier goes along with the index, so the command names this particular object and
    // not just its slot. The index must refer to an existing object; both callers have looked it
    // up before.
    const command_pick_up_data command = {0, 0, object_index, object->identifier};
    handle_pick_up_command(band::SCRIPT_ORDER, &command, 1, &unit->monster_index);
}

// ---- things to throw

bool loose_projectile(const object_data *object)
{
    // For a dormant projectile, owner_index is the number of its definition, which is how the
    // search below uses it. This test therefore has to come before that lookup.
    return !(object->flags & _object_is_invisible_flag) && object->owner == _object_is_dormant_projectile;
}

// The object to go for, NONE for none; the rankings differ by variant.
int16_t search_for_item(const harass_globals *globals, const unit_data *unit, world_point2d position, bool timid,
    world_distance *found_distance)
{
    const monster_definition *definition = definition_of(unit->monster_index);
    if (!definition) return NONE;
    const world_distance radius = globals->projectile_search_radius;
    int16_t best = NONE;
    int16_t best_class = 0;
    world_distance best_distance = 0;
    // An unset count of NONE is treated as an empty table.
    const int16_t count = object_data_globals.count == NONE ? int16_t(0) : object_data_globals.count;
    for (int16_t index = 0; index < count; ++index) {
        const object_data *object = try_and_get_object_data(index);
        if (!object || !loose_projectile(object)) continue;
        const projectile_definition *projectile = get_projectile_definition(object->owner_index);
        if (!projectile || projectile->volume != definition->desired_projectile_volume) continue;
        // The box test discards most distant objects cheaply before the exact circle test, which
        // squares in 64 bits so that large offsets can't overflow.
        const int32_t dx = object->location.position.x - position.x, dy = object->location.position.y - position.y;
        if (!(std::abs(dx) < radius && std::abs(dy) < radius)) continue;
        if (!(int64_t(dx) * dx + int64_t(dy) * dy < int64_t(radius) * radius)) continue;
        const world_point2d at = {object->location.position.x, object->location.position.y};
        const world_distance d = distance2d(&at, &position);
        const int16_t kind = projectile->projectile_class;
        const bool explosive = kind == _projectile_class_explosive_object;
        const bool lethal = kind == _projectile_class_lethal_object;
        const bool best_explosive = best_class == _projectile_class_explosive_object;
        bool take;
        // The timid choice depends on table order, because each object is compared with the
        // current best only. An explosive replaces a best of another class at whatever distance,
        // yet a later ordinary object that is nearer can replace the explosive: one at 3000 gives
        // way to an ordinary object at 1000.
        if (timid) {
            if (best == NONE) {
                take = true;
            } else if (explosive) {
                take = !best_explosive || d < best_distance;
            } else if (lethal) {
                take = !best_explosive || d > best_distance;
            } else {
                take = d < best_distance;
            }
        } else {
            bool sought = false;
            // Objects that another unit of the pack is after are passed over, so two units don't
            // go for the same one.
            for (int16_t k = 0; k < globals->unit_count; ++k) {
                const unit_data *other = &globals->units[k];
                if (other != unit && other->sought_object_index == index) sought = true;
            }
            if (sought || d >= globals->projectile_search_radius) continue;
            // In the normal variant class outweighs distance: an explosive at 9000 beats an
            // ordinary object at 500. Within a class the nearer one wins, and equal distances keep
            // the earlier index.
            auto rank = [](int16_t c) {
                return c == _projectile_class_explosive_object ? 0 : c == _projectile_class_lethal_object ? 1 : 2;
            };
            take = best == NONE || rank(kind) < rank(best_class)
                || (rank(kind) == rank(best_class) && d < best_distance);
        }
        if (take) {
            best = index;
            best_class = kind;
            best_distance = d;
        }
    }
    *found_distance = best_distance;
    return best;
}

// ---- the timid variant's steps

void handle_enemy_out_of_range(const harass_globals *globals, unit_data *unit)
{
    if (globals->flags & _globals_has_waypoint_flag) {
        if (unit->state != _harass_state_heading_for_waypoint || has_no_use_for_items(unit)) {
            band::move_unit(band::SCRIPT_ORDER, unit->monster_index, globals->waypoint);
        } else {
            unit->state = _harass_state_looking_for_item;
            unit->delay = 0;
        }
    } else if (has_no_use_for_items(unit)) {
        unit->state = _harass_state_idle;
        band::general_order(band::SCRIPT_ORDER, _command_general_guard, 1, &unit->monster_index);
    } else {
        // A delay of 0 runs out on the very next run, so the search follows at once without
        // waiting out the usual pause.
        unit->state = _harass_state_looking_for_item;
        unit->delay = 0;
    }
}

// A ladder from close to far. With the default limits and a reach of 4000, a distance of 800 gives
// 51 and the unit attacks; 3000 gives 192 and it sidesteps along the edge of the reach; 6000 gives
// 384 and it looks for an item or stands guard; 9000 gives 576 and it moves in. The tests run in
// rising order, so the suicide fraction must stay below the retreat fraction for both steps to
// exist.
void handle_unit_danger_fraction(const harass_globals *globals, unit_data *unit, int16_t unit_index,
    world_point2d position, short_fixed danger_fraction, world_point2d enemy_center, world_distance attack_radius)
{
    if (danger_fraction < globals->suicide_fraction) {
        attack_enemy(unit, enemy_center, attack_radius);
        unit->state = _harass_state_attacking_enemy;
    } else if (danger_fraction < globals->retreat_fraction) {
        const int32_t a = arctangent(position.x - enemy_center.x, position.y - enemy_center.y) + sidestep(unit_index);
        band::move_unit(band::SCRIPT_ORDER, unit->monster_index, band::point_along(enemy_center, attack_radius, a),
            band::FINAL_FACING, angle(a - HALF_CIRCLE));
    } else if (danger_fraction < OUT_OF_REACH_FRACTION) {
        if (has_no_use_for_items(unit)) {
            unit->state = _harass_state_idle;
            band::general_order(band::SCRIPT_ORDER, _command_general_guard, 1, &unit->monster_index);
        } else {
            unit->state = _harass_state_looking_for_item;
            unit->delay = 0;
        }
    } else if (unit->state == _harass_state_moving_in && !has_no_use_for_items(unit)) {
        unit->state = _harass_state_looking_for_item;
        unit->delay = 0;
    } else {
        attack_enemy(unit, enemy_center, attack_radius);
        unit->state = _harass_state_moving_in;
    }
}

// A reach of 0 or less leaves the enemy out of reach rather than dividing by it.
short_fixed danger_fraction(world_distance distance, world_distance attack_radius)
{
    if (attack_radius <= 0) return OUT_OF_REACH_FRACTION;
    const int64_t fraction = int64_t(distance) * 256 / attack_radius;
    // The cap keeps a huge ratio from wrapping into a negative 16-bit value, which would read as
    // extreme closeness. A distance of 20000 with a reach of 100 gives 51200; it becomes 32767 and
    // not -14336.
    return short_fixed(fraction > INT16_MAX ? INT16_MAX : fraction);
}

void evaluate_timid_unit(const harass_globals *globals, unit_data *unit, int16_t unit_index, world_point2d position)
{
    world_point2d center;
    angle facing;
    world_distance attack_radius, distance;
    if (!find_closest_timid_enemy_group(position, globals->team_index, globals->visibility_radius, &center, &facing,
            &attack_radius, &distance)) {
        handle_enemy_out_of_range(globals, unit);
        return;
    }
    // The sign of this product tells on which side of the enemy the unit stands: positive in
    // front, negative behind. If the enemy faces along +x and the unit is 500 to its -x side, the
    // result is negative. 64-bit terms leave room for long distances.
    const int64_t front = int64_t(position.x - center.x) * table_cosine(facing)
        + int64_t(position.y - center.y) * table_sine(facing);
    const monster_definition *definition = definition_of(unit->monster_index);
    const bool missile = definition && definition->monster_class == _monster_class_missile;
    // A turned back, or an exact flank where the product is 0, is attacked without weighing the
    // danger. Melee units that could still pick something up don't take this chance and go through
    // the ladder instead.
    if (front < 1 && (has_no_use_for_items(unit) || missile)) {
        attack_enemy(unit, center, attack_radius);
        unit->state = _harass_state_attacking_enemy;
    } else {
        handle_unit_danger_fraction(globals, unit, unit_index, position, danger_fraction(distance, attack_radius),
            center, attack_radius);
    }
}

// Newer gameplay versions use the speed of the individual monster, older ones that of its type.
// The result can be 0, so the caller must test it before dividing.
int32_t picking_up_speed(const unit_data *unit)
{
    if (gameplay_version_above(GAMEPLAY_VERSION_151)) return get_monster_data(unit->monster_index)->base_movement_speed;
    const monster_definition *definition = definition_of(unit->monster_index);
    return definition ? definition->base_movement_speed : 0;
}

void run_timid_pack(int16_t action_index, harass_globals *globals)
{
    for (int16_t k = 0; k < globals->unit_count; ++k) {
        unit_data *unit = &globals->units[k];
        // A delay of 2 becomes 1, then 0, and both runs are skipped; on the third it reaches -1
        // and the unit decides. A delay of 0 decides right away.
        if (--unit->delay >= 0) continue;
        // Set before the switch so that the steps below can shorten or lengthen it for this unit.
        unit->delay = int16_t(globals->delay_before_reevaluating);
        const world_point2d position = band::unit_position(unit->monster_index);
        switch (unit->state) {
        // The time allowed for the pickup has run out without the unit holding the item, so it
        // gives up and weighs its position afresh.
        case _harass_state_picking_up_item_to_throw: unit->state = _harass_state_idle; [[fallthrough]];
        case _harass_state_idle:
        case _harass_state_attacking_enemy:
        case _harass_state_fleeing:
        case _harass_state_moving_in:
        case _harass_state_heading_for_waypoint: evaluate_timid_unit(globals, unit, k, position); break;
        case _harass_state_looking_for_item: {
            // Leaving the searching state first matters for the fallback below:
            // handle_unit_danger_fraction then sees an idle unit and can send it in, and the state
            // is set again only if another search is wanted.
            unit->state = _harass_state_idle;
            int16_t found = NONE;
            world_distance distance = 0;
            if (!has_no_use_for_items(unit)) {
                found = search_for_item(globals, unit, position, true, &distance);
                map_action_debug(action_index, "unit %d looked around for items to throw found %d", int(k), int(found));
            }
            if (found != NONE) {
                map_action_debug(action_index, "unit %d is picking up %d (dis: %d);g", int(k), int(found),
                    int(distance));
                pick_up(unit, found);
                unit->state = _harass_state_picking_up_item_to_throw;
                const int32_t speed = picking_up_speed(unit);
                // Estimates how many runs the walk takes, plus two to spare. At distance 6400 and
                // speed 20 it is 6400 / 640 + 2 = 12. A speed of 0 gives just 2 and avoids the
                // division.
                unit->delay = int16_t(speed ? distance / (speed * 32) + 2 : 2);
                break;
            }
            world_point2d center;
            angle facing;
            world_distance attack_radius, enemy_distance;
            if (find_closest_timid_enemy_group(position, globals->team_index, globals->visibility_radius, &center,
                    &facing, &attack_radius, &enemy_distance)) {
                handle_unit_danger_fraction(globals, unit, k, position, danger_fraction(enemy_distance, attack_radius),
                    center, attack_radius);
            } else {
                handle_enemy_out_of_range(globals, unit);
            }
            break;
        }
        // States set only by the normal variant, such as circling or retreating, end up here. A
        // pack must therefore not turn timid while its record still holds one of them.
        default: halt(); break;
        }
    }
}

// ---- the normal variant's steps

// Far off (edge past 1023) the unit closes in circling unless it stands inside the reach or out of sight; near, it
// circles a group it stands in front of, retreats from melee and attacks missile units from behind.
void engage(const harass_globals *globals, unit_data *unit, int16_t unit_index, world_point2d position,
    const enemy_group *enemy, int16_t far_retreat_state)
{
    const world_distance d = distance2d(&position, &enemy->center);
    // The gap between the unit and the edge of the enemy's reach; negative when the unit is inside
    // it. With radius 1000 and range 500, a unit at 4000 has a gap of 2500 and counts as far,
    // while one at 2000 has 500 and counts as near.
    const world_distance edge = d - enemy->radius - enemy->range;
    const bool front = int64_t(position.x - enemy->center.x) * table_cosine(enemy->facing)
            + int64_t(position.y - enemy->center.y) * table_sine(enemy->facing)
        >= 0;
    const monster_definition *enemy_kind = get_monster_definition(enemy->monster_type);
    // An enemy of unknown type is handled as melee, which makes units retreat from it and not
    // charge.
    const bool melee = !enemy_kind || enemy_kind->monster_class != _monster_class_missile;
    if (edge > ENGAGEMENT_EDGE) {
        if (d < enemy->radius + enemy->range || d >= globals->visibility_radius) {
            retreat_from_enemy(unit, unit_index, position, enemy);
            unit->state = far_retreat_state;
        } else {
            attack_enemy(unit, enemy->center, enemy->radius);
            unit->state = _harass_state_circling_around_enemy;
        }
    } else if (front) {
        circle_around_enemy(unit, position, enemy);
        unit->state = _harass_state_circling_around_enemy;
    } else if (melee) {
        retreat_from_enemy(unit, unit_index, position, enemy);
        unit->state = _harass_state_retreating_from_enemy;
    } else {
        attack_enemy(unit, enemy->center, enemy->radius);
        unit->state = _harass_state_attacking_enemy;
    }
}

// Advances one unit by one step. Sighting and distances are worked out once, then the saved state
// decides; in most states a visible enemy takes precedence over items and the waypoint. The state
// left in the unit is where its next run begins.
void run_harass_unit(int16_t action_index, harass_globals *globals, unit_data *unit, int16_t k)
{
    const world_point2d position = band::unit_position(unit->monster_index);
    enemy_group enemy;
    // The enemy is filled in only when this is true, so each use below has to stay behind a test
    // of seen.
    const bool seen = find_closest_enemy_group(position, globals->team_index, globals->visibility_radius, &enemy);
    const bool has_waypoint = globals->flags & _globals_has_waypoint_flag;
    // Without a waypoint the distance is 0, which keeps the idle test against WAYPOINT_SLOP from
    // sending the unit anywhere.
    const world_distance to_waypoint = has_waypoint ? distance2d(&position, &globals->waypoint) : 0;
    switch (unit->state) {
    case _harass_state_idle:
        if (seen) {
            engage(globals, unit, k, position, &enemy, _harass_state_retreating_from_enemy);
            break;
        }
        if (!(unit->flags & _harass_unit_cant_carry_item_flag) && !holds_something(unit)) {
            world_distance distance;
            const int16_t found = search_for_item(globals, unit, position, false, &distance);
            if (found != NONE) {
                pick_up(unit, found);
                // Noted both to reserve the object against the other units and to let the next
                // runs check whether it is still there.
                unit->sought_object_index = found;
                unit->state = _harass_state_picking_up_item_to_throw;
                break;
            }
        }
        unit->state = _harass_state_idle;
        if (has_waypoint && to_waypoint > WAYPOINT_SLOP) {
            band::move_unit(band::SCRIPT_ORDER, unit->monster_index, globals->waypoint);
            unit->state = _harass_state_returning_to_waypoint;
        }
        break;
    case _harass_state_picking_up_item_to_throw:
        if (seen) {
            engage(globals, unit, k, position, &enemy, _harass_state_retreating_from_enemy);
        } else if (!holds_something(unit)) {
            const object_data *sought = try_and_get_object_data(unit->sought_object_index);
            // The object may be gone or in other hands by now. If it is still loose the order is
            // repeated; if not, the unit turns idle and searches again on its next run.
            if (sought && loose_projectile(sought)) {
                pick_up(unit, unit->sought_object_index);
                unit->state = _harass_state_picking_up_item_to_throw;
            } else {
                unit->state = _harass_state_idle;
            }
        } else if (!has_waypoint) {
            unit->sought_object_index = NONE;
        } else if (to_waypoint > WAYPOINT_SLOP - 1) {
            band::move_unit(band::SCRIPT_ORDER, unit->monster_index, globals->waypoint);
            unit->state = _harass_state_returning_to_waypoint;
        } else {
            unit->state = _harass_state_idle;
        }
        break;
    case _harass_state_returning_to_waypoint:
        // Both places that enter this state do so only when the pack has a waypoint.
        vassert(has_waypoint, "globals->flags & _globals_has_waypoint_flag");
        if (seen) {
            engage(globals, unit, k, position, &enemy, _harass_state_retreating_from_enemy);
        } else if (has_waypoint && to_waypoint >= WAYPOINT_SLOP) {
            band::move_unit(band::SCRIPT_ORDER, unit->monster_index, globals->waypoint, band::FINAL_FACING,
                angle(HALF_CIRCLE));
            unit->state = _harass_state_returning_to_waypoint;
        } else {
            unit->state = _harass_state_idle;
        }
        break;
    case _harass_state_circling_around_enemy:
        if (seen) {
            engage(globals, unit, k, position, &enemy, _harass_state_circling_around_enemy);
        } else {
            unit->state = _harass_state_idle;
        }
        break;
    case _harass_state_attacking_enemy:
        if (!seen) {
            unit->state = _harass_state_idle;
            break;
        }
        {
            const monster_definition *enemy_kind = get_monster_definition(enemy.monster_type);
            const bool melee = !enemy_kind || enemy_kind->monster_class != _monster_class_missile;
            // Keeping up the attack on melee enemies requires something to throw. Once the item is
            // gone the unit falls back, while missile enemies are pressed either way.
            if (!holds_something(unit) && melee) {
                retreat_from_enemy(unit, k, position, &enemy);
                unit->state = _harass_state_retreating_from_enemy;
            } else {
                attack_enemy(unit, enemy.center, enemy.radius);
                unit->state = _harass_state_attacking_enemy;
            }
        }
        break;
    // There is no way back to caution from here: the unit renews its attack on whichever group is
    // closest until it sees none.
    case _harass_state_suiciding_enemy:
        if (seen) {
            attack_enemy(unit, enemy.center, enemy.radius);
        } else {
            unit->state = _harass_state_idle;
        }
        break;
    case _harass_state_retreating_from_enemy: {
        if (!seen) {
            unit->state = _harass_state_idle;
            break;
        }
        const world_distance d = distance2d(&position, &enemy.center);
        const world_distance reach = enemy.radius + enemy.range;
        // Past the near band the unit turns round and closes in again. Inside it no new retreat is
        // ordered, so the last move order stands unless the last-ditch attack below replaces it.
        if (d - reach > ENGAGEMENT_EDGE) {
            if (d >= reach && d < globals->visibility_radius) {
                attack_enemy(unit, enemy.center, enemy.radius);
                unit->state = _harass_state_circling_around_enemy;
            } else {
                retreat_from_enemy(unit, k, position, &enemy);
                unit->state = _harass_state_retreating_from_enemy;
            }
        } else {
            const object_data *body = band::unit_object(unit->monster_index);
            if (body && d < 1024 && body->vitality > unit->last_vitality
                && body->vitality < body->maximum_vitality / 2) {
                attack_enemy(unit, enemy.center, enemy.radius);
                unit->state = _harass_state_suiciding_enemy;
            }
        }
        break;
    }
    // Reached by the states that belong to the timid variant, such as looking for an item or
    // moving in, so a pack must not stop being timid while its record holds them.
    default: vhalt("unit in illegal state in harass map action"); break;
    }
    map_action_debug(action_index, "unit %d set to state %d", int(k), int(unit->state));
}

} // namespace

// Runs the pack once: load or create the record, remove lost units, let the rest act, store the
// record. When nobody is left it returns the deactivate flag without storing; otherwise it returns
// 0.
uint32_t harass_action_proc(int16_t action_index)
{
    harass_globals globals;
    // A record that can't be loaded or fails the check is replaced by a fresh one, so the first
    // run needs no special path.
    if (!band::load_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals) || !harass_globals_sound(&globals))
        create_harass_globals(action_index, &globals);
    const bool timid = map_action_has_flag(action_index, _harass_field_name_timid);

    if (timid) {
        vassert(action_index == globals.action_index, "action_index == globals.action_index");
        // Survivors are moved down in place. The write position never passes the read position,
        // and the entry is copied out first, so nothing unread is overwritten.
        int16_t kept = 0;
        for (int16_t k = 0; k < globals.unit_count; ++k) {
            unit_data unit = globals.units[k];
            if (!band::unit_still_there(unit.monster_index, unit.monster_identifier)) {
                // Activated once for each lost unit, so three losses in one run activate the list
                // three times.
                band::activate_list(action_index, BAND_CASUALTY_FIELD_NAME);
                continue;
            }
            const bool carrying = holds_something(&unit);
            if (carrying) {
                unit.flags |= _harass_unit_carrying_item_flag;
                // Picking the item up ends the wait early: with a delay of 0 the unit already
                // decides in this run's run_timid_pack.
                if (unit.state == _harass_state_picking_up_item_to_throw) {
                    unit.state = _harass_state_idle;
                    unit.delay = 0;
                }
            } else {
                // Once the item has been thrown or dropped, clearing the flag lets the unit search
                // for another.
                unit.flags &= ~_harass_unit_carrying_item_flag;
            }
            globals.units[kept++] = unit;
        }
        globals.unit_count = kept;
        if (kept == 0) return _map_action_proc_deactivate_flag;
        // Read again on each run, since the first unit may be a different one after losses and the
        // search for enemies depends on its team.
        globals.team_index = band::unit_team(globals.units[0].monster_index);
        run_timid_pack(action_index, &globals);
    } else {
        // Going backwards means a removal shifts only entries that have been checked already. With
        // A, B, C and B lost, C moves into slot 1 and the loop goes on with slot 0. Survivors may
        // change between odd and even slots, and with that the side they step to.
        for (int16_t k = int16_t(globals.unit_count - 1); k >= 0; --k) {
            const unit_data &unit = globals.units[k];
            if (band::unit_still_there(unit.monster_index, unit.monster_identifier)) continue;
            band::activate_list(action_index, BAND_CASUALTY_FIELD_NAME);
            memmove(&globals.units[k], &globals.units[k + 1], sizeof(unit_data) * size_t(globals.unit_count - k - 1));
            --globals.unit_count;
        }
        if (globals.unit_count == 0) return _map_action_proc_deactivate_flag;
        globals.team_index = band::unit_team(globals.units[0].monster_index);
        for (int16_t k = 0; k < globals.unit_count; ++k) run_harass_unit(action_index, &globals, &globals.units[k], k);
        // Done after the whole pack has acted, so that run_harass_unit compares against the
        // vitality of the previous run and not the current one.
        for (int16_t k = 0; k < globals.unit_count; ++k) {
            const object_data *body = band::unit_object(globals.units[k].monster_index);
            if (body) globals.units[k].last_vitality = body->vitality;
        }
    }

    globals.flags |= _globals_initialized_flag;
    // The steps above changed a local copy. Without this write the states, delays and removals
    // would be lost, and a new pack would be set up from scratch each time.
    band::store_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals);
    return 0;
}

} // namespace vesk
