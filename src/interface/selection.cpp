// selection.cpp: unit selection: the per-action state machine that selects units and issues their commands.

#include "interface/selection.h"

#include "units/formations.h"

namespace vesk {

// Least version: there are no units to select yet, so selection has no state of its own to set up; the formations
// it orders with are started here all the same.
void initialize_selection()
{
    initialize_formations();
}

// Least version: there are no units to select yet, so no action is used.
bool update_selection(action_data *)
{
    return false;
}

// Least version: there are no units to select yet, so a map has no selection of its own to set up or free.
void initialize_selection_for_new_map()
{
    initialize_formations_for_new_map();
}

void dispose_selection_from_old_map()
{
    dispose_formations_from_old_map();
}

} // namespace vesk
