// lightning.h: lightning bolts: the 'ligh' kind, the bolts that grow, strike, hurt and scar in the game tick, and
// their jagged drawing per frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_swapping.h"
#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "foundation/definitions.h"
#include "units/damage.h"
#include "world/world.h"

namespace vesk {

struct view_data;
struct mesh_region;

// Version 1. A change of the record changes LIGHTNING_VERSION_NUMBER, the code table and the 'ligh' writer of
// tools/content together.
inline constexpr int32_t LIGHTNING_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_LIGHTNING_DEFINITIONS_PER_MAP = 16;
inline constexpr int16_t LIGHTNING_DEFINITION_SIZE = 64;
inline constexpr int32_t MAXIMUM_LIGHTNING_STRIKES_PER_MAP = 32;

enum : uint32_t {
    _lightning_duration_based_on_length_bit,
    _lightning_scars_ground_bit,
    _lightning_moves_objects_bit,
    _lightning_ignores_collisions_with_models_bit,
    _lightning_has_krv_collision_radius_bit,
    NUMBER_OF_LIGHTNING_DEFINITION_FLAGS,
    _lightning_duration_based_on_length_flag = 1u << _lightning_duration_based_on_length_bit,
    _lightning_scars_ground_flag = 1u << _lightning_scars_ground_bit,
    _lightning_moves_objects_flag = 1u << _lightning_moves_objects_bit,
    _lightning_ignores_collisions_with_models_flag = 1u << _lightning_ignores_collisions_with_models_bit,
    _lightning_has_krv_collision_radius_flag = 1u << _lightning_has_krv_collision_radius_bit,
};

enum : int16_t {
    _lightning_sequence_fork,
    _lightning_sequence_main_bolt,
    _lightning_sequence_stain,
    NUMBER_OF_LIGHTNING_SEQUENCES
};

struct lightning_definition {
    uint32_t flags;
    file_tag collection_reference_tag;
    int32_t shock_duration;
    int32_t fade_duration;
    int32_t bolt_length;
    int16_t sequence_indexes[NUMBER_OF_LIGHTNING_SEQUENCES];
    int16_t velocity;
    short_fixed scale;
    int16_t fork_segment_minimum;
    int16_t fork_segment_delta;
    int16_t fork_overlap_amount;
    int16_t main_bolt_overlap_amount;
    angle angular_limit;
    damage_definition damage;
    int16_t apparent_number_of_bolts;
    // Run time, not swapped.
    int16_t collection_reference_index;
    int16_t collection_index;
    int16_t color_table_index;
};
static_assert(sizeof(lightning_definition) == LIGHTNING_DEFINITION_SIZE);
static_assert(offsetof(lightning_definition, damage) == 40);
static_assert(offsetof(lightning_definition, collection_reference_index) == 58);

inline constexpr byte_swap_code lightning_byte_swapping_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte, _4byte,
    _4byte, _begin_bs_array, NUMBER_OF_LIGHTNING_SEQUENCES, _2byte, _end_bs_array, _2byte, _2byte, _2byte, _2byte,
    _2byte, _2byte, _2byte, _begin_bs_array, 8, _2byte, _end_bs_array, _2byte, 6, _end_bs_array};
static_assert(byte_swap_codes_measure(lightning_byte_swapping_data, sizeof(lightning_definition)));

extern definition_globals lightning_definitions;

const lightning_definition *get_default_lightning_definition();
int32_t get_lightning_tag_header_user_data(const lightning_definition *definition);
void lightning_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_lightning(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);
// A loaded definition by index, or null.
const lightning_definition *get_lightning_definition(int16_t type);

enum : int16_t {
    _lightning_on_way_to_target,
    _lightning_shocking_target,
    _lightning_fading,
};

struct lightning_data {
    int16_t identifier;
    int16_t type;
    int16_t color_table_index;
    int16_t source_object_index, source_object_identifier;
    int16_t target_object_index, target_object_identifier;
    world_point3d start, end;
    world_point3d start_control_point, end_control_point;
    world_point3d last_stained_location;
    int32_t ticks_elapsed;
    int32_t ticks_elapsed_in_state;
    int32_t time_to_target;
    int16_t number_of_points;
    int16_t state;
    world_point3d tip;
};

struct lightning_globals {
    int32_t ticks_until_next_strike;
};

extern datum_globals lightning_data_globals;

struct new_lightning_data {
    int16_t type;
    int16_t source_object_index;
    int16_t target_object_index;
    world_point3d p0, p1;
};

void initialize_lightning();
bool initialize_lightning_for_new_map();
void dispose_lightning_from_old_map();

int16_t new_lightning(const new_lightning_data *data);
// Once per game tick, first of the world's updates.
void update_lightning();
// Either end may be null to keep it.
void change_lightning_endpoints(int16_t bolt_index, const world_point3d *start, const world_point3d *end);
void stop_lightning(int16_t bolt_index);
int16_t get_lightning_state(int16_t bolt_index);
// A live bolt by index, or null.
const lightning_data *get_lightning(int16_t bolt_index);

// The spine, a cubic Bezier through the bolt's ends and control points, at t in 0..256.
world_point3d lightning_spine_point(const lightning_data *bolt, int32_t t);

// Once per frame: every bolt's segments, forks, reflections and shadows, jittered with the local generator.
void build_lightning_surface_list(view_data *view, mesh_region *region);
// The identifier of a live bolt, kept by its projectile to find it again; NONE for none.
int16_t get_lightning_identifier(int16_t bolt_index);

} // namespace vesk
