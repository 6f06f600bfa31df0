// tabbed_button_control.h: the tabbed button item.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t tabbed_button_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
