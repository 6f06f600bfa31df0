// formations.h: the shapes units take up when moved together.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The formation a new unit takes: 0, the short line.
int16_t get_default_formation_index();
// The next formation identifier: a process-wide 16-bit counter from 0 that wraps from 32767 to 0.
int16_t get_formation_identifier();

} // namespace vesk
