// monster_initializers.cpp: veterans, the units that survive from one game into the next, and the unit trading of a
// team's captain before play.
//
// Veterans outlive maps: a new game without the continuation option forgets them, every map start refreshes the
// backup from them (or, replaying a local map with the restore option, takes them back from it, so the map starts
// with the veterans it first started with), units created from markers take the best matching unused one, and game
// over rebuilds them from the survivors. Each film carries the veterans it started with, so a replay starts with
// the same ones. All of it is simulation: every machine and every replay gives the same veterans to the same units.

#include "units/monster_initializers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/collection_references.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "units/monster_creation.h"
#include "units/monster_definitions.h"
#include "units/monsters.h"
#include "units/player_statistics.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/markers.h"
#include "world/objects.h"

namespace vesk {

namespace {

// Keeps the list of veteran records and a backup copy in one global block, and works out and
// applies a team's exchange of units against points. Only the records below each count are live;
// whatever lies past it is left over. Records handed out by get_monster_initializer are marked
// used, and build_monster_initializers relies on those marks to drop them before it adds records
// for the units still present. For trading, get_monster_placement_data condenses palette entries
// into a sorted list, and adjust_unit_placement builds that list again to read the requested
// counts by position. An accepted request changes marker flags first and units afterwards.
struct monster_initializer_globals_data {
    int16_t count;
    int16_t backup_count;
    monster_initializer data[MAXIMUM_MONSTER_INITIALIZERS_PER_MAP];
    monster_initializer backup_data[MAXIMUM_MONSTER_INITIALIZERS_PER_MAP];
};
monster_initializer_globals_data monster_initializer_globals;

// Takes a bit number, not a mask: bit 3 tests the value 8.
bool palette_flag(const marker_palette_entry *entry, uint16_t bit)
{
    return (entry->flags & (1u << bit)) != 0;
}

bool marker_difficulty_met(const marker_data *marker)
{
    return game_.difficulty_level >= marker->minimum_difficulty_level;
}

// The team's unit palette entries trading works on: those that need not wait for veterans.
bool tradeable_entry_of_team(const marker_palette_entry *entry, int16_t team_index)
{
    return entry->team_index == team_index && !palette_flag(entry, _marker_palette_must_use_veterans_bit);
}

// Whether a veteran's owner may hand it to the player: its own, or a player of this map on the same team.
bool veteran_belongs_to_player(const monster_initializer *veteran, const player_data *player)
{
    // Identifiers are compared rather than player slots, because a veteran's record is carried
    // from one game to the next.
    if (veteran->owner_player_identifier == player->unique_identifier) return true;
    for (int16_t i = 0; i < player_data_globals.count; ++i) {
        const player_data *other = try_and_get_player_data(i);
        if (other && other->unique_identifier == veteran->owner_player_identifier
            && other->team_index == player->team_index) {
            return true;
        }
    }
    return false;
}

// The permutation of a collection reference that gives the colour table; a colour none gives is the first.
int8_t color_table_permutation_of(int16_t collection_reference_index, int16_t color_table_index)
{
    // Veterans store the permutation instead of the colour table itself. With tables {12, 15, 18},
    // colour table 15 gives permutation 1, while 20 matches none and gives 0.
    const collection_reference *reference = static_cast<const collection_reference *>(
        try_and_get_definition(&collection_reference_definitions, collection_reference_index));
    if (!reference) return 0;
    // The count comes from the definition's data, so it is clamped to keep the loop inside
    // color_table_indexes.
    int16_t permutations = std::clamp<int16_t>(reference->number_of_permutations, 0,
        MAXIMUM_COLLECTION_REFERENCE_PERMUTATIONS);
    for (int16_t p = 0; p < permutations; ++p) {
        if (reference->color_table_indexes[p] == color_table_index) return int8_t(p);
    }
    return 0;
}

// A missing unit or monster definition costs 0 and a negative cost is raised to 0, so the point
// sums in adjust_unit_placement can't go down as units are added.
int16_t unit_cost(int16_t unit_type)
{
    const unit_definition *unit = get_unit_definition(unit_type);
    const monster_definition *definition = unit ? get_monster_definition(unit->monster_type) : nullptr;
    return definition ? std::max<int16_t>(definition->cost, 0) : int16_t(0);
}

// The units of a team's palette entry lose the mark the map start gave them for trading.
void end_trading_of_entry_units(int16_t palette_index)
{
    scan_markers_state scan;
    new_scan_markers_state(&scan, _marker_monster, palette_index, NONE);
    while (marker_data *marker = scan_markers(&scan)) {
        if (monster_data *monster = try_and_get_monster_data(marker->data_index))
            monster->extra_flags &= ~_monster_is_being_traded_extra_flag;
    }
}

// Puts the entry's markers to the new count: placed ones stay placed in order while the count lasts, then unplaced
// markers are placed while it still lasts.
void place_entry_markers(int16_t palette_index, int16_t count)
{
    scan_markers_state scan;
    new_scan_markers_state(&scan, _marker_monster, palette_index, NONE);
    // Two passes are needed so that a hidden marker early in the scan doesn't take the place of a
    // shown one later on. With A shown, B hidden and C shown, a count of 1 keeps A and hides C; a
    // count of 3 keeps A and C in this pass and leaves 1 for B in the next.
    while (marker_data *marker = scan_markers(&scan)) {
        if (marker->flags & _marker_is_invisible_flag) continue;
        // A marker whose difficulty isn't met is hidden here without using up any of the count.
        if (marker_difficulty_met(marker) && count > 0) {
            count--;
        } else {
            marker->flags |= _marker_is_invisible_flag;
        }
    }
    new_scan_markers_state(&scan, _marker_monster, palette_index, NONE);
    while (marker_data *marker = scan_markers(&scan)) {
        if (!(marker->flags & _marker_is_invisible_flag) || !marker_difficulty_met(marker) || count <= 0) continue;
        marker->flags &= ~_marker_is_invisible_flag;
        count--;
    }
}

// A trade's units are made for the captain: a teammate's unit definition in the entry is swapped for the captain's
// copy of the same unit while they are made.
void recreate_entry_units(marker_palette_entry *entry, int16_t palette_index, int16_t captain_player_index)
{
    // The entry is changed in place because new_monster is given only the marker. The copy lets
    // the entry be put back afterwards.
    const marker_palette_entry original = *entry;
    const unit_definition *unit = get_unit_definition(entry->tag_index);
    if (gameplay_version_above(GAMEPLAY_VERSION_160) && unit && unit->player_index != captain_player_index) {
        entry->tag_index = find_unit_definition_for_player(captain_player_index, unit->parent_unit_tag);
        entry->player_index = captain_player_index;
    }
    scan_markers_state scan;
    new_scan_markers_state(&scan, _marker_monster, palette_index, NONE);
    while (marker_data *marker = scan_markers(&scan)) new_monster(marker);
    // Trading groups entries by tag_index, so the entry must name its own unit type again before
    // the next placement list is built.
    entry->tag_index = original.tag_index;
    entry->player_index = original.player_index;
}

} // namespace

void initialize_monster_initializers()
{
    monster_initializer_globals.count = 0;
    monster_initializer_globals.backup_count = 0;
}

// The backup is left alone, so restore_monster_initializers_from_backup can still bring its
// veterans back after this.
void reset_monster_initializers()
{
    monster_initializer_globals.count = 0;
}

// Zeroes the whole flags field, not just the used mark, so that get_monster_initializer can hand
// out every record again.
void mark_monster_initializers_as_unused()
{
    for (int16_t i = 0; i < monster_initializer_globals.count; ++i) monster_initializer_globals.data[i].flags = 0;
}

// The pointer leads to the live list, not to a copy: a later build, import or restore changes the
// records behind it.
const monster_initializer *get_monster_initializers(int16_t *count)
{
    *count = monster_initializer_globals.count;
    return monster_initializer_globals.data;
}

void backup_monster_initializers()
{
    monster_initializer_globals.backup_count = monster_initializer_globals.count;
    // Only the live records are copied, with their flags as they stand, so a veteran marked used
    // is also marked used in the backup.
    memcpy(monster_initializer_globals.backup_data, monster_initializer_globals.data,
        sizeof(monster_initializer) * size_t(monster_initializer_globals.count));
}

void restore_monster_initializers_from_backup()
{
    monster_initializer_globals.count = monster_initializer_globals.backup_count;
    memcpy(monster_initializer_globals.data, monster_initializer_globals.backup_data,
        sizeof(monster_initializer) * size_t(monster_initializer_globals.count));
}

// With a null buffer only the size is reported, so a caller can ask for the size first and then
// call again with a buffer of at least that many bytes.
void export_monster_initializers(void *buffer, int32_t *size)
{
    *size = monster_initializer_globals.count * MONSTER_INITIALIZER_SIZE;
    if (buffer && monster_initializer_globals.count > 0) {
        byte_swap_move("monster initializer", buffer, monster_initializer_globals.data, MONSTER_INITIALIZER_SIZE,
            monster_initializer_globals.count, monster_initializer_codes);
    }
}

// Replaces the whole list or, when the data is refused, leaves the current list as it was. A size
// of 0 is accepted even without a buffer and empties the list.
bool import_monster_initializers(const void *buffer, int32_t size)
{
    // The count in records, not bytes, so that a huge size cannot wrap into range.
    const int32_t count = size / MONSTER_INITIALIZER_SIZE;
    // The sign has to be checked apart from the count: division rounds towards zero, so a small
    // negative size would give a count of 0 and pass the upper limit.
    bool sound = VESK_CHECK(_assertion_plain, size >= 0 && count <= MAXIMUM_MONSTER_INITIALIZERS_PER_MAP,
        "size>=0 && count<=MAXIMUM_MONSTER_INITIALIZERS_PER_MAP", nullptr);
    // The check stands before "&& sound" so that it runs, and can report, even when the first one
    // has failed. A size of two records and one byte gives a count of 2 but is refused here for
    // its remainder.
    sound = VESK_CHECK(_assertion_plain, !(size % MONSTER_INITIALIZER_SIZE),
                "!(size%sizeof(struct monster_initializer))", nullptr) && sound;
    if (!sound || (count > 0 && !buffer)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "#%d bytes of veterans refused", (int)size);
        return false;
    }
    if (count > 0) {
        byte_swap_move("monster initializer", monster_initializer_globals.data, buffer, MONSTER_INITIALIZER_SIZE, count,
            monster_initializer_codes);
    }
    monster_initializer_globals.count = int16_t(count);
    // Only the used mark is cleared, so that each imported veteran can be chosen again; other flag
    // bits keep their imported values.
    for (int16_t i = 0; i < monster_initializer_globals.count; ++i)
        monster_initializer_globals.data[i].flags &= ~_monster_initializer_used_flag;
    return true;
}

// Gives all veterans to one player: the first in the list who is no observer and is either his own
// captain or has none. When nobody qualifies, the list is emptied, as the veterans would have no
// owner.
void adjust_monster_initializers_for_coop(int16_t player_count, const new_player_data *players, int16_t maximum)
{
    // The whole 32-bit identifier is handed over: only NO_TEAM_CAPTAIN_IDENTIFIER means none.
    uint32_t owner = NO_TEAM_CAPTAIN_IDENTIFIER;
    for (int16_t i = 0; i < player_count && owner == NO_TEAM_CAPTAIN_IDENTIFIER; ++i) {
        const new_player_data *player = &players[i];
        if (player->flags & _player_is_observer_flag) continue;
        if (player->team_captain_identifier == player->unique_identifier
            || player->team_captain_identifier == NO_TEAM_CAPTAIN_IDENTIFIER) {
            owner = player->unique_identifier;
        }
    }
    if (owner == NO_TEAM_CAPTAIN_IDENTIFIER) {
        monster_initializer_globals.count = 0;
        return;
    }
    // Cuts from the end. On a list sorted by build_monster_initializers that removes the least
    // experienced. A negative maximum counts as 0.
    if (monster_initializer_globals.count > maximum) monster_initializer_globals.count = std::max<int16_t>(maximum, 0);
    for (int16_t i = 0; i < monster_initializer_globals.count; ++i)
        monster_initializer_globals.data[i].owner_player_identifier = owner;
}

// Sorts the most experienced first. Equal experience gives 0, which leaves the order of ties to
// the sorting routine; that order matters, because get_monster_initializer takes the first of
// equals.
int compare_monster_initializers(const void *a, const void *b)
{
    return int(static_cast<const monster_initializer *>(b)->experience)
        - int(static_cast<const monster_initializer *>(a)->experience);
}

void build_monster_initializers()
{
    monster_initializer_globals_data &globals = monster_initializer_globals;
    // 1.
    int16_t kept = 0;
    // Compacts the list in place; kept never passes i, so no record is overwritten before it has
    // been read. Used veterans are dropped because the units that took them get fresh records in
    // the next step if they are still there. An unused veteran without experience is dropped too.
    for (int16_t i = 0; i < globals.count; ++i) {
        const monster_initializer &veteran = globals.data[i];
        if (!(veteran.flags & _monster_initializer_used_flag) && veteran.experience > 0) globals.data[kept++] = veteran;
    }
    globals.count = kept;
    // 2.
    for (int16_t i = 0; i < monster_data_globals.count && globals.count < MAXIMUM_MONSTER_INITIALIZERS_PER_MAP; ++i) {
        const monster_data *monster = try_and_get_monster_data(i);
        if (!monster || monster->action == _monster_action_stoned) continue;
        const player_data *owner = try_and_get_player_data(monster->owner_player_index);
        const unit_definition *unit = get_unit_definition(monster->unit_type);
        const object_data *object = try_and_get_object_data(monster->object_index);
        // Only units of human players become veterans, and only when the definition and object
        // read below exist.
        if (!owner || owner->type != _player_is_human || !unit || !object) continue;
        monster_initializer *veteran = &globals.data[globals.count++];
        // Clearing the record also leaves its flags at 0, so the new veteran starts out unused.
        memset(veteran, 0, sizeof(*veteran));
        veteran->owner_player_identifier = owner->unique_identifier;
        // The parent unit's tag is stored rather than the unit type, since a unit type may be one
        // player's own copy of the unit.
        veteran->unit_tag = unit->parent_unit_tag;
        veteran->monster_tag = unit->monster_tag;
        veteran->original_name_string_index = monster->original_name_string_index;
        veteran->experience = monster->experience;
        // The game just ended counts as one more battle: a unit that came in with 2 is recorded
        // with 3.
        veteran->battles_survived = int8_t(monster->battles_survived + 1);
        veteran->color_table_permutation =
            color_table_permutation_of(get_unit_collection_reference_index(monster->unit_type,
                                           monster->owner_player_index),
                object->color_table_index);
        strlcpy(veteran->name, monster->name, sizeof(veteran->name));
    }
    // 3.
    qsort_private(globals.data, size_t(globals.count), sizeof(monster_initializer), compare_monster_initializers);
}

// Finds the best veteran for a new unit and marks it used before returning it, so each call that
// succeeds takes one off the choice. With matching experiences of 3, 7 and 7, successive calls
// give the second record, then the third, then the first, then null. The result points into the
// live list and must not be kept across a rebuild, which moves records.
monster_initializer *get_monster_initializer(tag unit_tag, tag monster_tag, int16_t player_index)
{
    // 1.
    if (!(game_.option_flags & _game_option_allow_veterans_flag) || player_index == NONE || unit_tag == TAG_NONE)
        return nullptr;
    const player_data *player = try_and_get_player_data(player_index);
    if (!player) return nullptr;
    monster_initializer *best = nullptr;
    for (int16_t i = 0; i < monster_initializer_globals.count; ++i) {
        monster_initializer *veteran = &monster_initializer_globals.data[i];
        // 2.
        if (veteran->flags & _monster_initializer_used_flag) continue;
        // Either tag is enough: a veteran of another unit still matches when its monster tag is
        // the same.
        if (veteran->unit_tag != unit_tag && veteran->monster_tag != monster_tag) continue;
        // In later gameplay versions a veteran is passed over when either of its tags has no
        // definition in the loaded data. It stays unused, so build_monster_initializers can keep
        // it for a later map.
        if (gameplay_version_above(GAMEPLAY_VERSION_172)
            && (!definition_tag_exists(&unit_definitions, veteran->unit_tag)
                || !definition_tag_exists(&monster_definitions, veteran->monster_tag))) {
            continue;
        }
        // 3.
        if (!veteran_belongs_to_player(veteran, player)) continue;
        // 4. The first of the most experienced.
        if (!best || veteran->experience > best->experience) best = veteran;
    }
    if (best) best->flags |= _monster_initializer_used_flag;
    return best;
}

// Marks and stops the units open to trading before play. adjust_unit_placement takes the mark off
// again, from each unit it replaces and from entries that have no place in its list.
void initialize_monster_placements_for_new_map()
{
    if (!gameplay_version_above(GAMEPLAY_VERSION_170) || !(game_.option_flags & _game_option_allow_unit_trading_flag)
        || game_.time_state != _game_time_pregame) {
        return;
    }
    // Every team's entries: the order does not matter, each unit is only marked.
    const int32_t entries = count_marker_palette_entries(_marker_monster);
    for (int32_t palette_index = 0; palette_index < entries; ++palette_index) {
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_monster, palette_index);
        // The entry is checked against its own team, so only the test for entries that must use
        // veterans can fail here.
        if (!entry || !try_and_get_team_data(entry->team_index) || !tradeable_entry_of_team(entry, entry->team_index))
            continue;
        scan_markers_state scan;
        new_scan_markers_state(&scan, _marker_monster, int16_t(palette_index), NONE);
        while (marker_data *marker = scan_markers(&scan)) {
            monster_data *monster = try_and_get_monster_data(marker->data_index);
            if (!monster || !marker_difficulty_met(marker) || !palette_compatible_with_game_scoring(entry)) continue;
            monster->flags |= _monster_needs_to_stop_flag | _monster_was_stopped_flag;
            monster->extra_flags |= _monster_is_being_traded_extra_flag;
        }
    }
}

// Puts tradeable types first, then the higher cost, then the larger maximum. adjust_unit_placement
// spends leftover points in this order, so a change here also changes what a trade yields. At
// equal cost, a type with a maximum of 10 comes before one with 6.
int compare_monster_placement(const void *a, const void *b)
{
    const monster_placement *first = static_cast<const monster_placement *>(a);
    const monster_placement *second = static_cast<const monster_placement *>(b);
    bool first_tradeable = first->flags & _placement_can_be_traded_flag;
    bool second_tradeable = second->flags & _placement_can_be_traded_flag;
    if (first_tradeable != second_tradeable) return first_tradeable ? -1 : 1;
    if (first->cost_per_unit != second->cost_per_unit) return second->cost_per_unit - first->cost_per_unit;
    if (first->maximum_count != second->maximum_count) return second->maximum_count - first->maximum_count;
    // Each placement comes from a different palette entry, so this settles every remaining tie.
    // Earlier gameplay versions leave such ties to the sorting routine.
    if (gameplay_version_above(GAMEPLAY_VERSION_160)) return second->palette_index - first->palette_index;
    return 0;
}

// Builds a team's list with one placement for each unit type, merging palette entries that share a
// type. The caller owns the returned memory and must free it, even when the count is 0. Null means
// that there was no team or no memory.
monster_placement *get_monster_placement_data(int16_t team_index, int16_t *count)
{
    *count = 0;
    // 1.
    if (team_index == NONE) return nullptr;
    auto *placements = static_cast<monster_placement *>(
        malloc(sizeof(monster_placement) * size_t(MAXIMUM_UNIT_PLACEMENTS_PER_TEAM)));
    if (!placements) return nullptr;
    int16_t placement_count = 0;
    // 2.
    const int32_t entries = count_marker_palette_entries(_marker_monster);
    for (int32_t palette_index = 0; palette_index < entries; ++palette_index) {
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_monster, palette_index);
        if (!entry || !tradeable_entry_of_team(entry, team_index)) continue;
        int16_t index = 0;
        while (index < placement_count && placements[index].unit_type != entry->tag_index) index++;
        if (index == placement_count) {
            // When the table is full, entries of new types are left out, while entries of types
            // already listed still add to their placements.
            if (placement_count == MAXIMUM_UNIT_PLACEMENTS_PER_TEAM) continue;
            placements[placement_count++] = {0, int16_t(palette_index), entry->tag_index, 0, 0, 0,
                unit_cost(entry->tag_index)};
        }
        monster_placement *placement = &placements[index];
        // 3.
        const bool may_be_traded = palette_flag(entry, _marker_palette_may_be_traded_bit);
        const bool suits_scoring = palette_compatible_with_game_scoring(entry);
        scan_markers_state scan;
        new_scan_markers_state(&scan, _marker_monster, int16_t(palette_index), NONE);
        // For a tradeable entry with 5 suitable markers of which 3 are shown, the maximum is 5,
        // the count 3 and the minimum 0. If the entry isn't tradeable, its 3 shown units go into
        // the minimum as well, so they can't be given up. Ambient life is held to its shown units
        // in the same way.
        while (const marker_data *marker = scan_markers(&scan)) {
            if (may_be_traded) placement->flags |= _placement_can_be_traded_flag;
            if (marker_difficulty_met(marker) && suits_scoring) {
                placement->maximum_count++;
                if (!(marker->flags & _marker_is_invisible_flag)) {
                    placement->count++;
                    if (!may_be_traded || palette_flag(entry, _marker_palette_ambient_life_bit))
                        placement->minimum_count++;
                }
            }
            // A type whose minimum equals its maximum leaves nothing to choose. The test is
            // repeated after each marker because the counts are still growing: a first shown
            // ambient marker gives 1 and 1 and clears the flag, then a hidden one raises the
            // maximum to 2 and the flag, set again above, stays.
            if (placement->minimum_count == placement->maximum_count)
                placement->flags &= ~_placement_can_be_traded_flag;
        }
        // 4.
        bool dropped = gameplay_version_above(GAMEPLAY_VERSION_171_BETA) && placement->maximum_count == 0;
        if (gameplay_version_above(GAMEPLAY_VERSION_171) && !(placement->flags & _placement_can_be_traded_flag))
            dropped = true;
        if (dropped) {
            // Closes the gap so that the list stays contiguous: dropping index 2 of 5 moves the
            // last 2 records down by one.
            memmove(placement, placement + 1, sizeof(monster_placement) * size_t(placement_count - index - 1));
            placement_count--;
        }
    }
    // 5.
    qsort_private(placements, size_t(placement_count), sizeof(monster_placement), compare_monster_placement);
    // 6.
    *count = std::min(placement_count, NUMBER_OF_MONSTER_PLACEMENT_DIALOG_ENTRIES);
    return placements;
}

// Applies the requested unit counts of a team, or changes nothing if the request fails a check.
// unit_counts is read by position, so it must follow the order that get_monster_placement_data
// gives for the present state of the map.
void adjust_unit_placement(int16_t team_index, int16_t unit_count, const int16_t *unit_counts)
{
    // 1.
    int16_t placement_count = 0;
    monster_placement *placements = get_monster_placement_data(team_index, &placement_count);
    if (!placements) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate monster placement data");
        return;
    }
    // 2.
    const bool in_grace = game_.time_state == _game_time_countdown
        && game_.original_time_limit - game_.time_remaining < UNIT_ADJUSTMENT_GRACE_PERIOD;
    const team_data *team = try_and_get_team_data(team_index);
    // The number of counts must equal the number of placements, since they are matched by index
    // alone. This also bounds the writes to the counts array below.
    if (unit_count > MAXIMUM_UNIT_PLACEMENTS_PER_TEAM - 1
        || !(game_.option_flags & _game_option_allow_unit_trading_flag)
        || !(game_.time_state == _game_time_pregame || in_grace) || unit_count != placement_count
        || (unit_count > 0 && !unit_counts) || !team) {
        free(placements);
        return;
    }
    // 3.
    int16_t counts[MAXIMUM_UNIT_PLACEMENTS_PER_TEAM];
    int32_t points_available = 0;
    int32_t points_used = 0;
    bool in_range = true;
    for (int16_t i = 0; i < placement_count; ++i) {
        const monster_placement &placement = placements[i];
        counts[i] = unit_counts[i];
        // The range is tested on the counts as requested. The later top-up stops at each maximum,
        // so it can't push a valid count out of range.
        if (counts[i] < placement.minimum_count || counts[i] > placement.maximum_count) in_range = false;
        // The budget is the value of the units now placed. With 4 units at cost 2 and 3 at cost 1
        // it is 11; a request for 3 and 4 uses 10 and leaves 1 point.
        points_available += int32_t(placement.count) * placement.cost_per_unit;
        points_used += int32_t(counts[i]) * placement.cost_per_unit;
    }
    // 4. Points left over buy more of the first types in the list.
    for (int16_t i = 0; i < placement_count; ++i) {
        const monster_placement &placement = placements[i];
        const int32_t cost = placement.cost_per_unit;
        // With 1 point left, a type of cost 2 is skipped and a following type of cost 1 gets one
        // more unit if its maximum allows. Free units are not topped up in later gameplay
        // versions; in earlier ones they fill up to their maximum. An overspent request buys
        // nothing, as even a cost of 0 exceeds the negative remainder.
        if ((cost == 0 && gameplay_version_above(GAMEPLAY_VERSION_170)) || cost > points_available - points_used)
            continue;
        while (counts[i] < placement.maximum_count && points_available - points_used >= cost) {
            counts[i]++;
            points_used += cost;
        }
    }
    // 5.
    if (points_used > points_available || !in_range) {
        // Up to here only local values have changed, so a refused request leaves markers, units
        // and veterans untouched.
        free(placements);
        return;
    }
    // 6.
    const int32_t entries = count_marker_palette_entries(_marker_monster);
    for (int32_t palette_index = 0; palette_index < entries; ++palette_index) {
        marker_palette_entry *entry = get_marker_palette_entry(_marker_monster, palette_index);
        if (!entry || !tradeable_entry_of_team(entry, team_index)) continue;
        int16_t placement_index = 0;
        while (placement_index < placement_count && placements[placement_index].unit_type != entry->tag_index)
            placement_index++;
        // Types cut from the list have no requested count. Their units stay as they are and only
        // lose the trading mark.
        if (!palette_compatible_with_game_scoring(entry) || placement_index == placement_count) {
            if (gameplay_version_above(GAMEPLAY_VERSION_170)) end_trading_of_entry_units(int16_t(palette_index));
            continue;
        }
        scan_markers_state scan;
        new_scan_markers_state(&scan, _marker_monster, int16_t(palette_index), NONE);
        while (marker_data *marker = scan_markers(&scan)) {
            monster_data *monster = try_and_get_monster_data(marker->data_index);
            if (!monster) continue;
            monster->extra_flags &= ~_monster_is_being_traded_extra_flag;
            // The statistics are taken back before the unit is deleted, because the vitality is
            // read from its object.
            if (const object_data *object = try_and_get_object_data(monster->object_index))
                adjust_unit_statistics(monster->unit_type, -1, -object->vitality);
            delete_monster(marker->data_index, false);
            // Cleared only after the deletion, which still needs the index. The marker must not go
            // on naming a slot whose unit is gone.
            marker->data_index = NONE;
            marker->data_identifier = NONE;
        }
        // Marker flags are settled before the units are made, because recreate_entry_units passes
        // every marker of the entry to new_monster, hidden or not.
        place_entry_markers(int16_t(palette_index), counts[placement_index]);
        // The deleted units may have held veterans. Without this, get_monster_initializer would
        // pass over those records when the units are made again.
        mark_monster_initializers_as_unused();
        recreate_entry_units(entry, int16_t(palette_index), team->captain_player_index);
    }
    // 7.
    free(placements);
}

} // namespace vesk
