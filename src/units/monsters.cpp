// monsters.cpp: units and their per-tick behaviour.

#include "units/monsters.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/preload_definitions.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "graphics/shapes.h"
#include "map_actions/ambient_life.h"
#include "units/alliances.h"
#include "units/artifact_definitions.h"
#include "units/monster_actions.h"
#include "units/monster_collision.h"
#include "units/monster_commands.h"
#include "units/monster_creation.h"
#include "units/monster_initializers.h"
#include "units/monster_visibility.h"
#include "units/players.h"
#include "units/unit_definitions.h"
#include "units/units_private.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/objects.h"
#include "world/path.h"
#include "world/projectiles.h"

namespace vesk {

// The unit table that nearly every function here reads. Its count is NONE while no map's units
// exist, so code that may run without a map tests the count before looking a slot up; a free slot
// inside a live table gives null from try_and_get_monster_data.
datum_globals monster_data_globals = claim_datum_table(_datum_table_monster, sizeof(monster_data), 0);

// Once at start-up: the table, the actions, the three definition kinds, path finding, visibility, the veterans and the
// died procedure.
void initialize_monsters()
{
    initialize_data(&monster_data_globals);
    initialize_monster_actions();
    initialize_monster_definitions();
    initialize_artifact_definitions();
    initialize_unit_definitions();
    initialize_pathfinding();
    // Until this has run the visibility module's pointer is null, and its calls that make or free
    // a map's pictures return at once.
    initialize_monster_visibility();
    initialize_monster_initializers();
    // Died procedures run in the order they were registered, so this one comes before those that
    // register after start-up.
    register_monster_died_proc(monster_died);
}

} // namespace vesk

namespace vesk {

void initialize_monsters_for_new_map()
{
    initialize_data_for_new_map(&monster_data_globals);
    initialize_monster_definitions_for_new_map();
    initialize_artifact_definitions_for_new_map();
    initialize_unit_definitions_for_new_map();
    initialize_pathfinding_for_new_map();
    mark_monster_initializers_as_unused();
    initialize_monster_map_action_memory_pool_for_new_map();
}

// Takes the modules down in the reverse of the order in which initialize_monsters_for_new_map sets
// them up, so the unit table goes last.
void dispose_monsters_from_old_map()
{
    dispose_pathfinding_from_old_map();
    // The pictures are made for the map by build_initial_monster_visibility, once the units are placed.
    dispose_monster_visibility_from_old_map();
    dispose_unit_definitions_from_old_map();
    dispose_artifact_definitions_from_old_map();
    dispose_monster_definitions_from_old_map();
    dispose_data_from_old_map(&monster_data_globals);
}

// Both indexes must name live units, since the records are read without a null test. The early
// refusals come first: the game option, units that are not allied, and either unit aiming at a
// spot on the ground. What is left depends on whether one of the two is busy with an attack.
bool use_monster_pathfinding_radius(int16_t monster_index, int16_t obstructing_monster_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_data *obstruction = get_monster_data(obstructing_monster_index);
    // Each mask pairs the general valid-target bit with the bit for the kind of target. The tests
    // compare against the whole mask, because one bit without the other does not count as a
    // target.
    constexpr uint32_t targeting_location = _monster_has_valid_target_flag | _monster_has_valid_target_location_flag;
    constexpr uint32_t targeting_unit = _monster_has_valid_target_flag | _monster_has_valid_target_index_flag;
    if (game_.option_flags & _game_option_uses_krv_flag) return false;
    if (!monsters_are_allied(monster, obstruction)) return false;
    if ((monster->flags & targeting_location) == targeting_location) return false;
    if ((obstruction->flags & targeting_location) == targeting_location) return false;
    auto attacking = [](const monster_data *unit) {
        return unit->action == _monster_action_holding_for_attack || unit->action == _monster_action_aiming_attack
            || unit->action == _monster_action_attacking;
    };
    // With an attack under way on either side the answer is true only for a unit that has another
    // unit as its target, and not the one in its way. If unit 3 targets 9 and unit 5 is attacking
    // in between, the answer is true; if 3 targets 5, or has no unit target, it is false.
    if (attacking(monster) || attacking(obstruction)) {
        return (monster->flags & targeting_unit) == targeting_unit
            && monster->target_monster_index != obstructing_monster_index;
    }
    return true;
}


void preload_monster_sequences()
{
    const preload_definition *preload = preload_definition_get();
    for (int16_t type = 0; type < monster_definitions.count; ++type) {
        const monster_definition *definition = get_monster_definition(type);
        if (!definition) continue;
        boolean had_to_purge = false;
        if (preload) {
            // The list's entries are outside input: only the part of them inside the record is read.
            int32_t count = std::max(preload->bitmap_preload_data_count, 0);
            for (int32_t i = 0; i < count && !had_to_purge; ++i) {
                const bitmap_preload_data &bitmap = preload->bitmap_data[i];
                if (bitmap.collection_tag == definition->collection_tag)
                    preload_bitmap(definition->collection_index, bitmap.bitmap_index, false, &had_to_purge);
            }
        } else {
            // Without a preload list the choice falls to the slots whose bit is set in
            // PRELOADED_MONSTER_SEQUENCES; a slot holding NONE has no sequence and is passed over.
            for (int16_t slot = 0; slot < NUMBER_OF_MONSTER_DEFINITION_SEQUENCES && !had_to_purge; ++slot) {
                if (!(PRELOADED_MONSTER_SEQUENCES & (1u << slot))) continue;
                if (definition->sequence_indexes[slot] == NONE) continue;
                preload_sequence_index(definition->collection_index, definition->sequence_indexes[slot], &had_to_purge);
            }
        }
        // One load that had to purge ends the whole preload, not just this definition's part: from
        // here on, making room would cost artwork that is already in memory.
        if (had_to_purge) return;
    }
}

void unmark_monsters_being_traded()
{
    for (int16_t i = 0; i < monster_data_globals.count; ++i) {
        if (monster_data *monster = try_and_get_monster_data(i))
            monster->extra_flags &= ~_monster_is_being_traded_extra_flag;
    }
}

namespace {

// Test seam: the cells whose terrain changed, in order, so that the terrain's callers can be checked without units.
struct impassability_record {
    int32_t cells[256]; // y << 16 | x
    // Counts every change since the reset, including those past the 256 that cells can hold, so it
    // must be clamped before it is used as a bound on the array.
    int32_t count;
};
impassability_record impassability_cells;

} // namespace

// Called when a cell's terrain changes. It notes the cell for the tests, then walks the objects
// standing in the cell and its neighbours, works out afresh what blocks each unit there and asks
// for a new path.
void update_monster_impassability_for_cell(int16_t x, int16_t y)
{
    if (impassability_cells.count < int32_t(std::size(impassability_cells.cells))) {
        // The casts to 16 bits keep a negative x from spilling its sign into the half that holds
        // y. Cell x 5, y 2 is stored as 0x00020005.
        impassability_cells.cells[impassability_cells.count] = int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
    }
    // The count stops at INT32_MAX rather than wrapping to a negative number, which would pass the
    // bound test above and index before the array.
    if (impassability_cells.count < INT32_MAX) ++impassability_cells.count;
    // This test stands after the recording, so the tests can see changed cells even with no units
    // or no mesh loaded.
    if (monster_data_globals.count == NONE || !mesh_globals.mesh_cells) return;
    // The block is three cells by three, clipped to the mesh. On a mesh 64 cells wide, x = 0 gives
    // columns 0 to 1 and x = 63 gives 62 to 63.
    int32_t x0 = std::max(x - 1, 0), x1 = std::min<int32_t>(x + 1, mesh_globals.mesh_width - 1);
    int32_t y0 = std::max(y - 1, 0), y1 = std::min<int32_t>(y + 1, mesh_globals.mesh_height - 1);
    for (int32_t cy = y0; cy <= y1; ++cy) {
        for (int32_t cx = x0; cx <= x1; ++cx) {
            for (int16_t object_index = get_mesh_cell(cx, cy)->first_object_index; object_index != NONE;) {
                const object_data *object = try_and_get_object_data(object_index);
                // The link to the next object lies in the record itself, so a missing record ends
                // the walk of this cell; the other cells are still visited.
                if (!object) break;
                if (object->owner == _object_is_monster) {
                    if (monster_data *monster = try_and_get_monster_data(object->owner_index)) {
                        world_point2d p = {object->location.position.x, object->location.position.y};
                        // The flags are built from the unit's own position and its own terrain
                        // limits, not from the changed cell, because the unit may be standing in a
                        // neighbouring one.
                        monster->cell_impassability_flags =
                            build_cell_impassability_flags(monster->terrain_impassability_flags, &p);
                        // The path in use was found over the old terrain. The flag only asks for
                        // another; no path is searched for here.
                        monster->flags |= _monster_needs_new_path_flag;
                    }
                }
                object_index = object->next_object_index;
            }
        }
    }
}

// Copies the oldest recorded cells and returns the full count, which can be more than was copied.
// After 300 changes and with a maximum of 100, it copies 100 and returns 300.
int32_t get_recorded_impassability_cells(int32_t *cells, int32_t maximum)
{
    int32_t kept = std::min(impassability_cells.count, int32_t(std::size(impassability_cells.cells)));
    for (int32_t i = 0; i < kept && i < maximum; ++i) cells[i] = impassability_cells.cells[i];
    return impassability_cells.count;
}

void reset_recorded_impassability_cells()
{
    // Clearing the count is enough: old entries stay in the array, but the reader stops at the
    // count.
    impassability_cells.count = 0;
}

namespace {

// A live unit by index; NONE, or a map without units, names none.
const monster_data *live_monster(int16_t monster_index)
{
    // The count is tested before the lookup, which lets callers outside a running map pass any
    // index that might be stale or NONE.
    if (monster_index == NONE || monster_data_globals.count == NONE) return nullptr;
    return try_and_get_monster_data(monster_index);
}

// The same lookup for callers that write to the unit. Dropping the const is allowed because the
// table's records are not const themselves.
monster_data *live_monster_data(int16_t monster_index)
{
    return const_cast<monster_data *>(live_monster(monster_index));
}

} // namespace

namespace {

// The artifact in the unit's hand, or null.
const artifact_definition *get_monster_artifact_definition(const monster_data *monster)
{
    return monster->artifact_index == NONE ? nullptr : get_artifact_definition(monster->artifact_index);
}

} // namespace

// Decides whether the artifact's overrides reach this unit. Without the restriction flag, or with
// no tag named, they reach every unit; otherwise the unit must match by kind or, if the artifact
// allows it, by artwork collection.
bool artifact_override_applies_to_monster(const monster_data *monster, const artifact_definition *artifact)
{
    if (!(artifact->flags & _artifact_restrict_overrides_flag)) return true;
    if (artifact->monster_restriction_tag == tag(NONE)) return true;
    // The kind is compared by the type the unit began with, so a unit that the artifact has
    // already turned into something else still matches.
    if (get_monster_definition(monster->orig_type)
        && artifact->monster_restriction_tag == get_definition_subgroup(&monster_definitions, monster->orig_type)) {
        return true;
    }
    // The looser test compares collections, and here it is the unit's present type that counts,
    // not its original one. If either definition is missing there is no match.
    if (!(artifact->flags & _artifact_restricted_by_collection_flag)) return false;
    const monster_definition *restriction = get_monster_definition(artifact->monster_restriction_type);
    const monster_definition *current = get_monster_definition(monster->type);
    return restriction && current && restriction->collection_tag == current->collection_tag;
}

// One rule serves the unit module (with its artifact) and the world's damage and path finding: an artifact in hand
// lends its bonus modifiers unless the unit has become the artifact's own kind and its modifiers are preferred, or
// (from 1601) the artifact says it leaves them alone. A free slot has none and the caller falls back to its object's.
const short_fixed *get_monster_effect_modifiers(int16_t monster_index, boolean use_artifact, boolean prefer_override,
    boolean default_to_object)
{
    const monster_data *monster = live_monster(monster_index);
    if (!monster) return nullptr;
    const artifact_definition *artifact = use_artifact ? get_monster_artifact_definition(monster) : nullptr;
    if (artifact) {
        bool overridden = prefer_override && (artifact->flags & _artifact_overrides_owner_monster_flag)
            && artifact_override_applies_to_monster(monster, artifact);
        bool left_alone = gameplay_version_above(GAMEPLAY_VERSION_160)
            && (artifact->flags & _artifact_does_not_override_monster_effect_modifiers_flag);
        if (!overridden && !left_alone) return artifact->bonus_effect_modifiers;
    }
    const monster_definition *definition = get_monster_definition(monster->type);
    const object_data *object = try_and_get_object_data(monster->object_index);
    // Choice of object type, in order: the type of the unit's actual object if the caller asked
    // for it and the object exists, then the type named by the unit's definition, then NONE.
    int16_t object_type = default_to_object && object ? object->type : definition ? definition->object_type : NONE;
    return get_object_definition(object_type)->effect_modifiers;
}

// Finds the attack record for an index. ARTIFACT_ATTACK_INDEX is a special value asking for the
// attack of the artifact in hand; other indexes pick from the unit's own definition. The unit must
// be live, and the pointer returned leads into a shared definition, not a copy.
const monster_attack_definition *get_monster_attack_definition(int16_t monster_index, int16_t attack_index)
{
    const monster_data *monster = get_monster_data(monster_index);
    const monster_definition *definition = get_monster_definition(monster->type);
    if (attack_index == ARTIFACT_ATTACK_INDEX) {
        if (const artifact_definition *artifact = get_monster_artifact_definition(monster)) {
            // An artifact that does not override the attack still lends its record, as it always has.
            VESK_CHECK(_assertion_plain, artifact->flags & _artifact_overrides_owner_attack_flag,
                "artifact_definition->flags&_artifact_overrides_owner_attack_flag", nullptr);
            return &artifact->override_attack;
        }
    }
    // The default record keeps callers from getting null when the unit's type has no loaded
    // definition. The artifact is tried first, as its attack does not need that definition.
    if (!definition) return get_default_monster_attack_definition();
    // With no artifact in hand the special index falls back to the first attack. It is handled
    // here so that it does not reach the clamp below, which would treat it as an ordinary index.
    if (attack_index == ARTIFACT_ATTACK_INDEX) return &definition->attacks[0];
    // Up to 1600 the index was used as given, which could read past the four records: it is kept inside them. Later
    // versions keep it inside the definition's attacks, and one without attacks gets its first record.
    int16_t last = gameplay_version_above(GAMEPLAY_VERSION_160)
        ? int16_t(std::max<int16_t>(definition->number_of_attacks - 1, 0))
        : int16_t(MAXIMUM_NUMBER_OF_ATTACKS_PER_MONSTER - 1);
    // For a definition with two attacks, index 3 gives record 1 in the later versions, where last
    // is 1, but record 3 in the older ones, where last is 3. Both rules must stay, since the
    // record chosen affects how a game of that version plays out.
    return &definition->attacks[std::clamp<int16_t>(attack_index, 0, last)];
}

// A free slot, or a type with no loaded definition, has no flags.
uint32_t get_monster_definition_flags(int16_t monster_index)
{
    const monster_data *monster = try_and_get_monster_data(monster_index);
    const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
    return definition ? definition->flags : 0;
}

int16_t get_monster_definition_class(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
    return definition ? definition->monster_class : 0;
}

// Describes the unit as the local player stands to it, so the same unit gives different answers on
// different machines. A unit not allied to the local team gets 0; the owned and controllable bits
// therefore never appear without the friendly one.
uint32_t evaluate_monster(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    if (!monster || !teams_are_allied(int16_t(local_player_team_index()), monster->owner_team_index)) return 0;
    uint32_t flags = _evaluate_monster_friendly_flag;
    if (monster->owner_player_index == local_player_index()) flags |= _evaluate_monster_owned_flag;
    if ((flags & _evaluate_monster_owned_flag) || local_player_is_team_captain())
        flags |= _evaluate_monster_controllable_flag;
    // This comes after the bits are granted so that it overrides both ownership and captaincy: in
    // a replay, or for a unit that ignores commands, nobody has control.
    if ((monster->flags & _monster_ignores_user_commands_flag) || game_.type == _game_type_replay)
        flags &= ~_evaluate_monster_controllable_flag;
    return flags;
}

// Narrows evaluate_monster for ambient life, known either by the unit's own flag or by its
// definition's class. The visibility code asks here too, so ambient life that may be attacked can
// be hidden under media even when its team is allied.
uint32_t evaluate_monster_for_selection_purposes(int16_t monster_index)
{
    uint32_t flags = evaluate_monster(monster_index);
    const monster_data *monster = live_monster(monster_index);
    const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
    if (!monster || !definition) return flags;
    if ((monster->extra_flags & _monster_is_ambient_life_extra_flag)
        || definition->monster_class == _monster_class_ambient_life) {
        // Ambient life is never commanded; one that may be attacked is no friend either.
        flags &= ~_evaluate_monster_controllable_flag;
        if (definition->flags & _monster_targetable_if_ambient_flag) flags &= ~_evaluate_monster_friendly_flag;
    }
    return flags;
}

namespace {

struct monster_died_globals {
    monster_died_proc procs[MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS];
    int16_t count;
};

monster_died_globals died_globals;

} // namespace

// Returns the number of procedures registered, not the place of this one. Registering the same
// procedure twice leaves the list as it was, so it still runs once per death; when the list is
// full the new one is not added and the count comes back unchanged.
int16_t register_monster_died_proc(monster_died_proc proc)
{
    int16_t &number_of_monster_died_procs = died_globals.count;
    for (int16_t i = 0; i < number_of_monster_died_procs; ++i)
        if (died_globals.procs[i] == proc) return number_of_monster_died_procs;
    // clang-format off
    if (!vassert_true(number_of_monster_died_procs<MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS,
            "tried to register more than #%d monster_died procedures.", MAXIMUM_NUMBER_OF_MONSTER_DIED_PROCS))
        return number_of_monster_died_procs;
    // clang-format on
    died_globals.procs[number_of_monster_died_procs++] = proc;
    return number_of_monster_died_procs;
}

void call_monster_died_procs(int16_t monster_index, uint16_t monster_died_flags)
{
    // The count is read again on each pass, so a procedure registered by another during this loop
    // is called for the same death.
    for (int16_t i = 0; i < died_globals.count; ++i) died_globals.procs[i](monster_index, monster_died_flags);
}

void monster_indexes_to_monster_identifiers(const int16_t *monster_indexes, int16_t *monster_identifiers, int32_t count)
{
    // Each index must name a live unit. The arrays match entry for entry here, unlike in the
    // opposite conversion, which drops what it cannot find.
    for (int32_t i = 0; i < count; ++i) monster_identifiers[i] = get_monster_data(monster_indexes[i])->identifier;
}

namespace {

// Below this many identifiers the plain scan of the table for each is the quicker.
inline constexpr int32_t HASHED_IDENTIFIER_LOOKUP_MINIMUM = 8;
inline constexpr int32_t IDENTIFIER_BUCKETS = 512; // a power of two above twice the longest command's 126

// The lowest slot of each identifier, found in one pass over the table: the identifiers asked for go into an
// open-addressed table first, so that each slot costs one probe rather than one comparison per identifier. The
// answer is the plain scan's, slot for slot; only the work differs.
int32_t hashed_identifiers_to_indexes(const int16_t *identifiers, int16_t *indexes, int32_t count)
{
    struct bucket {
        int16_t identifier; // 0: empty, since no live unit carries 0
        int16_t slot;
    };
    bucket buckets[IDENTIFIER_BUCKETS] = {};
    auto find = [&](int16_t identifier) -> bucket * {
        // The mask takes the low nine bits, which works because the bucket count is a power of
        // two. Identifier 1 hashes to 55, and so does 513; whichever comes second moves on to
        // bucket 56.
        uint32_t h = (uint16_t(identifier) * 40503u) & (IDENTIFIER_BUCKETS - 1);
        // The probe is sure to end: the caller lets through at most 256 identifiers for 512
        // buckets, so an empty bucket always remains.
        while (buckets[h].identifier != 0 && buckets[h].identifier != identifier)
            h = (h + 1) & (IDENTIFIER_BUCKETS - 1);
        // The bucket is either the identifier's own or the empty one where it would go, so a
        // caller must look at which it got.
        return &buckets[h];
    };
    for (int32_t i = 0; i < count; ++i) {
        if (identifiers[i] == 0) continue;
        bucket *b = find(identifiers[i]);
        // An identifier asked for twice finds its own bucket again, so repeats take no extra room.
        b->identifier = identifiers[i];
        b->slot = NONE;
    }
    for (int16_t slot = 0; slot < monster_data_globals.count; ++slot) {
        // Reads the record straight from the table's storage, stepping by the record size, to
        // spare a checked lookup for every slot. The zero test below then stands in for the check
        // that the slot is in use.
        int16_t identifier = reinterpret_cast<const monster_data *>(
            monster_data_globals.data + size_t(slot) * size_t(monster_data_globals.size))
                                 ->identifier;
        if (identifier == 0) continue;
        bucket *b = find(identifier);
        // The first comparison rejects the empty bucket that an identifier nobody asked for ends
        // on. The second keeps the first slot found, which is the lowest because slots are visited
        // in rising order.
        if (b->identifier == identifier && b->slot == NONE) b->slot = slot;
    }
    int32_t found = 0;
    // The answers are collected in the order of the request rather than of the table, repeats
    // included, as the plain scan gives them.
    for (int32_t i = 0; i < count; ++i) {
        if (identifiers[i] == 0) continue;
        int16_t slot = find(identifiers[i])->slot;
        if (slot != NONE) indexes[found++] = slot;
    }
    return found;
}

} // namespace

// Unknown identifiers are dropped, so the result may be shorter than the request and its entries
// need not line up with it. Asking for 7, 99 and 12 when no unit carries 99 writes two indexes and
// returns 2.
int32_t monster_identifiers_to_monster_indexes(const int16_t *monster_identifiers, int16_t *monster_indexes,
    int32_t count)
{
    if (monster_data_globals.count == NONE || count <= 0) return 0;
    // The upper limit keeps the hash table at most half full, which its probing relies on; longer
    // lists take the plain scan, as very short ones do.
    if (count >= HASHED_IDENTIFIER_LOOKUP_MINIMUM && count <= IDENTIFIER_BUCKETS / 2)
        return hashed_identifiers_to_indexes(monster_identifiers, monster_indexes, count);
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (int16_t slot = 0; slot < monster_data_globals.count; ++slot) {
            const monster_data *monster = try_and_get_monster_data(slot);
            if (monster && monster->identifier == monster_identifiers[i]) {
                monster_indexes[found++] = slot;
                break;
            }
        }
    }
    return found;
}

namespace {

// Packs the indexes worth keeping to the front of the same array, in their old order. The write
// position never passes the read position, so no entry is lost before it is tested. Dropping 9
// from 4, 9, 2 leaves 4, 2 and returns 2; entries past the returned count mean nothing. Every
// index must name a live unit.
template <typename keep_proc> int32_t filter_monster_indexes(int16_t *monster_indexes, int32_t count, keep_proc keep)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (keep(get_monster_data(monster_indexes[i]))) monster_indexes[kept++] = monster_indexes[i];
    }
    return kept;
}

} // namespace

int32_t remove_incapacitated_monster_indexes(int16_t *monster_indexes, int32_t count)
{
    return filter_monster_indexes(monster_indexes, count,
        [](const monster_data *monster) { return monster->action != _monster_action_stoned; });
}

int32_t remove_monster_indexes_under_user_control(int16_t *monster_indexes, int32_t count)
{
    return filter_monster_indexes(monster_indexes, count,
        [](const monster_data *monster) { return !(monster->flags & _monster_has_received_user_command_flag); });
}

int32_t remove_monsters_that_have_left_the_mesh(int16_t *monster_indexes, int32_t count)
{
    return filter_monster_indexes(monster_indexes, count,
        [](const monster_data *monster) { return !(monster->flags & _monster_has_left_the_mesh_flag); });
}

// Gives a unit a new path and drops its earlier orders. It first settles what happens to an attack
// under way, then may return early, then clears the old movement and target state, and last writes
// the waypoints and movement flags.
void set_monster_waypoints(int16_t monster_index, int16_t waypoint_count, const world_point2d *waypoints,
    uint16_t flags, angle final_facing)
{
    vassert(waypoint_count <= MAXIMUM_WAYPOINTS_PER_MONSTER, "waypoint_count <= MAXIMUM_WAYPOINTS_PER_MONSTER");
    monster_data *monster = live_monster_data(monster_index);
    if (!monster) return;
    // A newer movement command replaces one still waiting for an attack to finish, so the mark is
    // taken off before this command decides whether to wait itself.
    monster->extra_flags &= ~_monster_has_deferred_movement_command_extra_flag;
    monster->deferred_target_index = NONE;

    // An attack under way keeps its target and takes the new path after it, unless the player may break it off.
    constexpr uint32_t target_bits = _monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag;
    bool deferring = false;
    if (monster->action == _monster_action_attacking) {
        // Waiting needs a target and a version above 130. Up to 160 it also needs that the unit
        // has not yet struck; later versions wait in either case.
        if (gameplay_version_above(GAMEPLAY_VERSION_130) && (monster->flags & target_bits)
            && (gameplay_version_above(GAMEPLAY_VERSION_160) || !(monster->flags & _monster_has_attacked_flag))) {
            deferring = true;
        }
        const monster_attack_definition *attack = get_monster_attack_definition(monster_index,
            monster->action_permutation);
        // An attack the player may interrupt is broken off at once, and this overrides the
        // decision to wait made just above. The action's permutation serves as the attack index.
        if (attack && (attack->extra_flags & _monster_attack_player_can_interrupt_extra_flag)) {
            set_monster_action_holding_for_attack(monster_index);
            deferring = false;
        }
    }
    if (gameplay_version_above(GAMEPLAY_VERSION_130)
        && (game_preferences.flags & _game_pref_no_persistent_formations_flag)
        && monster->owner_player_index == local_player_index()) {
        monster->formation_index = NONE;
    }
    if (!vassert_true(waypoint_count >= 0 && waypoint_count <= MAXIMUM_WAYPOINTS_PER_MONSTER,
            "waypoint_count>=0 && waypoint_count<=MAXIMUM_WAYPOINTS_PER_MONSTER")) {
        return;
    }
    object_data *object = try_and_get_object_data(monster->object_index);
    // A lone waypoint on the exact spot where the unit stands changes neither its path nor its
    // final facing. What was done above, such as breaking off an attack, has already taken effect.
    if (waypoint_count == 1 && object && waypoints[0].x == object->location.position.x
        && waypoints[0].y == object->location.position.y) {
        return;
    }

    if (object) object->flags &= ~_object_pausing_for_obstacle_to_move_flag;
    // Everything left from the previous order goes before the new flags are set below; a looping
    // flag left standing, for instance, would make a plain move repeat.
    monster->flags &= ~(_monster_has_obstructed_path_flag | _monster_has_looped_waypoints_flag
        | _monster_has_back_and_forth_looped_waypoints_flag | _monster_looping_back_through_waypoints_flag
        | _monster_wants_to_pick_up_object_flag | _monster_needs_to_retreat_flag | _monster_is_retreating_flag
        | _monster_was_stopped_flag | _monster_will_use_special_ability_flag | _monster_standing_ground_flag);
    // The command constants are bit numbers, not masks, hence the shifts. A command that preserves
    // the target skips this block, so it needs no deferral mark either.
    if (!(flags & (1u << _command_movement_preserves_target_index_bit))) {
        // Saved before the next statement clears the same bits, since a waiting move has to put
        // them back.
        uint32_t earlier_target = monster->flags & target_bits;
        monster->flags &= ~(_monster_has_valid_target_flag | _monster_responding_to_target_command_flag
            | _monster_has_valid_target_index_flag | _monster_has_valid_target_location_flag
            | _monster_should_close_on_target_flag);
        monster->extra_flags &= ~(_monster_ignores_model_collisions_extra_flag
            | _monster_should_use_closest_range_attack_extra_flag
            | _monster_will_use_old_collision_detection_extra_flag);
        if (deferring) {
            monster->extra_flags |= _monster_has_deferred_movement_command_extra_flag;
            // Only the bits telling the kind of target return. The general valid-target bit stays
            // cleared, so tests that want both bits see no target.
            monster->flags |= earlier_target;
        }
    }
    monster->flags |= _monster_responding_to_command_flag | _monster_needs_new_path_flag
        | _monster_has_final_desired_yaw_flag;
    monster->waypoint_count = int8_t(waypoint_count);
    monster->waypoint_index = 0;
    monster->avoiding_object_index = NONE;
    monster->final_desired_yaw = final_facing;
    for (int16_t i = 0; i < waypoint_count; ++i) monster->waypoints[i] = waypoints[i];
    // A loop needs two points or more, so the request is ignored for a single waypoint. The
    // back-and-forth bit has no effect unless the loop bit is set as well.
    if ((flags & (1u << _command_movement_loop_bit)) && waypoint_count > 1) {
        monster->flags |= _monster_has_looped_waypoints_flag;
        if (flags & (1u << _command_movement_loop_back_and_forth_bit)) {
            monster->flags |= _monster_has_back_and_forth_looped_waypoints_flag;
        }
    }
    // Running is set or cleared by every command that gets this far, so a walk order ends an
    // earlier run.
    if (flags & (1u << _command_movement_run_bit)) {
        monster->extra_flags |= _monster_wants_to_run_extra_flag;
    } else {
        monster->extra_flags &= ~_monster_wants_to_run_extra_flag;
    }
}

void set_monster_needs_new_path(int16_t monster_index)
{
    if (live_monster(monster_index)) get_monster_data(monster_index)->flags |= _monster_needs_new_path_flag;
}

bool monster_is_free_to_step_aside(int16_t monster_index, angle *final_desired_yaw)
{
    const monster_data *monster = live_monster(monster_index);
    // A unit that is following a path or told to stand its ground is not free. On false the
    // caller's yaw is left untouched, so it must not be read then.
    if (!monster || monster->path_index != NONE || (monster->flags & _monster_standing_ground_flag)) return false;
    *final_desired_yaw = monster->final_desired_yaw;
    return true;
}

int16_t get_monster_object_index(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    return monster ? monster->object_index : int16_t(NONE);
}

int16_t get_monster_identifier(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    return monster ? monster->identifier : int16_t(NONE);
}

int16_t get_monster_unit_type(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    return monster ? monster->unit_type : int16_t(NONE);
}

int16_t get_monster_owner_player_index(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    return monster ? monster->owner_player_index : int16_t(NONE);
}

// Translates three of the unit's flags into the projectile's own set. A missing unit gives 0, the
// same as a unit with none of them.
uint16_t get_monster_projectile_origin_flags(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    if (!monster) return 0;
    uint16_t flags = 0;
    if (monster->flags & _monster_ignores_user_commands_flag)
        flags |= _projectile_originated_from_uncontrollable_monster_flag;
    if (monster->extra_flags & _monster_is_ambient_life_extra_flag)
        flags |= _projectile_originated_from_ambient_life_monster_flag;
    if (monster->extra_flags & _monster_has_no_visibility_extra_flag)
        flags |= _projectile_originated_from_monster_with_no_visibility_flag;
    return flags;
}

void finish_monster_entrance(int16_t monster_index)
{
    monster_data *monster = live_monster_data(monster_index);
    if (!monster) return;
    // The two flags are cleared together: one marks the arrival, and the other has
    // remove_monsters_that_have_left_the_mesh drop the unit from command lists.
    monster->flags &= ~(_monster_is_teleporting_in_flag | _monster_has_left_the_mesh_flag);
    if (object_data *object = try_and_get_object_data(monster->object_index))
        object->flags &= ~_object_is_invisible_flag;
    // The height is brought up to date here only in versions above the one named; older ones leave
    // it as it stands.
    if (gameplay_version_above(GAMEPLAY_VERSION_171_BETA)) update_monster_location_height(monster_index);
}

// ---- services

const char *get_monster_name(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    if (!monster) return "";
    const monster_definition *definition = get_monster_definition(monster->type);
    // A unit turned into another kind keeps the names of the kind it was, unless both look alike.
    if (monster->type != monster->orig_type) {
        const monster_definition *original = get_monster_definition(monster->orig_type);
        // The original kind also serves when the present type has no loaded definition.
        if (original && (!definition || original->collection_tag != definition->collection_tag)) definition = original;
    }
    // A name stored in the unit itself wins. An empty one is looked up in the list of the
    // definition chosen above, by the string index the unit keeps.
    if (!monster->name[0] && definition && definition->names_string_list_index != NONE)
        return get_string_from_list(definition->names_string_list_index, monster->original_name_string_index);
    return monster->name;
}

const char *get_monster_spelling(int16_t monster_type, int16_t count)
{
    const monster_definition *definition = get_monster_definition(monster_type);
    if (!definition) return "";
    int16_t list = definition->spelling_string_list_index;
    // Zero counts as plural. A list with a single string has no plural form, so the singular is
    // used whatever the count.
    bool plural = count != 1 && count_strings_in_list(list) != 1;
    return get_string_from_list(list, plural ? _monster_spelling_plural_index : _monster_spelling_singular_index);
}

// The centre is the mean of the positions, and the value returned is the greatest distance from it
// along either axis, not in a straight line. For units at (0, 0), (10, 0) and (20, 40) the centre
// is (10, 13) and the result 27. Each index must name a live unit that has an object.
world_distance get_centerpoint_of_monster_indexes(int16_t count, const int16_t *monster_indexes, world_point2d *center)
{
    if (count <= 0) {
        *center = {-1, -1};
        return 0;
    }
    int32_t sum_x = 0, sum_y = 0;
    world_point2d minimum = {INT32_MAX, INT32_MAX}, maximum = {INT32_MIN, INT32_MIN};
    for (int16_t i = 0; i < count; ++i) {
        const world_point3d &p = get_object_data(get_monster_data(monster_indexes[i])->object_index)->location.position;
        sum_x += p.x;
        sum_y += p.y;
        minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y)};
        maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y)};
    }
    *center = {sum_x / count, sum_y / count};
    return std::max({maximum.x - center->x, maximum.y - center->y, center->x - minimum.x, center->y - minimum.y});
}

void update_monster_location_height(int16_t monster_index)
{
    const monster_data *monster = live_monster(monster_index);
    // A missing unit leaves the object null as well, so the one test below covers both.
    object_data *object = monster ? try_and_get_object_data(monster->object_index) : nullptr;
    if (!object) return;
    const object_definition *definition = get_object_definition(object->type);
    // The call needs somewhere to report whether the unit is over media; the answer is not used
    // here.
    boolean over_media = false;
    get_height_for_new_position(&object->location.position, (object->flags & _object_floats_on_media_flag) != 0,
        (definition->flags & _maintains_constant_height_above_ground_flag) != 0, monster->height_over_mesh,
        &over_media);
}

// Two sets of flags change together: those on the unit, which govern targeting and are alike on
// every machine, and those on its object, which depend on the local team.
void set_monster_magical_invisibility(int16_t monster_index, boolean invisible)
{
    constexpr uint32_t invisible_extra_flags = _monster_is_invisible_extra_flag
        | _monster_does_not_autotarget_extra_flag | _monster_cannot_be_autotargeted_extra_flag;
    constexpr uint32_t drawing_flags = _object_has_no_shadow_flag | _object_is_rendered_transparently_flag
        | _object_is_not_rendered_flag;
    monster_data *monster = live_monster_data(monster_index);
    if (!monster) return;
    object_data *object = try_and_get_object_data(monster->object_index);
    if (invisible) {
        monster->extra_flags |= invisible_extra_flags;
        if (object) {
            // How it is drawn is the local player's view: its own side sees a shimmer, the others nothing.
            bool own_team = monster->owner_team_index == local_player_team_index();
            // Not being rendered makes the visibility test report the object as unseen. Being
            // rendered transparently keeps an object that respects visibility from counting as
            // fully visible, even in a close cell.
            object->flags |= _object_has_no_shadow_flag
                | (own_team ? _object_is_rendered_transparently_flag : _object_is_not_rendered_flag);
        }
    } else {
        monster->extra_flags &= ~invisible_extra_flags;
        // Both ways of drawing are cleared without asking the team again, as the unit may have
        // changed sides since it vanished.
        if (object) object->flags &= ~drawing_flags;
    }
}

void find_monster_smooth_velocity(int16_t object_index, world_vector3d *velocity)
{
    *velocity = {0, 0, 0};
    const object_data *object = try_and_get_object_data(object_index);
    // The owner's kind is checked first because owner_index counts in the unit table only for
    // objects owned by units.
    if (!object || object->owner != _object_is_monster) return;
    const monster_data *monster = live_monster(object->owner_index);
    const monster_definition *definition = monster ? get_monster_definition(monster->type) : nullptr;
    // The velocity was zeroed at the start, so a unit doing anything but moving is reported as
    // standing still.
    if (!definition || monster->action != _monster_action_moving) return;
    world_point2d p = {object->location.position.x, object->location.position.y};
    int16_t terrain = get_mesh_terrain_type(&p);
    // The terrain modifier plus one is a fraction of 256, so 255 means full speed. A base speed of
    // 100 with a modifier of 127 gives 100 * 128 >> 8 = 50.
    int32_t speed = (monster->base_movement_speed * (definition->movement_modifiers[terrain] + 1)) >> 8;
    // The table's cosine is a fixed-point fraction, and the shift brings the product back to world
    // units. Only the two level components are filled in; the vertical one stays zero.
    velocity->i = short_world_distance((speed * table_cosine(object->location.yaw)) >> TRIG_SHIFT);
    velocity->j = short_world_distance((speed * table_sine(object->location.yaw)) >> TRIG_SHIFT);
}

} // namespace vesk
