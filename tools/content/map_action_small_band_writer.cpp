// map_action_small_band_writer.cpp: script actions that drive small bands of the computer's units.

#include "content/map_action_small_band_writer.h"

#include "content/map_action_unit_writer.h"

namespace vesk {

namespace {

// Builds the script actions that drive small bands of units. Every builder ends in
// content_small_band_action, which sets the tag, writes the units as the first row and appends
// whatever else it is given. Builders with required arguments of their own turn them into rows
// first, using with() where the caller may add more. The remaining ones differ from each other in
// little more than the tag.
constexpr field_tag SUBJECT_FIELD_NAME = make_tag("subj");

// Joins a builder's fixed rows and the caller's rows into the one list content_small_band_action
// takes, fixed rows first. Both are taken by value, so the rows can be moved out without touching
// a vector the caller still holds.
std::vector<content_map_action_parameter> with(std::vector<content_map_action_parameter> first,
    std::vector<content_map_action_parameter> rows)
{
    for (content_map_action_parameter &row : rows) first.push_back(std::move(row));
    return first;
}

} // namespace

// The subject row is written even for an empty list; it then has no elements. It is first in every
// action built here, ahead of rows that carry further units.
content_map_action content_small_band_action(action_tag tag, const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    content_map_action action;
    action.tag = tag;
    action.parameters.push_back(
        content_short_list_parameter(SUBJECT_FIELD_NAME, _parameter_monster_identifier, subjects));
    for (content_map_action_parameter &row : rows) action.parameters.push_back(std::move(row));
    return action;
}

// The units being led are the subjects, while the leader stands alone in a row that shares its
// name with the action's tag. The three distances are stored as passed, without sorting, so the
// caller keeps minimum, desired and maximum in order.
content_map_action content_lead_action(const std::vector<int16_t> &led, int16_t leader, world_distance minimum,
    world_distance desired, world_distance maximum, int32_t target_type, std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("lead"), led,
        with({content_short_parameter(make_tag("lead"), _parameter_monster_identifier, {leader}),
                 content_long_parameter(make_tag("mira"), _parameter_world_distance, {minimum}),
                 content_long_parameter(make_tag("dera"), _parameter_world_distance, {desired}),
                 content_long_parameter(make_tag("mara"), _parameter_world_distance, {maximum}),
                 content_long_parameter(make_tag("type"), _parameter_integer, {target_type})},
            std::move(rows)));
}

// There is no argument for whom to follow; anything beyond the followers themselves goes in rows.
content_map_action content_follow_action(const std::vector<int16_t> &followers,
    std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("foll"), followers, std::move(rows));
}

// Has a fixed shape of subjects, centre and radius, and unlike most of its neighbours takes no
// extra rows.
content_map_action content_wander_action(const std::vector<int16_t> &units, world_point2d center, world_distance radius)
{
    return content_small_band_action(make_tag("wand"), units,
        {content_point2d_parameter(make_tag("cent"), {center}),
            content_long_parameter(make_tag("radi"), _parameter_world_distance, {radius})});
}

content_map_action content_meander_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("mean"), units, std::move(rows));
}

// All exits share one "dest" row in the order given. An empty list still writes the row, with no
// elements in it.
content_map_action content_rout_action(const std::vector<int16_t> &units, const std::vector<world_point2d> &exits)
{
    return content_small_band_action(make_tag("rout"), units, {content_points_parameter(make_tag("dest"), exits)});
}

content_map_action content_surround_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("surr"), units, std::move(rows));
}

content_map_action content_look_action(const std::vector<int16_t> &units)
{
    return content_small_band_action(make_tag("look"), units);
}

// Healers are the subjects and allies a separate unit list. The threshold is raw fixed point, so
// half vitality is 32768, and the "<" is simply the first of the four characters of the field's
// name.
content_map_action content_shaman_action(const std::vector<int16_t> &healers, const std::vector<int16_t> &allies,
    int32_t threshold, std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("sham"), healers,
        with({content_short_list_parameter(make_tag("ally"), _parameter_monster_identifier, allies),
                 content_long_parameter(make_tag("<vit"), _parameter_fixed, {threshold})},
            std::move(rows)));
}

// The tag has nothing in common with the function's name, so look for "girl" when matching a built
// action to this builder.
content_map_action content_harass_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("girl"), units, std::move(rows));
}

// The hunted unit is the first argument, yet the searchers are the subjects; the hunted one goes
// into its own "invi" row, named like the tag.
content_map_action content_invisible_search_action(int16_t invisible, const std::vector<int16_t> &searchers,
    std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("invi"), searchers,
        with({content_short_parameter(make_tag("invi"), _parameter_monster_identifier, {invisible})}, std::move(rows)));
}

content_map_action content_assassin_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("assa"), units, std::move(rows));
}

content_map_action content_suicide_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows)
{
    return content_small_band_action(make_tag("suic"), units, std::move(rows));
}

} // namespace vesk
