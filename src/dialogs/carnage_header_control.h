// carnage_header_control.h: the post-game header item.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t carnage_header_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
