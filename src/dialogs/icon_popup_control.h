// icon_popup_control.h: the icon popup item: one chosen icon with a popup arrow; a press opens a grid of icons over
// the dialog, the icon under the pointer is highlighted while the button is held, and the release chooses it.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;
struct dialog_data;

inline constexpr int32_t ICON_POPUP_COOKIE = 0x23405511;
inline constexpr int16_t MAXIMUM_COLUMN_COUNT = 8;
inline constexpr int16_t BORDER_WIDTH = 2;
inline constexpr int16_t MAXIMUM_ICON_POPUP_REPLACEMENT_COLORS = 8;
// In the dialog elements: the popup's nine-part frame and its arrow.
inline constexpr int16_t _dialog_elements_sequence_icon_popup_frame = 6;
inline constexpr int16_t _dialog_elements_sequence_icon_popup_arrow = 7;

// Draws one icon into its cell; tracking tells whether the grid is open.
using icon_popup_draw_proc = void (*)(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t icon_index, const rectangle2d *bounds, const rectangle2d *clip, const rgb_color *replacement_colors,
    fixed_fraction transparency, boolean tracking, boolean highlighted);
using icon_popup_enabled_proc = boolean (*)(int16_t icon_index);

struct icon_popup_control_data {
    boolean initialized; // the art is valid
    int32_t cookie;
    boolean tracking; // the grid is open
    boolean is_metaserver_room_list;
    int16_t collection_index;
    int16_t icons_sequence_index;
    int16_t highlight_sequence_index;   // NONE fills the highlighted cell white
    int16_t popup_arrow_sequence_index; // kept for the caller
    int16_t background_collection_index;
    int16_t background_sequence_index;
    int16_t popup_icon_collection_index;
    int16_t popup_icon_sequence_index;
    int16_t column_count;
    int16_t icon_width, icon_height;
    int16_t icon_separation;
    int16_t row_count;
    int16_t highlighted_icon_place;      // NONE for none
    int16_t original_icon_visible_index; // the chosen icon's position in the visible list
    int16_t dialog_item_index;
    dialog_data *dialog;
    rectangle2d idle_bounds;
    rectangle2d tracking_bounds;
    icon_popup_draw_proc draw_proc;
    icon_popup_enabled_proc enabled_proc; // null: every icon is enabled
    rgb_color replacement_colors[MAXIMUM_ICON_POPUP_REPLACEMENT_COLORS];
    int16_t icon_count;
    int16_t visible_icon_count;
    int16_t *visible_icon_indexes; // ascending, icon_count entries allocated
};

intptr_t icon_popup_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// Sets up the art; nothing but the check when the icon sequence is not valid.
void set_icon_popup_control_information(dialog_data *dialog, int16_t item_id, int16_t collection_index,
    int16_t icons_sequence_index, int16_t highlight_sequence_index, int16_t popup_arrow_sequence_index,
    int16_t original_icon_index, int16_t icon_separation);
int16_t get_icon_popup_maximum_count(dialog_data *dialog, int16_t item_id);
// Columns are held to 1..MAXIMUM_COLUMN_COUNT and rows to at least 0, so the grid never divides by zero.
void set_icon_popup_column_count(dialog_data *dialog, int16_t item_id, int16_t count);
void set_icon_popup_row_count(dialog_data *dialog, int16_t item_id, int16_t count);
void set_icon_popup_is_metaserver_room_list(dialog_data *dialog, int16_t item_id, boolean is_room_list);
// The chosen icon's index, NONE when no icon is visible.
int16_t get_icon_popup_value(dialog_data *dialog, int16_t item_id);
void set_icon_popup_value(dialog_data *dialog, int16_t item_id, int16_t value);
void set_icon_popup_replacement_colors(dialog_data *dialog, int16_t item_id, const rgb_color *colors, int16_t count);
void set_icon_popup_bitmaps_disabled_state(dialog_data *dialog, int16_t item_id, int16_t bitmap_index, boolean enabled);
void set_icon_popup_draw_proc(dialog_data *dialog, int16_t item_id, icon_popup_draw_proc draw_proc);
void set_icon_popup_icon_enabled_proc(dialog_data *dialog, int16_t item_id, icon_popup_enabled_proc enabled_proc);
void default_icon_draw_proc(bitmap_data *destination, int16_t collection_index, int16_t sequence_index,
    int16_t icon_index, const rectangle2d *bounds, const rectangle2d *clip, const rgb_color *replacement_colors,
    fixed_fraction transparency, boolean tracking, boolean highlighted);

// The visible position a place of the grid shows: the chosen icon always shows in place 0, and the first visible
// icon takes the chosen one's place.
int16_t icon_popup_visible_position_at_place(const icon_popup_control_data *data, int16_t place);
// The cell of a place inside the item's current bounds.
rectangle2d icon_popup_cell_bounds(const icon_popup_control_data *data, int16_t place);

} // namespace vesk
