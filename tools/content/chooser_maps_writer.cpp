// chooser_maps_writer.cpp: files of maps for the map and plugin choosers.

#include "content/chooser_maps_writer.h"

#include "foundation/tag_groups.h"
#include "world/mesh.h"

namespace vesk {

// Builds the contents of map files that hold just enough to be listed: each map becomes an entry
// point and a mesh tag whose body is a header that is zero except for its flags. Two functions
// supply fixed lists of maps, and chooser_maps_file turns such a list into contents in the same
// order, leaving the writing to its caller.
std::vector<byte> chooser_map_header(uint32_t mesh_flags)
{
    std::vector<byte> data(MESH_HEADER_SIZE, 0);
    // The highest byte goes first: flags of 0x0102 are stored as 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i) data[size_t(MESH_HEADER_FLAGS_OFFSET + i)] = byte(mesh_flags >> (24 - 8 * i));
    return data;
}

content_monolithic_file chooser_maps_file(int16_t type, const std::vector<chooser_map> &maps)
{
    content_monolithic_file contents = {};
    contents.type = type;
    for (const chooser_map &map : maps) {
        // The entry point and the mesh tag share subgroup tag and name, which ties the listed
        // entry to its map.
        contents.entry_points.push_back({map.subgroup_tag, map.name, map.printed_name, 0});
        contents.tags.push_back(
            make_content_tag(MESH_GROUP_TAG, map.subgroup_tag, map.name.c_str(), chooser_map_header(map.mesh_flags)));
    }
    return contents;
}

std::vector<chooser_map> chooser_campaign_maps()
{
    // The hollow has the same flags as the ordinary levels; only its tag and number set it apart.
    return {
        {make_tag("01ca"), "101 landing", "The Landing", SOLO_MAP_FLAGS},
        {make_tag("02ca"), "102 ford", "The Ford", SOLO_MAP_FLAGS},
        {make_tag("03ca"), "103 mill", "The Mill", SOLO_MAP_FLAGS},
        {make_tag("04ca"), "104 ridge", "The Ridge", SOLO_MAP_FLAGS},
        {make_tag("05ca"), "105 keep", "The Keep", SOLO_MAP_FLAGS},
        {make_tag("06ca"), "106 unfinished", "Unfinished", _mesh_is_single_player_entry_point_flag},
        {make_tag("00tc"), "100 drill", "Drill Yard", SOLO_MAP_FLAGS | _mesh_is_training_map_flag},
        {make_tag("21md"), "121 hollow", "The Hollow", SOLO_MAP_FLAGS},
    };
}

std::vector<chooser_map> chooser_multiplayer_maps()
{
    return {
        {make_tag("m1ca"), "1 crossing", "Crossing", MULTIPLAYER_MAP_FLAGS},
        {make_tag("m2ca"), "2 marsh", "Marsh Fight", MULTIPLAYER_MAP_FLAGS},
        {make_tag("m3ca"), "3 range", "Range", MULTIPLAYER_MAP_FLAGS | _mesh_is_training_map_flag},
        {make_tag("m4ca"), "4 draft", "Draft", 0},
    };
}

} // namespace vesk
