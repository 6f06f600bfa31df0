// map_action_band_writer.cpp: script actions of the computer's larger bands.

#include "content/map_action_band_writer.h"

#include <cstring>

#include "content/map_action_unit_writer.h"

namespace vesk {

namespace {

// Builds script actions for groups, guards, platoons, squads, legions and melee bands as a tag
// plus an ordered list of typed parameter rows. A builder packs its arguments into head rows, and
// action_of joins them to the caller's extra rows; content_setup_action alone fills its action
// directly. Identifier lists and point lists come from the helpers of map_action_unit_writer,
// while 32-bit lists of run-time length are packed here. No state is kept between calls, so
// actions refer to one another only through the identifiers the caller passes in.
constexpr field_tag SUBJECT_FIELD_NAME = make_tag("subj");
constexpr field_tag STATES_FIELD_NAME = make_tag("stat");

// The head comes first and the extra rows follow in the order given. Nothing is merged: a row that
// repeats a field name of the head ends up as a second parameter behind it.
content_map_action action_of(action_tag tag, std::vector<content_map_action_parameter> head,
    std::vector<content_map_action_parameter> rows)
{
    content_map_action action;
    action.tag = tag;
    action.parameters = std::move(head);
    for (content_map_action_parameter &row : rows) action.parameters.push_back(std::move(row));
    return action;
}

content_map_action_parameter subjects_of(const std::vector<int16_t> &subjects)
{
    return content_short_list_parameter(SUBJECT_FIELD_NAME, _parameter_monster_identifier, subjects);
}

// Identifiers of other actions rather than of units, so the field name varies with the role they
// play: states, setups, squads or unit containers.
content_map_action_parameter actions_of(field_tag field_name, const std::vector<int16_t> &identifiers)
{
    return content_short_list_parameter(field_name, _parameter_action_identifier, identifiers);
}

// Both radii share one row, inner first, so position alone tells them apart.
content_map_action_parameter radii_of(world_distance inner_radius, world_distance outer_radius)
{
    return content_long_parameter(make_tag("radi"), _parameter_world_distance, {inner_radius, outer_radius});
}

} // namespace

// Copies the values as raw 32-bit elements in the machine's own byte order; three values give 12
// bytes. The type only labels them, so it must be one whose elements are 32 bits wide.
content_map_action_parameter content_long_list_parameter(field_tag field_name, int16_t type,
    const std::vector<int32_t> &values)
{
    content_map_action_parameter row = {field_name, type, std::vector<byte>(values.size() * sizeof(int32_t))};
    // An empty vector may hand out a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (!values.empty()) memcpy(row.elements.data(), values.data(), row.elements.size());
    return row;
}

content_map_action content_group_action(const std::vector<int16_t> &subjects, const std::vector<int16_t> &states,
    std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("grou"), {subjects_of(subjects), actions_of(STATES_FIELD_NAME, states)}, std::move(rows));
}

// The "acti" row is positional: the guarding state is element 0 and the attacking state element 1.
content_map_action content_guard_action(world_point2d point, world_distance inner_radius, world_distance outer_radius,
    int16_t guarding_state, int16_t attacking_state, std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("guar"),
        {content_point2d_parameter(make_tag("poin"), {point}), radii_of(inner_radius, outer_radius),
            actions_of(make_tag("acti"), {guarding_state, attacking_state})},
        std::move(rows));
}

// Adds the bracket's two decimal digits to the two zeros of "sp00", counting on the tag's last
// character being its lowest byte. Bracket 12 adds 1 to the third character and 2 to the fourth,
// giving "sp12". Only 0 to 99 fit, since a tens value of 10 would run past the character 9.
field_tag content_split_up_setup_field(int32_t bracket)
{
    return make_tag("sp00") + field_tag(bracket / 10 << 8) + field_tag(bracket % 10);
}

// Two brackets give the rows "thre", "sp00", "sp01" and "setu", then the extra rows.
content_map_action content_split_up_action(const std::vector<int32_t> &thresholds,
    const std::vector<std::vector<int16_t>> &setups_per_bracket, std::vector<content_map_action_parameter> rows)
{
    std::vector<int32_t> names;
    std::vector<content_map_action_parameter> head = {
        content_long_list_parameter(make_tag("thre"), _parameter_integer, thresholds)};
    // The row's own name and its entry in names come from the same function and index, so "setu"
    // lists exactly the setup rows that exist, in bracket order.
    for (size_t k = 0; k < setups_per_bracket.size(); ++k) {
        names.push_back(int32_t(content_split_up_setup_field(int32_t(k))));
        head.push_back(actions_of(content_split_up_setup_field(int32_t(k)), setups_per_bracket[k]));
    }
    head.push_back(content_long_list_parameter(make_tag("setu"), _parameter_field_name, names));
    return action_of(make_tag("spup"), std::move(head), std::move(rows));
}

// Takes no extra rows and sets no tag; each argument that is absent leaves its row out altogether,
// so the result may have no parameters.
content_map_action content_setup_action(int32_t count, bool is_fraction, const std::vector<int16_t> &initial_states,
    const world_point2d *decision_point)
{
    content_map_action action;
    if (count != NONE) {
        // The number is stored unchanged and only the row's type tells how to read it: 32768 is
        // one half as a fraction, but 32768 units as an integer.
        action.parameters.push_back(
            content_long_parameter(make_tag("coun"), is_fraction ? _parameter_fixed : _parameter_integer, {count}));
    }
    if (!initial_states.empty()) action.parameters.push_back(actions_of(make_tag("init"), initial_states));
    if (decision_point) action.parameters.push_back(content_point2d_parameter(make_tag("deci"), {*decision_point}));
    return action;
}

// The squads are identifiers of squad actions, not of units, and stand under "init". Without
// states there is no "stat" row.
content_map_action content_platoon_action(const std::vector<int16_t> &squads, world_point2d center, angle facing,
    const std::vector<int16_t> &states, std::vector<content_map_action_parameter> rows)
{
    std::vector<content_map_action_parameter> head = {actions_of(make_tag("init"), squads),
        content_point2d_parameter(make_tag("cent"), {center}),
        content_short_parameter(make_tag("faci"), _parameter_angle, {int16_t(facing)})};
    if (!states.empty()) head.push_back(actions_of(STATES_FIELD_NAME, states));
    return action_of(make_tag("plat"), std::move(head), std::move(rows));
}

content_map_action content_squad_action(const std::vector<int16_t> &subjects, world_point2d center,
    int32_t formation_index, std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("squa"),
        {subjects_of(subjects), content_point2d_parameter(make_tag("cent"), {center}),
            content_long_parameter(make_tag("form"), _parameter_integer, {formation_index})},
        std::move(rows));
}

// Scouting changes nothing but the tag; the rows are the same for both kinds of march, and an
// empty route writes no "wayp" row.
content_map_action content_platoon_movement_action(bool scouting, world_distance inner_radius,
    world_distance outer_radius, const std::vector<world_point2d> &route,
    std::vector<content_map_action_parameter> rows)
{
    std::vector<content_map_action_parameter> head = {radii_of(inner_radius, outer_radius)};
    if (!route.empty()) head.push_back(content_points_parameter(make_tag("wayp"), route));
    return action_of(scouting ? make_tag("plsc") : make_tag("plmo"), std::move(head), std::move(rows));
}

// The "coun" row is taken from the length of unit_containers, so it agrees with "grun": three
// containers give a count of 3. The number of group_centers does not enter into it, so the caller
// has to supply the points to match. The "line" row holds the rear point before the front one.
content_map_action content_legion_action(world_point2d rear, world_point2d front,
    const std::vector<int16_t> &unit_containers, const std::vector<world_point2d> &group_centers,
    std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("legi"),
        {content_points_parameter(make_tag("line"), {rear, front}),
            content_long_parameter(make_tag("coun"), _parameter_integer, {int32_t(unit_containers.size())}),
            content_points_parameter(make_tag("grce"), group_centers), actions_of(make_tag("grun"), unit_containers)},
        std::move(rows));
}

content_map_action content_melee_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("mele"), {subjects_of(subjects)}, std::move(rows));
}

} // namespace vesk
