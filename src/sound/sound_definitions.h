// sound_definitions.h: sound definitions ('soun').
#pragma once

#include "foundation/definitions.h"

namespace vesk {

inline constexpr int16_t MAXIMUM_SOUND_DEFINITIONS_PER_MAP = 1024;
inline constexpr int16_t SOUND_DEFINITION_SIZE = 64;

extern definition_globals sound_definitions;

} // namespace vesk
