// edittext_control.h: the edit text, password and key binding items.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t edittext_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t password_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t keybinding_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
