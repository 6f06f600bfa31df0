// geometry_filter_action_proc.cpp: "geom": units, monster markers or objects gathered, marked inside or outside a
// region, and their identifiers or positions written into the parameters of the actions that receive the results.
//
// One trigger gathers at most 400 items, each once. The region tests run in a fixed order and later ones replace
// what earlier ones marked; "bmon", "team" and "mons" rebuild the list itself. Random choices of the written items
// draw on the synchronised generator: one draw per chosen item above 1720, up to 20 per item at or below.

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "game/game.h"
#include "map_actions/map_actions.h"
#include "map_actions/map_actions_private.h"
#include "map_actions/unit_action_procs.h"
#include "units/monster_definitions.h"
#include "units/monster_items.h"
#include "units/monsters.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/markers.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"
#include "world/projectiles.h"
#include "world/random.h"

namespace vesk {

namespace {

// Turns a script action into a query: it gathers items, marks each as inside or outside, and
// writes the chosen ones into other actions or back into itself. The kind of input list selects
// one of the gatherers, which fill a shared item_list with items that start outside. The tests
// then overwrite the marks in a fixed order, and a rebuild throws the list away and starts it
// again from the unit table. Last, each pass pairs one receiver with one set of output names. Many
// branches depend on the gameplay version, and both the order of the list and the number of random
// draws affect the result.
constexpr field_tag _geometry_container_relevant_monsters = make_tag("subj");
constexpr field_tag _geometry_container_markers_not_monsters = make_tag("mark");
constexpr field_tag _geometry_container_only_nonexistant_markers_flag = make_tag("uncr");
constexpr field_tag _geometry_container_relevant_obje = make_tag("obje");
constexpr field_tag _geometry_container_relevant_objects = make_tag("type");
constexpr field_tag _geometry_container_find_all_using_monster_owner = make_tag("mown");
constexpr field_tag _geometry_container_find_all_using_monster_team = make_tag("mtea");
constexpr field_tag _geometry_container_find_all_using_monsters_type = make_tag("mtyp");
constexpr field_tag _geometry_container_monsters_on_team = make_tag("mont");
constexpr field_tag _geometry_container_holding_object = make_tag("hold");
constexpr field_tag _geometry_container_not_holding_object = make_tag("noho");
constexpr field_tag _geometry_container_holding_inventory = make_tag("holi");
constexpr field_tag _geometry_container_not_holding_inventory = make_tag("nhoi");
constexpr field_tag _geometry_container_health_fraction_greater_than = make_tag("hef>");
constexpr field_tag _geometry_container_health_fraction_less_than = make_tag("hef<");
constexpr field_tag _geometry_container_taunting = make_tag("taun");
constexpr field_tag _geometry_container_subtract = make_tag("subt");
constexpr field_tag _geometry_container_attacking = make_tag("atta");
constexpr field_tag _geometry_container_moving = make_tag("move");
constexpr field_tag _geometry_container_running = make_tag("_run");
constexpr field_tag _geometry_container_standing = make_tag("stan");
constexpr field_tag _geometry_container_power_greater_than = make_tag("pow>");
constexpr field_tag _geometry_container_power_less_than = make_tag("pow<");
constexpr field_tag _geometry_container_ammo_greater_than = make_tag("amm>");
constexpr field_tag _geometry_container_ammo_less_than = make_tag("amm<");
constexpr field_tag _geometry_container_exp_greater_than = make_tag("exp>");
constexpr field_tag _geometry_container_exp_less_than = make_tag("exp<");
constexpr field_tag _geometry_container_charges_greater_than = make_tag("chr>");
constexpr field_tag _geometry_container_charges_less_than = make_tag("chr<");
constexpr field_tag _geometry_container_field_name_polyset = make_tag("poly");
constexpr field_tag _geometry_container_field_name_polyset_is_closed_flag = make_tag("clpo");
constexpr field_tag _geometry_container_centerpoint = make_tag("cent");
constexpr field_tag _geometry_container_monster_centerpoint = make_tag("cemo");
constexpr field_tag _geometry_container_radius = make_tag("radi");
constexpr field_tag _geometry_container_entire_map = make_tag("_map");
constexpr field_tag _geometry_container_berserk_monsters = make_tag("bmon");
constexpr field_tag _geometry_container_entire_team = make_tag("team");
constexpr field_tag _geometry_container_entire_monster_type = make_tag("mons");
constexpr field_tag _geometry_container_count = make_tag("coun");
constexpr field_tag _geometry_container_minimum_items = make_tag("_min");
constexpr field_tag _geometry_container_maximum_items = make_tag("_max");
constexpr field_tag _geometry_container_choose_random = make_tag("rand");
constexpr field_tag _geometry_container_results_action = make_tag("resu");
constexpr field_tag _geometry_container_list_inside = make_tag("insi");
constexpr field_tag _geometry_container_list_outside = make_tag("outs");
constexpr field_tag _geometry_container_list_inside_locations = make_tag("inlo");
constexpr field_tag _geometry_container_list_outside_locations = make_tag("oulo");

// The local arrays of slots, identifiers, points and choices share this size. Since a list never
// grows past it, an index or a count taken from a list fits all of them, and also the int16_t
// counts passed on when the results are written.
constexpr int32_t MAXIMUM_GEOMETRY_ITEMS = 400;
constexpr int32_t MAXIMUM_RANDOM_DRAWS_PER_ITEM = 20;
constexpr int8_t RUNNING_PERMUTATION = 19;

// The identifier belongs to a unit, a monster marker or an object, depending on how the item was
// gathered. The location is a copy taken at that moment, so the tests and the written points use
// the same position. The mark holds only the answer of the latest test; no record is kept of
// earlier ones.
struct monster_or_object_identifier {
    int16_t identifier;
    world_point3d location;
    boolean inside;
};

// Only the first count entries are valid. Their order is the order of gathering, and it matters:
// "coun" and the choice without "rand" both take items from the front.
struct item_list {
    monster_or_object_identifier items[MAXIMUM_GEOMETRY_ITEMS];
    int32_t count;
};

// Adds an item unless one of that identifier is already listed or the list is full.
void add_item(item_list *list, int16_t identifier, const world_point3d &location, bool inside)
{
    if (list->count >= MAXIMUM_GEOMETRY_ITEMS) return;
    // The first entry for an identifier wins, so a repeat changes neither its location nor its
    // mark.
    for (int32_t k = 0; k < list->count; ++k) {
        if (list->items[k].identifier == identifier) return;
    }
    list->items[list->count++] = {identifier, location, inside};
}

bool has_flag(int16_t action_index, field_tag field_name)
{
    return map_action_has_flag(action_index, field_name);
}

// The index selects one element of the parameter's array, which is how a later pass reads its own
// output name. All other callers want element 0.
bool read_long(int16_t action_index, field_tag field_name, int16_t type, int32_t *value, int32_t index = 0)
{
    return get_indexed_long_integer_parameter(action_index, field_name, type, value, index);
}

bool has_short(int16_t action_index, field_tag field_name, int16_t type)
{
    int16_t value;
    return get_indexed_short_integer_parameter(action_index, field_name, type, &value, 0);
}

// A unit without an object is placed at the origin, and the region tests then judge it as standing
// there.
world_point3d body_position(const monster_data *monster)
{
    const object_data *object = try_and_get_object_data(monster->object_index);
    return object ? object->location.position : world_point3d{0, 0, 0};
}

// A count of NONE becomes 0, so a loop over such a table visits nothing.
int16_t table_count(const datum_globals &table)
{
    return table.count == NONE ? int16_t(0) : table.count;
}

// A missing marker counts as no observer, so units without one are not excluded by this test.
bool marker_is_observer(const marker_data *marker)
{
    return marker && (marker->flags & _marker_is_invisible_observer_flag);
}

bool is_ambient(const monster_data *monster)
{
    return monster->extra_flags & _monster_is_ambient_life_extra_flag;
}

// An ambient-life unit plays for no team in the versions that say so.
int16_t counted_team(const monster_data *monster)
{
    return is_ambient(monster) ? int16_t(NONE) : int16_t(monster->owner_team_index);
}

tag unit_monster_tag(const monster_data *monster)
{
    const unit_definition *definition = get_unit_definition(monster->unit_type);
    return definition ? definition->monster_tag : tag(NONE);
}

// The range check also covers the NONE that gather_objects_of_type passes on when an object's
// projectile record cannot be found. The result is then tag(NONE) instead of a read outside the
// table.
tag projectile_subgroup_tag(int16_t type)
{
    if (type < 0 || type >= projectile_definitions.count || !projectile_definitions.subgroup_tags) return tag(NONE);
    return projectile_definitions.subgroup_tags[type];
}

bool dormant_projectile_in(int16_t object_index, const tag *tags, int32_t tag_count)
{
    const object_data *object = try_and_get_object_data(object_index);
    if (!object || object->owner != _object_is_dormant_projectile) return false;
    // For a dormant projectile owner_index is the projectile type itself, not a slot in the
    // projectile table as it is for one in flight. That is why no projectile record is looked up
    // here.
    const tag subgroup = projectile_subgroup_tag(object->owner_index);
    for (int32_t k = 0; k < tag_count; ++k) {
        if (tags[k] == subgroup) return true;
    }
    return false;
}

int32_t read_tags(int16_t action_index, field_tag field_name, tag *tags, int32_t maximum)
{
    return get_combined_map_action_parameter(action_index, field_name, _parameter_field_name, tags, maximum);
}

constexpr int32_t MAXIMUM_FILTER_TAGS = 32;

// One pair of holding filters, "hold"/"noho" or "holi"/"nhoi": the tags of the first present, and which it was.
struct holding_filter {
    bool present;
    bool negated; // the "not" list is present: the unit passes when it holds none
    tag tags[MAXIMUM_FILTER_TAGS];
    int32_t tag_count;
};

void read_holding_filter(int16_t action_index, field_tag holding, field_tag not_holding, holding_filter *filter)
{
    // Passing nullptr asks only whether the parameter exists. A list that exists but yields no
    // tags still filters: a "holding" list then passes nobody, while a "not holding" list passes
    // everybody.
    const bool has_holding = get_map_action_parameter(nullptr, action_index, _return_empty_arrays_flag, holding,
        _parameter_field_name);
    filter->negated = get_map_action_parameter(nullptr, action_index, _return_empty_arrays_flag, not_holding,
        _parameter_field_name);
    filter->present = has_holding || filter->negated;
    filter->tag_count = filter->present
        ? read_tags(action_index, has_holding ? holding : not_holding, filter->tags, MAXIMUM_FILTER_TAGS)
        : 0;
}

bool passes_holding_filter(const holding_filter &filter, const monster_data *monster, bool inventory)
{
    if (!filter.present) return true;
    bool found = false;
    const monster_definition *definition = get_monster_definition(monster->type);
    // The held list is searched only for the inventory filter, and only when the unit's definition
    // allows several artifacts and at least one is held. Otherwise the single carried object
    // decides, so "holi" works for units without an inventory too. The loop is bounded both by the
    // unit's own count and by the size of the array.
    if (inventory && definition && (definition->flags & _monster_carries_multiple_artifacts_flag)
        && monster->held_object_count > 0) {
        for (int32_t h = 0; h < monster->held_object_count && h < MAXIMUM_ARTIFACTS_PER_MONSTER && !found; ++h)
            found = dormant_projectile_in(monster->held_object_indexes[h], filter.tags, filter.tag_count);
    } else {
        found = dormant_projectile_in(monster->carrying_object_index, filter.tags, filter.tag_count);
    }
    return filter.negated ? !found : found;
}

// A comparison a filter may ask for: whether its parameter is present, and its value.
struct bound {
    bool present;
    int32_t value;
};

// The filters of step 6 of gathering units, read once for all the units.
struct unit_filters {
    holding_filter carried, inventory;
    bound health_below, health_above, power_above, power_below, ammunition_above, ammunition_below;
    bound experience_above, experience_below, charges_above, charges_below;
    bool taunting, subtract, attacking, moving, running, standing;
};

// An absent parameter gives present = false, which both above and below let through, so callers
// need no test of their own for filters the script left out.
bound read_bound(int16_t action_index, field_tag field_name, int16_t type)
{
    bound b = {false, 0};
    b.present = read_long(action_index, field_name, type, &b.value);
    return b;
}

void read_unit_filters(int16_t action_index, unit_filters *filters)
{
    read_holding_filter(action_index, _geometry_container_holding_object, _geometry_container_not_holding_object,
        &filters->carried);
    read_holding_filter(action_index, _geometry_container_holding_inventory, _geometry_container_not_holding_inventory,
        &filters->inventory);
    filters->health_below = read_bound(action_index, _geometry_container_health_fraction_less_than, _parameter_fixed);
    filters->health_above = read_bound(action_index, _geometry_container_health_fraction_greater_than,
        _parameter_fixed);
    filters->power_above = read_bound(action_index, _geometry_container_power_greater_than, _parameter_integer);
    filters->power_below = read_bound(action_index, _geometry_container_power_less_than, _parameter_integer);
    filters->ammunition_above = read_bound(action_index, _geometry_container_ammo_greater_than, _parameter_integer);
    filters->ammunition_below = read_bound(action_index, _geometry_container_ammo_less_than, _parameter_integer);
    // At or below GAMEPLAY_VERSION_151 the experience and charge parameters are not read at all.
    // Their bounds stay absent and so exclude no unit, even if the script supplies them.
    const bool counted = gameplay_version_above(GAMEPLAY_VERSION_151);
    const bound none = {false, 0};
    filters->experience_above = counted
        ? read_bound(action_index, _geometry_container_exp_greater_than, _parameter_integer)
        : none;
    filters->experience_below = counted
        ? read_bound(action_index, _geometry_container_exp_less_than, _parameter_integer)
        : none;
    filters->charges_above = counted
        ? read_bound(action_index, _geometry_container_charges_greater_than, _parameter_integer)
        : none;
    filters->charges_below = counted
        ? read_bound(action_index, _geometry_container_charges_less_than, _parameter_integer)
        : none;
    filters->taunting = has_flag(action_index, _geometry_container_taunting);
    filters->subtract = has_flag(action_index, _geometry_container_subtract);
    filters->attacking = has_flag(action_index, _geometry_container_attacking);
    filters->moving = has_flag(action_index, _geometry_container_moving);
    filters->running = has_flag(action_index, _geometry_container_running);
    filters->standing = has_flag(action_index, _geometry_container_standing);
}

// Both comparisons are strict, so a value equal to its bound fails: "exp>" 3 together with "exp<"
// 6 keeps 4 and 5 only.
bool above(const bound &b, int32_t value)
{
    return !b.present || value > b.value;
}

bool below(const bound &b, int32_t value)
{
    return !b.present || value < b.value;
}

// Step 6 of gathering units: the filters that are present.
bool passes_unit_filters(const unit_filters &filters, const monster_data *monster, const int16_t *subtraction,
    int32_t subtraction_count, int16_t monster_index)
{
    if (!passes_holding_filter(filters.carried, monster, false)) return false;
    if (!passes_holding_filter(filters.inventory, monster, true)) return false;
    const object_data *object = try_and_get_object_data(monster->object_index);
    // Health is a 16.16 fraction, matching the fixed-point bounds: 30 of 40 gives 1966080 / 40 =
    // 49152, which is 0.75. The shift is done unsigned so that it stays defined for a negative
    // vitality. A missing object or a maximum of 0 counts as health 0 and avoids the division.
    const int32_t health = object && object->maximum_vitality != 0
        ? int32_t(uint32_t(int32_t(object->vitality)) << 16) / object->maximum_vitality
        : 0;
    if (!below(filters.health_below, health) || !above(filters.health_above, health)) return false;
    if (filters.taunting && monster->action != _monster_action_taunting) return false;
    // The subtraction list holds table slots, not identifiers, so it has to be compared with the
    // unit's slot.
    if (filters.subtract) {
        for (int32_t k = 0; k < subtraction_count; ++k) {
            if (subtraction[k] == monster_index) return false;
        }
    }
    // The filters combine by "and", each one able only to reject. Asking for attacking and moving
    // together therefore passes nobody, because a unit has a single current action and no action
    // is in both lists.
    const int8_t action = monster->action;
    if (filters.attacking && action != _monster_action_aiming_attack && action != _monster_action_attacking
        && action != _monster_action_blocking)
        return false;
    if (filters.moving && action != _monster_action_moving && action != _monster_action_turning) return false;
    if (filters.running && monster->action_permutation != RUNNING_PERMUTATION) return false;
    if (filters.standing && action != _monster_action_idle) return false;
    // Without a definition the power is taken as 0, so the unit fails "pow>" for any bound of 0 or
    // more but can still pass "pow<".
    const monster_definition *definition = get_monster_definition(monster->type);
    const int32_t power = definition ? definition->combined_power : 0;
    if (!above(filters.power_above, power) || !below(filters.power_below, power)) return false;
    if (!above(filters.ammunition_above, monster->ammunition_count)
        || !below(filters.ammunition_below, monster->ammunition_count))
        return false;
    if (!above(filters.experience_above, monster->experience) || !below(filters.experience_below, monster->experience))
        return false;
    // The charges are worked out only when one of the two bounds asks for them.
    if (filters.charges_above.present || filters.charges_below.present) {
        const int32_t charges = get_monster_artifact_charges(monster);
        if (!above(filters.charges_above, charges) || !below(filters.charges_below, charges)) return false;
    }
    return true;
}

// Turns the script's identifiers into table slots and then drops the units that have left the
// mesh. The result can be shorter than the script's list, so callers must use the returned count.
int32_t unit_slots(int16_t action_index, field_tag field_name, int16_t *monster_indexes)
{
    int16_t identifiers[MAXIMUM_GEOMETRY_ITEMS];
    const int32_t count = get_combined_map_action_parameter(action_index, field_name, _parameter_monster_identifier,
        identifiers, MAXIMUM_GEOMETRY_ITEMS);
    if (count <= 0) return 0;
    const int32_t slots = monster_identifiers_to_monster_indexes(identifiers, monster_indexes, count);
    return remove_monsters_that_have_left_the_mesh(monster_indexes, slots);
}

// Monster mode; false when the procedure must end with 0.
bool gather_units(int16_t action_index, item_list *list)
{
    // With "mark" the positions come from the markers, so an identifier needs no living unit
    // behind it. This branch returns before the owner, team and type searches and before the unit
    // filters; none of them applies to markers.
    if (has_flag(action_index, _geometry_container_markers_not_monsters)) {
        int16_t identifiers[MAXIMUM_GEOMETRY_ITEMS];
        const int32_t count = get_combined_map_action_parameter(action_index, _geometry_container_relevant_monsters,
            _parameter_monster_identifier, identifiers, MAXIMUM_GEOMETRY_ITEMS);
        const bool uncreated = has_flag(action_index, _geometry_container_only_nonexistant_markers_flag);
        for (int32_t k = 0; k < count; ++k) {
            const marker_data *marker = get_marker_by_identifier(_marker_monster, identifiers[k]);
            if (!marker) continue;
            // "uncr" keeps a marker only while no unit is tied to it and the current difficulty is
            // high enough for it: a marker with minimum level 3 is skipped at level 2 and kept at
            // level 3.
            if (uncreated && (marker->data_index != NONE || marker->minimum_difficulty_level > game_.difficulty_level))
                continue;
            add_item(list, identifiers[k], marker->location.position, false);
        }
        map_action_debug(action_index, "found %d monsters", int(list->count));
        return true;
    }

    int16_t units[MAXIMUM_GEOMETRY_ITEMS];
    int32_t count = unit_slots(action_index, _geometry_container_relevant_monsters, units);
    int16_t subtraction[MAXIMUM_GEOMETRY_ITEMS];
    // "obje" plays two parts, told apart by parameter type. Here it is read as monster
    // identifiers, the units "subt" takes away; in object mode the same name is read as object
    // identifiers.
    const int32_t subtraction_count = unit_slots(action_index, _geometry_container_relevant_obje, subtraction);

    const bool by_owner = has_flag(action_index, _geometry_container_find_all_using_monster_owner);
    const bool by_team = has_flag(action_index, _geometry_container_find_all_using_monster_team);
    const bool by_type = has_flag(action_index, _geometry_container_find_all_using_monsters_type);
    // The searches use the listed units only as a pattern. Above GAMEPLAY_VERSION_160 an empty
    // list leaves nothing to compare with, so the whole action ends with 0, even if "team", "mons"
    // or "bmon" could have built a list of their own. At or below that version the three flags are
    // ignored.
    if (gameplay_version_above(GAMEPLAY_VERSION_160) && (by_owner || by_team || by_type)) {
        if (count == 0) {
            if (by_owner)
                map_action_debug(action_index, "no monsters in subj list - find all using monster owner failed");
            if (by_team)
                map_action_debug(action_index, "no monsters in subj list - find all using monster team failed");
            if (by_type)
                map_action_debug(action_index, "no monsters in subj list - find all using monster type failed");
            return false;
        }
        // The first listed unit is the pattern, copied before the same array is refilled from the
        // start. The search covers the whole unit table, so the other listed units come back only
        // if they match as well.
        const monster_data reference = *get_monster_data(units[0]);
        count = 0;
        for (int16_t index = 0; index < table_count(monster_data_globals) && count < MAXIMUM_GEOMETRY_ITEMS; ++index) {
            const monster_data *monster = try_and_get_monster_data(index);
            if (!monster || marker_is_observer(get_marker_by_index(monster->marker_index))) continue;
            bool owner_or_team = true;
            // Owner takes precedence over team: when both flags are set the team is not compared.
            // Matching by owner also requires both units to be ambient life or both not, so the
            // two kinds are never mixed.
            if (by_owner) {
                owner_or_team = monster->owner_player_index == reference.owner_player_index
                    && is_ambient(monster) == is_ambient(&reference);
            } else if (by_team) {
                owner_or_team = counted_team(monster) == counted_team(&reference);
            }
            bool matches = owner_or_team;
            if (by_type) {
                const bool same_type = unit_monster_tag(monster) == unit_monster_tag(&reference);
                // Above GAMEPLAY_VERSION_172 the type narrows an owner or team search, and both
                // must agree. Up to that version the type replaces the other answer: with "mown"
                // and "mtyp" set, a unit of the same type but another owner still matches.
                matches = gameplay_version_above(GAMEPLAY_VERSION_172) && (by_owner || by_team)
                    ? owner_or_team && same_type
                    : same_type;
            }
            if (matches) units[count++] = index;
        }
    }

    int32_t team;
    if (gameplay_version_above(GAMEPLAY_VERSION_151)
        && read_long(action_index, _geometry_container_monsters_on_team, _parameter_integer, &team)) {
        const int32_t before = count;
        int32_t kept = 0;
        for (int32_t k = 0; k < count; ++k) {
            const monster_data *monster = try_and_get_monster_data(units[k]);
            if (!monster) continue;
            bool keep;
            // Three rules by version. Up to GAMEPLAY_VERSION_160 only the stored team counts.
            // Then, through GAMEPLAY_VERSION_170_BETA2, observers and ambient life are dropped as
            // well. After that ambient life counts as team NONE, so asking for that team keeps it
            // and asking for any other team removes it.
            if (!gameplay_version_above(GAMEPLAY_VERSION_160)) {
                keep = monster->owner_team_index == team;
            } else {
                const marker_data *marker = get_marker_by_identifier(_marker_monster, monster->identifier);
                keep = !marker_is_observer(marker);
                if (!gameplay_version_above(GAMEPLAY_VERSION_170_BETA2)) {
                    keep = keep && !is_ambient(monster) && monster->owner_team_index == team;
                } else {
                    keep = keep && counted_team(monster) == team;
                }
            }
            // The array is compacted in place. The write position never passes the read position,
            // so no slot is overwritten before it has been examined, and the order of the
            // survivors is kept.
            if (keep) units[kept++] = units[k];
        }
        count = kept;
        map_action_debug(action_index, "%d monsters not on team %d removed from subject list", int(before - count),
            int(team));
    }

    // Reading the filters once outside the loop saves looking the same parameters up for each of
    // up to 400 units.
    unit_filters filters;
    read_unit_filters(action_index, &filters);
    for (int32_t k = 0; k < count; ++k) {
        const monster_data *monster = try_and_get_monster_data(units[k]);
        if (monster && passes_unit_filters(filters, monster, subtraction, subtraction_count, units[k]))
            add_item(list, monster->identifier, body_position(monster), false);
    }
    map_action_debug(action_index, "found %d monsters", int(list->count));
    return true;
}

void gather_objects_of_type(int16_t action_index, item_list *list)
{
    tag tags[MAXIMUM_FILTER_TAGS];
    const int32_t tag_count = read_tags(action_index, _geometry_container_relevant_objects, tags, MAXIMUM_FILTER_TAGS);
    for (int16_t index = 0; index < table_count(object_data_globals) && list->count < MAXIMUM_GEOMETRY_ITEMS; ++index) {
        const object_data *object = try_and_get_object_data(index);
        if (!object || (object->flags & _object_is_invisible_flag)) continue;
        int16_t type = NONE;
        // A projectile in flight gets its type from its own record, a dormant one directly from
        // owner_index. Objects with any other owner are skipped, as they have no projectile type
        // to compare.
        if (object->owner == _object_is_projectile) {
            const projectile_data *projectile = try_and_get_projectile_data(object->owner_index);
            if (projectile) type = projectile->type;
        } else if (object->owner == _object_is_dormant_projectile) {
            type = object->owner_index;
        } else {
            continue;
        }
        const tag subgroup = projectile_subgroup_tag(type);
        for (int32_t k = 0; k < tag_count; ++k) {
            if (tags[k] == subgroup) {
                add_item(list, object->identifier, object->location.position, false);
                // One matching tag is enough, so the remaining tags need not be tried for this
                // object.
                break;
            }
        }
    }
    map_action_debug(action_index, "found %d objects of type %s", int(list->count),
        tag_to_string(tag_count > 0 ? tags[0] : tag(NONE)));
}

void gather_objects_by_identifier(int16_t action_index, item_list *list)
{
    int16_t identifiers[MAXIMUM_GEOMETRY_ITEMS];
    const int32_t count = get_combined_map_action_parameter(action_index, _geometry_container_relevant_obje,
        _parameter_object_identifier, identifiers, MAXIMUM_GEOMETRY_ITEMS);
    // The whole object table is scanned for each identifier, so the list follows the script's
    // order and not the table's. If several visible objects share an identifier, add_item keeps
    // the one in the lowest slot.
    for (int32_t k = 0; k < count && list->count < MAXIMUM_GEOMETRY_ITEMS; ++k) {
        for (int16_t index = 0; index < table_count(object_data_globals) && list->count < MAXIMUM_GEOMETRY_ITEMS;
             ++index) {
            const object_data *object = try_and_get_object_data(index);
            if (object && object->identifier == identifiers[k] && !(object->flags & _object_is_invisible_flag))
                add_item(list, object->identifier, object->location.position, false);
        }
    }
    map_action_debug(action_index, "found %d object identifiers", int(list->count));
}

// The units of a rebuild, each inside, with its object's position.
template <typename test> void rebuild_from_units(item_list *list, test accepts)
{
    // Emptying the list discards the gathered items together with all marks set so far, including
    // those of an earlier rebuild. With "bmon", "team" and "mons" all present only the "mons"
    // units remain. The unit filters are not applied here; the test passed in is the sole
    // condition.
    list->count = 0;
    for (int16_t index = 0; index < table_count(monster_data_globals); ++index) {
        const monster_data *monster = try_and_get_monster_data(index);
        if (monster && accepts(monster)) add_item(list, monster->identifier, body_position(monster), true);
    }
}

int32_t inside_count(const item_list &list)
{
    int32_t n = 0;
    for (int32_t k = 0; k < list.count; ++k) n += list.items[k].inside ? 1 : 0;
    return n;
}

// What one trigger hands to the output stage. The mode fixes the parameter type of written
// identifiers and the word serves the debug lines. The inside count is used for debug lines as
// well: the choice of items goes by their marks, so a count that disagrees with the marks does not
// change what is written.
struct gathered {
    item_list list;
    bool monster_mode;
    const char *word;
    int32_t inside_count;
};

// Writes one output of the items into the action, replacing its list of that name and type; the number written.
int32_t add_monster_or_object_data_to_parameter(bool use_random, int16_t action_index, field_tag field_name,
    int16_t type, const item_list &list, int32_t maximum, bool inside, bool locations)
{
    // The parameters are walked from last to first, so deleting one does not disturb the positions
    // still to be visited. Both name and type must match, which leaves a parameter of the same
    // name but another type alone.
    for (int16_t n = get_map_action_parameter_count(action_index) - 1; n >= 0; --n) {
        const map_action_parameter_header *header = get_map_action_parameter_header(action_index, n);
        if (!header || header->field_name != field_name || header->type != type) continue;
        map_action_parameter parameter;
        build_map_action_parameter(&parameter, action_index, n);
        delete_map_action_parameter(&parameter);
    }
    // The old list is gone and a new one is made before anything is chosen. When no item qualifies
    // the function returns 0, but the receiver has still lost its former contents.
    map_action_parameter parameter;
    if (!new_map_action_parameter(&parameter, action_index, field_name, type)) return 0;

    int32_t chosen[MAXIMUM_GEOMETRY_ITEMS];
    int32_t chosen_count = 0;
    // Without "rand" the items come in list order and the first ones on the wanted side win. A
    // maximum of 0 or less writes none.
    if (!use_random) {
        for (int32_t k = 0; k < list.count && chosen_count < maximum; ++k) {
            if (bool(list.items[k].inside) == inside) chosen[chosen_count++] = k;
        }
    } else {
        // The candidates are the inside items, whichever side was asked for.
        int32_t candidates[MAXIMUM_GEOMETRY_ITEMS];
        int32_t n = 0;
        for (int32_t k = 0; k < list.count; ++k) {
            if (list.items[k].inside) candidates[n++] = k;
        }
        if (gameplay_version_above(GAMEPLAY_VERSION_172)) {
            const int32_t wanted = maximum < n ? maximum : n;
            for (int32_t k = 0; k < wanted; ++k) {
                const uint32_t r = vesk_random();
                // A partial shuffle: position k is exchanged with one from k to n - 1, so no
                // candidate is chosen twice and each choice costs exactly one draw. With n = 5, k
                // = 2 and a draw of 40000, 40000 * 3 >> 16 = 1, so j = 3. The draw has to be below
                // 65536 for j to stay below n.
                const int32_t j = k + int32_t((r * uint32_t(n - k)) >> 16);
                const int32_t swap = candidates[k];
                candidates[k] = candidates[j];
                candidates[j] = swap;
                chosen[chosen_count++] = candidates[k];
            }
        } else {
            bool taken[MAXIMUM_GEOMETRY_ITEMS] = {};
            while (chosen_count < maximum) {
                int32_t pick = NONE;
                if (n > 1) {
                    // Draws are repeated until they hit a candidate not yet taken, at most 20
                    // times, and each attempt uses up a number from the synchronised generator.
                    // With 5 candidates a draw of 40000 gives 40000 * 4 >> 16 = 2. A single
                    // candidate needs no draw. Changing the number of draws would shift every
                    // later random result.
                    for (int32_t draw = 0; draw < MAXIMUM_RANDOM_DRAWS_PER_ITEM && pick == NONE; ++draw) {
                        const int32_t c = int32_t((uint32_t(vesk_random()) * uint32_t(n - 1)) >> 16);
                        if (!taken[c]) pick = c;
                    }
                }
                // When the draws have found nothing free, the first untaken candidate from the
                // front is used. If there is none either, all candidates are taken and the outer
                // loop stops short of the maximum.
                for (int32_t c = 0; c < n && pick == NONE; ++c) {
                    if (!taken[c]) pick = c;
                }
                if (pick == NONE) break;
                taken[pick] = true;
                chosen[chosen_count++] = candidates[pick];
            }
        }
    }

    if (chosen_count == 0) return 0;
    if (locations) {
        world_point2d points[MAXIMUM_GEOMETRY_ITEMS];
        for (int32_t k = 0; k < chosen_count; ++k) {
            const world_point3d &p = list.items[chosen[k]].location;
            // Points are written in two dimensions; the height of the item is dropped.
            points[k] = {p.x, p.y};
        }
        if (!append_to_map_action_parameter(&parameter, int16_t(chosen_count), points)) return 0;
    } else {
        int16_t identifiers[MAXIMUM_GEOMETRY_ITEMS];
        for (int32_t k = 0; k < chosen_count; ++k) identifiers[k] = list.items[chosen[k]].identifier;
        if (!append_to_map_action_parameter(&parameter, int16_t(chosen_count), identifiers)) return 0;
    }
    return chosen_count;
}

bool add_to_parameters(int16_t action_index, int16_t receiver_index, int32_t pass, const gathered &items,
    bool use_random)
{
    int32_t maximum;
    // Without "_max" the limit is the length of the list, which is no limit in practice.
    if (!read_long(action_index, _geometry_container_maximum_items, _parameter_integer, &maximum))
        maximum = items.list.count;
    const int16_t identifier_type = items.monster_mode ? _parameter_monster_identifier : _parameter_object_identifier;
    struct output {
        field_tag list_name;
        bool inside;
        bool locations;
        const char *written;
        const char *ignored;
    };
    // The outputs are handled in this order. With "rand" each one makes its own draws, so the
    // order decides which random numbers an output receives. If two outputs name the same field
    // with the same type, the later one replaces what the earlier one wrote.
    const output outputs[] = {
        {_geometry_container_list_inside, true, false, "%d %s inside geometry (added to %s)",
            "%d %s inside geometry ignored"},
        {_geometry_container_list_outside, false, false, "%d %s oustide geometry (added to %s)",
            "%d %s outside geometry ignored"},
        {_geometry_container_list_inside_locations, true, true, "%d %s points inside geometry (added to %s)",
            "%d %s points inside geometry ignored"},
        {_geometry_container_list_outside_locations, false, true, "%d %s points outside geometry (added to %s)",
            "%d %s points outside geometry ignored"},
    };
    bool wrote = false;
    for (const output &out : outputs) {
        int32_t field_name;
        // An output without a name for this pass is only logged, and the remaining outputs are
        // still tried.
        if (!read_long(action_index, out.list_name, _parameter_field_name, &field_name, pass)) {
            const int32_t n = out.inside ? items.inside_count : items.list.count - items.inside_count;
            map_action_debug(action_index, out.ignored, int(n), items.word);
            continue;
        }
        const int32_t written = add_monster_or_object_data_to_parameter(use_random, receiver_index,
            field_tag(field_name), out.locations ? int16_t(_parameter_world_point2d) : identifier_type, items.list,
            maximum, out.inside, out.locations);
        map_action_debug(action_index, out.written, int(written), items.word, tag_to_string(tag(field_name)));
        // Success depends on items actually written: an output that was named but found nothing
        // does not count.
        if (written > 0) wrote = true;
    }
    return wrote;
}

// Presence is reported apart from the number, because the caller treats an absent list and a
// present but empty one differently although both give 0.
int32_t parameter_count(int16_t action_index, field_tag field_name, int16_t type, bool *present)
{
    map_action_parameter parameter;
    *present = get_map_action_parameter(&parameter, action_index, _return_empty_arrays_flag, field_name, type);
    return *present ? parameter.count : 0;
}

} // namespace

uint32_t geometry_filter_action_proc(int16_t action_index)
{
    static gathered items; // 400 items: kept off the stack
    // The static storage keeps its contents between calls, so the counts must be cleared before
    // gathering. Entries left from an earlier trigger lie beyond the count and are not read.
    items.list.count = 0;
    items.inside_count = 0;

    // Mode.
    const bool monsters = has_short(action_index, _geometry_container_relevant_monsters, _parameter_monster_identifier);
    int32_t first_type;
    const bool types = read_long(action_index, _geometry_container_relevant_objects, _parameter_field_name,
        &first_type);
    // Only object identifiers select this mode. An "obje" list of monster identifiers does not
    // count, so it can stand beside "subj" as the list to subtract.
    const bool object_identifiers = has_short(action_index, _geometry_container_relevant_obje,
        _parameter_object_identifier);
    // Exactly one kind of input may be present, because an item carries just one identifier and
    // all items are written with the same parameter type.
    if ((monsters && (types || object_identifiers)) || (types && object_identifiers)) {
        map_action_debug(action_index,
            "geometry_filter action procs cannot contain both monsters, objects, and object identifiers!");
        return 0;
    }
    items.monster_mode = monsters;
    items.word = monsters ? "monsters" : "objects";

    // Gathering.
    if (monsters) {
        if (!gather_units(action_index, &items.list)) return 0;
    } else if (types) {
        gather_objects_of_type(action_index, &items.list);
    } else if (object_identifiers) {
        gather_objects_by_identifier(action_index, &items.list);
    }
    const bool berserk = has_flag(action_index, _geometry_container_berserk_monsters);
    int32_t team;
    const bool whole_team = read_long(action_index, _geometry_container_entire_team, _parameter_integer, &team);
    int32_t monster_tag;
    const bool whole_type = read_long(action_index, _geometry_container_entire_monster_type, _parameter_field_name,
        &monster_tag);
    // An empty list ends the action only when no rebuild was asked for. "team", "mons" and "bmon"
    // fill the list from the unit table later on, so for them it does not matter what was gathered
    // here.
    if (items.list.count == 0 && !whole_team && !whole_type && !berserk) {
        map_action_debug(action_index, "nothing to test against!");
        return 0;
    }

    // Tests, in order.
    item_list &list = items.list;
    bool tested = false;
    map_action_parameter polygon;
    if (get_map_action_parameter(&polygon, action_index, 0, _geometry_container_field_name_polyset,
            _parameter_world_point2d)) {
        tested = true;
        const bool closed = has_flag(action_index, _geometry_container_field_name_polyset_is_closed_flag);
        map_action_debug(action_index, "testing %s against a %s polygon with %d points", items.word,
            closed ? "closed" : "open", int(polygon.count));
        const auto *points = static_cast<const world_point2d *>(extract_parameter_array_address(&polygon));
        for (int32_t k = 0; k < list.count; ++k) {
            const world_point2d p = {list.items[k].location.x, list.items[k].location.y};
            // Every mark is assigned, not only the true ones, so a later test fully replaces the
            // answer of an earlier one. If the points cannot be reached, all items end up outside.
            list.items[k].inside = points && point_in_polygon_test(&p, points, polygon.count, closed);
        }
    }

    world_point2d centre;
    bool has_centre = get_indexed_world_point2d_parameter(action_index, _geometry_container_centerpoint, &centre, 0);
    int16_t centre_unit;
    // A fixed centre has precedence: the unit's position is looked up only when "cent" gives none.
    // A unit that cannot be found leaves the circle without a centre, and the test is then
    // skipped.
    if (!has_centre
        && get_indexed_short_integer_parameter(action_index, _geometry_container_monster_centerpoint,
            _parameter_monster_identifier, &centre_unit, 0)) {
        int16_t slot;
        if (monster_identifiers_to_monster_indexes(&centre_unit, &slot, 1) == 1) {
            const world_point3d p = body_position(get_monster_data(slot));
            centre = {p.x, p.y};
            has_centre = true;
        }
    }
    if (has_centre) {
        int32_t radius;
        // A centre alone does not count as a test. Without a radius the marks stay as they were,
        // and the action may still stop below for want of one.
        if (read_long(action_index, _geometry_container_radius, _parameter_world_distance, &radius)) {
            tested = true;
            map_action_debug(action_index, "testing %s against a circle at (%d, %d) w/radius %d", items.word,
                int(centre.x), int(centre.y), int(radius));
            for (int32_t k = 0; k < list.count; ++k) {
                const int32_t dx = list.items[k].location.x - centre.x, dy = list.items[k].location.y - centre.y;
                // The boundary itself is outside: with radius 5 an offset of (3, 4) gives 25 < 25,
                // which is false, while (3, 3) gives 18 and is inside. The two checks on the
                // single axes also keep a negative radius from matching, since its square alone
                // would look positive. The products are 64-bit so that long distances cannot
                // overflow.
                list.items[k].inside = std::abs(dy) < radius && std::abs(dx) < radius
                    && int64_t(dx) * dx + int64_t(dy) * dy < int64_t(radius) * radius;
            }
        } else {
            map_action_debug(action_index, "found a centerpoint but no radius!");
        }
    }

    if (has_flag(action_index, _geometry_container_entire_map)) {
        tested = true;
        map_action_debug(action_index, "testing %s against entire map", items.word);
        for (int32_t k = 0; k < list.count; ++k) list.items[k].inside = true;
    }

    // From 1601 a rebuilt list counts exactly its units; earlier the count went on from the items already inside.
    const bool counts_carry = !gameplay_version_above(GAMEPLAY_VERSION_160);
    // Taken before any rebuild, while the marks of the region tests still exist; the first rebuild
    // wipes them out.
    int32_t carried_inside = inside_count(list);
    const auto rebuilt = [&]() {
        const int32_t added = inside_count(list);
        // Rebuilt items are all inside, so under the older rule the sum reaches the cap: 3 inside
        // before and 5 units found give 8, cut to 5. The cap keeps the outside count, worked out
        // later as a difference, from turning negative.
        carried_inside = counts_carry ? carried_inside + added : added;
        if (carried_inside > list.count) carried_inside = list.count;
    };
    const auto marker_ok = [](const monster_data *monster) {
        return !marker_is_observer(get_marker_by_index(monster->marker_index));
    };
    if (berserk) {
        tested = true;
        map_action_debug(action_index, "testing all monsters to see if they are berserk");
        // This rebuild looks at the berserk flag alone. Unlike the two after it, it excludes
        // neither observers nor ambient life.
        rebuild_from_units(&list,
            [](const monster_data *m) { return m->extra_flags & _monster_is_berserk_extra_flag; });
        rebuilt();
    }
    if (whole_team) {
        tested = true;
        map_action_debug(action_index, "testing %s against team index %d", items.word, int(team));
        rebuild_from_units(&list, [&](const monster_data *m) {
            // In the newer rule ambient life has team NONE, so it can be asked for by that team.
            // In the older rule it is left out whatever team is named.
            const bool on_team = gameplay_version_above(GAMEPLAY_VERSION_170_BETA2)
                ? counted_team(m) == team
                : m->owner_team_index == team && !is_ambient(m);
            return on_team && marker_ok(m);
        });
        rebuilt();
    }
    if (whole_type) {
        tested = true;
        map_action_debug(action_index, "testing %s against monster type %s", items.word,
            tag_to_string(tag(monster_tag)));
        rebuild_from_units(&list, [&](const monster_data *m) {
            // Ambient life is excluded here in all versions, so naming the type of an ambient unit
            // does not select it.
            return !is_ambient(m) && marker_ok(m) && unit_monster_tag(m) == tag(monster_tag);
        });
        rebuilt();
    }
    int32_t first_n;
    // "coun" replaces the marks and does not narrow them: with 5 items and a count of 2 the first
    // two become inside and the rest outside, whatever the region tests said. It comes after the
    // rebuilds and so applies to the final list. A count of 0 or less puts everything outside.
    if (read_long(action_index, _geometry_container_count, _parameter_integer, &first_n)) {
        tested = true;
        for (int32_t k = 0; k < list.count; ++k) list.items[k].inside = k < first_n;
    }
    // After a rebuild under the older rule the carried number is used, which a later "coun" does
    // not change: 5 rebuilt units with "coun" 2 report 5 inside although two are marked. In every
    // other case the marks are counted again.
    items.inside_count = (berserk || whole_team || whole_type) && counts_carry ? carried_inside : inside_count(list);

    int32_t minimum;
    // The minimum is compared with the length of the whole list, not with the items inside. When
    // it is given and met, the demand for at least one test is waived, and items that no test has
    // marked are then written as outside.
    if (read_long(action_index, _geometry_container_minimum_items, _parameter_integer, &minimum)) {
        if (list.count < minimum) {
            map_action_debug(action_index, "didn't perform any tests (no circles or geometries)!");
            return 0;
        }
    } else if (!tested) {
        map_action_debug(action_index, "didn't perform any tests (no circles or geometries)!");
        return 0;
    }

    // Results.
    bool results_present;
    const int32_t results = parameter_count(action_index, _geometry_container_results_action,
        _parameter_action_identifier, &results_present);
    // Without a "resu" list the action receives its own results. With one, the k-th element names
    // the receiver; an element that cannot be read gives NONE, which the callers have to handle
    // before using the index.
    const auto receiver = [&](int32_t k) {
        if (!results_present) return action_index;
        int16_t identifier;
        if (!get_indexed_short_integer_parameter(action_index, _geometry_container_results_action,
                _parameter_action_identifier, &identifier, k))
            return int16_t(NONE);
        return action_identifier_to_action_index(identifier);
    };
    // Up to GAMEPLAY_VERSION_130 there is a single pass to the first receiver and "rand" is
    // ignored, so no random number is drawn. Here a receiver of NONE ends the action, whereas the
    // newer path skips just that pass.
    if (!gameplay_version_above(GAMEPLAY_VERSION_130)) {
        const int16_t target = receiver(0);
        if (target == NONE) {
            map_action_error(action_index, "action to add results to is NONE!");
            return 0;
        }
        return add_to_parameters(action_index, target, 0, items, false) ? uint32_t(_map_action_proc_succeeded_flag)
                                                                        : 0u;
    }
    if (results_present && results == 0) {
        map_action_error(action_index, "action to add results to is NONE!");
        return 0;
    }
    int32_t passes = 1;
    if (results_present) {
        passes = results;
        for (field_tag name : {_geometry_container_list_inside, _geometry_container_list_outside,
                 _geometry_container_list_inside_locations, _geometry_container_list_outside_locations}) {
            bool present;
            const int32_t n = parameter_count(action_index, name, _parameter_field_name, &present);
            // Pass k joins receiver k to element k of each output list, so the shortest list
            // present sets the number of passes: 3 receivers with 2 names in "insi" give 2 passes,
            // and the third receiver gets nothing. Lists that are absent do not limit it.
            if (present && n < passes) passes = n;
        }
    }
    const bool use_random = has_flag(action_index, _geometry_container_choose_random);
    bool wrote = false;
    for (int32_t pass = 0; pass < passes; ++pass) {
        const int16_t target = receiver(pass);
        if (target == NONE) continue;
        // Each pass works on the same marked items but, with "rand", chooses anew, so two
        // receivers can be given different selections. One pass that writes an item is enough for
        // the action to succeed.
        if (add_to_parameters(action_index, target, pass, items, use_random)) wrote = true;
    }
    return wrote ? uint32_t(_map_action_proc_succeeded_flag) : 0u;
}

} // namespace vesk
