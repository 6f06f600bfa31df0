// markers.cpp: markers: how a map places everything on it, from a palette of definition tags and a list of typed
// locations stored in the mesh.

#include "world/markers.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "interface/loading_progress_dialog.h"
#include "sound/sound_manager.h"
#include "units/monster_creation.h"
#include "units/monsters.h"
#include "world/local_projectiles.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/objects.h"
#include "world/projectiles.h"
#include "world/scenery.h"

namespace vesk {

// Places the things a map's marker list names and answers lookups on that list and its palette. A
// marker's type selects a row of marker_table, whose callbacks do the type's own work, so the rows
// must stand in the order of the marker type enum. After initialize_markers, a new map first goes
// through initialize_markers_for_new_map, which fills in identifiers and clears the palette's
// run-time fields, then through add_markers_to_new_map, which calls the hooks. Markers and palette
// are changed in place in mesh_globals; marker_globals serves as the sign that start-up succeeded.
// Swapping and sorting prepare the same records for storage.
const marker_utilities marker_table[NUMBER_OF_MARKER_TYPES] = {
    {tag(NONE), "Observer", new_observer_palette_entry, nullptr, nullptr, nullptr},
    {SCENERY_GROUP_TAG, "Scenery", new_scenery_palette_entry, new_scenery, delete_object, nullptr},
    {tag(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
    {UNIT_GROUP_TAG, "Unit", new_monster_palette_entry, new_monster, nullptr, nullptr},
    {tag(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
    {AMBIENT_SOUND_GROUP_TAG, "Sound Source", new_sound_source_palette_entry, new_sound_source, nullptr,
        sound_source_user_data_bs_data},
    {MODEL_GROUP_TAG, "Model", new_model_palette_entry, new_model_from_marker, delete_model, model_user_data_bs_data},
    {tag(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
    {tag(NONE), "Unused", nullptr, nullptr, nullptr, nullptr},
    {PROJECTILE_GROUP_TAG, "projectile", new_projectile_palette_entry, new_projectile_from_marker, delete_object,
        nullptr},
    {LOCAL_PROJECTILE_GROUP_GROUP_TAG, "local projectile group", new_local_projectile_group_palette_entry,
        new_local_projectile_group_from_marker, delete_local_projectile_group, nullptr},
    {MODEL_ANIMATION_GROUP_TAG, "model animation", new_model_animation_palette_entry, new_model_animation_from_marker,
        delete_model_animation, nullptr},
};

namespace {

// add_markers_to_new_map steps the progress dialog once for each of the 12 types and then this
// many times, 32 steps in all.
inline constexpr int16_t MARKER_PROGRESS_STEPS_AFTER_PLACING = 20;

struct marker_statistics_data {
    int16_t first_index;
    int16_t count;
};

struct marker_globals_data {
    marker_statistics_data statistics[NUMBER_OF_MARKER_TYPES];
};
// 12 types of 4 bytes each; adding a marker type changes the size and stops the build here.
static_assert(sizeof(marker_globals_data) == 48);

// Allocated once at start; the markers themselves live in the mesh's data block.
marker_globals_data *marker_globals;
// The incomplete-palette warning is given once per type for the program's life.
uint32_t warned_incomplete_palette_types;

// The test is repeated as the result, so that callers can still back out where the assertion does
// not stop the program.
bool markers_ready()
{
    vesk_assert(marker_globals);
    return marker_globals != nullptr;
}

// Zero when there is no mesh header or no marker list, so loops bounded by it never touch a null
// list.
int32_t marker_count()
{
    const mesh_header *header = get_mesh_header();
    return header && mesh_globals.markers ? header->marker_count : 0;
}

int32_t palette_count()
{
    const mesh_header *header = get_mesh_header();
    return header && mesh_globals.marker_palette ? header->marker_palette_entries : 0;
}

bool type_valid(int16_t type)
{
    return type >= 0 && type < NUMBER_OF_MARKER_TYPES;
}

} // namespace

void initialize_markers()
{
    marker_globals = static_cast<marker_globals_data *>(calloc(1, sizeof(marker_globals_data)));
    if (!marker_globals) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for marker globals",
            int(sizeof(marker_globals_data)));
    }
}

// NONE in a filter accepts any value. The state must be set up again to restart a scan, since
// scan_markers only moves forward.
void new_scan_markers_state(scan_markers_state *state, int16_t type, int16_t palette_index, int16_t data_index)
{
    state->type = type;
    state->palette_index = palette_index;
    state->data_index = data_index;
    state->result_marker_index = NONE;
    state->internal_index = 0;
}

// Each call resumes after the record the last one returned and applies the three filters together.
// At the end it returns null with result_marker_index at NONE, and further calls do the same while
// the list does not grow.
marker_data *scan_markers(scan_markers_state *state)
{
    if (!markers_ready()) return nullptr;
    state->result_marker_index = NONE;
    int32_t count = marker_count();
    while (state->internal_index < count) {
        // The position advances before the filters run, so a rejected record and a returned one
        // are both behind the next call.
        int32_t index = state->internal_index++;
        marker_data *marker = &mesh_globals.markers[index];
        if (state->type != NONE && marker->type != state->type) continue;
        if (state->palette_index != NONE && marker->palette_index != state->palette_index) continue;
        if (state->data_index != NONE && marker->data_index != state->data_index) continue;
        state->result_marker_index = index;
        return marker;
    }
    return nullptr;
}

int32_t count_markers(int16_t type)
{
    scan_markers_state state;
    new_scan_markers_state(&state, type, NONE, NONE);
    int32_t count = 0;
    while (scan_markers(&state)) count += 1;
    return count;
}

void new_scan_marker_palette_state(scan_marker_palette_state *state, int16_t type, file_tag tag)
{
    state->tag = tag;
    state->type = type;
    state->result_palette_index = NONE;
    state->typed_index = NONE;
    state->internal_index = 0;
}

// Works like scan_markers, but also keeps typed_index, the entry's position among those of the
// wanted type, which is how a marker's palette_index counts. With palette types 3, 1, 3 and a scan
// for type 3 whose tag matches just the last entry, result_palette_index is 2 and typed_index is
// 1.
marker_palette_entry *scan_marker_palette(scan_marker_palette_state *state)
{
    if (!markers_ready()) return nullptr;
    state->result_palette_index = NONE;
    int32_t count = palette_count();
    while (state->internal_index < count) {
        int32_t index = state->internal_index++;
        marker_palette_entry *entry = &mesh_globals.marker_palette[index];
        if (state->type != NONE && entry->type != state->type) continue;
        // Counted before the tag test: entries of the right type with another tag still take up a
        // position.
        state->typed_index += 1;
        if (state->tag != tag(NONE) && entry->tag != state->tag) continue;
        state->result_palette_index = index;
        return entry;
    }
    return nullptr;
}

int32_t count_marker_palette_entries(int16_t type)
{
    scan_marker_palette_state state;
    new_scan_marker_palette_state(&state, type, tag(NONE));
    int32_t count = 0;
    while (scan_marker_palette(&state)) count += 1;
    return count;
}

// The index counts entries of this type, not places in the whole palette, so the palette is walked
// from its start at each call. A negative index matches nothing and, like one past the end,
// returns null.
marker_palette_entry *get_marker_palette_entry(int16_t type, int32_t index)
{
    if (!markers_ready()) return nullptr;
    scan_marker_palette_state state;
    new_scan_marker_palette_state(&state, type, tag(NONE));
    int32_t seen = 0;
    while (marker_palette_entry *entry = scan_marker_palette(&state)) {
        if (++seen == index + 1) return entry;
    }
    // One bit per type remembers the warning; a type outside the table gets bit 0 and returns null
    // silently, which also keeps marker_table from being indexed with it below.
    uint32_t bit = type_valid(type) ? 1u << type : 0;
    if (bit && !(warned_incomplete_palette_types & bit)) {
        warned_incomplete_palette_types |= bit;
        log_message(__FILE__, __LINE__, "***Warning****");
        log_message(__FILE__, __LINE__, "Mesh has incomplete marker palette for type '%s'...", marker_table[type].name);
        log_message(__FILE__, __LINE__, " -> Marker palette index #%d for not in range [0,#%d)!", (int)index,
            (int)count_marker_palette_entries(type));
    }
    return nullptr;
}

// The type is only asserted. The result is the whole marker list and the count covers all types,
// so callers compare each marker's type themselves.
marker_data *get_marker_array_of_type(int16_t type, int32_t *count)
{
    vesk_assert(type>=0 && type<NUMBER_OF_MARKER_TYPES);
    *count = marker_count();
    return mesh_globals.markers;
}

marker_data *get_marker_by_index(int32_t index)
{
    return index >= 0 && index < marker_count() ? &mesh_globals.markers[index] : nullptr;
}

int32_t get_marker_index(const marker_data *marker)
{
    // Compared as addresses, so that a pointer outside the list never forms an index.
    uintptr_t first = reinterpret_cast<uintptr_t>(mesh_globals.markers);
    uintptr_t address = reinterpret_cast<uintptr_t>(marker);
    // Tested before the subtraction, which would otherwise wrap around to a huge unsigned offset.
    if (!mesh_globals.markers || address < first) return NONE;
    uintptr_t offset = address - first;
    // An address inside a record is refused as well as one past the end: with 64-byte records,
    // offset 128 is index 2 but offset 130 leaves a remainder of 2 and gives NONE.
    if (offset % sizeof(marker_data) || offset / sizeof(marker_data) >= uintptr_t(marker_count())) return NONE;
    return int32_t(offset / sizeof(marker_data));
}

void forget_incomplete_palette_warnings()
{
    warned_incomplete_palette_types = 0;
}

// Returns the first match in list order. The two booleans say which fields count, because here
// NONE is a value to look for and not a wildcard as in scan_markers.
static marker_data *find_marker(int16_t type, bool match_data, int16_t data_index, bool match_identifier,
    int16_t identifier)
{
    for (int32_t i = 0; i < marker_count(); ++i) {
        marker_data *marker = &mesh_globals.markers[i];
        if (marker->type != type) continue;
        if (match_data && marker->data_index != data_index) continue;
        if (match_identifier && marker->identifier != identifier) continue;
        return marker;
    }
    return nullptr;
}

marker_data *get_marker_by_identifier(int16_t type, int16_t identifier)
{
    return find_marker(type, false, 0, true, identifier);
}

// Passing NONE finds the first marker of the type that has no data.
marker_data *get_marker_by_data_index(int16_t type, int16_t data_index)
{
    return find_marker(type, true, data_index, false, 0);
}

marker_data *get_marker_by_data_index_and_identifier(int16_t type, int16_t data_index, int16_t identifier)
{
    return find_marker(type, true, data_index, true, identifier);
}

tag marker_type_to_tag_group(int16_t type)
{
    return type_valid(type) ? marker_table[type].group_tag : tag(NONE);
}

const char *marker_type_to_group_name(int16_t type)
{
    return type_valid(type) ? marker_table[type].name : "";
}

void add_marker_palette_entry_for_type(int16_t type, marker_palette_entry *entry)
{
    if (markers_ready() && type_valid(type) && marker_table[type].add_palette_entry)
        marker_table[type].add_palette_entry(entry);
}

// The row comes from the type argument; marker->type is not consulted. NONE also results for types
// without a constructor, such as the observer.
int16_t create_data_from_marker(int16_t type, marker_data *marker)
{
    if (!markers_ready() || !type_valid(type) || !marker_table[type].constructor) return NONE;
    return marker_table[type].constructor(marker);
}

// Does nothing for types whose row has no destructor, such as units and sound sources. It does not
// itself reset data_index.
void delete_data_associated_with_marker(marker_data *marker)
{
    if (!markers_ready() || marker->data_index == NONE || !type_valid(marker->type)) return;
    if (marker_table[marker->type].destructor) marker_table[marker->type].destructor(marker->data_index);
}

static bool scoring_test(const marker_palette_entry *entry)
{
    int32_t scoring = game_.scoring;
    // Scoring types 14 and 15 share the bits of 9 and 7; the others use the bit of their own
    // number. Scoring 14 thus tests 1 << 9, or 0x200. The range check below keeps the shift within
    // the 32 bits of extra_flags.
    int32_t bit = scoring == 14 ? 9 : scoring == 15 ? 7 : scoring;
    return bit >= 0 && bit < 32 && (entry->extra_flags & (1u << bit));
}

bool palette_compatible_with_game_scoring(const marker_palette_entry *entry)
{
    // Up to this version a cooperative network game is filtered by scoring like any other, and a
    // replay follows the type of the game it recorded. Changing this branch would change which
    // palette entries old games accept.
    if (current_gameplay_version <= GAMEPLAY_VERSION_170) {
        bool networked = game_.type == _game_type_networked
            || (game_.type == _game_type_replay && get_replay_game_type() == _game_type_networked);
        return networked ? scoring_test(entry) : true;
    }
    // Later versions let cooperative network games and solo replays use every entry; other network
    // games and replays must pass the scoring test.
    switch (game_.type) {
    case _game_type_networked: return (game_.option_flags & _game_option_cooperative_flag) ? true : scoring_test(entry);
    case _game_type_replay: return game_is_solo_replay() ? true : scoring_test(entry);
    default: return true;
    }
}

// Run this before add_markers_to_new_map: afterwards it would wipe the palette's run-time fields,
// and constructors would have met markers whose identifier is still 0.
void initialize_markers_for_new_map()
{
    if (!markers_ready()) return;
    for (int32_t i = 0; i < palette_count(); ++i) {
        marker_palette_entry *entry = &mesh_globals.marker_palette[i];
        entry->count = 0;
        entry->tag_index = NONE;
        entry->player_index = NONE;
    }
    for (int16_t type = 0; type < NUMBER_OF_MARKER_TYPES; ++type) {
        // The count restarts for each type, since identifiers need to differ only within one.
        // Scenery markers stored with 0, 7, 0 become 1000, 7, 1001.
        int16_t next = FIRST_ASSIGNED_MARKER_IDENTIFIER;
        for (int32_t i = 0; i < marker_count(); ++i) {
            marker_data *marker = &mesh_globals.markers[i];
            if (marker->type == type && marker->identifier == 0) marker->identifier = next++;
        }
    }
}

// Types are placed in the order of their numbers, so scenery exists before units and models before
// model animations.
void add_markers_to_new_map()
{
    if (!markers_ready()) return;
    for (int16_t type = 0; type < NUMBER_OF_MARKER_TYPES; ++type) {
        update_map_loading_progress_dialog();
        const marker_utilities *row = &marker_table[type];
        // All of the type's palette entries go through their hook before its first marker is
        // constructed, so a constructor can count on them.
        if (row->add_palette_entry) {
            for (int32_t i = 0; i < palette_count(); ++i) {
                if (mesh_globals.marker_palette[i].type == type)
                    row->add_palette_entry(&mesh_globals.marker_palette[i]);
            }
        }
        for (int32_t i = 0; i < marker_count(); ++i) {
            marker_data *marker = &mesh_globals.markers[i];
            if (marker->type != type) continue;
            // Values left in the stored record mean nothing in this session and are cleared before
            // the constructor sees the marker.
            marker->data_index = NONE;
            marker->player_index = NONE;
            // The returned index is dropped, so data_index stays NONE unless the constructor
            // writes it into the marker itself.
            if (row->constructor) row->constructor(marker);
        }
    }
    for (int16_t i = 0; i < MARKER_PROGRESS_STEPS_AFTER_PLACING; ++i) update_map_loading_progress_dialog();
}

// A type's user data by the compiled plan of its table; a table the program adds later without one is interpreted.
static void byte_swap_marker_user_data(marker_data *marker, int16_t type)
{
    if (!type_valid(type)) return;
    const byte_swap_code *codes = marker_table[type].user_data_bs_data;
    // The plan is recognised by its address; as inline constexpr arrays, the tables have a single
    // address across the program. A null plan matches no branch and leaves the bytes as they are.
    if (codes == sound_source_user_data_bs_data) {
        byte_swap_records<sound_source_user_data_bs_data>(marker->user_data, MARKER_USER_DATA_SIZE, 1);
    } else if (codes == model_user_data_bs_data) {
        byte_swap_records<model_user_data_bs_data>(marker->user_data, MARKER_USER_DATA_SIZE, 1);
    } else if (codes) {
        byte_swap_data("marker user data", marker->user_data, MARKER_USER_DATA_SIZE, 1, codes);
    }
}

// The records in one pass, then each one's user data by the type it now reads.
void byte_swap_marker_list(marker_data *markers, int32_t count)
{
    if (!markers_ready()) return;
    // This must come first: the user data is chosen by the type, which is readable only once the
    // record is swapped.
    byte_swap_records<marker_data_bs_data>(markers, int32_t(sizeof(marker_data)), count);
    for (int32_t i = 0; i < count; ++i) {
        marker_data *marker = &markers[i];
        vesk_assert(marker->type>=0 && marker->type<NUMBER_OF_MARKER_TYPES);
        byte_swap_marker_user_data(marker, marker->type);
    }
}

void byte_swap_marker_list_out(marker_data *markers, int32_t count)
{
    if (!markers_ready()) return;
    // The reverse of the order on the way in, while the types are still readable. After the record
    // swap type 5 would read as 0x0500, or 1280, fail type_valid and leave its user data
    // unswapped.
    for (int32_t i = 0; i < count; ++i) byte_swap_marker_user_data(&markers[i], markers[i].type);
    byte_swap_records<marker_data_bs_data>(markers, int32_t(sizeof(marker_data)), count);
}

void byte_swap_marker_palette(marker_palette_entry *palette, int32_t count)
{
    if (!markers_ready()) return;
    byte_swap_records<marker_palette_data_bs_data>(palette, int32_t(sizeof(marker_palette_entry)), count);
}

// Negative when the first type is the larger, which puts high types at the front; two markers of
// one type compare equal.
static int compare_marker_types_descending(const void *a, const void *b)
{
    int16_t first = static_cast<const marker_data *>(a)->type, second = static_cast<const marker_data *>(b)->type;
    return first > second ? -1 : first < second ? 1 : 0;
}

// The records themselves move, so marker pointers and indexes taken before the call may name other
// markers after it.
void sort_markers_before_saving()
{
    if (!markers_ready() || !mesh_globals.markers) return;
    qsort_private(mesh_globals.markers, size_t(marker_count()), sizeof(marker_data), compare_marker_types_descending);
}

} // namespace vesk
