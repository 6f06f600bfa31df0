// game_sounds.h: announcer sounds.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_game_sounds();

void initialize_game_sounds_for_new_map();
void dispose_game_sounds_from_old_map();
void update_game_sounds(int32_t ticks_elapsed);
void queue_game_sound(int16_t index);

} // namespace vesk
