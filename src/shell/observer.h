// observer.h: the camera.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

enum : int16_t {
    _camera_uncontrollable_by_user_flag = 1,
    _camera_controlled_by_map_actions_flag = 2,
    _camera_controlled_by_object_tracking_flag = 4,
};

void initialize_observer();

int16_t get_camera_control_flags();
void set_camera_control_flags(int16_t flags);
// Every action processed in a game ends here; null when an earlier stage consumed it.
bool update_observer_physics_variables_for_action(action_data *action);

} // namespace vesk
