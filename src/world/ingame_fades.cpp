// ingame_fades.cpp: in-game fades of the screen.

#include "world/ingame_fades.h"

namespace vesk {

void initialize_ingame_fades()
{
}

} // namespace vesk
