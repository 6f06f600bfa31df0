// mesh_effects.h: effects that move the mesh (shockwaves): the 'meef' kind, the running waves that deform the
// ground in the game tick, and their rings drawn per frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "world/world.h"

namespace vesk {

struct view_data;
struct mesh_region;

// Version 1. A change of the record changes MESH_EFFECT_DEFINITION_VERSION_NUMBER, the code table and the 'meef'
// writer of tools/content together.
inline constexpr int32_t MESH_EFFECT_DEFINITION_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_MESH_EFFECT_DEFINITIONS_PER_MAP = 32;
inline constexpr int16_t MESH_EFFECT_DEFINITION_SIZE = 36;
inline constexpr int32_t MAXIMUM_MESH_EFFECTS_PER_MAP = 16;
// The ring's point buffers: the points, the closing copy and one spare.
inline constexpr int32_t MAXIMUM_RADIAL_POINTS = 48;
inline constexpr int16_t MAXIMUM_MESH_EFFECT_RADIAL_POINTS = MAXIMUM_RADIAL_POINTS - 2;

enum : uint32_t {
    _mesh_effect_is_inverted_bit,
    _mesh_effect_has_shockwave_bit,
    NUMBER_OF_MESH_EFFECT_DEFINITION_FLAGS,
    _mesh_effect_is_inverted_flag = 1u << _mesh_effect_is_inverted_bit,
    _mesh_effect_has_shockwave_flag = 1u << _mesh_effect_has_shockwave_bit,
};

struct mesh_effect_definition {
    uint32_t flags;
    int16_t amplitude;
    int16_t cutoff_radius;
    short_fixed dissipation;
    int16_t velocity;
    int16_t epicenter_offset;
    int16_t camera_shaking_type;
    file_tag collection_reference_tag;
    int16_t sequence_index;
    int16_t number_of_radial_points;
    int16_t shockwave_thickness;
    int16_t shockwave_height_offset;
    // Run time, not swapped.
    int16_t collection_reference_index;
    int16_t collection_index;
    int16_t color_table_index;
    int16_t pad;
};
static_assert(sizeof(mesh_effect_definition) == MESH_EFFECT_DEFINITION_SIZE);
static_assert(offsetof(mesh_effect_definition, collection_reference_index) == 28);

inline constexpr byte_swap_code mesh_effect_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _4byte, _2byte, _2byte, _2byte, _2byte, 8, _end_bs_array};
static_assert(byte_swap_codes_measure(mesh_effect_byte_swapping_data, sizeof(mesh_effect_definition)));

extern definition_globals mesh_effect_definitions;

const mesh_effect_definition *get_default_mesh_effect_definition();
int32_t get_mesh_effect_definition_tag_header_user_data(const mesh_effect_definition *definition);
void mesh_effect_definition_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_mesh_effect_definition(definition_globals *definitions, int16_t index, int32_t tag_index,
    void *definition);

struct mesh_effect_data {
    int16_t identifier;
    uint16_t flags;
    int16_t type;
    int16_t sequence_ticks_per_frame;
    int16_t cell_origin_x, cell_origin_y;
    int32_t initial_origin_height;
    int32_t elapsed_time;
    int16_t current_frame;
    int16_t ticks_per_frame;
};

extern datum_globals mesh_effect_data_globals;

struct new_mesh_effect_data {
    uint16_t flags;
    int16_t type;
    world_point2d origin;
};

void initialize_mesh_effects();
void initialize_mesh_effects_for_new_map();
void dispose_mesh_effects_from_old_map();

int16_t new_mesh_effect(const new_mesh_effect_data *data);
// Once per game tick, after the units.
void update_mesh_effects();
// Once per frame: the rings of the waves whose origin is in view.
void build_mesh_effect_surface_list(view_data *view, mesh_region *region);
void render_shockwave(view_data *view, const world_point2d *origin, world_distance radius, world_distance height,
    fixed_fraction transparency, int16_t type, int16_t frame);

} // namespace vesk
