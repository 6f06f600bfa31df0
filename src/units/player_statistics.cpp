// player_statistics.cpp: statistics, rankings and game results.

#include "units/player_statistics.h"

#include "render/render_rasterize.h"

namespace vesk {

// Least version: player statistics are not built yet, so there is nothing to set up.
void initialize_player_statistics()
{
    register_postrasterization_effect(1, rasterize_rankings);
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_player_statistics_for_new_map()
{
}

void dispose_player_statistics_from_old_map()
{
}

void update_player_statistics()
{
}

} // namespace vesk

namespace vesk {

// Least version: the rankings overlay is not built yet, so a frame shows none.
void rasterize_rankings(view_data *)
{
}

} // namespace vesk
