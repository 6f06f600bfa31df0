// map_action_small_band_writer.h: script actions that drive small bands of the computer's units ("lead", "foll",
// "wand", "mean", "rout", "surr", "look", "sham", "girl", "invi", "assa", "suic"), each with its subjects first and
// the rows a test or a demo map adds after them.
#pragma once

#include <cstdint>
#include <vector>

#include "content/map_action_writer.h"
#include "world/world.h"

namespace vesk {

// Unit identifiers as "subj", then the rows.
content_map_action content_small_band_action(action_tag tag, const std::vector<int16_t> &subjects,
    std::vector<content_map_action_parameter> rows = {});

// The leader, its three ranges and the target type ("lead", "mira", "dera", "mara", "type").
content_map_action content_lead_action(const std::vector<int16_t> &led, int16_t leader, world_distance minimum,
    world_distance desired, world_distance maximum, int32_t target_type,
    std::vector<content_map_action_parameter> rows = {});
content_map_action content_follow_action(const std::vector<int16_t> &followers,
    std::vector<content_map_action_parameter> rows = {});
// "cent" and "radi".
content_map_action content_wander_action(const std::vector<int16_t> &units, world_point2d center,
    world_distance radius);
content_map_action content_meander_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows = {});
// "dest".
content_map_action content_rout_action(const std::vector<int16_t> &units, const std::vector<world_point2d> &exits);
content_map_action content_surround_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows = {});
content_map_action content_look_action(const std::vector<int16_t> &units);
// "ally" and "<vit" (a fixed fraction of full vitality).
content_map_action content_shaman_action(const std::vector<int16_t> &healers, const std::vector<int16_t> &allies,
    int32_t threshold, std::vector<content_map_action_parameter> rows = {});
content_map_action content_harass_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows = {});
// "invi" the hunted unit.
content_map_action content_invisible_search_action(int16_t invisible, const std::vector<int16_t> &searchers,
    std::vector<content_map_action_parameter> rows = {});
content_map_action content_assassin_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows = {});
content_map_action content_suicide_action(const std::vector<int16_t> &units,
    std::vector<content_map_action_parameter> rows = {});

} // namespace vesk
