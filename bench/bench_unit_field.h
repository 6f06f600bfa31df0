// bench_unit_field.h: generated maps of the unit benchmarks: an obstacle map without models, its landscape, the demo
// water, a team marker in the middle and each team's three demo kinds in the palette; the benchmark places the units.
#pragma once

#include <algorithm>

#include "content/collection_writer.h"
#include "content/demo_content.h"
#include "content/demo_units.h"
#include "content/local_tag_writer.h"
#include "content/mesh_writer.h"
#include "content/obstacle_map_writer.h"
#include "foundation/tag_files.h"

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

} // namespace vesk::bench
