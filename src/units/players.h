// players.h: players and teams.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_players();

} // namespace vesk
