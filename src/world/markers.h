// markers.h: markers: how a map places everything on it, from a palette of definition tags and a list of typed
// locations stored in the mesh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

// Defines the marker and palette records as a map stores them, with the plans that swap their
// bytes, and the interface for scanning and placing them. A marker's type selects both its row in
// marker_table and the group of palette entries that its palette_index counts in, while data_index
// ties it to what the row's constructor made. The stored fields come first in each record and the
// run-time ones last, outside the swapping. Both scan states are filled by their new_ function and
// then handed to the scan again and again until it returns null.
enum : uint32_t {
    _marker_is_invisible_bit,
    _marker_is_stone_bit,
    _marker_detonates_immediately_bit,
    _marker_is_invisible_observer_bit,
    _marker_is_netgame_target_bit,
    _marker_respawns_bit,
    _marker_manual_respawn_bit,
    _marker_remembers_location_bit,
    _marker_uses_monster_entrance_bit,
    NUMBER_OF_MARKER_FLAGS,

    // Masks for marker_data::flags, made from the bit numbers above: _marker_respawns_bit is 5, so
    // its flag is 32. A new bit goes just before NUMBER_OF_MARKER_FLAGS, so that stored flags keep
    // their meaning.
    _marker_is_invisible_flag = 1u << _marker_is_invisible_bit,
    _marker_is_stone_flag = 1u << _marker_is_stone_bit,
    _marker_detonates_immediately_flag = 1u << _marker_detonates_immediately_bit,
    _marker_is_invisible_observer_flag = 1u << _marker_is_invisible_observer_bit,
    _marker_is_netgame_target_flag = 1u << _marker_is_netgame_target_bit,
    _marker_respawns_flag = 1u << _marker_respawns_bit,
    _marker_manual_respawn_flag = 1u << _marker_manual_respawn_bit,
    _marker_remembers_location_flag = 1u << _marker_remembers_location_bit,
    _marker_uses_monster_entrance_flag = 1u << _marker_uses_monster_entrance_bit,
};

// These are bit numbers, not masks: test the flags with 1 << bit, so ambient life, bit 4, is the
// value 16.
enum : uint16_t {
    _marker_palette_uncontrollable_bit,
    _marker_palette_may_be_traded_bit,
    _marker_palette_may_use_veterans_bit,
    _marker_palette_must_use_veterans_bit,
    _marker_palette_ambient_life_bit,
    _marker_palette_hunted_creature_bit,
    NUMBER_OF_MARKER_PALETTE_FLAGS,
};

// The values are stored in maps, index marker_table and set the order of placing. The unused names
// hold their numbers; removing one would shift every type after it.
enum : int16_t {
    _marker_team,
    _marker_scenery,
    _marker_unused1,
    _marker_monster,
    _marker_unused2,
    _marker_sound_source,
    _marker_model,
    _marker_unused3,
    _marker_unused4,
    _marker_projectile,
    _marker_local_projectile_group,
    _marker_model_animation,
    NUMBER_OF_MARKER_TYPES,
};

inline constexpr int32_t MARKER_USER_DATA_SIZE = 16;
// initialize_markers_for_new_map numbers from here the markers stored with identifier 0,
// separately for each type.
inline constexpr int16_t FIRST_ASSIGNED_MARKER_IDENTIFIER = 1000;

// The stored records; a change of either changes its code table and the map builder of tools/content.
struct marker_data {
    uint32_t flags;
    int16_t type;
    int16_t palette_index; // among the palette entries of the same type
    int16_t identifier;    // unique within the type; 0 until assigned
    int16_t minimum_difficulty_level;
    world_location3d location;
    byte user_data[MARKER_USER_DATA_SIZE];
    int16_t unused[3];
    // Run time, not swapped.
    int16_t player_index;
    // What the type's destructor is given; NONE means there is nothing to delete.
    int16_t data_index;
    int16_t data_identifier;
};
static_assert(sizeof(marker_data) == 64);
// The plan below relies on this offset: flags take 4 bytes, the four short fields 8 and the
// location 24.
static_assert(offsetof(marker_data, user_data) == 36);
// Plain numbers cover bytes left alone: 26 + 2 spans the 16 of user data, the 6 of unused and the
// 6 of run-time fields. User data is swapped apart, since its layout depends on the type.
inline constexpr byte_swap_code marker_data_bs_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte, _2byte,
    _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, 26, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(marker_data_bs_data, sizeof(marker_data)));

struct marker_palette_entry {
    int16_t type;
    uint16_t flags;
    file_tag tag;
    int16_t team_index;
    int16_t pad;
    uint32_t extra_flags; // a bit per network scoring type the entry is used in
    int16_t unused[5];
    // Run time, not swapped.
    int16_t count;
    int16_t tag_index;
    int16_t player_index;
};
static_assert(sizeof(marker_palette_entry) == 32);
// The 2 skips pad, and 12 + 4 skips the 10 bytes of unused and the 6 of run-time fields, for 32 in
// all.
inline constexpr byte_swap_code marker_palette_data_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _2byte, 2,
    _4byte, 12, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(marker_palette_data_bs_data, sizeof(marker_palette_entry)));

// One 16-bit value is swapped and the other 14 bytes are left as they are.
inline constexpr byte_swap_code sound_source_user_data_bs_data[] = {_begin_bs_array, 1, _2byte, 14, _end_bs_array};
inline constexpr byte_swap_code model_user_data_bs_data[] = {_begin_bs_array, 1, _2byte, 14, _end_bs_array};
static_assert(byte_swap_codes_measure(sound_source_user_data_bs_data, MARKER_USER_DATA_SIZE));
static_assert(byte_swap_codes_measure(model_user_data_bs_data, MARKER_USER_DATA_SIZE));

using marker_palette_addition_proc = void (*)(marker_palette_entry *entry);
using marker_constructor_proc = int16_t (*)(marker_data *marker);
using marker_destructor_proc = void (*)(int16_t data_index);

// One row per marker type. Any callback may be null, and callers test for that before calling; the
// destructor takes the data index, not the marker.
struct marker_utilities {
    tag group_tag;
    // Stored inside the row: at most 31 characters and the terminator, or the initialiser does not
    // compile.
    char name[32];
    marker_palette_addition_proc add_palette_entry;
    marker_constructor_proc constructor;
    marker_destructor_proc destructor;
    // Null when the type has no user data to swap.
    const byte_swap_code *user_data_bs_data;
};

extern const marker_utilities marker_table[NUMBER_OF_MARKER_TYPES];

struct scan_markers_state {
    int16_t type, palette_index, data_index; // NONE: any
    // List index of the marker just returned; NONE before the first call and after the last match.
    int32_t result_marker_index;
    int32_t internal_index;
};

struct scan_marker_palette_state {
    // tag(NONE) accepts any tag.
    file_tag tag;
    int16_t type; // NONE: any
    int32_t result_palette_index;
    // Position among the entries of the wanted type, the number a marker's palette_index holds;
    // result_palette_index is the place in the whole palette.
    int32_t typed_index;
    int32_t internal_index;
};

void initialize_markers();
void initialize_markers_for_new_map();
void add_markers_to_new_map();

void new_scan_markers_state(scan_markers_state *state, int16_t type, int16_t palette_index, int16_t data_index);
marker_data *scan_markers(scan_markers_state *state);
int32_t count_markers(int16_t type);
void new_scan_marker_palette_state(scan_marker_palette_state *state, int16_t type, file_tag tag);
marker_palette_entry *scan_marker_palette(scan_marker_palette_state *state);
int32_t count_marker_palette_entries(int16_t type);
marker_palette_entry *get_marker_palette_entry(int16_t type, int32_t index);
marker_data *get_marker_array_of_type(int16_t type, int32_t *count);
marker_data *get_marker_by_index(int32_t index);
int32_t get_marker_index(const marker_data *marker);
marker_data *get_marker_by_identifier(int16_t type, int16_t identifier);
marker_data *get_marker_by_data_index(int16_t type, int16_t data_index);
marker_data *get_marker_by_data_index_and_identifier(int16_t type, int16_t data_index, int16_t identifier);
tag marker_type_to_tag_group(int16_t type);
const char *marker_type_to_group_name(int16_t type);
void add_marker_palette_entry_for_type(int16_t type, marker_palette_entry *entry);
int16_t create_data_from_marker(int16_t type, marker_data *marker);
void delete_data_associated_with_marker(marker_data *marker);
bool palette_compatible_with_game_scoring(const marker_palette_entry *entry);

// Call this on records as stored and byte_swap_marker_list_out on records in native order; each
// reads the types at a different moment, so they are not interchangeable.
void byte_swap_marker_list(marker_data *markers, int32_t count);
void byte_swap_marker_list_out(marker_data *markers, int32_t count);
void byte_swap_marker_palette(marker_palette_entry *palette, int32_t count);
void sort_markers_before_saving();

// Test seams: not part of the markers' interface to the game.
// Forgets which types have had the incomplete-palette warning, so a test sees it again.
void forget_incomplete_palette_warnings();

} // namespace vesk
