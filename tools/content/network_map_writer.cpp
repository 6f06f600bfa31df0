// network_map_writer.cpp: the demo's map for games on the local network.

#include "content/network_map_writer.h"

#include "content/demo_content.h"
#include "content/mesh_writer.h"
#include "foundation/tag_groups.h"
#include "game/new_game_data.h"

namespace vesk {

std::vector<content_tag> network_map_tags()
{
    content_map map = demo_map();
    // Neither the menu's demo game nor a solo level: a map's low flag bits are the scorings it offers a network
    // game, and a fight to the last unit needs nothing on the map beyond the two teams.
    map.header.flags &= ~uint32_t(_mesh_can_be_used_by_demo_flag | _mesh_is_single_player_entry_point_flag);
    map.header.flags |= 1u << _game_scoring_attrition;
    return {make_mesh_tag(NETWORK_MAP_TAG, "1 valley skirmish", map)};
}

bool network_map_entry_point(const content_tag &content, content_entry_point *entry_point)
{
    if (content.group_tag != MESH_GROUP_TAG || content.subgroup_tag != NETWORK_MAP_TAG) return false;
    *entry_point = {NETWORK_MAP_TAG, content.name, NETWORK_MAP_NAME, 0};
    return true;
}

} // namespace vesk
