// players.cpp: players and teams.

#include "units/players.h"

namespace vesk {

void initialize_players()
{
}

} // namespace vesk
