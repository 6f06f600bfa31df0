// observer.h: the camera.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_observer();

// Per map: the observer and the camera control flags; per game tick the tracking and map-action hooks; per frame
// the camera control and the view.
bool initialize_observer_for_new_map(tag physics_constants);
void dispose_observer_from_old_map();
void initialize_camera_control_for_new_map();
void dispose_camera_control_from_old_map();
void handle_camera_control(int32_t game_ticks);
void update_camera_tracking();
void handle_map_action_camera_control();
void build_observer_view(int32_t ticks_advanced, int16_t width, int16_t height);

} // namespace vesk
