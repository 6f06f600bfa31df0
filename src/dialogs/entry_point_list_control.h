// entry_point_list_control.h: the entry point list item: the maps a player may start.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t entry_point_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
