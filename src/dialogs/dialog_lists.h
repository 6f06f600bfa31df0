// dialog_lists.h: list controls' rows (least version: the rows of each list item kept in order, for the panels that fill them).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr int MAXIMUM_LIST_ROW_LENGTH = 95;
inline constexpr int MAXIMUM_LIST_ROWS = 512;

// List flags (of the list engine's record).
enum : uint32_t {
    _list_has_shaded_background_flag = 32, // a translucent black box under the list
};

struct list_row {
    char text[MAXIMUM_LIST_ROW_LENGTH + 1];
    int32_t identifier;
};

// Appends a row to the list item; false when the list is full.
bool add_string_to_list(dialog_data *dialog, int16_t item_id, const char *text, int32_t identifier);
void clear_list(dialog_data *dialog, int16_t item_id);
int32_t get_list_row_count(dialog_data *dialog, int16_t item_id);
const list_row *get_list_row(dialog_data *dialog, int16_t item_id, int32_t row);
// Selects the row of that identifier; false, changing nothing, when no row holds it.
bool select_string_list_by_identifier(dialog_data *dialog, int16_t item_id, int32_t identifier);
// The selected row's identifier, NONE when no row is selected.
int32_t get_string_list_selected_identifier(dialog_data *dialog, int16_t item_id);
// Sets or clears list flags of a list item.
void bitmap_set_list_flag(dialog_data *dialog, int16_t item_id, uint32_t flag_mask, boolean on);
uint32_t get_list_flags(dialog_data *dialog, int16_t item_id);

} // namespace vesk
