// least_versions.h: the least versions of per-map and per-frame calls whose own modules are not built yet and
// are not the shell's to extend (fonts, the observer and camera, the display); each goes to its module when that
// module is built.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {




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

struct rectangle2d;
// The screen less the bars the view does not show through: the 3-D view and the pointer use this frame.
void calculate_destination_frame(rectangle2d *frame);


} // namespace vesk
