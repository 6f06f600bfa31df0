// player_list_buddy_control.cpp: the buddy and order lists of the online lobby: player lists that ask the lobby for
// fresh buddy or order data once a minute.

#include "dialogs/player_list_buddy_control.h"

#include "dialogs/bitmap_controls.h"
#include "dialogs/list_control.h"
#include "dialogs/player_list_control.h"
#include "foundation/linux_utilities.h"
#include "metaserver/metaserver_lib.h"

namespace vesk {

// One time a kind, shared by every open list of it: a second buddy list asks no more often than one.
static struct {
    uint32_t time_at_last_query_buddy;
    uint32_t time_at_last_query_order;
    uint32_t (*tick_source)();
} player_list_queries;

void set_player_list_query_tick_source(uint32_t (*tick_source)())
{
    player_list_queries.tick_source = tick_source;
}

void reset_player_list_query_times()
{
    player_list_queries.time_at_last_query_buddy = 0;
    player_list_queries.time_at_last_query_order = 0;
}

intptr_t order_or_buddy_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters,
    int16_t type)
{
    intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
    switch (verb) {
    case _control_new_completion_verb: complete_player_list(dialog, item_id, false); break;
    case _control_requires_idle_time_verb: return 1;
    case _control_idle_verb: {
        uint32_t now = player_list_queries.tick_source ? player_list_queries.tick_source() : machine_tick_count();
        uint32_t &last = type == 0 ? player_list_queries.time_at_last_query_buddy
                                   : player_list_queries.time_at_last_query_order;
        if (now - last > TIME_TO_RESEND_BUDDY_QUERY) {
            if (type == 0) {
                send_buddy_query();
            } else {
                send_order_query();
            }
            last = now;
        }
        break;
    }
    default: break;
    }
    return result;
}

intptr_t buddy_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return order_or_buddy_list_control_def_proc(verb, dialog, item_id, parameters, 0);
}

intptr_t order_list_control_def_proc(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    return order_or_buddy_list_control_def_proc(verb, dialog, item_id, parameters, 1);
}

} // namespace vesk
