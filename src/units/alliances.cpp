// alliances.cpp: which teams stand on the same side.

#include "units/alliances.h"

namespace vesk {

// Least version: no team declares an alliance yet (the ally command is not built), so a team is allied only with
// itself.
bool teams_are_allied(int16_t team0, int16_t team1)
{
    return team0 == team1;
}

} // namespace vesk
