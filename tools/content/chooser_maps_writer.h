// chooser_maps_writer.h: files of maps for the map and plugin choosers: a campaign of solo levels with a training,
// an incomplete and a hidden map, multiplayer maps, and the visited-levels record of a player part-way through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "foundation/upcalls.h"

namespace vesk {

struct chooser_map {
    tag subgroup_tag;
    std::string name; // its leading number is the map's level
    std::string printed_name;
    uint32_t mesh_flags;
};

inline constexpr uint32_t SOLO_MAP_FLAGS = _mesh_is_single_player_entry_point_flag | _mesh_is_complete_flag;
inline constexpr uint32_t MULTIPLAYER_MAP_FLAGS = _mesh_is_complete_flag;

// A map's stored header with only its flags set: all that listing maps reads.
std::vector<byte> chooser_map_header(uint32_t mesh_flags);
// A monolithic file of that type holding the maps' headers and their entry points.
content_monolithic_file chooser_maps_file(int16_t type, const std::vector<chooser_map> &maps);

// Solo levels 101 to 105 ("01ca" ...), a solo training map, an incomplete solo level 106 and the hidden level
// '21md' (level 121).
std::vector<chooser_map> chooser_campaign_maps();
// Two complete multiplayer maps, a multiplayer training map and an incomplete one.
std::vector<chooser_map> chooser_multiplayer_maps();

} // namespace vesk
