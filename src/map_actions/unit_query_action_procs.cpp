// unit_query_action_procs.cpp: "tuni" and "quni": a script's tests of a set of units and its queries of their values.
//
// "tuni" runs its tests in a fixed order over a running result: each test asked for can only make it false, except
// "user" and "clos", which replace it with their own outcome. The largest count of tested units ever seen divides
// the mean vitality and the remaining power, so both fall as units die. Its only random draws are those of "clos"
// between the two radii, one per candidate, on the synchronised generator.

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/unit_action_procs.h"
#include "units/monster_definitions.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "units/units_private.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/random.h"

namespace vesk {

namespace {

constexpr field_tag _test_units_field_name_subject = make_tag("subj");
constexpr field_tag _test_units_field_name_team = make_tag("team");
constexpr field_tag _test_unit_field_name_globals = make_tag("#glo");
constexpr field_tag _test_unit_krv_active = make_tag("_krv");
constexpr field_tag _test_unit_anticlump_active = make_tag("clmp");
// Shares the spelling "diff" with the old-style difficulty field further down. The two uses differ
// in how they are looked up: step 3 asks for a flag, step 16 for an integer parameter.
constexpr field_tag _test_unit_lists_differ = make_tag("diff");
constexpr field_tag _test_unit_lists_same = make_tag("same");
constexpr field_tag _test_units_field_name_enemies = make_tag("enem");
constexpr field_tag _test_units_are_on_terrain_types = make_tag("terr");
constexpr field_tag _test_units_field_name_polyset = make_tag("poly");
constexpr field_tag _test_units_field_name_polyset_is_closed_flag = make_tag("clpo");
constexpr field_tag _test_units_field_name_polyset_is_reversed = make_tag("repo");
constexpr field_tag _test_units_field_name_radius = make_tag("radi");
constexpr field_tag _test_units_field_name_radius_about_centerpoint = make_tag("crad");
constexpr field_tag _test_units_field_name_ignore_invisible_units = make_tag("igin");
constexpr field_tag _test_units_field_name_final_waypoint_near = make_tag("fwan");
constexpr field_tag _test_units_field_name_power_ratio_less_than = make_tag("por<");
constexpr field_tag _test_units_field_name_power_ratio_greater_than = make_tag("por>");
constexpr field_tag _test_units_field_name_greater_than_threshold = make_tag("___>");
constexpr field_tag _test_units_field_name_less_than_threshold = make_tag("___<");
constexpr field_tag _test_units_field_name_equal_to_threshold = make_tag("___=");
constexpr field_tag _test_units_ammo_greater_than = make_tag("ammo");
constexpr field_tag _test_units_mana_greater_than = make_tag("mana");
constexpr field_tag _test_units_exp_greater_than = make_tag("exp>");
constexpr field_tag _test_units_charges_greater_than = make_tag("chr>");
constexpr field_tag _test_units_height_above_mesh_greater_than = make_tag("hei>");
constexpr field_tag _test_units_selected = make_tag("sele");
constexpr field_tag _test_units_taunting = make_tag("taun");
constexpr field_tag _test_units_field_name_greater_than_health = make_tag(">vit");
constexpr field_tag _test_units_field_name_less_than_health = make_tag("<vit");
constexpr field_tag _test_units_field_name_change_in_health = make_tag("devi");
constexpr field_tag _test_units_field_name_greater_than_power = make_tag(">pow");
constexpr field_tag _test_units_field_name_less_than_power = make_tag("<pow");
constexpr field_tag _test_units_holding_object = make_tag("hold");
constexpr field_tag _test_unit_holding_inventory = make_tag("holi");
constexpr field_tag _test_units_holding_object_all = make_tag("_all");
constexpr field_tag _test_units_have_received_user_command = make_tag("user");
constexpr field_tag _test_units_field_name_greater_than_or_equal_to_difficulty_level = make_tag(">dif");
constexpr field_tag _test_units_field_name_less_than_or_equal_to_difficulty_level = make_tag("<dif");
constexpr field_tag _test_units_field_name_equal_to_difficulty_level = make_tag("=dif");
constexpr field_tag _test_units_field_name_old_style_greater_than_or_equal_to_difficulty_level = make_tag("diff");
constexpr field_tag _test_units_field_name_enemy_closer_than_radius = make_tag("clos");
constexpr field_tag _query_units_field_name_subject = make_tag("subj");

// Sizes the unit, enemy, identifier and query value arrays below, all of which live on the stack.
// A list filled into them must stop at this many entries.
constexpr int32_t MAXIMUM_TESTED_UNITS = MAXIMUM_MONSTERS_PER_MAP;
// Step 9 rejects a distance equal to or above this value, so 1537 itself no longer counts as near.
constexpr world_distance FINAL_WAYPOINT_NEAR_DISTANCE = 1537;
constexpr int32_t TEST_UNIT_GLOBALS_SIZE = 8;

// Kept in "#glo" as 8 characters: the count in bytes 0-1, the vitality in bytes 4-7.
struct test_unit_globals {
    // Raised in step 1 when the current count is larger and never lowered, so it survives the
    // deaths of the units it counted. It is the divisor in step 13.
    int16_t maximum_monster_count;
    // The mean vitality recorded by "devi" while the action is newly activated, in 16.16 fixed
    // point where 65536 is 1.0. No other test writes it.
    fixed initial_vitality;
};

// The buffer starts as zeros, so if the lookup leaves it untouched both members read as 0. Copying
// byte ranges rather than the whole structure keeps the stored layout independent of how the
// compiler pads the structure.
void read_test_unit_globals(int16_t action_index, test_unit_globals *globals)
{
    byte stored[TEST_UNIT_GLOBALS_SIZE] = {};
    get_map_action_structure(action_index, _test_unit_field_name_globals, TEST_UNIT_GLOBALS_SIZE, stored);
    memcpy(&globals->maximum_monster_count, stored, sizeof(globals->maximum_monster_count));
    memcpy(&globals->initial_vitality, stored + 4, sizeof(globals->initial_vitality));
}

// Must mirror the offsets used by read_test_unit_globals. Bytes 2 and 3 belong to neither member
// and are written as zero, so the stored field never carries stray stack contents.
void write_test_unit_globals(int16_t action_index, const test_unit_globals *globals)
{
    byte stored[TEST_UNIT_GLOBALS_SIZE] = {};
    memcpy(stored, &globals->maximum_monster_count, sizeof(globals->maximum_monster_count));
    memcpy(stored + 4, &globals->initial_vitality, sizeof(globals->initial_vitality));
    set_unique_map_action_parameter(action_index, _test_unit_field_name_globals, _parameter_character,
        TEST_UNIT_GLOBALS_SIZE, stored);
}

// Callers take false to mean that the field, or the element at that index, is not there, and so
// that its test was not asked for. The index lets a caller walk an array field one element at a
// time.
bool read_long(int16_t action_index, field_tag field_name, int16_t type, int32_t *value, int32_t index = 0)
{
    return get_indexed_long_integer_parameter(action_index, field_name, type, value, index);
}

// Resolves the identifiers in a field to monster indexes. The output must have room for
// MAXIMUM_TESTED_UNITS entries, since that many identifiers may be gathered. A field that yields
// nothing gives 0 and leaves the output untouched.
int32_t monster_list(int16_t action_index, field_tag field_name, int16_t *monster_indexes)
{
    int16_t identifiers[MAXIMUM_TESTED_UNITS];
    const int32_t count = get_combined_map_action_parameter(action_index, field_name, _parameter_monster_identifier,
        identifiers, MAXIMUM_TESTED_UNITS);
    return count > 0 ? monster_identifiers_to_monster_indexes(identifiers, monster_indexes, count) : 0;
}

// Null when either the monster or its object cannot be found, so callers check the result before
// reading flags or vitality.
const object_data *body_of(int16_t monster_index)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    return monster ? try_and_get_object_data(monster->object_index) : nullptr;
}

// A unit without an object is reported at (0, 0), which cannot be told from a unit really standing
// there. Code that must know the difference asks body_of first, as the circle test does.
world_point2d position_of(int16_t monster_index)
{
    const object_data *object = body_of(monster_index);
    return object ? world_point2d{object->location.position.x, object->location.position.y} : world_point2d{0, 0};
}

// Filters the list in place and keeps its order. The write position never passes the read
// position, so no unread entry is overwritten. With 4, 7, 9 and 7 refused, the array becomes 4, 9,
// 9 and 2 is returned, so the caller must adopt the returned count and ignore the tail. Entries
// with no monster data are dropped before the predicate runs, which lets predicates use the
// pointer unchecked.
template <typename test> int32_t keep_units(int16_t *monster_indexes, int32_t count, test accepts)
{
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        const monster_data *monster = try_and_get_monster_data(monster_indexes[k]);
        if (monster && accepts(monster, monster_indexes[k])) monster_indexes[kept++] = monster_indexes[k];
    }
    return kept;
}

bool listed(const int16_t *list, int32_t count, int16_t monster_index)
{
    for (int32_t k = 0; k < count; ++k) {
        if (list[k] == monster_index) return true;
    }
    return false;
}


// Gives numerator / maximum in 16.16 fixed point: 3 of 4 is 196608 / 4 = 49152, or 0.75. A zero
// maximum gives 0 instead of a division by zero. The shift is done unsigned so that it wraps
// rather than being undefined; a numerator must stay below 32768 to keep its sign.
int32_t fraction(int32_t numerator, int32_t maximum)
{
    if (maximum == 0) return 0;
    return wrapping_quotient32(int32_t(uint32_t(numerator) << 16), maximum);
}

// Whether the object is a dormant projectile whose definition has that subgroup tag.
bool dormant_projectile_of(int16_t object_index, tag subgroup)
{
    const object_data *object = try_and_get_object_data(object_index);
    // The owner index names a projectile definition only for this kind of owner, so the kind has
    // to be checked before the index is used.
    if (!object || object->owner != _object_is_dormant_projectile) return false;
    const int16_t type = object->owner_index;
    // Guards the table lookup below: an index outside the definitions, or a tag table that is not
    // there, counts as no match.
    if (type < 0 || type >= projectile_definitions.count || !projectile_definitions.subgroup_tags) return false;
    return projectile_definitions.subgroup_tags[type] == subgroup;
}

// "sele" reads the local player's selection, which no film or peer carries: it is made only in a local game that
// is not being recorded, so that a recorded game and its replay never differ on it.
bool selection_test_allowed()
{
    return game_.type == _game_type_local && !game_is_being_recorded();
}

// Whether every unit stands on a terrain type "terr" allows; true when it allows none.
bool check_monsters_on_terrain(int16_t action_index, const int16_t *monster_indexes, int32_t monster_count)
{
    // One bit for each terrain type from 0 to 15: allowing types 3 and 5 gives 0x28.
    uint32_t allowed = 0;
    int32_t value;
    for (int32_t k = 0; read_long(action_index, _test_units_are_on_terrain_types, _parameter_integer, &value, k); ++k) {
        // Values that do not fit the mask are ignored. If none of the listed values fits, the mask
        // stays empty and the test passes as if the field were absent.
        if (value >= 0 && value <= 15) allowed |= 1u << value;
    }
    if (!allowed) return true;
    for (int32_t k = 0; k < monster_count; ++k) {
        const world_point2d p = position_of(monster_indexes[k]);
        const int16_t terrain = get_mesh_terrain_type(&p);
        // The range check comes first because the shift is only meaningful for 0 to 15. A single
        // unit on another terrain fails the whole group, while an empty group passes.
        if (terrain < 0 || terrain > 15 || !(allowed & (1u << terrain))) return false;
    }
    return true;
}

} // namespace

// The list of units narrows as the steps proceed: the polygon, the circle and the mesh check
// remove units, and later steps see only those left. No step returns early, even once the result
// is false, because later steps update the saved globals, may replace the result and may draw from
// the synchronised generator. Returns the success flag or 0.
uint32_t test_units_action_proc(int16_t action_index)
{
    bool result = true;
    // Turns both the polygon and the circle inside out, so that units outside are kept.
    const bool reversed = map_action_has_flag(action_index, _test_units_field_name_polyset_is_reversed);
    // Applies to the tested units in the polygon and circle steps and to the enemies in step 17.
    // Without a polygon or circle, invisible tested units stay in the list.
    const bool ignore_invisible = map_action_has_flag(action_index, _test_units_field_name_ignore_invisible_units);
    test_unit_globals globals;
    // The globals are loaded once here and written back once at the end, whatever the outcome, so
    // that a new maximum or a new vitality baseline is kept even when the test fails.
    read_test_unit_globals(action_index, &globals);

    // 1. The tested units.
    int16_t units[MAXIMUM_TESTED_UNITS];
    int32_t count = 0;
    int32_t team;
    // "team" takes precedence: when it is present, "subj" is not read. Its list comes out in index
    // order, and units that have left the mesh stay in it until step 7.
    if (read_long(action_index, _test_units_field_name_team, _parameter_integer, &team)) {
        // The table count can be NONE, which is treated as an empty table here and again in step
        // 17.
        const int16_t table = monster_data_globals.count == NONE ? int16_t(0) : monster_data_globals.count;
        for (int16_t index = 0; index < table && count < MAXIMUM_TESTED_UNITS; ++index) {
            const monster_data *monster = try_and_get_monster_data(index);
            if (monster && monster->owner_team_index == team) units[count++] = index;
        }
    } else {
        count = monster_list(action_index, _test_units_field_name_subject, units);
    }
    // Measured before any region test, so units outside the region still weigh in the divisor of
    // step 13. If 10 units were seen and 4 at full vitality remain in the polygon, the mean
    // vitality is 4 * 65536 / 10 = 26214, about 0.4.
    if (count > globals.maximum_monster_count) globals.maximum_monster_count = int16_t(count);

    // 2. Game options.
    if (map_action_has_flag(action_index, _test_unit_krv_active) && !(game_.option_flags & _game_option_uses_krv_flag))
        result = false;
    // Both option tests can only require that an option is on. Without the field, the option has
    // no bearing on the result.
    if (map_action_has_flag(action_index, _test_unit_anticlump_active)
        && !(game_.option_flags & _game_option_uses_anticlump_flag))
        result = false;

    // 3. The lists.
    const bool same = map_action_has_flag(action_index, _test_unit_lists_same);
    // When both flags are set, "same" decides and "diff" is not looked at. The comparison uses the
    // list from step 1, before any region removes units from it.
    if (same || map_action_has_flag(action_index, _test_unit_lists_differ)) {
        int16_t enemies[MAXIMUM_TESTED_UNITS];
        const int32_t enemy_count = monster_list(action_index, _test_units_field_name_enemies, enemies);
        if (same) {
            // Equal counts plus membership in one direction prove equality as long as no tested
            // unit is repeated. Order does not matter, and two empty lists are the same.
            bool all = enemy_count == count;
            for (int32_t k = 0; all && k < count; ++k) all = listed(enemies, enemy_count, units[k]);
            result = result && all;
        } else {
            // "diff" passes as soon as one tested unit is also in the enemy list, so it asks
            // whether the lists overlap. An empty list on either side fails it.
            bool any = false;
            for (int32_t k = 0; !any && k < count; ++k) any = listed(enemies, enemy_count, units[k]);
            result = result && any;
        }
    }

    // 4. The terrain as the units stand before the region tests, in the versions that tested it there.
    if (gameplay_version_above(GAMEPLAY_VERSION_151) && !gameplay_version_above(GAMEPLAY_VERSION_171))
        result = result && check_monsters_on_terrain(action_index, units, count);

    // 5. The polygon.
    map_action_parameter polygon;
    // The polygon only shrinks the list and leaves the result alone. An action that wants to know
    // whether units are inside has to add a test that reacts to the count, such as those in step
    // 11.
    if (get_map_action_parameter(&polygon, action_index, 0, _test_units_field_name_polyset, _parameter_world_point2d)) {
        const bool closed = map_action_has_flag(action_index, _test_units_field_name_polyset_is_closed_flag);
        const auto *points = static_cast<const world_point2d *>(extract_parameter_array_address(&polygon));
        count = keep_units(units, count, [&](const monster_data *monster, int16_t index) {
            // Comes before the inside test so that reversing the polygon does not bring invisible
            // units back.
            if (ignore_invisible && (monster->extra_flags & _monster_is_invisible_extra_flag)) return false;
            const world_point2d p = position_of(index);
            // If the points cannot be had, every unit is dropped, reversed or not, because the
            // null check stands outside the comparison with reversed.
            return points && point_in_polygon_test(&p, points, polygon.count, closed) != reversed;
        });
    }

    // 6. The circle.
    map_action_parameter circle;
    if (get_map_action_parameter(&circle, action_index, 0, _test_units_field_name_radius, _parameter_world_point2d)) {
        world_point2d centre = {0, 0}, edge = {0, 0};
        get_indexed_world_point2d_parameter(action_index, _test_units_field_name_radius, &centre, 0);
        // One point is a centre whose radius comes from "crad"; with two points the second lies on
        // the edge and sets the radius. In any other case, or when "crad" is missing, the radius
        // stays 0, which keeps no unit, or every visible one when reversed.
        world_distance radius = 0;
        if (circle.count == 1) {
            int32_t value;
            if (read_long(action_index, _test_units_field_name_radius_about_centerpoint, _parameter_world_distance,
                    &value)) {
                radius = value;
            } else {
                map_action_debug(action_index, "expected radius about centerpoint but didn't get it");
            }
        } else if (circle.count == 2) {
            get_indexed_world_point2d_parameter(action_index, _test_units_field_name_radius, &edge, 1);
            radius = distance2d(&centre, &edge);
        }
        count = keep_units(units, count, [&](const monster_data *monster, int16_t index) {
            const object_data *object = body_of(index);
            // The object's own invisible flag removes a unit here whether or not "igin" is set,
            // and reversing does not restore it.
            if (!object || (object->flags & _object_is_invisible_flag)) return false;
            if (ignore_invisible && (monster->extra_flags & _monster_is_invisible_extra_flag)) return false;
            const world_point2d p = position_of(index);
            // The comparison is strict, so a unit exactly at the radius is outside, and is kept
            // when the circle is reversed.
            return (distance2d(&p, &centre) < radius) != reversed;
        });
    }

    // 7 and 8.
    count = remove_monsters_that_have_left_the_mesh(units, count);
    // Later versions test the terrain here, on the units that passed the regions and are still on
    // the mesh, where step 4 judged the unfiltered list. Up to version 151 neither check runs and
    // "terr" has no effect. If no units are left, the terrain test passes.
    if (gameplay_version_above(GAMEPLAY_VERSION_171))
        result = result && check_monsters_on_terrain(action_index, units, count);

    // 9. The last waypoints.
    world_point2d near_point;
    if (get_indexed_world_point2d_parameter(action_index, _test_units_field_name_final_waypoint_near, &near_point, 0)) {
        if (count == 0) {
            // Up to version 171 an empty list passes this test; later versions fail it. The split
            // must stay for older games to play out as they did.
            if (gameplay_version_above(GAMEPLAY_VERSION_171)) result = false;
        } else {
            for (int32_t k = 0; k < count; ++k) {
                const monster_data *monster = get_monster_data(units[k]);
                // The count is checked first because the last waypoint is found at count - 1. A
                // unit with no waypoints fails the test, and one failing unit fails the group.
                if (monster->waypoint_count <= 0
                    || distance2d(&monster->waypoints[monster->waypoint_count - 1], &near_point)
                        >= FINAL_WAYPOINT_NEAR_DISTANCE) {
                    result = false;
                    break;
                }
            }
        }
    }

    // 10. The power ratio of team 0 to team 1.
    int32_t ratio_below, ratio_above;
    const bool test_below = read_long(action_index, _test_units_field_name_power_ratio_less_than, _parameter_fixed,
        &ratio_below);
    const bool test_above = read_long(action_index, _test_units_field_name_power_ratio_greater_than, _parameter_fixed,
        &ratio_above);
    if (test_below || test_above) {
        // Both arrays are indexed by team and have room for teams 0 and 1 only.
        int32_t power[2] = {0, 0}, units_of[2] = {0, 0};
        for (int32_t k = 0; k < count; ++k) {
            const monster_data *monster = get_monster_data(units[k]);
            const monster_definition *definition = get_monster_definition(monster->type);
            // Skipping other teams also keeps the index within the two-element arrays.
            if (!definition || monster->owner_team_index < 0 || monster->owner_team_index > 1) continue;
            power[monster->owner_team_index] += definition->combined_power;
            units_of[monster->owner_team_index] += 1;
        }
        // The ratio is in 16.16 fixed point: power 30 against 20 is 1966080 / 20 = 98304, or 1.5.
        // When team 1 has no power the ratio is the largest value, so "por>" passes, and "por<"
        // fails for any smaller threshold. This also holds when neither team has units left.
        const int32_t ratio = power[1] == 0 ? INT32_MAX
                                            : wrapping_quotient32(int32_t(uint32_t(power[0]) << 16), power[1]);
        // Only a passing test logs the figures; a failing one just clears the result.
        const auto passes = [&](bool ok) {
            if (ok) {
                map_action_debug(action_index, "#%d/#%d ==> #%d/#%d == %3.2f", int(units_of[0]), int(units_of[1]),
                    int(power[0]), int(power[1]), double(ratio) / 65536.0);
            }
            result = result && ok;
        };
        // Both limits are inclusive, so a ratio equal to the threshold satisfies either test. With
        // both fields present the ratio must satisfy both.
        if (test_below) passes(ratio <= ratio_below);
        if (test_above) passes(ratio >= ratio_above);
    }

    // 11. Counts.
    int32_t threshold;
    // The three count tests are independent and must all hold when given together: "___>" 1 with
    // "___<" 5 accepts 2, 3 and 4. They see the units left after the regions and the mesh check.
    if (read_long(action_index, _test_units_field_name_greater_than_threshold, _parameter_integer, &threshold)) {
        if (count > threshold) {
            map_action_debug(action_index, "count: %d>%d", int(count), int(threshold));
        } else {
            result = false;
        }
    }
    if (read_long(action_index, _test_units_field_name_less_than_threshold, _parameter_integer, &threshold)) {
        if (count < threshold) {
            map_action_debug(action_index, "count: %d<%d", int(count), int(threshold));
        } else {
            result = false;
        }
    }
    if (read_long(action_index, _test_units_field_name_equal_to_threshold, _parameter_integer, &threshold)) {
        if (count == threshold) {
            map_action_debug(action_index, "count: %d==%d", int(count), int(threshold));
        } else {
            result = false;
        }
    }

    // 12. Per-unit thresholds: only the first present of the five is read.
    int32_t ammunition = -1, mana = -1, experience = -1, charges = -1, height = -1;
    bool charges_read = false, height_read = false;
    // The || stops at the first field found, so ammunition outranks mana and mana outranks
    // experience.
    bool per_unit = read_long(action_index, _test_units_ammo_greater_than, _parameter_integer, &ammunition)
        || read_long(action_index, _test_units_mana_greater_than, _parameter_fixed, &mana)
        || read_long(action_index, _test_units_exp_greater_than, _parameter_integer, &experience);
    // Charges and height are looked for only in versions above 151. They carry their own flags, so
    // a unit is not measured against an unread -1 and the charges call is skipped when not needed.
    if (!per_unit && gameplay_version_above(GAMEPLAY_VERSION_151)) {
        charges_read = read_long(action_index, _test_units_charges_greater_than, _parameter_integer, &charges);
        if (!charges_read)
            height_read = read_long(action_index, _test_units_height_above_mesh_greater_than, _parameter_integer,
                &height);
        per_unit = charges_read || height_read;
    }
    const bool selected = selection_test_allowed() && map_action_has_flag(action_index, _test_units_selected);
    const bool taunting = map_action_has_flag(action_index, _test_units_taunting);
    if (per_unit || selected || taunting) {
        if (count == 0) {
            // Older versions let an empty list pass the thresholds and the selection test, but
            // "taun" needs a taunting unit and so fails in every version.
            if (gameplay_version_above(GAMEPLAY_VERSION_171) || taunting) result = false;
        } else {
            bool any_taunting = false;
            for (int32_t k = 0; k < count; ++k) {
                const monster_data *monster = get_monster_data(units[k]);
                const monster_definition *definition = get_monster_definition(monster->type);
                const object_data *object = body_of(units[k]);
                // Taunting is a property of the group: one such unit is enough. The thresholds and
                // the selection must be met by every unit.
                if (monster->action == _monster_action_taunting) any_taunting = true;
                bool ok = (!charges_read || get_monster_artifact_charges(monster) > charges)
                    && monster->ammunition_count > ammunition && int32_t(monster->experience) > experience
                    && (!height_read || monster->height_over_mesh > height);
                // Mana is compared as a fraction of the definition's maximum: 30 of 40 is 49152,
                // above a threshold of 0.5 (32768). Monsters whose definition has no mana skip the
                // comparison and so are not failed by it.
                if (ok && definition && definition->maximum_mana != 0)
                    ok = fraction(uint16_t(monster->mana), definition->maximum_mana) > mana;
                // A unit without an object cannot be selected and fails the test.
                if (ok && selected) ok = object && (object->flags & _object_is_selected_flag);
                if (!ok) result = false;
            }
            if (taunting && !any_taunting) result = false;
        }
    }

    // 13. Vitality and power, over the largest count seen.
    int32_t above_vitality, below_vitality, vitality_change, above_power, below_power;
    const bool has_above_vitality = read_long(action_index, _test_units_field_name_greater_than_health,
        _parameter_fixed, &above_vitality);
    const bool has_below_vitality = read_long(action_index, _test_units_field_name_less_than_health, _parameter_fixed,
        &below_vitality);
    const bool has_change = read_long(action_index, _test_units_field_name_change_in_health, _parameter_fixed,
        &vitality_change);
    const bool has_above_power = read_long(action_index, _test_units_field_name_greater_than_power, _parameter_fixed,
        &above_power);
    const bool has_below_power = read_long(action_index, _test_units_field_name_less_than_power, _parameter_fixed,
        &below_power);
    if (has_above_vitality || has_below_vitality || has_change || has_above_power || has_below_power) {
        uint32_t vitality_sum = 0, power_sum = 0;
        for (int32_t k = 0; k < count; ++k) {
            const monster_data *monster = get_monster_data(units[k]);
            const monster_definition *definition = get_monster_definition(monster->type);
            const object_data *object = body_of(units[k]);
            // A unit skipped here adds nothing to the sums but was still counted in the divisor,
            // so it weighs like a dead one.
            if (!definition || !object) continue;
            const object_definition *body = get_object_definition(definition->object_type);
            // The maximum is that of the object's definition, while the "fvit" query divides by
            // the maximum stored in the object itself. The two fractions differ when those maxima
            // differ.
            const int32_t maximum = body ? body->maximum_vitality : 0;
            if (maximum != 0) vitality_sum += uint32_t(fraction(object->vitality, maximum));
            power_sum += uint32_t(int32_t(definition->combined_power));
        }
        const uint32_t divisor = uint32_t(uint16_t(globals.maximum_monster_count));
        // With no unit ever seen the divisor is 0, and both figures are set to 0 instead of
        // dividing.
        const fixed mean_vitality = divisor ? fixed(vitality_sum / divisor) : 0;
        // This is power per unit ever seen, not a share of the starting power. Of four units seen,
        // two left with powers 3 and 5 give (8 << 16) / 4 = 131072, or 2.0. The sum must stay
        // below 65536 for the shift to keep all its bits.
        const fixed remaining_power = divisor ? fixed((power_sum << 16) / divisor) : 0;
        if (has_above_vitality) {
            if (above_vitality < mean_vitality) {
                map_action_debug(action_index, "vitality: %d>%d", int(mean_vitality), int(above_vitality));
            } else {
                result = false;
            }
        }
        if (has_below_vitality) {
            if (below_vitality > mean_vitality) {
                map_action_debug(action_index, "vitality: %d<%d", int(mean_vitality), int(below_vitality));
            } else {
                result = false;
            }
        }
        if (has_change) {
            const map_action *action = get_map_action(action_index);
            // While the just-activated flag is set, each run takes the present mean as the
            // baseline and fails, since there is nothing yet to compare with.
            if (action && (action->flags & _map_action_was_just_activated_flag)) {
                globals.initial_vitality = mean_vitality;
                result = false;
            } else if (std::abs(globals.initial_vitality - mean_vitality) > vitality_change) {
                map_action_debug(action_index, "vitality changed more than threshold");
            } else {
                result = false;
            }
        }
        if (has_above_power) {
            if (remaining_power > above_power) {
                map_action_debug(action_index, "power: %d>%d", int(remaining_power), int(above_power));
            } else {
                result = false;
            }
        }
        if (has_below_power) {
            if (remaining_power < below_power) {
                map_action_debug(action_index, "power: %d<%d", int(remaining_power), int(below_power));
            } else {
                result = false;
            }
        }
    }

    // 14. Holding.
    int32_t held_value;
    const bool hold = read_long(action_index, _test_units_holding_object, _parameter_field_name, &held_value);
    int32_t inventory_value;
    const bool inventory = read_long(action_index, _test_unit_holding_inventory, _parameter_field_name,
        &inventory_value);
    if (hold || inventory) {
        tag wanted = tag(hold ? held_value : inventory_value);
        int32_t counted = 0;
        for (int32_t k = 0; k < count; ++k) {
            const monster_data *monster = get_monster_data(units[k]);
            if (dormant_projectile_of(monster->carrying_object_index, wanted)) {
                ++counted;
            } else if (monster->carrying_object_index == NONE && hold && gameplay_version_above(GAMEPLAY_VERSION_172)
                && wanted == tag(NONE)) {
                ++counted;
            } else if (inventory) {
                wanted = tag(inventory_value);
                if (gameplay_version_above(GAMEPLAY_VERSION_172) && wanted == tag(NONE)) {
                    // Here NONE asks for an empty inventory, again only after version 172.
                    if (monster->held_object_count == 0) ++counted;
                } else {
                    // Bounded by the array size as well as by the unit's own count, so the index
                    // stays inside the held object array.
                    for (int32_t h = 0; h < monster->held_object_count && h < MAXIMUM_ARTIFACTS_PER_MONSTER; ++h) {
                        if (dormant_projectile_of(monster->held_object_indexes[h], wanted)) {
                            ++counted;
                            // A unit counts once however many matching objects it holds. The
                            // "_all" check below compares counted with the number of units and
                            // depends on this.
                            break;
                        }
                    }
                }
            }
        }
        // One holder is enough unless "_all" is given. An empty group fails in either case.
        if (count == 0 || counted == 0) result = false;
        if (map_action_has_flag(action_index, _test_units_holding_object_all) && counted != count) result = false;
        map_action_debug(action_index, "%d monsters carrying %s", int(counted), tag_to_string(wanted));
    }

    // 15. A user command replaces the result.
    if (map_action_has_flag(action_index, _test_units_have_received_user_command)) {
        // Discards the outcome of all the steps above. The loop then stops at the first unit that
        // has the flag, and an empty list gives false. Steps 16 and 17 still come after, so a
        // difficulty test can turn this outcome false again.
        result = false;
        for (int32_t k = 0; k < count && !result; ++k)
            result = get_monster_data(units[k])->flags & _monster_has_received_user_command_flag;
    }

    // 16. Difficulty.
    const int32_t level = game_.difficulty_level;
    int32_t difficulty;
    // Fails only below the given level, so the level itself passes. The "<dif" test is inclusive
    // in the same way, and using both selects a range.
    if (read_long(action_index, _test_units_field_name_greater_than_or_equal_to_difficulty_level, _parameter_integer,
            &difficulty)
        && level < difficulty)
        result = false;
    if (read_long(action_index, _test_units_field_name_less_than_or_equal_to_difficulty_level, _parameter_integer,
            &difficulty)
        && level > difficulty)
        result = false;
    if (read_long(action_index, _test_units_field_name_equal_to_difficulty_level, _parameter_integer, &difficulty)
        && level != difficulty)
        result = false;
    // The same test as ">dif" under an older field name.
    if (read_long(action_index, _test_units_field_name_old_style_greater_than_or_equal_to_difficulty_level,
            _parameter_integer, &difficulty)
        && level < difficulty)
        result = false;

    // 17. An enemy close by replaces the result.
    int32_t inner;
    map_action_parameter radii;
    // The first lookup gives the number of radii, the second the inner radius itself.
    if (get_map_action_parameter(&radii, action_index, 0, _test_units_field_name_enemy_closer_than_radius,
            _parameter_world_distance)
        && read_long(action_index, _test_units_field_name_enemy_closer_than_radius, _parameter_world_distance,
            &inner)) {
        // With a single radius the band between the two is empty: a whole-number distance is
        // either at most inner or at least inner + 1. The test is then a plain distance check and
        // draws no random number.
        int32_t outer = inner + 1;
        if (radii.count == 2)
            read_long(action_index, _test_units_field_name_enemy_closer_than_radius, _parameter_world_distance, &outer,
                1);
        int16_t enemies[MAXIMUM_TESTED_UNITS];
        int32_t enemy_count = 0;
        map_action_parameter enemy_list;
        const bool enemies_given = get_map_action_parameter(&enemy_list, action_index, _return_empty_arrays_flag,
            _test_units_field_name_enemies, _parameter_monster_identifier);
        // A given list that resolves to no monsters leaves no candidates, so the test fails. It
        // does not fall back to the whole monster table.
        if (enemies_given) enemy_count = monster_list(action_index, _test_units_field_name_enemies, enemies);
        bool hit = false;
        for (int32_t k = 0; k < count && !hit; ++k) {
            const monster_data *tested = get_monster_data(units[k]);
            const world_point2d p = position_of(units[k]);
            const int16_t table = monster_data_globals.count == NONE ? int16_t(0) : monster_data_globals.count;
            const int32_t candidates = enemies_given ? enemy_count : table;
            for (int32_t c = 0; c < candidates && !hit; ++c) {
                const int16_t index = enemies_given ? enemies[c] : int16_t(c);
                const monster_data *candidate = try_and_get_monster_data(index);
                if (!candidate) continue;
                // Team and mesh are checked only when scanning the table. A list given by the
                // script is taken as it is, so units of the same team count too. In the table
                // scan, the team check also keeps a unit from matching itself.
                if (!enemies_given
                    && ((candidate->flags & _monster_has_left_the_mesh_flag)
                        || candidate->owner_team_index == tested->owner_team_index))
                    continue;
                if (ignore_invisible && (candidate->extra_flags & _monster_is_invisible_extra_flag)) continue;
                const world_point2d q = position_of(index);
                const world_distance d = distance2d(&p, &q);
                // Ruled out before the draw, so distant candidates use up no random numbers.
                if (d >= outer) continue;
                bool close = d <= inner;
                if (!close) {
                    // Every machine and every replay must make the same draws in the same order.
                    // Changing the loop order, the early stop on a hit, or the filters above this
                    // point changes how many draws are made and puts the games out of step.
                    const uint16_t draw = vesk_random();
                    // The chance falls in a straight line from the inner radius to the outer. With
                    // radii 100 and 200 and a distance of 150 it is 50 * 256 / 100 = 128 of 256,
                    // an even chance. The divisor cannot be zero, since reaching this line means
                    // inner < d < outer.
                    const int32_t chance = int32_t(uint32_t(uint16_t(outer - d)) * 256) / (outer - inner);
                    close = ((draw >> 8) & 255) < chance;
                }
                // Ambient life is excluded only after the draw, and only in the table scan.
                // Testing it earlier would look equivalent but would skip draws and shift the
                // random sequence.
                if (close && !enemies_given) {
                    const monster_definition *definition = get_monster_definition(candidate->type);
                    if (definition && definition->monster_class == _monster_class_ambient_life) close = false;
                }
                hit = close;
            }
        }
        // Replaces whatever the earlier steps decided, the difficulty tests included. Without
        // tested units the outcome is false.
        result = hit;
    }

    // 18.
    write_test_unit_globals(action_index, &globals);
    if (result) {
        map_action_debug(action_index, "test action successful");
        return _map_action_proc_succeeded_flag;
    }
    const map_action *action = get_map_action(action_index);
    // A failure is logged only for actions with one of these two deactivation modes; in other
    // modes the proc returns 0 silently.
    if (action
        && (action->deactivation_mode == _map_action_deactivates_on_execution
            || action->deactivation_mode == _map_action_deactivates_on_failed_execution))
        map_action_debug(action_index, "test action failed");
    return 0;
}

namespace {

// Pairs a field name with the function that reads its value from one unit. The monster pointer
// must be valid, but the definition and the object may be null, so a reader that uses either
// checks it and yields 0.
struct query_field {
    field_tag field_name;
    int32_t (*value)(const monster_data *monster, const monster_definition *definition, const object_data *object);
};

// The names that begin with "f" give 16.16 fractions and the rest give the stored values as
// integers. A new query needs only a row here, as find_query_field searches the whole table.
const query_field query_fields[] = {
    {make_tag("vita"),
        [](const monster_data *, const monster_definition *, const object_data *o) {
            return o ? int32_t(o->vitality) : 0;
        }},
    {make_tag("mvit"),
        [](const monster_data *, const monster_definition *, const object_data *o) {
            return o ? int32_t(o->maximum_vitality) : 0;
        }},
    {make_tag("fvit"),
        [](const monster_data *, const monster_definition *, const object_data *o) {
            // Taken as unsigned 16-bit so that the value is not sign-extended before the division.
            // The maximum is the object's own, and fraction turns a zero maximum into 0.
            return o ? fraction(uint16_t(o->vitality), o->maximum_vitality) : 0;
        }},
    {make_tag("mana"),
        [](const monster_data *m, const monster_definition *, const object_data *) { return int32_t(m->mana); }},
    {make_tag("mman"),
        [](const monster_data *, const monster_definition *d, const object_data *) {
            return d ? int32_t(d->maximum_mana) : 0;
        }},
    {make_tag("fman"),
        [](const monster_data *m, const monster_definition *d, const object_data *) {
            return d ? fraction(uint16_t(m->mana), d->maximum_mana) : 0;
        }},
    {make_tag("amun"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(m->ammunition_count);
        }},
    {make_tag("mamu"),
        [](const monster_data *, const monster_definition *d, const object_data *) {
            return d ? int32_t(d->maximum_ammunition_count) : 0;
        }},
    {make_tag("famu"),
        [](const monster_data *m, const monster_definition *d, const object_data *) {
            return d ? fraction(m->ammunition_count, d->maximum_ammunition_count) : 0;
        }},
    {make_tag("chrg"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(get_monster_artifact_charges(m));
        }},
    {make_tag("mchr"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(get_monster_artifact_charges_max(m));
        }},
    {make_tag("fchr"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            // Monsters whose maximum charges are 0 get 0 from fraction, so no check is needed
            // here.
            return fraction(get_monster_artifact_charges(m), get_monster_artifact_charges_max(m));
        }},
    {make_tag("expe"),
        [](const monster_data *m, const monster_definition *, const object_data *) { return int32_t(m->experience); }},
    {make_tag("batt"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(m->battles_survived);
        }},
    {make_tag("held"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(m->held_object_count);
        }},
    {make_tag("hght"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(m->height_over_mesh);
        }},
    {make_tag("plyr"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(m->owner_player_index);
        }},
    {make_tag("team"),
        [](const monster_data *m, const monster_definition *, const object_data *) {
            return int32_t(m->owner_team_index);
        }},
};

// Returns null for a name that is not in the table, which lets the caller pass over fields that
// are not queries.
const query_field *find_query_field(field_tag field_name)
{
    for (const query_field &field : query_fields) {
        if (field.field_name == field_name) return &field;
    }
    return nullptr;
}

} // namespace

// The action's own parameters serve as both request and answer: each integer or fixed parameter
// whose name is in query_fields is overwritten with one value per unit, in the order of the "subj"
// list. Other scripts or actions can then read the values from those parameters.
uint32_t query_units_action_proc(int16_t action_index)
{
    int16_t units[MAXIMUM_TESTED_UNITS];
    const int32_t count = monster_list(action_index, _query_units_field_name_subject, units);
    uint32_t result = 0;
    find_map_action_parameter_state state;
    new_find_map_action_parameter_state(&state, action_index, _return_empty_arrays_flag, field_tag(NONE), NONE);
    map_action_parameter parameter;
    while (find_next_map_action_parameter(&state, &parameter)) {
        // Only these two types are overwritten, since the values are prepared as 32-bit integers.
        // The type does not alter the value: a half from "fvit" is stored as 32768 even in an
        // integer parameter.
        if (parameter.type != _parameter_integer && parameter.type != _parameter_fixed) continue;
        const query_field *field = find_query_field(parameter.field_name);
        if (!field) continue;
        // Filled only up to count. With no units nothing is written here, and the parameter is set
        // with a count of 0.
        int32_t values[MAXIMUM_TESTED_UNITS];
        for (int32_t k = 0; k < count; ++k) {
            const monster_data *monster = get_monster_data(units[k]);
            values[k] = field->value(monster, get_monster_definition(monster->type), body_of(units[k]));
        }
        // One parameter stored successfully is enough for the action to succeed. If none matches a
        // query, or none can be set, it returns 0.
        if (set_map_action_parameter(&parameter, int16_t(count), values)) result = _map_action_proc_succeeded_flag;
    }
    return result;
}

} // namespace vesk
