// observer.cpp: the camera.

#include "shell/observer.h"

#include "render/rasterizer.h"
#include "shell/game_states.h"
#include "shell/vesk.h"

namespace vesk {

struct camera_control_globals_data {
    int16_t flags;
};

static camera_control_globals_data camera_control_globals;

struct observer_globals_data {
    bool extended_zoom_disabled;
};

static observer_globals_data observer_globals;

// Least version: no observer is built yet, so there is nothing to set up.
void initialize_observer()
{
}

// Least version: an observer entry names no definition: there is nothing to resolve.
void new_observer_palette_entry(marker_palette_entry * /*entry*/)
{
}

int16_t get_camera_control_flags()
{
    return camera_control_globals.flags;
}

void set_camera_control_flags(int16_t flags)
{
    camera_control_globals.flags = flags;
}

// Least version: there is no camera to move yet, so no action moves it and none is consumed by it.
bool update_observer_physics_variables_for_action(action_data *)
{
    return false;
}

static bool rasterizer_supports_extended_zoom()
{
    const device_info_opengl *device = get_active_opengl_device();
    return device && device->opengl2_device;
}

// Least version: with no players module a networked game cannot tell an observer without a team, so only replays
// qualify; that is the rule's answer wherever the local player has a team.
static bool extended_zoom_allowed()
{
    return !observer_globals.extended_zoom_disabled && rasterizer_supports_extended_zoom()
        && !restoring_from_saved_game() && game_.type == _game_type_replay;
}

bool extended_zoom_enabled()
{
    return extended_zoom_allowed();
}

bool perma_disable_extended_zoom()
{
    if (observer_globals.extended_zoom_disabled) return false;
    bool allowed = extended_zoom_allowed();
    observer_globals.extended_zoom_disabled = true;
    return allowed;
}

} // namespace vesk

namespace vesk {

// Least version: no observer is built yet, so a map has no camera to set up, move, draw from or free.

// Least version: true, since a map start with nothing to set up cannot fail.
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


// Least version: camera tracking is not built yet, so an offered object is not followed.
void add_tracking_object(int16_t)
{
}

} // namespace vesk
