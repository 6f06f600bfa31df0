// mesh.h: the terrain mesh: the 'mesh' tag and map loading, the cells and every terrain query.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/definitions.h"
#include "foundation/files.h"
#include "foundation/upcalls.h"
#include "game/upcalls.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "world/world.h"

namespace vesk {

// ---- the stored header
// Version 11. A change of the header changes MESH_VERSION_NUMBER, convert_mesh_header and mesh_header_bs_data
// together, and the map builder of tools/content.

inline constexpr int32_t MESH_VERSION_NUMBER = 11;
inline constexpr int32_t OLDEST_CONVERTIBLE_MESH_VERSION = 5;

inline constexpr int16_t MAXIMUM_SUBMESH_WIDTH = 8;
inline constexpr int16_t MAXIMUM_SUBMESH_HEIGHT = 8;
inline constexpr int32_t SUBMESH_WIDTH_BITS = 5;
inline constexpr int32_t SUBMESH_WIDTH = 32;
inline constexpr int32_t SUBMESH_TEXTURE_WIDTH = 256;
inline constexpr int32_t SUBMESH_CELL_TEXTURE_WIDTH = 8;
inline constexpr int32_t TEXEL_TO_WORLD_BITS = 6;
inline constexpr int32_t WORLD_TO_SUBMESH_BITS = 14;
inline constexpr int32_t MAXIMUM_MESH_WIDTH = 256;
inline constexpr int32_t MAXIMUM_MESH_HEIGHT = 256;
inline constexpr int32_t CACHE_TILE_CELLS = 14;

// The header record itself is in foundation/upcalls.h: the foundation lists maps by it.
static_assert(sizeof(mesh_header) == MESH_HEADER_SIZE);
static_assert(MESH_CUTSCENE_MOVIE_COUNT == NUMBER_OF_CUTSCENE_MOVIE_TAGS);
static_assert(offsetof(mesh_header, reverb_environment) == 268);
static_assert(offsetof(mesh_header, cutscene_names) == 300);
static_assert(offsetof(mesh_header, plugin_name) == 516);
static_assert(offsetof(mesh_header, connector_type) == 994);

// Where the fields that listing maps reads lie in the stored header.
inline constexpr int32_t MESH_HEADER_FLAGS_OFFSET = offsetof(mesh_header, flags);
inline constexpr int32_t MESH_HEADER_MAP_DESCRIPTION_OFFSET = offsetof(mesh_header, map_description_string_list_tag);
inline constexpr int32_t MESH_HEADER_PLUGIN_NAME_OFFSET = offsetof(mesh_header, plugin_name);

inline constexpr byte_swap_code mesh_header_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte, _4byte,
    _4byte, 4, _4byte, _4byte, 4, _4byte, _4byte, _4byte, 4, _4byte, _4byte, _4byte, 4, _4byte, _4byte, _4byte, _4byte,
    _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _4byte, _2byte, 2, _2byte,
    _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte,
    _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, 4, _4byte, _4byte, 4, _2byte, _2byte, _2byte,
    _2byte, _2byte, 2, _4byte, _4byte, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte,
    _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, 192, _4byte, _2byte, _2byte, _2byte, _2byte, _4byte,
    _4byte, _4byte, 32, _4byte, 442, 30, _end_bs_array};
static_assert(byte_swap_codes_measure(mesh_header_bs_data, sizeof(mesh_header)));

extern definition_globals mesh_definitions;

// ---- the cells

enum : uint16_t {
    _mesh_vertex_is_media_bit = 8,
    _mesh_cell_was_or_is_on_fire_bit,
    _mesh_vertex_is_animated_media_bit,
    _mesh_cell_triangle0_is_media_bit,
    _mesh_cell_triangle1_is_media_bit,
    _mesh_cell_has_reflection_bit,
    _mesh_cell_is_not_rendered_bit,
    NUMBER_OF_MESH_FLAGS,

    _mesh_vertex_is_media_flag = 1u << _mesh_vertex_is_media_bit,
    _mesh_cell_was_or_is_on_fire_flag = 1u << _mesh_cell_was_or_is_on_fire_bit,
    _mesh_vertex_is_animated_media_flag = 1u << _mesh_vertex_is_animated_media_bit,
    _mesh_cell_triangle0_is_media_flag = 1u << _mesh_cell_triangle0_is_media_bit,
    _mesh_cell_triangle1_is_media_flag = 1u << _mesh_cell_triangle1_is_media_bit,
    _mesh_cell_has_reflection_flag = 1u << _mesh_cell_has_reflection_bit,
    _mesh_cell_is_not_rendered_flag = 1u << _mesh_cell_is_not_rendered_bit,

    CELL_TERRAIN_MASK = 255,
    _mesh_cell_triangles_are_media_flags = _mesh_cell_triangle0_is_media_flag | _mesh_cell_triangle1_is_media_flag,
};

inline constexpr int TERRAIN_TYPE_BITS = 4;
inline constexpr int MAXIMUM_NUMBER_OF_TERRAIN_TYPES = 16;
enum : int16_t {
    _terrain_media_dwarf_depth,
    _terrain_media_human_depth,
    _terrain_media_giant_depth,
    _terrain_media_deep,
    _terrain_sloped,
    _terrain_steep,
    _terrain_grass,
    _terrain_desert,
    _terrain_rocky,
    _terrain_marsh,
    _terrain_snow,
    _terrain_forest,
    _terrain_loathing_special,
    _terrain_unused,
    _terrain_walking_impassable,
    _terrain_flying_impassable,

    DEFAULT_TERRAIN_TYPE = _terrain_grass,
    FIRST_MEDIA_TERRAIN_TYPE = _terrain_media_dwarf_depth,
    NUMBER_OF_MEDIA_TERRAIN_TYPES = 4,
    FIRST_ELEVATION_TERRAIN_TYPE = _terrain_sloped,
    LAST_ELEVATION_TERRAIN_TYPE = _terrain_steep,
};

enum : int16_t {
    _true_height,
    _land_height,
    _media_height,
};
inline constexpr int16_t NONRENDERED_CELL_HEIGHT = -4096;

// One corner of the terrain and the two triangles north-east of it. Bits 0..3 of the flags are the second
// triangle's terrain type and bits 4..7 the first's; the normal's high byte belongs to the first triangle.
struct mesh_cell {
    int16_t height;
    uint16_t normal;
    uint16_t flags;
    int16_t first_object_index;
    int16_t media_height;
    int16_t model_index;
};
static_assert(sizeof(mesh_cell) == 12);
inline constexpr byte_swap_code mesh_cell_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, 2, _2byte, 2,
    _end_bs_array};
static_assert(byte_swap_codes_measure(mesh_cell_bs_data, sizeof(mesh_cell)));

// A saved chain of connector posts: scenery marker identifiers and how many are used.
inline constexpr int16_t MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS = 31;
struct saved_connector_data {
    int16_t identifiers[MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS];
    int16_t count;
};
static_assert(sizeof(saved_connector_data) == 64);
inline constexpr byte_swap_code saved_connector_bs_data[] = {_begin_bs_array, 1, _begin_bs_array,
    MAXIMUM_NUMBER_OF_CONNECTOR_OBJECTS, _2byte, _end_bs_array, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(saved_connector_bs_data, sizeof(saved_connector_data)));

struct precalculated_normal_data {
    world_vector3d normal; // trigonometric scale
    angle direction;
    angle elevation; // away from straight up
    int16_t unused[3];
};
inline constexpr int16_t NUMBER_OF_PRECALCULATED_NORMALS = 256;

// ---- the loaded map (valid while mesh_cells is set)

struct marker_data;
struct marker_palette_entry;

struct mesh_globals_data {
    mesh_cell *mesh_cells;
    int16_t submesh_width, submesh_height;
    int16_t mesh_width, mesh_height;
    int32_t mesh_area;
    int16_t mesh_tile_width, mesh_tile_height;
    int16_t min_cell_height, max_cell_height;
    // The data block and the run-time addresses of its parts.
    byte *data;
    marker_palette_entry *marker_palette;
    marker_data *markers;
    uint16_t *media_coverage_region;
    uint16_t *mesh_LOD_data;
    saved_connector_data *connectors;
    mesh_header *header; // the definition's record
};

extern mesh_globals_data mesh_globals;

// ---- the tag and the map

void initialize_mesh();
// The table of precalculated normals, built once (tools build it without the rest of the start-up).
bool initialize_precalculated_normals();
// Reads the raw current-version header, byte-swapped, with its texts terminated; no conversion or postprocessing.
bool read_mesh_header(tag subgroup_tag, mesh_header *header);
// The header of a 'mesh' tag whose data of size bytes starts at offset of an open file.
bool read_mesh_header_lowlevel(file_reference *file, int32_t offset, int32_t size, mesh_header *header);
bool load_mesh_header_data(tag subgroup_tag, boolean read_ahead);
bool initialize_mesh_for_new_map(tag mesh_tag);
void dispose_mesh_from_old_map();
mesh_header *get_mesh_header();

void mesh_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool convert_mesh_header(definition_globals *definitions, int32_t tag_index, int32_t version, const void *stored,
    void *definition);
bool postprocess_mesh_header(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);

// Whether a data block of a tag of tag_size bytes is laid out as header says: every part inside the block and
// consistent with the mesh size, the counts and the stored records. The block is still big-endian.
bool mesh_data_block_is_valid(const mesh_header *header, int32_t tag_size, const byte *block);

// ---- cells and queries

mesh_cell *get_mesh_cell(int32_t x, int32_t y);
inline int32_t get_mesh_cell_index(const mesh_cell *cell)
{
    return int32_t(cell - mesh_globals.mesh_cells);
}
// Whether cell (x, y) is one of the map's.
inline bool cell_inside_mesh(int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < mesh_globals.mesh_width && y < mesh_globals.mesh_height;
}
// Whether the world point (x, y) lies over one of the map's cells.
inline bool world_point_inside_mesh(world_distance x, world_distance y)
{
    return x >= 0 && y >= 0 && x < mesh_globals.mesh_width * WORLD_ONE && y < mesh_globals.mesh_height * WORLD_ONE;
}
void reset_mesh_terrain_types(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

int16_t get_mesh_triangle_index(world_distance x, world_distance y);
int16_t get_mesh_height_with_cell(const world_point2d *point, const mesh_cell *cell, int16_t kind);
int16_t get_mesh_height(const world_point2d *point, int16_t kind);
int16_t get_mesh_terrain_type(const world_point2d *point);
bool get_mesh_reflectivity(const world_point2d *point);
// The surface height of a cell's corner: its media height when either triangle of the cell is media.
int16_t get_cell_surface_height(const mesh_cell *cell);

const world_vector3d *get_mesh_normal(const world_point2d *point);
const world_vector3d *get_cell_triangle_normal(const mesh_cell *cell, int16_t which);
const precalculated_normal_data *get_precalculated_normal(int16_t index);
void precalculate_cell_normals(int32_t x, int32_t y);
void precalculate_mesh_normals(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void precalculate_mesh_flags(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void postprocess_mesh(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

byte *get_submesh_color_map_base_address(int16_t submesh_index, boolean write);
byte *get_submesh_shadow_map_base_address(int16_t submesh_index, boolean write);
const byte *get_color_map_shading_table();
const byte *get_color_map_blend_table();
int16_t get_mesh_media_projectile_group_type(int16_t purpose);

void stain_mesh(int16_t collection_index, int16_t sequence_index, const world_point2d *point);
void local_stain_mesh(int16_t collection_index, int16_t sequence_index, const world_point2d *point);
void bloody_mesh(const world_point2d *point);

struct view_data;
struct mesh_region;
// Per rendered frame: the presentation-only splashes and ripples on the visible media cells.
void build_media_local_projectile_effects(view_data *view, mesh_region *region);

} // namespace vesk
