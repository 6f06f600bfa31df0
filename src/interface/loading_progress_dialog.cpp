// loading_progress_dialog.cpp: the map loading progress dialog.

#include "interface/loading_progress_dialog.h"

namespace vesk {

// Least version: no dialog can be opened yet, so there is never a bar to advance.
void update_map_loading_progress_dialog()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void open_map_loading_progress_dialog(tag /*mesh*/, boolean /*building_cache*/)
{
}

void reset_open_map_progress_dialog()
{
}

void close_map_loading_progress_dialog()
{
}

} // namespace vesk
