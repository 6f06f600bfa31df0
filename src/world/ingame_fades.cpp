// ingame_fades.cpp: in-game fades of the screen.

#include "world/ingame_fades.h"

namespace vesk {

void initialize_ingame_fades()
{
}

} // namespace vesk

namespace vesk {

// Least versions: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_ingame_fades_for_new_game()
{
}

void update_ingame_fades()
{
}

} // namespace vesk
