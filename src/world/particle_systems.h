// particle_systems.h: the weather: a lockstep clock of two states with their densities, and the presentation-only
// rain or snow that falls in a box of cells around the camera and is repeated over the whole map.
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
struct render_surface_list;

// ---- the stored definition ('part', version 1, 128 bytes)
// A change of the record changes PARTICLE_SYSTEMS_VERSION_NUMBER, particle_system_definition_bs_data and the
// writer in tools/content together.

inline constexpr int32_t PARTICLE_SYSTEMS_VERSION_NUMBER = 1;
inline constexpr int16_t MAXIMUM_PARTICLE_SYSTEMS_PER_MAP = 1;
inline constexpr int16_t PARTICLE_SYSTEM_DEFINITION_SIZE = 128;
inline constexpr int32_t MAXIMUM_PARTICLES_PER_MAP = 256;
inline constexpr int16_t NUMBER_OF_SNOWING_STATES = 2;

enum : uint32_t {
    _particle_system_states_last_indefinitely_flag = 1,
    _particle_system_does_not_affect_projectiles_flag = 2,
    _particle_system_transparency_varies_with_distance_flag = 4,
};

enum : int16_t { _not_snowing, _snowing };

struct state_variables {
    int16_t duration_lower_bound, duration_delta;
    fixed_fraction value_lower_bound, value_delta;
    int16_t transition_lower_bound, transition_delta;
};
static_assert(sizeof(state_variables) == 12);

struct particle_system_definition {
    uint32_t flags;
    file_tag collection_reference_tag;
    world_distance minimum_view_distance;
    world_distance transparency_rolloff_point;
    world_distance transparency_cutoff_point;
    int16_t sequence_index;
    int16_t number_of_particles;
    int16_t maximum_particle_number_delta;
    short_fixed scale;
    fixed_vector3d velocity_lower_bound;
    fixed_vector3d velocity_delta;
    short_fixed x0_particle_number, x1_particle_number;
    short_fixed y0_particle_number, y1_particle_number;
    state_variables state[NUMBER_OF_SNOWING_STATES];
    file_tag ambient_sound_tag;
    file_tag splash_local_projectile_group_tag;
    int16_t box_width;
    int16_t box_top_height, box_bottom_height;
    int16_t max_splashes_per_cell;
    int16_t time_between_building_effects;
    int16_t unused[8];
    // run time
    int16_t collection_reference_index;
    int16_t collection_index;
    int16_t color_table_index;
    int16_t ambient_sound_index;
    int16_t splash_local_projectile_group_type;
};
static_assert(sizeof(particle_system_definition) == PARTICLE_SYSTEM_DEFINITION_SIZE);
static_assert(offsetof(particle_system_definition, state) == 60);
static_assert(offsetof(particle_system_definition, box_width) == 92);
static_assert(offsetof(particle_system_definition, collection_reference_index) == 118);

inline constexpr byte_swap_code particle_system_definition_bs_data[] = {_begin_bs_array, 1, _4byte, _4byte, _4byte,
    _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _4byte, _4byte, _4byte, _4byte, _4byte, _4byte, _2byte, _2byte,
    _2byte, _2byte, _begin_bs_array, 12, _2byte, _end_bs_array, _4byte, _4byte, _2byte, _2byte, _2byte, _2byte, _2byte,
    26, _end_bs_array};
static_assert(byte_swap_codes_measure(particle_system_definition_bs_data, sizeof(particle_system_definition)));

extern definition_globals particle_system_definitions;

// ---- the particles (presentation)

struct particle_data {
    int16_t identifier;
    int16_t shape_view_index, shape_frame_index;
    uint16_t phase;
    world_point3d position; // inside the box, 0 to its size
    int16_t next_in_cell;
    int16_t padding;
    fixed_vector3d velocity;
};

struct particle_globals_data {
    int16_t state;
    int16_t padding;
    int32_t ticks_per_state; // left in the current state or transition
    boolean in_transition;
    int16_t transition_period;
    fixed_fraction old_amplitude;
    fixed_fraction amplitude;
    short_fixed target_particle_number_multiplier;
    int32_t splash_projectile_group;
    int32_t time_until_building_effects;
    world_distance world_box_width;
    int16_t *cell_particle_list; // box_width squared: the first particle of each box cell
};

extern datum_globals particle_data_globals;

void initialize_particle_system();

// True when the map has weather.
bool initialize_particle_system_for_new_map(tag particle_system_tag);
void dispose_particle_system_from_old_map();

// Lockstep: once per game tick; draws vesk_random only.
void update_particle_clock();
// Presentation: once per game advance with the ticks advanced; draws local_random only.
void update_particles(int32_t ticks_elapsed);
// Frame builders: the splashes on the visible media cells, and the weather itself (a pre-render effect).
void build_particle_system_splashes(view_data *view, mesh_region *region);
void build_particle_system_surface_list(view_data *view, mesh_region *region, render_surface_list *list);

// Lockstep.
fixed_fraction particle_system_density(const world_point2d *point);
// What projectiles see: 0 without weather or for a system that does not affect them.
fixed_fraction particle_system_intensity(const world_point2d *point);
bool particle_system_ambient_sound(const world_point2d *point, int16_t *ambient_sound_index, int16_t *volume);
void switch_snowing_states();
void set_target_particle_number_multiplier(short_fixed multiplier);
void generate_particles();

void particle_system_dependencies(definition_globals *definitions, int32_t tag_index, void *definition,
    report_definition_dependency_proc report);
bool postprocess_particle_system(definition_globals *definitions, int16_t index, int32_t tag_index, void *definition);
const particle_system_definition *get_default_particle_system_definition();
uint32_t get_particle_system_tag_header_user_data();

// For checks and checksums: the live system (null without weather), the clock, the live particle count.
const particle_system_definition *get_particle_system();
const particle_globals_data *get_particle_globals();
int32_t get_particle_count();
// Whether a particle's screen rectangle lies strictly inside the screen: one that touches an edge is not drawn.
bool particle_rectangle_is_drawn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t screen_width,
    int32_t screen_height);

// What projectiles see: 0 without weather or for a system that does not affect them.
fixed_fraction particle_system_intensity(const world_point2d *point);

} // namespace vesk
