// game_preferences.h: the game preference record "game 2".
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct game_preferences_data {
    int32_t run_count; // runs of the program, this one included
};

extern game_preferences_data game_preferences;

void initialize_game_preferences();
void write_game_preferences();

} // namespace vesk
