// surround_action_procs.cpp: "surr" rings a band round the nearest enemy groups and charges through the attack AI
// after its losses or its time, "look" tests whether an enemy group can reach a band, "sham" has healers heal the
// most wounded ally.
//
// Surround and shaman order under the action's slot index rather than its identifier, so the units report to no
// action unless a map stores an identifier below 1024; the orders still run at once.

#include "foundation/errors.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/small_band_action_procs.h"
#include "map_actions/spatial_groups.h"
#include "units/alliances.h"
#include "units/units_private.h"

namespace vesk {

namespace {

constexpr field_tag _surround_field_name_losses = make_tag("loss");
constexpr field_tag _surround_field_name_time = make_tag("time");
constexpr field_tag _surround_field_name_activate_on_attack = make_tag("acat");
constexpr field_tag _shaman_field_name_allies = make_tag("ally");
constexpr field_tag _shaman_field_name_heal_threshold = make_tag("<vit");
constexpr field_tag _shaman_field_name_fallback = make_tag("fall");

constexpr int32_t MAXIMUM_MONSTERS_PER_SURROUND_ACTION_PROC = 126;
// The smaller cap for games at gameplay version 130 or below; it decides which units are counted
// and ordered there, so it has to stay as it is for them.
constexpr int32_t MAXIMUM_MONSTERS_PER_SURROUND_ACTION_PROC_13 = 30;
constexpr int32_t MAXIMUM_SURROUND_ANGULAR_DELTA = 10922;

// These values are saved in the record, so renumbering them would change what a stored surround
// means when it is loaded.
enum : int16_t { _surround_state_surrounding, _surround_state_attacking };

// Stored whole as "#cst"; changing it drops the records of running surrounds, which are then set up again.
struct surround_action_proc_globals {
    // The original count is NONE until the first pass has counted the band. A loss limit of NONE
    // means that losses cause no charge, and the time drops by one on each run.
    int16_t state;
    int16_t original_monster_count;
    int32_t losses_causing_a_charge;
    int32_t time_causing_a_charge;
};
static_assert(sizeof(surround_action_proc_globals) == 12);

// The enemy group nearest the point by its reach: distance minus radius and range (the first wins ties).
const spatial_group *nearest_reachable_enemy(world_point2d point, int16_t team)
{
    const spatial_group *nearest = nullptr;
    int32_t best = 0;
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (teams_are_allied(team, group->team_index)) continue;
        // Can be negative when the point is already inside the group's reach, so best can't serve
        // as a "none yet" mark. A group 3000 away with radius 400 and range 1000 scores 1600 and
        // beats one 2000 away that scores 1900.
        const int32_t value = distance2d(&point, &group->center) - (group->radius + group->range);
        if (!nearest || value < best) {
            nearest = group;
            best = value;
        }
    }
    return nearest;
}

// The action's own identifiers of the field (links not followed), each live one activated.
void activate_own_list(int16_t action_index, field_tag field_name)
{
    map_action_parameter parameter;
    if (!get_map_action_parameter(&parameter, action_index, _dont_resolve_links_flag, field_name,
            _parameter_action_identifier))
        return;
    const auto *identifiers = static_cast<const int16_t *>(extract_parameter_array_address(&parameter));
    if (identifiers) call_function_with_action_identifiers(activate_map_action, identifiers, parameter.count);
}

// Sends each unit to the edge of its nearest enemy group's reach, on the side where it already
// stands, turned towards the direction that leads away from its own band. Units may ring different
// groups, as each picks its own. The team is taken from the first unit, so the list must not be
// empty.
void surround_units(int16_t action_index, const int16_t *units, int32_t count)
{
    const int16_t team = band::unit_team(units[0]);
    for (int32_t i = 0; i < count; ++i) {
        const world_point2d position = band::unit_position(units[i]);
        const spatial_group *enemy = nearest_reachable_enemy(position, team);
        if (!enemy) continue;
        int64_t spread_x = 0, spread_y = 0;
        bool spread = false;
        for (int32_t j = 0; j < count; ++j) {
            if (j == i) continue;
            const world_point2d other = band::unit_position(units[j]);
            const int32_t dx = position.x - other.x, dy = position.y - other.y;
            // A unit at exactly the same spot gives no direction and would make the length zero,
            // so it is left out.
            if (dx == 0 && dy == 0) continue;
            const int32_t length = int32_t(isqrt(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy)));
            if (length == 0) continue;
            // Each neighbour adds a direction of about the same length, TRIG_MAGNITUDE, so a
            // distant one pushes as hard as a near one. The sums are 64 bits wide, as is the
            // product before the division.
            spread_x += int64_t(dx) * TRIG_MAGNITUDE / length;
            spread_y += int64_t(dy) * TRIG_MAGNITUDE / length;
            spread = true;
        }
        // A lone unit, or one whose whole band stands on its spot, has no direction to spread in
        // and gets no order this pass.
        if (!spread) continue;
        const int32_t away = arctangent(position.x - enemy->center.x, position.y - enemy->center.y);
        int32_t turn = signed_angular_difference(away, arctangent(int32_t(spread_x), int32_t(spread_y)));
        // The limit keeps the unit from being sent too far round the group: a spread direction
        // 15000 off the outward one turns it by only 10922, and the same holds for the other side.
        if (turn > MAXIMUM_SURROUND_ANGULAR_DELTA) turn = MAXIMUM_SURROUND_ANGULAR_DELTA;
        if (turn < -MAXIMUM_SURROUND_ANGULAR_DELTA) turn = -MAXIMUM_SURROUND_ANGULAR_DELTA;
        band::move_unit(action_index, units[i],
            band::point_along(enemy->center, enemy->radius + enemy->range, away + turn));
    }
}

} // namespace

// Loads or sets up the record, counts the band, decides on the charge, then orders the units and
// stores the record. The change to attacking is one way: nothing here returns a band to
// surrounding. An empty band still has its record stored before the action deactivates.
uint32_t surround_action_proc(int16_t action_index)
{
    surround_action_proc_globals globals;
    // The state is checked as well as the load, since any other value would reach the halt in the
    // switch below.
    if (!band::load_record(action_index, SURROUND_GLOBALS_FIELD_NAME, &globals)
        || (globals.state != _surround_state_surrounding && globals.state != _surround_state_attacking)) {
        globals = {_surround_state_surrounding, NONE, NONE, NONE};
        int32_t value;
        if (band::read_integer(action_index, _surround_field_name_losses, &value))
            globals.losses_causing_a_charge = value;
        if (band::read_integer(action_index, _surround_field_name_time, &value)) globals.time_causing_a_charge = value;
    }

    int16_t units[MAXIMUM_MONSTERS_PER_SURROUND_ACTION_PROC];
    const int32_t maximum = gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTERS_PER_SURROUND_ACTION_PROC
                                                                         : MAXIMUM_MONSTERS_PER_SURROUND_ACTION_PROC_13;
    const int32_t count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, maximum, units);
    world_point2d center;
    get_centerpoint_of_monster_indexes(int16_t(count), units, &center);
    // Taken once, on the first pass, so later losses are measured against that count and units
    // that join make up for units lost.
    if (globals.original_monster_count == NONE) globals.original_monster_count = int16_t(count);

    int16_t charge = NONE;
    // With 10 units at the start and a limit of 4, the charge comes when 6 are left. This is
    // tested even when nobody is left, so a band wiped out in one pass can still activate its
    // list.
    if (globals.losses_causing_a_charge != NONE
        && globals.original_monster_count - count >= globals.losses_causing_a_charge)
        charge = 1;
    // The old value is tested and the new one stored: a time of 3 charges on the fourth run, a
    // time of 0 on the first.
    const int32_t time = globals.time_causing_a_charge--;
    if (time == 0) charge = 1;
    // The state test makes the list activate once, on the pass that starts the charge, even though
    // the loss condition may hold on later passes.
    if (charge == 1 && globals.state != _surround_state_attacking) {
        activate_own_list(action_index, _surround_field_name_activate_on_attack);
        globals.state = _surround_state_attacking;
    }

    if (count > 0) {
        switch (globals.state) {
        case _surround_state_attacking: {
            attack_ai_configuration configuration;
            parse_attack_ai_configuration(&configuration, action_index);
            // Set after the parse so that the band's current centre is what the attack gets as its
            // focus; both are worked out again on every pass.
            configuration.focus = center;
            attack_with_monster_indexes(units, int16_t(count), &configuration);
            break;
        }
        case _surround_state_surrounding: surround_units(action_index, units, count); break;
        default: halt(); break;
        }
    }
    band::store_record(action_index, SURROUND_GLOBALS_FIELD_NAME, &globals);
    return count > 0 ? 0u : uint32_t(_map_action_proc_deactivate_flag);
}

// Succeeds when some group not allied with the band can reach it, and also when the band has no
// live unit. It reads the spatial groups, so they must have been built for this pass.
uint32_t look_action_proc(int16_t action_index)
{
    int16_t units[MAXIMUM_MONSTERS_PER_MAP];
    const int32_t count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_MONSTERS_PER_MAP, units);
    if (count <= 0) return _map_action_proc_succeeded_flag;
    world_point2d center;
    const world_distance spread = get_centerpoint_of_monster_indexes(int16_t(count), units, &center);
    const int16_t team = band::unit_team(units[0]);
    for (const spatial_group *group = first_spatial_group; group; group = group->next_group) {
        if (teams_are_allied(team, group->team_index)) continue;
        // Radius, range and the band's own spread all shorten the distance. With 300, 1000 and
        // 500, a group 1799 away succeeds and one at 1800 doesn't.
        if (distance2d(&center, &group->center) - group->radius - group->range - spread < 0)
            return _map_action_proc_succeeded_flag;
    }
    return 0;
}

// Picks one ally for all healers: the one with the lowest share of its vitality below the
// threshold. Missing healers, allies or threshold return 0 at once, without triggering the
// fallback, which is for a search that found nobody to heal.
uint32_t shaman_action_proc(int16_t action_index)
{
    int16_t healers[MAXIMUM_MONSTERS_PER_MAP];
    int32_t healer_count = band::live_units(action_index, BAND_SUBJECT_FIELD_NAME, MAXIMUM_MONSTERS_PER_MAP, healers);
    healer_count = remove_monsters_that_have_left_the_mesh(healers, healer_count);
    if (healer_count <= 0) return 0;
    int16_t allies[MAXIMUM_MONSTERS_PER_MAP];
    int32_t ally_count = band::live_units(action_index, _shaman_field_name_allies, MAXIMUM_MONSTERS_PER_MAP, allies);
    ally_count = remove_monsters_that_have_left_the_mesh(allies, ally_count);
    if (ally_count <= 0) return 0;
    fixed threshold;
    if (!get_indexed_long_integer_parameter(action_index, _shaman_field_name_heal_threshold, _parameter_fixed,
            &threshold, 0)) {
        map_action_debug(action_index, "No heal threshold!");
        return 0;
    }

    int16_t target = NONE;
    int32_t lowest = 0;
    for (int32_t k = 0; k < ally_count; ++k) {
        const object_data *object = band::unit_object(allies[k]);
        if (!object) continue;
        // A fixed share in which 65536 is full: 30 of 120 gives 16384. The product is made in 64
        // bits so that it can't overflow, and a maximum of 0 counts as a share of 0.
        const int32_t fraction = object->maximum_vitality
            ? int32_t((int64_t(object->vitality) * 65536) / object->maximum_vitality)
            : 0;
        // Full health is ruled out separately, so a threshold above 65536 doesn't select unhurt
        // allies. An ally exactly at the threshold isn't chosen either.
        if (fraction >= 65536 || fraction >= threshold) continue;
        if (target == NONE || fraction < lowest) {
            target = allies[k];
            lowest = fraction;
        }
    }

    if (target != NONE) {
        const command_target_data command = {int16_t(1 << _command_target_special_ability_bit)};
        const int32_t limit = gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND
                                                                           : MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13;
        // The slot index, not the identifier: see the note at the top of the file.
        for (int32_t first = 0; first < healer_count; first += limit) {
            // One command holds a limited number of units, so the healers go out in batches at the
            // same target: with a limit of 16, 40 healers would go as 16, 16 and 8.
            const int32_t n = healer_count - first < limit ? healer_count - first : limit;
            handle_target_command(action_index, &command, int16_t(n), healers + first, 1, &target);
        }
        return _map_action_proc_succeeded_flag;
    }
    int16_t fallback;
    if (get_indexed_short_integer_parameter(action_index, _shaman_field_name_fallback, _parameter_action_identifier,
            &fallback, 0)) {
        const int16_t fallback_index = action_identifier_to_action_index(fallback);
        // The result stays 0 even when the fallback is triggered; success is reported only when a
        // heal was ordered.
        if (fallback_index != NONE) trigger_map_action(fallback_index);
    }
    return 0;
}

} // namespace vesk
