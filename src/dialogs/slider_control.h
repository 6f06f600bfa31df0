// slider_control.h: the slider, progress bar and status bar items.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t slider_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t progress_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t status_bar_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
