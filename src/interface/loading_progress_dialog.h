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

// The bar shown while a saved game is restored: maximum steps expected, one update a step.
void open_save_game_restoring_progress_dialog(int16_t maximum);
void update_save_game_progress_dialog();
void close_save_game_progress_dialog();

// What the one progress bar shows: whether a dialog is open, the steps done and expected.
struct progress_bar_state {
    boolean open;
    int32_t count;
    int16_t maximum_count;
    short_fixed fraction; // 0 .. 256
};
progress_bar_state get_progress_bar_state();

} // namespace vesk
