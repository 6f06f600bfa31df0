// observer.cpp: the camera.

#include "shell/observer.h"

#include "render/rasterizer.h"
#include "shell/game_states.h"
#include "shell/screen.h"
#include "shell/screen_setup.h"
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

void initialize_observer()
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
    const device_info *device = active_screen.device;
    if (!device || device->rasterizer_code != _rasterizer_opengl || !device->extra_data) return false;
    return static_cast<const device_info_opengl *>(device->extra_data)->opengl2_device;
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
