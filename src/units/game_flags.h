// game_flags.h: capture flags of team games.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_flags();

} // namespace vesk
