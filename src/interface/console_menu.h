// console_menu.h: what the console draws over its lines: the one-line popup after a setting changes.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct view_data;

inline constexpr int16_t DEFAULT_CONSOLE_POPUP_VISIBLE_TIME = 15;
inline constexpr int16_t POPUP_FADEOUT_TIME = 7;

void initialize_console_popup();
void initialize_console_popup_for_new_map();
void dispose_console_popup_from_old_map();
// Left and right texts (null for none), solid for visible_time local ticks, then fading; nothing between maps.
void set_console_popup(const char *left_text, const char *right_text, int16_t visible_time);
// Drawn by the console while no console error shows.
void rasterize_console_popup(view_data *view);

// Test seams: compiled in for the tests, not used by the game.
// The box of the last drawing and its transparency; false when the last drawing drew nothing.
boolean get_console_popup_drawing_for_tests(rectangle2d *bounds, fixed_fraction *box_transparency);

} // namespace vesk
