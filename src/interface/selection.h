// selection.h: unit selection: the per-action state machine that selects units and issues their commands.
#pragma once

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

void initialize_selection();
// True when selection used the action.
bool update_selection(action_data *action);
void initialize_selection_for_new_map();
void dispose_selection_from_old_map();

} // namespace vesk
