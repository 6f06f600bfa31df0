// overhead_text.h: text shown over units.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_overhead_text();

} // namespace vesk
