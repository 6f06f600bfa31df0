// ingame_fades.h: the one full-view fade that map actions lay over the game.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/upcalls.h"

namespace vesk {

struct view_data;

void initialize_ingame_fades();

void initialize_ingame_fades_for_new_game();
void update_ingame_fades();

// A positive duration fades the colour in toward solid as the timer counts down; a negative one fades it out and
// holds the last tint; 0 clears the fade.
void set_ingame_fade(const rgb_color *color, int32_t duration, int32_t current_duration);
// The transparency the next frame draws at (0 solid, 65535 the most see-through), or false when nothing shows.
bool get_ingame_fade_transparency(fixed_fraction *transparency);
void rasterize_ingame_fades(view_data *view);
// The fade as last set and its timer now, for tests and the modules that follow the view.
void get_ingame_fade(rgb_color *color, int32_t *duration, int32_t *timer);

} // namespace vesk
