// alliances.h: which teams stand on the same side.
#pragma once

#include <cstdint>

namespace vesk {

// A team is always its own ally; otherwise false for a negative team.
bool teams_are_allied(int16_t team0, int16_t team1);

} // namespace vesk
