// game_list_pref_control.h: the preferred game list of the online lobby: the lobby's answers to the stored
// preferred-game search, with their latency, re-asked every ten seconds.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;
struct net_game_description;

intptr_t game_list_pref_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

void add_game_to_pref_list(dialog_data *dialog, int16_t item_id, const net_game_description *game);
void change_game_in_pref_list(dialog_data *dialog, int16_t item_id, net_game_description *game);
void delete_pref_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host);
void select_pref_game_by_host(dialog_data *dialog, int16_t item_id, uint32_t host);
boolean get_pref_game_list_selection(dialog_data *dialog, int16_t item_id, net_game_description *game);
void clear_pref_game_list(dialog_data *dialog, int16_t item_id);

// Test seam: the query time back to 0, as at start.
void reset_pref_game_list_query_time();

} // namespace vesk
