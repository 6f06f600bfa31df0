// loading_progress_dialog.h: the progress bar dialog shown while a map loads and its tags are gathered.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// One step of the open map loading dialog; nothing when none is open.
void update_map_loading_progress_dialog();

void open_map_loading_progress_dialog(tag mesh, boolean building_cache);
void reset_open_map_progress_dialog();
void close_map_loading_progress_dialog();

} // namespace vesk
