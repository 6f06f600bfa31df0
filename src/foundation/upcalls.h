// upcalls.h: everything the foundation needs from the subsystems above it: the calls it makes into them, and the
// records and constants those calls pass or that the foundation stores on their behalf. The foundation includes no
// header from above. Each call is defined by the module named beside it; the owners of the records include this
// header, so that each name is defined once. A new call upward is added here, where a reviewer sees the list grow.
#pragma once

#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"

namespace vesk {

struct definition_globals;
struct file_reference;

// ---- Records and constants that cross the boundary

// Colours (graphics/bitmaps, graphics/shapes): collection references are stored with them.
enum : uint16_t {
    _color_reversed_bit,
    _color_use_global_tint_bit,
    _color_unused_bit,
    NUMBER_OF_COLOR_FLAGS,

    _color_reversed_flag = 1 << _color_reversed_bit,
    _color_use_global_tint_flag = 1 << _color_use_global_tint_bit,
    _color_unused_flag = 1 << _color_unused_bit,
};

struct rgb_color {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t flags;
};
static_assert(sizeof(rgb_color) == 8);

enum : int16_t {
    _add_shading_table_for_lighting = 0,
    _add_shading_table_for_tinting = 1,
};

// Map headers (world/mesh): entry points and map caches read the flags, description and plugin name of each map
// through the whole stored header. Version 11; a change of the header changes the mesh's version, its conversion
// and its code table (world/mesh.h) together, and the map builder of tools/content.
inline constexpr int32_t MESH_HEADER_SIZE = 1024;
inline constexpr int MESH_HEADER_EDITOR_DATA_SIZE = 16;
inline constexpr int MESH_PLUGIN_NAME_LENGTH = 31;
inline constexpr int MESH_CUTSCENE_NAME_LENGTH = 63;
inline constexpr int MESH_CUTSCENE_MOVIE_COUNT = 3; // pregame, postgame success, postgame failure

struct point2d {
    int16_t x, y;
};

// Right and bottom are exclusive (graphics/bitmaps operates on it; map headers store one).
struct rectangle2d {
    int16_t top, left, bottom, right;
};

// Map flags of the mesh header; bits 0 to 15 have no meaning.
enum : uint32_t {
    _mesh_is_single_player_entry_point_bit = 16,
    _mesh_supports_unit_trading_bit,
    _mesh_supports_veterans_bit,
    _mesh_has_limited_terrain_visibility_bit,
    _mesh_is_complete_bit,
    _mesh_can_be_used_by_demo_bit,
    _mesh_leaves_overhead_map_closed_bit,
    _mesh_is_training_map_bit,
    _mesh_can_catch_fire_bit,
    _mesh_is_indoor_map_bit,
    _mesh_has_terrain_following_camera_bit,
    _mesh_overhead_map_doesnt_scroll_bit,
    _mesh_models_dont_limit_rendering_bit,
    _mesh_uses_anticlump_bit,
    _mesh_uses_vkrv_bit,
    _mesh_requires_plugin_bit,
    NUMBER_OF_MESH_HEADER_FLAGS,

    _mesh_is_single_player_entry_point_flag = 1u << _mesh_is_single_player_entry_point_bit,
    _mesh_supports_unit_trading_flag = 1u << _mesh_supports_unit_trading_bit,
    _mesh_supports_veterans_flag = 1u << _mesh_supports_veterans_bit,
    _mesh_has_limited_terrain_visibility_flag = 1u << _mesh_has_limited_terrain_visibility_bit,
    _mesh_is_complete_flag = 1u << _mesh_is_complete_bit,
    _mesh_can_be_used_by_demo_flag = 1u << _mesh_can_be_used_by_demo_bit,
    _mesh_leaves_overhead_map_closed_flag = 1u << _mesh_leaves_overhead_map_closed_bit,
    _mesh_is_training_map_flag = 1u << _mesh_is_training_map_bit,
    _mesh_can_catch_fire_flag = 1u << _mesh_can_catch_fire_bit,
    _mesh_is_indoor_map_flag = 1u << _mesh_is_indoor_map_bit,
    _mesh_has_terrain_following_camera_flag = 1u << _mesh_has_terrain_following_camera_bit,
    _mesh_overhead_map_doesnt_scroll_flag = 1u << _mesh_overhead_map_doesnt_scroll_bit,
    _mesh_models_dont_limit_rendering_flag = 1u << _mesh_models_dont_limit_rendering_bit,
    _mesh_uses_anticlump_flag = 1u << _mesh_uses_anticlump_bit,
    _mesh_uses_vkrv_flag = 1u << _mesh_uses_vkrv_bit,
    _mesh_requires_plugin_flag = 1u << _mesh_requires_plugin_bit,
};

enum : uint32_t {
    _mesh_extra_is_last_level_of_scenario_bit = 0,
    _mesh_extra_is_last_level_of_scenario_flag = 1u << _mesh_extra_is_last_level_of_scenario_bit,
};

enum : int16_t {
    _next_mesh_success = 0,
    _next_mesh_failure,
    NUMBER_OF_NEXT_MESH_TAGS,

    _storyline_pregame = 0,
    NUMBER_OF_STORYLINE_STRING_TAGS = 4,

    _screen_loss = 0,
    _screen_success,
    _screen_failure,
    NUMBER_OF_SCREEN_COLLECTION_TAGS,

    _map_name_string_index = 0,
    _custom_rules_string_index,
};

// Every pointer of the stored record is a 4-byte slot; at run time the addresses live in the mesh globals.
struct mesh_header {
    file_tag landscape_collection_tag;
    file_tag media_tag;
    int16_t submesh_width;
    int16_t submesh_height;
    int32_t mesh_offset;
    int32_t mesh_size;
    uint32_t mesh;
    int32_t data_offset;
    int32_t data_size;
    uint32_t data;
    int32_t marker_palette_entries;
    int32_t marker_palette_offset;
    int32_t marker_palette_size;
    uint32_t marker_palette;
    int32_t marker_count;
    int32_t markers_offset;
    int32_t markers_size;
    uint32_t markers;
    file_tag mesh_lighting_tag;
    file_tag connector_tag;
    uint32_t flags;
    file_tag particle_system_tag;
    int32_t team_count;
    short_fixed dark_fraction;
    short_fixed light_fraction;
    rgb_color dark_color;
    rgb_color light_color;
    fixed transition_point;
    int16_t ceiling_height;
    int16_t unused1;
    rectangle2d edge_of_mesh_buffer_zones;
    file_tag global_ambient_sound_tag;
    int32_t map_action_count;
    int32_t map_actions_offset;
    int32_t map_action_buffer_size;
    file_tag map_description_string_list_tag;
    file_tag postgame_collection_tag;
    file_tag pregame_collection_tag;
    file_tag overhead_map_collection_tag;
    file_tag next_mesh_tags[NUMBER_OF_NEXT_MESH_TAGS];
    file_tag cutscene_movie_tags[MESH_CUTSCENE_MOVIE_COUNT];
    file_tag storyline_string_tags[NUMBER_OF_STORYLINE_STRING_TAGS];
    int32_t media_coverage_region_offset;
    int32_t media_coverage_region_size;
    uint32_t media_coverage_region;
    int32_t mesh_LOD_data_offset;
    int32_t mesh_LOD_data_size;
    uint32_t mesh_LOD_data;
    rgb_color global_tint_color;
    short_fixed global_tint_fraction;
    uint16_t pad;
    file_tag wind_tag;
    file_tag screen_collection_tags[NUMBER_OF_SCREEN_COLLECTION_TAGS];
    rgb_color blood_color;
    file_tag picture_caption_string_list_tag;
    file_tag narration_sound_tag;
    file_tag win_ambient_sound_tag;
    file_tag loss_ambient_sound_tag;
    uint32_t reverb_environment;
    float reverb_volume;
    float reverb_decay_time;
    float reverb_damping;
    int32_t connector_count;
    int32_t connectors_offset;
    int32_t connectors_size;
    uint32_t connectors;
    char cutscene_names[MESH_CUTSCENE_MOVIE_COUNT][MESH_CUTSCENE_NAME_LENGTH + 1];
    file_tag hints_string_list_tag;
    rgb_color fog_color;
    float fog_density;
    file_tag difficulty_level_override_string_list_tag;
    file_tag team_names_override_string_list_tag;
    char plugin_name[MESH_PLUGIN_NAME_LENGTH + 1];
    uint32_t extra_flags;
    int16_t unused[221];
    // Run time, not swapped.
    int16_t connector_type;
    int16_t map_description_string_index;
    int16_t overhead_map_collection_index;
    int16_t landscape_collection_index;
    int16_t global_ambient_sound_index;
    int16_t media_type;
    int16_t hints_string_list_index;
    byte editor_data[MESH_HEADER_EDITOR_DATA_SIZE];
};
// Game settings (game/new_game_data, game/game): the game preferences store the last ones chosen.
inline constexpr int NEW_GAME_PLUGIN_DATA_SIZE = 512; // an encoded plugin list

enum : int16_t { _game_type_replay, _game_type_networked, _game_type_local, _game_type_demo, NUMBER_OF_GAME_TYPES };

struct new_game_parameter_data {
    int16_t type;
    int16_t scoring;
    uint32_t option_flags;
    int32_t time_limit; // ticks; 0 or less: none
    tag scenario_tag;
    int16_t difficulty_level;
    int16_t maximum_players;
    uint16_t initial_team_random_seed;
    int16_t maximum_teams;
    uint32_t random_seed;
    int32_t pregame_time_limit; // ticks; 0 or less: no pregame
    int16_t unused;
    int16_t buildnum;
    int32_t version; // version id
    int16_t room_id;
    int16_t plugin_count; // at most 16
    byte plugin_data[NEW_GAME_PLUGIN_DATA_SIZE];
};
static_assert(sizeof(new_game_parameter_data) == 556);
inline constexpr int32_t NEW_GAME_PARAMETER_SWAPPED_SIZE = 44; // the plugin list is a byte stream of its own
inline constexpr byte_swap_code new_game_parameter_data_codes[] = {_begin_bs_array, 1, _2byte, _2byte, _4byte, _4byte,
    _4byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _2byte, _2byte, _4byte, _2byte, _2byte,
    NEW_GAME_PLUGIN_DATA_SIZE, _end_bs_array};
static_assert(byte_swap_codes_measure(new_game_parameter_data_codes, sizeof(new_game_parameter_data)));

// Gameplay versions (game/vesk_versions): the rules of older releases change how references are coloured.
enum : int32_t {
    GAMEPLAY_VERSION_120 = 1200,
    GAMEPLAY_VERSION_130 = 1300,
    GAMEPLAY_VERSION_140 = 1400,
    GAMEPLAY_VERSION_141 = 1410,
    GAMEPLAY_VERSION_150 = 1500,
    GAMEPLAY_VERSION_151_DEMO = 1509, // the demo's films
    GAMEPLAY_VERSION_151 = 1510,
    GAMEPLAY_VERSION_160 = 1600,
    GAMEPLAY_VERSION_170_BETA = 1690,
    GAMEPLAY_VERSION_170_BETA2 = 1695,
    GAMEPLAY_VERSION_170 = 1700,
    GAMEPLAY_VERSION_171_BETA = 1709,
    GAMEPLAY_VERSION_171 = 1710,
    GAMEPLAY_VERSION_172_BETA = 1715,
    GAMEPLAY_VERSION_172_BETA2 = 1717,
    GAMEPLAY_VERSION_172 = 1720,
    GAMEPLAY_VERSION_180_BETA = 1800,
    GAMEPLAY_VERSION_180_BETA2 = 1801,
    GAMEPLAY_VERSION_180_B422 = 1802,
    GAMEPLAY_VERSION_180 = 1805,
    GAMEPLAY_VERSION_MAX = GAMEPLAY_VERSION_180,
};

inline constexpr int32_t CURRENT_GAMEPLAY_VERSION = GAMEPLAY_VERSION_MAX;

// Modal dialogs (metaserver/metaserver_dialogs): what a modal dialog keeps running between its steps.
enum : short {
    _called_from_metaserver,
    _called_from_joined_game,
    _called_from_local_dialog,
};

// ---- Calls upward, by owner

// shell/vesk: a failed assertion lets the game save what it can before the crash report.
void game_triggered_assert();

// shell/recording: a crash closes the film being recorded so that it stays readable.
void recording_crash_handler();

// world/random: new local tags take a random subgroup; a player's coloured reference draws its permutation from
// the simulation's stream.
uint16_t vesk_random();
uint16_t local_random();

// world/mesh: entry points and map caches read the header of each map they list.
bool read_mesh_header_lowlevel(file_reference *file, int32_t offset, int32_t size, mesh_header *header);
bool read_mesh_header(tag subgroup_tag, mesh_header *header);

// game/vesk_versions: the gameplay versions are listed among the plugins as pseudo plugins.
extern int32_t current_gameplay_version;
void build_gameplay_version_plugins();
int16_t get_gameplay_version_plugin(int32_t gameplay_version);

// game/new_game_data: the game preferences default to a new game's settings.
void get_default_new_game_parameters(new_game_parameter_data *parameters, int16_t game_type, tag scenario_tag);

// metaserver/metaserver_dialogs: a missing plugin is asked about before an entry point is chosen without it.
bool metaserver_query_dialog(const char *text, short called_from);

// interface/plugin_components: the component (metaserver or interface) that chose this plugin, NONE for none.
int16_t chosen_plugin_component(int16_t plugin_type, const char *plugin_name);

// interface/loading_progress_dialog: building a map cache advances the loading dialog.
void update_map_loading_progress_dialog();

// graphics/shapes: collection references are built into the collections' shading tables; a map's preloads are
// handed to the bitmaps; a plugin's collection is opened for its preview.
extern definition_globals collection_definitions;
int16_t try_and_get_collection_index(tag collection_tag);
void delete_collection(int16_t collection_index);
int16_t add_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    int16_t mode, short_fixed tint_fraction, const rgb_color *tint_color);
int16_t add_adjusted_shading_table_to_collection_index(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color, int16_t mode, boolean use_global_tint,
    short_fixed tint_fraction, const rgb_color *tint_color);
bool test_collection_replacement_colors(int16_t collection_index, const rgb_color *replacement_colors,
    const rgb_color *primary_color, const rgb_color *secondary_color);
void report_preloaded_bitmaps(tag mesh_tag, tag preload_tag);

// graphics/bitmap_text: tag names and string lists are walked a character at a time, as text is drawn.
int get_next_character(const char *string, int16_t *index);

// shell/input: while space is held a map start reports its dependencies, and while shift is held it writes them
// out as text.
boolean dependency_report_key_down();
boolean dependency_text_key_down();

} // namespace vesk
