// overhead_map.h: the overhead map.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

struct action_data;

void initialize_overhead_map();

void initialize_overhead_map_for_new_game();
void dispose_overhead_map_from_old_game();
bool action_for_overhead_map(action_data *action);
void toggle_overhead_map_drawing_state();

struct view_data;
void rasterize_overhead_map(view_data *view);

} // namespace vesk
