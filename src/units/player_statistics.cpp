// player_statistics.cpp: statistics, rankings and game results.

#include "units/player_statistics.h"

namespace vesk {

void initialize_player_statistics()
{
}

} // namespace vesk
