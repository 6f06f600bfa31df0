// dialog_lists.h: the rows of the screen panel's lists (least version: each list item's rows kept in order, until
// the panel fills the real string lists).
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr int MAXIMUM_LIST_ROW_LENGTH = 95;
inline constexpr int MAXIMUM_LIST_ROWS = 512;

struct list_row {
    char text[MAXIMUM_LIST_ROW_LENGTH + 1];
    int32_t identifier;
};

// Appends a row to the list item; false when the list is full.
bool add_string_to_list(dialog_data *dialog, int16_t item_id, const char *text, int32_t identifier);
void clear_list(dialog_data *dialog, int16_t item_id);
int32_t get_list_row_count(dialog_data *dialog, int16_t item_id);
const list_row *get_list_row(dialog_data *dialog, int16_t item_id, int32_t row);

} // namespace vesk
