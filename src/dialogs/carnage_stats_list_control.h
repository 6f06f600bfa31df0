// carnage_stats_list_control.h: the post-game statistics list item.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

intptr_t carnage_stats_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

} // namespace vesk
