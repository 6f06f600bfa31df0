// screen_setup.h: display devices and modes, the window, and the screen preferences.
#pragma once

namespace vesk {

void initialize_drawing_manager();
void restore_world_device();
void save_screen_parameters();

} // namespace vesk
