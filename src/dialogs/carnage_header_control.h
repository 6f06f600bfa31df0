// carnage_header_control.h: the post-game header item.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct dialog_data;

// The graphs' titles, one entry per graph type.
inline constexpr tag GRAPH_STRING_LIST_TAG = make_tag("ingn");

intptr_t carnage_header_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters);

// The title above the graph (a graph type) or the column header above the statistics list (a statistics type).
void set_carnage_header_type(dialog_data *dialog, int16_t item_id, int16_t type, bool is_graph);
// The type shown, NONE for an item that is not a carnage header.
int16_t get_carnage_header_type(dialog_data *dialog, int16_t item_id, bool *is_graph);

} // namespace vesk
