// least_versions.cpp: the least versions of calls whose modules are not built yet: nothing is loaded, so each
// per-map call has nothing to set up or free and each per-frame call nothing to do.

#include "shell/least_versions.h"

#include "foundation/game_preferences.h"
#include "graphics/bitmaps.h"
#include "interface/interface.h"
#include "render/rasterizer.h"
#include "shell/screen.h"

namespace vesk {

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

void calculate_destination_frame(rectangle2d *frame)
{
    get_screen_bounds(frame);
    if ((game_preferences.flags & _game_pref_use_transparency_flag) || active_screen.rasterizer_code == _rasterizer_3dfx)
        return;
    rectangle2d bar;
    if (status_bar_visible(&bar)) frame->top = int16_t(frame->top + bar.bottom - bar.top);
    if (control_bar_visible(&bar)) frame->bottom = int16_t(frame->bottom - (bar.bottom - bar.top));
}

} // namespace vesk
