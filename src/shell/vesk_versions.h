// vesk_versions.h: the gameplay versions: which release's rules are in force.
#pragma once

#include <cstdint>

namespace vesk {

inline constexpr int32_t CURRENT_GAMEPLAY_VERSION = 1805;

extern int32_t current_gameplay_version;

} // namespace vesk
