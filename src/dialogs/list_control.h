// list_control.h: the list item over the list engine: its verbs, the shared type-to-select state, and the accessors
// through which handlers and the richer list kinds add, read, select and style rows.
#pragma once

#include <cstdint>

#include "dialogs/private_lists.h"

namespace vesk {

struct dialog_data;

struct list_extra_data {
    private_list_data *list;
    int32_t refcon;
};

inline constexpr int MAXIMUM_TYPED_SELECTION_LENGTH = 31;
// A pause longer than this between typed characters starts a new search.
inline constexpr int32_t TYPED_SELECTION_TIMEOUT_MS = 999;

intptr_t list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
// The new verb of a list kind that creates its list with flags of its own added to its definition's.
intptr_t new_list_control_with_flags(dialog_data *dialog, int16_t item_id, void *parameters, word flags);

// The clock type-to-select reads (machine_tick_count by default); null restores it. For tests.
void set_list_control_tick_source(uint32_t (*tick_source)());
// The characters typed so far, for tests.
const char *get_list_typed_selection();

void bitmap_set_listbox_refcon(dialog_data *dialog, int16_t item_id, int32_t refcon);
int32_t bitmap_get_listbox_refcon(dialog_data *dialog, int16_t item_id);
void bitmap_list_set_bounds(dialog_data *dialog, int16_t item_id, const rectangle2d *bounds);
int16_t bitmap_list_get_row_at_point(dialog_data *dialog, int16_t item_id, point2d where, rectangle2d *distances);
int16_t bitmap_get_listbox_value(dialog_data *dialog, int16_t item_id);
boolean bitmap_get_listbox_selected_rows(dialog_data *dialog, int16_t item_id, int16_t *row);
void bitmap_get_listbox_row_data(dialog_data *dialog, int16_t item_id, int16_t row, void *data, int16_t *length);
void bitmap_set_listbox_row_data(dialog_data *dialog, int16_t item_id, int16_t row, const void *data, int16_t length);
void bitmap_set_row_visible(dialog_data *dialog, int16_t item_id, int16_t row, boolean visible);
void bitmap_set_row_enabled(dialog_data *dialog, int16_t item_id, int16_t row, boolean enabled);
boolean bitmap_list_item_enabled(dialog_data *dialog, int16_t item_id, int16_t row);
boolean bitmap_list_item_visible(dialog_data *dialog, int16_t item_id, int16_t row);
void bitmap_set_listbox_doubleclick_itemhit(dialog_data *dialog, int16_t item_id, int16_t double_click_item);
void bitmap_select_list_item(dialog_data *dialog, int16_t item_id, int16_t row);
void bitmap_clear_selections(dialog_data *dialog, int16_t item_id);
int16_t bitmap_add_data_to_list(dialog_data *dialog, int16_t item_id, const void *data, int16_t size,
    int16_t row_height, boolean enabled);
int16_t bitmap_add_text_to_list(dialog_data *dialog, int16_t item_id, const char *text, boolean enabled);
void bitmap_empty_list(dialog_data *dialog, int16_t item_id);
void bitmap_delete_listbox_row(dialog_data *dialog, int16_t item_id, int16_t row);
int16_t bitmap_get_listbox_row_count(dialog_data *dialog, int16_t item_id);
void bitmap_list_set_autoscroll_mode(dialog_data *dialog, int16_t item_id, int16_t mode);
int16_t bitmap_get_list_line_width(dialog_data *dialog, int16_t item_id);
int16_t bitmap_get_list_line_height(dialog_data *dialog, int16_t item_id);
void bitmap_set_list_line_height(dialog_data *dialog, int16_t item_id, int16_t height);
boolean bitmap_get_list_flag(dialog_data *dialog, int16_t item_id, word flag);
void bitmap_set_list_flag(dialog_data *dialog, int16_t item_id, word flag, boolean on);
void bitmap_focus_on_list(dialog_data *dialog, int16_t item_id);
// NONE scrolls to the first selected row.
void bitmap_focus_on_list_item(dialog_data *dialog, int16_t item_id, int16_t row);
void bitmap_set_list_draw_proc(dialog_data *dialog, int16_t item_id, draw_list_proc proc);
void bitmap_set_list_sort_proc(dialog_data *dialog, int16_t item_id, sort_list_proc proc);
void bitmap_sort_list(dialog_data *dialog, int16_t item_id);
void bitmap_set_list_match_proc(dialog_data *dialog, int16_t item_id, match_list_proc proc);
void bitmap_set_list_maximum_row_count(dialog_data *dialog, int16_t item_id, int16_t count);
void bitmap_set_list_gutters(dialog_data *dialog, int16_t item_id, int16_t horizontal, int16_t vertical);
void bitmap_set_list_arrow_scroll_rate(dialog_data *dialog, int16_t item_id, int16_t rate);
int32_t bitmap_get_list_font_id(dialog_data *dialog, int16_t item_id);

} // namespace vesk
