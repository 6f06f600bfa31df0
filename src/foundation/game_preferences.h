// game_preferences.h: the game preference record "game 2": general flags, the run count, the gore-filter lock, the
// last new-game settings and the single-player levels visited.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

// Lays out a fixed 5300-byte preference record, the flag bits kept in its first word, and the
// byte-swap table that describes the same layout for its stored form. The struct, the table and
// the static asserts have to change together, because each spells out the same field order and
// sizes. Callers run initialize_game_preferences before touching the shared game_preferences
// record, which the level and password functions below are concerned with. The default and verify
// functions take a preferences_globals pointer instead of using that record by name.
inline constexpr int32_t GAME_PREFERENCES_VERSION_NUMBER = 1;
// Sizes both solo-level arrays, so a change here alters the record size and the stored layout:
// each extra level adds 8 bytes, 4 for the tag and 4 for the checksum.
inline constexpr int MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED = 512;
inline constexpr int NO_BLOOD_PASSWORD_SIZE = 64; // 63 characters and a zero byte
inline constexpr uint32_t NO_PLUGIN_CHECKSUM = 0xFFFFFFFF;

// These positions are part of the stored record, so a new bit goes just before
// NUMBER_OF_GAME_PREFERENCES and no entry may be removed or reordered. The unused names hold their
// places: without _game_pref_unused_1_bit at 12, _game_pref_use_persistent_ready_bit would slide
// from 13 to 12 and old files would be misread.
enum {
    _game_pref_censored_bit,
    _game_pref_static_main_menu_bit,
    _game_pref_show_subtitles_bit,
    _game_pref_warn_on_network_failure_bit,
    _game_pref_status_bar_visible_bit,
    _game_pref_control_bar_visible_bit,
    _game_pref_show_contesting_radius_bit,
    _game_pref_enabled_camera_tracking_by_default_bit,
    _game_pref_show_mission_objectives_dialog_bit,
    _game_pref_use_transparency_bit,
    _game_pref_krv_facing_arrows_bit,
    _game_pref_no_persistent_formations_bit,
    _game_pref_unused_1_bit,
    _game_pref_use_persistent_ready_bit,
    _game_pref_unused_2_bit,
    _game_pref_unused_3_bit,
    _game_pref_krv_selection_boxes_bit,
    _game_pref_autosave_films_bit,
    _game_pref_multicore_bit,
    _game_pref_motion_interpolation_bit,
    _game_pref_show_full_vets_bit,
    _game_pref_alphabetical_mapset_sorting_bit,
    NUMBER_OF_GAME_PREFERENCES,
};
// Stops the build when a bit is added or dropped without thought for stored files. With 22 bits
// taken, the 32-bit flags word has room for 10 more.
static_assert(NUMBER_OF_GAME_PREFERENCES == 22);

// Masks for game_preferences_data::flags, each derived from its bit position;
// _game_pref_multicore_bit is 18, so its mask is 0x40000. Test flags with these, not with the bit
// numbers above.
enum : uint32_t {
    _game_pref_censored_flag = 1u << _game_pref_censored_bit,
    _game_pref_static_main_menu_flag = 1u << _game_pref_static_main_menu_bit,
    _game_pref_show_subtitles_flag = 1u << _game_pref_show_subtitles_bit,
    _game_pref_warn_on_network_failure_flag = 1u << _game_pref_warn_on_network_failure_bit,
    _game_pref_status_bar_visible_flag = 1u << _game_pref_status_bar_visible_bit,
    _game_pref_control_bar_visible_flag = 1u << _game_pref_control_bar_visible_bit,
    _game_pref_show_contesting_radius_flag = 1u << _game_pref_show_contesting_radius_bit,
    _game_pref_enabled_camera_tracking_by_default_flag = 1u << _game_pref_enabled_camera_tracking_by_default_bit,
    _game_pref_show_mission_objectives_dialog_flag = 1u << _game_pref_show_mission_objectives_dialog_bit,
    _game_pref_use_transparency_flag = 1u << _game_pref_use_transparency_bit,
    _game_pref_krv_facing_arrows_flag = 1u << _game_pref_krv_facing_arrows_bit,
    _game_pref_no_persistent_formations_flag = 1u << _game_pref_no_persistent_formations_bit,
    _game_pref_unused_1_flag = 1u << _game_pref_unused_1_bit,
    _game_pref_use_persistent_ready_flag = 1u << _game_pref_use_persistent_ready_bit,
    _game_pref_unused_2_flag = 1u << _game_pref_unused_2_bit,
    _game_pref_unused_3_flag = 1u << _game_pref_unused_3_bit,
    _game_pref_krv_selection_boxes_flag = 1u << _game_pref_krv_selection_boxes_bit,
    _game_pref_autosave_films_flag = 1u << _game_pref_autosave_films_bit,
    _game_pref_multicore_flag = 1u << _game_pref_multicore_bit,
    _game_pref_motion_interpolation_flag = 1u << _game_pref_motion_interpolation_bit,
    _game_pref_show_full_vets_flag = 1u << _game_pref_show_full_vets_bit,
    _game_pref_alphabetical_mapset_sorting_flag = 1u << _game_pref_alphabetical_mapset_sorting_bit,
};

struct game_preferences_data {
    uint32_t flags;
    int16_t run_count; // program starts, this one included
    int16_t current_tip_index;
    float overhead_map_scale_relative_to_default;
    char no_blood_password[NO_BLOOD_PASSWORD_SIZE]; // a salted digest; empty: no lock
    uint32_t chosen_solo_mapset_checksum;
    uint32_t chosen_multi_mapset_checksum;
    int16_t solo_gameplay_selector_value;
    int16_t multi_gameplay_selector_value;
    // Each settings block takes 556 bytes: the two fill offsets 88 to 1200.
    new_game_parameter_data solo_new_game_params;
    new_game_parameter_data multi_new_game_params;
    int16_t number_of_solo_levels_visited;
    // Fills offsets 1202 and 1203 so that the tags start at 1204, a multiple of four. Being a
    // named field, it has its own _2byte entry in the swap table.
    int16_t padding;
    tag solo_levels_visited[MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED];
    // Must directly follow the tags: the swap table converts both arrays as one run of 1024
    // four-byte values.
    uint32_t solo_levels_visited_plugin_checksum[MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED];
};
// These offsets pin the stored layout, so a field that grows or moves fails the build instead of
// shifting what is read from existing files.
static_assert(sizeof(game_preferences_data) == 5300);
static_assert(offsetof(game_preferences_data, solo_new_game_params) == 88);
static_assert(offsetof(game_preferences_data, number_of_solo_levels_visited) == 1200);
static_assert(offsetof(game_preferences_data, solo_levels_visited_plugin_checksum) == 3252);

// Within the stored game settings, unused and buildnum are converted as one 32-bit unit, as the file has always held
// them (the build number first).
#define VESK_STORED_NEW_GAME_PARAMETER_CODES                                                                        \
    _2byte, _2byte, _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _2byte, \
        _2byte, NEW_GAME_PLUGIN_DATA_SIZE
// Entries follow the struct's field order. A plain number stands for that many bytes left
// unswapped, as for the password text, while the number after _begin_bs_array is a repeat count.
inline constexpr byte_swap_code game_preferences_data_codes[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _4byte,
    NO_BLOOD_PASSWORD_SIZE, _4byte, _4byte, _2byte, _2byte, VESK_STORED_NEW_GAME_PARAMETER_CODES,
    VESK_STORED_NEW_GAME_PARAMETER_CODES, _2byte, _2byte, _begin_bs_array, 2 * MAXIMUM_NUMBER_OF_SOLO_LEVELS_VISITED,
    _4byte, _end_bs_array, _end_bs_array};
#undef VESK_STORED_NEW_GAME_PARAMETER_CODES
static_assert(byte_swap_codes_measure(game_preferences_data_codes, sizeof(game_preferences_data)));

struct preferences_globals;

// The record in memory; valid once initialize_game_preferences has run.
extern game_preferences_data game_preferences;

void initialize_game_preferences();
void write_game_preferences();
void default_game_preferences(preferences_globals *preferences);
bool verify_game_preferences(preferences_globals *preferences);

// The record holds plugin checksums and no plugin indexes, so plugin_index cannot be compared
// directly with a stored value.
bool solo_level_visited(tag mesh_tag, int16_t plugin_index);
void mark_solo_level_as_visited(tag mesh_tag);

// The gore-filter lock. Setting an empty password removes the lock; each change is written at once.
bool no_blood_password_is_set();
// Takes the password as typed, not the digest that the record keeps.
void set_no_blood_password(const char *typed_password);
// True when the typed password opens the lock; a plain-text password of an older record still counts.
bool no_blood_password_matches(const char *typed_password);

} // namespace vesk
