// loading_progress_dialog.cpp: the map loading progress dialog.

#include "interface/loading_progress_dialog.h"

namespace vesk {

// No dialog can be opened yet, so there is never a bar to advance.
void update_map_loading_progress_dialog()
{
}

} // namespace vesk
