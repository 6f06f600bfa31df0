// plugin_list_control.h: the plugin list item.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t plugin_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
