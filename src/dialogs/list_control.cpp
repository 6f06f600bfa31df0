// list_control.cpp: the list item over the list engine: its verbs, the shared type-to-select state, and the
// accessors through which handlers and the richer list kinds add, read, select and style rows.

#include "dialogs/list_control.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/dialogs.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "game/keyboard.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"

namespace vesk {

// One type-to-select state for every list: only the focused list takes keys.
static struct {
    // Time of the last accepted key, in the units of list_tick_count; compared with
    // TYPED_SELECTION_TIMEOUT_MS to tell whether the next key continues the typed text or starts a
    // new one.
    int32_t ticks_at_last_key;
    // Text typed so far, with one extra byte so that a full run of MAXIMUM_TYPED_SELECTION_LENGTH
    // characters still has its terminator.
    char typed_selection[MAXIMUM_TYPED_SELECTION_LENGTH + 1];
    // Clock used in place of the machine's; null means machine_tick_count.
    uint32_t (*tick_source)();
} dialog_lists;

static uint32_t list_tick_count()
{
    return dialog_lists.tick_source ? dialog_lists.tick_source() : machine_tick_count();
}

// The source must count in milliseconds, because type_to_select measures its result against a
// timeout in milliseconds. Passing null goes back to the machine clock.
void set_list_control_tick_source(uint32_t (*tick_source)())
{
    dialog_lists.tick_source = tick_source;
}

// Hands out the shared buffer itself, not a copy: the text changes with the next typed key and is
// cleared whenever a new list is created.
const char *get_list_typed_selection()
{
    return dialog_lists.typed_selection;
}

// A null dialog is treated like an item without extra data: the assertion reports it and the
// result is null, so callers test the pointer before use.
static list_extra_data *list_extra(dialog_data *dialog, int16_t item_id)
{
    void *extra_data = dialog ? get_dialog_item_extra_data(dialog, item_id) : nullptr;
    vesk_assert(extra_data);
    return static_cast<list_extra_data *>(extra_data);
}

// The item's private list, null (logged) without extra data.
static private_list_data *item_list(dialog_data *dialog, int16_t item_id)
{
    list_extra_data *extra = list_extra(dialog, item_id);
    return extra ? extra->list : nullptr;
}

// Translates the dialog's action bits into the list engine's own modifier flags; several may be
// set at once, for example command and shift together.
static word click_modifiers(const action_data *action)
{
    word modifiers = 0;
    if (test_action_flag(action, _command_down_bit)) modifiers |= _list_modifier_command_flag;
    if (test_action_flag(action, _option_down_bit)) modifiers |= _list_modifier_option_flag;
    if (test_action_flag(action, _control_down_bit)) modifiers |= _list_modifier_control_flag;
    if (test_action_flag(action, _shift_down_bit)) modifiers |= _list_modifier_shift_flag;
    return modifiers;
}

// The row goes in as 0 so the search starts at the top, and comes back as the selected row. With
// several rows selected only the first is reported; NONE means no selection.
static int16_t first_selected_row(private_list_data *list)
{
    int16_t row = 0;
    return get_select_private_list(true, &row, list) ? row : int16_t(NONE);
}

// Keyboard movement skips a row unless it is both enabled and visible.
static bool row_takes_keys(private_list_data *list, int16_t row)
{
    return get_row_enabled_private_list(list, row) && get_row_visible_private_list(list, row);
}

// Shared end of the arrow, Home, End and typed selections. NONE means the key found no row, and
// then the selection and the scroll position stay as they are. The item is marked dirty by
// bitmap_select_list_item.
static void select_and_show(dialog_data *dialog, int16_t item_id, private_list_data *list, int16_t row)
{
    if (row == NONE) return;
    bitmap_select_list_item(dialog, item_id, row);
    make_row_visible_private_list(row, list, false);
}

// Handles both halves of a mouse press: an action without the left button down is taken as the
// release. For a press, the result tells the dialog whether the selection is to be treated as
// changed.
static intptr_t click_list(dialog_data *dialog, int16_t item_id, private_list_data *list, action_data *action)
{
    // 1.
    if (!test_action_flag(action, _left_mouse_down_bit)) {
        mouse_up_in_list(list);
        set_dialog_item_dirty(dialog, item_id);
        return 0;
    }
    // 2.
    word modifiers = click_modifiers(action);
    boolean double_clicked = test_action_flag(action, _double_left_mouse_down_bit);
    // 3.
    int16_t selected_before = first_selected_row(list);
    // 4.
    bool focusable = get_list_focusable(list);
    if (focusable) {
        set_dialog_focus(dialog, item_id);
        set_dialog_item_dirty(dialog, item_id);
    }
    // 5.
    if (click_private_list(list, action->pointer, modifiers, double_clicked)) {
        int16_t double_click_item = get_list_double_click_item(list);
        if (double_click_item != NONE) press_item(dialog, nullptr, double_click_item);
    }
    // 6.
    set_dialog_item_dirty(dialog, item_id);
    // 7.
    boolean result = first_selected_row(list) != selected_before || (modifiers & _list_modifier_shift_flag);
    // 8. The pressed item may have moved the focus.
    if (focusable) set_dialog_focus(dialog, item_id);
    return result;
}

// Adds the character to the shared typed text and selects the row the list's search finds for the
// whole text. Typing "a" then "b" quickly searches for "ab"; after a pause longer than the
// timeout, "b" is searched alone. False means the key was not used.
static boolean type_to_select(dialog_data *dialog, int16_t item_id, private_list_data *list, int16_t character)
{
    // 1.
    if (character == NONE) return false;
    // 2.
    int32_t now = int32_t(list_tick_count());
    size_t length = strlen(dialog_lists.typed_selection);
    // A lapsed timeout restarts the text at length 0, and this test comes first so that a full
    // buffer can be started afresh. Otherwise a full buffer refuses the key without renewing the
    // time, so it does lapse once enough time has passed.
    if (now - dialog_lists.ticks_at_last_key > TYPED_SELECTION_TIMEOUT_MS) {
        length = 0;
    } else if (length >= size_t(MAXIMUM_TYPED_SELECTION_LENGTH)) {
        return false;
    }
    // Here length is at most MAXIMUM_TYPED_SELECTION_LENGTH - 1, so the terminator lands at the
    // latest in the buffer's last byte.
    dialog_lists.typed_selection[length] = char(character);
    dialog_lists.typed_selection[length + 1] = 0;
    // 3.
    dialog_lists.ticks_at_last_key = now;
    // 4.
    int16_t row = int16_t(NONE);
    // Without a match the character stays in the text and the time has been renewed, so further
    // quick keys extend the unmatched text until the timeout passes.
    if (!find_data_in_private_list(dialog_lists.typed_selection, &row, list)) return false;
    select_and_show(dialog, item_id, list, row);
    return true;
}

// Returns true when the key was used. Arrows, Home and End pick a row in chosen and share the
// selection step at the end; paging and typed characters return on their own.
static intptr_t key_list(dialog_data *dialog, int16_t item_id, private_list_data *list, action_data *action)
{
    int16_t count = get_row_count_private_list(list);
    // An empty list uses no key at all, and the arrow cases below can rely on at least one row, so
    // count - 1 is a valid row.
    if (count <= 0) return 0;
    int16_t selected = first_selected_row(list);
    int16_t chosen = int16_t(NONE);
    switch (action->key_code) {
    case _key_up_arrow:
        if (selected == NONE) {
            // With no selection: the first row after row 0 that takes keys, else row 0.
            chosen = 0;
            for (int16_t row = 1; row < count; ++row) {
                if (row_takes_keys(list, row)) {
                    chosen = row;
                    break;
                }
            }
        } else {
            // Starting from the selected row means the selection stays put when no row above takes
            // keys. With row 3 selected and row 2 disabled, the loop passes over 2 and settles on
            // 1.
            chosen = selected;
            for (int16_t row = int16_t(selected - 1); row >= 0; --row) {
                if (row_takes_keys(list, row)) {
                    chosen = row;
                    break;
                }
            }
        }
        break;
    case _key_down_arrow:
        if (selected == NONE) {
            // With no selection: the last row before the last that takes keys, else the last row.
            chosen = int16_t(count - 1);
            for (int16_t row = int16_t(count - 2); row >= 0; --row) {
                if (row_takes_keys(list, row)) {
                    chosen = row;
                    break;
                }
            }
        } else {
            // Mirror of the up arrow: the nearest row below that takes keys wins, and the present
            // row is kept when there is none.
            chosen = selected;
            for (int16_t row = int16_t(selected + 1); row < count; ++row) {
                if (row_takes_keys(list, row)) {
                    chosen = row;
                    break;
                }
            }
        }
        break;
    case _key_home:
        // The loop ends as soon as chosen is set. If no row takes keys, chosen stays NONE and
        // select_and_show does nothing, but the key still counts as used.
        for (int16_t row = 0; row < count && chosen == NONE; ++row) {
            if (row_takes_keys(list, row)) chosen = row;
        }
        break;
    case _key_end:
        for (int16_t row = int16_t(count - 1); row >= 0 && chosen == NONE; --row) {
            if (row_takes_keys(list, row)) chosen = row;
        }
        break;
    case _key_page_up:
    case _key_page_down:
        // Paging is left to the engine's own movement and does not go through select_and_show, so
        // the item has to be marked dirty here.
        move_private_list(list, action->key_code == _key_page_up ? _in_page_up : _in_page_down);
        set_dialog_item_dirty(dialog, item_id);
        return true;
    // Every other key is tried as typed text, and its result decides whether the key counts as
    // used.
    default: return type_to_select(dialog, item_id, list, action->ascii_code);
    }
    select_and_show(dialog, item_id, list, chosen);
    return true;
}

static void draw_list(dialog_data *dialog, int16_t item_id, private_list_data *list,
    const param_control_draw_verb *draw)
{
    control_data *control = find_control(dialog, item_id);
    // An item whose control cannot be found is drawn as disabled.
    boolean enabled = control && !(control->flags & _control_is_disabled_flag);
    // 1.
    draw_private_list(draw->dialog_bitmap, list, enabled);
    // 2. Two pixels, the outer line half transparent.
    if ((draw->draw_flags & _control_focused_draw_flag) && get_private_list_flag(list, _list_draw_focus_box_flag)) {
        rectangle2d box;
        get_bounds_from_private_list(&box, list);
        // A negative inset grows the box by 4 on each side: bounds of 100 by 50 give a frame of
        // 108 by 58. The second line is drawn one pixel further in, so both lie outside the list's
        // bounds.
        inset_rectangle2d(&box, -4, -4);
        rgb_color color;
        get_dialog_color(&color, _dialog_color_focus_box);
        frame_rectangle_clipped(draw->dialog_bitmap, &color, &box, nullptr, 32768, get_transparency_table(0));
        inset_rectangle2d(&box, 1, 1);
        frame_rectangle_clipped(draw->dialog_bitmap, &color, &box, nullptr, 0, nullptr);
    }
}

// Works in two stages. Creation, disposal and verbs left to the default handler are settled first,
// because they must not look up the item's list; the remaining verbs then share one lookup and are
// passed to their handlers.
intptr_t list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_verb: {
        const auto *create = static_cast<const param_control_new_verb *>(parameters);
        // The zeroed block gives the refcon a starting value of 0. It owns the private list, and
        // both are released together by the dispose verb.
        auto *extra = static_cast<list_extra_data *>(calloc(1, sizeof(list_extra_data)));
        if (extra) {
            extra->list = new_private_list(&create->definition->bounds, create->definition->flags);
            // Either everything is created or nothing: when the engine cannot make the list, the
            // block is freed and the result is 0, after the assertion has reported it.
            if (!extra->list) {
                free(extra);
                extra = nullptr;
            }
        }
        void *return_value = extra;
        vesk_assert(return_value);
        // Creating any list clears the typed text for all of them, so text typed in an earlier
        // dialog is not continued in the new one.
        dialog_lists.ticks_at_last_key = 0;
        memset(dialog_lists.typed_selection, 0, sizeof(dialog_lists.typed_selection));
        return reinterpret_cast<intptr_t>(return_value);
    }
    case _control_dispose_verb: {
        // The block comes from the parameters and not from a lookup by item. It is null when
        // creation failed, and then there is nothing to release.
        auto *extra = static_cast<list_extra_data *>(static_cast<param_control_dispose_verb *>(parameters)->data);
        if (extra) {
            dispose_private_list(extra->list);
            free(extra);
        }
        return 0;
    }
    case _control_click_verb:
    case _control_key_verb:
    case _control_focus_verb:
    case _control_draw_verb:
    case _control_wheel_verb: break;
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }

    // From here on the item must already have its extra data, that is, the block returned by the
    // new verb.
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return 0;
    switch (verb) {
    case _control_click_verb:
        return click_list(dialog, item_id, list, static_cast<param_control_click_verb *>(parameters)->action);
    case _control_key_verb:
        return key_list(dialog, item_id, list, static_cast<param_control_key_verb *>(parameters)->action);
    // The answer tells the dialog whether this item may take the focus, and follows the list's
    // current setting.
    case _control_focus_verb: return get_list_focusable(list);
    case _control_draw_verb:
        draw_list(dialog, item_id, list, static_cast<param_control_draw_verb *>(parameters));
        return 0;
    case _control_wheel_verb: {
        int16_t delta = static_cast<param_control_wheel_verb *>(parameters)->action.wheel_delta;
        // A zero delta is reported as unused and causes no redraw.
        if (delta == 0) return 0;
        move_private_list_by_delta(list, delta);
        set_dialog_item_dirty(dialog, item_id);
        return true;
    }
    default: return 0;
    }
}

intptr_t new_list_control_with_flags(dialog_data *dialog, int16_t item_id, void *parameters, word flags)
{
    // The list is made from the definition's flags, so the copy carries the ones the kind adds.
    const auto *create = static_cast<const param_control_new_verb *>(parameters);
    // Flags are added to a local copy, which leaves the caller's definition untouched. The copy
    // ends with this call, so nothing made from it may keep a pointer into it.
    file_control_data definition = *create->definition;
    definition.flags |= flags;
    param_control_new_verb adjusted = {&definition, create->text};
    return list_control_def_proc(_control_new_verb, dialog, item_id, &adjusted);
}

// ---------- accessors

void bitmap_set_listbox_refcon(dialog_data *dialog, int16_t item_id, int32_t refcon)
{
    list_extra_data *extra = list_extra(dialog, item_id);
    if (!extra) return;
    extra->refcon = refcon;
    set_dialog_item_dirty(dialog, item_id);
}

int32_t bitmap_get_listbox_refcon(dialog_data *dialog, int16_t item_id)
{
    list_extra_data *extra = list_extra(dialog, item_id);
    return extra ? extra->refcon : 0;
}

// The item and its list each hold bounds, and both must be changed together or drawing and hit
// testing would use different rectangles.
void bitmap_list_set_bounds(dialog_data *dialog, int16_t item_id, const rectangle2d *bounds)
{
    set_dialog_item_bounds(dialog, item_id, bounds);
    if (private_list_data *list = item_list(dialog, item_id)) set_private_list_bounds(list, bounds);
}

int16_t bitmap_list_get_row_at_point(dialog_data *dialog, int16_t item_id, point2d where, rectangle2d *distances)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_row_at_point_private_list(list, where, distances) : int16_t(NONE);
}

// Reports only the first selected row when several are selected; bitmap_get_listbox_selected_rows
// is the way to reach the others.
int16_t bitmap_get_listbox_value(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? first_selected_row(list) : int16_t(NONE);
}

// The row is passed straight to the engine, so the caller must set it before the call, as
// first_selected_row does with 0. Without a list the result is false and the row is left alone.
boolean bitmap_get_listbox_selected_rows(dialog_data *dialog, int16_t item_id, int16_t *row)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_select_private_list(true, row, list) : false;
}

void bitmap_get_listbox_row_data(dialog_data *dialog, int16_t item_id, int16_t row, void *data, int16_t *length)
{
    if (private_list_data *list = item_list(dialog, item_id)) get_data_from_private_list_row(list, row, data, length);
}

void bitmap_set_listbox_row_data(dialog_data *dialog, int16_t item_id, int16_t row, const void *data, int16_t length)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_data_in_private_list_row(list, row, data, length);
    // A list with this flag set is not marked dirty here, so a caller that changes many rows can
    // do so without a redraw for each and mark the item itself when ready.
    if (!get_private_list_flag(list, _list_does_not_redraw_when_data_changes_flag)) {
        set_dialog_item_dirty(dialog, item_id);
    }
}

void bitmap_set_row_visible(dialog_data *dialog, int16_t item_id, int16_t row, boolean visible)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_dialog_item_dirty(dialog, item_id);
    set_list_row_visible(list, row, visible);
}

void bitmap_set_row_enabled(dialog_data *dialog, int16_t item_id, int16_t row, boolean enabled)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_dialog_item_dirty(dialog, item_id);
    set_list_row_enabled(list, row, enabled);
}

boolean bitmap_list_item_enabled(dialog_data *dialog, int16_t item_id, int16_t row)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_row_enabled_private_list(list, row) : false;
}

boolean bitmap_list_item_visible(dialog_data *dialog, int16_t item_id, int16_t row)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_row_visible_private_list(list, row) : false;
}

void bitmap_set_listbox_doubleclick_itemhit(dialog_data *dialog, int16_t item_id, int16_t double_click_item)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_list_double_click_item(list, double_click_item);
    set_dialog_item_dirty(dialog, item_id);
}

// Also the path taken by keyboard selection. It does not scroll; select_and_show adds that step.
void bitmap_select_list_item(dialog_data *dialog, int16_t item_id, int16_t row)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_select_private_list(true, row, list);
    set_dialog_item_dirty(dialog, item_id);
}

void bitmap_clear_selections(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    unselect_all_private_list(list);
    set_dialog_item_dirty(dialog, item_id);
}

// The row height given counts only in a list that allows variable heights. With a line height of
// 12 and a row height of 20, the row becomes 20 high there and 12 in any other list. Returns NONE
// without a list.
int16_t bitmap_add_data_to_list(dialog_data *dialog, int16_t item_id, const void *data, int16_t size,
    int16_t row_height, boolean enabled)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return int16_t(NONE);
    set_dialog_item_dirty(dialog, item_id);
    int16_t height = get_private_list_flag(list, _list_allows_variable_height_rows_flag) ? row_height
                                                                                         : get_list_line_height(list);
    return add_data_to_private_list(data, size, list, height, enabled);
}

// The text must not be null, since its length is measured here.
int16_t bitmap_add_text_to_list(dialog_data *dialog, int16_t item_id, const char *text, boolean enabled)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return int16_t(NONE);
    set_dialog_item_dirty(dialog, item_id);
    // Every text row takes the line height, in a list of variable heights as well.
    size_t length = strnlen(text, 0x7FFE) + 1;
    return add_data_to_private_list(text, int16_t(length), list, get_list_line_height(list), enabled);
}

void bitmap_empty_list(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    // An empty list returns early, so no rows are deleted and no redraw is asked for.
    if (!list || get_row_count_private_list(list) <= 0) return;
    // The arguments are the number of rows and then the first one: all rows, starting from row 0.
    delete_row_private_list(get_row_count_private_list(list), 0, list);
    set_dialog_item_dirty(dialog, item_id);
}

void bitmap_delete_listbox_row(dialog_data *dialog, int16_t item_id, int16_t row)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    delete_row_private_list(1, row, list);
    set_dialog_item_dirty(dialog, item_id);
}

int16_t bitmap_get_listbox_row_count(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_row_count_private_list(list) : int16_t(0);
}

void bitmap_list_set_autoscroll_mode(dialog_data *dialog, int16_t item_id, int16_t mode)
{
    if (private_list_data *list = item_list(dialog, item_id)) set_autoscroll_mode_private_list(mode, list);
}

int16_t bitmap_get_list_line_width(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_list_line_width(list) : int16_t(0);
}

int16_t bitmap_get_list_line_height(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_list_line_height(list) : int16_t(0);
}

// Applies to rows added later through bitmap_add_text_to_list, and through bitmap_add_data_to_list
// when heights are fixed, since both read the line height at the time of adding.
void bitmap_set_list_line_height(dialog_data *dialog, int16_t item_id, int16_t height)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_list_line_height(list, height);
    set_dialog_item_dirty(dialog, item_id);
}

boolean bitmap_get_list_flag(dialog_data *dialog, int16_t item_id, word flag)
{
    private_list_data *list = item_list(dialog, item_id);
    return list && get_private_list_flag(list, flag);
}

void bitmap_set_list_flag(dialog_data *dialog, int16_t item_id, word flag, boolean on)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_private_list_flag(list, flag, on);
    set_dialog_item_dirty(dialog, item_id);
    // A focused list that stops being focusable gives up the focus, or keys would still be sent to
    // it. The comparison is for equality, so this flag must be passed alone for that to happen.
    if (flag == _list_can_be_focused_flag && !on && get_dialog_focus(dialog) == item_id) {
        set_dialog_focus(dialog, int16_t(NONE));
    }
}

// Unlike a direct set_dialog_focus, this refuses a list that is not focusable and leaves the focus
// where it was.
void bitmap_focus_on_list(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list || !get_list_focusable(list)) return;
    set_dialog_focus(dialog, item_id);
    set_dialog_item_dirty(dialog, item_id);
}

// Brings a row into view and leaves both the keyboard focus and the selection unchanged. NONE
// stands for the first selected row.
void bitmap_focus_on_list_item(dialog_data *dialog, int16_t item_id, int16_t row)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    if (row == NONE) row = first_selected_row(list);
    make_row_visible_private_list(row, list, true);
}

void bitmap_set_list_draw_proc(dialog_data *dialog, int16_t item_id, draw_list_proc proc)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_list_draw_proc(list, proc);
    set_dialog_item_dirty(dialog, item_id);
}

// Only installs the comparison; bitmap_sort_list is the explicit request to sort.
void bitmap_set_list_sort_proc(dialog_data *dialog, int16_t item_id, sort_list_proc proc)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_list_sort_proc(list, proc);
    set_dialog_item_dirty(dialog, item_id);
}

void bitmap_sort_list(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    sort_list(list);
    set_dialog_item_dirty(dialog, item_id);
}

// No redraw is requested, as this changes how rows are searched and not how they look.
void bitmap_set_list_match_proc(dialog_data *dialog, int16_t item_id, match_list_proc proc)
{
    if (private_list_data *list = item_list(dialog, item_id)) set_list_match_proc(list, proc);
}

void bitmap_set_list_maximum_row_count(dialog_data *dialog, int16_t item_id, int16_t count)
{
    if (private_list_data *list = item_list(dialog, item_id)) set_list_maximum_row_count(list, count);
}

void bitmap_set_list_gutters(dialog_data *dialog, int16_t item_id, int16_t horizontal, int16_t vertical)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_list_gutters(list, horizontal, vertical);
    set_dialog_item_dirty(dialog, item_id);
}

void bitmap_set_list_arrow_scroll_rate(dialog_data *dialog, int16_t item_id, int16_t rate)
{
    private_list_data *list = item_list(dialog, item_id);
    if (!list) return;
    set_list_arrow_scroll_rate(list, rate);
    set_dialog_item_dirty(dialog, item_id);
}

// NONE also stands for an item without a list.
int32_t bitmap_get_list_font_id(dialog_data *dialog, int16_t item_id)
{
    private_list_data *list = item_list(dialog, item_id);
    return list ? get_private_list_font_id(list) : NONE;
}

} // namespace vesk
