// observer.h: the camera.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;
struct marker_data;
struct marker_palette_entry;

enum : int16_t {
    _camera_uncontrollable_by_user_flag = 1,
    _camera_controlled_by_map_actions_flag = 2,
    _camera_controlled_by_object_tracking_flag = 4,
};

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

int16_t get_camera_control_flags();
void set_camera_control_flags(int16_t flags);
// Every action processed in a game ends here; null when an earlier stage consumed it.
bool update_observer_physics_variables_for_action(action_data *action);
void new_observer_palette_entry(marker_palette_entry *entry);

// Whether extended zoom may be used now; false for good once switched off.
bool extended_zoom_enabled();
// Switches extended zoom off until the program ends; whether it had been allowed just before (false when it was
// already off).
bool perma_disable_extended_zoom();

// Offers an object to camera tracking.
void add_tracking_object(int16_t object_index);

} // namespace vesk
