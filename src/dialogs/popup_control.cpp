// popup_control.cpp: the popup menu item. While pressed the item grows to the open list, keeping the chosen row
// where the closed box was; the release closes it and reports the item hit, inside or out.

#include "dialogs/popup_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/button_control.h"
#include "dialogs/dialog_definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"

namespace vesk {

// Keeps a growing array of rows, each with its own heap copy of the caller's data, and shows one
// in a closed box or a run of them while the mouse is held. A press grows the item's bounds, held
// clicks move the selection and scroll, and the release restores the bounds and reports the hit.
// The selected index and the first and last visible row link clicks, drawing and accessors. The
// accessors reach this state through a look-up that checks the control's tag and cookie.
static popup_control_data *popup_of(dialog_data *dialog, int16_t item_id)
{
    control_data *control = dialog ? find_control(dialog, item_id) : nullptr;
    auto *popup = control && control->tag == DIALOG_POPUP_TAG ? static_cast<popup_control_data *>(control->extra_data)
                                                              : nullptr;
    if (!vassert_true(popup, "popup_data")) return nullptr;
    if (!vassert_true(popup->cookie == uint32_t(POPUP_COOKIE), "popup_data->cookie==POPUP_COOKIE")) return nullptr;
    return popup;
}

// With valid set the row must be one in use; otherwise it need only lie within the allocated
// array. A negative row fails either way.
static bool valid_row(const popup_control_data *popup, int32_t row, bool valid)
{
    return vassert_true(row >= 0 && ((valid && row < popup->actual_count) || (!valid && row < popup->allocated_count)),
        "Row: %d valid: %d actual count: %d allocated count: %d", int(row), int(valid), int(popup->actual_count),
        int(popup->allocated_count));
}

static int16_t popup_font_index(const popup_control_data *popup)
{
    return get_interface_font_index(int16_t(popup->font_id));
}

// Keeps the array and allocated_count, so a cleared popup can be refilled at once; disposal frees
// the array separately.
static void free_rows(popup_control_data *popup)
{
    for (int32_t row = 0; row < popup->actual_count; ++row) free(popup->rows[row].data);
    popup->actual_count = 0;
}

// Returns the new state as an integer, or 0 after undoing a partial allocation. Fields not set
// below, such as expanded and actual_count, rely on calloc's zeros.
static intptr_t new_popup(const param_control_new_verb *create)
{
    auto *popup = static_cast<popup_control_data *>(calloc(1, sizeof(popup_control_data)));
    if (!popup) return 0;
    popup->rows = static_cast<popup_row_data *>(calloc(INITIAL_ALLOCATION_COUNT, sizeof(popup_row_data)));
    const char *text = create->text ? create->text : "";
    popup->text = static_cast<char *>(malloc(strlen(text) + 1));
    if (!popup->rows || !popup->text) {
        free(popup->rows);
        free(popup->text);
        free(popup);
        return 0;
    }
    memcpy(popup->text, text, strlen(text) + 1);
    popup->cookie = uint32_t(POPUP_COOKIE);
    popup->draw_proc = standard_draw_popup_proc;
    popup->previous_selection = popup->selected_index = -1;
    popup->allocated_count = INITIAL_ALLOCATION_COUNT;
    popup->font_id = 0;
    popup->line_height = get_font_line_height(popup_font_index(popup));
    popup->original_bounds = create->definition->bounds;
    // The closed box is one text line plus 2 pixels high whatever the definition's bottom says:
    // top 40 and line height 16 give bottom 58.
    popup->original_bounds.bottom = int16_t(popup->original_bounds.top + popup->line_height + 2);
    return reinterpret_cast<intptr_t>(popup);
}

// ---------- opening and closing

static void open_popup(dialog_data *dialog, int16_t item_id, popup_control_data *popup)
{
    // A held button calls this for each click inside, so only the first may record the previous
    // selection and grow the bounds.
    if (popup->expanded) return;
    popup->expanded = true;
    // A popup with rows but no value opens on its first row, so no row index is negative.
    if (popup->selected_index < 0 || popup->selected_index >= popup->actual_count) popup->selected_index = 0;
    // Recorded after the clamp: a popup without a value that is opened and then released outside
    // goes back to row 0, not -1.
    popup->previous_selection = popup->selected_index;
    int32_t value = popup->selected_index, line_height = popup->line_height;
    int32_t dialog_height = dialog->bounds.bottom - dialog->bounds.top;
    // Whole rows that fit over and under the closed box. With line height 16, the box at 40 to 58,
    // a dialog 480 high, 10 rows and row 5 chosen, 2 fit above and 26 below; above becomes 2 and
    // below 4, the rows left after row 5.
    int32_t room_above = popup->original_bounds.top / line_height;
    int32_t room_below = (dialog_height - popup->original_bounds.bottom) / line_height;
    int32_t above = value < room_above ? value : room_above;
    int32_t below = popup->actual_count - value - 1 < room_below ? popup->actual_count - value - 1 : room_below;
    if (above < 0) above = 0;
    if (below < 0) below = 0;
    rectangle2d bounds = popup->original_bounds;
    // Moving the top up by just the rows shown above keeps the chosen row where the box was: with
    // 2 rows above and 4 below, a box at 40 to 58 grows to 8 to 122 and shows rows 3 to 9.
    bounds.top = int16_t(bounds.top - above * line_height);
    bounds.bottom = int16_t(bounds.bottom + below * line_height);
    set_dialog_item_bounds(dialog, item_id, &bounds);
    popup->top_visible_item = value - above;
    popup->bottom_visible_item = value + below;
}

// A release inside keeps selected_index as the held clicks left it; one outside returns to the row
// recorded at opening. The visible range then shrinks to that single row for the closed box.
static void close_popup(dialog_data *dialog, int16_t item_id, popup_control_data *popup, bool inside)
{
    if (!popup->expanded) return;
    popup->expanded = false;
    if (!inside) popup->selected_index = popup->previous_selection;
    set_dialog_item_bounds(dialog, item_id, &popup->original_bounds);
    popup->top_visible_item = popup->bottom_visible_item = popup->selected_index;
}

// Returns 0 while the button is held and true once it is up, so a hit is reported at the release.
// Between calls the popup's expanded flag and visible range carry the state.
static intptr_t click_popup(dialog_data *dialog, int16_t item_id, popup_control_data *popup, const action_data *action)
{
    // No rows, or a font without height to divide the list by.
    if (popup->actual_count <= 0 || popup->line_height <= 0) return 0;
    control_data *control = find_control(dialog, item_id);
    if (!control) return 0;
    rectangle2d bounds = control->bounds;
    bool inside = point2d_in_rectangle2d(&bounds, &action->pointer);
    bool down = test_action_flag(action, _left_mouse_down_bit);
    if (down && inside) {
        open_popup(dialog, item_id, popup);
        // open_popup may have just grown the item, so the row is measured from the new top. With
        // rows 3 to 9 shown from y 8 and line height 16, a press at y 45 gives 3 + 37 / 16 = 5.
        bounds = control->bounds;
        int32_t row = popup->top_visible_item + (action->pointer.y - bounds.top) / popup->line_height;
        // The shadow and the slack below the last row belong to the last row.
        if (row > popup->bottom_visible_item) row = popup->bottom_visible_item;
        if (row < popup->top_visible_item) row = popup->top_visible_item;
        popup->selected_index = row;
        // Holding the pointer on an edge row scrolls one row a click: with rows 3 to 9 shown and
        // row 3 hit, the window becomes 2 to 8, and the next click at that spot picks row 2. Row 0
        // and the last row stop the scrolling.
        if (row == popup->top_visible_item && row != 0) {
            popup->top_visible_item -= 1;
            popup->bottom_visible_item -= 1;
        }
        if (row == popup->bottom_visible_item && row != popup->actual_count - 1) {
            popup->top_visible_item += 1;
            popup->bottom_visible_item += 1;
        }
        set_dialog_item_dirty(dialog, item_id);
        return 0;
    }
    if (down) {
        // No row is highlighted while the pointer is held outside, but the list stays open;
        // close_popup puts the old row back if the release is outside too.
        popup->selected_index = -1;
        set_dialog_item_dirty(dialog, item_id);
        return 0;
    }
    close_popup(dialog, item_id, popup, inside);
    set_dialog_item_dirty(dialog, item_id);
    return true;
}

// ---------- drawing

static void draw_triangle(bitmap_data *destination, const rectangle2d *row, int16_t right, bool up)
{
    const rgb_color black = {0, 0, 0, 0};
    int16_t top = int16_t(row->top + (row->bottom - row->top - POPUP_ARROW_HEIGHT) / 2);
    for (int16_t i = 0; i < POPUP_ARROW_HEIGHT; ++i) {
        int16_t y = up ? int16_t(top + POPUP_ARROW_HEIGHT - 1 - i) : int16_t(top + i);
        point2d p0 = {int16_t(right - 18 + i), y}, p1 = {int16_t(right - ARROW_RIGHT_INSET - i), y};
        draw_line(destination, &black, 0, nullptr, row, &p0, &p1);
    }
}

static void draw_popup(const control_data *control, popup_control_data *popup, bitmap_data *destination)
{
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0}, black = {0, 0, 0, 0};
    // 1.
    rectangle2d bounds = control->bounds;
    rectangle2d box = {bounds.top, bounds.left, int16_t(bounds.bottom - DROPSHADOW_HEIGHT),
        int16_t(bounds.right - DROPSHADOW_WIDTH)};
    fill_rectangle_clipped(destination, &white, &box, nullptr, 0, nullptr);
    rectangle2d frame = box;
    inset_rectangle2d(&frame, -1, -1);
    frame_rectangle_clipped(destination, &black, &frame, nullptr, 0, nullptr);
    // 2.
    rectangle2d bottom_shadow = {box.bottom, int16_t(bounds.left + DROPSHADOW_WIDTH), bounds.bottom, box.right};
    rectangle2d right_shadow = {int16_t(bounds.top + DROPSHADOW_HEIGHT), box.right, bounds.bottom, bounds.right};
    fill_rectangle_clipped(destination, &black, &bottom_shadow, nullptr, 0, nullptr);
    fill_rectangle_clipped(destination, &black, &right_shadow, nullptr, 0, nullptr);

    // Both are -1 after the popup was cleared or set to no value; the box then stays blank.
    if (popup->top_visible_item < 0 && popup->bottom_visible_item < 0) return;
    // 3. and 4.
    int16_t line_height = int16_t(popup->line_height);
    rectangle2d row_bounds = {box.top, box.left, int16_t(box.top + line_height), box.right};
    bool several = popup->bottom_visible_item > popup->top_visible_item;
    for (int32_t row = popup->top_visible_item; row <= popup->bottom_visible_item; ++row) {
        // The visible range can reach past the rows, as 0 to 0 does in a new popup with none, and
        // the draw procedure may be null.
        if (row >= 0 && row < popup->actual_count && popup->draw_proc) {
            const popup_row_data &data = popup->rows[row];
            word flags = data.flags;
            if (popup->expanded && row == popup->selected_index) flags |= _popup_row_selected_flag;
            popup->draw_proc(destination, &row_bounds, data.data, data.length, popup_font_index(popup), flags);
        }
        if (several && row == popup->top_visible_item && row != 0)
            draw_triangle(destination, &row_bounds, box.right, true);
        if (several && row == popup->bottom_visible_item && row != popup->actual_count - 1) {
            draw_triangle(destination, &row_bounds, box.right, false);
        }
        offset_rectangle2d(&row_bounds, 0, line_height);
    }
}

void standard_draw_popup_proc(bitmap_data *destination, const rectangle2d *row_bounds, const void *data, int16_t length,
    int16_t font_index, word flags)
{
    const char *string = static_cast<const char *>(data);
    if (!string || length <= 0) return;
    bool terminated = memchr(string, 0, size_t(length)) != nullptr;
    vassert(terminated && length == int16_t(strlen(string) + 1), "Data at %p is not the right length %d",
        static_cast<const void *>(data), int(length));
    char copy[256];
    // Cuts long rows to 255 characters: a length of 300 copies 256 bytes, and the last becomes the
    // terminator.
    int16_t copied = length < int16_t(sizeof(copy)) ? length : int16_t(sizeof(copy));
    memcpy(copy, string, size_t(copied));
    copy[copied - 1] = 0;
    const rgb_color white = {0xFFFF, 0xFFFF, 0xFFFF, 0}, black = {0, 0, 0, 0}, grey = {32767, 32767, 32767, 0};
    bool selected = flags & _popup_row_selected_flag;
    if (selected) fill_rectangle_clipped(destination, &black, row_bounds, nullptr, 0, nullptr);
    const rgb_color *color = (flags & _popup_row_disabled_flag) ? &grey : selected ? &white : &black;
    draw_string(destination, nullptr, row_bounds, nullptr, font_index, int16_t(NONE), color, copy, 0, 0);
}

intptr_t popup_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    control_data *control = find_control(dialog, item_id);
    // Looked up without popup_of's assertions, because at the new verb the state has yet to be
    // made.
    auto *popup = control && control->tag == DIALOG_POPUP_TAG ? static_cast<popup_control_data *>(control->extra_data)
                                                              : nullptr;
    switch (verb) {
    case _control_new_verb: return new_popup(static_cast<param_control_new_verb *>(parameters));
    case _control_new_completion_verb:
        if (popup) set_dialog_item_bounds(dialog, item_id, &popup->original_bounds);
        return 0;
    case _control_dispose_verb: {
        // The state comes from the parameters rather than the control. Row copies go first, as
        // they are reached through the array freed next.
        auto *data = static_cast<popup_control_data *>(static_cast<param_control_dispose_verb *>(parameters)->data);
        if (!data) return 0;
        free_rows(data);
        free(data->rows);
        free(data->text);
        free(data);
        return 0;
    }
    case _control_click_verb:
        return popup ? click_popup(dialog, item_id, popup, static_cast<param_control_click_verb *>(parameters)->action)
                     : 0;
    case _control_draw_verb:
        if (popup) {
            bitmap_data *destination = static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap;
            // The frame lies a pixel outside the bounds.
            rectangle2d area = control->bounds;
            inset_rectangle2d(&area, -1, -1);
            see_through_drawing disabled;
            begin_see_through_drawing(&disabled, destination, &area,
                control_drawing_transparency(0, control->flags & _control_is_disabled_flag));
            draw_popup(control, popup, destination);
            end_see_through_drawing(&disabled, destination);
        }
        return 0;
    case _control_key_verb:
    case _control_focus_verb:
    case _control_requires_idle_time_verb:
    case _control_idle_verb: return 0;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

// ---------- accessors

int32_t append_data_to_popup(dialog_data *dialog, int16_t item_id, const void *data, int16_t size)
{
    // Returns the new row's index, or -1 on failure. The selection and the visible range stay as
    // they were, so the caller sets a value afterwards.
    popup_control_data *popup = popup_of(dialog, item_id);
    if (!popup || size < 0) return -1;
    if (popup->actual_count >= popup->allocated_count) {
        int32_t count = popup->allocated_count + ALLOCATION_BLOCK_SIZE;
        // Held in a local until checked: on failure realloc leaves the old array valid, and the
        // popup must still point to it.
        auto *rows = static_cast<popup_row_data *>(realloc(popup->rows, size_t(count) * sizeof(popup_row_data)));
        if (!rows) return -1;
        popup->rows = rows;
        popup->allocated_count = count;
    }
    // malloc(0) may return null, which would look like a failure.
    void *copy = malloc(size > 0 ? size_t(size) : 1);
    if (!copy) return -1;
    if (size > 0 && data) memcpy(copy, data, size_t(size));
    popup->rows[popup->actual_count] = {copy, 0, size};
    return popup->actual_count++;
}

int32_t append_string_to_popup(dialog_data *dialog, int16_t item_id, const char *string)
{
    if (!string) string = "";
    size_t size = strlen(string) + 1;
    // A string of 40000 characters keeps 32766 of them plus the terminator.
    if (size > 0x7FFF) size = 0x7FFF; // the row's length is a short; the cut is terminated below
    char copy[0x8000];
    memcpy(copy, string, size - 1);
    copy[size - 1] = 0;
    return append_data_to_popup(dialog, item_id, copy, int16_t(size));
}

int32_t append_strings_to_popup_with_mask(dialog_data *dialog, int16_t item_id, tag string_list_tag,
    uint32_t inclusion_mask)
{
    // Excluded strings are still appended, but disabled: mask 0x5 enables strings 0 and 2. Returns
    // the selected row rather than a count, or -1 when there is no list.
    popup_control_data *popup = popup_of(dialog, item_id);
    if (!popup) return -1;
    int16_t list = string_list_tag_to_string_index(string_list_tag);
    if (list == NONE) return -1;
    int16_t count = count_strings_in_list(list);
    for (int16_t i = 0; i < count; ++i) {
        int32_t row = append_string_to_popup(dialog, item_id, get_string_from_list(list, i));
        if (row < 0) break;
        // Shifting a 32-bit value by 32 or more is undefined, so strings from index 32 on come in
        // disabled. The flag goes to the row the append returned, not to i, as the popup may
        // already hold rows.
        bool included = i < 32 && (inclusion_mask & (uint32_t(1) << i));
        set_popup_enabled_state(dialog, item_id, row, included);
    }
    popup->selected_index = popup->actual_count > 0 ? 0 : -1;
    popup->top_visible_item = popup->bottom_visible_item = popup->selected_index;
    set_dialog_item_dirty(dialog, item_id);
    return popup->selected_index;
}

int32_t append_strings_to_popup(dialog_data *dialog, int16_t item_id, tag string_list_tag)
{
    return append_strings_to_popup_with_mask(dialog, item_id, string_list_tag, 0xFFFFFFFF);
}

void clear_bitmap_popup_items(dialog_data *dialog, int16_t item_id)
{
    popup_control_data *popup = popup_of(dialog, item_id);
    if (!popup) return;
    free_rows(popup);
    // With -1 as the visible range draw_popup leaves the box blank.
    popup->selected_index = popup->top_visible_item = popup->bottom_visible_item = -1;
}

void set_popup_value(dialog_data *dialog, int16_t item_id, int32_t row)
{
    popup_control_data *popup = popup_of(dialog, item_id);
    if (!popup) return;
    // With 3 rows, a value of 5 is ignored and the old one stays; an empty popup turns any number
    // into -1.
    if (row >= 0 && row < popup->actual_count) {
        popup->selected_index = popup->top_visible_item = popup->bottom_visible_item = row;
    } else if (popup->actual_count == 0) {
        popup->selected_index = popup->top_visible_item = popup->bottom_visible_item = -1;
    } else {
        return;
    }
    set_dialog_item_dirty(dialog, item_id);
}

int32_t get_popup_value(dialog_data *dialog, int16_t item_id)
{
    popup_control_data *popup = popup_of(dialog, item_id);
    // -1 means no value or no popup, and is also what a pointer held outside the open list gives.
    return popup ? popup->selected_index : -1;
}

void set_popup_enabled_state(dialog_data *dialog, int16_t item_id, int32_t row, boolean enabled)
{
    popup_control_data *popup = popup_of(dialog, item_id);
    if (!popup || !valid_row(popup, row, true)) return;
    if (enabled) popup->rows[row].flags &= word(~_popup_row_disabled_flag);
    else popup->rows[row].flags |= _popup_row_disabled_flag;
}

void set_popup_draw_proc(dialog_data *dialog, int16_t item_id, draw_popup_proc draw_proc)
{
    popup_control_data *popup = popup_of(dialog, item_id);
    if (!popup) return;
    popup->draw_proc = draw_proc;
    set_dialog_item_dirty(dialog, item_id);
}

// length is the room in data on entry and the row's size on return. A row "Easy" takes 5 bytes:
// room for 4 clears the buffer and gives 0, room for 5 copies it. Null data gives the size alone,
// but length must still be large enough.
int16_t get_popup_row_data(dialog_data *dialog, int16_t item_id, int32_t row, void *data, int16_t *length)
{
    popup_control_data *popup = popup_of(dialog, item_id);
    if (!popup || !length || !valid_row(popup, row, true)) return 0;
    const popup_row_data &row_data = popup->rows[row];
    // A part of the row would be read past by a caller taking the length for what it holds.
    if (!vassert_true(*length >= row_data.length, "*length>=row_data->length")) {
        if (data && *length > 0) memset(data, 0, size_t(*length));
        *length = 0;
        return 0;
    }
    if (data && row_data.length > 0) memcpy(data, row_data.data, size_t(row_data.length));
    *length = row_data.length;
    return row_data.length;
}

int32_t get_popup_number_of_items(dialog_data *dialog, int16_t item_id)
{
    popup_control_data *popup = popup_of(dialog, item_id);
    return popup ? popup->actual_count : 0;
}

} // namespace vesk
