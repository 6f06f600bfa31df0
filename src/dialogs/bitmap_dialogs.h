// bitmap_dialogs.h: open dialogs: the dialog record, the z-order, creating and disposing, the items' operations, the
// dirty rectangles that decide what is redrawn, and drawing in software and into the dialogs' own bitmaps.
#pragma once

#include <cstdint>

#include "dialogs/bitmap_controls.h"
#include "foundation/cseries.h"
#include "foundation/upcalls.h"
#include "game/upcalls.h"

namespace vesk {

struct action_data;
struct bitmap_data;

// Told of every item hit, and with NONE of every sleep tick.
using dialog_handler_proc = void (*)(dialog_data *dialog, int16_t item_id, action_data *action);
// Asked before every press of an item; false refuses it.
using dialog_inhibition_proc = boolean (*)(dialog_data *dialog, int16_t item_id);

inline constexpr int32_t DIALOG_COOKIE = make_tag("DLOG");
inline constexpr tag INTERNAL_DIALOG_ELEMENTS_COLLECTION_TAG = make_tag("baie");

enum : int16_t {
    _dialog_elements_sequence_dialog_background = 5,
    _dialog_elements_colors = 13,
};

// Creation flags, kept in the record's flags.
enum : uint32_t {
    _dialog_is_transparent_bit,
    _dialog_is_initially_invisible_bit,
    _dialog_has_no_background_bit,
    _dialog_has_bevel_bit, // stored only
    _dialog_is_centered_bit,
    _dialog_ignores_tab_key_bit,
    _dialog_draws_black_backdrop_bit,
    _dialog_erases_screen_bit, // stored only
    _dialog_is_hcentered_bit,
    _dialog_is_vcentered_bit,
    _dialog_bottom_zorder_bit,
    NUMBER_OF_DIALOG_FLAGS,

    _dialog_is_transparent_flag = 1u << _dialog_is_transparent_bit,
    _dialog_is_initially_invisible_flag = 1u << _dialog_is_initially_invisible_bit,
    _dialog_has_no_background_flag = 1u << _dialog_has_no_background_bit,
    _dialog_has_bevel_flag = 1u << _dialog_has_bevel_bit,
    _dialog_is_centered_flag = 1u << _dialog_is_centered_bit,
    _dialog_ignores_tab_key_flag = 1u << _dialog_ignores_tab_key_bit,
    _dialog_draws_black_backdrop_flag = 1u << _dialog_draws_black_backdrop_bit,
    _dialog_erases_screen_flag = 1u << _dialog_erases_screen_bit,
    _dialog_is_hcentered_flag = 1u << _dialog_is_hcentered_bit,
    _dialog_is_vcentered_flag = 1u << _dialog_is_vcentered_bit,
    _dialog_bottom_zorder_flag = 1u << _dialog_bottom_zorder_bit,
};

enum : word {
    _dialog_is_visible_bit,
    // Some item is dirty with its background: the dialog is drawn even when its dirty rectangle is empty.
    _dialog_has_dirty_background_controls_bit,
    _dialog_background_color_valid_bit,
    NUMBER_OF_DIALOG_BITS,

    _dialog_is_visible_flag = 1 << _dialog_is_visible_bit,
    _dialog_has_dirty_background_controls_flag = 1 << _dialog_has_dirty_background_controls_bit,
    _dialog_background_color_valid_flag = 1 << _dialog_background_color_valid_bit,
};

enum : int16_t {
    _dialog_color_static_text,
    _dialog_color_edit_text,
    _dialog_color_button_text,
    _dialog_color_list_enabled_text,
    _dialog_color_list_disabled_text,
    _dialog_color_list_warning_text,
    _dialog_color_list_highlight,
    _dialog_color_list_highlighted_text,
    _dialog_color_progress_bar,
    _dialog_color_focus_box,
    _dialog_color_checkbox_text,
    _dialog_color_radio_text,
    NUMBER_OF_DIALOG_COLORS,
};

// A background transparency that leaves the background undrawn, so the items lie over what is below.
inline constexpr fixed_fraction DIALOG_BACKGROUND_NOT_DRAWN = 0xFFFF;
// The bars drawn over the software view when the game preferences ask for transparency.
inline constexpr fixed_fraction DIALOG_BAR_TRANSPARENCY = 0xB333;

struct dialog_data {
    int16_t background_collection_index; // NONE for none
    int16_t background_sequence_index;
    rgb_color background_color; // used without art once _dialog_background_color_valid_flag is set
    rectangle2d bounds;         // screen coordinates
    rectangle2d dirty_bounds;   // screen coordinates; empty is (0x7FFF, 0x7FFF, -32768, -32768)
    int16_t item_inside;        // tracked while the left button is held, NONE
    word flags;                 // the low 16 bits of the creation flags
    word private_flags;
    int16_t text_target_item; // the focus, NONE
    int32_t cookie;
    int16_t sleep_time; // ticks between sleep calls of the handler, NONE for never
    int16_t slept_ticks;
    int16_t default_item;
    int16_t cancel_item;
    int16_t item_clicked; // press in progress, NONE
    int16_t sound_list_index;
    dialog_handler_proc dialog_handler;
    dialog_inhibition_proc dialog_inhibitor;
    fixed_fraction item_transparency;
    fixed_fraction transparency;
    fixed_fraction background_transparency; // 0 opaque, DIALOG_BACKGROUND_NOT_DRAWN for none
    control_data *first_control;            // drawing order
    dialog_data *prev;                      // below in the z-order
    dialog_data *next;                      // above
    int32_t ticks_at_creation;
    int32_t delay;
    rgb_color text_color;
    bitmap_data *internal_bitmap; // the dialog alone, at its size, in the screen's encoding
    boolean delay_was_set;
    action_data click_action;
    // Counts up from 1 over every dialog made, so that a dialog freed by a handler is not mistaken for a later one
    // at the same address.
    uint32_t serial;
};

struct dialog_rasterization_data {
    dialog_data *dialog;
    point2d origin;
    bitmap_data *bitmap;
    short_fixed transparency;
    int16_t padding;
};

// ---------- creation and disposal

// Null when the record cannot be made; a missing definition ends the program. NONE makes an empty dialog at
// (0, 0, 0, 0).
dialog_data *new_dialog(file_tag definition, dialog_handler_proc handler, dialog_inhibition_proc inhibitor,
    int16_t sleep_time, uint32_t flags);
void dispose_dialog(dialog_data *dialog);
// At the end of the process: logs each dialog still open and leaves it.
void close_all_dialogs();

// The z-order's bottom, null when no dialog is open.
dialog_data *get_first_dialog();
// Whether the dialog is linked with this serial (a handler may have disposed it).
bool dialog_is_open(const dialog_data *dialog, uint32_t serial);

// ---------- items of a dialog (nothing redrawn unless said)

control_data *find_control(dialog_data *dialog, int16_t item_id);
// An item made in code as a definition record would make it (art, flags and state 0), replacing one of that id.
void new_unpressed_control(dialog_data *dialog, uint32_t kind, int16_t item_id, const rectangle2d *bounds,
    const char *text);
void delete_control(dialog_data *dialog, int16_t item_id);
void make_control_frontmost(dialog_data *dialog, int16_t item_id);
// A further definition loaded after the items the dialog holds, their ids counted on from them; redraws it whole.
void append_ditl(dialog_data *dialog, file_tag definition);
void shorten_ditl(dialog_data *dialog, int16_t last_item_id);
int get_dialog_item_count(dialog_data *dialog);
control_data *get_first_dialog_control(dialog_data *dialog);
void mark_control_as_hardcoded(dialog_data *dialog, int16_t item_id);

void get_dialog_bounds(dialog_data *dialog, rectangle2d *bounds);
// The area the dialog leaves is not redrawn: what moves lies over the world view, which redraws every frame.
void move_dialog(dialog_data *dialog, const rectangle2d *new_bounds);
// Hiding leaves the area it covered as it is; showing redraws the dialog whole.
void set_dialog_visible(dialog_data *dialog, boolean visible);
void set_dialog_background(dialog_data *dialog, int16_t collection_index, int16_t sequence_index);
// The dialog elements collection ('baie'); NONE without it.
int16_t dialog_elements_collection_index();
void set_dialog_background_transparency(dialog_data *dialog, fixed_fraction transparency);
void set_dialog_background_color(dialog_data *dialog, const rgb_color *color);
void set_dialog_item_transparency(dialog_data *dialog, fixed_fraction transparency);
void set_dialog_transparency(dialog_data *dialog, fixed_fraction transparency);
int16_t get_dialog_sound_list_index(dialog_data *dialog);
rgb_color *get_dialog_color(rgb_color *color, int16_t index);
void get_dialog_item_bounds(dialog_data *dialog, int16_t item_id, rectangle2d *bounds);
void set_dialog_item_bounds(dialog_data *dialog, int16_t item_id, const rectangle2d *bounds);
void set_dialog_item_bounds_hard(dialog_data *dialog, int16_t item_id, const rectangle2d *bounds);
void offset_dialog_item(dialog_data *dialog, int16_t item_id, int dx, int dy);
void set_dialog_item_keyboard_equivalent(dialog_data *dialog, int16_t item_id, int16_t ascii_code,
    int16_t modifier_bit);
boolean bitmap_get_item_enabled(dialog_data *dialog, int16_t item_id);
boolean bitmap_get_item_visible(dialog_data *dialog, int16_t item_id);
int32_t get_bitmap_item_tag(dialog_data *dialog, int16_t item_id);
void bitmap_set_item_enabled(dialog_data *dialog, int16_t item_id, boolean enabled);
void bitmap_set_item_visible(dialog_data *dialog, int16_t item_id, boolean visible);

// ---------- the dirty model

// The item and its background are redrawn, and with them its whole dialog and everything over it.
void set_dialog_item_dirty(dialog_data *dialog, int16_t item_id);
void set_dialog_dirty(dialog_data *dialog);
void set_all_dialogs_dirty();
// A screen rectangle redrawn in every dialog from the bottom up.
void invalidate_dialog_rectangle(const rectangle2d *rectangle);
boolean dialog_exists_in_rectangle(const rectangle2d *rectangle);
boolean get_popup_dialog_union_rect(rectangle2d *rectangle);

// ---------- per frame

void idle_dialogs();
// The union of what the dialogs will redraw, and whether the screen is cleared to black first.
boolean dialogs_are_dirty(rectangle2d *dirty, boolean *erase_to_black);
// The screen bitmap under software drawing; null under a hardware rasteriser, which composites the dialogs' own
// bitmaps afterwards.
void render_dialogs(bitmap_data *screen);
// Draws a visible dialog's dirty part into a bitmap whose origin is the dialog's top-left.
void draw_dialog_into_bitmap(bitmap_data *bitmap, dialog_data *dialog);
// Draws the dialog into its own bitmap, made on first use at its size in this encoding; a transparent dialog's is
// cleared first. False, keeping no bitmap, when it cannot be made.
bool draw_dialog_into_internal_bitmap(dialog_data *dialog, int16_t encoding);
// With a null dialog the walk starts at the bottom, otherwise above the record's dialog; only dialogs holding their
// own bitmap are given.
boolean get_dialog_to_rasterize(dialog_rasterization_data *rasterization);
void get_rasterization_data_for_dialog(dialog_data *dialog, dialog_rasterization_data *rasterization);

// The "UI" preference read at the first item drawn; tests give it back.
void reset_dialog_debug_preference();

} // namespace vesk
