// private_lists.h: the list engine under every scrolling list: rows holding copies of caller data, a pixel window
// with its scroll bar, one selection, sorting, searching and the clicks that drive them.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct bitmap_data;

inline constexpr uint32_t LIST_COOKIE = make_tag("list");

enum : int16_t {
    SCROLL_BAR_WIDTH = 16,
    ARROW_HEIGHT = 14,
    MINIMUM_THUMB_HEIGHT = 14,
    THUMB_HEIGHT = 14,
};

// Row flags.
enum : int16_t {
    _row_selected_flag = 1,
    _row_enabled_flag = 2,
    _row_variable_sized_flag = 4,
    _row_visible_flag = 8,
    NUMBER_OF_ROW_DATA_FLAGS = 4
};

// List flags.
enum : word {
    _list_has_vertical_scroll_flag = 1 << 0, // kept by the engine: the rows are taller than the window
    _list_can_be_focused_flag = 1 << 1,
    _list_draws_from_bottom_flag = 1 << 2,
    _list_cant_lose_selection_flag = 1 << 3,
    _list_autoscrolls_on_add_flag = 1 << 4,
    _list_has_shaded_background_flag = 1 << 5,
    _list_scrollbars_have_background_flag = 1 << 6,
    _list_click_in_selected_row_deselects_flag = 1 << 7,
    _list_draw_focus_box_flag = 1 << 8,
    _list_selection_locked_flag = 1 << 9,
    _list_disabled_row_allow_click_flag = 1 << 10,
    _list_allows_variable_height_rows_flag = 1 << 11,
    _list_cannot_accept_row_clicks_flag = 1 << 12,
    _list_does_not_redraw_when_data_changes_flag = 1 << 13,
    _list_click_in_selected_row_deselects_not_double_flag = 1 << 14,
    _list_dont_draw_scrollbars_flag = 1 << 15,
};
inline constexpr int NUMBER_OF_PRIVATE_LIST_FLAGS = 16;

enum : int16_t {
    _autoscroll_mode_never,
    _autoscroll_mode_always,
    _autoscroll_mode_only_at_bottom,
};

// What a press is on (item_last_clicked) and the steps of move_private_list.
enum : int16_t {
    _nothing = -1,
    _in_up_arrow,
    _in_down_arrow,
    _in_thumb,
    _in_page_up,
    _in_page_down,
    _row_deselected,
    _row_selected,
};

enum : word {
    _list_modifier_command_flag = 1,
    _list_modifier_option_flag = 2,
    _list_modifier_control_flag = 4,
    _list_modifier_shift_flag = 8,
};

// The scroll bar art of the dialog elements collection.
enum : int16_t {
    _dialog_elements_sequence_scrollbar_elements = 0,
    _dialog_elements_sequence_scrollbar_background = 4,
};
enum : int16_t {
    _scrollbar_view_enabled,
    _scrollbar_view_enabled_and_clicked,
    _scrollbar_view_disabled,
};
enum : int16_t {
    _scrollbar_up_arrow,
    _scrollbar_down_arrow,
    _scrollbar_thumb,
    _scrollbar_thumb_upper_cap,
    _scrollbar_thumb_lower_cap,
    _scrollbar_thumb_widget,
    _scrollbar_thumb_filler,
    _proportional_thumb_bitmap_count
};

using draw_list_proc = void (*)(bitmap_data *destination, const rectangle2d *row_bounds, const rectangle2d *clip,
    const void *data, int16_t length, int16_t font_id, int16_t row_flags);
// Negative when a sorts before b.
using sort_list_proc = int (*)(const void *a, int16_t length_a, const void *b, int16_t length_b);
using match_list_proc = boolean (*)(const void *data, int16_t length, const char *text);

// Positions are 32-bit so that a strip taller than 32767 pixels scrolls and hits correctly.
struct row_data {
    void *data;
    int16_t height;
    int32_t height_in_list; // the row's top in the strip of visible rows
    int16_t length;
    int16_t flags;
};

struct private_list_data {
    uint32_t cookie;
    rectangle2d bounds; // scroll bar included
    int32_t font_id;
    word flags;
    int16_t autoscroll_mode;
    int16_t actual_row_count;
    int16_t allocated_row_count;
    int16_t maximum_row_count;
    int16_t top_visible_row;
    int16_t pixel_offset_within_row; // how far the top row is scrolled above the window
    int32_t ticks_at_last_click;     // 0 after a double click
    int16_t last_row_clicked;
    int16_t offset_within_thumb;
    row_data *rows;
    draw_list_proc draw_proc;
    sort_list_proc sort_proc;
    match_list_proc match_proc;
    int16_t item_last_clicked; // what the current press is on, NONE between presses
    int16_t double_click_item; // stored for the list item
    int16_t horizontal_gutter;
    int16_t vertical_gutter;
    int16_t arrow_scroll_rate;
    int16_t page_up_down_rate;
};

private_list_data *new_private_list(const rectangle2d *bounds, word flags);
void dispose_private_list(private_list_data *list);
void set_private_list_bounds(private_list_data *list, const rectangle2d *bounds);
rectangle2d *get_bounds_from_private_list(rectangle2d *bounds, private_list_data *list);
// The window in strip coordinates. Strip positions exceed 16 bits only in lists taller than 32767 pixels.
rectangle2d *get_visible_bounds_private_list(rectangle2d *bounds, private_list_data *list);
void get_row_bounds_private_list(int16_t row, rectangle2d *row_bounds, rectangle2d *visible_bounds,
    private_list_data *list);
void set_list_draw_proc(private_list_data *list, draw_list_proc proc);
void set_list_sort_proc(private_list_data *list, sort_list_proc proc);
void set_list_match_proc(private_list_data *list, match_list_proc proc);

int16_t add_data_to_private_list(const void *data, int16_t length, private_list_data *list, int16_t row_height,
    boolean enabled);
void delete_row_private_list(int16_t count, int16_t first_row, private_list_data *list);
// A buffer too small for the row is zeroed and its length reported as 0.
void get_data_from_private_list_row(private_list_data *list, int16_t row, void *buffer, int16_t *length);
void set_data_in_private_list_row(private_list_data *list, int16_t row, const void *data, int16_t length);
boolean find_data_in_private_list(const char *text, int16_t *row, private_list_data *list);
int16_t get_row_count_private_list(private_list_data *list);
void set_list_row_enabled(private_list_data *list, int16_t row, boolean enabled);
boolean get_row_enabled_private_list(private_list_data *list, int16_t row);
boolean get_row_visible_private_list(private_list_data *list, int16_t row);
void set_list_row_visible(private_list_data *list, int16_t row, boolean visible);

boolean get_select_private_list(boolean next, int16_t *start_row, private_list_data *list);
boolean set_select_private_list(boolean selected, int16_t row, private_list_data *list);
void unselect_all_private_list(private_list_data *list);
boolean next_row_private_list(int16_t *row, private_list_data *list);
boolean row_in_visible_bounds_private_list(int16_t row, private_list_data *list);
void make_row_visible_private_list(int16_t row, private_list_data *list, boolean centre);
void set_autoscroll_mode_private_list(int16_t mode, private_list_data *list);

int16_t get_list_line_width(private_list_data *list);
int16_t get_list_line_height(private_list_data *list);
void set_list_line_height(private_list_data *list, int16_t height);
void set_private_list_flag(private_list_data *list, word flag, boolean on);
word get_private_list_flag(private_list_data *list, word flag);
boolean get_list_focusable(private_list_data *list);
void set_list_maximum_row_count(private_list_data *list, int16_t maximum);
// A gutter given as NONE is left as it is.
void set_list_gutters(private_list_data *list, int16_t horizontal, int16_t vertical);
void set_list_arrow_scroll_rate(private_list_data *list, int16_t rate);
int32_t get_private_list_font_id(private_list_data *list);
int16_t get_list_double_click_item(private_list_data *list);
void set_list_double_click_item(private_list_data *list, int16_t item_id);

// A heap sort: rows that compare equal may change order.
void sort_list(private_list_data *list);
void move_private_list_by_delta(private_list_data *list, int32_t delta);
void move_private_list(private_list_data *list, int16_t click_code);
void draw_private_list(bitmap_data *destination, private_list_data *list, boolean enabled);
int16_t get_row_at_point_private_list(private_list_data *list, point2d where, rectangle2d *distances);
// One call per action while the button is down; TRUE only for a double click on a row.
boolean click_private_list(private_list_data *list, point2d where, word modifiers, boolean double_clicked);
void mouse_up_in_list(private_list_data *list);

// The engine's derived figures, for the list item and tests.
struct private_list_geometry {
    int32_t window_height;   // W
    int32_t scroll_position; // P
    int32_t strip_length;    // L
    int32_t visible_sum;     // S
};
private_list_geometry get_private_list_geometry(private_list_data *list);

struct scroll_bar_geometry {
    rectangle2d bar, up_arrow, down_arrow, thumb;
    boolean has_thumb;
    boolean proportional;
};
void get_scroll_bar_geometry(private_list_data *list, scroll_bar_geometry *geometry);

} // namespace vesk
