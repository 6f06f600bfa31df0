// tag_list_control.cpp: the tag list item: rows naming local tags of one group over the list item, sorted by name
// or by date, type-to-select by file name.

#include "dialogs/tag_list_control.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/dialog_definitions.h"
#include "dialogs/list_control.h"
#include "dialogs/string_list_control.h"
#include "foundation/errors.h"
#include "foundation/tag_files.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"

namespace vesk {

// Implements a list item whose rows are small records of a tag index and a time, layered on the
// general list control. The control procedure installs the draw, sort and match callbacks once
// creation completes, and hands other verbs to the list. File names are not stored in the rows:
// the callbacks look them up from the tag index whenever they need one. Appending goes through the
// list's own add call, and reading the selection turns a row back into a tag index.
static constexpr int16_t TAG_LIST_DATA_SIZE = int16_t(sizeof(tag_list_data));

// A null name becomes an empty string, so drawing, comparing and matching need no null check of
// their own.
static const char *row_file_name(const void *data)
{
    const char *name = tag_file_full_filename_get(static_cast<const tag_list_data *>(data)->tag_index);
    return name ? name : "";
}

static void tag_draw_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags)
{
    // The data arrives untyped, so its length is the only check that it can be read as a
    // tag_list_data.
    if (!vesk_assert_true(length == TAG_LIST_DATA_SIZE)) return;
    rgb_color text_color;
    // This call supplies text_color, so it must come before the string is drawn.
    list_row_colors(destination, row_bounds, clip, row_flags, &text_color);
    draw_string(destination, nullptr, row_bounds, clip, font_id, int16_t(NONE), &text_color, row_file_name(data), 0, 0);
}

int tag_sort_by_name_proc(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    // Rows of an unexpected size compare as equal, so their bytes are never read as tag indexes.
    bool lengths = vesk_assert_true(length_a == TAG_LIST_DATA_SIZE && length_b == TAG_LIST_DATA_SIZE);
    if (!lengths) return 0;
    return csstrcmp(row_file_name(a), row_file_name(b));
}

// Newest first, and rows of no known time (0) last. Compared, not subtracted, so no pair of times overflows.
int tag_sort_by_date_proc(const void *a, int16_t, const void *b, int16_t)
{
    int32_t time_a = static_cast<const tag_list_data *>(a)->last_modification_time;
    int32_t time_b = static_cast<const tag_list_data *>(b)->last_modification_time;
    return time_a > time_b ? -1 : time_a < time_b ? 1 : 0;
}

static boolean tag_match_proc(const void *data, int16_t length, const char *text)
{
    if (length != TAG_LIST_DATA_SIZE) return false;
    return string_starts_with_fuzzy(row_file_name(data), text);
}

// Both bounds are tested in 64 bits before the cast: -5 gives 0, and 2147483648 gives 2147483647.
// A time before the epoch therefore becomes 0, the same value as an unknown time, and sorts last
// by date.
int32_t clamp_tag_list_time(int64_t time)
{
    if (time < 0) return 0;
    return time > INT32_MAX ? INT32_MAX : int32_t(time);
}

intptr_t tag_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    if (verb == _control_new_verb) {
        return new_list_control_with_flags(dialog, item_id, parameters, _list_cant_lose_selection_flag);
    }
    // There is no return here: the list's own procedure still has to see the completion verb after
    // the callbacks are set.
    if (verb == _control_new_completion_verb) {
        bitmap_set_list_draw_proc(dialog, item_id, tag_draw_list_proc);
        bitmap_set_list_sort_proc(dialog, item_id, tag_sort_by_name_proc);
        bitmap_set_list_match_proc(dialog, item_id, tag_match_proc);
        bitmap_set_list_flag(dialog, item_id,
            word(_list_has_shaded_background_flag | _list_scrollbars_have_background_flag | _list_can_be_focused_flag),
            true);
    }
    return list_control_def_proc(verb, dialog, item_id, parameters);
}

void append_tags_to_tag_list(dialog_data *dialog, int16_t item_id, tag group_tag, tag_list_filter_proc filter,
    uint32_t user_data, boolean enabled)
{
    tag_file_info match;
    tag_file_info_new(&match);
    match.group_tag = group_tag;
    // The first call, with no buffer, gives the count that sizes the allocation; the second fills
    // it, and its result replaces the count, so the loop covers what that call reported.
    int32_t count = tag_file_enumerate(&match, nullptr, -1);
    if (count <= 0) return;
    auto *indexes = static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t(count)));
    if (!indexes) return;
    count = tag_file_enumerate(&match, indexes, count);
    for (int32_t i = 0; i < count; ++i) {
        if (filter && !filter(indexes[i], user_data)) continue;
        time_t modified = get_tag_modification_date(indexes[i], nullptr);
        // A time_t of -1 means the date could not be had; it is stored as 0, which the date order
        // puts last.
        tag_list_data row = {indexes[i], modified == time_t(-1) ? 0 : clamp_tag_list_time(int64_t(modified))};
        bitmap_add_data_to_list(dialog, item_id, &row, TAG_LIST_DATA_SIZE, 0, enabled);
    }
    free(indexes);
    // The test counts all rows in the list, so row 0 is selected even when this call added none
    // but earlier rows exist.
    if (bitmap_get_listbox_row_count(dialog, item_id) > 0) bitmap_select_list_item(dialog, item_id, 0);
}

int32_t get_tag_list_selected_header(dialog_data *dialog, int16_t item_id)
{
    int16_t row = bitmap_get_listbox_value(dialog, item_id);
    if (row == NONE) return NONE;
    tag_list_data data = {};
    int16_t length = TAG_LIST_DATA_SIZE;
    bitmap_get_listbox_row_data(dialog, item_id, row, &data, &length);
    // The length was passed by address and is tested after the call, so a row of another size
    // gives NONE, the same answer as no selection.
    if (!vesk_assert_true(length == TAG_LIST_DATA_SIZE)) return NONE;
    return data.tag_index;
}

void set_tag_list_sort_order(dialog_data *dialog, int16_t item_id, int16_t order)
{
    // Any order other than TAG_LIST_SORT_BY_DATE selects sorting by name.
    bitmap_set_list_sort_proc(dialog, item_id,
        order == TAG_LIST_SORT_BY_DATE ? tag_sort_by_date_proc : tag_sort_by_name_proc);
}

} // namespace vesk
