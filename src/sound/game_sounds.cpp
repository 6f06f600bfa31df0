// game_sounds.cpp: announcer sounds.

#include "sound/game_sounds.h"

namespace vesk {

// Least version: sound is not built yet, so there is nothing to set up.
void initialize_game_sounds()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_game_sounds_for_new_map()
{
}

void dispose_game_sounds_from_old_map()
{
}

void update_game_sounds(int32_t /*ticks_elapsed*/)
{
}

void queue_game_sound(int16_t /*index*/)
{
}

} // namespace vesk
