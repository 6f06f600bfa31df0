// console_menu.h: what the console draws over its lines: the console menu, the mission text and the one-line popup
// after a setting changes.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct view_data;

// The console menu: teammates, alliances or the selection's inventory at the lower right of the view.
enum : int16_t {
    _console_menu_local_teammates,
    _console_menu_team_alliances,
    _console_menu_inventory,
    _console_menu_inventory_temporary,
    NUMBER_OF_CONSOLE_MENU_MODES
};
inline constexpr int16_t CONSOLE_MENU_WIDTH = 290;
inline constexpr int16_t CONSOLE_MENU_HEIGHT = 22;
inline constexpr int16_t CONSOLE_MENU_INSET = 4;
inline constexpr int32_t CONSOLE_MENU_INVENTORY_TEMPORARY_DURATION = 1500; // machine milliseconds
inline constexpr int32_t CONSOLE_MENU_FADE_DURATION = 250;

void initialize_console_menu();
void initialize_console_menu_for_new_map();
void dispose_console_menu_from_old_map();
// NONE hides (a lasting menu fades out); another mode shows that menu now.
void set_console_menu_mode(int16_t new_mode);
void rasterize_console_menu(view_data *view);

// The mission text: the map's current objective.
inline constexpr int16_t TICKS_VISIBLE_TIME = 600;
inline constexpr int16_t FADEOUT_TIME = 15;

void initialize_console_mission_text();
void initialize_console_mission_text_for_new_map();
void dispose_console_mission_text_from_old_map();
// The objective is string index + 1 of the map's description list; only games with objectives change it.
void set_console_mission_index(int16_t index);
// Steps the objective within the map's description list, never past its last entry nor before the first.
void advance_mission(boolean forward);
// Shows the objective again, or starts its fade-out (every mouse click).
void set_console_mission_text_visibility(boolean visible);
boolean console_mission_text_is_visible();
// The objective in games with objectives, else the game's rules.
const char *get_console_mission_text();
int16_t get_console_mission_index();
boolean console_mission_text_is_dirty();
void set_console_mission_text_dirty(boolean dirty);
// The objective's box over a bitmap; the status bar shows the objective instead, so the game draws it nowhere.
void rasterize_console_mission_text(bitmap_data *destination);

// The popup.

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
// The rows of the console menu's last drawing, in drawing order.
struct console_menu_row_for_tests {
    rectangle2d bounds;
    boolean filled;
    rgb_color fill_color;
    fixed_fraction fill_transparency, text_fade;
    char text[160];
    char right_text[16];
};
int16_t get_console_menu_rows_for_tests(const console_menu_row_for_tests **rows);
int16_t get_console_menu_mode_for_tests();
// The machine clock the menu reads; NONE for the real one.
void set_console_menu_clock_for_tests(int32_t milliseconds);
// The box of the last drawing and its transparency; false when the last drawing drew nothing.
boolean get_console_popup_drawing_for_tests(rectangle2d *bounds, fixed_fraction *box_transparency);
// The popup's two texts as last set.
void get_console_popup_texts_for_tests(const char **left, const char **right);

} // namespace vesk
