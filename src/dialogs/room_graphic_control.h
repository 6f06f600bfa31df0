// room_graphic_control.h: the room graphic item of the online lobby.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t room_graphic_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
