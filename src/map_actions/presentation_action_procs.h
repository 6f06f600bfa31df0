// presentation_action_procs.h: what a script shows and says; the overhead-text step is shared with unit control.
#pragma once

#include <cstdint>

namespace vesk {

// Applies the action's overhead-text parameters ("otxt", "otsi", "otft", "otim", "otcl", "otsh") to the units.
void overhead_text_action_proc(int16_t action_index, const int16_t *unit_indexes, int16_t unit_count);

} // namespace vesk
