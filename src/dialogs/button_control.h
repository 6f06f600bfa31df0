// button_control.h: buttons, checkboxes and radio buttons, three kinds over one record.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr int32_t BUTTON_CONTROL_COOKIE = 0x11223344;

enum : uint32_t {
    _button_control_draw_side_by_side_flag = 1,
    _button_control_locks_flag = 2, // once in a non-zero state a click no longer changes it
    _button_control_word_wrapped_text_flag = 4,
    _button_control_stays_checked_when_disabled_flag = 8,
};

intptr_t button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t checkbox_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t radio_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The button state: 0 or 1 for a checkbox. An item that is not a button is logged and left as it is.
boolean get_checkbox_state(dialog_data *dialog, int16_t item_id);
void set_checkbox_state(dialog_data *dialog, int16_t item_id, boolean state);
// Flags first, then the shape: the shape lays the button out by its flags.
void set_button_control_flags(dialog_data *dialog, int16_t item_id, uint32_t flags);
uint32_t get_button_control_flags(dialog_data *dialog, int16_t item_id);
void set_button_control_shape(dialog_data *dialog, int16_t item_id, int16_t collection_index, int16_t sequence_index);
void set_button_control_state(dialog_data *dialog, int16_t item_id, int state);
int get_button_control_state(dialog_data *dialog, int16_t item_id);

} // namespace vesk
