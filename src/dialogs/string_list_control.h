// string_list_control.h: the string list item: rows of an identifier and a text over the list item, natural-order
// sorting, type-to-select by leading text, and the operations that fill it from strings and string list tags.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;
struct rectangle2d;
struct rgb_color;

inline constexpr int MAXIMUM_STRING_LIST_STRING_LENGTH = 255;

struct string_list_data {
    int32_t identifier;
    char string[MAXIMUM_STRING_LIST_STRING_LENGTH + 1];
};
static_assert(sizeof(string_list_data) == 260);

intptr_t string_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The row, or NONE. The text is cut at 255 characters.
int16_t add_string_to_list(dialog_data *dialog, int16_t item_id, const char *string, int32_t identifier,
    boolean enabled);
// Strings from index 32 on have no mask bit and count as excluded.
void append_strings_to_list_with_mask(dialog_data *dialog, int16_t item_id, tag string_list_tag,
    uint32_t inclusion_mask, boolean show_excluded);
// The identifier of the first selected row, NONE when none is selected.
int32_t get_string_list_selected_identifier(dialog_data *dialog, int16_t item_id);
// Selects the first enabled row of that identifier and centres it in view; FALSE, changing nothing, without one.
boolean select_string_list_by_identifier(dialog_data *dialog, int16_t item_id, int32_t identifier);
boolean change_string_list_item_name(dialog_data *dialog, int16_t item_id, int32_t identifier, const char *string);
void select_string_list_first_enabled_item(dialog_data *dialog, int16_t item_id);
// An iterator: from *row, the next selected row's string; *row becomes that row + 1.
boolean get_list_selected_string(dialog_data *dialog, int16_t item_id, char *string, int16_t *row);
void delete_string_by_id(dialog_data *dialog, int16_t item_id, int32_t identifier);
void set_string_list_sorted(dialog_data *dialog, int16_t item_id, boolean sorted);

// The highlight under a selected row (filled here), and the text colour of every row: shared by the text lists.
void list_row_colors(bitmap_data *destination, const rectangle2d *bounds, const rectangle2d *clip, int16_t row_flags,
    rgb_color *text_color);

// The row procedures, for the kinds built on string lists.
int string_list_sort_proc(const void *a, int16_t length_a, const void *b, int16_t length_b);
boolean string_list_match_proc(const void *data, int16_t length, const char *text);

} // namespace vesk
