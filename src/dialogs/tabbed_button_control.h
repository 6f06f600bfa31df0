// tabbed_button_control.h: a row of overlapping tabs, the selected one drawn in front.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr int32_t TABBED_BUTTON_CONTROL_COOKIE = int32_t(0x99887766);
inline constexpr int MAXIMUM_TAB_NAME_LENGTH = 32;
inline constexpr int16_t DEFAULT_TAB_OVERLAP = 8;
inline constexpr int16_t _dialog_elements_sequence_tab_button = 16;

struct tab_info {
    char tab_name[MAXIMUM_TAB_NAME_LENGTH + 1];
    short_boolean enabled;
};

struct tabbed_button_control_data {
    int32_t cookie;
    struct tab_info *tab_info; // number_of_tabs records, null until tabs are set
    rectangle2d original_bounds;
    rectangle2d bitmap_bounds; // 0, 0, height, width of the art's last bitmap
    rectangle2d text_bounds;
    fixed transparency;
    int16_t number_of_tabs;
    int16_t selected_tab;
    int16_t tab_overlap;
    int16_t frame_collection_index, frame_sequence_index;
    int16_t collection_index, sequence_index;
    int16_t color_table_index, color_table_permutation;
    int16_t state;
    int16_t number_of_states; // 0: no art, nothing drawn
    char name[MAXIMUM_TAB_NAME_LENGTH + 1];
    const rgb_color *replacement_colors;
    uint32_t flags;
    rgb_color color; // of the names
};

intptr_t tabbed_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The span of tab `tab` as far as it shows with `selected` in front, from the item's left edge; its left and right
// in *left and *right.
void get_visible_tab_span(const tabbed_button_control_data *data, int16_t tab, int16_t *left, int16_t *right);

// Each accessor on an item that is not a tab control logs it and touches nothing.
void set_number_of_tabs(dialog_data *dialog, int16_t item_id, int16_t count);
void set_tab_name(dialog_data *dialog, int16_t item_id, int16_t tab, const char *name);
void set_tab_enabled(dialog_data *dialog, int16_t item_id, int16_t tab, boolean enabled);
int16_t get_selected_tab(dialog_data *dialog, int16_t item_id);
void set_selected_tab(dialog_data *dialog, int16_t item_id, int16_t tab);
void set_tab_overlap(dialog_data *dialog, int16_t item_id, int16_t overlap);
void set_tab_control_transparency(dialog_data *dialog, int16_t item_id, fixed transparency);
void set_tabbed_button_control_shape(dialog_data *dialog, int16_t item_id, int16_t collection_index,
    int16_t sequence_index);
void destroy_tab_control(dialog_data *dialog, int16_t item_id);

} // namespace vesk
