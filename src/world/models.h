// models.h: models ('mode'): geometries placed on the map, the cells they claim and the terrain they change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "world/geometry.h"
// The segment tests against models (object_hit_model and the rest) are part of this module's face.
#include "world/model_collision.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

// Version 4. A change of any record below changes MODEL_VERSION_NUMBER, its code table, the load checks of
// models.cpp and the 'mode' writer of tools/content together.
inline constexpr int32_t MODEL_VERSION_NUMBER = 4;
inline constexpr int16_t MAXIMUM_MODEL_DEFINITIONS_PER_MAP = 512;
inline constexpr int16_t MODEL_DEFINITION_SIZE = 64;
inline constexpr int16_t MAXIMUM_MODELS_PER_MAP = 512;
inline constexpr int16_t MAXIMUM_CELLS_PER_MODEL = 128;
inline constexpr int MAXIMUM_DESTROYED_MATERIALS_PER_MODEL = 2;
inline constexpr int MAXIMUM_PERMUTATIONS_PER_COLLECTION_REFERENCE = 5;
inline constexpr int16_t NUMBER_OF_PRECALCULATED_MODEL_NORMALS = 2599;
inline constexpr int16_t RING_ELEVATION_SEPARATION = 728;

struct model_definition {
    uint32_t flags; // none defined
    file_tag geometry_tag;
    int16_t geometry_index; // run time
    int16_t model_geometry_vertex_count;
    int16_t model_permutation_count;
    int16_t model_cell_count;
    int32_t model_geometry_vertex_offset, model_geometry_vertex_size;
    uint32_t vertex_flags; // the addresses live in models.cpp
    int32_t model_permutations_offset, model_permutations_size;
    uint32_t model_permutations;
    int32_t model_cell_offset, model_cell_size;
    uint32_t model_cells;
    int32_t data_offset, data_size;
    uint32_t data;
};
static_assert(sizeof(model_definition) == MODEL_DEFINITION_SIZE);
static_assert(offsetof(model_definition, model_geometry_vertex_offset) == 16);
static_assert(offsetof(model_definition, data_offset) == 52);
inline constexpr byte_swap_code model_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _2byte, _2byte,
    _2byte, _2byte, _4byte, _4byte, 4, _4byte, _4byte, 4, _4byte, _4byte, 4, _4byte, _4byte, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(model_definition_bs_data, sizeof(model_definition)));

enum : uint32_t {
    _vertex_deforms_mesh_flag = 1,
    _vertex_is_media_flag = 2,
    _vertex_wobbles_when_media_flag = 4,
};

struct geometry_vertex_data {
    uint32_t flags;
};
static_assert(sizeof(geometry_vertex_data) == 4);

struct model_permutation_data {
    int16_t collection_reference_permutation;
    byte permutations[32]; // per material: the view of its sequence, 255 for a material not drawn
    int16_t unused[13];
    int16_t collection_index; // run time
    int16_t color_table_index;
};
static_assert(sizeof(model_permutation_data) == 64);
inline constexpr byte_swap_code model_permutation_bs_data[] = {_begin_bs_array, 1, _2byte, 32, 26, 4, _end_bs_array};
static_assert(byte_swap_codes_measure(model_permutation_bs_data, sizeof(model_permutation_data)));

enum : uint16_t {
    _model_mesh_cell_replaces_mesh_flag = 1,
    _mesh_cell_is_impassable_walking_flag = 2,
    _mesh_cell_is_impassable_flying_flag = 4,
    _mesh_cell_overlapped_by_model_flag = 8,
};

struct model_mesh_cell_data {
    int16_t x, y; // a cell of geometry space, centred at (x·512 + 256, y·512 + 256, 0)
    uint16_t flags;
    int16_t unused;
};
static_assert(sizeof(model_mesh_cell_data) == 8);
inline constexpr byte_swap_code model_mesh_cell_bs_data[] = {_begin_bs_array, 1, _2byte, _2byte, _2byte, 2,
    _end_bs_array};
static_assert(byte_swap_codes_measure(model_mesh_cell_bs_data, sizeof(model_mesh_cell_data)));

enum : uint16_t {
    _model_has_reflection_flag = 1,
};

struct model_data {
    int16_t identifier;
    uint16_t flags;
    int16_t type;
    int16_t model_permutation;
    world_point3d location;                   // the geometry's center sits here
    world_vector3d up_vector, forward_vector; // 16384 as one
    world_vector3d scale_vector;              // 512 as one
    int32_t x0, x1, y0, y1;
    int16_t destroyed_materials[MAXIMUM_DESTROYED_MATERIALS_PER_MODEL];
    int16_t desired_model_permutation;
    fixed_fraction permutation_crossfade_amount;
    angle current_yaw, current_pitch;
    fixed_fraction transparency;
    int16_t owner_model_animation_index;
    // Each corner of the geometry's bounds placed on its own: users take the smaller and larger per axis.
    world_rectangle3d bounds;
    matrix3x3 geometry_to_world_matrix, world_to_geometry_matrix;
};
static_assert(sizeof(model_data) == 132);

struct new_model_data {
    int16_t type;
    int16_t permutation_index;
    world_point3d position;
    angle yaw, pitch;
    int16_t owner_model_animation_index;
};

extern definition_globals model_definitions;
extern datum_globals model_data_globals;

// ---- lifecycle

void initialize_models();
void initialize_models_for_new_map();
void dispose_models_from_old_map();

// ---- the kind

bool postprocess_model_definition(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);
bool convert_model_definition(definition_globals *definitions, int32_t tag_index, int32_t version, const void *stored,
    void *definition);
bool load_model_data(int32_t tag_index, model_definition *definition, boolean read_ahead);
void dispose_model_definitions_from_old_map();
int16_t get_model_definition_index(tag subgroup);
model_definition *get_model_definition(int16_t index);
bool model_layout_is_valid(const model_definition *definition, int32_t tag_size);
const geometry_vertex_data *get_model_vertex_flags(const model_definition *definition);
const model_permutation_data *get_model_permutations(const model_definition *definition);
const model_mesh_cell_data *get_model_cells(const model_definition *definition);

// ---- placement

int16_t new_model(const new_model_data *data);
void delete_model(int16_t model_index);
void new_model_palette_entry(marker_palette_entry *entry);
int16_t new_model_from_marker(marker_data *marker);
bool modify_cells_under_model(int16_t model_index, bool adding);

// ---- look-ups

model_data *get_model(int16_t model_index);
const geometry_definition *get_model_geometry(const model_data *model);
int16_t model_identifier_to_model_index(int16_t identifier);
int16_t model_identifiers_to_model_indexes(const int16_t *identifiers, int16_t *indexes, int16_t count);
void get_model_centerpoint(int16_t model_index, world_point2d *center);
int16_t get_model_index_from_mesh_cell(int32_t x, int32_t y);
void compute_model_bounds_from_geometry(int16_t model_index);

// ---- the precalculated normals

void get_model_normal(int16_t normal_index, world_vector3d *normal);
int16_t match_precalculated_model_normal(const world_vector3d *normal);

} // namespace vesk
