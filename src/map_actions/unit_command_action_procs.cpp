// unit_command_action_procs.cpp: "atta", "gene", "move" and "pick": a script's orders to units.
//
// The orders run at once on every machine under an internal identifier other than NONE, so they are never queued,
// sent or recorded: every machine runs the same script at the same tick. A unit keeps the identifier and later
// reports to the action that has it; "atta" passes its slot index rather than its identifier, so its attackers
// report to no action unless a map stores an identifier below 1024. Orders of more units than one command holds go
// in consecutive batches, in list order.

#include <cstring>

#include "foundation/errors.h"
#include "map_actions/attack_ai.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/unit_action_procs.h"
#include "units/monster_actions.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/random.h"

namespace vesk {

namespace {

// The same four characters can name different fields from one action to the next: "type" is a
// class of targets for an attack but the kind of order for a general command, and "clos" means
// closing on the enemy for an attack but picking the nearest waypoint for a movement. Each
// procedure reads just its own action's fields, so the repeats do not collide.
constexpr field_tag _field_name_subject = make_tag("subj");
constexpr field_tag _attack_charm_flag = make_tag("chrm");
constexpr field_tag _attack_all_field_name = make_tag("_all");
constexpr field_tag _attack_ground_field_name = make_tag("wayp");
constexpr field_tag _attack_object = make_tag("proj");
constexpr field_tag _attack_command_field_name_object = make_tag("obje");
constexpr field_tag _attack_enemy_team = make_tag("team");
constexpr field_tag _attack_ai_type = make_tag("type");
constexpr field_tag _attack_polygon = make_tag("poly");
constexpr field_tag _attack_polygon_is_closed_flag = make_tag("clpo");
constexpr field_tag _attack_polygon_is_reversed = make_tag("repo");
constexpr field_tag _attack_dont_retarget_flag = make_tag("dore");
constexpr field_tag _attack_close_on_enemy_flag = make_tag("clos");
constexpr field_tag _attack_nearest_enemy_flag = make_tag("near");
constexpr field_tag _general_command_field_name_type = make_tag("type");
constexpr field_tag _movement_command_field_name_waypoints = make_tag("wayp");
constexpr field_tag _movement_command_field_name_closest_waypoint = make_tag("clos");
constexpr field_tag _movement_command_field_name_cyclical_repeat_flag = make_tag("cycl");
constexpr field_tag _movement_command_field_name_back_and_forth_repeat_flag = make_tag("back");
constexpr field_tag _movement_command_field_name_preserves_target_flag = make_tag("prta");
constexpr field_tag _movement_command_field_name_formation_index = make_tag("form");
constexpr field_tag _movement_command_field_name_face_toward_monster = make_tag("obfa");
constexpr field_tag _movement_command_field_name_final_facing = make_tag("fifa");
constexpr field_tag _pick_up_object_identifier = make_tag("obje");

// Sizes the stack arrays of slots and identifiers below. A list read into one of them must be
// asked for with this maximum or a smaller one.
constexpr int32_t MAXIMUM_SUBJECTS = MAXIMUM_MONSTERS_PER_MAP;
// Sizes both arrays of the pick up procedure, so at most 20 object identifiers are read from one
// action.
constexpr int16_t MAXIMUM_OBJECTS_PER_PICK_UP_COMMAND = 20;

// A procedure that returns 0 reports neither of these two flags. That is how a missing target or a
// missing field is answered below.
constexpr uint32_t SUCCEEDED = _map_action_proc_succeeded_flag;
constexpr uint32_t DEACTIVATE = _map_action_proc_deactivate_flag;

// The size depends on the gameplay version, so the same script may be split into different batches
// under different versions. It also caps the defenders of an attack and the subjects of a
// movement, which are not split.
int16_t command_limit()
{
    return int16_t(gameplay_version_above(GAMEPLAY_VERSION_130) ? MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND
                                                                : MAXIMUM_MONSTER_IDENTIFIERS_PER_COMMAND_13);
}

bool has_flag(int16_t action_index, field_tag field_name)
{
    return map_action_has_flag(action_index, field_name);
}

// Element 0 is the one that counts; further elements are ignored. On false the field is treated as
// absent, and callers do not look at the value.
bool read_integer(int16_t action_index, field_tag field_name, int32_t *value)
{
    return get_indexed_long_integer_parameter(action_index, field_name, _parameter_integer, value, 0);
}

// The listed units that still exist, as slots, at most maximum identifiers read.
int32_t monster_list(int16_t action_index, field_tag field_name, int32_t maximum, int16_t *monster_indexes)
{
    int16_t identifiers[MAXIMUM_SUBJECTS];
    // The clamp keeps a caller's larger maximum from running past the local array.
    if (maximum > MAXIMUM_SUBJECTS) maximum = MAXIMUM_SUBJECTS;
    // The maximum applies to identifiers, before they become slots. Identifiers of units that are
    // gone therefore use up places: with a maximum of 20 and 5 dead units among the first 20, at
    // most 15 slots come back.
    int32_t count = get_combined_map_action_parameter(action_index, field_name, _parameter_monster_identifier,
        identifiers, maximum);
    if (count <= 0) return 0;
    return monster_identifiers_to_monster_indexes(identifiers, monster_indexes, count);
}

// The parameter's points, pointing into the parameter buffer (valid until the next change of a parameter).
const world_point2d *points_of(const map_action_parameter *parameter)
{
    return static_cast<const world_point2d *>(extract_parameter_array_address(parameter));
}

// True does not promise points, because empty arrays are asked for too. Callers must test the
// count, and the pointer from points_of, before reading.
bool find_points(int16_t action_index, field_tag field_name, map_action_parameter *parameter)
{
    return get_map_action_parameter(parameter, action_index, _return_empty_arrays_flag, field_name,
        _parameter_world_point2d);
}

bool unit_is_visible(const monster_data *monster)
{
    return !(monster->extra_flags & _monster_is_invisible_extra_flag);
}

// Visible, not ambient life, and not standing on an invisible observer's marker.
bool unit_may_defend(const monster_data *monster)
{
    if (!unit_is_visible(monster) || (monster->extra_flags & _monster_is_ambient_life_extra_flag)) return false;
    // A unit without a marker passes; the observer flag can rule out just those units whose marker
    // is found.
    const marker_data *marker = get_marker_by_index(monster->marker_index);
    return !marker || !(marker->flags & _marker_is_invisible_observer_flag);
}

// A missing definition yields NONE, so the class tests below can compare the result without a null
// check of their own.
int16_t monster_class_of(const monster_data *monster)
{
    const monster_definition *definition = get_monster_definition(monster->type);
    return definition ? definition->monster_class : int16_t(NONE);
}

// A count of NONE is turned into 0, so that loops over the table see it as empty.
int16_t table_count(const datum_globals &table)
{
    return table.count == NONE ? int16_t(0) : table.count;
}

// Keeps, in order, the defenders the test accepts.
template <typename test> int32_t keep_defenders(int16_t *defenders, int32_t count, test accepts)
{
    // The list is compacted in place. This is sound because kept is never ahead of k, so no entry
    // is overwritten before it is read: {4, 7, 9} with 7 refused becomes {4, 9, 9} and the result
    // is 2.
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        const monster_data *monster = try_and_get_monster_data(defenders[k]);
        if (monster && accepts(monster)) defenders[kept++] = defenders[k];
    }
    return kept;
}

// Every unit in use, in slot order up to the limit, that the test accepts.
template <typename test> int32_t collect_defenders(int16_t *defenders, int32_t limit, test accepts)
{
    int32_t count = 0;
    // The scan stops at the limit, so when more units match, those in the lower slots are taken
    // and the rest are not looked at.
    for (int16_t index = 0; index < table_count(monster_data_globals) && count < limit; ++index) {
        const monster_data *monster = try_and_get_monster_data(index);
        if (monster && accepts(monster)) defenders[count++] = index;
    }
    return count;
}

// The height of an attacked point: the mesh's, raised to the water's surface over media.
world_distance attacked_point_height(const world_point2d *point)
{
    world_distance height = get_mesh_height(point, 0);
    // The shift by 9 turns world coordinates into cell indexes, 512 units to a cell: x = 1300
    // falls in column 2.
    const mesh_cell *cell = get_mesh_cell(point->x >> 9, point->y >> 9);
    // The media height can raise the point but not lower it, so ground that rises above the
    // surface keeps its mesh height.
    if (cell && (cell->flags & _mesh_cell_triangles_are_media_flags) && height < cell->media_height)
        height = cell->media_height;
    return height;
}

// A linear search in slot order that returns the first match. The caller passes a result of NONE
// straight to the object lookup and relies on getting null back for it.
int16_t find_object_by_identifier(int16_t identifier)
{
    for (int16_t index = 0; index < table_count(object_data_globals); ++index) {
        const object_data *object = try_and_get_object_data(index);
        if (object && object->identifier == identifier) return index;
    }
    return NONE;
}

// "chrm": each defender not already the first attacker's changes owner when that player has a definition of its
// original type. Whether any did.
bool charm_defenders(const monster_data *attacker, const int16_t *defenders, int32_t defender_count,
    int16_t action_index)
{
    bool charmed = false;
    for (int32_t k = 0; k < defender_count; ++k) {
        const monster_data *defender = try_and_get_monster_data(defenders[k]);
        if (!defender) continue;
        // Both the team and the player must match for a defender to be passed over. A unit of a
        // teammate differs in its player and can still be charmed.
        if (defender->owner_team_index == attacker->owner_team_index
            && defender->owner_player_index == attacker->owner_player_index)
            continue;
        bool found = false;
        // The attacker's player must have a unit definition of its own for the type. The search
        // compares orig_type rather than the current type, so a unit whose type has changed is
        // judged by what it was.
        for (int16_t type = 0; type < (unit_definitions.count == NONE ? 0 : unit_definitions.count); ++type) {
            const unit_definition *definition = get_unit_definition(type);
            if (definition && definition->player_index == attacker->owner_player_index
                && definition->monster_type == defender->orig_type) {
                found = true;
                break;
            }
        }
        if (found) {
            // One changed owner is enough for success, even if the other defenders could not be
            // charmed.
            change_monster_owner(defenders[k], attacker->owner_player_index, true);
            charmed = true;
        } else {
            // The type is checked against the table's bounds, and the table against null, before
            // the tag is read. The tag serves the debug message alone.
            const tag subgroup = defender->orig_type >= 0 && defender->orig_type < monster_definitions.count
                    && monster_definitions.subgroup_tags
                ? monster_definitions.subgroup_tags[defender->orig_type]
                : tag(NONE);
            map_action_debug(action_index, "defender %s not charmable", tag_to_string(subgroup));
        }
    }
    return charmed;
}

// One order per batch of the command limit, in list order.
template <typename order> void in_batches(const int16_t *monster_indexes, int32_t count, order give)
{
    const int16_t limit = command_limit();
    // With 45 units and a limit of 20 the orders hold 20, 20 and 5 units. Each batch points into
    // the caller's array, so the array must outlive the call to give.
    for (int32_t first = 0; first < count; first += limit) {
        const int32_t n = count - first < limit ? count - first : limit;
        give(int16_t(n), monster_indexes + first);
    }
}

} // namespace

// The target is chosen by the first field present: "_all", then "wayp", then "proj", then the
// units gathered from "obje", "team", "type" and "poly". An earlier kind ends the procedure, even
// when its list turns out empty, and the later ones are not read.
uint32_t attack_command_action_proc(int16_t action_index)
{
    int16_t attackers[MAXIMUM_SUBJECTS];
    int32_t attacker_count = monster_list(action_index, _field_name_subject, MAXIMUM_SUBJECTS, attackers);
    // Charming counts above version 151 only. With it the attackers under a user's control stay in
    // the list, since the removal on the next line is skipped.
    const bool charm = gameplay_version_above(GAMEPLAY_VERSION_151) && has_flag(action_index, _attack_charm_flag);
    if (!charm) attacker_count = remove_monster_indexes_under_user_control(attackers, attacker_count);
    // Having no attackers left deactivates the action, whereas having no target further down
    // returns 0 and sets no flag.
    if (attacker_count <= 0) return DEACTIVATE;
    const bool special = has_flag(action_index, ATTACK_WITH_SPECIAL_ABILITY_FIELD_NAME);
    const int16_t identifier = get_map_action_identifier(action_index);

    if (has_flag(action_index, _attack_all_field_name)) {
        map_action_debug(action_index, "attacking all nearby units");
        attack_ai_configuration configuration;
        // The attack AI gets the whole list in one call, without batches, and the special ability
        // flag has no part in this path.
        attack_with_monster_indexes(attackers, int16_t(attacker_count), new_attack_ai_configuration(&configuration));
        return SUCCEEDED;
    }

    map_action_parameter points;
    if (find_points(action_index, _attack_ground_field_name, &points)) {
        const world_point2d *list = points_of(&points);
        // A "wayp" field without points ends the action here; it does not fall through to the
        // other kinds of target.
        if (points.count <= 0 || !list) {
            map_action_error(action_index, "no points to attack!");
            return 0;
        }
        world_point2d point;
        // One point is drawn for the whole action, so all batches attack the same place. The cast
        // to 16 unsigned bits keeps the remainder from being negative: a draw of 10 with 3 points
        // picks element 1. The draw happens even for a single point, so the shared random sequence
        // advances by one each time this line runs.
        memcpy(&point, list + uint16_t(vesk_random()) % points.count, sizeof(point));
        command_attack_location_data command = {};
        // This bit marks attacks on script points; the attack on an object's position below leaves
        // it clear.
        command.flags = int16_t(1 << _command_attack_location_from_map_action_bit);
        if (special) command.flags = int16_t(command.flags | (1 << _command_attack_location_special_ability_bit));
        // The script gives two coordinates, so the height has to be worked out from the mesh and
        // the media at the drawn point.
        command.point = {point.x, point.y, attacked_point_height(&point)};
        map_action_debug(action_index, "attacking (%d, %d)", int(point.x), int(point.y));
        in_batches(attackers, attacker_count,
            [&](int16_t n, const int16_t *batch) { handle_attack_location_command(identifier, &command, n, batch); });
        return SUCCEEDED;
    }

    map_action_parameter objects;
    if (get_map_action_parameter(&objects, action_index, _return_empty_arrays_flag, _attack_object,
            _parameter_object_identifier)) {
        const auto *list = static_cast<const int16_t *>(extract_parameter_array_address(&objects));
        if (objects.count <= 0 || !list) {
            map_action_error(action_index, "no points to attack!");
            return 0;
        }
        int16_t object_identifier;
        // As with the points, one draw picks the target for all batches, and it is made even when
        // the list holds a single object.
        memcpy(&object_identifier, list + uint16_t(vesk_random()) % objects.count, sizeof(object_identifier));
        // An identifier that no object has gives NONE, then a null object, and the action ends
        // with 0 instead of drawing another.
        const object_data *object = try_and_get_object_data(find_object_by_identifier(object_identifier));
        if (!object) return 0;
        command_attack_location_data command = {};
        if (special) command.flags = int16_t(1 << _command_attack_location_special_ability_bit);
        // The object's full position is used, height included, so an object off the ground is
        // attacked where it is.
        command.point = object->location.position;
        map_action_debug(action_index, "attacking (%d, %d, %d)", int(command.point.x), int(command.point.y),
            int(command.point.z));
        in_batches(attackers, attacker_count,
            [&](int16_t n, const int16_t *batch) { handle_attack_location_command(identifier, &command, n, batch); });
        return SUCCEEDED;
    }

    const int16_t limit = command_limit();
    int16_t defenders[MAXIMUM_SUBJECTS];
    // The defenders are held to the size of one command because each batch of attackers receives
    // the whole list. The attackers have no such cap, as they are split.
    int32_t defender_count = monster_list(action_index, _attack_command_field_name_object, limit, defenders);
    // The first attacker stands for the group: its team tells friend from enemy in the search by
    // class, and its owner receives the charmed units.
    const monster_data *first_attacker = try_and_get_monster_data(attackers[0]);
    if (!first_attacker) return 0;

    int32_t team;
    if (read_integer(action_index, _attack_enemy_team, &team)) {
        // Listed defenders are narrowed to the team. Without any, the whole map is searched
        // instead, and that search also refuses ambient life and units on an invisible observer's
        // marker, which a list may contain.
        if (defender_count > 0) {
            defender_count = keep_defenders(defenders, defender_count,
                [&](const monster_data *m) { return unit_is_visible(m) && m->owner_team_index == team; });
        } else {
            defender_count = collect_defenders(defenders, limit,
                [&](const monster_data *m) { return m->owner_team_index == team && unit_may_defend(m); });
        }
        map_action_debug(action_index, "%d defenders match team index %d", int(defender_count), int(team));
    }

    int32_t monster_class;
    if (read_integer(action_index, _attack_ai_type, &monster_class)) {
        // The class applies to what the list and the team have left. If nothing is left, it starts
        // a search of its own, in which the value is compared directly with the unit's class.
        if (defender_count > 0) {
            // 0 keeps the missile units, any other value the rest.
            defender_count = keep_defenders(defenders, defender_count, [&](const monster_data *m) {
                bool missile = monster_class_of(m) == _monster_class_missile;
                return unit_is_visible(m) && (monster_class == 0 ? missile : !missile);
            });
        } else {
            defender_count = collect_defenders(defenders, limit, [&](const monster_data *m) {
                // The search by class takes units of every team but the first attacker's.
                return monster_class_of(m) == monster_class && m->owner_team_index != first_attacker->owner_team_index
                    && unit_may_defend(m);
            });
        }
        map_action_debug(action_index, "%d defenders matching type %d", int(defender_count), int(monster_class));
    }

    map_action_parameter polygon;
    // The polygon can only narrow. It finds no units by itself, so the earlier fields must have
    // supplied the defenders.
    if (get_map_action_parameter(&polygon, action_index, 0, _attack_polygon, _parameter_world_point2d)) {
        const bool closed = has_flag(action_index, _attack_polygon_is_closed_flag);
        const bool reversed = has_flag(action_index, _attack_polygon_is_reversed);
        const world_point2d *vertices = points_of(&polygon);
        defender_count = keep_defenders(defenders, defender_count, [&](const monster_data *m) {
            const object_data *object = try_and_get_object_data(m->object_index);
            // These refusals come before the reversed test, so an invisible unit or one without an
            // object is dropped even when the script asks for the units outside the polygon.
            if (!unit_is_visible(m) || !object || !vertices) return false;
            const world_point2d p = {object->location.position.x, object->location.position.y};
            // The comparison flips the answer when reversed is set: a unit inside gives true !=
            // true, which is false, and is dropped, while one outside is kept.
            return point_in_polygon_test(&p, vertices, polygon.count, closed) != reversed;
        });
        map_action_debug(action_index, "%d defenders inside geometry", int(defender_count));
    }

    if (defender_count == 0) {
        map_action_debug(action_index, "attacker count: %d defender count: %d", int(attacker_count),
            int(defender_count));
        return 0;
    }

    // Charming comes after all the filters, so the same fields choose its targets. It replaces the
    // attack; no target command is given.
    if (charm) return charm_defenders(first_attacker, defenders, defender_count, action_index) ? SUCCEEDED : 0;

    command_target_data command = {0};
    if (has_flag(action_index, _attack_dont_retarget_flag))
        command.flags = int16_t(command.flags | (1 << _command_target_dont_override_existing_target_bit));
    if (has_flag(action_index, _attack_close_on_enemy_flag))
        command.flags = int16_t(command.flags | (1 << _command_target_close_bit));
    // Attacking the nearest enemy takes precedence over the special ability: with both flags
    // present, the special bit stays clear.
    if (has_flag(action_index, _attack_nearest_enemy_flag)) {
        command.flags = int16_t(command.flags | (1 << _command_target_attack_closest_bit));
        map_action_debug(action_index, "attack closest: attackers: %d defenders: %d", int(attacker_count),
            int(defender_count));
    } else if (special) {
        command.flags = int16_t(command.flags | (1 << _command_target_special_ability_bit));
        map_action_debug(action_index, "special attack: attackers: %d defenders: %d", int(attacker_count),
            int(defender_count));
    } else {
        map_action_debug(action_index, "normal attack: attackers: %d defenders: %d", int(attacker_count),
            int(defender_count));
    }
    // Each batch of attackers is given the full list of defenders, not a share of it.
    in_batches(attackers, attacker_count, [&](int16_t n, const int16_t *batch) {
        // The slot index, not the identifier: see the note at the top of the file.
        handle_target_command(action_index, &command, n, batch, int16_t(defender_count), defenders);
    });
    return SUCCEEDED;
}

uint32_t general_command_action_proc(int16_t action_index)
{
    int16_t subjects[MAXIMUM_SUBJECTS];
    const int32_t subject_count = monster_list(action_index, _field_name_subject, MAXIMUM_SUBJECTS, subjects);
    if (subject_count <= 0) {
        map_action_debug(action_index, "missing or invalid subject field");
        return 0;
    }
    int32_t type;
    // An order without a type is refused here, so there is no default command.
    if (!read_integer(action_index, _general_command_field_name_type, &type)) {
        map_action_debug(action_index, "missing or invalid type field");
        return 0;
    }
    const command_general_data command = {0, int16_t(type)};
    const int16_t identifier = get_map_action_identifier(action_index);
    in_batches(subjects, subject_count,
        [&](int16_t n, const int16_t *batch) { handle_general_command(identifier, &command, n, batch); });
    return SUCCEEDED;
}

// Unlike the attack and the general command, this gives a single command, so subjects beyond the
// limit are not moved. It returns 0 on every path, after a movement too.
uint32_t movement_command_action_proc(int16_t action_index)
{
    const int16_t limit = command_limit();
    int16_t identifiers[MAXIMUM_SUBJECTS];
    // The identifiers are read here rather than through monster_list so that an empty subject
    // field, which is an error, can be told from a list whose units are all gone or under a user's
    // control, which is not.
    const int32_t identifier_count = get_combined_map_action_parameter(action_index, _field_name_subject,
        _parameter_monster_identifier, identifiers, limit);
    if (identifier_count <= 0) {
        map_action_error(action_index, "missing or invalid subject field");
        return 0;
    }
    int16_t subjects[MAXIMUM_SUBJECTS];
    int32_t subject_count = monster_identifiers_to_monster_indexes(identifiers, subjects, identifier_count);
    subject_count = remove_monster_indexes_under_user_control(subjects, subject_count);

    world_point2d waypoints[MAXIMUM_WAYPOINTS_PER_MONSTER];
    int32_t waypoint_count = 0;
    map_action_parameter stored;
    const bool found = find_points(action_index, _movement_command_field_name_waypoints, &stored);
    if (found) waypoint_count = stored.count;

    if (gameplay_version_above(GAMEPLAY_VERSION_170_BETA)
        && has_flag(action_index, _movement_command_field_name_closest_waypoint) && waypoint_count > 0) {
        world_point2d center;
        get_centerpoint_of_monster_indexes(int16_t(subject_count), subjects, &center);
        const world_point2d *list = points_of(&stored);
        if (list) {
            world_point2d closest;
            memcpy(&closest, list, sizeof(closest));
            // The first point is the starting best and the comparison below is strict, so of two
            // equally near points the earlier one wins.
            world_distance best = distance2d(&closest, &center);
            for (int32_t k = 1; k < waypoint_count; ++k) {
                world_point2d point;
                memcpy(&point, list + k, sizeof(point));
                const world_distance d = distance2d(&point, &center);
                if (d < best) {
                    best = d;
                    closest = point;
                }
            }
            // The action keeps the one point for every later trigger.
            set_map_action_parameter(&stored, 1, &closest);
            // The count must follow the stored parameter, which now holds one point; with the old
            // count the copy below would read past it.
            waypoint_count = 1;
        }
    }

    // The maximum is tested after the nearest point has been chosen, so a longer list is accepted
    // when it has been cut down to one. The test must stay ahead of the copy into the fixed array.
    if (waypoint_count > MAXIMUM_WAYPOINTS_PER_MONSTER) {
        map_action_error(action_index, "missing or too many waypoint(s) (maximum %d)", MAXIMUM_WAYPOINTS_PER_MONSTER);
        return 0;
    }
    if (waypoint_count > 0) {
        // The address is fetched again because storing the nearest point may have made the earlier
        // pointer invalid.
        const world_point2d *list = points_of(&stored);
        if (list) {
            memcpy(waypoints, list, sizeof(world_point2d) * size_t(waypoint_count));
        } else {
            waypoint_count = 0;
        }
    }

    command_movement_data command = {};
    // The cyclical flag wins when both repeat flags are present. Going back and forth is a form of
    // looping and needs both bits.
    if (has_flag(action_index, _movement_command_field_name_cyclical_repeat_flag)) {
        command.flags = int16_t(1 << _command_movement_loop_bit);
    } else if (has_flag(action_index, _movement_command_field_name_back_and_forth_repeat_flag)) {
        command.flags = int16_t((1 << _command_movement_loop_bit) | (1 << _command_movement_loop_back_and_forth_bit));
    }
    if (has_flag(action_index, _movement_command_field_name_preserves_target_flag))
        command.flags = int16_t(command.flags | (1 << _command_movement_preserves_target_index_bit));
    int32_t formation;
    if (read_integer(action_index, _movement_command_field_name_formation_index, &formation)) {
        command.flags = int16_t(command.flags | (1 << _command_movement_formation_bit));
        command.formation_index = int16_t(formation);
    }
    int16_t facing_units[MAXIMUM_SUBJECTS];
    const int32_t facing_count = monster_list(action_index, _movement_command_field_name_face_toward_monster, limit,
        facing_units);
    if (facing_count > 0) {
        world_point2d toward, from;
        get_centerpoint_of_monster_indexes(int16_t(facing_count), facing_units, &toward);
        get_centerpoint_of_monster_indexes(int16_t(subject_count), subjects, &from);
        // The units turn along the line from their own centre to the centre of the faced units, so
        // all of them get one common facing. From (100, 100) to (100, 300) the arguments are 0 and
        // 200.
        command.final_facing = angle(arctangent(toward.x - from.x, toward.y - from.y));
        command.flags = int16_t(command.flags | (1 << _command_movement_final_facing_bit));
    }
    int16_t final_facing;
    // An explicit angle is read last and replaces the facing worked out from the units above.
    if (get_indexed_short_integer_parameter(action_index, _movement_command_field_name_final_facing, _parameter_angle,
            &final_facing, 0)) {
        command.final_facing = angle(final_facing);
        command.flags = int16_t(command.flags | (1 << _command_movement_final_facing_bit));
    }

    // A command without waypoints is still given, with a null list, so an action can carry a
    // facing alone.
    if (subject_count > 0) {
        handle_movement_command(get_map_action_identifier(action_index), &command, int16_t(subject_count), subjects,
            int16_t(waypoint_count), waypoint_count > 0 ? waypoints : nullptr);
    }
    map_action_debug(action_index, "#%d monsters moved", int(subject_count));
    return 0;
}

uint32_t pick_up_object_action_proc(int16_t action_index)
{
    int16_t subjects[MAXIMUM_SUBJECTS];
    const int32_t subject_count = monster_list(action_index, _field_name_subject, MAXIMUM_SUBJECTS, subjects);
    if (subject_count <= 0) {
        map_action_debug(action_index, "no monsters to pick up anything");
        return 0;
    }
    int16_t identifiers[MAXIMUM_OBJECTS_PER_PICK_UP_COMMAND];
    int16_t objects[MAXIMUM_OBJECTS_PER_PICK_UP_COMMAND];
    const int32_t identifier_count = get_combined_map_action_parameter(action_index, _pick_up_object_identifier,
        _parameter_object_identifier, identifiers, MAXIMUM_OBJECTS_PER_PICK_UP_COMMAND);
    const int16_t object_count = identifier_count > 0
        ? object_identifiers_to_object_indexes(identifiers, objects, int16_t(identifier_count))
        : int16_t(0);
    // Besides reporting the failure, this keeps the remainder in the loop below from dividing by
    // zero.
    if (object_count <= 0) {
        map_action_debug(action_index, "no objects found to pick up");
        return 0;
    }
    const int16_t identifier = get_map_action_identifier(action_index);
    for (int32_t k = 0; k < subject_count; ++k) {
        // The objects are dealt out in turn: five units and two objects get objects 0, 1, 0, 1, 0,
        // so units beyond the number of objects share a target.
        const int16_t object_index = objects[k % object_count];
        const object_data *object = get_object_data(object_index);
        // The command names the object by its slot and by its identifier. Each unit gets its own
        // command of one subject, because the object differs from unit to unit.
        const command_pick_up_data command = {0, 0, object_index, object ? object->identifier : int16_t(NONE)};
        handle_pick_up_command(identifier, &command, 1, &subjects[k]);
    }
    return 0;
}

} // namespace vesk
