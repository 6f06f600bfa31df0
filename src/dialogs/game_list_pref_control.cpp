// game_list_pref_control.cpp: the preferred game list of the online lobby: the lobby's answers to the stored
// preferred-game search, with their latency, re-asked every ten seconds.

#include "dialogs/game_list_pref_control.h"

#include "dialogs/bitmap_controls.h"
#include "dialogs/game_list_control.h"
#include "dialogs/list_control.h"
#include "metaserver/metaserver_lib.h"

namespace vesk {

// Runs the preferred list as a layer over the plain list control and the shared game list code.
// For each verb the base handler acts first; creation then sets up the rows and stores a default
// search, and idle time updates pings, counts down and resends the query. The two times are
// file-wide, so they are shared by every list using this handler. The row functions at the end
// forward to the game list ones.
static struct {
    uint32_t ticks_at_last_game_update_idle;
    uint32_t time_at_last_query;
} pref_game_list_globals;

void reset_pref_game_list_query_time()
{
    pref_game_list_globals.time_at_last_query = 0;
}

static void store_default_preferred_query()
{
    // Zeroing the whole query first gives each field not set below a known value.
    game_search_query query = {};
    query.s_game_type = -1;
    query.s_game_scoring = 5;
    query.veterans = 1;
    query.unit_trading = 1;
    query.teams = 1;
    query.alliances = 1;
    query.enemy_visibility = 1;
    set_preferred_game_query(&query);
}

intptr_t game_list_pref_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    case _control_new_completion_verb: {
        intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
        complete_game_list(dialog, item_id, _preferred_game_list_variant);
        store_default_preferred_query();
        // The query time is not reset here: a list created again 4000 ticks after the last query
        // still waits out the remaining 6000.
        pref_game_list_globals.ticks_at_last_game_update_idle = 0;
        return result;
    }
    case _control_requires_idle_time_verb: {
        intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
        // A zero answer from the base becomes 1, because pinging, countdown and queries all depend
        // on idle calls.
        return result ? result : 1;
    }
    case _control_idle_verb: {
        intptr_t result = list_control_def_proc(verb, dialog, item_id, parameters);
        uint32_t now = game_list_tick_count();
        // One sort after the whole pass: sorting inside it would move rows the pass has yet to reach.
        if (game_list_ping_step(dialog, item_id, now)) bitmap_sort_list(dialog, item_id);
        game_list_countdown_step(dialog, item_id, now, &pref_game_list_globals.ticks_at_last_game_update_idle);
        // The unsigned difference stays right when the tick count wraps. The test is strict: at
        // exactly 10000 ticks nothing is sent.
        if (now - pref_game_list_globals.time_at_last_query > TIME_TO_RESEND_PREFERRED_QUERY) {
            send_preferred_game_query();
            pref_game_list_globals.time_at_last_query = now;
        }
        return result;
    }
    default: return list_control_def_proc(verb, dialog, item_id, parameters);
    }
}

void add_game_to_pref_list(dialog_data *dialog, int16_t item_id, const net_game_description *game)
{
    add_game_to_list(dialog, item_id, game);
}

void change_game_in_pref_list(dialog_data *dialog, int16_t item_id, net_game_description *game)
{
    change_game_in_list(dialog, item_id, game);
}

void delete_pref_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host)
{
    delete_game_by_host(dialog, item_id, host);
}

void select_pref_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host)
{
    select_game_by_host(dialog, item_id, host);
}

boolean get_pref_game_list_selection(dialog_data *dialog, int16_t item_id, net_game_description *game)
{
    return get_game_list_selection(dialog, item_id, game);
}

void clear_pref_game_list(dialog_data *dialog, int16_t item_id)
{
    clear_game_list(dialog, item_id);
}

} // namespace vesk
