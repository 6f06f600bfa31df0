// string_list_control.cpp: the string list item: rows of an identifier and a text over the list item, natural-order
// sorting, type-to-select by leading text, and the operations that fill it from strings and string list tags.

#include "dialogs/string_list_control.h"

#include <cstring>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "dialogs/list_control.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

namespace vesk {

// Puts text rows on top of the general list item: each row is one fixed-size record, and the row
// procedures use its length to recognise it. On the new-completion verb the draw, sort and match
// procedures are installed; all verbs, that one included, then go on to the list item. The
// remaining functions copy rows out of the list, and change, select or delete them by row number.
// Callers mostly name a row by its identifier, which is turned into a row number by a search from
// the top.
static constexpr int16_t STRING_LIST_DATA_SIZE = int16_t(sizeof(string_list_data));
static constexpr fixed_fraction LIST_HIGHLIGHT_TRANSPARENCY = 16384;

// Selection wins over the enabled state: a selected row gets the highlighted text colour even when
// it is disabled.
void list_row_colors(bitmap_data *destination, const rectangle2d *bounds, const rectangle2d *clip, int16_t row_flags,
    rgb_color *text_color)
{
    if (row_flags & _row_selected_flag) {
        rgb_color highlight;
        get_dialog_color(&highlight, _dialog_color_list_highlight);
        fill_rectangle_clipped(destination, &highlight, bounds, clip, LIST_HIGHLIGHT_TRANSPARENCY,
            get_transparency_table(0));
        get_dialog_color(text_color, _dialog_color_list_highlighted_text);
    } else {
        get_dialog_color(text_color,
            (row_flags & _row_enabled_flag) ? _dialog_color_list_enabled_text : _dialog_color_list_disabled_text);
    }
}

static void draw_string_list_proc(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags)
{
    // A row of another length has another layout, so nothing is drawn from it.
    if (!vesk_assert_true(length == STRING_LIST_DATA_SIZE)) return;
    const auto *row = static_cast<const string_list_data *>(data);
    // 1.
    rgb_color text_color;
    // This has to precede the text, because it fills the highlight that would otherwise be painted
    // over it.
    list_row_colors(destination, row_bounds, clip, row_flags, &text_color);
    // 2.
    uint32_t flags = 0;
    // Rows of variable height wrap and get no shadow. The others are drawn without wrapping, and
    // lose the shadow only while selected.
    if (row_flags & _row_variable_sized_flag) {
        flags = _draw_string_wrap_flag;
    } else if (!(row_flags & _row_selected_flag)) {
        flags = _draw_string_shadow_flag;
    }
    // 3.
    draw_string(destination, nullptr, row_bounds, clip, font_id, int16_t(NONE), &text_color, row->string, flags, 0);
}

int string_list_sort_proc(const void *a, int16_t length_a, const void *b, int16_t length_b)
{
    vesk_assert(length_b == STRING_LIST_DATA_SIZE);
    vesk_assert(length_a == STRING_LIST_DATA_SIZE);
    // The lengths are tested again after the asserts, so a foreign record is never read as text
    // even if execution continues; such a pair compares as equal.
    if (length_a != STRING_LIST_DATA_SIZE || length_b != STRING_LIST_DATA_SIZE) return 0;
    return csstrcmp(static_cast<const string_list_data *>(a)->string, static_cast<const string_list_data *>(b)->string);
}

// A row of another length simply does not match; unlike the sort, this raises no assertion.
boolean string_list_match_proc(const void *data, int16_t length, const char *text)
{
    if (length != STRING_LIST_DATA_SIZE) return false;
    return string_starts_with_fuzzy(static_cast<const string_list_data *>(data)->string, text);
}

intptr_t string_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    // There is no return in this branch: the list item still has to receive the completion verb
    // after the procedures are set.
    if (verb == _control_new_completion_verb) {
        bitmap_set_list_draw_proc(dialog, item_id, draw_string_list_proc);
        bitmap_set_list_sort_proc(dialog, item_id, string_list_sort_proc);
        bitmap_set_list_match_proc(dialog, item_id, string_list_match_proc);
        int16_t font_index = get_interface_font_index(0);
        // Without an interface font the list keeps the line height it already has.
        if (font_index != NONE) bitmap_set_list_line_height(dialog, item_id, get_font_line_height(font_index));
        bitmap_set_list_flag(dialog, item_id,
            word(_list_has_shaded_background_flag | _list_scrollbars_have_background_flag
                | _list_cant_lose_selection_flag),
            true);
    }
    return list_control_def_proc(verb, dialog, item_id, parameters);
}

static void read_row(dialog_data *dialog, int16_t item_id, int16_t row, string_list_data *data)
{
    // Passed by address, the length tells the list how much room the record has.
    int16_t length = STRING_LIST_DATA_SIZE;
    bitmap_get_listbox_row_data(dialog, item_id, row, data, &length);
    // Ends the text at index 255 at the latest, so the string functions that use it later stay
    // inside the record.
    data->string[MAXIMUM_STRING_LIST_STRING_LENGTH] = 0;
}

// Identifiers need not be unique; the first fitting row wins. If rows 0 and 1 both have identifier
// 5 and row 0 is disabled, the search returns 1 with enabled_only and 0 without it.
static int16_t find_identifier(dialog_data *dialog, int16_t item_id, int32_t identifier, bool enabled_only)
{
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        string_list_data data;
        read_row(dialog, item_id, row, &data);
        if (data.identifier != identifier) continue;
        if (enabled_only && !bitmap_list_item_enabled(dialog, item_id, row)) continue;
        return row;
    }
    return int16_t(NONE);
}

int16_t add_string_to_list(dialog_data *dialog, int16_t item_id, const char *string, int32_t identifier,
    boolean enabled)
{
    // The whole record is handed to the list, so the bytes after the text are zeroed too.
    string_list_data data = {};
    data.identifier = identifier;
    strlcpy(data.string, string, sizeof(data.string));
    // Variable-height lists take the wrapped height; others ignore it.
    int16_t height = 0;
    rectangle2d bounds = {};
    get_dialog_item_bounds(dialog, item_id, &bounds);
    int16_t font_index = get_interface_font_index(0);
    if (font_index != NONE) {
        // Measured at the item's width less 16: an item 216 wide wraps at 200. Without a font the
        // height stays 0.
        get_string_height(data.string, font_index, int16_t(NONE), int16_t(bounds.right - bounds.left - 16), &height);
    }
    return bitmap_add_data_to_list(dialog, item_id, &data, STRING_LIST_DATA_SIZE, height, enabled);
}

void append_strings_to_list_with_mask(dialog_data *dialog, int16_t item_id, tag string_list_tag,
    uint32_t inclusion_mask, boolean show_excluded)
{
    int16_t list_index = string_list_tag_to_string_index(string_list_tag);
    if (list_index == NONE) return;
    int16_t count = count_strings_in_list(list_index);
    for (int16_t i = 0; i < count; ++i) {
        // The range test must come first, as shifting a 32-bit value by 32 or more is undefined.
        // With mask 5 and four strings, 0 and 2 are enabled; 1 and 3 are added disabled or left
        // out, depending on show_excluded.
        bool included = i < 32 && (inclusion_mask & (1u << i));
        if (!included && !show_excluded) continue;
        // The identifier is the string's index in the tag, not its row. With mask 5 and excluded
        // strings left out, string 2 is the second one added but keeps identifier 2.
        add_string_to_list(dialog, item_id, get_string_from_list(list_index, i), i, included);
    }
}

int32_t get_string_list_selected_identifier(dialog_data *dialog, int16_t item_id)
{
    // The row is read as well as written: the search starts from it, so 0 finds the first selected
    // row.
    int16_t row = 0;
    if (!bitmap_get_listbox_selected_rows(dialog, item_id, &row)) return NONE;
    string_list_data data;
    read_row(dialog, item_id, row, &data);
    return data.identifier;
}

boolean select_string_list_by_identifier(dialog_data *dialog, int16_t item_id, int32_t identifier)
{
    int16_t row = find_identifier(dialog, item_id, identifier, true);
    if (row == NONE) return false;
    bitmap_select_list_item(dialog, item_id, row);
    bitmap_focus_on_list_item(dialog, item_id, row);
    return true;
}

boolean change_string_list_item_name(dialog_data *dialog, int16_t item_id, int32_t identifier, const char *string)
{
    // Disabled rows are searched too, so they can be renamed.
    int16_t row = find_identifier(dialog, item_id, identifier, false);
    if (row == NONE) return false;
    string_list_data data;
    read_row(dialog, item_id, row, &data);
    strlcpy(data.string, string, sizeof(data.string));
    // The record was read first, so writing it back whole keeps the identifier. The row's height
    // is not measured again and no sort is asked for here.
    bitmap_set_listbox_row_data(dialog, item_id, row, &data, STRING_LIST_DATA_SIZE);
    return true;
}

// If no row is enabled, the selection and the view stay as they are.
void select_string_list_first_enabled_item(dialog_data *dialog, int16_t item_id)
{
    int16_t count = bitmap_get_listbox_row_count(dialog, item_id);
    for (int16_t row = 0; row < count; ++row) {
        if (!bitmap_list_item_enabled(dialog, item_id, row)) continue;
        bitmap_select_list_item(dialog, item_id, row);
        bitmap_focus_on_list_item(dialog, item_id, row);
        return;
    }
}

boolean get_list_selected_string(dialog_data *dialog, int16_t item_id, char *string, int16_t *row)
{
    // With rows 2 and 5 selected, a start at 0 yields row 2 and leaves 3, the next call yields row
    // 5 and leaves 6, and the one after returns false.
    if (!bitmap_get_listbox_selected_rows(dialog, item_id, row)) return false;
    string_list_data data;
    read_row(dialog, item_id, *row, &data);
    // The caller's buffer must hold 256 bytes; no size is passed in.
    strlcpy(string, data.string, MAXIMUM_STRING_LIST_STRING_LENGTH + 1);
    ++*row;
    return true;
}

// Deletes only the first row with this identifier, enabled or not; later duplicates stay.
void delete_string_by_id(dialog_data *dialog, int16_t item_id, int32_t identifier)
{
    int16_t row = find_identifier(dialog, item_id, identifier, false);
    if (row != NONE) bitmap_delete_listbox_row(dialog, item_id, row);
}

void set_string_list_sorted(dialog_data *dialog, int16_t item_id, boolean sorted)
{
    // The procedure must be in place before the sort below. Turning sorting off only removes it
    // and does not restore an earlier row order.
    bitmap_set_list_sort_proc(dialog, item_id, sorted ? string_list_sort_proc : nullptr);
    if (sorted) bitmap_sort_list(dialog, item_id);
}

} // namespace vesk
