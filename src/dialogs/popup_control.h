// popup_control.h: the popup menu item: a one-line box showing the chosen row of a list that opens in place while
// pressed; rows are data drawn by a replaceable row procedure, strings by the standard one.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;

inline constexpr tag POPUP_COOKIE = make_tag("popu");
inline constexpr int32_t INITIAL_ALLOCATION_COUNT = 5;
inline constexpr int32_t ALLOCATION_BLOCK_SIZE = 5;
inline constexpr int16_t POPUP_ARROW_HEIGHT = 6;
inline constexpr int16_t ARROW_RIGHT_INSET = 7;
inline constexpr int16_t DROPSHADOW_WIDTH = 2;
inline constexpr int16_t DROPSHADOW_HEIGHT = 2;

enum : word {
    _popup_row_disabled_flag = 1,
    _popup_row_selected_flag = 2,
};

using draw_popup_proc = void (*)(bitmap_data *destination, const rectangle2d *row_bounds, const void *data,
    int16_t length, int16_t font_index, word flags);

struct popup_row_data {
    void *data; // a heap copy owned by the popup
    word flags;
    int16_t length;
};

struct popup_control_data {
    uint32_t cookie;
    draw_popup_proc draw_proc; // null draws no rows
    int32_t actual_count;
    int32_t previous_selection; // the value when the list opened
    int32_t selected_index;     // the value, -1 for none
    int32_t allocated_count;
    int32_t top_visible_item;
    int32_t bottom_visible_item;
    int32_t line_height;
    int32_t font_id; // an interface font
    rectangle2d original_bounds;
    boolean expanded;
    popup_row_data *rows;
    char *text;
};

intptr_t popup_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void standard_draw_popup_proc(bitmap_data *destination, const rectangle2d *row_bounds, const void *data, int16_t length,
    int16_t font_index, word flags);

// The new row, or -1 when memory runs out (nothing added).
int32_t append_data_to_popup(dialog_data *dialog, int16_t item_id, const void *data, int16_t size);
int32_t append_string_to_popup(dialog_data *dialog, int16_t item_id, const char *string);
// Row i for string i of the list, then the value is row 0; -1, changing nothing, for a missing list.
int32_t append_strings_to_popup(dialog_data *dialog, int16_t item_id, tag string_list_tag);
// String i is disabled unless bit i of the mask is set; strings from 32 on are disabled.
int32_t append_strings_to_popup_with_mask(dialog_data *dialog, int16_t item_id, tag string_list_tag,
    uint32_t inclusion_mask);
void clear_bitmap_popup_items(dialog_data *dialog, int16_t item_id);
void set_popup_value(dialog_data *dialog, int16_t item_id, int32_t row);
int32_t get_popup_value(dialog_data *dialog, int16_t item_id);
void set_popup_enabled_state(dialog_data *dialog, int16_t item_id, int32_t row, boolean enabled);
void set_popup_draw_proc(dialog_data *dialog, int16_t item_id, draw_popup_proc draw_proc);
// The row's length, also stored in *length; a buffer smaller than the row gets nothing (zeroed) and 0.
int16_t get_popup_row_data(dialog_data *dialog, int16_t item_id, int32_t row, void *data, int16_t *length);
int32_t get_popup_number_of_items(dialog_data *dialog, int16_t item_id);

} // namespace vesk
