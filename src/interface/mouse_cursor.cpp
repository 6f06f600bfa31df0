// mouse_cursor.cpp: the mouse cursor: its shapes and whether the system cursor is shown.

#include "interface/mouse_cursor.h"

#include <algorithm>
#include <atomic>

#include "foundation/errors.h"
#include "foundation/upcalls.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

namespace {

// Keeps the chosen cursor kind with the image that draws it, and decides whether the system
// pointer is shown. Choosing a kind looks up its image in the interface collection, and
// rasterizing draws that image at the mouse position. A separate path, run with or without an
// action, counts down the ticks the pointer stays visible and hides it in films, the intro,
// prologues and cutscenes. Both paths share one global record, of which just the visible flag is
// atomic, as another thread reads it. Choosing a kind for a new map should follow the disposal for
// the old one, so that the image is looked up again.
struct mouse_cursor_globals {
    // The timer thread's sampler reads it while the main thread changes it.
    std::atomic<boolean> cursor_is_visible;
    int16_t cursor_type;
    int16_t collection_index;
    int16_t sequence_index;
    int16_t color_table_index;
    int16_t view_index;
    int16_t bitmap_index;
    point2d last_pointer;
    int16_t cursor_visible_ticks;
    int16_t last_game_state;
};

// The system pointer is shown from start-up on.
mouse_cursor_globals cursor = {true, NONE, NONE, NONE, NONE, NONE, NONE, {0, 0}, 0, NONE};

// Records the image of a kind when the interface collection has one.
void choose_cursor_image(int16_t cursor_type)
{
    // When the lookup fails, the earlier image fields stay as they were, so the last image found
    // goes on being drawn.
    int16_t collection = get_interface_collection();
    if (collection == NONE || !get_sequence_bitmap(collection, _interface_sequence_mouse_cursors, cursor_type, 0))
        return;
    cursor.collection_index = collection;
    cursor.sequence_index = _interface_sequence_mouse_cursors;
    cursor.color_table_index = get_interface_color_table_index();
    cursor.view_index = cursor_type;
    cursor.bitmap_index = 0;
}

// True for states that are watched rather than played. A running game counts only as a replay that
// is not paused, so pausing a film brings the pointer back.
bool auto_hiding_state(int16_t state)
{
    switch (state) {
    case _game_state_running: return game_.type == _game_type_replay && !(game_.flags & _game_is_paused_flag);
    case _game_state_displaying_intro_sequence:
    case _game_state_displaying_mesh_prologue:
    case _game_state_displaying_cutscene: return true;
    default: return false;
    }
}

} // namespace

void initialize_mouse_cursor()
{
    cursor.cursor_type = NONE;
    cursor.collection_index = NONE;
}

void initialize_mouse_cursor_for_new_map()
{
    if (cursor.cursor_type == _mouse_cursor_pointer_windows) return;
    cursor.cursor_type = _mouse_cursor_pointer_windows;
    choose_cursor_image(_mouse_cursor_pointer_windows);
}

// Clearing the kind makes the next choice differ from the stored one, so set_mouse_cursor does not
// return early. Clearing the collection stops rasterize_mouse_cursor from drawing until an image
// is found again.
void dispose_mouse_cursor_from_old_map()
{
    cursor.cursor_type = NONE;
    cursor.collection_index = NONE;
}

void set_mouse_cursor(int16_t new_cursor_type)
{
    if (!vassert_true(new_cursor_type >= 0 && new_cursor_type < NUMBER_OF_MOUSE_CURSOR_TYPES,
            "new_cursor_type>=0 && new_cursor_type<NUMBER_OF_MOUSE_CURSOR_TYPES"))
        return;
    if (new_cursor_type == cursor.cursor_type) return;
    // The kind is stored even if it has no image, so asking for it again does not repeat the
    // lookup.
    cursor.cursor_type = new_cursor_type;
    choose_cursor_image(new_cursor_type);
}

void rasterize_mouse_cursor(bitmap_data *destination)
{
    if (cursor.collection_index == NONE) return;
    point2d registration = {0, 0};
    int16_t bitmap_index = get_sequence_bitmap_index(cursor.collection_index, cursor.sequence_index, cursor.view_index,
        cursor.bitmap_index, &registration);
    bitmap_data *bitmap = bitmap_index == NONE ? nullptr : get_bitmap(cursor.collection_index, bitmap_index);
    const byte *shading = get_shading_table(cursor.collection_index, cursor.color_table_index, 0);
    point2d pointer = {0, 0};
    if (!bitmap || !shading || !get_mouse_position_vesk(&pointer.x, &pointer.y)) return;
    // The registration point is the image's hot spot: with the pointer at (100, 80) and a
    // registration of (4, 2), the image's corner goes to (96, 78).
    point2d at = {int16_t(pointer.x - registration.x), int16_t(pointer.y - registration.y)};
    copy_bitmap(destination, &at, bitmap, nullptr, shading, 0, get_transparency_table(0));
}

void update_mouse_cursor_visibility(action_data *action)
{
    // In a window the pointer stays shown. The countdown and the last state are left untouched on
    // this path.
    if (is_windowed_now()) {
        if (!cursor.cursor_is_visible) show_cursor();
        cursor.cursor_is_visible = true;
        return;
    }
    int16_t state = game_.state;
    // A modal loop is judged by the state beneath it, so opening a dialog over a cutscene does not
    // count as leaving and entering it again.
    if (state >= _game_state_modal_first && state <= _game_state_modal_last) state = game_.state_when_in_modal_loop;
    const int16_t previous_state = cursor.last_game_state;
    cursor.last_game_state = state;

    if (action) {
        // With 60 ticks left and a time_delta of 2, 58 remain. The floor of 0 keeps a long step
        // from driving the count negative.
        cursor.cursor_visible_ticks = int16_t(std::max<int32_t>(cursor.cursor_visible_ticks - action->time_delta, 0));
        bool button = test_action_flag(action, _left_mouse_down_bit) || test_action_flag(action, _right_mouse_down_bit);
        // The position is compared with the last one stored here, so a held button renews the time
        // even when the mouse is still.
        if (action->pointer.x != cursor.last_pointer.x || action->pointer.y != cursor.last_pointer.y || button) {
            cursor.cursor_visible_ticks = MOUSE_CURSOR_VISIBLE_TICKS;
            cursor.last_pointer = action->pointer;
        }
    }

    bool visible = true;
    if (auto_hiding_state(state)) {
        // Entering such a state hides the pointer at once, moving or not.
        if (previous_state != state) cursor.cursor_visible_ticks = 0;
        visible = cursor.cursor_visible_ticks > 0;
    }
    // The system pointer is touched only when the answer changes, and the flag is updated with it
    // so that the two agree.
    if (visible != bool(cursor.cursor_is_visible)) {
        if (visible) {
            show_cursor();
        } else {
            hide_cursor();
        }
        cursor.cursor_is_visible = visible;
    }
}

boolean mouse_cursor_visible()
{
    return cursor.cursor_is_visible;
}

void get_mouse_cursor_for_tests(int16_t *cursor_type, int16_t *collection_index, int16_t *view_index)
{
    *cursor_type = cursor.cursor_type;
    *collection_index = cursor.collection_index;
    *view_index = cursor.collection_index == NONE ? int16_t(NONE) : cursor.view_index;
}

} // namespace vesk
