// map_action_presentation_writer.cpp: script actions that show and say, and the tutorial watch.

#include "content/map_action_presentation_writer.h"

#include "content/map_action_unit_writer.h"

namespace vesk {

namespace {

// Builds script actions for fades, sounds, on-screen text, camera moves and the tutorial watch.
// Each builder packs its required arguments into leading rows, and action_of sets the tag and
// appends the caller's rows behind them in their order. Optional arguments are expressed by
// leaving a row out, not by writing an empty one. The observer flight is the one builder layered
// on another: it prepares its rows and passes them to the general observer movement.
content_map_action action_of(action_tag tag, std::vector<content_map_action_parameter> leading,
    std::vector<content_map_action_parameter> rows)
{
    content_map_action action;
    action.tag = tag;
    action.parameters = std::move(leading);
    for (content_map_action_parameter &row : rows) action.parameters.push_back(std::move(row));
    return action;
}

// Starts from a row without elements and appends the four bytes of each value, so the list can
// have a length known only at run time. Three colour values make 12 bytes.
content_map_action_parameter integers(field_tag field_name, const std::vector<int32_t> &values)
{
    content_map_action_parameter row = content_long_parameter(field_name, _parameter_integer, {});
    for (int32_t value : values) {
        const byte *bytes = reinterpret_cast<const byte *>(&value);
        row.elements.insert(row.elements.end(), bytes, bytes + sizeof(value));
    }
    return row;
}

} // namespace

content_map_action content_fade_action(int32_t duration, std::vector<int32_t> color,
    std::vector<content_map_action_parameter> rows)
{
    std::vector<content_map_action_parameter> leading = {integers(make_tag("dura"), {duration})};
    // Without a colour the row is missing altogether. The number of elements is not checked here,
    // so the caller passes all three in order.
    if (!color.empty()) leading.push_back(integers(make_tag("colr"), color));
    return action_of(make_tag("fade"), std::move(leading), std::move(rows));
}

content_map_action content_local_projectile_group_action(const std::vector<int16_t> &groups,
    std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("lpgr"),
        {content_short_list_parameter(make_tag("grou"), _parameter_local_projectile_group_identifier, groups)},
        std::move(rows));
}

// The same four characters serve as the action's tag and as the name of the field that holds the
// sound's own tag.
content_map_action content_sound_action(tag sound, const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    std::vector<content_map_action_parameter> leading = {
        content_long_parameter(make_tag("soun"), _parameter_sound_tag, {int32_t(sound)})};
    // A missing "subj" row is what stands for a sound meant for everybody, so an empty list must
    // not become an empty row.
    if (!subjects.empty())
        leading.push_back(content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, subjects));
    return action_of(make_tag("soun"), std::move(leading), std::move(rows));
}

// The subjects here are sound sources, not units, hence the different element type under "subj".
// Volume and seconds are already fixed point: one and a half seconds is passed as 98304.
content_map_action content_ambient_sound_action(const std::vector<int16_t> &sources, fixed volume, fixed seconds)
{
    return action_of(make_tag("ambi"),
        {content_short_list_parameter(make_tag("subj"), _parameter_sound_source_identifier, sources),
            content_long_parameter(make_tag("volu"), _parameter_fixed, {volume}),
            content_long_parameter(make_tag("dura"), _parameter_fixed, {seconds})},
        {});
}

// The string list's tag is stored as a field name in "otxt" and the index within that list in
// "otsi"; a duration has to come in through rows.
content_map_action content_unit_indicators_action(const std::vector<int16_t> &subjects, tag string_list,
    int32_t string_index, std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("uind"),
        {content_short_list_parameter(make_tag("subj"), _parameter_monster_identifier, subjects),
            content_long_parameter(make_tag("otxt"), _parameter_field_name, {int32_t(string_list)}),
            integers(make_tag("otsi"), {string_index})},
        std::move(rows));
}

content_map_action content_observer_movement_action(int32_t mode, std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("obmo"), {integers(make_tag("mode"), {mode})}, std::move(rows));
}

// A flight is an observer movement of mode 1. The final order is "mode", "dest", "faci", then the
// caller's rows.
content_map_action content_observer_flight_action(world_point2d destination, angle facing,
    std::vector<content_map_action_parameter> rows)
{
    std::vector<content_map_action_parameter> leading = {content_point2d_parameter(make_tag("dest"), {destination}),
        content_short_parameter(make_tag("faci"), _parameter_angle, {int16_t(facing)})};
    // The movement builder accepts a single list, so the extra rows are joined on here, behind the
    // destination and facing.
    for (content_map_action_parameter &row : rows) leading.push_back(std::move(row));
    return content_observer_movement_action(1, std::move(leading));
}

content_map_action content_sniffer_action(int32_t test_case, std::vector<content_map_action_parameter> rows)
{
    return action_of(make_tag("snif"), {integers(make_tag("case"), {test_case})}, std::move(rows));
}

} // namespace vesk
