// selection.cpp: unit selection: the per-action state machine that selects units and issues their commands.

#include "interface/selection.h"

namespace vesk {

// Least version: there are no units to select yet, so selection has no state to set up.
void initialize_selection()
{
}

// Least version: there are no units to select yet, so no action is used.
bool update_selection(action_data *)
{
    return false;
}

// Least version: there are no units to select yet, so a map has no selection to set up or free.
void initialize_selection_for_new_map()
{
}

void dispose_selection_from_old_map()
{
}

} // namespace vesk
