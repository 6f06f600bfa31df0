// map_action_world_writer.cpp: script actions that change the world and single units.

#include "content/map_action_world_writer.h"

#include <cstring>

#include "content/map_action_unit_writer.h"

namespace vesk {

namespace {

// Builds script actions that change the world, its models, projectiles and single units. Each
// builder gathers its arguments as parameter rows and finishes in action_of, directly or through
// subjects_action, which first puts a subject list in front. Where a caller may add rows, the
// required ones are inserted ahead of them. Small packers for flags, fixed-point values and 3D
// points are offered alongside for filling those extra rows.
constexpr field_tag SUBJECT_FIELD_NAME = make_tag("subj");

content_map_action action_of(action_tag tag, std::vector<content_map_action_parameter> rows)
{
    content_map_action action;
    action.tag = tag;
    action.parameters = std::move(rows);
    return action;
}

// The element type is an argument because not all subjects are units; the model animation action
// lists animations under the same field name.
content_map_action subjects_action(action_tag tag, int16_t type, const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    rows.insert(rows.begin(), content_short_list_parameter(SUBJECT_FIELD_NAME, type, subjects));
    return action_of(tag, std::move(rows));
}

} // namespace

// Writes a one-byte element of 1 or 0, so off is stated explicitly by a row instead of by its
// absence.
content_map_action_parameter content_byte_flag_parameter(field_tag field_name, bool on)
{
    return {field_name, _parameter_flag, {byte(on ? 1 : 0)}};
}

// The values must already be 16.16 fixed point, as nothing is scaled here: 1.0 is passed as 65536.
// Each takes four bytes.
content_map_action_parameter content_fixed_parameter(field_tag field_name, std::vector<int32_t> values)
{
    content_map_action_parameter row = {field_name, _parameter_fixed, std::vector<byte>(values.size() * 4)};
    if (!values.empty()) memcpy(row.elements.data(), values.data(), row.elements.size());
    return row;
}

content_map_action_parameter content_point3d_parameter(field_tag field_name, world_point3d point)
{
    content_map_action_parameter row = {field_name, _parameter_world_point3d, std::vector<byte>(sizeof(point))};
    memcpy(row.elements.data(), &point, sizeof(point));
    return row;
}

// Both rows are optional, so false together with NONE gives an action with no parameters. The
// multiplier is raw fixed point.
content_map_action content_particle_system_action(bool switch_state, int32_t multiplier)
{
    std::vector<content_map_action_parameter> rows;
    if (switch_state) rows.push_back(content_flag_parameter(make_tag("swit")));
    if (multiplier != NONE) rows.push_back(content_fixed_parameter(make_tag("mult"), {multiplier}));
    return action_of(make_tag("part"), std::move(rows));
}

// The projectile's tag travels as a 32-bit element; the cast changes its C++ type for the row, not
// its meaning.
content_map_action content_lightning_action(const std::vector<int16_t> &subjects, int16_t sound_source_identifier,
    world_distance radius, tag projectile_tag)
{
    return subjects_action(make_tag("ligh"), _parameter_monster_identifier, subjects,
        {content_short_parameter(make_tag("soun"), _parameter_sound_source_identifier, {sound_source_identifier}),
            content_long_parameter(make_tag("radi"), _parameter_world_distance, {radius}),
            content_long_parameter(make_tag("proj"), _parameter_projectile_tag, {int32_t(projectile_tag)})});
}

content_map_action content_mesh_cell_action(const std::vector<world_point2d> &points,
    std::vector<content_map_action_parameter> rows)
{
    rows.insert(rows.begin(), content_points_parameter(make_tag("pnts"), points));
    return action_of(make_tag("mece"), std::move(rows));
}

content_map_action content_model_animation_action(const std::vector<int16_t> &animations,
    std::vector<content_map_action_parameter> rows)
{
    return subjects_action(make_tag("anim"), _parameter_model_animation_identifier, animations, std::move(rows));
}

// NONE means no "mode" row; any other identifier goes in front of the caller's rows.
content_map_action content_model_effect_action(int16_t model_identifier, std::vector<content_map_action_parameter> rows)
{
    if (model_identifier != NONE)
        rows.insert(rows.begin(),
            content_short_parameter(make_tag("mode"), _parameter_model_identifier, {model_identifier}));
    return action_of(make_tag("moef"), std::move(rows));
}

// The operation is not a value but the name of a flag row, so it is the row's presence that
// selects it.
content_map_action content_object_control_action(tag projectile_tag, field_tag operation)
{
    return action_of(make_tag("obco"),
        {content_long_parameter(make_tag("type"), _parameter_field_name, {int32_t(projectile_tag)}),
            content_flag_parameter(operation)});
}

content_map_action content_unit_control_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    return subjects_action(make_tag("ctrl"), _parameter_monster_identifier, subjects, std::move(rows));
}

// Each insertion goes to the front, so the rows are added in reverse: the result reads "mode",
// "wave" if there are waves, "dura", then the caller's rows.
content_map_action content_world_knot_action(const std::vector<int16_t> &models, const std::vector<int16_t> &waves,
    int32_t duration_seconds, std::vector<content_map_action_parameter> rows)
{
    // Converts whole seconds to 16.16, so 3 becomes 196608. The product must fit in 32 bits, which
    // limits the duration to 32767 seconds.
    rows.insert(rows.begin(), content_fixed_parameter(make_tag("dura"), {duration_seconds * 65536}));
    if (!waves.empty())
        rows.insert(rows.begin(), content_short_list_parameter(make_tag("wave"), _parameter_action_identifier, waves));
    rows.insert(rows.begin(), content_short_list_parameter(make_tag("mode"), _parameter_model_identifier, models));
    return action_of(make_tag("knot"), std::move(rows));
}

// Carries NONE instead of a four-character tag, with the marker identifiers as its only row, typed
// as unit identifiers.
content_map_action content_wave_container_action(const std::vector<int16_t> &marker_identifiers)
{
    content_map_action action = subjects_action(vesk::tag(NONE), _parameter_monster_identifier, marker_identifiers, {});
    return action;
}

// Markers are likewise listed under "subj" with the unit identifier type; where they go has to be
// given in rows.
content_map_action content_move_marker_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows)
{
    return subjects_action(make_tag("moma"), _parameter_monster_identifier, subjects, std::move(rows));
}

} // namespace vesk
