// snapshot_control.h: the snapshot item: a saved game's picture.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t snapshot_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
