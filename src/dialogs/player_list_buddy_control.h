// player_list_buddy_control.h: the buddy and order lists of the online lobby: player lists that ask the lobby for
// fresh buddy or order data once a minute.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

inline constexpr uint32_t TIME_TO_RESEND_BUDDY_QUERY = 60000;

intptr_t buddy_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
intptr_t order_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);
// type 0 is the buddy list, 1 the order list.
intptr_t order_or_buddy_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters,
    int16_t type);

// Test seams: the clock the kinds read in place of machine_tick_count (null puts it back), and the two query times
// put back to 0 as at start.
void set_player_list_query_tick_source(uint32_t (*tick_source)());
void reset_player_list_query_times();

} // namespace vesk
