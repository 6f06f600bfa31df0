// map_action_presentation_writer.h: script actions that show and say ("fade", "lpgr", "soun", "ambi", "uind",
// "obmo") and the tutorial watch ("snif"), each with the rows a test or a demo map adds.
#pragma once

#include <cstdint>
#include <vector>

#include "content/map_action_writer.h"
#include "world/world.h"

namespace vesk {

// A fade over duration ticks (negative: out to the colour and held); colour elements red, green, blue.
content_map_action content_fade_action(int32_t duration, std::vector<int32_t> color = {},
    std::vector<content_map_action_parameter> rows = {});
// The local projectile groups of these marker identifiers, with "__on", "opac", "_off" as rows.
content_map_action content_local_projectile_group_action(const std::vector<int16_t> &groups,
    std::vector<content_map_action_parameter> rows = {});
// The sound (a sound tag, resolved when the map loads) at the nearest visible subject, or to everybody without.
content_map_action content_sound_action(tag sound, const std::vector<int16_t> &subjects = {},
    std::vector<content_map_action_parameter> rows = {});
// The ambient sources faded to volume (fixed, 1.0 full) over seconds (fixed).
content_map_action content_ambient_sound_action(const std::vector<int16_t> &sources, fixed volume, fixed seconds);
// String string_index of the list over the subjects, for ticks (300 without).
content_map_action content_unit_indicators_action(const std::vector<int16_t> &subjects, tag string_list,
    int32_t string_index, std::vector<content_map_action_parameter> rows = {});
// The camera: mode, then the rows ("drco", "subj", "dest", "faci", "time", "shak" ...).
content_map_action content_observer_movement_action(int32_t mode, std::vector<content_map_action_parameter> rows = {});
// The camera flown to a point with a final facing.
content_map_action content_observer_flight_action(world_point2d destination, angle facing,
    std::vector<content_map_action_parameter> rows = {});
// The tutorial watch for one test case, with "time", "inde", "nclr", "keep" as rows.
content_map_action content_sniffer_action(int32_t test_case, std::vector<content_map_action_parameter> rows = {});

} // namespace vesk
