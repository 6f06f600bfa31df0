// monster_status_control.h: the unit status item of the in-game status bar.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t monster_status_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
