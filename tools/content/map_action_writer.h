// map_action_writer.h: a map's script built with the engine's own action operations and written in its stored
// form, for the mesh writer to place in the data block.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/cseries.h"
#include "map_actions/map_actions.h"

namespace vesk {

struct content_map;

// One parameter: its name, its type and its elements in host order, one after another in the type's layout.
struct content_map_action_parameter {
    field_tag field_name;
    int16_t type;
    std::vector<byte> elements;
};

struct content_map_action {
    int16_t identifier = 0; // 0: the next one the table hands out
    action_tag tag = vesk::tag(NONE);
    uint32_t flags = 0; // run-time bits included, as stored
    int16_t deactivation_mode = _map_action_deactivates_on_trigger;
    int32_t trigger_time_lower_bound = 0;
    int32_t trigger_time_delta = 0;
    int16_t visual_indent = 0;
    std::vector<content_map_action_parameter> parameters;
};

// One of the engine's 62 procedure tags, "prta", or NONE (an action without a procedure).
bool content_action_tag_is_known(action_tag tag);

// Rows of the common kinds.
content_map_action_parameter content_text_parameter(field_tag field_name, const char *text); // NUL included
content_map_action_parameter content_flag_parameter(field_tag field_name);
content_map_action_parameter content_short_parameter(field_tag field_name, int16_t type,
    std::initializer_list<int16_t> values);
content_map_action_parameter content_long_parameter(field_tag field_name, int16_t type,
    std::initializer_list<int32_t> values);
content_map_action_parameter content_point2d_parameter(field_tag field_name,
    std::initializer_list<world_point2d> points);

// The prohibited teams action: under the scoring type, the teams listed may not be played.
content_map_action content_prohibited_teams_action(int32_t scoring, std::initializer_list<int32_t> teams);

// The stored block of these actions (records, then parameters, big-endian) as export_map_actions writes it.
// The engine must hold no map while it runs (its table is borrowed): false then, and when the table or buffer is
// full, a tag is not known or a row does not fit its type.
bool build_map_actions_block(const std::vector<content_map_action> &actions, int32_t *count, std::vector<byte> *block);
// The same into the map, whose data block then carries them.
bool add_map_actions(content_map *map, const std::vector<content_map_action> &actions);

} // namespace vesk
