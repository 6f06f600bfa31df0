// carnage_graph_control.h: the post-game graph item: one line per team of a running total against game time.
#pragma once

#include <cstdint>

namespace vesk {

struct dialog_data;

enum : int16_t {
    _total_score_vs_time,
    _total_kills_vs_time,
    _total_damage_vs_time,
    _total_units_vs_time,
    _player_kills_vs_time,
    NUMBER_OF_GRAPH_TYPES
};

intptr_t carnage_graph_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// One sample's value for a team: the sum, in 16 bits, of what the team's counted players (humans, and computer
// players too in custom scoring) did in that sample.
int16_t value_from_time_sample(int16_t type, int16_t sample_index, int16_t team_index);
// Whether the running game has the data for a graph type: the score graph only in cattle drive, the units graph never.
bool graph_type_is_valid(int16_t type);
// Shows a valid type; any other changes nothing.
void set_carnage_graph_type(dialog_data *dialog, int16_t item_id, int16_t type);
// The type shown, NONE for an item that is not a carnage graph.
int16_t get_carnage_graph_type(dialog_data *dialog, int16_t item_id);

} // namespace vesk
