// color_picker_control.h: the colour picker item.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t color_picker_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
