// game_flags.h: capture flags of team games: banners and kickable tokens placed by scenery markers, the goal lines
// tokens are driven across, and who holds what at every ranking.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/world.h"

namespace vesk {

struct marker_data;

inline constexpr int16_t MAXIMUM_FLAGS_PER_MAP = 32;
inline constexpr int16_t NUMBER_OF_NUMBERED_FLAGS = 9;
inline constexpr int16_t MAXIMUM_GOALS_PER_MAP = 16; // one per team
inline constexpr world_distance CATTLE_DRIVE_CONTESTED_FLAG_RADIUS = 2048;
inline constexpr world_distance EVERYTHING_ELSE_CONTESTED_FLAG_RADIUS = 2560;
// A flag taken less than this long ago is not yet securely held.
inline constexpr int32_t MINIMUM_TIME_OF_POSSESSION = 180;

enum : int16_t {
    _flag_is_banner, // a scenery object
    _flag_is_token,  // a dormant projectile object that units can kick about
};

enum : uint32_t {
    _flag_cannot_be_captured_bit,
    _flag_is_invisible_on_overhead_map_bit,

    _flag_cannot_be_captured_flag = 1u << _flag_cannot_be_captured_bit,
    _flag_is_invisible_on_overhead_map_flag = 1u << _flag_is_invisible_on_overhead_map_bit,
};

// One flag; its slot in the "flag" table is the owner index of its object. Memory only (it points at its marker).
struct flag_data {
    int16_t identifier;
    int16_t type;
    uint32_t flags;
    int16_t object_index;
    int16_t projectile_type;  // a token's, to wake it as; NONE for a banner
    int16_t owner_team_index; // NONE: neutral
    int16_t last_owner_team_index;
    int16_t original_owner_team_index;
    int16_t number;             // 0..8, NONE for an unnumbered flag
    marker_data *marker;        // to place a reset token again
    int32_t time_of_possession; // ticks since the owner last changed
    int16_t unused[2];
};

enum : uint16_t { _goal_is_valid_flag = 1 };

struct goal_data {
    uint16_t flags;
    int16_t padding;
    world_point2d vertices[2]; // the line runs from the first to the second
};
static_assert(sizeof(goal_data) == 20);

// The table's globals block, cleared at every map start.
struct flag_globals {
    int16_t number_of_unnumbered_flags;
    int16_t number_of_numbered_flags;
    uint32_t numbered_flags_flags;     // a bit per number in use
    int16_t neutral_color_table_index; // NONE until the first flag
    int16_t padding;
    int16_t team_color_table_indexes[MAXIMUM_GOALS_PER_MAP];
    goal_data goals[MAXIMUM_GOALS_PER_MAP];
};
static_assert(sizeof(flag_globals) == 364);

extern datum_globals flag_data_globals;

inline flag_data *try_and_get_flag_data(int32_t index)
{
    if (flag_data_globals.count == NONE) return nullptr;
    return static_cast<flag_data *>(try_and_get_datum(&flag_data_globals, index));
}
// Null between maps.
flag_globals *get_flag_globals();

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
