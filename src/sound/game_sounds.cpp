// game_sounds.cpp: announcer sounds.

#include "sound/game_sounds.h"

namespace vesk {

void initialize_game_sounds()
{
}

} // namespace vesk
