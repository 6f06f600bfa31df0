// bench_unit_field.h: generated maps of the unit benchmarks: an obstacle map without models, its landscape, the demo
// water, a team marker in the middle and each team's three demo kinds in the palette; the benchmark places the units.
#pragma once

#include <algorithm>
#include <cstring>

#include "content/collection_writer.h"
#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/local_tag_writer.h"
#include "content/mesh_writer.h"
#include "content/obstacle_map_writer.h"
#include "content/player_writer.h"
#include "foundation/tag_files.h"
#include "game/new_game_data.h"
#include "game/vesk_versions.h"
#include "shell/vesk.h"

namespace vesk::bench {

// The map before its units, its landscape written as a local tag; false when the landscape could not be written.
inline bool start_unit_field(const obstacle_map_parameters &parameters, tag landscape_tag, const char *landscape_name,
    int16_t teams, content_map *map)
{
    *map = build_obstacle_map(parameters).map;
    // No model cells: the map names no model.
    std::erase_if(map->palette, [](const marker_palette_entry &entry) { return entry.type == _marker_model; });
    std::erase_if(map->markers, [](const marker_data &marker) { return marker.type == _marker_model; });
    const int32_t landscape = write_content_local_tag(
        make_collection_tag(landscape_tag, landscape_name, build_landscape_collection(*map)));
    if (landscape == NONE) return false;
    map->header.landscape_collection_tag = tag_file_get_header_subgroup(landscape);
    map->header.media_tag = DEMO_MEDIA_TAG;
    map->header.flags = _mesh_is_complete_flag;
    map->header.team_count = teams;
    const int32_t middle = content_map_width(*map) * WORLD_ONE / 2;
    map->palette.push_back(content_palette_entry(_marker_team, tag(NONE)));
    map->markers.push_back(content_marker(_marker_team, 0, {middle, middle, 0}));
    for (int16_t team = 0; team < teams; ++team) {
        for (tag unit : DEMO_UNIT_TAGS) map->palette.push_back(content_palette_entry(_marker_monster, unit, team));
    }
    return true;
}

// The finished map written as a local tag; its subgroup tag, or NONE.
inline tag write_unit_field(const content_map &map, tag mesh_tag, const char *name)
{
    const int32_t mesh = write_content_local_tag(make_mesh_tag(mesh_tag, name, map));
    tag_files_flush();
    return mesh == NONE ? tag(NONE) : tag_file_get_header_subgroup(mesh);
}

// The field as a local game at the current gameplay version: player i (named by the format from i + 1) captains team
// i in its primary colour, a computer unless human(i); player 0 is local. Whether the map started.
template <typename primary_colour, typename is_human> bool start_unit_field_game(tag map, int32_t random_seed,
    int16_t players, const char *name_format, primary_colour primary, is_human human)
{
    new_game_data data;
    memset(&data, 0, sizeof(data));
    new_game_parameter_data *settings = &data.parameters;
    settings->type = _game_type_local;
    settings->scenario_tag = map;
    settings->difficulty_level = DEFAULT_DIFFICULTY_LEVEL;
    settings->random_seed = random_seed;
    settings->version = CURRENT_GAMEPLAY_VERSION;
    settings->maximum_players = players;
    data.player_count = players;
    data.local_player_index = 0;
    for (int16_t i = 0; i < players; ++i) {
        const uint32_t identifier = uint32_t(i + 1);
        char name[MAXIMUM_PLAYER_NAME_LENGTH + 1];
        slprintf(name, sizeof(name), name_format, i + 1);
        data.players[i] = content_joining_player(identifier, i, identifier,
            human(i) ? _player_is_human : _player_is_computer, name, primary(i), {0xFFFF, 0xFFFF, 0xFFFF, 0});
    }
    return initialize_vesk_for_new_map(&data, false);
}

} // namespace vesk::bench
