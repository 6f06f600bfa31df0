// geometry.h: geometry definitions ('geom'): rigid triangle meshes with their materials, and the transforms between
// a geometry's own space and the world.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/definitions.h"
#include "world/world.h"

namespace vesk {

// Version 1. A change of any record below changes GEOMETRY_VERSION_NUMBER, its code table, the load checks of
// geometry.cpp and the 'geom' writer of tools/content together.
inline constexpr int32_t GEOMETRY_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_GEOMETRIES_PER_MAP = 128;
inline constexpr int16_t GEOMETRY_DEFINITION_SIZE = 128;

inline constexpr int16_t MAXIMUM_MATERIALS_PER_GEOMETRY = 32;
inline constexpr int16_t MAXIMUM_SURFACES_PER_GEOMETRY = 512;
inline constexpr int16_t MAXIMUM_VERTICES_PER_GEOMETRY = 2048;
inline constexpr int MAXIMUM_GEOMETRY_MATERIAL_NAME_LENGTH = 32;
inline constexpr int NUMBER_OF_CORNERS_PER_TRIANGLE = 3;
inline constexpr int NUMBER_OF_GEOMETRY_CORNER_INTERPOLANTS = 2;
inline constexpr int NUMBER_OF_ENCODED_GEOMETRY_CORNER_NORMALS = 1024;
inline constexpr int16_t GEOMETRY_MINIMUM_SCALE = 102;
inline constexpr int16_t GEOMETRY_NORMAL_SCALE = 512;
inline constexpr int16_t GEOMETRY_MAXIMUM_SCALE = 1536;

enum : uint32_t {
    _geometry_definition_is_mesh_aligned_flag = 1,
    _geometry_definition_is_object_flag = 2,
};

enum : uint16_t {
    _geometry_surface_is_transparent_bit,
    _geometry_surface_no_backface_cull_bit,
    _geometry_surface_under_mesh_bit,
    _geometry_surface_reflective_bit,
    _geometry_surface_uses_closest_z_bit,
    _geometry_surface_negative_bit,
    _geometry_surface_does_not_stop_projectiles_bit,
    NUMBER_OF_GEOMETRY_SURFACE_FLAGS,

    _geometry_surface_is_transparent_flag = 1 << _geometry_surface_is_transparent_bit,
    _geometry_surface_no_backface_cull_flag = 1 << _geometry_surface_no_backface_cull_bit,
    _geometry_surface_under_mesh_flag = 1 << _geometry_surface_under_mesh_bit,
    _geometry_surface_reflective_flag = 1 << _geometry_surface_reflective_bit,
    _geometry_surface_uses_closest_z_flag = 1 << _geometry_surface_uses_closest_z_bit,
    _geometry_surface_negative_flag = 1 << _geometry_surface_negative_bit,
    _geometry_surface_does_not_stop_projectiles_flag = 1 << _geometry_surface_does_not_stop_projectiles_bit,
    // Set at load on closest-z surfaces of mesh-aligned geometry; the renderer reads it with the closest-z flag.
    _geometry_surface_mesh_aligned_closest_z_flag = 1 << 7,
};

// The stored header; the address fields are 32-bit words kept as read, the addresses live in geometry.cpp.
struct geometry_definition {
    uint32_t flags;
    file_tag collection_reference_tag;
    int16_t material_count;
    int16_t vertex_count;
    int16_t surface_count;
    int16_t dependency_count;
    short_world_point3d center; // the point of geometry space that sits on the placement origin
    int16_t height;
    uint32_t obsolete;
    int32_t materials_offset, materials_size;
    uint32_t materials;
    int32_t vertices_offset, vertices_size;
    uint32_t vertices;
    int32_t surfaces_offset, surfaces_size;
    uint32_t surfaces;
    int32_t dependency_list_offset, dependency_size;
    uint32_t dependency_list;
    int32_t data_offset, data_size; // of the data block in the tag's data
    uint32_t data;
    short_world_rectangle3d bounds;
    int16_t unused[13];
    int16_t collection_reference_index; // run time
};
static_assert(sizeof(geometry_definition) == GEOMETRY_DEFINITION_SIZE);
static_assert(offsetof(geometry_definition, materials_offset) == 28);
static_assert(offsetof(geometry_definition, data_offset) == 76);
static_assert(offsetof(geometry_definition, bounds) == 88);
inline constexpr byte_swap_code geometry_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, 4, _4byte, _4byte, 4, _4byte, _4byte, 4, _4byte, _4byte, 4, _4byte,
    _4byte, 4, _4byte, _4byte, 4, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, 26, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(geometry_definition_bs_data, sizeof(geometry_definition)));

struct geometry_material {
    char name[MAXIMUM_GEOMETRY_MATERIAL_NAME_LENGTH];
    int16_t sequence_index; // NONE: no texture
    int16_t unused[12];
    int16_t collection_index; // run time, set by the renderer
    int16_t color_table_index;
    int16_t bitmap_index;
};
static_assert(sizeof(geometry_material) == 64);
inline constexpr byte_swap_code geometry_material_bs_data[] = {_begin_bs_array, 1, 32, _2byte, 24, 6, _end_bs_array};
static_assert(byte_swap_codes_measure(geometry_material_bs_data, sizeof(geometry_material)));

struct geometry_vertex {
    short_world_point3d p;
};
static_assert(sizeof(geometry_vertex) == 6);
inline constexpr byte_swap_code geometry_vertex_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _end_bs_array};
static_assert(byte_swap_codes_measure(geometry_vertex_bs_data, sizeof(geometry_vertex)));

struct geometry_corner {
    fixed_fraction interpolants[NUMBER_OF_GEOMETRY_CORNER_INTERPOLANTS];
    int16_t vertex_index;
    int16_t encoded_normal;
};
static_assert(sizeof(geometry_corner) == 8);

struct geometry_surface {
    uint16_t flags;
    world_vector3d normal; // 16384 as one
    int32_t d;             // normal · p + d: 0 on the plane, positive on the normal's side
    short_world_rectangle3d bounds;
    fixed_fraction transparency;
    int16_t material_index;
    geometry_corner corners[NUMBER_OF_CORNERS_PER_TRIANGLE];
    int16_t next_negative_surface_index;
    int16_t next_parallel_surface_index;
    int16_t next_positive_surface_index;
    int16_t obsolete;
    int16_t dependency_table_index;
    int16_t unused;
};
static_assert(sizeof(geometry_surface) == 64);
static_assert(offsetof(geometry_surface, d) == 8);
static_assert(offsetof(geometry_surface, corners) == 28);
inline constexpr byte_swap_code geometry_surface_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, _2byte,
    _4byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _2byte, _begin_bs_array,
    NUMBER_OF_CORNERS_PER_TRIANGLE, _2byte, _2byte, _2byte, _2byte, _end_bs_array, _2byte, _2byte, _2byte, _2byte,
    _2byte, 2, _end_bs_array};
static_assert(byte_swap_codes_measure(geometry_surface_bs_data, sizeof(geometry_surface)));

extern definition_globals geometry_definitions;

// ---- the kind

bool postprocess_geometry_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);
bool convert_geometry_definition(definition_globals *definitions, int32_t tag_index, int32_t version,
    const void *stored, void *definition);
void geometry_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool load_geometry_data(int32_t tag_index, geometry_definition *definition, boolean read_ahead);
void dispose_geometry_definitions_from_old_map();

// The checks and the read that geometries and models share for the data block behind their header: an array of
// count records of record_size bytes at offset, with size matching, on its alignment, inside a block of block_size;
// a block inside a tag of tag_size bytes; the block read (allocated with malloc), or null after raising the error.
bool data_block_array_is_valid(int32_t offset, int32_t size, int32_t count, int32_t record_size, int32_t alignment,
    int32_t block_size);
bool data_block_is_inside_tag(int32_t data_offset, int32_t data_size, int32_t tag_size);
byte *read_tag_data_block(int32_t tag_index, int32_t data_offset, int32_t data_size, boolean read_ahead,
    const char *kind, const char *name);

// Whether the header lays its arrays out inside a data block that lies inside a tag of tag_size bytes, with counts
// within the format's maxima.
bool geometry_layout_is_valid(const geometry_definition *definition, int32_t tag_size);

geometry_definition *get_geometry_definition(int16_t index);
// The loaded arrays of a post-processed definition; null before.
const geometry_material *get_geometry_materials(const geometry_definition *definition);
const geometry_vertex *get_geometry_vertices(const geometry_definition *definition);
geometry_surface *get_geometry_surfaces(const geometry_definition *definition);
const int16_t *get_geometry_dependency_list(const geometry_definition *definition);

// ---- matrices and transforms (the _short_GAMEPLAY twins serve the simulation, the others drawing)

void get_geometry_matrices(const world_vector3d *rotation, const world_vector3d *up, const world_vector3d *scale,
    matrix3x3 *geometry_to_world, matrix3x3 *world_to_geometry);
world_point3d *transform_model_point3d(world_point3d *result, const matrix3x3 *matrix, const world_point3d *viewer,
    const world_point3d *point);
short_world_point3d *transform_model_point3d_short_GAMEPLAY(short_world_point3d *result, const matrix3x3 *matrix,
    const world_point3d *viewer, const world_point3d *point);
void transform_geometry_point_to_world(const world_point3d *origin, const short_world_point3d *center,
    const short_world_point3d *p, const matrix3x3 *geometry_to_world, world_point3d *result);
void transform_geometry_point_to_world_short_GAMEPLAY(const world_point3d *origin, const short_world_point3d *center,
    const short_world_point3d *p, const matrix3x3 *geometry_to_world, world_point3d *result);
void transform_world_point_to_geometry(const world_point3d *origin, const short_world_point3d *center,
    const world_point3d *p, const matrix3x3 *world_to_geometry, world_point3d *result);
void transform_world_point_to_geometry_short_GAMEPLAY(const world_point3d *origin, const short_world_point3d *center,
    const world_point3d *p, const matrix3x3 *world_to_geometry, short_world_point3d *result);
world_vector3d *rotate_model_vector(world_vector3d *result, const matrix3x3 *matrix, const world_vector3d *source);
void calculate_geometry_cell_width_and_height(const geometry_definition *geometry, int16_t *width, int16_t *height);

} // namespace vesk
