// loading_progress_dialog.h: the progress bar dialog shown while a map loads and its tags are gathered.
#pragma once

namespace vesk {

// One step of the open map loading dialog; nothing when none is open.
void update_map_loading_progress_dialog();

} // namespace vesk
