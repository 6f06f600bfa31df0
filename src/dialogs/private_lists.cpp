// private_lists.cpp: the list engine under every scrolling list: rows holding copies of caller data, a pixel window
// with its scroll bar, one selection, sorting, searching and the clicks that drive them.
//
// The visible rows are stacked into a strip; the window of height W (the bounds less both vertical gutters) looks at
// the strip from P, the top row's position plus how far it is scrolled above the window. L is where the last row
// ends, S the sum of the visible rows' heights (L and S differ only when the last row is hidden). Every change to the
// rows recomputes all positions and whether the list needs to scroll; every scroll ends by re-seating the window,
// which keeps P within 0 .. L - W.

#include "dialogs/private_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// Stores the rows in one growable array and derives the rest from it: strip positions, scroll
// state, scroll bar geometry, drawing and hit tests. Adding, deleting, hiding or resizing rows
// ends in rows_changed, so that later reads see the new layout. Drawing shifts strip coordinates
// to the screen and clicks apply the reverse shift, so both must use the same terms. A press is a
// small state machine kept in item_last_clicked: click_private_list may be called again while the
// button is down, and mouse_up_in_list has to end the press before another can select a row.
static constexpr int16_t DEFAULT_ALLOCATED_ROW_COUNT = 32;

// The comparison callback gets two rows and no context, so sort_list leaves the list here for it.
// There is one slot, so one sort can run at a time.
static struct {
    private_list_data *current_list_being_sorted;
} private_lists_globals;

// The gate of the public functions: a null list or a wrong cookie raises the assertion and gives
// false, and the caller then returns a neutral value without touching the list.
static bool check_list(const private_list_data *list)
{
    return vassert_true(list && (list->cookie == LIST_COOKIE), "List at %p is bad!", static_cast<const void *>(list));
}

// Slots from actual_row_count up to allocated_row_count are spares and count as out of range.
static bool row_in_range(const private_list_data *list, int16_t row)
{
    return row >= 0 && row < list->actual_row_count;
}

// W: bounds from 10 to 110 with a vertical gutter of 2 give 96. It is worked out on each call, so
// it follows changes of bounds and gutters at once.
static int32_t window_height(const private_list_data *list)
{
    return int32_t(list->bounds.bottom) - list->bounds.top - 2 * int32_t(list->vertical_gutter);
}

// P: a top row at 42 with 5 pixels scrolled off gives 47. With no valid top row, as in an empty
// list, only the pixel offset is left.
static int32_t scroll_position(const private_list_data *list)
{
    if (!row_in_range(list, list->top_visible_row)) return list->pixel_offset_within_row;
    return list->rows[list->top_visible_row].height_in_list + list->pixel_offset_within_row;
}

// L: the last row's height counts even when that row is hidden, which is the one case where L
// exceeds the visible sum.
static int32_t strip_length(const private_list_data *list)
{
    if (list->actual_row_count <= 0) return 0;
    const row_data &last = list->rows[list->actual_row_count - 1];
    return last.height_in_list + last.height;
}

// S: the scroll bar is scaled by this sum, while the limits of scrolling come from strip_length.
static int32_t visible_sum(const private_list_data *list)
{
    int32_t sum = 0;
    for (int16_t i = 0; i < list->actual_row_count; ++i) {
        if (list->rows[i].flags & _row_visible_flag) sum += list->rows[i].height;
    }
    return sum;
}

// A hidden row gets the position of whatever follows it and takes no room: heights 14, 14
// (hidden), 14 give positions 0, 14, 14.
static void recompute_positions(private_list_data *list)
{
    int32_t position = 0;
    for (int16_t i = 0; i < list->actual_row_count; ++i) {
        list->rows[i].height_in_list = position;
        if (list->rows[i].flags & _row_visible_flag) position += list->rows[i].height;
    }
}

static void update_scroll_need(private_list_data *list)
{
    if (list->actual_row_count <= 0) return; // an empty list keeps its scroll state until rows come back
    if (window_height(list) < strip_length(list)) {
        list->flags |= _list_has_vertical_scroll_flag;
    } else {
        list->flags &= word(~_list_has_vertical_scroll_flag);
        // Once everything fits, the window goes back to the start of the strip, so no old offset
        // can shift the drawing.
        list->top_visible_row = 0;
        list->pixel_offset_within_row = 0;
    }
}

// The order matters: update_scroll_need measures the strip from the last row's position, which
// recompute_positions has just renewed.
static void rows_changed(private_list_data *list)
{
    recompute_positions(list);
    update_scroll_need(list);
}

// Turns a wanted strip position into a top row and an offset within it. Ten rows of 14 in a window
// of 96 allow at most 140 - 96 = 44, so a request for 60 becomes 44; row 3 covers 42 to 56, giving
// top row 3 and offset 2. With no row to seat on, the old state stays.
static void reseat_window(private_list_data *list, int32_t position)
{
    int32_t last_position = strip_length(list) - window_height(list);
    // The maximum is taken last, so a strip shorter than the window, with its negative limit,
    // gives 0.
    position = std::max(0, std::min(position, last_position));
    for (int16_t i = 0; i < list->actual_row_count; ++i) {
        const row_data &row = list->rows[i];
        // The comparison is strict: a row ending exactly at the position is wholly out of view and
        // is passed over, as are hidden rows and rows of no height.
        if ((row.flags & _row_visible_flag) && row.height_in_list + row.height > position) {
            list->top_visible_row = i;
            list->pixel_offset_within_row = int16_t(position - row.height_in_list);
            return;
        }
    }
}

// Positive moves the window down the strip. A list that fits ignores the request; otherwise
// reseat_window clamps it.
static void scroll_by(private_list_data *list, int32_t delta)
{
    if (window_height(list) < strip_length(list)) reseat_window(list, scroll_position(list) + delta);
}

// Hands out W, P, L and S in that order; a bad list gives zeros.
private_list_geometry get_private_list_geometry(private_list_data *list)
{
    if (!check_list(list)) return {};
    return {window_height(list), scroll_position(list), strip_length(list), visible_sum(list)};
}

// Returns an empty list that the caller must release with dispose_private_list, or null when
// either allocation fails. The bounds are copied, and the focusable flag is added whatever flags
// are passed.
private_list_data *new_private_list(const rectangle2d *bounds, word flags)
{
    auto *list = static_cast<private_list_data *>(calloc(1, sizeof(private_list_data)));
    if (!list) return nullptr;
    list->rows = static_cast<row_data *>(calloc(DEFAULT_ALLOCATED_ROW_COUNT, sizeof(row_data)));
    if (!list->rows) {
        free(list);
        return nullptr;
    }
    list->cookie = LIST_COOKIE;
    list->bounds = *bounds;
    list->font_id = get_interface_font_index(0);
    list->flags = word(flags | _list_can_be_focused_flag);
    list->autoscroll_mode = _autoscroll_mode_never;
    list->allocated_row_count = DEFAULT_ALLOCATED_ROW_COUNT;
    // The largest count an int16_t can hold, so row numbers always fit their type.
    list->maximum_row_count = 0x7FFF;
    list->last_row_clicked = int16_t(NONE);
    list->item_last_clicked = int16_t(NONE);
    list->double_click_item = int16_t(NONE);
    list->horizontal_gutter = 1;
    list->vertical_gutter = 2;
    list->arrow_scroll_rate = 4;
    list->page_up_down_rate = 4;
    int16_t line_height = list->font_id == NONE ? int16_t(0) : get_font_line_height(int16_t(list->font_id));
    // The spare slots get a height too: get_list_line_height reads slot 0 even when the list is
    // empty.
    for (int16_t i = 0; i < DEFAULT_ALLOCATED_ROW_COUNT; ++i) list->rows[i].height = line_height;
    return list;
}

// The list owns the copy behind each row, so those go first, then the array that points to them,
// then the list itself. The pointer must not be used afterwards.
void dispose_private_list(private_list_data *list)
{
    if (!check_list(list)) return;
    for (int16_t i = 0; i < list->actual_row_count; ++i) free(list->rows[i].data);
    free(list->rows);
    list->cookie = 0;
    free(list);
}

// Only the rectangle is stored. The scroll flag and the top row keep their values until the rows
// next change or the list is scrolled.
void set_private_list_bounds(private_list_data *list, const rectangle2d *bounds)
{
    if (check_list(list)) list->bounds = *bounds;
}

rectangle2d *get_bounds_from_private_list(rectangle2d *bounds, private_list_data *list)
{
    if (check_list(list)) *bounds = list->bounds;
    return bounds;
}

// The result is in strip coordinates, not on the screen: top is P and bottom is P + W. The width
// is that of the full bounds, gutters and scroll bar included. A bad list leaves the rectangle as
// it was.
rectangle2d *get_visible_bounds_private_list(rectangle2d *bounds, private_list_data *list)
{
    if (!check_list(list)) return bounds;
    int32_t position = scroll_position(list);
    bounds->top = int16_t(position);
    bounds->left = 0;
    bounds->bottom = int16_t(position + window_height(list));
    bounds->right = int16_t(list->bounds.right - list->bounds.left);
    return bounds;
}

// Both rectangles use strip coordinates, so they can be compared directly. For a row out of range
// visible_bounds is still filled, but row_bounds is left untouched.
void get_row_bounds_private_list(int16_t row, rectangle2d *row_bounds, rectangle2d *visible_bounds,
    private_list_data *list)
{
    if (!check_list(list)) return;
    get_visible_bounds_private_list(visible_bounds, list);
    if (!row_in_range(list, row)) return;
    row_bounds->top = int16_t(list->rows[row].height_in_list);
    row_bounds->bottom = int16_t(list->rows[row].height_in_list + list->rows[row].height);
    row_bounds->left = 0;
    row_bounds->right = visible_bounds->right;
}

void set_list_draw_proc(private_list_data *list, draw_list_proc proc)
{
    if (check_list(list)) list->draw_proc = proc;
}

// Rows already present are not reordered. Since insertion assumes a sorted array, call sort_list
// after setting this on a filled list.
void set_list_sort_proc(private_list_data *list, sort_list_proc proc)
{
    if (check_list(list)) list->sort_proc = proc;
}

// Without a match procedure find_data_in_private_list finds nothing.
void set_list_match_proc(private_list_data *list, match_list_proc proc)
{
    if (check_list(list)) list->match_proc = proc;
}

// ---------- rows

static void delete_one_row(private_list_data *list, int16_t row_index)
{
    vesk_assert(row_index < list->actual_row_count);
    vesk_assert(row_index >= 0);
    // The assertions report a bad index; this test is what keeps it away from the array.
    if (!row_in_range(list, row_index)) return;
    row_data *row = &list->rows[row_index];
    vassert(row->data, "Index: %d Actual count: %d", row_index, list->actual_row_count);
    free(row->data);
    // Closes the gap: deleting row 1 of 5 moves the 3 rows behind it down by one. Flags move with
    // their rows, so a selection stays on the same data.
    memmove(row, row + 1, sizeof(row_data) * size_t(list->actual_row_count - row_index - 1));
    // After the move the last slot still holds a second copy of its neighbour's pointer. Clearing
    // it leaves each data block with one owner. The slot's height is kept for later use as a
    // spare.
    row_data *freed = &list->rows[list->actual_row_count - 1];
    freed->data = nullptr;
    freed->length = 0;
    freed->flags = 0;
    --list->actual_row_count;
    rows_changed(list);
    // A shorter strip lowers the limit on P. With ten rows of 14 scrolled to 44 in a window of 96,
    // deleting the last row gives a limit of 126 - 96 = 30, and the window is pulled back to it.
    if (window_height(list) < strip_length(list)) reseat_window(list, scroll_position(list));
}

// Stores a copy of the data, so the caller keeps its own buffer. Returns the index where the row
// landed, or NONE on a bad argument or a failed allocation. In a sorted list the row dropped at
// the maximum is the one that sorts first, because row 0 goes.
int16_t add_data_to_private_list(const void *data, int16_t length, private_list_data *list, int16_t row_height,
    boolean enabled)
{
    if (!check_list(list)) return int16_t(NONE);
    vesk_assert(list->rows);
    // A maximum of zero or less refuses all additions; without this test the loop below would
    // empty the list first.
    if (!list->rows || list->maximum_row_count <= 0 || length < 0) return int16_t(NONE);

    // 1. The row's own copy.
    void *copy = malloc(size_t(std::max<int16_t>(length, 1)));
    if (!copy) return int16_t(NONE);
    // A row of length 0 still owns a one-byte block, so its pointer is never null and passes the
    // check in delete_one_row.
    if (length > 0) memcpy(copy, data, size_t(length));

    // 2. At the maximum the oldest row goes; the loop stops at an empty list.
    while (list->actual_row_count > 0 && list->actual_row_count >= list->maximum_row_count) delete_one_row(list, 0);

    // 3. Growth by doubling, up to the maximum.
    if (list->actual_row_count >= list->allocated_row_count) {
        int16_t line_height = list->rows[0].height;
        // 32 slots become 64, but with a maximum of 50 they become 50. The doubling is done in 32
        // bits so that it cannot overflow int16_t.
        int32_t new_count = std::min<int32_t>(2 * int32_t(list->allocated_row_count), list->maximum_row_count);
        auto *rows = new_count > list->allocated_row_count
            ? static_cast<row_data *>(realloc(list->rows, sizeof(row_data) * size_t(new_count)))
            : nullptr;
        if (!rows) {
            // A failed realloc leaves the old array valid and list->rows still points to it, so
            // only the new copy has to be released.
            free(copy);
            return int16_t(NONE);
        }
        for (int32_t i = list->allocated_row_count; i < new_count; ++i) rows[i] = {nullptr, line_height, 0, 0, 0};
        // realloc may have moved the array: pointers to rows taken before this do not survive an
        // addition.
        list->rows = rows;
        list->allocated_row_count = int16_t(new_count);
    }

    // 4. Before the first row the new one sorts strictly before: equal rows keep insertion order.
    int16_t index = list->actual_row_count;
    // Without a sort procedure the index stays at the end and nothing has to move. With one,
    // adding 5 to 2, 5, 5, 9 stops at the 9 and gives index 3.
    if (list->sort_proc) {
        for (int16_t i = 0; i < list->actual_row_count; ++i) {
            if (list->sort_proc(copy, length, list->rows[i].data, list->rows[i].length) < 0) {
                index = i;
                break;
            }
        }
        // Opens a slot by moving the tail up one place. The growth step has made sure that one
        // free slot exists.
        memmove(&list->rows[index + 1], &list->rows[index], sizeof(row_data) * size_t(list->actual_row_count - index));
    }

    // 5.
    list->rows[index] = {copy, row_height, 0, length, int16_t(_row_visible_flag | (enabled ? _row_enabled_flag : 0))};
    ++list->actual_row_count;
    // Must come before the autoscroll test, which reads the new positions and window state.
    rows_changed(list);

    // 6. Only-at-bottom follows when the row before the new last one was in view: the view was at the end.
    bool scroll = false;
    switch (list->autoscroll_mode) {
    case _autoscroll_mode_always: scroll = true; break;
    case _autoscroll_mode_only_at_bottom:
        // The window has not moved yet, so this asks whether the row now second to last ends at or
        // above the window's lower edge.
        scroll = list->actual_row_count >= 2
            && row_in_visible_bounds_private_list(int16_t(list->actual_row_count - 2), list);
        break;
    default: break;
    }
    if (scroll) {
        int16_t target = int16_t(list->actual_row_count - 1);
        // Sorting may have put the row anywhere, so it is looked up by its bytes. Among identical
        // rows the first is taken, which may be an earlier one.
        if (list->sort_proc) {
            for (int16_t i = 0; i < list->actual_row_count; ++i) {
                const row_data &row = list->rows[i];
                if (row.length == length && (length == 0 || memcmp(row.data, copy, size_t(length)) == 0)) {
                    target = i;
                    break;
                }
            }
        }
        make_row_visible_private_list(target, list, false);
    }

    // 7.
    return index;
}

// The same index is deleted each time, because the following rows move down into it: a count of 3
// from row 2 removes the former rows 2, 3 and 4. Running past the end stops the loop; a count of
// zero or less does nothing.
void delete_row_private_list(int16_t count, int16_t first_row, private_list_data *list)
{
    if (!check_list(list)) return;
    for (int16_t i = 0; i < count; ++i) {
        if (!row_in_range(list, first_row)) {
            delete_one_row(list, first_row); // logs the range assertion
            return;
        }
        delete_one_row(list, first_row);
    }
}

// On entry *length is the buffer's capacity, on return the size of the row. A row that does not
// fit is not cut: the buffer is zeroed and the length is 0, just as for a row out of range. With
// no capacity nothing is written.
void get_data_from_private_list_row(private_list_data *list, int16_t row, void *buffer, int16_t *length)
{
    if (!check_list(list) || !buffer || !length || *length <= 0) return;
    if (row_in_range(list, row) && list->rows[row].data && list->rows[row].length <= *length) {
        memcpy(buffer, list->rows[row].data, size_t(list->rows[row].length));
        *length = list->rows[row].length;
    } else {
        memset(buffer, 0, size_t(*length));
        *length = 0;
    }
}

// Overwrites the stored bytes in place; a row's size is fixed when it is added. The stored length
// governs the copy, so data must hold at least that many bytes. The row is not moved to a new
// sorted place.
void set_data_in_private_list_row(private_list_data *list, int16_t row, const void *data, int16_t length)
{
    if (!check_list(list) || !row_in_range(list, row)) return;
    row_data *row_data = &list->rows[row];
    vesk_assert(length == row_data->length);
    if (row_data->data && row_data->length > 0) memcpy(row_data->data, data, size_t(row_data->length));
}

// Returns what the match procedure gave for the first enabled row it accepts. Hidden rows are
// searched as well, and *row is left alone when nothing matches.
boolean find_data_in_private_list(const char *text, int16_t *row, private_list_data *list)
{
    if (!check_list(list) || !list->match_proc) return false;
    for (int16_t i = 0; i < list->actual_row_count; ++i) {
        if (!(list->rows[i].flags & _row_enabled_flag)) continue;
        if (boolean matched = list->match_proc(list->rows[i].data, list->rows[i].length, text)) {
            *row = i;
            return matched;
        }
    }
    return false;
}

int16_t get_row_count_private_list(private_list_data *list)
{
    if (!check_list(list)) return 0;
    return list->actual_row_count;
}

// Changes this flag alone: a selected row that is disabled stays selected.
void set_list_row_enabled(private_list_data *list, int16_t row, boolean enabled)
{
    if (!check_list(list) || !row_in_range(list, row)) return;
    if (enabled) {
        list->rows[row].flags |= _row_enabled_flag;
    } else {
        list->rows[row].flags &= int16_t(~_row_enabled_flag);
    }
}

boolean get_row_enabled_private_list(private_list_data *list, int16_t row)
{
    if (!check_list(list) || !row_in_range(list, row)) return false;
    return (list->rows[row].flags & _row_enabled_flag);
}

boolean get_row_visible_private_list(private_list_data *list, int16_t row)
{
    if (!check_list(list) || !row_in_range(list, row)) return false;
    return (list->rows[row].flags & _row_visible_flag);
}

// Hiding a row keeps its data, its index and its other flags; only its room in the strip goes.
void set_list_row_visible(private_list_data *list, int16_t row, boolean visible)
{
    if (!check_list(list) || !row_in_range(list, row)) return;
    // Taken before the change, because hiding rows above the window shifts the position of the top
    // row and so the value of P.
    int32_t position = scroll_position(list);
    if (visible) {
        list->rows[row].flags |= _row_visible_flag;
    } else {
        list->rows[row].flags &= int16_t(~_row_visible_flag);
    }
    rows_changed(list);
    // Returns to the same pixel position in the new strip. If the top row was the one hidden, the
    // next visible row there becomes the top. When the rows now fit, rows_changed has already gone
    // back to the start.
    if (window_height(list) < strip_length(list)) reseat_window(list, position);
}

// ---------- selection and scrolling

boolean get_select_private_list(boolean next, int16_t *start_row, private_list_data *list)
{
    if (!check_list(list) || !start_row) return false;
    // A negative start counts as row 0.
    int16_t row = std::max<int16_t>(*start_row, 0);
    // Without next this only tests the one row. With it, the search includes the start row itself,
    // so a caller walking on must advance the row first or it finds the same one again.
    if (!next) {
        *start_row = row;
        return row_in_range(list, row) && (list->rows[row].flags & _row_selected_flag);
    }
    for (; row < list->actual_row_count; ++row) {
        if (list->rows[row].flags & _row_selected_flag) {
            *start_row = row;
            return true;
        }
    }
    *start_row = list->actual_row_count;
    // The row count in *start_row marks the end of the search.
    return false;
}

// True means that the row is now selected; deselecting and refusals both give false. Selecting
// clears the other rows first, which keeps at most one row selected.
boolean set_select_private_list(boolean selected, int16_t row, private_list_data *list)
{
    if (!check_list(list)) return false;
    if (!vesk_assert_true(row >= 0 && row < list->actual_row_count)) return false;
    if (!selected) {
        list->rows[row].flags &= int16_t(~_row_selected_flag);
        return false;
    }
    // A disabled row can be selected only when the list's flag allows clicks on it.
    bool may_select = (list->rows[row].flags & _row_enabled_flag)
        || (list->flags & _list_disabled_row_allow_click_flag);
    if (may_select) {
        for (int16_t i = 0; i < list->actual_row_count; ++i) list->rows[i].flags &= int16_t(~_row_selected_flag);
        list->rows[row].flags |= _row_selected_flag;
        return true;
    }
    // An attempt on a row that may not be selected clears the present selection, unless the list
    // must keep one.
    if (!(list->flags & _list_cant_lose_selection_flag)) unselect_all_private_list(list);
    return false;
}

void unselect_all_private_list(private_list_data *list)
{
    if (!check_list(list)) return;
    for (int16_t i = 0; i < list->actual_row_count; ++i) list->rows[i].flags &= int16_t(~_row_selected_flag);
}

// Advances the caller's row number even at the end, where the result is false and the number
// equals or exceeds the count. The selection is not involved.
boolean next_row_private_list(int16_t *row, private_list_data *list)
{
    if (!check_list(list)) return false;
    ++*row;
    return *row < list->actual_row_count;
}

// Only the lower edge is tested: with P = 44 and W = 96 a row ending at 140 or before qualifies,
// including rows that have scrolled off above. Autoscrolling relies on this test.
boolean row_in_visible_bounds_private_list(int16_t row, private_list_data *list)
{
    if (!check_list(list) || !row_in_range(list, row)) return false;
    const row_data &r = list->rows[row];
    return r.height_in_list + r.height <= scroll_position(list) + window_height(list);
}

// Scrolls by the least amount that brings the row in, or half a window more with centre. In a
// window of 96 at position 0, a row from 112 to 126 needs 30, or 78 when centred; the limit on P
// may then shorten the move. A row already in view moves nothing.
void make_row_visible_private_list(int16_t row, private_list_data *list, boolean centre)
{
    if (!check_list(list) || !row_in_range(list, row)) return;
    int32_t position = scroll_position(list);
    int32_t window = window_height(list);
    int32_t top = list->rows[row].height_in_list;
    int32_t bottom = top + list->rows[row].height;
    int32_t delta = 0;
    // The upper edge is tested first, so a row that starts above the window is aligned by its top,
    // even if it is taller than the window.
    if (top < position) {
        delta = top - position - (centre ? window / 2 : 0);
    } else if (bottom > position + window) {
        delta = bottom - (position + window) + (centre ? window / 2 : 0);
    }
    if (delta != 0) reseat_window(list, position + delta);
}

void set_autoscroll_mode_private_list(int16_t mode, private_list_data *list)
{
    if (check_list(list)) list->autoscroll_mode = mode;
}

// The full width of the bounds, without taking off gutters or scroll bar.
int16_t get_list_line_width(private_list_data *list)
{
    if (!check_list(list)) return 0;
    return int16_t(list->bounds.right - list->bounds.left);
}

// Slot 0 exists even in an empty list, so there is an answer before the first row arrives.
int16_t get_list_line_height(private_list_data *list)
{
    if (!check_list(list)) return 0;
    return list->rows[0].height;
}

void set_list_line_height(private_list_data *list, int16_t height)
{
    if (!check_list(list)) return;
    // Covers the spare slots as well, so that an empty list reports the new height. Rows added
    // later still take the height passed with them.
    for (int16_t i = 0; i < list->allocated_row_count; ++i) list->rows[i].height = height;
    rows_changed(list);
}

void set_private_list_flag(private_list_data *list, word flag, boolean on)
{
    if (!check_list(list)) return;
    list->flags = on ? word(list->flags | flag) : word(list->flags & ~flag);
}

word get_private_list_flag(private_list_data *list, word flag)
{
    if (!check_list(list)) return 0;
    return word(list->flags & flag);
}

boolean get_list_focusable(private_list_data *list)
{
    return get_private_list_flag(list, _list_can_be_focused_flag);
}

// A lower maximum removes nothing now; the next addition deletes rows from the front until there
// is room.
void set_list_maximum_row_count(private_list_data *list, int16_t maximum)
{
    if (check_list(list)) list->maximum_row_count = maximum;
}

// NONE keeps the gutter as it is. The vertical gutter counts twice in the window height, above and
// below.
void set_list_gutters(private_list_data *list, int16_t horizontal, int16_t vertical)
{
    if (!check_list(list)) return;
    if (horizontal != NONE) list->horizontal_gutter = horizontal;
    if (vertical != NONE) list->vertical_gutter = vertical;
}

void set_list_arrow_scroll_rate(private_list_data *list, int16_t rate)
{
    if (check_list(list)) list->arrow_scroll_rate = rate;
}

int32_t get_private_list_font_id(private_list_data *list)
{
    if (!check_list(list)) return NONE;
    return list->font_id;
}

int16_t get_list_double_click_item(private_list_data *list)
{
    if (!check_list(list)) return int16_t(NONE);
    return list->double_click_item;
}

void set_list_double_click_item(private_list_data *list, int16_t item_id)
{
    if (check_list(list)) list->double_click_item = item_id;
}

// The sort hands over whole row records; the list's own procedure sees only their data and
// lengths. With no list or procedure in place all rows compare as equal.
static int compare_sorted_rows(const void *a, const void *b)
{
    private_list_data *list = private_lists_globals.current_list_being_sorted;
    vesk_assert(list);
    vesk_assert(list && list->cookie == LIST_COOKIE);
    vesk_assert(list && list->sort_proc);
    if (!list || !list->sort_proc) return 0;
    const auto *row_a = static_cast<const row_data *>(a);
    const auto *row_b = static_cast<const row_data *>(b);
    return list->sort_proc(row_a->data, row_a->length, row_b->data, row_b->length);
}

void sort_list(private_list_data *list)
{
    if (!check_list(list)) return;
    vesk_assert(list->rows);
    if (!list->rows || !list->sort_proc) return;
    private_lists_globals.current_list_being_sorted = list;
    // Whole records are exchanged, so flags, heights and data pointers travel together and a
    // selected row stays selected at its new index.
    qsort_private(list->rows, size_t(list->actual_row_count), sizeof(row_data), compare_sorted_rows);
    private_lists_globals.current_list_being_sorted = nullptr;
    // The records carried their old positions along, which no longer fit the new order. The top
    // row's index is kept, so the window may show other rows.
    recompute_positions(list);
}

void move_private_list_by_delta(private_list_data *list, int32_t delta)
{
    if (check_list(list)) scroll_by(list, delta);
}

// Arrows move by a number of pixels, pages by a fraction of the window: 96 / 4 = 24 at the default
// rate. A page rate of 0 disables paging instead of dividing by it. Codes other than the four
// handled leave the position where it is.
void move_private_list(private_list_data *list, int16_t click_code)
{
    if (!check_list(list)) return;
    int32_t window = window_height(list);
    int32_t page = list->page_up_down_rate ? window / list->page_up_down_rate : 0;
    int32_t delta = 0;
    switch (click_code) {
    case _in_up_arrow: delta = -list->arrow_scroll_rate; break;
    case _in_down_arrow: delta = list->arrow_scroll_rate; break;
    case _in_page_up: delta = -page; break;
    case _in_page_down: delta = page; break;
    default: break;
    }
    scroll_by(list, delta);
}

// ---------- the scroll bar

static bool has_proportional_thumb(int16_t collection_index)
{
    if (collection_index == NONE) return false;
    // The art decides the style: more than 6 frames in the sequence means that the pieces of a
    // proportional thumb are used.
    return count_sequence_bitmaps(collection_index, _dialog_elements_sequence_scrollbar_elements,
               _count_sequence_frames)
        > 6;
}

// Shared by drawing and clicking, so what is pressed matches what is seen. The bar runs along the
// right edge over the full height of the bounds, with the arrows inside its ends.
void get_scroll_bar_geometry(private_list_data *list, scroll_bar_geometry *geometry)
{
    *geometry = {};
    if (!check_list(list)) return;
    rectangle2d bar = list->bounds;
    bar.left = int16_t(bar.right - SCROLL_BAR_WIDTH);
    geometry->bar = bar;
    geometry->up_arrow = {bar.top, bar.left, int16_t(bar.top + ARROW_HEIGHT), bar.right};
    geometry->down_arrow = {int16_t(bar.bottom - ARROW_HEIGHT), bar.left, bar.bottom, bar.right};
    geometry->proportional = has_proportional_thumb(dialog_elements_collection_index());

    int32_t window = window_height(list);
    int32_t sum = visible_sum(list);
    // With all rows in view there is no thumb; has_thumb stays false and callers must test it
    // before they use the thumb's rectangle.
    if (window >= sum) return;
    vesk_assert(list->top_visible_row >= 0 && list->top_visible_row < list->actual_row_count);
    int32_t position = scroll_position(list);
    // No track goes negative: a bar too short for its thumb keeps the thumb against the up arrow.
    int32_t track = std::max(0, int32_t(bar.bottom) - bar.top - (geometry->proportional ? 28 : 42));
    int32_t height, offset;
    // For a bar 100 high, W = 96, S = 140 and P = 44, the track is 72. The thumb is 72 * 96 / 140
    // = 49 high, unless the minimum is larger, and sits 72 * 44 / 140 = 22 down. The products are
    // formed in 64 bits so that long lists cannot overflow them.
    if (geometry->proportional) {
        height = std::max<int32_t>(int32_t(int64_t(track) * window / sum), MINIMUM_THUMB_HEIGHT);
        offset = int32_t(int64_t(track) * position / sum);
        // A thumb raised to the minimum height could run past the end of the track, so it is
        // pushed back up.
        if (offset + height > track) offset = track - height;
    } else {
        height = THUMB_HEIGHT;
        // A fixed thumb divides by the scrollable distance instead: at P = S - W the offset equals
        // the whole track, 58 for a bar of 100.
        offset = int32_t(int64_t(track) * position / (sum - window));
    }
    offset = std::max(0, offset);
    geometry->has_thumb = true;
    geometry->thumb = {int16_t(bar.top + ARROW_HEIGHT + offset), bar.left,
        int16_t(bar.top + ARROW_HEIGHT + offset + height), bar.right};
}

// A missing bitmap counts as height 0, which the filler loop must be kept from using as its step.
static int16_t bitmap_height(int16_t collection_index, int16_t frame)
{
    bitmap_data *bitmap = get_sequence_bitmap(collection_index, _dialog_elements_sequence_scrollbar_elements,
        _scrollbar_view_enabled, frame);
    return bitmap ? bitmap->height : int16_t(0);
}

static void draw_scroll_bar(bitmap_data *destination, private_list_data *list, bool enabled_look)
{
    int16_t collection_index = dialog_elements_collection_index();
    if (collection_index == NONE) return;
    scroll_bar_geometry geometry;
    get_scroll_bar_geometry(list, &geometry);
    // The pressed look follows item_last_clicked, so an element looks pressed until
    // mouse_up_in_list clears it.
    auto view_for = [&](int16_t element) -> int16_t {
        if (!enabled_look) return _scrollbar_view_disabled;
        return list->item_last_clicked == element ? _scrollbar_view_enabled_and_clicked : _scrollbar_view_enabled;
    };
    auto draw_frame = [&](int16_t view, int16_t frame, rectangle2d rectangle, const rectangle2d *clip, uint16_t flags) {
        draw_bitmap_from_sequence(destination, collection_index, _dialog_elements_sequence_scrollbar_elements, view,
            frame, &rectangle, clip, nullptr, 0, 0, flags, 0);
    };

    if (list->flags & _list_scrollbars_have_background_flag) {
        tile_and_bevel_rectangle(destination, collection_index, _dialog_elements_sequence_scrollbar_background,
            enabled_look ? _scrollbar_view_enabled : _scrollbar_view_disabled, &geometry.bar, nullptr, nullptr, 0, 0,
            nullptr);
    }
    // Both arrows get the whole bar as their rectangle; the justification flag puts each at its
    // own end.
    draw_frame(view_for(_in_up_arrow), _scrollbar_up_arrow, geometry.bar, nullptr, _draw_bitmap_top_justified_flag);
    draw_frame(view_for(_in_down_arrow), _scrollbar_down_arrow, geometry.bar, nullptr,
        _draw_bitmap_bottom_justified_flag);
    if (!geometry.has_thumb) return;

    int16_t view = view_for(_in_thumb);
    const rectangle2d &thumb = geometry.thumb;
    if (!geometry.proportional) {
        draw_frame(view, _scrollbar_thumb, thumb, nullptr, _draw_bitmap_respect_registration_point_flag);
        return;
    }
    int16_t thumb_height = int16_t(thumb.bottom - thumb.top);
    int16_t filler = bitmap_height(collection_index, _scrollbar_thumb_filler);
    // At the minimum height the caps and the widget do without filler. The test on filler also
    // keeps the loop from running forever with a step of 0.
    if (thumb_height > MINIMUM_THUMB_HEIGHT && filler > 0) {
        // The clip stays one pixel inside the thumb at top and bottom, so the last tile, which may
        // reach beyond the thumb, is cut off.
        rectangle2d clip = {int16_t(thumb.top + 1), thumb.left, int16_t(thumb.bottom - 1), thumb.right};
        for (int32_t y = thumb.top; y < thumb.bottom; y += filler) {
            draw_frame(view, _scrollbar_thumb_filler, {int16_t(y), thumb.left, int16_t(y + filler), thumb.right}, &clip,
                _draw_bitmap_top_justified_flag);
        }
    }
    int16_t widget = bitmap_height(collection_index, _scrollbar_thumb_widget);
    // Centres the widget: a thumb of 49 and a widget of 9 leave 20 pixels above it.
    int16_t widget_top = int16_t(thumb.top + (thumb_height - widget) / 2);
    draw_frame(view, _scrollbar_thumb_widget, {widget_top, thumb.left, int16_t(widget_top + widget), thumb.right},
        nullptr, _draw_bitmap_top_justified_flag);
    // The caps are drawn after the filler so that they cover its ends.
    int16_t upper = bitmap_height(collection_index, _scrollbar_thumb_upper_cap);
    draw_frame(view, _scrollbar_thumb_upper_cap, {thumb.top, thumb.left, int16_t(thumb.top + upper), thumb.right},
        nullptr, _draw_bitmap_top_justified_flag);
    int16_t lower = bitmap_height(collection_index, _scrollbar_thumb_lower_cap);
    draw_frame(view, _scrollbar_thumb_lower_cap, {int16_t(thumb.bottom - lower), thumb.left, thumb.bottom, thumb.right},
        nullptr, _draw_bitmap_top_justified_flag);
}

// Rows that do not fill a draws-from-bottom window sit this far down, where they are both drawn and hit.
static int32_t bottom_drop(private_list_data *list)
{
    int32_t window = window_height(list);
    int32_t length = strip_length(list);
    // Two rows of 14 in a window of 96 are moved down by 68. A strip that fills the window is not
    // moved.
    return (list->flags & _list_draws_from_bottom_flag) && length < window ? window - length : 0;
}

static bool draws_scroll_bar(const private_list_data *list)
{
    return !(list->flags & _list_dont_draw_scrollbars_flag);
}

static rectangle2d offset_rectangle(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    return {int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

void draw_private_list(bitmap_data *destination, private_list_data *list, boolean enabled)
{
    if (!check_list(list)) return;
    // 1.
    if (list->flags & _list_has_shaded_background_flag) {
        rgb_color black = {};
        const byte *table = get_transparency_table(0);
        frame_rectangle_clipped(destination, &black, &list->bounds, nullptr, 0x8000, table);
        // The inner fill starts one pixel in, so the frame's pixels are not darkened a second
        // time.
        rectangle2d inner = {int16_t(list->bounds.top + 1), int16_t(list->bounds.left + 1),
            int16_t(list->bounds.bottom - 1), int16_t(list->bounds.right - 1)};
        fill_rectangle_clipped(destination, &black, &inner, nullptr, 0x5555, table);
    }
    // 2.
    if (draws_scroll_bar(list)) draw_scroll_bar(destination, list, (list->flags & _list_has_vertical_scroll_flag) != 0);
    // 3.
    if (!list->draw_proc) return;
    int32_t position = scroll_position(list);
    int32_t window = window_height(list);
    int32_t width = int32_t(list->bounds.right) - list->bounds.left;
    // The shift from strip to screen. With bounds.top at 10, a gutter of 2 and P = 44 it is -32,
    // so a row at 42 is drawn from 10 and its clip starts at 12, the window's upper edge. strip_y
    // must stay the exact reverse of this.
    int32_t dy = int32_t(list->bounds.top) + list->vertical_gutter - position + bottom_drop(list);
    int32_t left = int32_t(list->bounds.left) + list->horizontal_gutter;
    int32_t right = int32_t(list->bounds.left) + width - list->horizontal_gutter
        - (draws_scroll_bar(list) ? SCROLL_BAR_WIDTH : 0);
    for (int16_t i = 0; i < list->actual_row_count; ++i) {
        const row_data &row = list->rows[i];
        if (!(row.flags & _row_visible_flag)) continue;
        int32_t top = row.height_in_list;
        int32_t bottom = top + row.height;
        // Edges that only touch the window do not count as visible, so such rows are skipped.
        if (bottom <= position || top >= position + window) continue;
        rectangle2d row_bounds = offset_rectangle(top + dy, left, bottom + dy, right);
        rectangle2d clip = offset_rectangle(std::max(top, position) + dy, left,
            std::min(bottom, position + window) + dy, right);
        // A working copy: a disabled list makes its rows look disabled without changing their
        // stored state.
        int16_t flags = row.flags;
        if (!enabled) flags &= int16_t(~_row_enabled_flag);
        if (list->flags & _list_allows_variable_height_rows_flag) flags |= _row_variable_sized_flag;
        // The draw procedure gets the whole row for its layout and the clip for the part in view,
        // so a row cut by the window keeps its proportions.
        list->draw_proc(destination, &row_bounds, &clip, row.data, row.length, int16_t(list->font_id), flags);
    }
}

// ---------- clicks

// The first visible row whose strip rectangle holds the point already moved into the strip.
static int16_t row_at_strip_point(private_list_data *list, int32_t x, int32_t y, int32_t inner_width)
{
    // Left and top edges belong to a row, right and bottom ones do not, so neighbouring rows never
    // both claim a point.
    if (x < 0 || x >= inner_width) return int16_t(NONE);
    for (int16_t i = 0; i < list->actual_row_count; ++i) {
        const row_data &row = list->rows[i];
        if ((row.flags & _row_visible_flag) && y >= row.height_in_list && y < row.height_in_list + row.height) {
            return i;
        }
    }
    return int16_t(NONE);
}

static int32_t strip_x(private_list_data *list, point2d where)
{
    return int32_t(where.x) - (int32_t(list->bounds.left) + list->horizontal_gutter);
}

// Undoes the shift used for drawing: a click at 12 with bounds.top 10, gutter 2 and P = 44 lands
// at 44 in the strip.
static int32_t strip_y(private_list_data *list, point2d where)
{
    return int32_t(where.y) - (int32_t(list->bounds.top) + list->vertical_gutter) + scroll_position(list)
        - bottom_drop(list);
}

// Takes off the gutters alone; callers subtract the scroll bar's width themselves.
static int32_t inner_width(private_list_data *list)
{
    return int32_t(list->bounds.right) - list->bounds.left - 2 * int32_t(list->horizontal_gutter);
}

// Looks up a row without changing selection or press state. The optional distances are from the
// point to the row's four edges: 5 pixels below the top of a 14-pixel row gives 5 for top and 9
// for bottom.
int16_t get_row_at_point_private_list(private_list_data *list, point2d where, rectangle2d *distances)
{
    if (!check_list(list) || list->actual_row_count <= 0) return int16_t(NONE);
    // The strip at the right edge gives no row here, whether or not the list draws its scroll bar.
    if (where.x >= list->bounds.right - SCROLL_BAR_WIDTH && where.x < list->bounds.right) return int16_t(NONE);
    int32_t x = strip_x(list, where);
    int32_t y = strip_y(list, where);
    int32_t width = inner_width(list) - SCROLL_BAR_WIDTH;
    int16_t row = row_at_strip_point(list, x, y, width);
    if (row != NONE && distances) {
        int32_t top = list->rows[row].height_in_list;
        *distances = offset_rectangle(y - top, x, top + list->rows[row].height - y, width - x);
    }
    return row;
}

static bool point_in_rectangle(point2d point, const rectangle2d &rectangle)
{
    return point.x >= rectangle.left && point.x < rectangle.right && point.y >= rectangle.top
        && point.y < rectangle.bottom;
}

// Step 1 of a click: true when the press is now on a scroll bar element.
static bool click_scroll_bar(private_list_data *list, point2d where)
{
    if (!draws_scroll_bar(list) || !(list->flags & _list_has_vertical_scroll_flag) || list->actual_row_count <= 0) {
        return false;
    }
    scroll_bar_geometry geometry;
    get_scroll_bar_geometry(list, &geometry);
    const rectangle2d &bar = geometry.bar;
    // While the thumb is held the pointer is followed even outside the bar, so this comes before
    // the test against the bar's rectangle.
    if (list->item_last_clicked == _in_thumb) {
        int32_t window = window_height(list);
        int32_t sum = visible_sum(list);
        if (!vesk_assert_true(sum > window)) return true;
        // A track of no length moves nothing.
        int32_t position;
        if (geometry.proportional) {
            int32_t low = bar.top + 14, high = bar.bottom - 14;
            if (high <= low) return true;
            // offset_within_thumb is the thumb's top minus the point first pressed. Adding it
            // gives where the top should now be, so the thumb does not jump to the pointer.
            int32_t y = std::clamp(int32_t(where.y) + list->offset_within_thumb, low, high);
            // Reverses the proportional offset: a top 22 pixels down a track of 72 with S = 140
            // gives 42. The cap at S - W is needed because the thumb's own height takes up the end
            // of the track.
            position = std::min<int32_t>(int32_t(int64_t(sum) * (y - low) / (high - low)), sum - window);
        } else {
            int32_t low = bar.top + 21, high = bar.bottom - 21;
            if (high <= low) return true;
            int32_t y = std::clamp(int32_t(where.y), low, high);
            // The whole track maps onto 0 to S - W: for a bar from 0 to 100 the limits are 21 and
            // 79, and a pointer at 50 gives 44 * 29 / 58 = 22.
            position = int32_t(int64_t(sum - window) * (y - low) / (high - low));
        }
        reseat_window(list, position);
        return true;
    }
    if (point_in_rectangle(where, bar)) {
        int16_t element = int16_t(NONE);
        // The tests run from top to bottom, and each relies on the earlier ones having failed.
        if (where.y < geometry.up_arrow.bottom) {
            element = _in_up_arrow;
        } else if (!geometry.has_thumb) {
            // Between the arrows with no thumb there is nothing to press.
            if (where.y >= geometry.down_arrow.top) element = _in_down_arrow;
        } else if (where.y < geometry.thumb.top) {
            element = _in_page_up;
        } else if (where.y < geometry.thumb.bottom) {
            element = _in_thumb;
        } else if (where.y < geometry.down_arrow.top) {
            element = _in_page_down;
        } else {
            element = _in_down_arrow;
        }
        // A held press acts only on the element where it began; sliding onto another does nothing.
        // This also ends paging when the thumb arrives under the pointer, because the element
        // there is no longer the page area.
        if (element != NONE && (list->item_last_clicked == NONE || list->item_last_clicked == element)) {
            list->item_last_clicked = element;
            if (element == _in_thumb) {
                // Pressing the thumb moves nothing yet; the following calls drag it by this
                // distance.
                list->offset_within_thumb = int16_t(geometry.thumb.top - where.y);
                return true;
            }
            // Runs on each call, so holding the button on an arrow or page area keeps scrolling.
            move_private_list(list, element);
        }
    }
    // Stays true while a bar element is held, even after the pointer leaves the bar, so that the
    // same press cannot select a row. The range test needs the element codes from up arrow to page
    // down to be contiguous.
    return list->item_last_clicked >= _in_up_arrow && list->item_last_clicked <= _in_page_down;
}

// Returns true only for a double click that selects the same row as the click before it; single
// clicks and scrolling give false and show their effect in the list's state.
boolean click_private_list(private_list_data *list, point2d where, word modifiers, boolean double_clicked)
{
    if (!check_list(list)) return false;
    // 1.
    if (click_scroll_bar(list, where)) return false;
    // 2.
    if (list->flags & _list_cannot_accept_row_clicks_flag) return false;
    // 3.
    int32_t width = inner_width(list) - (draws_scroll_bar(list) ? SCROLL_BAR_WIDTH : 0);
    int16_t row = row_at_strip_point(list, strip_x(list, where), strip_y(list, where), width);
    // A value here means that the press was already handled by an earlier call, so the selection
    // must not change again.
    if (list->item_last_clicked != NONE) {
        // The button was held and moved: only the record of the last click changes.
    } else if (row != NONE) {
        list->flags &= word(~_list_selection_locked_flag);
        bool selected = (list->rows[row].flags & _row_selected_flag) != 0;
        // One flag deselects on any click in the selected row. The other leaves double clicks out,
        // so that they can still go on to select the row and report it.
        if (selected
            && ((list->flags & _list_click_in_selected_row_deselects_flag)
                || (!double_clicked && (list->flags & _list_click_in_selected_row_deselects_not_double_flag)))) {
            set_select_private_list(false, row, list);
            list->item_last_clicked = _row_deselected;
        } else {
            boolean succeeded = set_select_private_list(true, row, list);
            if (succeeded && (modifiers & (_list_modifier_option_flag | _list_modifier_control_flag))) {
                // The lock lasts until the next fresh press, which clears it before anything else.
                list->flags |= _list_selection_locked_flag;
            }
            // Recorded even if the row refused the selection, so holding the button does not try
            // again.
            list->item_last_clicked = _row_selected;
            if (succeeded && double_clicked && row == list->last_row_clicked) {
                // The early return skips step 4: last_row_clicked already equals this row, and the
                // tick record is reset instead of renewed.
                list->ticks_at_last_click = 0;
                return true;
            }
        }
    } else {
        list->flags &= word(~_list_selection_locked_flag);
        // A press on no row leaves item_last_clicked at NONE, so moving onto a row with the button
        // still down is treated as a new press there.
        if (!(list->flags & _list_cant_lose_selection_flag)) unselect_all_private_list(list);
    }
    // 4.
    list->last_row_clicked = row;
    list->ticks_at_last_click = int32_t(machine_tick_count());
    return false;
}

// Call this when the button is released: until then later clicks are taken as a continuation of
// the old press and the pressed scroll bar element keeps its look.
void mouse_up_in_list(private_list_data *list)
{
    if (check_list(list)) list->item_last_clicked = int16_t(NONE);
}

} // namespace vesk
