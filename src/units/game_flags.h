// game_flags.h: capture flags of team games.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_flags();

void initialize_flags_for_new_map();
void dispose_flags_from_old_map();

} // namespace vesk
