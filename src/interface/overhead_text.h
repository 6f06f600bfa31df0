// overhead_text.h: text shown over units.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_overhead_text();

void initialize_overhead_text_for_new_map();
void dispose_overhead_text_from_old_map();
void update_overhead_text();

} // namespace vesk
