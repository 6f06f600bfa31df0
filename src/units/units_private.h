// units_private.h: what the modules of units and players share and nothing else reads.
#pragma once

#include <cstdint>

#include "game/vesk_versions.h"

namespace vesk {

// Every version rule of units and players asks this one question: "above 1300" is gameplay_version_above(1300),
// "1300 and lower" its negation, so that no gate can be written with the wrong comparison.
inline bool gameplay_version_above(int32_t gameplay_version)
{
    return current_gameplay_version > gameplay_version;
}

} // namespace vesk
