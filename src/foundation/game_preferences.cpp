// game_preferences.cpp: the game preference record.

#include "foundation/game_preferences.h"

namespace vesk {

game_preferences_data game_preferences;

// Nothing is stored yet, so every run counts as the first.
void initialize_game_preferences()
{
    game_preferences.run_count = 1;
}

void write_game_preferences()
{
}

} // namespace vesk
