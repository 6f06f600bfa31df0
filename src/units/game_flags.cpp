// game_flags.cpp: capture flags of team games.

#include "units/game_flags.h"

namespace vesk {

// Least version: flags are not built yet, so there is nothing to set up.
void initialize_flags()
{
}

} // namespace vesk

namespace vesk {

// Least version: nothing of this subsystem is built yet, so there is nothing to set up, run or free.

void initialize_flags_for_new_map()
{
}

void dispose_flags_from_old_map()
{
}

// Least version: team-game flags are not built yet, so no scenery becomes one and flag scenery is removed.
bool new_flag(marker_data * /*marker*/, int32_t /*flag_number*/)
{
    return false;
}

// Least version: no flag stands on a map yet, so there is no goal to store.
void new_goal(int16_t /*team_index*/, int16_t /*vertex_count*/, const world_point2d * /*vertices*/)
{
}

// Least version: no flag stands on a map yet, so every team counts none and nothing holds the end back.
bool count_team_flags(int16_t *flag_counts, uint32_t /*flags*/, int32_t /*ticks_elapsed*/)
{
    for (int16_t team = 0; team < 16; ++team) flag_counts[team] = 0;
    return true;
}

int16_t get_number_of_numbered_flags()
{
    return 0;
}

int16_t get_number_of_unnumbered_flags()
{
    return 0;
}

// Least version: no flag stands on a map yet, so no dormant projectile belongs to one.
void reclaim_dormant_flag(int16_t /*object_index*/)
{
}

// Least version: capture flags come with the team games; no flag stands on a map yet, so nothing is bumped.
bool monster_bumped_flag(int16_t /*monster_index*/, int16_t /*flag_object_index*/, short_world_distance /*velocity*/)
{
    return false;
}

// Least version: capture flags come with the team games; no flag stands on a map yet to take damage.
void accelerate_flag(const damage_definition * /*definition*/, damage_data * /*data*/, int16_t /*flag_index*/)
{
}

} // namespace vesk
