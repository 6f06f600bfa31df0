// mesh_writer.h: maps ('mesh') and their media ('medi') built in memory, laid out and converted as the engine reads
// them, with the normals, vertex flags and level-of-detail words computed by the engine's own routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_writer.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"

namespace vesk {

enum : uint8_t {
    _content_first_triangle_media = 1,
    _content_second_triangle_media = 2,
};

// Per-cell arrays are row-major, mesh width × mesh height; empty means zero (grass for the terrain).
struct content_map {
    int16_t submesh_width = 1;
    int16_t submesh_height = 1;
    std::vector<int16_t> heights;
    std::vector<int16_t> media_heights;
    std::vector<uint8_t> terrain;         // first triangle in the high nibble, second in the low
    std::vector<uint8_t> media_triangles; // _content_first_triangle_media, _content_second_triangle_media
    std::vector<uint16_t> cell_flags;     // further cell flags, such as _mesh_cell_has_reflection_flag
    std::vector<marker_palette_entry> palette;
    std::vector<marker_data> markers;
    std::vector<saved_connector_data> connectors;
    // The script's stored block (add_map_actions writes it) and its record count.
    int32_t map_action_count = 0;
    std::vector<byte> map_actions;
    mesh_header header = {}; // tags, flags and lighting; the layout fields are filled in
    int16_t version = MESH_VERSION_NUMBER;
    bool level_of_detail = true;
    bool media_coverage = true;
};

// A header with every tag NONE, the current lighting defaults and white fog.
mesh_header default_content_mesh_header();
// The lighting of the demo's maps: a blue dark end, a warm light end, half the levels dark.
void set_content_map_lighting(mesh_header *header);
int32_t content_map_width(const content_map &map);
int32_t content_map_height(const content_map &map);

// The tag data (header then data block, big-endian). The map's cells get their normals, vertex flags and the
// media coverage region from its heights and media triangles.
std::vector<byte> build_mesh_tag_data(const content_map &map);
content_tag make_mesh_tag(tag subgroup_tag, const char *name, const content_map &map);

// The coverage region of the media triangles as the renderer reads it: per texel row the x coordinates where the
// row enters and leaves media, ending with 8 × the mesh width (host order).
std::vector<uint16_t> build_media_coverage_region(const content_map &map);
// Which triangle of its cell a texel (8 a cell) belongs to, by its centre, and whether that triangle is media.
bool content_texel_is_first_triangle(int32_t tx, int32_t ty);
bool content_texel_is_under_media(const content_map &map, int32_t tx, int32_t ty);

// A marker at a world point, identifier 0 so that the engine numbers it.
marker_data content_marker(int16_t type, int16_t palette_index, world_point3d position, angle yaw = 0);
// A palette entry of the type for the tag; a unit entry names the team its units play for, the scoring types it
// takes part in (a bit each) and its palette flags (_marker_palette_..._flag).
marker_palette_entry content_palette_entry(int16_t type, file_tag tag, int16_t team_index = NONE,
    uint32_t extra_flags = 0xFFFFFFFF, uint16_t flags = 0);

media_definition default_content_media_definition();
content_tag make_media_tag(tag subgroup_tag, const char *name, const media_definition &media);

} // namespace vesk
