// selection_descriptions.cpp: the selection described for the bars, and its inventory: the carried items shared by
// every selected unit, as a multiset in the first unit's order and as unique types with their counts.

#include "interface/selection_descriptions.h"

#include <algorithm>
#include <cstring>

#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "graphics/bitmap_text.h"
#include "interface/selection.h"
#include "interface/selection_private.h"
#include "units/artifact_definitions.h"
#include "units/monster_commands.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/players.h"
#include "world/objects.h"
#include "world/projectile_definitions.h"

namespace vesk {

namespace {

// Turns the current selection into text, icons and numbers, and keeps one static inventory of what
// the selected units hold in common. The description functions read the live selection afresh on
// each call, and most reach units through selected_monster, which gives null for a slot that is no
// longer live. The inventory works differently: build_selection_inventory fills the shared state,
// and the formatting and command functions then read it without rebuilding. Unique indexes
// therefore refer to the last build, so rebuild through get_unique_selection_inventory before
// formatting an entry or issuing a command for one.
struct selection_inventory_data {
    const char *none_string;
    int16_t projectile_type[MAXIMUM_ARTIFACTS_PER_MONSTER];
    int16_t unique_projectile_types[MAXIMUM_ARTIFACTS_PER_MONSTER];
    int16_t unique_type_counts[MAXIMUM_ARTIFACTS_PER_MONSTER];
    int16_t count;
    int16_t unique_count;
    int16_t selected_index;
    int16_t selected_unique_index;
    int16_t monsters_included;
};

// The braces follow the field order: text, three arrays, two counts, two selected indexes, units
// included. The same initializer is repeated where the inventory is reset, so a new field has to
// be added in each place.
selection_inventory_data selection_inventory = {"None", {}, {}, {}, 0, 0, NONE, NONE, 0};
// Set by a test: the inventory holds what it put there and is not rebuilt.
bool inventory_set_by_test = false;

const selection_data *current()
{
    return &get_selection_globals()->current_selection;
}

// The position must be below the selection's count, as it is not checked here. Null means the slot
// is no longer live, so callers that loop skip it instead of stopping.
monster_data *selected_monster(int16_t position)
{
    int16_t index = current()->monster_indexes[position];
    return selection_slot_is_live(index) ? get_monster_data(index) : nullptr;
}

// The one unit selected, or null.
monster_data *single_monster(int16_t *monster_index = nullptr)
{
    // A selection of two with one dead slot is still not single: the raw count decides, before
    // liveness is looked at.
    if (current()->count != 1) return nullptr;
    if (monster_index) *monster_index = current()->monster_indexes[0];
    return selected_monster(0);
}

// In a replay each unit passes, whatever its team.
bool on_local_team(const monster_data *monster)
{
    return game_.type == _game_type_replay || monster->owner_team_index == local_player_team_index();
}

// Goes from projectile type to projectile definition to artifact definition. Null comes back for
// NONE or an undefined type, so callers must test the result before reading flags.
const artifact_definition *artifact_of_type(int16_t projectile_type)
{
    const projectile_definition *definition = projectile_type == NONE ? nullptr
                                                                      : get_projectile_definition(projectile_type);
    return definition ? get_artifact_definition(definition->artifact_index) : nullptr;
}

// For a held object, owner_index is the projectile type, which is what the inventory compares and
// passes to artifact_of_type.
int16_t held_type(int16_t object_index)
{
    const object_data *object = try_and_get_object_data(object_index);
    return object ? object->owner_index : int16_t(NONE);
}

// All or nothing: text that does not fit whole leaves the buffer unchanged and returns false. The
// 1 is for the terminator: with size 10 and 5 characters used, 4 more fit and 5 do not.
bool append(char *buffer, int32_t size, const char *text)
{
    size_t used = strlen(buffer);
    if (used + strlen(text) + 1 > size_t(size)) return false;
    strlcpy(buffer + used, text, size_t(size) - used);
    return true;
}

} // namespace

// The buffer is emptied first, so a group, an empty selection or a dead slot gives an empty string
// and not old text.
void get_selection_name_string(char *buffer, int32_t max_chars)
{
    if (max_chars <= 0) return;
    buffer[0] = 0;
    int16_t index;
    if (single_monster(&index)) slprintf(buffer, size_t(max_chars), "%s", get_monster_name(index));
}

// One live unit gives its type in parentheses, perhaps followed by its owner's name; several give
// a list such as "2 X, 1 Y". False means there was nothing to describe.
boolean get_selection_type_string(char *buffer, int32_t max_chars)
{
    if (max_chars <= 0) return false;
    buffer[0] = 0;
    const selection_data *selection = current();
    int16_t index;
    if (monster_data *monster = single_monster(&index)) {
        int16_t type = monster->type;
        const monster_definition *now = get_monster_definition(monster->type);
        const monster_definition *was = get_monster_definition(monster->orig_type);
        // A unit whose type has changed is shown under its original type, but only if the two
        // types use different collections. If either definition is missing, the present type
        // stands.
        if (monster->orig_type != monster->type && now && was && now->collection_index != was->collection_index) {
            type = monster->orig_type;
        }
        const monster_definition *shown = get_monster_definition(type);
        slprintf(buffer, size_t(max_chars), "(%s)", get_monster_spelling(type, 1));
        bool hide = monster->flags & _monster_ignores_user_commands_flag;
        // In a replay of a game that was not local, this test is false, so neither local ownership
        // nor the type's hide flag suppresses the owner's name.
        bool live_or_local_replay = game_.type != _game_type_replay || get_replay_game_type() == _game_type_local;
        if (live_or_local_replay
            && (monster->owner_player_index == local_player_index()
                || (shown && (shown->extra_flags & _monster_extra_hide_owner_name_flag)))) {
            hide = true;
        }
        if ((game_.option_flags & _game_option_cooperative_flag)
            && (monster->owner_team_index == 1 || monster->owner_team_index == 2)) {
            hide = true;
        }
        const player_data *owner = try_and_get_player_data(monster->owner_player_index);
        // The owner may no longer exist, hence the null test. A name that does not fit whole is
        // left out by append, and the type alone remains.
        if (!hide && owner) {
            char piece[64];
            slprintf(piece, sizeof(piece), " %s", owner->appearance.name);
            append(buffer, max_chars, piece);
        }
        return true;
    }
    if (selection->count == 0) return false;

    // Walking the types, not the units, groups equal units together and puts the list in type
    // order, whatever order they were selected in. A count below zero is treated as no types.
    int16_t type_count = monster_definitions.count > 0 ? monster_definitions.count : 0;
    bool any = false;
    for (int16_t type = 0; type < type_count; ++type) {
        int16_t count = 0;
        for (int16_t i = 0; i < selection->count; ++i) {
            monster_data *monster = selected_monster(i);
            // The number shown for one type stops at 255.
            if (monster && monster->type == type && count < 255) count += 1;
        }
        if (count == 0) continue;
        char piece[128];
        char number[16] = "";
        // The size of the whole selection decides, not this type's count, so a lone unit within a
        // group still reads "1 X".
        if (selection->count > 1) slprintf(number, sizeof(number), "%d ", count);
        slprintf(piece, sizeof(piece), "%s%s%s", any ? ", " : "", number, get_monster_spelling(type, count));
        // Once an entry does not fit, the list ends there with dots, and the dots too are dropped
        // if they have no room.
        if (!append(buffer, max_chars, piece)) {
            append(buffer, max_chars, "...");
            break;
        }
        any = true;
    }
    // Still false if every selected slot turned out not to be live.
    return any;
}

// One unit gives a flavor text of its type; a group gives the units' names, separated by commas
// and closed with a period.
void get_selection_description_string(char *buffer, int32_t length)
{
    if (length <= 0) return;
    buffer[0] = 0;
    const selection_data *selection = current();
    if (monster_data *monster = single_monster()) {
        const monster_definition *definition = get_monster_definition(monster->type);
        if (!definition || definition->flavor_string_list_index == NONE) return;
        int16_t strings = count_strings_in_list(definition->flavor_string_list_index);
        // The unit's original name index picks the text, so the same unit keeps the same one. The
        // cast keeps the remainder from being negative, and an empty list avoids a division by
        // zero: index 13 with 5 strings picks string 3.
        int16_t index = strings > 0 ? int16_t(uint8_t(monster->original_name_string_index) % strings) : int16_t(0);
        slprintf(buffer, size_t(length), "%s", get_string_from_list(definition->flavor_string_list_index, index));
        return;
    }
    int32_t end = 0;
    for (int16_t i = 0; i < selection->count; ++i) {
        if (!selected_monster(i)) continue;
        const char *name = get_monster_name(selection->monster_indexes[i]);
        // Unnamed units are skipped before the separator is made, so they leave no stray comma.
        if (!name[0]) continue;
        char piece[MAXIMUM_MONSTER_NAME_LENGTH + 8];
        slprintf(piece, sizeof(piece), "%s%s", end ? ", " : "", name);
        int32_t piece_length = int32_t(strlen(piece));
        // The 2 holds room for the closing period and the terminator. With length 12, a 5-letter
        // name and then ", Bob" reach 5 + 5 + 2 = 12 and fit, leaving the period at 10 and the
        // terminator at 11.
        if (end + piece_length + 2 > length) break;
        memcpy(buffer + end, piece, size_t(piece_length));
        end += piece_length;
        buffer[end] = 0;
    }
    if (end > 0 && end + 1 < length) {
        buffer[end] = '.';
        buffer[end + 1] = 0;
    }
}

// Picks the unit most like the rest of the selection and gives its head shot. The outputs stay at
// NONE and null if no live unit or no definition is found.
void get_selection_portrait(int16_t *collection_index, int16_t *sequence_index, const rgb_color **colors)
{
    *collection_index = *sequence_index = NONE;
    *colors = nullptr;
    const selection_data *selection = current();
    int16_t best = NONE, best_score = -1;
    for (int16_t i = 0; i < selection->count; ++i) {
        const monster_data *a = selected_monster(i);
        if (!a) continue;
        int16_t score = 0;
        for (int16_t j = 0; j < selection->count; ++j) {
            const monster_data *b = selected_monster(j);
            if (!b) continue;
            // Each pair scores 0 to 3, and a unit also scores 3 against itself. With two identical
            // units and a third sharing nothing with them, the scores are 6, 6 and 3.
            score = int16_t(score + (a->unit_type == b->unit_type) + (a->type == b->type)
                + (a->collection_reference_index == b->collection_reference_index));
        }
        // Strictly greater, so on a tie the unit selected earlier wins.
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    if (best == NONE) return;
    const monster_data *monster = selected_monster(best);
    const monster_definition *definition = get_monster_definition(monster->type);
    const auto *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, monster->collection_reference_index));
    if (!definition || !reference) return;
    *collection_index = reference->collection_index;
    *sequence_index = definition->sequence_indexes[_monster_sequence_head_shots];
    int16_t permutation = 0;
    // Only a single unit is shown in its own colors, found from its object's color table; a group
    // uses permutation 0.
    if (selection->count == 1) {
        const object_data *object = try_and_get_object_data(monster->object_index);
        if (object) {
            permutation = get_collection_reference_permutation(monster->collection_reference_index,
                object->color_table_index);
        }
    }
    // The value indexes the colors array just below, so anything out of range falls back to the
    // first permutation.
    if (permutation < 0 || permutation >= MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS) permutation = 0;
    *colors = reference->colors[permutation];
}

// Zeros and NONE are set first and remain for a group, an empty selection or a unit without a
// definition.
void get_selection_experience(int16_t *experience, int16_t *battles_survived, int16_t *experience_allegiance)
{
    *experience = *battles_survived = 0;
    *experience_allegiance = NONE;
    monster_data *monster = single_monster();
    const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
    if (!definition) return;
    *experience = monster->experience;
    *battles_survived = monster->battles_survived;
    *experience_allegiance = definition->monster_allegiance;
}

// The seed comes from the first selected unit, so it stays the same for as long as that unit stays
// first.
int16_t get_selection_random_seed()
{
    if (current()->count == 0) return NONE;
    monster_data *monster = selected_monster(0);
    return monster ? int16_t(monster->original_name_string_index) : int16_t(NONE);
}

void get_selection_ammunition(int16_t *ammunition_count, int16_t *collection_index, int16_t *sequence_index,
    int16_t *color_table_index)
{
    *ammunition_count = 0;
    *collection_index = *sequence_index = *color_table_index = NONE;
    monster_data *monster = single_monster();
    // Ammunition is reported only for a unit on the local team, or for any unit in a replay.
    if (!monster || monster->ammunition_count <= 0 || !on_local_team(monster)) return;
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_data *object = try_and_get_object_data(monster->object_index);
    if (!definition || !object) return;
    *ammunition_count = monster->ammunition_count;
    *collection_index = object->shape_collection_index;
    *color_table_index = object->color_table_index;
    *sequence_index = definition->sequence_indexes[_monster_sequence_ammunition_icon];
}

void get_selection_item(int16_t *collection_index, int16_t *sequence_index, int16_t *color_table_index, int16_t *count)
{
    *collection_index = *sequence_index = *color_table_index = NONE;
    monster_data *monster = single_monster();
    if (!monster || !on_local_team(monster)) return;
    const object_data *carried = try_and_get_object_data(monster->carrying_object_index);
    if (!carried) return;
    const artifact_definition *artifact = get_artifact_definition(monster->artifact_index);
    // The unit is carrying something that is not an artifact. It is shown with the unit's own
    // ammunition icon, in its own colors, and a count of 0.
    if (!artifact) {
        const monster_definition *definition = get_monster_definition(monster->type);
        const object_data *object = try_and_get_object_data(monster->object_index);
        if (!definition || !object) return;
        *sequence_index = definition->sequence_indexes[_monster_sequence_ammunition_icon];
        *collection_index = object->shape_collection_index;
        *color_table_index = object->color_table_index;
        *count = 0;
        return;
    }
    if (artifact->collection_index == NONE || artifact->sequence_indexes[0] == NONE) return;
    *collection_index = artifact->collection_index;
    *sequence_index = artifact->sequence_indexes[0];
    *count = carried->state;
    // The percentage is handed back negated, unlike a plain charge count. With a lower bound of 8
    // and a delta of 4 the total is 12, so 6 charges left give -50.
    if (artifact->flags & _artifact_display_charges_as_percent_flag) {
        // Charges against the most a fresh item starts with; no such range shows 0.
        int32_t total = int32_t(artifact->initial_charges_lower_bound) + artifact->initial_charges_delta;
        *count = total > 0 ? int16_t(-(int32_t(carried->state) * 100 / total)) : int16_t(0);
    }
    // This comes last on purpose of order: for an item with both flags the remaining time replaces
    // the percentage. A timer of 95 gives 3.
    if (artifact->flags & _artifact_has_timed_expiry_flag) *count = int16_t(monster->artifact_timer / 30);
}

// ---- the inventory

int16_t build_selection_inventory(boolean allow_unholsterable)
{
    selection_inventory_data &inventory = selection_inventory;
    inventory = {"None", {}, {}, {}, 0, 0, NONE, NONE, 0};
    const selection_data *selection = current();
    // Zero counts are enough to hide the entries, as readers stay below them; the arrays keep what
    // was written.
    auto empty = [&]() -> int16_t {
        inventory.count = inventory.unique_count = 0;
        inventory.selected_index = inventory.selected_unique_index = NONE;
        return 0;
    };
    for (int16_t i = 0; i < selection->count; ++i) {
        int16_t monster_index = selection->monster_indexes[i];
        monster_data *monster = selected_monster(i);
        // Dead slots and units off the mesh are passed over and do not affect the rest, whereas a
        // unit failing the next test empties the inventory for the whole selection.
        if (!monster || (monster->flags & _monster_has_left_the_mesh_flag)) continue;
        const monster_definition *definition = get_monster_definition(monster->type);
        if (!definition || monster_is_ambient_for_selection_purposes(monster, definition)
            || !(evaluate_monster(monster_index) & _evaluate_monster_controllable_flag)
            || !(definition->flags & _monster_carries_multiple_artifacts_flag) || monster->held_object_count <= 0) {
            return empty();
        }
        // The text for the no-item entry comes from the first unit included. It is the third
        // string of the type's spelling list, so the list needs more than two; a missing or empty
        // one gives "None".
        if (inventory.monsters_included == 0) {
            const char *none = nullptr;
            if (definition->spelling_string_list_index != NONE
                && count_strings_in_list(definition->spelling_string_list_index) > 2) {
                none = get_string_from_list(definition->spelling_string_list_index, 2);
            }
            inventory.none_string = none && none[0] ? none : "None";
        }
        // The lists have a fixed size, so a larger held count is cut to it.
        int16_t held = std::min<int16_t>(monster->held_object_count, MAXIMUM_ARTIFACTS_PER_MONSTER);
        int16_t list[MAXIMUM_ARTIFACTS_PER_MONSTER];
        int16_t in_hand = NONE;
        for (int16_t k = 0; k < held; ++k) {
            list[k] = held_type(monster->held_object_indexes[k]);
            // Remembers the position in the unit's own list of the item in hand; NONE if nothing
            // held is being carried.
            if (monster->held_object_indexes[k] == monster->carrying_object_index) in_hand = k;
        }
        if (!allow_unholsterable && in_hand != NONE) {
            const artifact_definition *artifact = artifact_of_type(list[in_hand]);
            if (artifact && (artifact->flags & _artifact_cannot_be_holstered_flag)) return empty();
        }
        // The first unit included seeds the list, and with it the order and the selected item;
        // later units can only remove entries.
        if (inventory.monsters_included == 0) {
            std::copy(list, list + held, inventory.projectile_type);
            inventory.count = held;
            inventory.selected_index = in_hand;
        } else {
            // Each held item may match one entry only, which used[] ensures. If the list is 5, 5,
            // 7 and this unit holds 7, 5, the first 5 and the 7 stay and the second 5 goes.
            bool used[MAXIMUM_ARTIFACTS_PER_MONSTER] = {};
            int16_t kept = 0;
            int16_t selected = NONE;
            for (int16_t e = 0; e < inventory.count; ++e) {
                bool found = false;
                for (int16_t k = 0; k < held && !found; ++k) {
                    if (!used[k] && list[k] == inventory.projectile_type[e]) used[k] = found = true;
                }
                if (!found) continue;
                // Entries move down as others drop out, so the selected position is renumbered; it
                // becomes NONE if its entry is gone. As kept never passes e, compacting in place
                // does not overwrite an entry still to be read.
                if (e == inventory.selected_index) selected = kept;
                inventory.projectile_type[kept++] = inventory.projectile_type[e];
            }
            inventory.count = kept;
            inventory.selected_index = selected;
        }
        inventory.monsters_included += 1;
        if (inventory.count == 0) return empty();
    }
    // The selection carries over to the unique list by type, not position. Items 5, 7, 5 with
    // position 2 selected become types 5, 7 with counts 2, 1, and unique index 0 is selected.
    int16_t selected_type = inventory.selected_index == NONE ? int16_t(NONE)
                                                             : inventory.projectile_type[inventory.selected_index];
    for (int16_t e = 0; e < inventory.count; ++e) {
        int16_t type = inventory.projectile_type[e];
        int16_t u = 0;
        while (u < inventory.unique_count && inventory.unique_projectile_types[u] != type) ++u;
        if (u < inventory.unique_count) {
            inventory.unique_type_counts[u] += 1;
            continue;
        }
        inventory.unique_projectile_types[u] = type;
        inventory.unique_type_counts[u] = 1;
        inventory.unique_count += 1;
        if (type == selected_type) inventory.selected_unique_index = u;
    }
    return inventory.count;
}

boolean get_unique_selection_inventory(boolean rebuild, int16_t *count, int16_t *selected_index)
{
    // A test's inventory skips the build. Without rebuild the last result is reported and the
    // answer is true, even with a count of 0.
    if (rebuild && !inventory_set_by_test && build_selection_inventory(false) == 0) return false;
    if (count) *count = selection_inventory.unique_count;
    if (selected_index) *selected_index = selection_inventory.selected_unique_index;
    return true;
}

void format_inventory_string(char *buffer, int32_t size, int16_t index, boolean show_index, boolean show_check,
    boolean show_count)
{
    if (size <= 0) return;
    const selection_inventory_data &inventory = selection_inventory;
    char prefix[16] = "", suffix[16] = "";
    const char *text = "";
    // NONE is -1, so with show_index the no-item entry is numbered 0 and the first real one 1.
    if (index == NONE) {
        text = inventory.none_string ? inventory.none_string : "None";
    } else if (index >= 0 && index < inventory.unique_count) {
        const artifact_definition *artifact = artifact_of_type(inventory.unique_projectile_types[index]);
        if (artifact) text = get_string_from_list(artifact->special_ability_string_list_index, 0);
        // The count appears only from two up: two alike give " (x2)", one gives no suffix.
        if (show_count && inventory.unique_type_counts[index] >= 2) {
            slprintf(suffix, sizeof(suffix), " (x%d)", inventory.unique_type_counts[index]);
        }
    }
    // Also reached by an index out of range and by an entry whose type has no artifact, as with
    // the entries a test sets.
    if (!text || !text[0]) text = "Carried Projectile";
    if (show_index) slprintf(prefix, sizeof(prefix), "%d. ", index + 1);
    slprintf(buffer, size_t(size), "%s%s%s%s", prefix, show_check ? get_check_mark_string() : "", text, suffix);
}

// Commands the selected units to take the chosen type in hand, or to drop it. A negative index
// stands for no item.
void set_selection_inventory_unique(int16_t unique_index, boolean drop)
{
    const selection_inventory_data &inventory = selection_inventory;
    if (unique_index >= inventory.unique_count) return;
    int16_t type = unique_index < 0 ? int16_t(NONE) : inventory.unique_projectile_types[unique_index];
    // The command carries the type and the position of its first entry in the shared list. For no
    // item both stay NONE; the type test in the loop keeps NONE entries from matching.
    int16_t number = NONE;
    for (int16_t e = 0; e < inventory.count && number == NONE; ++e) {
        if (type != NONE && inventory.projectile_type[e] == type) number = e;
    }
    const artifact_definition *artifact = artifact_of_type(type);
    // A type without an artifact definition may be dropped; only the flag forbids it.
    bool may_drop = type != NONE && (!artifact || !(artifact->flags & _artifact_cannot_be_discarded_flag));
    const selection_data *selection = current();
    int16_t units[MAXIMUM_NUMBER_OF_SELECTED_MONSTERS];
    int16_t count = 0;
    // Gathers the live units into a plain list, since the command handlers take unit indexes; with
    // none left, no command is issued.
    for (int16_t i = 0; i < selection->count; ++i) {
        if (selection_slot_is_live(selection->monster_indexes[i])) units[count++] = selection->monster_indexes[i];
    }
    if (count == 0) return;
    command_inventory_data command = {type, number};
    if (drop) {
        // A drop that is not allowed does nothing, and does not turn into a change of item.
        if (may_drop) handle_inventory_drop_command(NONE, &command, count, units);
    } else {
        handle_inventory_command(NONE, &command, count, units);
    }
}

void set_selection_inventory_for_tests(int16_t unique_count, int16_t selected_unique_index)
{
    selection_inventory = {"None", {}, {}, {}, 0, 0, NONE, NONE, 0};
    // Clamped to the array size before the loop writes. A count of 0 also clears the flag, so the
    // next rebuild uses the real selection again.
    unique_count = std::clamp<int16_t>(unique_count, 0, MAXIMUM_ARTIFACTS_PER_MONSTER);
    inventory_set_by_test = unique_count > 0;
    for (int16_t i = 0; i < unique_count; ++i) {
        selection_inventory.projectile_type[i] = selection_inventory.unique_projectile_types[i] = NONE;
        selection_inventory.unique_type_counts[i] = 1;
    }
    selection_inventory.count = selection_inventory.unique_count = unique_count;
    selection_inventory.selected_unique_index = selected_unique_index;
}

} // namespace vesk
