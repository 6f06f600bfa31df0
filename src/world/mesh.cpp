// mesh.cpp: the terrain mesh: the 'mesh' tag and map loading, the cells and every terrain query.
//
// A map is one tag: the 1024-byte header is a definition of its own kind, and the data block behind it (cells,
// markers and their palette, the media coverage region, the level-of-detail words, saved connectors and map actions)
// is read whole into one allocation that lives until the map ends. The block comes from outside, so its layout is
// checked against the tag and its own parts before anything is swapped in place; a block that fails is refused with
// "Data Corrupted" and nothing stays allocated. The cell lookup keeps the edge rules of every gameplay version
// exactly: films and network games of older versions depend on the cells they read past the edges.

#include "world/mesh.h"

#include <cstdlib>
#include <cstring>

#include "foundation/collection_references.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "foundation/tag_groups.h"
#include "game/game.h"
#include "game/new_game_data.h"
#include "game/upcalls.h"
#include "game/vesk_versions.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/bitmaps.h"
#include "interface/loading_progress_dialog.h"
#include "map_actions/map_actions.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "units/players.h"
#include "world/detail_maps.h"
#include "world/local_projectiles.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/random.h"
#include "world/real_world.h"

namespace vesk {

// Keeps the current map's terrain: loads and checks it, answers what lies at a point, and changes
// its cells, stains and surface effects. initialize_mesh builds the normal table once; for each
// map, initialize_mesh_for_new_map resolves the header through postprocess_mesh_header, reads or
// takes over the data block, checks it, points mesh_globals into it and swaps it. The queries then
// go from a world point to a cell through get_mesh_cell and to one of its two triangles through
// get_mesh_triangle_index. dispose_mesh_from_old_map frees the block, after which those pointers
// must not be used.
definition_globals mesh_definitions = {"mesh", MESH_GROUP_TAG, MESH_VERSION_NUMBER, 1, MESH_HEADER_SIZE,
    mesh_dependencies, postprocess_mesh_header, convert_mesh_header, nullptr, mesh_header_bs_data,
    DEFINITION_GLOBALS_VERSION_CODE};

// The header belongs to the mesh definitions, while data owns the block. Cells, markers, palette,
// media coverage, level-of-detail words and connectors are pointers into that block, so freeing
// data ends them together.
mesh_globals_data mesh_globals;

namespace {

inline constexpr int32_t MARKER_RECORD_SIZE = 64;
inline constexpr int32_t MARKER_PALETTE_RECORD_SIZE = 32;
inline constexpr int32_t MARKER_TYPE_OFFSET = 4;
inline constexpr char STAINED_MAPS_FOLDER[] = "stained_maps";

// reset_mesh_globals does not touch this state, so the normal table, allocated once, outlasts a
// change of map.
struct mesh_module_globals {
    precalculated_normal_data *precalculated_normals;
    int32_t time_until_building_effects;
    // The landscape's lighting set made for the map: other sets (the media's tints) may come before it.
    int16_t landscape_shading_table_index;
};

mesh_module_globals mesh_state;

// Reads a value straight from the unswapped block, whatever the machine's byte order: bytes 0x01
// 0x02 give 258, and 0xFF 0xFF gives -1 through the signed cast.
int16_t big_endian_16(const byte *bytes)
{
    return int16_t((uint16_t(bytes[0]) << 8) | bytes[1]);
}

// A stored name may fill its field without a closing zero. Writing one in the last place keeps
// later string calls inside the field.
void terminate_header_texts(mesh_header *header)
{
    header->plugin_name[MESH_PLUGIN_NAME_LENGTH] = 0;
    for (auto &name : header->cutscene_names) name[MESH_CUTSCENE_NAME_LENGTH] = 0;
}

// Frees nothing. A block still held in data has to be freed first, since this clears the pointer
// to it.
void reset_mesh_globals()
{
    mesh_globals = {};
}

} // namespace

// ---- the tag

mesh_header *get_mesh_header()
{
    return mesh_globals.header;
}

void mesh_dependencies(definition_globals *, int32_t, void *definition, report_definition_dependency_proc report)
{
    auto *header = static_cast<mesh_header *>(definition);
    report(COLLECTION_GROUP_TAG, header->landscape_collection_tag, &header->landscape_collection_index, 0);
    report(MEDIA_GROUP_TAG, header->media_tag, &header->media_type, 0);
}

// Brings an older header up to date one version at a time, each case filling in defaults. A
// version 8 header starts at case 9 and so keeps its own dark and light colours. A version without
// a case needs no change, and one below the oldest convertible version is refused.
bool convert_mesh_header(definition_globals *, int32_t, int32_t version, const void *, void *definition)
{
    auto *header = static_cast<mesh_header *>(definition);
    if (version < OLDEST_CONVERTIBLE_MESH_VERSION) return false;
    for (int32_t next = version + 1; next <= MESH_VERSION_NUMBER; ++next) {
        switch (next) {
        case 6: header->particle_system_tag = tag(NONE); break;
        case 8:
            header->dark_fraction = 230;
            header->dark_color.red = 0;
            header->dark_color.green = 0;
            header->dark_color.blue = 3932;
            header->transition_point = 62259;
            header->light_fraction = 25;
            header->light_color.red = 65535;
            header->light_color.green = 41287;
            header->light_color.blue = 0;
            break;
        case 9: header->connector_tag = tag(NONE); break;
        case 10: memset(header->cutscene_names, 0, sizeof(header->cutscene_names)); break;
        case 11:
            header->hints_string_list_tag = tag(NONE);
            header->fog_color = {65535, 65535, 65535, 0};
            header->fog_density = 0.0f;
            break;
        default: break;
        }
    }
    return true;
}

// A tag of a kind that is not registered yet cannot resolve.
static bool resolve_optional_tag(tag group, file_tag subgroup, int16_t *index)
{
    *index = NONE;
    if (subgroup == tag(NONE)) return true;
    definition_globals *definitions = find_definition_globals(group);
    if (definitions && definitions->count != NONE)
        *index = try_definition_tag_to_index(definitions, subgroup, true, false);
    return *index != NONE;
}

// String lists are cut into their strings by their own loader.
static bool resolve_string_list_tag(file_tag subgroup, int16_t *index)
{
    *index = subgroup == tag(NONE) ? int16_t(NONE) : string_list_tag_to_string_index(subgroup);
    return subgroup == tag(NONE) || *index != NONE;
}

// Works in two grades. Without the landscape collection, the media or the colour tables it stops
// at once; a missing sound, overhead map, text or connector is noted in resolved while the rest is
// still looked up. A detail map of the wrong size does not fail the header.
bool postprocess_mesh_header(definition_globals *, int16_t, int32_t tag_index, void *definition)
{
    auto *header = static_cast<mesh_header *>(definition);
    terminate_header_texts(header);

    int16_t landscape = try_definition_tag_to_index(&collection_definitions, header->landscape_collection_tag, true,
        false);
    int16_t media = try_definition_tag_to_index(&media_definitions, header->media_tag, true, false);
    if (landscape == NONE || media == NONE) return false;
    if (!add_blend_table_to_collection_index(landscape)) return false;
    mesh_state.landscape_shading_table_index = add_shading_table_to_mesh(landscape, header->dark_fraction,
        &header->dark_color, header->transition_point, header->light_fraction, &header->light_color);
    if (mesh_state.landscape_shading_table_index == NONE) return false;

    header->landscape_collection_index = landscape;
    header->media_type = media;
    set_global_tint_color(&header->global_tint_color, header->global_tint_fraction);

    if (detail_maps_enabled() && tag_file_exists(DETAIL_MAP_GROUP_TAG, header->landscape_collection_tag)) {
        int32_t tag_owner = tag_file_get_source_location(tag_index);
        update_tag_header_shadows_for_owner_index(DETAIL_MAP_GROUP_TAG, header->landscape_collection_tag,
            int16_t(tag_owner));
        int16_t detail_map = try_definition_tag_to_index(&detail_map_definitions, header->landscape_collection_tag,
            false, false);
        // A mismatch in cells drops the detail map with a warning, and the mesh loads without it.
        if (detail_map != NONE
            && !detail_map_dimensions_match(detail_map, header->submesh_width * SUBMESH_WIDTH,
                header->submesh_height * SUBMESH_WIDTH)) {
            dispose_detail_map_data();
            log_message(nullptr, -1, "Warning: Detail map not applied because its dimensions do not match mesh.");
        }
    }

    bool resolved = true;
    // The call stands left of && so that it runs even after an earlier failure; the other way
    // round, the first missing tag would skip the later lookups and leave their indexes unset.
    resolved = resolve_optional_tag(AMBIENT_SOUND_GROUP_TAG, header->global_ambient_sound_tag,
                   &header->global_ambient_sound_index)
        && resolved;
    resolved = resolve_optional_tag(COLLECTION_GROUP_TAG, header->overhead_map_collection_tag,
                   &header->overhead_map_collection_index)
        && resolved;
    resolved = resolve_string_list_tag(header->map_description_string_list_tag, &header->map_description_string_index)
        && resolved;
    if (header->map_description_string_index != NONE)
        orphan_string_list_definition(header->map_description_string_index);
    resolved = resolve_optional_tag(CONNECTOR_GROUP_TAG, header->connector_tag, &header->connector_type) && resolved;
    resolved = resolve_string_list_tag(header->hints_string_list_tag, &header->hints_string_list_index) && resolved;

    file_tag team_names = header->team_names_override_string_list_tag;
    // A tag of 0 counts as no override, like NONE. A list that cannot be found leaves the names
    // alone without failing the header.
    if (game_.type == _game_type_local && team_names != 0 && team_names != tag(NONE)) {
        int16_t list = string_list_tag_to_string_index(team_names);
        new_game_data *pending = get_new_game_data();
        if (list != NONE && pending) {
            for (int16_t i = 0; i < 3; ++i) {
                strlcpy(pending->players[i].appearance.name, get_string_from_list(list, i),
                    MAXIMUM_PLAYER_NAME_LENGTH + 1);
            }
        }
    }
    return resolved;
}

void initialize_mesh()
{
    initialize_definitions(&mesh_definitions);
    initialize_precalculated_normals();
}

// Fills the table that the bytes in a cell's normal field index. Those indexes are stored in the
// maps, so changing the order of the entries would change the normals of existing maps. Later
// calls return at once, while a failed allocation leaves the pointer null and can be tried again.
bool initialize_precalculated_normals()
{
    if (mesh_state.precalculated_normals) return true;
    int32_t bytes = NUMBER_OF_PRECALCULATED_NORMALS * int32_t(sizeof(precalculated_normal_data));
    mesh_state.precalculated_normals = static_cast<precalculated_normal_data *>(calloc(size_t(bytes), 1));
    if (!mesh_state.precalculated_normals) {
        error_message(_error_out_of_memory, __FILE__, __LINE__,
            "couldn't allocate #%d bytes for precalculated normal table.", bytes);
        return false;
    }
    // Rings of normals from straight up outwards, each ring 1092 angle units lower.
    int32_t count = 0;
    for (int32_t elevation = 16416; count < NUMBER_OF_PRECALCULATED_NORMALS; elevation -= 1092) {
        // A full turn is 65536 angle units and 1024 table entries, so a shift by 6 converts. The
        // start of 16416 is a quarter turn, 16384, plus half an entry: 16416 >> 6 = 256.
        int32_t ie = (elevation & 0xFFFF) >> 6;
        int32_t ce = cosine_table[ie];
        // Spaces the normals along a ring about as far apart as the rings themselves. A ce of 0
        // gives one normal, straight up; a ce of 8192 gives 32768 / 1092 + 1 = 31 normals, 65536 /
        // 31 = 2114 units apart.
        int32_t n = (ce * 4) / 1092 + 1;
        int32_t step = 65536 / n;
        uint16_t direction = 32;
        for (int32_t k = 0; k < n && count < NUMBER_OF_PRECALCULATED_NORMALS; ++k) {
            precalculated_normal_data *entry = &mesh_state.precalculated_normals[count++];
            int32_t i = (ce * cosine_table[direction >> 6]) >> 14;
            int32_t j = (ce * sine_table[direction >> 6]) >> 14;
            entry->normal = {int16_t(i), int16_t(j), sine_table[ie]};
            entry->direction = angle(arctangent(i, j));
            entry->elevation = angle(arctangent(entry->normal.k, int32_t(isqrt(uint32_t(i * i + j * j)))));
            direction = uint16_t(direction + step);
        }
    }
    return true;
}

// Reads a header without going through the definitions. It is swapped and its texts are closed,
// but it is neither converted from an older version nor postprocessed, so its index fields hold
// what the file has.
bool read_mesh_header_lowlevel(file_reference *file, int32_t offset, int32_t size, mesh_header *header)
{
    if (offset < 0 || size < MESH_HEADER_SIZE) return false;
    if (!file_read_from_position(file, offset, MESH_HEADER_SIZE, header)) return false;
    byte_swap_data("mesh header", header, MESH_HEADER_SIZE, 1, mesh_header_bs_data);
    terminate_header_texts(header);
    return true;
}

bool read_mesh_header(tag subgroup_tag, mesh_header *header)
{
    int32_t tag_index = tag_file_open(MESH_GROUP_TAG, subgroup_tag);
    if (tag_index == NONE || tag_file_get_header_data_size(tag_index) < MESH_HEADER_SIZE) return false;
    if (!tag_file_read(tag_index, 0, MESH_HEADER_SIZE, header)) return false;
    byte_swap_data("mesh header", header, MESH_HEADER_SIZE, 1, mesh_header_bs_data);
    terminate_header_texts(header);
    return true;
}

// ---- checking a data block

namespace {

// The 64-bit sum cannot overflow for 32-bit offsets and sizes. An empty part may start exactly at
// the end: offset 100 and size 0 fit a block of 100, offset 100 and size 1 do not.
bool part_lies_in_block(int64_t offset, int64_t size, int64_t block_size)
{
    return offset >= 0 && size >= 0 && offset + size <= block_size;
}

// Spare bytes after the records are allowed: 3 records of 64 bytes fit in 200. The 64-bit product
// keeps a huge count from wrapping round to a small one.
bool records_fit(int64_t count, int64_t record_size, int64_t size)
{
    return count >= 0 && count * record_size <= size;
}

} // namespace

// Checks in two stages. With a null block it looks at the header's numbers alone, before anything
// is allocated; with the block it also looks at marker types, the coverage region and connector
// counts. The block must still be big-endian, as the tag stores it.
bool mesh_data_block_is_valid(const mesh_header *header, int32_t tag_size, const byte *block)
{
    if (header->submesh_width < 1 || header->submesh_width > MAXIMUM_SUBMESH_WIDTH) return false;
    if (header->submesh_height < 1 || header->submesh_height > MAXIMUM_SUBMESH_HEIGHT) return false;
    int64_t width = int64_t(header->submesh_width) * SUBMESH_WIDTH;
    int64_t height = int64_t(header->submesh_height) * SUBMESH_WIDTH;
    int64_t block_size = header->data_size;
    if (!part_lies_in_block(header->data_offset, header->data_size, tag_size)) return false;

    // The size must match exactly, since the loader swaps and indexes width * height cells without
    // looking at mesh_size again.
    if (header->mesh_size != width * height * int64_t(sizeof(mesh_cell))) return false;
    if (!part_lies_in_block(header->mesh_offset, header->mesh_size, block_size)) return false;
    if (!records_fit(header->marker_palette_entries, MARKER_PALETTE_RECORD_SIZE, header->marker_palette_size))
        return false;
    if (!part_lies_in_block(header->marker_palette_offset, header->marker_palette_size, block_size)) return false;
    if (!records_fit(header->marker_count, MARKER_RECORD_SIZE, header->markers_size)) return false;
    if (!part_lies_in_block(header->markers_offset, header->markers_size, block_size)) return false;
    if (!part_lies_in_block(header->media_coverage_region_offset, header->media_coverage_region_size, block_size)) {
        return false;
    }
    // One 16-bit word for each block of 2 by 2 cells: 64 by 64 cells need 32 * 32 * 2 = 2048
    // bytes. A size of 0 means the map has none.
    int64_t lod_size = (width / 2) * (height / 2) * 2;
    if (header->mesh_LOD_data_size != 0 && header->mesh_LOD_data_size != lod_size) return false;
    if (!part_lies_in_block(header->mesh_LOD_data_offset, header->mesh_LOD_data_size, block_size)) return false;
    if (!records_fit(header->connector_count, int64_t(sizeof(saved_connector_data)), header->connectors_size))
        return false;
    if (!part_lies_in_block(header->connectors_offset, header->connectors_size, block_size)) return false;
    if (header->map_action_count < 0 || header->map_action_buffer_size < 0) return false;
    // Just the start is checked here. import_map_actions gets the number of bytes from there to
    // the end of the block as its bound.
    if (!part_lies_in_block(header->map_actions_offset, 0, block_size)) return false;
    if (!block) return true;

    const byte *markers = block + header->markers_offset;
    for (int32_t i = 0; i < header->marker_count; ++i) {
        int16_t type = big_endian_16(markers + i * MARKER_RECORD_SIZE + MARKER_TYPE_OFFSET);
        if (type < 0 || type >= NUMBER_OF_MARKER_TYPES) return false;
    }
    if (!media_coverage_region_is_valid(block + header->media_coverage_region_offset,
            header->media_coverage_region_size, int32_t(width), int32_t(height))) {
        return false;
    }
    const byte *connectors = block + header->connectors_offset;
    for (int32_t i = 0; i < header->connector_count; ++i) {
        int16_t count = big_endian_16(
            connectors + i * int32_t(sizeof(saved_connector_data)) + int32_t(offsetof(saved_connector_data, count)));
        if (count < 0 || count > MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS) return false;
    }
    return true;
}

// ---- loading a map

bool load_mesh_header_data(tag subgroup_tag, boolean read_ahead)
{
    int16_t index = subgroup_tag_to_definition_index(&mesh_definitions, subgroup_tag);
    auto *header = static_cast<mesh_header *>(try_and_get_definition(&mesh_definitions, index));
    int32_t tag_index = tag_file_open(MESH_GROUP_TAG, subgroup_tag);
    if (!header || tag_index == NONE) return false;
    // Checked before the allocation, because data_size comes from the tag and decides how much is
    // allocated and read.
    if (!mesh_data_block_is_valid(header, tag_file_get_header_data_size(tag_index), nullptr)) {
        error_message(_error_data_corrupted, __FILE__, __LINE__, "mesh data of %s is not laid out as its header says.",
            get_definition_name(&mesh_definitions, index));
        return false;
    }
    free(mesh_globals.data);
    // A data size of 0 still allocates one byte, since malloc(0) may return null and that would
    // pass for lack of memory.
    mesh_globals.data = static_cast<byte *>(malloc(size_t(header->data_size > 0 ? header->data_size : 1)));
    if (!mesh_globals.data) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for mesh data for %s.",
            header->data_size, get_definition_name(&mesh_definitions, index));
        return false;
    }
    bool read = header->data_size == 0
        || (read_ahead ? tag_file_read_ahead(tag_index, header->data_offset, header->data_size, mesh_globals.data)
                       : tag_file_read(tag_index, header->data_offset, header->data_size, mesh_globals.data));
    if (!read) {
        error_message(_error_file_system_read, __FILE__, __LINE__, "couldn't read mesh data from %s.",
            get_definition_name(&mesh_definitions, index));
        free(mesh_globals.data);
        mesh_globals.data = nullptr;
        return false;
    }
    return true;
}

// A refused map frees its block and forgets it, so that nothing of it stays allocated.
static bool refuse_mesh_data(const char *name)
{
    error_message(_error_data_corrupted, __FILE__, __LINE__, "mesh data of %s is corrupt.", name);
    free(mesh_globals.data);
    reset_mesh_globals();
    return false;
}

// Takes a map from its tag to usable cells in a fixed order: header, layout check, dimensions,
// block, contents check, pointers, swapping, then the work that reads cells. Moving a reader above
// the swap would make it see reversed bytes on a little-endian machine.
bool initialize_mesh_for_new_map(tag mesh_tag)
{
    initialize_definitions_for_new_map(&mesh_definitions);
    int16_t mesh_index = try_definition_tag_to_index(&mesh_definitions, mesh_tag, true, false);
    update_map_loading_progress_dialog();
    if (mesh_index == NONE) {
        free(mesh_globals.data);
        reset_mesh_globals();
        return false;
    }
    vesk_assert(mesh_index==0);
    auto *header = static_cast<mesh_header *>(try_and_get_definition(&mesh_definitions, mesh_index));
    int32_t tag_index = tag_file_open(MESH_GROUP_TAG, mesh_tag);
    vesk_assert(tag_index!=NONE);
    const char *name = get_definition_name(&mesh_definitions, mesh_index);
    if (!header || tag_index == NONE) return refuse_mesh_data(name);
    // The fetched block of the preload is checked against the same layout.
    if (!mesh_data_block_is_valid(header, tag_file_get_header_data_size(tag_index), nullptr))
        return refuse_mesh_data(name);

    mesh_globals.header = header;
    mesh_globals.submesh_width = header->submesh_width;
    mesh_globals.submesh_height = header->submesh_height;
    mesh_globals.mesh_width = int16_t(header->submesh_width * SUBMESH_WIDTH);
    mesh_globals.mesh_height = int16_t(header->submesh_height * SUBMESH_WIDTH);
    mesh_globals.mesh_tile_width = int16_t((mesh_globals.mesh_width + CACHE_TILE_CELLS - 1) / CACHE_TILE_CELLS);
    mesh_globals.mesh_tile_height = int16_t((mesh_globals.mesh_height + CACHE_TILE_CELLS - 1) / CACHE_TILE_CELLS);
    mesh_globals.mesh_area = int32_t(mesh_globals.mesh_width) * mesh_globals.mesh_height;
    recalculate_mesh_deltas(mesh_globals.mesh_width);

    // A preloaded block is used when the definition is flagged as fetched and the data is there;
    // otherwise the block is read now.
    bool fetched = mesh_definitions.flags[mesh_index] & _definition_fetched_flag;
    if (!(fetched && mesh_globals.data) && !load_mesh_header_data(mesh_tag, false)) {
        reset_mesh_globals();
        return false;
    }
    byte *block = mesh_globals.data;
    // The last look before anything is swapped: the check reads big-endian values, so on a
    // little-endian machine it would misread the block once the swaps below have run.
    if (!mesh_data_block_is_valid(header, tag_file_get_header_data_size(tag_index), block))
        return refuse_mesh_data(name);

    mesh_globals.mesh_cells = reinterpret_cast<mesh_cell *>(block + header->mesh_offset);
    mesh_globals.marker_palette = reinterpret_cast<marker_palette_entry *>(block + header->marker_palette_offset);
    mesh_globals.markers = reinterpret_cast<marker_data *>(block + header->markers_offset);
    mesh_globals.media_coverage_region = reinterpret_cast<uint16_t *>(block + header->media_coverage_region_offset);
    mesh_globals.mesh_LOD_data = header->mesh_LOD_data_size
        ? reinterpret_cast<uint16_t *>(block + header->mesh_LOD_data_offset)
        : nullptr;
    mesh_globals.connectors = reinterpret_cast<saved_connector_data *>(block + header->connectors_offset);

    // Swapping is done in place, so it must happen once per block; a second pass would turn the
    // values back.
    byte_swap_records<mesh_cell_bs_data>(mesh_globals.mesh_cells, int32_t(sizeof(mesh_cell)), mesh_globals.mesh_area);
    byte_swap_marker_list(mesh_globals.markers, header->marker_count);
    byte_swap_marker_palette(mesh_globals.marker_palette, header->marker_palette_entries);

    // A unit entry names the team its units play for; the players make at most 16 teams from these.
    for (int32_t i = 0; i < header->marker_palette_entries; ++i) {
        // Checked after the swap, because team_index is read in the machine's byte order. NONE is
        // accepted as well as 0 to MAXIMUM_TEAMS_PER_MAP - 1, and types other than _marker_monster
        // are not looked at.
        const marker_palette_entry *entry = &mesh_globals.marker_palette[i];
        if (entry->type == _marker_monster && (entry->team_index < NONE || entry->team_index >= MAXIMUM_TEAMS_PER_MAP))
            return refuse_mesh_data(name);
    }

    byte_swap_memory("media coverage region", mesh_globals.media_coverage_region,
        header->media_coverage_region_size / 2, _2byte);
    if (mesh_globals.mesh_LOD_data) {
        byte_swap_memory("mesh LOD data", mesh_globals.mesh_LOD_data, header->mesh_LOD_data_size / 2, _2byte);
    }
    byte_swap_records<saved_connector_bs_data>(mesh_globals.connectors, int32_t(sizeof(saved_connector_data)),
        header->connector_count);

    initialize_media_coverage_region(mesh_globals.media_coverage_region, header->media_coverage_region_size);

    if (!import_map_actions(header->map_action_count, header->map_action_buffer_size,
            block + header->map_actions_offset, header->data_size - header->map_actions_offset, true)) {
        return false;
    }

    // Indexes stored in the tag mean nothing in a new game. The models must be cleared before
    // precalculate_mesh_flags, which marks a media vertex only where model_index is NONE.
    for (int32_t i = 0; i < mesh_globals.mesh_area; ++i) {
        mesh_globals.mesh_cells[i].first_object_index = NONE;
        mesh_globals.mesh_cells[i].model_index = NONE;
    }
    // The flags are worked out again, but the normals stay as the block stored them.
    precalculate_mesh_flags(0, 0, mesh_globals.mesh_width, mesh_globals.mesh_height);

    int32_t lowest = SHORT_MAX, highest = SHORT_MIN;
    for (int32_t i = 0; i < mesh_globals.mesh_area; ++i) {
        int32_t height = get_cell_surface_height(&mesh_globals.mesh_cells[i]);
        if (height < lowest) lowest = height;
        if (height > highest) highest = height;
    }
    mesh_globals.min_cell_height = int16_t(lowest);
    mesh_globals.max_cell_height = int16_t(highest);

    preload_map_action_tags();

    auto *media = static_cast<media_definition *>(try_and_get_definition(&media_definitions, header->media_type));
    if (media) {
        if (media->surface_effect_local_projectile_group_type == NONE) {
            media->surface_effect_local_projectile_group = NONE;
        } else {
            // One group serves the whole map and is centred on it: at half a cell per cell of
            // width, 128 cells put the centre at 64.
            new_local_projectile_group_data request = {};
            request.type = media->surface_effect_local_projectile_group_type;
            request.duration = NONE;
            request.center = {mesh_globals.mesh_width * WORLD_ONE_HALF, mesh_globals.mesh_height * WORLD_ONE_HALF, 0};
            media->surface_effect_local_projectile_group = new_local_projectile_group(&request);
            vesk_assert(media->surface_effect_local_projectile_group!= NONE);
            set_local_projectile_group_target_number(media->surface_effect_local_projectile_group, NONE);
            // Starts below zero, so the first call that builds effects places them at once.
            mesh_state.time_until_building_effects = NONE;
        }
    }
    return true;
}

// The landscape's colour maps after the game, with every stain, as one picture.
static void save_color_map_to_file()
{
    // The folder itself is the switch: nothing is saved unless stained_maps already exists.
    file_reference folder;
    file_reference_create(&folder, _file_reference_application_relative);
    file_reference_add_directory(&folder, STAINED_MAPS_FOLDER);
    if (!file_exists(&folder)) return;
    const mesh_header *header = mesh_globals.header;
    if (!header) return;

    int16_t width = int16_t(mesh_globals.submesh_width * SUBMESH_TEXTURE_WIDTH);
    int16_t height = int16_t(mesh_globals.submesh_height * SUBMESH_TEXTURE_WIDTH);
    bitmap_data *picture = new_bitmap(width, height, NONE, _8bit_encoding, 0);
    if (!picture) return;
    for (int16_t i = 0; i < mesh_globals.submesh_height; ++i) {
        for (int16_t j = 0; j < mesh_globals.submesh_width; ++j) {
            // Colour maps have the even bitmap numbers and shadow maps the odd ones. In a mesh 4
            // submeshes wide, j 1 and i 1 give submesh 5 and bitmap 10.
            const bitmap_data *color_map = get_bitmap(header->landscape_collection_index,
                int16_t(2 * (j + i * mesh_globals.submesh_width)));
            if (!color_map) continue;
            // Each map keeps to its own square of the picture.
            point2d corner = {int16_t(j * SUBMESH_TEXTURE_WIDTH), int16_t(i * SUBMESH_TEXTURE_WIDTH)};
            rectangle2d square = {corner.y, corner.x, int16_t(corner.y + SUBMESH_TEXTURE_WIDTH),
                int16_t(corner.x + SUBMESH_TEXTURE_WIDTH)};
            copy_bitmap(picture, &corner, color_map, &square, nullptr, 0, nullptr);
        }
    }
    mirror_bitmap_horizontally(picture);
    char name[256];
    slprintf(name, sizeof(name), "stained map- %s.bmp", get_recording_time_string());
    if (write_bitmap_to_file_highlevel(picture, get_color_table(header->landscape_collection_index),
            STAINED_MAPS_FOLDER, name)) {
        log_message(__FILE__, __LINE__, "Stained colormap saved to %s/%s", STAINED_MAPS_FOLDER, name);
    }
    free(picture);
}

void dispose_mesh_from_old_map()
{
    // Set cells mark a map whose block was taken into use. In the other branch there may still be
    // a preloaded block, with no region or map actions to dispose of.
    if (mesh_globals.mesh_cells) {
        free(mesh_globals.data);
        mesh_globals.data = nullptr;
        dispose_media_coverage_region();
        dispose_map_actions_from_old_map();
        mesh_globals.mesh_cells = nullptr;
        // Needs the header and the submesh counts, so it runs before the globals are reset and the
        // definitions disposed of.
        save_color_map_to_file();
    } else {
        free(mesh_globals.data);
    }
    reset_mesh_globals();
    dispose_definitions_from_old_map(&mesh_definitions);
}

// ---- cells

mesh_cell *get_mesh_cell(int32_t x, int32_t y)
{
    int32_t width = mesh_globals.mesh_width, height = mesh_globals.mesh_height;
    mesh_cell *cells = mesh_globals.mesh_cells;
    if (x >= 0 && x < width && y >= 0 && y < height) return &cells[y * width + x];
    if (current_gameplay_version <= GAMEPLAY_VERSION_151) {
        // Past a side edge the number runs on into the neighbouring row: in a mesh 128 wide, (130,
        // 3) is 3 * 128 + 130 = 514, which is cell (2, 4). The unsigned cast makes a negative
        // number huge, so one comparison refuses both ends.
        uint32_t index = uint32_t(y * width + x);
        if (index < uint32_t(mesh_globals.mesh_area)) return &cells[index];
    }
    if (current_gameplay_version < GAMEPLAY_VERSION_180_BETA) {
        // Column Y, not x: the rule these versions played by.
        int32_t row = y < 0 ? 0 : y >= height ? height - 1 : y;
        // With 128 columns, (-5, 7) gives cell (7, 7). In a taller mesh a row of 130 takes the
        // second form: 127 * 128 + 130 = 16386, which is cell (2, 128).
        return row < width ? &cells[row * width + row] : &cells[(width - 1) * width + row];
    }
    // Newer versions hold each coordinate to the mesh on its own: (-5, 7) gives (0, 7).
    int32_t column = x < 0 ? 0 : x >= width ? width - 1 : x;
    int32_t row = y < 0 ? 0 : y >= height ? height - 1 : y;
    return &cells[row * width + column];
}

// Gives both triangles of the cells terrain type 6, one in each half of 0x66, and keeps the flags
// outside the terrain mask. x1 and y1 are not included.
void reset_mesh_terrain_types(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            cell->flags = uint16_t((cell->flags & ~CELL_TERRAIN_MASK) | 0x66);
        }
    }
}

int16_t get_cell_surface_height(const mesh_cell *cell)
{
    return (cell->flags & _mesh_cell_triangles_are_media_flags) ? cell->media_height : cell->height;
}

static int16_t cell_height_of_kind(const mesh_cell *cell, int16_t kind)
{
    switch (kind) {
    case _land_height: return cell->height;
    case _media_height: return cell->media_height;
    default: return get_cell_surface_height(cell);
    }
}

// A corner north or east of a cell; in the last row the north corners are taken from the cell's own row, and past
// the last cell the last cell stands in, so that no corner is read outside the cells.
static const mesh_cell *corner_cell(const mesh_cell *cell, int16_t direction)
{
    int32_t index = get_mesh_cell_index(cell) + direction_delta_cell[direction];
    // In a 4 by 4 mesh, cell 14 with a step of 4 gives 18 and comes back to 14; cell 15 with a
    // step of 5 gives 20, then 16, and ends at 15.
    if (index >= mesh_globals.mesh_area) index -= mesh_globals.mesh_width;
    if (index >= mesh_globals.mesh_area) index = mesh_globals.mesh_area - 1;
    if (index < 0) index = 0;
    return &mesh_globals.mesh_cells[index];
}

// The diagonal that splits a cell alternates like a chessboard. Even cells are cut along fx = fy
// into triangles 0 and 1, odd cells along fx + fy = WORLD_ONE into 2 and 3; a point on the
// diagonal belongs to the higher number. Cell (2, 3) is odd, so a point a quarter of the way in on
// both axes is in triangle 2.
int16_t get_mesh_triangle_index(world_distance x, world_distance y)
{
    int32_t cell_x = x >> WORLD_FRACTIONAL_BITS, cell_y = y >> WORLD_FRACTIONAL_BITS;
    int32_t fx = x & (WORLD_ONE - 1), fy = y & (WORLD_ONE - 1);
    if (((cell_x ^ cell_y) & 1) == 0) return fx < fy ? 0 : 1;
    return fy < WORLD_ONE - fx ? 2 : 3;
}

// Treats the triangle as a plane: the height at its origin corner plus the rise along its
// horizontal and vertical edges, in proportion to u and v. With h0 100, hx 140 and hy 100, a u of
// half a cell gives 120. The triangle comes from the point and the heights from the cell, so the
// two must be passed as a matching pair.
int16_t get_mesh_height_with_cell(const world_point2d *point, const mesh_cell *cell, int16_t kind)
{
    if (cell->flags & _mesh_cell_is_not_rendered_flag) return NONRENDERED_CELL_HEIGHT;
    int16_t triangle = get_mesh_triangle_index(point->x, point->y);
    const mesh_subdivision_direction_data *corners = &mesh_subdivision_directions[triangle];
    int32_t h0 = cell_height_of_kind(corner_cell(cell, corners->origin), kind);
    int32_t hx = cell_height_of_kind(corner_cell(cell, corners->horizontal), kind);
    int32_t hy = cell_height_of_kind(corner_cell(cell, corners->vertical), kind);
    int32_t fx = point->x & (WORLD_ONE - 1), fy = point->y & (WORLD_ONE - 1);
    int32_t u, v;
    switch (triangle) {
    case 0:
        // u and v are distances from the origin corner, so both are 0 there. Triangle 0 has its
        // origin at fx 0 and fy WORLD_ONE, which is why v runs backwards.
        u = fx;
        v = WORLD_ONE - fy;
        break;
    case 1:
        u = WORLD_ONE - fx;
        v = fy;
        break;
    case 2:
        u = fx;
        v = fy;
        break;
    default:
        u = WORLD_ONE - fx;
        v = WORLD_ONE - fy;
        break;
    }
    // The shift rounds down; a division would round towards zero and change heights on falling
    // slopes.
    return int16_t(h0 + (((hx - h0) * u + (hy - h0) * v) >> WORLD_FRACTIONAL_BITS));
}

// A point outside the mesh gets the cell chosen by get_mesh_cell's edge rules, while its place
// within the cell still comes from the point.
int16_t get_mesh_height(const world_point2d *point, int16_t kind)
{
    return get_mesh_height_with_cell(point,
        get_mesh_cell(point->x >> WORLD_FRACTIONAL_BITS, point->y >> WORLD_FRACTIONAL_BITS), kind);
}

static const mesh_cell *cell_under(const world_point2d *point)
{
    return get_mesh_cell(point->x >> WORLD_FRACTIONAL_BITS, point->y >> WORLD_FRACTIONAL_BITS);
}

// Turns the four triangle numbers into the two halves of a cell. Terrain type, media flag and
// normal are each stored per half, and their lookups agree through this test.
static bool first_triangle(int16_t triangle)
{
    return triangle == 0 || triangle == 2;
}

int16_t get_mesh_terrain_type(const world_point2d *point)
{
    const mesh_cell *cell = cell_under(point);
    // The first triangle has bits 4 to 7 and the second bits 0 to 3: flags ending in 0x3A mean
    // type 3 and type 10.
    return first_triangle(get_mesh_triangle_index(point->x, point->y)) ? int16_t((cell->flags >> 4) & 0xF)
                                                                       : int16_t(cell->flags & 0xF);
}

// Answers from the cell's media bits alone; the definition's _media_does_not_reflect_flag plays no
// part here.
bool get_mesh_reflectivity(const world_point2d *point)
{
    const mesh_cell *cell = cell_under(point);
    return cell->flags
        & (first_triangle(get_mesh_triangle_index(point->x, point->y)) ? _mesh_cell_triangle0_is_media_flag
                                                                       : _mesh_cell_triangle1_is_media_flag);
}

// ---- normals

const precalculated_normal_data *get_precalculated_normal(int16_t index)
{
    // The cast keeps the index between 0 and 255, so -1 becomes 255. The result is null until the
    // table is built.
    return mesh_state.precalculated_normals ? &mesh_state.precalculated_normals[uint8_t(index)] : nullptr;
}

// A nonzero which takes the high byte, where precalculate_cell_normals puts the first triangle.
// The normal table must have been built.
const world_vector3d *get_cell_triangle_normal(const mesh_cell *cell, int16_t which)
{
    return &mesh_state.precalculated_normals[which ? cell->normal >> 8 : cell->normal & 0xFF].normal;
}

const world_vector3d *get_mesh_normal(const world_point2d *point)
{
    return get_cell_triangle_normal(cell_under(point), first_triangle(get_mesh_triangle_index(point->x, point->y)));
}

// The surface height of a corner, or 0 for a corner outside the cells.
static int32_t normal_corner_height(int32_t cell_index, int16_t direction)
{
    int32_t index = cell_index + direction_delta_cell[direction];
    if (index < 0 || index >= mesh_globals.mesh_area) return 0;
    return get_cell_surface_height(&mesh_globals.mesh_cells[index]);
}

// Compares squared distances over the whole table. The comparison is strict, so the first of
// several equally near entries wins.
static uint8_t nearest_normal_index(const real_vector3d *normal)
{
    int32_t i = int16_t(int32_t(normal->i * TRIG_MAGNITUDE));
    int32_t j = int16_t(int32_t(normal->j * TRIG_MAGNITUDE));
    int32_t k = int16_t(int32_t(normal->k * TRIG_MAGNITUDE));
    int64_t best = INT64_MAX;
    uint8_t best_index = 0;
    for (int32_t n = 0; n < NUMBER_OF_PRECALCULATED_NORMALS; ++n) {
        const world_vector3d *entry = &mesh_state.precalculated_normals[n].normal;
        int64_t di = i - entry->i, dj = j - entry->j, dk = k - entry->k;
        int64_t distance = di * di + dj * dj + dk * dk;
        if (distance < best) {
            best = distance;
            best_index = uint8_t(n);
        }
    }
    return best_index;
}

// Takes the cross product of two edges of each triangle, scales it to length one and stores the
// number of the nearest table entry. On flat ground both height differences are 0, so the i and j
// parts vanish and the normal is vertical. Neighbouring heights enter into it, so a changed height
// affects the normals of cells around it too.
void precalculate_cell_normals(int32_t x, int32_t y)
{
    if (!mesh_globals.mesh_cells || !mesh_state.precalculated_normals) return;
    mesh_cell *cell = get_mesh_cell(x, y);
    int32_t cell_index = get_mesh_cell_index(cell);
    int32_t parity = (x ^ y) & 1;
    uint8_t indexes[2];
    for (int32_t t = 0; t < 2; ++t) {
        const mesh_subdivision_direction_data *corners = &mesh_subdivision_directions[2 * parity + t];
        int64_t origin = normal_corner_height(cell_index, corners->origin);
        int64_t r[3] = {int64_t(direction_delta_x[corners->right_vector]) * WORLD_ONE,
            int64_t(direction_delta_y[corners->right_vector]) * WORLD_ONE,
            normal_corner_height(cell_index, corners->right) - origin};
        int64_t l[3] = {int64_t(direction_delta_x[corners->left_vector]) * WORLD_ONE,
            int64_t(direction_delta_y[corners->left_vector]) * WORLD_ONE,
            normal_corner_height(cell_index, corners->left) - origin};
        real_vector3d normal = {real(l[1] * r[2] - l[2] * r[1]), real(l[2] * r[0] - l[0] * r[2]),
            real(l[0] * r[1] - l[1] * r[0])};
        normalize3d(&normal);
        indexes[t] = nearest_normal_index(&normal);
    }
    // Indexes 3 and 200 are stored as 0x03C8: the first triangle high, the second low.
    cell->normal = uint16_t((indexes[0] << 8) | indexes[1]);
}

void precalculate_mesh_normals(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) precalculate_cell_normals(x, y);
    }
}

// Marks a cell's vertex from the four cells that share it: the cell itself and those at x - 1, at
// y - 1 and at both. One media triangle among them makes a media vertex, unless a sharing cell is
// flagged as not rendered or the cell has a model; the animated flag needs media in all eight
// triangles.
void precalculate_mesh_flags(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!mesh_globals.mesh_cells) return;
    // Row 0 and column 0 have no neighbours at -1, and get_mesh_cell would hand back some other
    // cell for them.
    if (x0 == 0) x0 = 1;
    if (y0 == 0) y0 = 1;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            cell->flags &= uint16_t(~_mesh_cell_was_or_is_on_fire_flag);
            cell->flags &= uint16_t(~_mesh_cell_is_not_rendered_flag);
            const mesh_cell *sharing[4] = {cell, get_mesh_cell(x - 1, y), get_mesh_cell(x, y - 1),
                get_mesh_cell(x - 1, y - 1)};
            bool any_media = false, any_not_rendered = false, all_media = true;
            for (const mesh_cell *other : sharing) {
                if (other->flags & _mesh_cell_triangles_are_media_flags) any_media = true;
                if (other->flags & _mesh_cell_is_not_rendered_flag) any_not_rendered = true;
                if ((other->flags & _mesh_cell_triangles_are_media_flags) != _mesh_cell_triangles_are_media_flags) {
                    all_media = false;
                }
            }
            if (any_media && !any_not_rendered && cell->model_index == NONE) cell->flags |= _mesh_vertex_is_media_flag;
            if (all_media) cell->flags |= _mesh_vertex_is_animated_media_flag;
        }
    }
}

// Rebuilds the derived values of a rectangle of cells. Unlike map loading it works out the normals
// too. The clearing comes first because the flags depend on model_index.
void postprocess_mesh(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    vesk_assert(mesh_globals.mesh_cells);
    if (!mesh_globals.mesh_cells) return;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            cell->first_object_index = NONE;
            cell->model_index = NONE;
        }
    }
    precalculate_mesh_normals(x0, y0, x1, y1);
    precalculate_mesh_flags(x0, y0, x1, y1);
}

// ---- colour maps, stains and blood

static int16_t landscape_collection_index()
{
    return mesh_globals.header ? mesh_globals.header->landscape_collection_index : int16_t(NONE);
}

// Submesh 3 has its colour map in bitmap 6 and its shadow map in bitmap 7. The second parameter is
// ignored.
byte *get_submesh_color_map_base_address(int16_t submesh_index, boolean)
{
    return get_submesh_bitmap_base_address(landscape_collection_index(), int16_t(2 * submesh_index));
}

byte *get_submesh_shadow_map_base_address(int16_t submesh_index, boolean)
{
    return get_submesh_bitmap_base_address(landscape_collection_index(), int16_t(2 * submesh_index + 1));
}

const byte *get_color_map_shading_table()
{
    return get_shading_table(landscape_collection_index(), mesh_state.landscape_shading_table_index, NONE);
}

const byte *get_color_map_blend_table()
{
    return get_blend_table(landscape_collection_index());
}

// NONE comes back without a map or media, and for a purpose whose tag was not given, so callers
// must be ready for it.
int16_t get_mesh_media_projectile_group_type(int16_t purpose)
{
    vesk_assert(purpose>=0 && purpose<NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS);
    if (purpose < 0 || purpose >= NUMBER_OF_MEDIA_DEFINITION_PROJECTILE_GROUPS || !mesh_globals.header) return NONE;
    auto *media = static_cast<const media_definition *>(
        try_and_get_definition(&media_definitions, mesh_globals.header->media_type));
    return media ? media->projectile_group_types[purpose] : int16_t(NONE);
}

static void stain_mesh_with(int16_t collection_index, int16_t sequence_index, const world_point2d *point,
    uint16_t index)
{
    permanent_overlay_data overlay = {uint8_t(collection_index), uint8_t(sequence_index), index,
        {int16_t(point->x >> TEXEL_TO_WORLD_BITS), int16_t(point->y >> TEXEL_TO_WORLD_BITS)}};
    rasterize_permanent_overlay(&overlay);
}

// The simulation calls this, so every machine draws the same number here.
void stain_mesh(int16_t collection_index, int16_t sequence_index, const world_point2d *point)
{
    stain_mesh_with(collection_index, sequence_index, point, vesk_random());
}

// Draws from local_random and not from vesk_random, so it leaves the random sequence that
// stain_mesh shares between machines as it was.
void local_stain_mesh(int16_t collection_index, int16_t sequence_index, const world_point2d *point)
{
    stain_mesh_with(collection_index, sequence_index, point, local_random());
}

// Writes into the submesh's own colour and shadow maps, so blood stays and builds up: a texel hit
// again is remapped from its already changed colour. Media texels and landscapes without a
// remapping table are left alone.
void bloody_mesh(const world_point2d *point)
{
    const byte *remap = get_remapping_table(landscape_collection_index());
    if (!remap) return;
    if (mesh_texture_pixel_is_media(point->x >> TEXEL_TO_WORLD_BITS, point->y >> TEXEL_TO_WORLD_BITS)) return;
    int16_t submesh = int16_t(
        (point->x >> WORLD_TO_SUBMESH_BITS) + mesh_globals.submesh_width * (point->y >> WORLD_TO_SUBMESH_BITS));
    // The masks need a texture width that is a power of two. With 256 texels a side, texel (300,
    // 10) falls in column 44: 10 * 256 + 44 = 2604.
    int32_t offset = ((point->y >> TEXEL_TO_WORLD_BITS) & (SUBMESH_TEXTURE_WIDTH - 1)) * SUBMESH_TEXTURE_WIDTH
        + ((point->x >> TEXEL_TO_WORLD_BITS) & (SUBMESH_TEXTURE_WIDTH - 1));
    byte *color_map = get_submesh_color_map_base_address(submesh, true);
    byte *shadow_map = get_submesh_shadow_map_base_address(submesh, true);
    if (!color_map || !shadow_map) return;
    byte c = color_map[offset];
    if (c != remap[c]) color_map[offset] = remap[c];
    // Takes off 6 to 13. The guard of more than 40 keeps the lowest result at 41 - 13 = 28, so the
    // byte cannot wrap round to a high value.
    if (shadow_map[offset] > 40) shadow_map[offset] = byte(shadow_map[offset] - (6 + local_random() % 8));
}

// Scatters surface effects over the region's media cells at intervals. Its random numbers come
// from local_random, so regions that differ between machines do not disturb the shared sequence.
void build_media_local_projectile_effects(view_data *view, mesh_region *region)
{
    int32_t game_ticks_elapsed = view->game_ticks_elapsed;
    if (!mesh_globals.header || !region) return;
    auto *media = static_cast<const media_definition *>(
        try_and_get_definition(&media_definitions, mesh_globals.header->media_type));
    if (!media || media->surface_effect_local_projectile_group == NONE) return;
    mesh_state.time_until_building_effects -= game_ticks_elapsed;
    // With 30 ticks between batches and one tick a call, the count goes from 30 to -1 on the 31st
    // call, which places the next batch.
    if (mesh_state.time_until_building_effects >= 0) return;
    for (int32_t y = region->y0; y <= region->y1; ++y) {
        const mesh_span *row = &region->spans[y - region->y0];
        for (int32_t x = row->x0; x <= row->x1; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            // Both triangles must be media, since the place picked below may fall in either.
            if ((cell->flags & _mesh_cell_triangles_are_media_flags) != _mesh_cell_triangles_are_media_flags) continue;
            for (int32_t n = 0; n < media->effects_per_cell; ++n) {
                // A try passes when the random number is below the density, so effects_per_cell is
                // the most a cell can get in one batch.
                if (local_random() >= media->surface_effect_density) continue;
                int32_t fx = (local_random() >> 7) % WORLD_ONE;
                int32_t fy = (local_random() >> 7) % WORLD_ONE;
                world_point3d location = {x * WORLD_ONE + fx, y * WORLD_ONE + fy, cell->media_height};
                create_stationary_projectile(media->surface_effect_local_projectile_group, &location);
            }
        }
    }
    // Set anew and not added to, so a long gap between calls is followed by one batch and not by
    // several.
    mesh_state.time_until_building_effects = media->time_between_building_effects;
}

} // namespace vesk
