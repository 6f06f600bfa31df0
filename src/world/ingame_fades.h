// ingame_fades.h: in-game fades of the screen.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_ingame_fades();

void initialize_ingame_fades_for_new_game();
void update_ingame_fades();

struct view_data;
void rasterize_ingame_fades(view_data *view);

} // namespace vesk
