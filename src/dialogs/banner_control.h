// banner_control.h: the banner item: a collection played sequence after sequence.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t banner_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
