// player_list_buddy_control.h: the buddy and order lists of the online lobby.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t buddy_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t order_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
