// button_control.h: buttons, checkboxes and radio buttons, three kinds over one record.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct dialog_data;

inline constexpr int32_t BUTTON_CONTROL_COOKIE = 0x11223344;
inline constexpr int MAXIMUM_BUTTON_NAME_LENGTH = 127;
inline constexpr int16_t SIDE_BY_SIDE_INSET = 4;
// A push button narrower than this takes the short art, then the medium art, else the long.
inline constexpr int16_t SHORT_BUTTON_WIDTH_THRESHHOLD = 66;
inline constexpr int16_t MEDIUM_BUTTON_WIDTH_THRESHHOLD = 95;
// The column the art keeps at the left of a word-wrapped button.
inline constexpr int16_t WORD_WRAPPED_ART_COLUMN_WIDTH = 45;

enum : uint32_t {
    _button_control_draw_side_by_side_flag = 1,
    _button_control_locks_flag = 2, // once in a non-zero state a click no longer changes it
    _button_control_word_wrapped_text_flag = 4,
    _button_control_stays_checked_when_disabled_flag = 8,
};

// Sequences of the dialog elements collection the buttons draw from.
enum : int16_t {
    _dialog_elements_sequence_checkbox = 1,
    _dialog_elements_sequence_radio_button = 2,
    _dialog_elements_sequence_medium_button = 3,
    _dialog_elements_sequence_short_button = 8,
    _dialog_elements_sequence_long_button = 11,
};

struct button_control_data {
    int32_t cookie;
    rectangle2d original_bounds; // as the definition gave them; the art is centred on it
    rectangle2d text_bounds;
    int16_t frame_collection_index, frame_sequence_index; // drawn over the art; NONE for none
    int16_t collection_index, sequence_index;             // NONE for none
    int16_t color_table_index, color_table_permutation;   // NONE for none
    int16_t state;
    int16_t number_of_states; // 0: no art
    fixed transparency;
    const rgb_color *replacement_colors; // the caller's, kept alive by it
    uint32_t flags;
    char name[MAXIMUM_BUTTON_NAME_LENGTH + 1];
    rgb_color text_color;
};

// The transparency a control of its own transparency draws at: a disabled one halfway on to invisible (32768 for an
// opaque one), clamped to 0..65535. Buttons, static texts and tabs share it.
fixed control_drawing_transparency(fixed transparency, bool disabled);

// Pixels of a drawing made without transparency of its own, kept so that the drawing can be taken back to a
// transparency once made: for controls whose drawing is several pieces, each at a transparency of its own.
struct see_through_drawing {
    struct bitmap_data *saved; // the area before the drawing; null when the drawing stays as made
    rectangle2d area;
    fixed transparency;
};
// Keeps the destination's pixels in the area (clipped to it) when the transparency is above 0.
void begin_see_through_drawing(see_through_drawing *drawing, struct bitmap_data *destination, const rectangle2d *area,
    fixed transparency);
// What was drawn since the beginning now shows at the transparency over what was there; frees the copy.
void end_see_through_drawing(see_through_drawing *drawing, struct bitmap_data *destination);

// Grows the item to hold every bitmap of the sequence placed by its registration point at the centre of original
// (the union with original); nothing when the sequence is not there.
void grow_item_to_sequence_art(dialog_data *dialog, int16_t item_id, const rectangle2d *original, int16_t collection,
    int16_t sequence);

// The 'baie' collection the generic controls draw from, loaded when need be; NONE without collection definitions.
int16_t dialog_elements_collection_for_controls();

intptr_t button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t checkbox_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t radio_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// Each accessor on an item that is not a button logs it and touches nothing (a getter answers 0 or an empty name).
void set_button_control_name(dialog_data *dialog, int item_id, const char *name);
void get_button_control_name(dialog_data *dialog, int item_id, char *buffer, int buffer_length);
// Flags first, then the shape: the shape lays the button out by its flags.
void set_button_control_shape(dialog_data *dialog, int item_id, int16_t collection_index, int16_t sequence_index);
void set_button_control_number_of_states(dialog_data *dialog, int item_id, int16_t number_of_states);
void set_button_control_frame_shape(dialog_data *dialog, int item_id, int16_t collection_index, int16_t sequence_index);
void set_button_control_color_table(dialog_data *dialog, int item_id, int16_t color_table_index, int16_t permutation);
void set_button_control_replacement_colors(dialog_data *dialog, int item_id, const rgb_color *replacement_colors);
void set_button_control_state(dialog_data *dialog, int item_id, int state);
int get_button_control_state(dialog_data *dialog, int item_id);
void set_button_control_flags(dialog_data *dialog, int item_id, uint32_t flags);
uint32_t get_button_control_flags(dialog_data *dialog, int item_id);
void set_button_transparency(dialog_data *dialog, int item_id, fixed transparency);
void set_button_control_text_color(dialog_data *dialog, int item_id, const rgb_color *color);
void get_button_control_original_bounds(dialog_data *dialog, int item_id, rectangle2d *bounds);
// Neither redraws nor lays the button out again: the caller sets the shape after it.
void set_button_control_original_bounds(dialog_data *dialog, int item_id, const rectangle2d *bounds);

// The button state: 0 or 1 for a checkbox or radio button.
boolean get_checkbox_state(dialog_data *dialog, int16_t item_id);
void set_checkbox_state(dialog_data *dialog, int16_t item_id, boolean state);
boolean get_radio_button_state(dialog_data *dialog, int16_t item_id);
void set_radio_button_state(dialog_data *dialog, int16_t item_id, boolean state);
// State 1 on the selected item and 0 on every other item from first to last; nothing when first > last.
void set_radio_button_family(dialog_data *dialog, int16_t first_item, int16_t selected_item, int16_t last_item);

} // namespace vesk
