// game_flags.cpp: capture flags of team games.

#include "units/game_flags.h"

namespace vesk {

void initialize_flags()
{
}

} // namespace vesk
