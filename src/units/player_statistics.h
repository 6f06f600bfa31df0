// player_statistics.h: statistics, rankings and game results.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

void initialize_player_statistics();

void initialize_player_statistics_for_new_map();
void dispose_player_statistics_from_old_map();
void update_player_statistics();

struct view_data;
void rasterize_rankings(view_data *view);

} // namespace vesk
