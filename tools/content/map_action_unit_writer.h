// map_action_unit_writer.h: script actions that order, test and query units ("atta", "gene", "move", "pick",
// "tuni", "quni", "geom"), each with its subjects and the rows a test or a demo map adds.
#pragma once

#include <cstdint>
#include <vector>

#include "content/map_action_writer.h"
#include "world/world.h"

namespace vesk {

// A list of 16-bit elements (unit, object or action identifiers, angles) of the type.
content_map_action_parameter content_short_list_parameter(field_tag field_name, int16_t type,
    const std::vector<int16_t> &values);
content_map_action_parameter content_points_parameter(field_tag field_name, const std::vector<world_point2d> &points);

// The unit identifiers as "subj", then the rows given.
content_map_action content_attack_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows = {});
content_map_action content_general_command_action(const std::vector<int16_t> &subjects, int32_t type);
// With the waypoints as "wayp" (none: no row) and one flag row per tag in flags.
content_map_action content_movement_action(const std::vector<int16_t> &subjects,
    const std::vector<world_point2d> &waypoints, const std::vector<field_tag> &flags = {},
    std::vector<content_map_action_parameter> rows = {});
content_map_action content_pick_up_action(const std::vector<int16_t> &subjects, const std::vector<int16_t> &objects);
// Tests ("tuni") and queries ("quni") of the units, with the rows given.
content_map_action content_test_units_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows = {});
content_map_action content_query_units_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows = {});
// The geometry filter ("geom") of these rows: its subjects, region, tests and result lists are all rows.
content_map_action content_geometry_filter_action(std::vector<content_map_action_parameter> rows);
// A list of field names (the result lists "insi", "outs", "inlo", "oulo", tag lists).
content_map_action_parameter content_field_name_list_parameter(field_tag field_name,
    const std::vector<field_tag> &names);

} // namespace vesk
