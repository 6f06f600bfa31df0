// carnage_stats_list_control.h: the post-game statistics list item.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

enum : int16_t { _stats_player_or_team_rankings, _stats_permanent_player_rankings, NUMBER_OF_STATS_TYPES };

intptr_t carnage_stats_list_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// Whether the running game has the data for a statistics type: the rankings always, the permanent rankings only in
// replays and network games.
bool stats_type_is_valid(int16_t type);
// Shows a valid type; any other changes nothing.
void set_carnage_stats_type(dialog_data *dialog, int16_t item_id, int16_t type);
// The type shown, NONE for an item that is not a carnage statistics list.
int16_t get_carnage_stats_type(dialog_data *dialog, int16_t item_id);

} // namespace vesk
