// mouse_cursor.h: the mouse cursor: its shapes and whether the system cursor is shown.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

struct action_data;
struct bitmap_data;

// The cursor kinds, each a view of the interface collection's cursor sequence.
enum : int16_t {
    _mouse_cursor_pointer,
    _mouse_cursor_pointer_windows,
    _mouse_cursor_pick_up,
    _mouse_cursor_attack,
    _mouse_cursor_move,
    _mouse_cursor_waypoint,
    _mouse_cursor_cannot_move,
    NUMBER_OF_MOUSE_CURSOR_TYPES,
};

// Ticks the pointer stays after the last move or button where it hides itself.
inline constexpr int16_t MOUSE_CURSOR_VISIBLE_TICKS = 60;

void initialize_mouse_cursor();
void initialize_mouse_cursor_for_new_map();
void dispose_mouse_cursor_from_old_map();
void set_mouse_cursor(int16_t new_cursor_type);
// Draws the chosen cursor image with its registration point on the pointer.
void rasterize_mouse_cursor(bitmap_data *destination);
// Per action (or none): films, the intro, prologues and cutscenes hide the pointer a while after the last move or
// click.
void update_mouse_cursor_visibility(action_data *action);
// Read by the sampler on the timer thread too.
boolean mouse_cursor_visible();

// Test seams: compiled in for the tests, not used by the game.
// The chosen kind and the image it names (NONE for none).
void get_mouse_cursor_for_tests(int16_t *cursor_type, int16_t *collection_index, int16_t *view_index);

} // namespace vesk
