// popup_control.h: the popup menu item.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t popup_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
