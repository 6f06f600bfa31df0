// player_statistics.h: statistics, rankings and game results.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_player_statistics();

} // namespace vesk
