// least_versions.cpp: the least versions of calls whose modules are not built yet: nothing is loaded, so each
// per-map call has nothing to set up or free and each per-frame call nothing to do.

#include "shell/least_versions.h"

namespace vesk {

void initialize_preloading_for_new_map(tag /*mesh*/)
{
}

void fetch_preloaded_definitions()
{
}

void dispose_preloading_from_old_map()
{
}

const preload_data *preload_definition_get(tag /*mesh*/, int32_t *count)
{
    *count = 0;
    return nullptr;
}

void report_dependencies_for_new_map(tag /*mesh*/)
{
}

void mark_solo_level_as_visited(tag /*mesh*/)
{
}

void initialize_string_definitions_for_new_map()
{
}

void dispose_string_definitions_from_old_map()
{
}

void initialize_definitions_for_new_map(definition_globals */*definitions*/)
{
}

void dispose_definitions_from_old_map(definition_globals */*definitions*/)
{
}

int16_t try_definition_tag_to_index(definition_globals */*definitions*/, tag /*definition_tag*/)
{
    return NONE;
}

void initialize_shapes_for_new_map(boolean /*no_game*/)
{
}

void dispose_shapes_from_old_map()
{
}

void initialize_font_definitions_for_new_map()
{
}

void dispose_font_definitions_from_old_map()
{
}

void preload_submesh_cache()
{
}

bool initialize_observer_for_new_map(tag /*physics_constants*/)
{
    return true;
}

void dispose_observer_from_old_map()
{
}

void initialize_camera_control_for_new_map()
{
}

void dispose_camera_control_from_old_map()
{
}

void handle_camera_control(int32_t /*game_ticks*/)
{
}

void update_camera_tracking()
{
}

void handle_map_action_camera_control()
{
}

void build_observer_view(int32_t /*ticks_advanced*/, int16_t /*width*/, int16_t /*height*/)
{
}

void calculate_destination_frame()
{
}

void display_backbuffer()
{
}

// The stored defaults: no flags, and a frame cap of -90 (none).
uint32_t game_preferences_flags()
{
    return 0;
}

int16_t screen_preferences_max_fps()
{
    return -90;
}

} // namespace vesk
