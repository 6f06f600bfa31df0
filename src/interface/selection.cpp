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

} // namespace vesk
