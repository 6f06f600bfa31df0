// least_versions.h: the least versions of per-map and per-frame calls whose own modules are not built yet and
// are not the shell's to extend (preloading, string lists and definitions, shapes and fonts, the observer and
// camera, the display); each goes to its module when that module is built.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct definition_globals;
struct preload_data;

void initialize_preloading_for_new_map(tag mesh);
void fetch_preloaded_definitions();
void dispose_preloading_from_old_map();
// The map's preload definition, null when it has none.
const preload_data *preload_definition_get(tag mesh, int32_t *count);
void report_dependencies_for_new_map(tag mesh);
void mark_solo_level_as_visited(tag mesh);

void initialize_string_definitions_for_new_map();
void dispose_string_definitions_from_old_map();
void initialize_definitions_for_new_map(definition_globals *definitions);
void dispose_definitions_from_old_map(definition_globals *definitions);
int16_t try_definition_tag_to_index(definition_globals *definitions, tag definition_tag);

void initialize_shapes_for_new_map(boolean no_game);
void dispose_shapes_from_old_map();
void initialize_font_definitions_for_new_map();
void dispose_font_definitions_from_old_map();
void preload_submesh_cache();

bool initialize_observer_for_new_map(tag physics_constants);
void dispose_observer_from_old_map();
void initialize_camera_control_for_new_map();
void dispose_camera_control_from_old_map();
void handle_camera_control(int32_t game_ticks);
void update_camera_tracking();
void handle_map_action_camera_control();
void build_observer_view(int32_t ticks_advanced, int16_t width, int16_t height);

void calculate_destination_frame();
void display_backbuffer();

// The game and screen preferences read here are not in their records yet.
enum : uint32_t {
    _game_pref_status_bar_visible_flag = 16,
    _game_pref_control_bar_visible_flag = 32,
    _game_pref_show_mission_objectives_dialog_flag = 0x100,
};
uint32_t game_preferences_flags();
int16_t screen_preferences_max_fps();

} // namespace vesk
