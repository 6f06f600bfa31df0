// game_graphic_control.h: the game graphic item: a network game or film as a picture card.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t game_graphic_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
