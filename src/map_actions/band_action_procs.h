// band_action_procs.h: the computer's larger bands: groups and their guard and split-up states, platoons of squads
// and their marches, legions and melee bands.
#pragma once

#include <cstdint>

#include "map_actions/map_actions.h"
#include "map_actions/spatial_groups.h"
#include "world/world.h"

namespace vesk {

inline constexpr int32_t MAXIMUM_NUMBER_OF_GROUP_STATES = 16;
inline constexpr world_distance MAXIMUM_PROXIMITY_TO_INNER_RADIUS = 8192;

// Groups.
uint32_t group_action_proc(int16_t action_index);
// Makes the first (at most 16) listed actions the group's states; a non-group is reported and left alone.
void set_group_action_state(int16_t group_action_index, const int16_t *action_identifiers, int32_t count);
uint32_t guard_group_action_proc(int16_t action_index);
uint32_t split_up_group_action_proc(int16_t action_index);
// Kept for the family's completeness: no map reaches it.
uint32_t scout_group_action_proc();

// The guard rule shared by guard groups and marching platoons: whether units of the team standing at the point
// attack (new decision), with confirmed set when the decision was forced or drawn to attack. One draw at most.
bool guard_rule_attacks(const world_point2d *point, int16_t team_index, world_distance inner_radius,
    world_distance outer_radius, bool was_attacking, bool *confirmed);

// Platoons and squads.
uint32_t platoon_action_proc(int16_t action_index);
void set_platoon_state(int16_t platoon_action_index, int16_t state_action_index);
void reset_platoon(int16_t platoon_action_index);
void generate_platoon_movement_commands(int16_t platoon_action_index, const world_point2d *destination,
    angle final_facing);
uint32_t squad_action_proc(int16_t action_index);
void generate_squad_movement_commands(int16_t squad_action_index, const world_point2d *platoon_origin,
    const world_point2d *destination, angle platoon_facing, angle final_facing);
void test_squad_for_elimination(int16_t squad_action_index);

// Platoon movement ("plmo") and scouting ("plsc").
uint32_t platoon_movement_action_proc(int16_t action_index);
void interpolate_waypoint(int16_t action_index, int32_t waypoint_index, int32_t interpolated_index,
    int32_t interpolated_count, world_point2d *point);
void compute_number_of_interpolated_waypoints(int16_t action_index, int32_t waypoint_index, int32_t *count);
// The enemy group the last scouting decision chose; null before one and after a decision chose none.
extern spatial_group *global_group_to_scout;

// Legions and melee bands.
uint32_t legion_action_proc(int16_t action_index);
void call_legion_as_ally(int16_t action_index);
uint32_t melee_action_proc(int16_t action_index);

} // namespace vesk
