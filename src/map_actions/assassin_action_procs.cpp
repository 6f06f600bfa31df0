// assassin_action_procs.cpp: "assa" sends a few units after enemies that stand alone, circling round enemy groups on
// the way; "suic" drives suicide units at the most rewarding enemy group, keeps them off their own side and away
// from missile units that face them, and sets them off among crowds.
//
// Both bring their units onto the map themselves when their delays run out, read the battlefield from the spatial
// supergroups, and keep their bands in "#glo".

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/small_band_action_procs.h"
#include "map_actions/spatial_groups.h"
#include "units/alliances.h"
#include "units/monster_definitions.h"
#include "units/monster_entrances.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// The first two fields are read by both procedures, the rest by suicide_action_proc alone. They
// are read when a band's record is set up, not on later passes.
constexpr field_tag _field_name_visibility_radius = make_tag("radi");
constexpr field_tag _field_name_delay = make_tag("dela");
constexpr field_tag _suicide_field_name_fear_duration = make_tag("fedu");
constexpr field_tag _suicide_field_name_detonation_threshhold = make_tag("deth");
constexpr field_tag _suicide_field_name_power_over_distance_threshhold = make_tag("dith");
constexpr field_tag _suicide_field_name_detonation_radius = make_tag("dera");
constexpr field_tag _suicide_field_name_minimum_power_threshhold = make_tag("mipt");
constexpr field_tag _suicide_field_name_inhibition = make_tag("suin");
constexpr field_tag _suicide_field_name_dumb = make_tag("dumb");

// These two limits size the unit arrays inside the stored records, so changing one changes the
// record's size and trips the static_assert below it.
constexpr int32_t MAXIMUM_MONSTERS_PER_ASSASSIN_GROUP = 10;
constexpr int32_t MAXIMUM_MONSTERS_PER_SUICIDE_GROUP = 64;
constexpr world_distance DEFAULT_ASSASSIN_VISIBILITY_RADIUS = 12800;
constexpr world_distance DEFAULT_VISIBILITY_RADIUS = 25600;
constexpr int32_t DEFAULT_FEAR_DURATION = 20;
constexpr int32_t DEFAULT_DETONATION_THRESHHOLD = 3;
constexpr fixed DEFAULT_MINIMUM_POWER_THRESHHOLD = FIXED_ONE;
constexpr world_distance DEFAULT_POWER_OVER_DISTANCE_THRESHOLD = 3072;
constexpr world_distance DEFAULT_DETONATION_RADIUS = 4096;
constexpr world_distance SUPERGROUP_AVOIDANCE_RADIUS = 3072;
constexpr int32_t AVOIDANCE_CIRCUMFERENCE = 1024;
// Two pi in 8.8 fixed point: 1608 / 256 is about 6.28. avoidance_step multiplies a radius by it
// and shifts right by 8 to get a circumference.
constexpr int32_t TWO_PI_8_8 = 1608;
constexpr int32_t MAXIMUM_AVOIDANCE_ANGLE = 4096;
constexpr world_distance MAXIMUM_ENEMY_MISSILE_RANGE = 16384;
constexpr world_distance RETREAT_DETONATION_BUFFER_RADIUS = 512;
constexpr int32_t ADJACENT_CELL_DIAMETER = 5;
// The angle of an arc of AVOIDANCE_CIRCUMFERENCE at a radius: 65536 × 1024 over the circumference.
constexpr int32_t AVOIDANCE_ARC_NUMERATOR = NUMBER_OF_ANGLES * AVOIDANCE_CIRCUMFERENCE;
// The product must fit a signed 32-bit integer, because avoidance_step divides it as one.
static_assert(AVOIDANCE_ARC_NUMERATOR == 67108864);

enum : uint32_t {
    _globals_initialized_flag = 1,
    _globals_dumb_flag = 2,
};

// One unit of the band. While delay is above 0 the unit waits off the map and monster_index stays
// NONE; the identifier is what make_monster_visible and the later check that the unit is still
// there work from.
struct assassin_unit_data {
    int16_t monster_index; // NONE until the unit is on the map
    int16_t monster_identifier;
    int16_t delay;
};

// Stored whole as "#glo"; changing it drops the records of running bands, which are then set up again.
struct assassin_globals {
    uint32_t flags;
    world_distance visibility_radius;
    int32_t detonation_threshhold;
    fixed minimum_power_threshhold;
    world_distance power_over_distance_threshhold;
    world_distance detonation_radius;
    int16_t action_index;
    int16_t unit_count;
    assassin_unit_data units[MAXIMUM_MONSTERS_PER_ASSASSIN_GROUP];
};
// Six 4-byte fields, two 2-byte fields and ten units of 6 bytes make 24 + 4 + 60 = 88, with no
// padding.
static_assert(sizeof(assassin_globals) == 88);

// Like assassin_unit_data, with fear_countdown added: the passes for which the unit still shies
// from missile units after one last faced it.
struct suicide_unit_data {
    int16_t monster_index; // NONE until the unit is on the map
    int16_t monster_identifier;
    int16_t fear_countdown;
    int16_t delay;
};

// Stored whole as "#glo"; changing it drops the records of running bands, which are then set up again.
struct suicide_globals {
    uint32_t flags;
    int16_t action_index;
    int16_t inhibition_action_index;
    world_distance visibility_radius;
    int32_t fear_duration;
    int32_t detonation_threshhold;
    fixed minimum_power_threshhold;
    world_distance power_over_distance_threshhold;
    world_distance detonation_radius;
    int16_t unit_count;
    suicide_unit_data units[MAXIMUM_MONSTERS_PER_SUICIDE_GROUP];
    int16_t pad;
};
// The fields before the units take 34 bytes and the 64 units 512, which makes 546; pad brings the
// record to 548, a multiple of 4, without hidden bytes.
static_assert(sizeof(suicide_globals) == 548);

// A unit due to act: brought onto the map on its first turn; false when it cannot be or its record is gone.
template <typename unit_data> bool unit_on_map(unit_data *unit, bool *was_on_map)
{
    *was_on_map = unit->monster_index != NONE;
    // was_on_map is taken before this call, so that a caller can tell a unit that died from one
    // that could not be brought on. The new index is written into the caller's copy and lasts only
    // if the caller puts that copy back into the record.
    if (unit->monster_index == NONE) unit->monster_index = make_monster_visible(unit->monster_identifier, NONE);
    return unit->monster_index != NONE && band::unit_still_there(unit->monster_index, unit->monster_identifier);
}

// The arc step round a circle of radius r: an arc of 1024 world units, at most the limit; a divisor of 0 gives the
// limit.
int32_t avoidance_step(world_distance radius, int32_t limit)
{
    // The divisor is the circumference. For a radius of 3072 it is 3072 * 1608 >> 8 = 19296, and
    // 67108864 / 19296 gives a step of 3477, about 19 degrees. A radius of 512 gives 3216 and a
    // step of 20867, which a limit of 4096 would cut. Small circles thus need the limit most.
    const int32_t divisor = int32_t((int64_t(radius) * TWO_PI_8_8) >> 8);
    if (divisor == 0) return limit;
    const int32_t step = int32_t(wrapping_quotient(AVOIDANCE_ARC_NUMERATOR, divisor));
    return step < limit ? step : limit;
}

world_point2d round_the_circle(world_point2d center, world_distance radius, world_point2d from, int32_t step)
{
    // Takes the unit's bearing as seen from the centre, turns it by the step and returns the point
    // at that bearing on the circle. A unit off the circle is therefore drawn onto it as it goes
    // round; a step of 0 sends it straight in or out, and a negative step turns the other way.
    return band::point_along(center, radius, arctangent(from.x - center.x, from.y - center.y) + step);
}

int32_t read_value(int16_t action_index, field_tag field_name, int16_t type, int32_t fallback)
{
    int32_t value;
    return get_indexed_long_integer_parameter(action_index, field_name, type, &value, 0) ? value : fallback;
}

// The band's subjects as identifiers, at most maximum.
int32_t band_identifiers(int16_t action_index, int16_t *identifiers, int32_t maximum)
{
    // A result below 0 becomes 0, so the set-up loops and unit_count see an empty band, and the
    // procedure then deactivates its action.
    const int32_t count = get_combined_map_action_parameter(action_index, BAND_SUBJECT_FIELD_NAME,
        _parameter_monster_identifier, identifiers, maximum);
    return count > 0 ? count : 0;
}

} // namespace

// Works in three steps: load or set up the record, drop the units that are gone while bringing on
// those whose delay has run out, then give orders to the units on the map. The second step must
// come first, because the third uses monster_index without checking it.
uint32_t assassin_action_proc(int16_t action_index)
{
    assassin_globals globals;
    // The count is checked as well as the load, since it bounds the loops over the fixed array. A
    // record that fails either test is built afresh from the action's parameters.
    if (!band::load_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals) || globals.unit_count < 0
        || globals.unit_count > MAXIMUM_MONSTERS_PER_ASSASSIN_GROUP) {
        globals = {};
        globals.action_index = action_index;
        globals.visibility_radius = read_value(action_index, _field_name_visibility_radius, _parameter_world_distance,
            DEFAULT_ASSASSIN_VISIBILITY_RADIUS);
        const int32_t delay = read_value(action_index, _field_name_delay, _parameter_integer, 0);
        int16_t identifiers[MAXIMUM_MONSTERS_PER_ASSASSIN_GROUP];
        const int32_t count = band_identifiers(action_index, identifiers, MAXIMUM_MONSTERS_PER_ASSASSIN_GROUP);
        for (int32_t k = 0; k < count; ++k) {
            globals.units[k] = {NONE, identifiers[k], 0};
            // Spreads the arrivals: a delay of 30 gives each unit a wait below 30 passes. The test
            // for 0 keeps the remainder from dividing by 0.
            if (delay != 0) globals.units[k].delay = int16_t(wrapping_remainder(vesk_random(), delay));
        }
        globals.unit_count = int16_t(count);
        map_action_debug(action_index, "#%d assassin monsters active", int(count));
    }
    vassert(action_index == globals.action_index, "action_index==globals.action_index");

    int16_t team = NONE;
    int16_t kept = 0;
    // Closes the gaps in place. kept is never ahead of k and the unit is copied out first, so no
    // unit is overwritten before it is read. Units after a dropped one move down a slot, which can
    // change the side on which they circle below.
    for (int16_t k = 0; k < globals.unit_count; ++k) {
        assassin_unit_data unit = globals.units[k];
        // A delay below 0 (from a negative "dela" or a damaged record) counts as run out: such a unit acts below, so
        // it must be on the map first.
        if (unit.delay <= 0) {
            bool was_on_map;
            if (!unit_on_map(&unit, &was_on_map)) continue;
            // The last unit found on the map sets the team used for the whole band. Any unit that
            // acts below has passed through here, so team is set by then.
            team = band::unit_team(unit.monster_index);
        }
        globals.units[kept++] = unit;
    }
    globals.unit_count = kept;
    // With no units left, waiting or on the map, the action asks to be deactivated.
    if (kept == 0) return _map_action_proc_deactivate_flag;

    for (int16_t k = 0; k < globals.unit_count; ++k) {
        assassin_unit_data *unit = &globals.units[k];
        // A unit whose delay reaches 0 here acts on the next pass, after the loop above has
        // brought it onto the map. A delay of 2 is spent in two passes, and the unit acts in the
        // third.
        if (unit->delay > 0) {
            --unit->delay;
            continue;
        }
        const world_point2d p = band::unit_position(unit->monster_index);
        const spatial_supergroup *lone = nullptr, *group = nullptr;
        int32_t lone_distance = 0, group_distance = 0;
        // Finds the nearest enemy that stands alone and the nearest enemy group of several.
        // Distances run to the supergroup's edge, so they are negative inside it, and the earlier
        // supergroup wins a tie.
        for (const spatial_supergroup *s = first_spatial_supergroup; s; s = s->next) {
            if (s->team_index == team || teams_are_allied(team, s->team_index)) continue;
            const int32_t distance = distance2d(&p, &s->center) - s->radius;
            if (s->monster_count == 1) {
                if (!lone || distance < lone_distance) {
                    lone = s;
                    lone_distance = distance;
                }
            } else if (!group || distance < group_distance) {
                group = s;
                group_distance = distance;
            }
        }

        bool attack = false, move = false;
        world_point2d destination = {0, 0};
        // A group this near gets in the way. The lone enemy may still be attacked if it is no
        // farther than the group, or if the dot product shows it square to the group or behind the
        // unit. With the group at (2000, 0) from the unit, a lone enemy at (-5000, 0) gives
        // -10000000 and is attacked; one at (5000, 0) is not, and the unit circles.
        if (group && group_distance <= SUPERGROUP_AVOIDANCE_RADIUS - 1) {
            const bool lone_clear = lone
                && (lone_distance <= group_distance
                    || int64_t(group->center.x - p.x) * (lone->center.x - p.x)
                            + int64_t(group->center.y - p.y) * (lone->center.y - p.y)
                        <= 0);
            if (lone_clear) {
                attack = true;
            } else {
                // The circle lies SUPERGROUP_AVOIDANCE_RADIUS outside the group's edge. Even and
                // odd slots go round opposite ways, so the band splits to both sides of the group.
                const world_distance r = group->radius + SUPERGROUP_AVOIDANCE_RADIUS;
                const int32_t step = avoidance_step(r, INT32_MAX);
                destination = round_the_circle(group->center, r, p, (k & 1) ? -step : step);
                move = true;
            }
        } else if (lone) {
            attack = true;
        } else if (group) {
            // With no lone enemy about, the unit closes on the nearest group until it comes within
            // the avoidance radius; from then on the first branch makes it circle there.
            destination = group->center;
            move = true;
        } else {
            map_action_debug(action_index, "assassin unit #%d idle", int(k));
        }

        if (attack) {
            const command_target_data command = {0};
            // The slot index, not the identifier: the attack reports to no action of the table's identifiers.
            handle_target_command(action_index, &command, 1, &unit->monster_index, 1, &lone->monster_index);
        } else if (move) {
            band::move_unit(band::SCRIPT_ORDER, unit->monster_index, destination);
        }
    }

    globals.flags |= _globals_initialized_flag;
    // The record was worked on as a local copy, so new map indexes, spent delays and dropped units
    // last to the next pass only through this store.
    band::store_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals);
    return 0;
}

// ---- suicide units

namespace {

// What a suicide unit does this pass. The two avoiding modes end in the same circling move and
// differ in their target and radius.
enum : int16_t { _action_idle = -1, _action_avoid, _action_avoid_friendly, _action_advance, _action_detonate };

// The octagonal estimate of the distance, less the supergroup's radius.
int32_t octagonal_distance(world_point2d p, const spatial_supergroup *s)
{
    // The longer side plus half the shorter, so no square root is needed. Sides of 3000 and 4000
    // give 5500 where the true distance is 5000; the estimate errs on the long side. Inside the
    // supergroup the result can be negative.
    const int32_t dx = std::abs(s->center.x - p.x), dy = std::abs(s->center.y - p.y);
    return std::max(dx, dy) + std::min(dx, dy) / 2 - s->radius;
}

// The enemy units standing in the 5 x 5 cells round the unit's cell, kept inside the mesh.
int32_t enemies_around(world_point2d p, int16_t team)
{
    // A cell is 512 world units wide, hence the shift by 9. Near an edge the window slides inward
    // rather than shrinking: on a mesh 64 cells wide, a unit in cell 63 is given cells 59 to 63,
    // and a unit in cell 0 gets cells 0 to 4.
    const int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;
    const int32_t x0 = std::max(0, std::min((p.x >> 9) - 2, width - ADJACENT_CELL_DIAMETER));
    const int32_t y0 = std::max(0, std::min((p.y >> 9) - 2, height - ADJACENT_CELL_DIAMETER));
    int32_t count = 0;
    band::for_each_cell_object(x0, y0, x0 + ADJACENT_CELL_DIAMETER - 1, y0 + ADJACENT_CELL_DIAMETER - 1,
        [&](const object_data *object) {
            if ((object->flags & _object_is_invisible_flag) || object->owner != _object_is_monster) return;
            const monster_data *monster = try_and_get_monster_data(object->owner_index);
            if (monster && !teams_are_allied(team, monster->owner_team_index)) ++count;
        });
    return count;
}

// Wholly under water, or with its middle below the surface.
bool in_deep_water(int16_t monster_index)
{
    // A unit whose object is gone counts as dry. For a body partly under, the middle decides: at z
    // 100 with a height of 400 the middle is at 300, which is deep under a surface at 350 but not
    // at 250.
    const object_data *body = band::unit_object(monster_index);
    if (!body) return false;
    if (body->flags & _object_wholly_under_media_flag) return true;
    if (!(body->flags & _object_partially_under_media_flag)) return false;
    const mesh_cell *cell = get_mesh_cell(body->location.position.x >> 9, body->location.position.y >> 9);
    return cell && body->location.position.z + body->height1 / 2 < cell->media_height;
}

// Gives one unit its order for this pass. It finds the nearest friends, the enemy supergroup to go
// for and the nearest missile group, turns them into a mode with a target, and then checks whether
// to go off instead. The unit must already be on the map, which suicide_action_proc sees to.
void run_suicide_unit(int16_t action_index, suicide_globals *globals, suicide_unit_data *unit, int16_t k)
{
    const world_point2d p = band::unit_position(unit->monster_index);
    const int16_t team = band::unit_team(unit->monster_index);

    const spatial_supergroup *friend_group = nullptr, *enemy = nullptr;
    int32_t friend_distance = 0, enemy_distance = 0;
    for (const spatial_supergroup *s = first_spatial_supergroup; s; s = s->next) {
        const int32_t distance = octagonal_distance(p, s);
        if (teams_are_allied(team, s->team_index)) {
            // A friendly supergroup centred exactly on the unit is taken to be the unit itself.
            // Counted as friends, it would be the nearest and make the unit steer away from its
            // own position.
            if (s->center.x == p.x && s->center.y == p.y) continue;
            if (!friend_group || distance < friend_distance) {
                friend_group = s;
                friend_distance = distance;
            }
            continue;
        }
        // A farther but stronger supergroup can replace the current choice if it is less than the
        // power-over-distance threshold farther off. With 3072 and a choice at 5000, a stronger
        // one at 8000 is taken, since 4928 is below 5000; one at 8100 is not. Each is compared
        // with the choice so far, so list order can matter.
        bool take = !enemy || distance < enemy_distance;
        if (!take) {
            take = (s->power > (globals->minimum_power_threshhold >> 8)
                       && enemy->power < globals->minimum_power_threshhold)
                || (s->power > enemy->power && distance - globals->power_over_distance_threshhold < enemy_distance);
        }
        if (take) {
            enemy = s;
            enemy_distance = distance;
        }
    }

    // Uses the plain spatial groups, since the unit type, facing and range are read from them. The
    // distance is measured to the end of the group's reach, so a value below 0 means the unit can
    // be shot at.
    const spatial_group *missile = nullptr;
    int32_t missile_distance = 0;
    for (const spatial_group *g = first_spatial_group; g; g = g->next_group) {
        if (teams_are_allied(team, g->team_index)) continue;
        const monster_definition *kind = get_monster_definition(g->monster_type);
        if (!kind || kind->monster_class != _monster_class_missile) continue;
        const int32_t distance = distance2d(&p, &g->center) - (g->radius + g->range);
        if (distance > MAXIMUM_ENEMY_MISSILE_RANGE - 1) continue;
        if (!missile || distance < missile_distance) {
            missile = g;
            missile_distance = distance;
        }
    }

    const bool dumb = globals->flags & _globals_dumb_flag;
    int16_t mode = _action_idle;
    world_point2d target = {0, 0};
    world_distance avoidance_radius = 0;
    // A dumb unit with an enemy heads straight for it, past friends and missile units alike.
    // Without an enemy it still steers clear of friends like the others.
    if (dumb && enemy) {
        mode = _action_advance;
        target = enemy->center;
    } else if (friend_group && friend_distance < globals->detonation_radius
        && (!enemy || friend_distance < enemy_distance)) {
        mode = _action_avoid_friendly;
        target = friend_group->center;
        avoidance_radius = friend_group->radius + globals->detonation_radius;
    } else if (!enemy) {
        mode = _action_idle;
    } else {
        mode = _action_advance;
        target = enemy->center;
        // Adding the radius back gives the estimated distance to the enemy's centre. A unit
        // already within its detonation radius of that centre presses on under fire instead of
        // turning aside.
        if (missile && missile_distance < 0 && enemy->radius + enemy_distance > globals->detonation_radius) {
            const int64_t facing_dot = int64_t(table_cosine(missile->facing)) * (p.x - missile->center.x)
                + int64_t(table_sine(missile->facing)) * (p.y - missile->center.y);
            // A positive dot product puts the unit in the half-plane the missile group faces, and
            // each such pass restarts the fear. With a duration of 20, the unit shies on that pass
            // and can do so for 19 more after the group turns away, as the count drops at the end
            // of each pass.
            if (facing_dot > 0) unit->fear_countdown = int16_t(globals->fear_duration);
            if (unit->fear_countdown != 0) {
                mode = _action_avoid;
                target = missile->center;
                avoidance_radius = missile->radius + missile->range;
            }
        }
    }
    if (enemy && mode != _action_idle) {
        // Positive when the enemy's velocity points away from the unit. An enemy that is leaving
        // but still well inside the detonation radius, by 512 units, sets the unit off before it
        // gets out of reach.
        const int64_t away = int64_t(enemy->velocity.i) * (enemy->center.x - p.x)
            + int64_t(enemy->velocity.j) * (enemy->center.y - p.y);
        if (away > 0 && enemy->radius + enemy_distance < globals->detonation_radius - RETREAT_DETONATION_BUFFER_RADIUS)
            mode = _action_detonate;
    }

    const int32_t around = enemies_around(p, team);
    // The second test lets a unit spend itself on a small group: two enemies around it, out of a
    // chosen group of two, are enough even with a threshold of 3.
    const bool detonate = around >= globals->detonation_threshhold || (enemy && around >= enemy->monster_count)
        || mode == _action_detonate;
    if (detonate) {
        // In deep water the unit does not use its ability but moves on towards its target; with no
        // target it stays where it is.
        if (in_deep_water(unit->monster_index)) {
            if (mode != _action_idle) band::move_unit(band::SCRIPT_ORDER, unit->monster_index, target);
        } else {
            band::general_order(band::SCRIPT_ORDER, _command_general_special_ability, 1, &unit->monster_index);
        }
    } else if (mode == _action_idle) {
        map_action_debug(action_index, "suicide unit #%d idle", int(k));
    } else if (mode == _action_advance || avoidance_radius == 0) {
        band::move_unit(band::SCRIPT_ORDER, unit->monster_index, target);
    } else {
        // The limit of 4096 is a sixteenth of a turn. A unit closer to the target's centre than
        // the detonation radius gets no step, so it backs straight out to the circle before going
        // round.
        int32_t step = avoidance_step(avoidance_radius, MAXIMUM_AVOIDANCE_ANGLE);
        if (k & 1) step = -step;
        if (distance2d(&p, &target) < globals->detonation_radius) step = 0;
        band::move_unit(band::SCRIPT_ORDER, unit->monster_index, round_the_circle(target, avoidance_radius, p, step));
    }
    if (unit->fear_countdown != 0) --unit->fear_countdown;
}

} // namespace

// Runs like assassin_action_proc, with two additions: another action can hold back the delays, and
// the death of a unit activates the actions named in the casualty field.
uint32_t suicide_action_proc(int16_t action_index)
{
    suicide_globals globals;
    if (!band::load_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals) || globals.unit_count < 0
        || globals.unit_count > MAXIMUM_MONSTERS_PER_SUICIDE_GROUP) {
        globals = {};
        globals.action_index = action_index;
        globals.visibility_radius = read_value(action_index, _field_name_visibility_radius, _parameter_world_distance,
            DEFAULT_VISIBILITY_RADIUS);
        globals.fear_duration = read_value(action_index, _suicide_field_name_fear_duration, _parameter_integer,
            DEFAULT_FEAR_DURATION);
        globals.detonation_threshhold = read_value(action_index, _suicide_field_name_detonation_threshhold,
            _parameter_integer, DEFAULT_DETONATION_THRESHHOLD);
        globals.minimum_power_threshhold = read_value(action_index, _suicide_field_name_minimum_power_threshhold,
            _parameter_fixed, DEFAULT_MINIMUM_POWER_THRESHHOLD);
        globals.power_over_distance_threshhold = read_value(action_index,
            _suicide_field_name_power_over_distance_threshhold, _parameter_world_distance,
            DEFAULT_POWER_OVER_DISTANCE_THRESHOLD);
        globals.detonation_radius = read_value(action_index, _suicide_field_name_detonation_radius,
            _parameter_world_distance, DEFAULT_DETONATION_RADIUS);
        int16_t inhibition;
        // The field holds an action identifier, which is turned into an index once, at set-up.
        // NONE stands for a band that nothing holds back.
        globals.inhibition_action_index = get_indexed_short_integer_parameter(action_index,
                                              _suicide_field_name_inhibition, _parameter_action_identifier, &inhibition,
                                              0)
            ? action_identifier_to_action_index(inhibition)
            : int16_t(NONE);
        if (map_action_has_flag(action_index, _suicide_field_name_dumb)) {
            globals.flags |= _globals_dumb_flag;
            map_action_debug(action_index, "these guys are dumb!");
        }
        const int32_t delay = read_value(action_index, _field_name_delay, _parameter_integer, 0);
        int16_t identifiers[MAXIMUM_MONSTERS_PER_SUICIDE_GROUP];
        const int32_t count = band_identifiers(action_index, identifiers, MAXIMUM_MONSTERS_PER_SUICIDE_GROUP);
        for (int32_t k = 0; k < count; ++k) {
            globals.units[k] = {NONE, identifiers[k], 0, 0};
            // Scales the random number instead of taking a remainder: a delay of 100 and a draw of
            // 32768 give 50. A delay below 1 leaves the units to come on at once.
            if (delay >= 1) globals.units[k].delay = int16_t((int64_t(delay) * vesk_random()) >> 16);
        }
        globals.unit_count = int16_t(count);
        map_action_debug(action_index, "#%d suicide monsters active", int(count));
    }
    vassert(action_index == globals.action_index, "action_index==globals.action_index");

    int16_t kept = 0;
    for (int16_t k = 0; k < globals.unit_count; ++k) {
        suicide_unit_data unit = globals.units[k];
        if (unit.delay <= 0) {
            bool was_on_map;
            if (!unit_on_map(&unit, &was_on_map)) {
                // Only a unit that had been on the map counts as a casualty. One that could not be
                // brought on is dropped without a report.
                if (was_on_map) {
                    map_action_debug(action_index, "suicide unit #%d died", int(k));
                    call_functions_with_actions_in_parameter(activate_map_action, action_index,
                        BAND_CASUALTY_FIELD_NAME);
                }
                continue;
            }
        }
        globals.units[kept++] = unit;
    }
    globals.unit_count = kept;
    if (kept == 0) return _map_action_proc_deactivate_flag;

    const map_action *inhibition = globals.inhibition_action_index == NONE
        ? nullptr
        : get_map_action(globals.inhibition_action_index);
    // The hold ends once the other action has its succeeded flag. It stops the countdowns and
    // nothing else, so a unit whose delay is already 0 comes on and acts regardless.
    const bool released = globals.inhibition_action_index == NONE
        || (inhibition && (inhibition->flags & _map_action_succeeded_flag));
    for (int16_t k = 0; k < globals.unit_count; ++k) {
        suicide_unit_data *unit = &globals.units[k];
        if (unit->delay > 0) {
            if (released) --unit->delay;
            continue;
        }
        run_suicide_unit(action_index, &globals, unit, k);
    }

    globals.flags |= _globals_initialized_flag;
    band::store_record(action_index, BAND_GLOBALS_FIELD_NAME, &globals);
    return 0;
}

} // namespace vesk
