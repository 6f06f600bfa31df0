// button_control.h: buttons, checkboxes and radio buttons, three kinds over one record.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

inline constexpr int32_t BUTTON_CONTROL_COOKIE = 0x11223344;

intptr_t button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t checkbox_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t radio_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The button state: 0 or 1 for a checkbox. An item that is not a button is logged and left as it is.
boolean get_checkbox_state(dialog_data *dialog, int16_t item_id);
void set_checkbox_state(dialog_data *dialog, int16_t item_id, boolean state);

} // namespace vesk
