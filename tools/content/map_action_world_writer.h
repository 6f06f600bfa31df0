// map_action_world_writer.h: script actions that change the world and single units ("part", "ligh", "mece",
// "anim", "moef", "obco", "ctrl", "knot", "moma"), each with the rows a test or a demo map adds.
#pragma once

#include <cstdint>
#include <vector>

#include "content/map_action_writer.h"
#include "world/world.h"

namespace vesk {

// A byte flag: a flag row whose one element says on (nonzero) or off.
content_map_action_parameter content_byte_flag_parameter(field_tag field_name, bool on);
// A fixed value (16.16) of the field, from a value in 1/65536ths.
content_map_action_parameter content_fixed_parameter(field_tag field_name, std::vector<int32_t> values);
content_map_action_parameter content_point3d_parameter(field_tag field_name, world_point3d point);

// The weather: its switch and its target density multiplier (fixed; NONE for none).
content_map_action content_particle_system_action(bool switch_state, int32_t multiplier = NONE);
// A lightning strike from a sound source at the nearest subject inside the radius.
content_map_action content_lightning_action(const std::vector<int16_t> &subjects, int16_t sound_source_identifier,
    world_distance radius, tag projectile_tag);
// Cells under the points, the rows ("kill", "teco") given.
content_map_action content_mesh_cell_action(const std::vector<world_point2d> &points,
    std::vector<content_map_action_parameter> rows = {});
// The model animations by identifier with the tests and controls given as rows.
content_map_action content_model_animation_action(const std::vector<int16_t> &animations,
    std::vector<content_map_action_parameter> rows = {});
// An effect of the model by identifier (NONE: no "mode") with the rows given.
content_map_action content_model_effect_action(int16_t model_identifier,
    std::vector<content_map_action_parameter> rows = {});
// The dormant projectiles of the projectile tag, revealed ("real"), one at random ("rera") or hidden ("hial").
content_map_action content_object_control_action(tag projectile_tag, field_tag operation);
// Unit control of the subjects with the rows given.
content_map_action content_unit_control_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows = {});
// A world knot of the models by identifier bringing in the wave containers' units, each in duration seconds.
content_map_action content_world_knot_action(const std::vector<int16_t> &models, const std::vector<int16_t> &waves,
    int32_t duration_seconds, std::vector<content_map_action_parameter> rows = {});
// A wave container: an action without a procedure whose subjects are unit marker identifiers.
content_map_action content_wave_container_action(const std::vector<int16_t> &marker_identifiers);
// Moving markers or units: next to a team's main force ("team"), onto a destination ("dest") or into the places
// of targets ("targ"), as the rows say.
content_map_action content_move_marker_action(const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows);

} // namespace vesk
