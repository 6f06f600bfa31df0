// map_action_unit_writer.cpp: script actions that order, test and query units.

#include "content/map_action_unit_writer.h"

#include <cstring>

namespace vesk {

namespace {

// Builds the script actions that order, test and query units, and supplies the list packers that
// the neighbouring writers use too. Values of any element type pass through parameter_of, which
// copies them into a row as raw bytes. Builders acting on units then go through action_of, which
// puts the subject row ahead of all others. The geometry filter bypasses it, because its subjects
// are part of the caller's rows.
constexpr field_tag SUBJECT_FIELD_NAME = make_tag("subj");

// One copy serves identifiers, points and tags alike, provided the element can be copied bytewise.
// Three 16-bit identifiers give 6 bytes. No element count is stored in the row, and nothing
// compares the type with the element's width, so the two must be paired correctly by the caller.
template <typename element>
content_map_action_parameter parameter_of(field_tag field_name, int16_t type, const std::vector<element> &values)
{
    content_map_action_parameter row = {field_name, type, std::vector<byte>(values.size() * sizeof(element))};
    // The data pointer of an empty vector may be null, which memcpy must not be given.
    if (!values.empty()) memcpy(row.elements.data(), values.data(), row.elements.size());
    return row;
}

content_map_action action_of(action_tag tag, const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    content_map_action action;
    action.tag = tag;
    action.parameters.push_back(
        content_short_list_parameter(SUBJECT_FIELD_NAME, _parameter_monster_identifier, subjects));
    for (content_map_action_parameter &row : rows) action.parameters.push_back(std::move(row));
    return action;
}

} // namespace

// Gives other files access to the template above, which is private to this one.
content_map_action_parameter content_short_list_parameter(field_tag field_name, int16_t type,
    const std::vector<int16_t> &values)
{
    return parameter_of(field_name, type, values);
}

// Points are stored with the in-memory layout of world_point2d, so a change to that struct changes
// the bytes written.
content_map_action_parameter content_points_parameter(field_tag field_name, const std::vector<world_point2d> &points)
{
    return parameter_of(field_name, _parameter_world_point2d, points);
}

// Only the attackers are an argument; a target has to be among the rows.
content_map_action content_attack_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("atta"), subjects, std::move(rows));
}

content_map_action content_general_command_action(const std::vector<int16_t> &subjects, int32_t type)
{
    return action_of(make_tag("gene"), subjects,
        {content_long_parameter(make_tag("type"), _parameter_integer, {type})});
}

// The caller's rows come before the waypoints and flags here, giving "subj", the rows, "wayp",
// then one row per flag.
content_map_action content_movement_action(const std::vector<int16_t> &subjects,
    const std::vector<world_point2d> &waypoints, const std::vector<field_tag> &flags,
    std::vector<content_map_action_parameter> rows)
{
    // Appends to this function's own copy of rows, and writes no "wayp" row when there is no
    // route.
    if (!waypoints.empty()) rows.push_back(content_points_parameter(make_tag("wayp"), waypoints));
    for (field_tag flag : flags) rows.push_back(content_flag_parameter(flag));
    return action_of(make_tag("move"), subjects, std::move(rows));
}

content_map_action content_pick_up_action(const std::vector<int16_t> &subjects, const std::vector<int16_t> &objects)
{
    return action_of(make_tag("pick"), subjects,
        {content_short_list_parameter(make_tag("obje"), _parameter_object_identifier, objects)});
}

content_map_action content_test_units_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("tuni"), subjects, std::move(rows));
}

content_map_action content_query_units_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("quni"), subjects, std::move(rows));
}

// Sets the rows exactly as given; going through action_of would force a "subj" row of unit
// identifiers in front.
content_map_action content_geometry_filter_action(std::vector<content_map_action_parameter> rows)
{
    content_map_action action;
    action.tag = make_tag("geom");
    action.parameters = std::move(rows);
    return action;
}

content_map_action_parameter content_field_name_list_parameter(field_tag field_name,
    const std::vector<field_tag> &names)
{
    return parameter_of(field_name, _parameter_field_name, names);
}

} // namespace vesk
