// mesh_writer.cpp: maps ('mesh') and their media ('medi') built in memory, laid out and converted as the engine
// reads them.

#include "content/mesh_writer.h"

#include <cstring>

#include "foundation/byte_swapping.h"
#include "foundation/tag_groups.h"
#include "world/mesh_walks.h"

namespace vesk {

namespace {

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t align4(size_t size)
{
    return (size + 3) & ~size_t(3);
}

// Lets a map's per-cell arrays be empty or shorter than the mesh: cells past the end take the
// default.
template <typename T> T at_or(const std::vector<T> &values, size_t index, T otherwise)
{
    return index < values.size() ? values[index] : otherwise;
}

// The engine's routines work on the loaded map, so the cells stand in for one while they run.
void compute_with_engine(const content_map &map, std::vector<mesh_cell> &cells, std::vector<uint16_t> &lod)
{
    // The first cosine is TRIG_MAGNITUDE once the table is built, so any other value means the
    // world's tables still have to be initialized.
    if (cosine_table[0] != TRIG_MAGNITUDE) initialize_world();
    initialize_precalculated_normals();
    // The globals are shared with whatever map is loaded, so they are kept here and put back once
    // the engine's routines have run.
    mesh_globals_data saved = mesh_globals;
    int32_t width = content_map_width(map), height = content_map_height(map);
    mesh_globals = {};
    mesh_globals.mesh_cells = cells.data();
    mesh_globals.submesh_width = map.submesh_width;
    mesh_globals.submesh_height = map.submesh_height;
    mesh_globals.mesh_width = int16_t(width);
    mesh_globals.mesh_height = int16_t(height);
    mesh_globals.mesh_area = width * height;
    // Without level-of-detail data the vector is empty, and the engine's pointer is explicitly
    // null.
    mesh_globals.mesh_LOD_data = lod.empty() ? nullptr : lod.data();
    // The deltas depend on the mesh width, so they are set for this map before the routines that
    // walk its cells, and set again for the saved width at the end.
    recalculate_mesh_deltas(int16_t(width));
    precalculate_mesh_normals(0, 0, width, height);
    precalculate_mesh_flags(0, 0, width, height);
    recalculate_LOD_for_cell_region(0, 0, width - 1, height - 1);
    // Must happen before returning: the globals point into the caller's vectors, which do not
    // outlive the building of the tag.
    mesh_globals = saved;
    recalculate_mesh_deltas(saved.mesh_width);
}

// Builds the cells in host order from the map's arrays. The normals, vertex flags and level of
// detail are left to compute_with_engine.
std::vector<mesh_cell> build_cells(const content_map &map)
{
    int32_t area = content_map_width(map) * content_map_height(map);
    std::vector<mesh_cell> cells(static_cast<size_t>(area));
    for (size_t i = 0; i < cells.size(); ++i) {
        uint8_t media = at_or<uint8_t>(map.media_triangles, i, 0);
        // The low byte holds both terrain nibbles, so the default 0x66 makes both triangles grass.
        // The media bits and the further flags are then added on top.
        uint16_t flags = at_or<uint8_t>(map.terrain, i, 0x66);
        if (media & _content_first_triangle_media) flags |= _mesh_cell_triangle0_is_media_flag;
        if (media & _content_second_triangle_media) flags |= _mesh_cell_triangle1_is_media_flag;
        // The further flags are only combined in: they can set a bit but cannot clear one that the
        // terrain or media has set.
        flags |= at_or<uint16_t>(map.cell_flags, i, 0);
        cells[i] = {at_or<int16_t>(map.heights, i, 0), 0, flags, NONE, at_or<int16_t>(map.media_heights, i, 0), NONE};
    }
    return cells;
}

// Appends the records as they lie in memory, so they must already be in stored byte order. Zero
// padding after them keeps the next offset a multiple of four. An empty list adds nothing and
// still gets a valid offset, the block's current end.
template <typename T> void append_records(std::vector<byte> &block, const std::vector<T> &records, size_t *offset)
{
    *offset = block.size();
    const byte *bytes = reinterpret_cast<const byte *>(records.data());
    block.insert(block.end(), bytes, bytes + records.size() * sizeof(T));
    block.resize(align4(block.size()), 0);
}

} // namespace

mesh_header default_content_mesh_header()
{
    // Clearing gives the tags the value zero, which is not NONE, so each tag field has to be set
    // below. A tag field added to the header needs an entry here as well.
    mesh_header header = {};
    file_tag *tags[] = {&header.landscape_collection_tag, &header.media_tag, &header.mesh_lighting_tag,
        &header.connector_tag, &header.particle_system_tag, &header.global_ambient_sound_tag,
        &header.map_description_string_list_tag, &header.postgame_collection_tag, &header.pregame_collection_tag,
        &header.overhead_map_collection_tag, &header.wind_tag, &header.picture_caption_string_list_tag,
        &header.narration_sound_tag, &header.win_ambient_sound_tag, &header.loss_ambient_sound_tag,
        &header.hints_string_list_tag, &header.difficulty_level_override_string_list_tag,
        &header.team_names_override_string_list_tag};
    for (file_tag *field : tags) *field = tag(NONE);
    for (file_tag &field : header.next_mesh_tags) field = tag(NONE);
    for (file_tag &field : header.cutscene_movie_tags) field = tag(NONE);
    for (file_tag &field : header.storyline_string_tags) field = tag(NONE);
    for (file_tag &field : header.screen_collection_tags) field = tag(NONE);
    header.dark_fraction = 230;
    header.dark_color = {0, 0, 3932, 0};
    header.transition_point = 62259;
    header.light_fraction = 25;
    header.light_color = {65535, 41287, 0, 0};
    header.fog_color = {65535, 65535, 65535, 0};
    header.blood_color = {0x8000, 0, 0, 0};
    return header;
}

// Changes only the five light and dark fields, so the header's tags, fog and blood colours stay as
// they were.
void set_content_map_lighting(mesh_header *header)
{
    header->dark_fraction = 160;
    header->dark_color = {0x0800, 0x1000, 0x5000, 0};
    header->transition_point = 32768;
    header->light_fraction = 48;
    header->light_color = {0xFFFF, 0xD000, 0x8000, 0};
}

int32_t content_map_width(const content_map &map)
{
    return map.submesh_width * SUBMESH_WIDTH;
}

int32_t content_map_height(const content_map &map)
{
    // Submeshes are square, so the width constant serves for the height too.
    return map.submesh_height * SUBMESH_WIDTH;
}

bool content_texel_is_first_triangle(int32_t tx, int32_t ty)
{
    // The texel's centre decides which triangle it belongs to.
    int16_t triangle = get_mesh_triangle_index(tx * 64 + 32, ty * 64 + 32);
    // Of the indices the engine returns, 0 and 2 count as the first triangle and the others as the
    // second.
    return triangle == 0 || triangle == 2;
}

bool content_texel_is_under_media(const content_map &map, int32_t tx, int32_t ty)
{
    // Eight texels span a cell, so the shifts turn texels into cells. In a map 32 cells wide,
    // texel (17, 9) lies in column 2 of row 1, which is cell 34. Coordinates must lie inside the
    // map, since a tx past the right edge would land in the next row.
    size_t cell = size_t((ty >> 3) * content_map_width(map) + (tx >> 3));
    uint8_t bits = at_or<uint8_t>(map.media_triangles, cell, 0);
    return content_texel_is_first_triangle(tx, ty) ? (bits & _content_first_triangle_media)
                                                   : (bits & _content_second_triangle_media);
}

// Scans each texel row from left to right and records x wherever media begins or ends. Rows have
// no stored length: the closing texture width is what separates one from the next.
std::vector<uint16_t> build_media_coverage_region(const content_map &map)
{
    int32_t width = content_map_width(map), height = content_map_height(map);
    int32_t texture_width = width * SUBMESH_CELL_TEXTURE_WIDTH;
    std::vector<uint16_t> region;
    for (int32_t ty = 0; ty < height * SUBMESH_CELL_TEXTURE_WIDTH; ++ty) {
        // Each row starts outside media, so one that is under media from its left edge begins with
        // a 0.
        bool media = false;
        for (int32_t tx = 0; tx < texture_width; ++tx) {
            bool under = content_texel_is_under_media(map, tx, ty);
            if (under != media) {
                region.push_back(uint16_t(tx));
                media = under;
            }
        }
        // In a texture 128 wide, media over texels 8 to 23 gives 8, 24, 128, and a dry row gives
        // just 128. Media that reaches the right edge from 120 gives 120, 128, the end mark
        // serving as its exit.
        region.push_back(uint16_t(texture_width));
    }
    return region;
}

// Works in a fixed order: compute in host order, swap copies to big-endian, append them to the
// block, then fill in the header from the resulting offsets and swap it last. The map itself is
// not changed.
std::vector<byte> build_mesh_tag_data(const content_map &map)
{
    int32_t width = content_map_width(map), height = content_map_height(map);
    std::vector<mesh_cell> cells = build_cells(map);
    // One word for each square of two by two cells, or none when the map turns level of detail
    // off.
    std::vector<uint16_t> lod(map.level_of_detail ? size_t((width / 2) * (height / 2)) : 0);
    // Has to run before the swapping below, because the engine's routines read and write
    // host-order cells.
    compute_with_engine(map, cells, lod);
    std::vector<uint16_t> region = map.media_coverage ? build_media_coverage_region(map) : std::vector<uint16_t>();

    std::vector<mesh_cell> stored_cells = cells;
    byte_swap_data("mesh cell", stored_cells.data(), int32_t(sizeof(mesh_cell)), int32_t(stored_cells.size()),
        mesh_cell_bs_data);
    std::vector<marker_palette_entry> palette = map.palette;
    byte_swap_data("marker palette entry", palette.data(), int32_t(sizeof(marker_palette_entry)),
        int32_t(palette.size()), marker_palette_data_bs_data);
    std::vector<marker_data> markers = map.markers;
    for (marker_data &marker : markers) {
        // The user data first, while the type can still be read.
        if (marker.type >= 0 && marker.type < NUMBER_OF_MARKER_TYPES && marker_table[marker.type].user_data_bs_data) {
            // A marker whose type is outside the table, or has no swapping description, keeps its
            // user data bytes exactly as given.
            byte_swap_data("marker user data", marker.user_data, MARKER_USER_DATA_SIZE, 1,
                marker_table[marker.type].user_data_bs_data);
        }
        byte_swap_data("marker data", &marker, int32_t(sizeof(marker_data)), 1, marker_data_bs_data);
    }
    byte_swap_memory("media coverage region", region.data(), int32_t(region.size()), _2byte);
    byte_swap_memory("mesh LOD data", lod.data(), int32_t(lod.size()), _2byte);
    std::vector<saved_connector_data> connectors = map.connectors;
    byte_swap_data("saved connector", connectors.data(), int32_t(sizeof(saved_connector_data)),
        int32_t(connectors.size()), saved_connector_bs_data);

    std::vector<byte> block;
    size_t cells_offset, palette_offset, markers_offset, region_offset, lod_offset, connectors_offset;
    // Offsets count from the start of the data block, not of the tag, so the cells are at 0. The
    // header's data_offset says where the block itself begins.
    append_records(block, stored_cells, &cells_offset);
    append_records(block, palette, &palette_offset);
    append_records(block, markers, &markers_offset);
    append_records(block, region, &region_offset);
    append_records(block, lod, &lod_offset);
    append_records(block, connectors, &connectors_offset);
    size_t map_actions_offset;
    // The script's block is already big-endian from build_map_actions_block, so it is appended
    // without swapping.
    append_records(block, map.map_actions, &map_actions_offset);

    // Starts from the map's own header to carry over its tags, flags and lighting. The layout
    // fields below overwrite whatever the caller had in them.
    mesh_header header = map.header;
    header.submesh_width = map.submesh_width;
    header.submesh_height = map.submesh_height;
    header.mesh_offset = int32_t(cells_offset);
    header.mesh_size = int32_t(cells.size() * sizeof(mesh_cell));
    header.data_offset = MESH_HEADER_SIZE;
    // The block's size includes the padding between lists, while the size of each list does not: a
    // region of three words has size 6, yet the next list starts 8 bytes after it.
    header.data_size = int32_t(block.size());
    header.marker_palette_entries = int32_t(palette.size());
    header.marker_palette_offset = int32_t(palette_offset);
    header.marker_palette_size = int32_t(palette.size() * sizeof(marker_palette_entry));
    header.marker_count = int32_t(markers.size());
    header.markers_offset = int32_t(markers_offset);
    header.markers_size = int32_t(markers.size() * sizeof(marker_data));
    header.media_coverage_region_offset = int32_t(region_offset);
    header.media_coverage_region_size = int32_t(region.size() * 2);
    header.mesh_LOD_data_offset = int32_t(lod_offset);
    header.mesh_LOD_data_size = int32_t(lod.size() * 2);
    header.connector_count = int32_t(connectors.size());
    header.connectors_offset = int32_t(connectors_offset);
    header.connectors_size = int32_t(connectors.size() * sizeof(saved_connector_data));
    header.map_action_count = map.map_action_count;
    header.map_actions_offset = int32_t(map_actions_offset);
    header.map_action_buffer_size = int32_t(map.map_actions.size());
    // Swapped only when every field is final, since values written after this would be stored in
    // host order.
    byte_swap_data("mesh header", &header, MESH_HEADER_SIZE, 1, mesh_header_bs_data);

    std::vector<byte> data(size_t(MESH_HEADER_SIZE) + block.size());
    memcpy(data.data(), &header, size_t(MESH_HEADER_SIZE));
    if (!block.empty()) memcpy(data.data() + MESH_HEADER_SIZE, block.data(), block.size());
    return data;
}

content_tag make_mesh_tag(tag subgroup_tag, const char *name, const content_map &map)
{
    content_tag content = make_content_tag(MESH_GROUP_TAG, subgroup_tag, name, build_mesh_tag_data(map));
    // The tag takes its version from the map, so a caller can write one other than the default
    // MESH_VERSION_NUMBER.
    content.version = map.version;
    return content;
}

marker_data content_marker(int16_t type, int16_t palette_index, world_point3d position, angle yaw)
{
    marker_data marker = {};
    marker.type = type;
    marker.palette_index = palette_index;
    marker.location.position = position;
    marker.location.yaw = yaw;
    // Zero would be a usable index, so the references that a new marker does not have yet are set
    // to NONE explicitly.
    marker.player_index = NONE;
    marker.data_index = NONE;
    marker.data_identifier = NONE;
    return marker;
}

marker_palette_entry content_palette_entry(int16_t type, file_tag tag, int16_t team_index, uint32_t extra_flags,
    uint16_t flags)
{
    marker_palette_entry entry = {};
    entry.type = type;
    entry.flags = flags;
    entry.tag = tag;
    entry.team_index = team_index;
    entry.extra_flags = extra_flags;
    // As with a marker, these indices must not stay at the cleared zero, which would name the
    // first tag and the first player.
    entry.tag_index = NONE;
    entry.player_index = NONE;
    return entry;
}

media_definition default_content_media_definition()
{
    // Returns a copy, so a caller can adjust its media without altering the engine's default.
    return *get_default_media_definition();
}

content_tag make_media_tag(tag subgroup_tag, const char *name, const media_definition &media)
{
    // Swapping works in place, so it is done on a copy and the caller's definition stays in host
    // order.
    media_definition stored = media;
    byte_swap_data("media definition", &stored, MEDIA_DEFINITION_SIZE, 1, media_definition_byte_swapping_data);
    const byte *bytes = reinterpret_cast<const byte *>(&stored);
    return make_content_tag(MEDIA_GROUP_TAG, subgroup_tag, name,
        std::vector<byte>(bytes, bytes + MEDIA_DEFINITION_SIZE));
}

} // namespace vesk
