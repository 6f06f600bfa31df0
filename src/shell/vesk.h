// vesk.h: the map lifecycle, the one-time start-up of every subsystem, game time and the tick, and the frame's view
// and dialog steps. The game record they keep is game/game.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/cseries.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/trace.h"
#include "game/upcalls.h"

namespace vesk {

extern const short_fixed game_speed_fractions[NUMBER_OF_GAME_SPEEDS];
extern const int16_t maximum_ticks_per_frame_table[NUMBER_OF_GAME_TYPES];
extern boolean first_time_through_after_new_game;

struct new_game_data;

bool initialize_vesk();
bool initialize_vesk_for_new_map(new_game_data *data, boolean disable_local_folder);
bool dispose_vesk_from_old_map();
void game_triggered_assert();

// Game time and the tick.
void update_vesk(int32_t local_ticks_elapsed);
void advance_local_time();
void set_local_time(int32_t time);
void pause_game(boolean pause);
int32_t wait_local_time(int32_t ticks);
void adjust_game_speed(boolean increment, boolean send_to_extrema);
void set_maximum_ticks_per_frame(int16_t maximum);
void suspend_end_game(boolean suspend);
void end_game(boolean immediate);

// A dialog rectangle redrawn; while the status bar shows, the dialogs lie below it by its height.
void invalidate_vesk_dialog(const rectangle2d *rectangle);
struct view_data;
// The frame's view drawn into the render destination of frame; in software the dialogs over it are redrawn after it.
// The frame joins dirty.
void draw_vesk_view(view_data *view, const rectangle2d *frame, rectangle2d *dirty);
// The frame's dialog steps: idle, the dirty test, drawing (in software into the back buffer, under a hardware
// rasteriser into the dialogs' own bitmaps, composited in z-order); what they redrew joins dirty.
void draw_vesk_dialogs(rectangle2d *dirty);

} // namespace vesk
