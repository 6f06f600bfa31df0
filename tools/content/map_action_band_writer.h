// map_action_band_writer.h: script actions of the computer's larger bands: groups with their guard and split-up
// states, platoons of squads with their marches, legions and melee bands. Each takes what the procedure requires
// and the rows a test or a demo map adds.
#pragma once

#include <cstdint>
#include <vector>

#include "content/map_action_writer.h"
#include "world/world.h"

namespace vesk {

// A group ("grou") of the units running these states.
content_map_action content_group_action(const std::vector<int16_t> &subjects, const std::vector<int16_t> &states,
    std::vector<content_map_action_parameter> rows = {});
// A guard state ("guar") at the point with its two radii and its guarding and attacking states.
content_map_action content_guard_action(world_point2d point, world_distance inner_radius, world_distance outer_radius,
    int16_t guarding_state, int16_t attacking_state, std::vector<content_map_action_parameter> rows = {});
// A split-up state ("spup"): bracket k's setup actions stand in a row named "sp0k".
content_map_action content_split_up_action(const std::vector<int32_t> &thresholds,
    const std::vector<std::vector<int16_t>> &setups_per_bracket, std::vector<content_map_action_parameter> rows = {});
field_tag content_split_up_setup_field(int32_t bracket);
// A setup action: a unit count (count NONE: none; fraction in 16.16 when is_fraction), the child's initial states,
// and a decision point when given.
content_map_action content_setup_action(int32_t count, bool is_fraction, const std::vector<int16_t> &initial_states,
    const world_point2d *decision_point = nullptr);

// A platoon ("plat") of these squads, laid out about centre at facing, choosing one of the states.
content_map_action content_platoon_action(const std::vector<int16_t> &squads, world_point2d center, angle facing,
    const std::vector<int16_t> &states, std::vector<content_map_action_parameter> rows = {});
content_map_action content_squad_action(const std::vector<int16_t> &subjects, world_point2d center,
    int32_t formation_index, std::vector<content_map_action_parameter> rows = {});
// A platoon's march ("plmo", or "plsc" when scouting) along the route, with its two radii.
content_map_action content_platoon_movement_action(bool scouting, world_distance inner_radius,
    world_distance outer_radius, const std::vector<world_point2d> &route,
    std::vector<content_map_action_parameter> rows = {});

// A legion ("legi") holding the line (rear, front) with one group per unit container, placed at the points.
content_map_action content_legion_action(world_point2d rear, world_point2d front,
    const std::vector<int16_t> &unit_containers, const std::vector<world_point2d> &group_centers,
    std::vector<content_map_action_parameter> rows = {});
// A melee band ("mele") of these units.
content_map_action content_melee_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows = {});

// A list of 32-bit elements of the type (integers, distances, fixed values).
content_map_action_parameter content_long_list_parameter(field_tag field_name, int16_t type,
    const std::vector<int32_t> &values);

} // namespace vesk
