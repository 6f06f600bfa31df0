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

inline constexpr int32_t MAXIMUM_UNIT_STATISTICS = 512; // one per unit type of a map
struct unit_statistics {
    int32_t initial_count;
    int32_t initial_vitality;
    int32_t current_count;
    int32_t current_vitality;
    int32_t uncontrollable_count;
    int32_t kills;
    int32_t damage;
    int32_t damage_taken;
};
// The statistics of a unit type, null outside the table.
const unit_statistics *get_unit_statistics(int16_t unit_type);
// Credits damage (and a death) dealt by units of the aggressor's type to a unit.
void adjust_damage_statistics(int16_t aggressor_unit_type, int16_t target_monster_index, int32_t damage, boolean died,
    boolean netgame_target, boolean ambient_life, boolean adjust_damage, boolean scoring_hack);
// Adds units (and their vitality) to a unit type's counts.
void adjust_unit_statistics(int16_t unit_type, int32_t delta_count, int32_t delta_vitality);
void adjust_unit_statistics_for_uncontrollability(int16_t unit_type, int32_t delta_count);

// At game over: fixes the winning team from the rankings (none after a forced end or a tie for first).
void finalize_winning_team();
// Adds points to a team's score; a gain records the game time as the team's last score.
void score_points(int16_t team_index, int32_t point_delta);

// Test seams:
// The calls of adjust_damage_statistics since the map began (the first 64 kept), in order.
struct damage_statistics_call {
    int16_t aggressor_unit_type;
    int16_t target_monster_index;
    int32_t damage;
    boolean died, netgame_target, ambient_life, adjust_damage, scoring_hack;
};
int32_t get_recorded_damage_statistics(const damage_statistics_call **calls);

} // namespace vesk
