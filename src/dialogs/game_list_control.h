// game_list_control.h: the game list item of the online lobby.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t game_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
