// observer.cpp: the camera.

#include "shell/observer.h"

#include "shell/vesk.h"

namespace vesk {

struct camera_control_globals_data {
    int16_t flags;
};

static camera_control_globals_data camera_control_globals;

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

} // namespace vesk
