// loading_progress_dialog.cpp: the map loading progress dialog.

#include "interface/loading_progress_dialog.h"

#include "foundation/errors.h"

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

namespace vesk {

namespace {

// Least version: the dialog cannot be drawn yet, so only the bar's record is kept (what the dialog would show).
struct progress_bar_globals_data {
    boolean open;
    boolean has_bar;
    int32_t count;
    int16_t maximum_count;
    short_fixed fraction;
};
progress_bar_globals_data progress_bar_globals;

} // namespace

void open_save_game_restoring_progress_dialog(int16_t maximum)
{
    vassert(!progress_bar_globals.open, "!progress_bar_globals.dialog");
    progress_bar_globals.open = true;
    progress_bar_globals.has_bar = true;
    progress_bar_globals.maximum_count = maximum;
    progress_bar_globals.count = 0;
    progress_bar_globals.fraction = 0;
}

void update_save_game_progress_dialog()
{
    if (!progress_bar_globals.open) return;
    progress_bar_globals.count++;
    vassert(progress_bar_globals.has_bar, "progress_bar_globals.has_bar");
    int32_t maximum = progress_bar_globals.maximum_count > 0 ? progress_bar_globals.maximum_count : 42;
    int32_t fraction = progress_bar_globals.count * 256 / maximum;
    // The bar control clamps what lies outside its range.
    progress_bar_globals.fraction = short_fixed(fraction < 0 ? 0 : fraction > 256 ? 256 : fraction);
}

void close_save_game_progress_dialog()
{
    progress_bar_globals.open = false;
}

progress_bar_state get_progress_bar_state()
{
    return {progress_bar_globals.open, progress_bar_globals.count, progress_bar_globals.maximum_count,
        progress_bar_globals.fraction};
}

} // namespace vesk
