// game_flags.h: capture flags of team games.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct marker_data;

void initialize_flags();

void initialize_flags_for_new_map();
void dispose_flags_from_old_map();

// Makes the object a scenery marker placed into a team-game flag; false when the flag has no place in the game.
bool new_flag(marker_data *marker, int32_t flag_number);

// Options of count_team_flags, chosen per scoring type by the rankings.
enum : uint32_t {
    _score_goals_flag = 1u << 0,
    _count_contested_flags_flag = 1u << 1,
    _return_neutral_flags_to_original_owner_flag = 1u << 2,
    _use_minimum_time_of_possession_flag = 1u << 3,
    _count_neutral_flags_as_contested_flag = 1u << 4,
};
inline constexpr int16_t MAXIMUM_FLAGS_PER_MAP = 32;

// Stores a team's goal line from the first two vertices (a team outside 0..15 or fewer than 2 vertices: ignored).
void new_goal(int16_t team_index, int16_t vertex_count, const world_point2d *vertices);
// The per-ranking step: the flags each team counts (one entry per team, 16), whatever the options make of
// contested, delivered and scored flags; whether every flag is securely held.
bool count_team_flags(int16_t *flag_counts, uint32_t flags, int32_t ticks_elapsed);
int16_t get_number_of_numbered_flags();
int16_t get_number_of_unnumbered_flags();
// A dormant projectile came to rest: when it belongs to a flag, its object is the flag's again.
void reclaim_dormant_flag(int16_t object_index);

struct damage_definition;
struct damage_data;
// Damage reaching a flag's object: a token becomes a dormant projectile again and is thrown; a banner stands.
void accelerate_flag(const damage_definition *definition, damage_data *data, int16_t flag_index);
// A unit walking into a flag's object: a token is kicked at that speed (true), a banner stands (false).
bool monster_bumped_flag(int16_t monster_index, int16_t flag_object_index, short_world_distance velocity);

} // namespace vesk
