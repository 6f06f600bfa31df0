// game_sounds.h: announcer sounds.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_game_sounds();

} // namespace vesk
