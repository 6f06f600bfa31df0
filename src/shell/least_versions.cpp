// least_versions.cpp: the least versions of calls whose modules are not built yet: nothing is loaded, so each
// per-map call has nothing to set up or free and each per-frame call nothing to do.

#include "shell/least_versions.h"

namespace vesk {

void initialize_font_definitions_for_new_map()
{
}

void dispose_font_definitions_from_old_map()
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

} // namespace vesk
