// local_projectiles.h: presentation-only projectiles: groups of sprites around a centre or an object (smoke, flames,
// splashes, surface effects), advanced once per rendered frame with the local generator, and their drawing.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "foundation/datum_arrays.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;
struct view_data;
struct mesh_region;

inline constexpr int32_t MAXIMUM_LOCAL_PROJECTILE_GROUPS_PER_MAP = 384;
inline constexpr int32_t INITIAL_MAXIMUM_LOCAL_PROJECTILES_PER_MAP = 1024;
inline constexpr int32_t MAXIMUM_LOCAL_PROJECTILES_PER_MAP = 2048;
inline constexpr int32_t MAXIMUM_ELAPSED_TICKS_PER_UPDATE = 6;

enum : uint8_t {
    _group_is_never_visible_flag = 1,
    _group_is_mirror_group_flag = 2,
    _group_is_internal_fire_group_flag = 4,
    NUMBER_OF_LOCAL_PROJECTILE_GROUP_DATA_FLAGS = 3,
};

enum : uint8_t {
    _state_starting_up,
    _state_running,
    _state_ending,
};

struct local_projectile_group_data {
    int16_t identifier;
    uint8_t flags;
    uint8_t state;
    int16_t type;
    int16_t target_number; // NONE for a group of stationary sprites
    int16_t current_number;
    int16_t first_projectile_index;
    world_point3d center;
    world_rectangle2d bounds;
    int32_t duration;
    int16_t startup_transition_time, ending_transition_time;
    int16_t central_object_index, central_object_identifier;
    int16_t color_table_index;
    short_world_distance bounds_radius, bounds_height0, bounds_height1;
    world_point3d bounds_position;
    fixed_fraction group_opacity;
    angle yaw;
    int16_t monster_index;
    int16_t transition_ticks_elapsed;
    uint8_t visible;
    uint8_t padding;
    short_fixed horizontal_scale, vertical_scale; // -1: each sprite's own
    fixed_fraction current_opacity;
};

// The motion state of a sprite, one record per physics kind.
struct linear_physics {
    fixed_vector3d velocity;
};
struct cylindrical_physics {
    angle theta, theta_velocity;
    world_distance radius, initial_z_deviation;
    int32_t period, ticks_elapsed;
    fixed z_velocity;
};
struct spherical_spring_physics {
    angle theta, theta_velocity, phi, phi_velocity;
    world_distance initial_radius;
    int32_t period, ticks_elapsed;
};
struct point_attractor_physics {
    fixed_vector3d velocity;
};
struct converging_physics {
    angle theta, theta_velocity, phi, phi_velocity;
    world_distance initial_radius;
    int32_t time_to_converge, ticks_elapsed;
};
struct explosive_gas_physics {
    struct {
        int32_t i, j, k;
    } velocity, acceleration;
};
union physics_param_block {
    linear_physics linear;
    cylindrical_physics cylindrical;
    spherical_spring_physics spherical_spring;
    point_attractor_physics point_attractor;
    converging_physics converging;
    explosive_gas_physics explosive_gas;
    int32_t words[6];
};
static_assert(sizeof(physics_param_block) == 24);

enum : uint8_t {
    _local_projectile_horizontally_mirrored_flag = 1,
    _local_projectile_vertically_mirrored_flag = 2,
    _local_projectile_animates_backwards_flag = 4,
    _local_projectile_fully_initialized_flag = 8,
};

struct local_projectile_data {
    int16_t identifier;
    int16_t owner_index, owner_identifier;
    int16_t next_projectile_index;
    physics_param_block physics;
    world_point3d offset; // from the group's centre
    world_location3d location;
    angle yaw;
    short_fixed scale;
    uint8_t sequence_index, frame_index, phase, ticks_per_frame, view_index;
    uint8_t flags;
    int16_t permutation_index;
    int32_t ticks_elapsed;
    int32_t expiration_time;
};

extern datum_globals local_projectile_group_data_globals;
extern datum_globals local_projectile_data_globals;

// A request for a new group; the definition decides the durations and transitions. `= {}` gives a group that
// follows no object, has no bounds object and no colour table, at full opacity: callers set only what differs.
struct new_local_projectile_group_data {
    int16_t type;
    uint16_t flags;
    world_point3d center;
    int32_t duration;
    int32_t startup_transition_time;
    int32_t ending_transition_time;
    int16_t central_object_index = NONE;
    int16_t central_object_identifier = NONE;
    int16_t bounds_object_index = NONE;
    int16_t bounds_object_identifier = NONE;
    fixed_fraction group_opacity = 65535;
    angle yaw;
    int16_t color_table_index = NONE;
    int16_t pad;
};

void initialize_local_projectiles();
void initialize_local_projectiles_for_new_map();
void dispose_local_projectiles_from_old_map();

int16_t new_local_projectile_group(const new_local_projectile_group_data *request);
// The palette hook of local projectile group markers (with the group definitions) and their constructor.
void new_local_projectile_group_palette_entry(marker_palette_entry *entry);
int16_t new_local_projectile_group_from_marker(marker_data *marker);
int32_t local_projectile_group_identifiers_to_local_projectile_group_indexes(const int16_t *identifiers,
    int16_t *indexes, int32_t count);
void turn_local_projectile_group_off(int16_t group_index);
void delete_local_projectile_group(int16_t group_index);
void move_local_projectile_group(int16_t group_index, const world_point3d *position);
void set_local_projectile_group_target_number(int16_t group_index, int16_t target_number);
void set_local_projectile_group_central_object(int16_t group_index, int16_t object_index, int16_t object_identifier);
void set_local_projectile_group_center(int16_t group_index, const world_point3d *center);
void set_local_projectile_group_opacity(int16_t group_index, fixed_fraction opacity);
// A sprite that never moves, at a point; the group makes no sprites of its own from then on.
void create_stationary_projectile(int16_t group_index, const world_point3d *point);

// Once per rendered frame, before the surface lists are built: the groups advance by the frame's game ticks.
void update_local_projectiles(int32_t ticks);
// After each step of a saved game's restoration: only groups that always update their physics advance.
void saved_game_update_local_projectile_groups(int32_t ticks);

local_projectile_group_data *get_local_projectile_group(int32_t group_index);
local_projectile_data *get_local_projectile(int32_t projectile_index);

// ---- drawing

void build_local_projectiles_surface_list(view_data *view, mesh_region *region);
// A scale of -1 is the sprite's own; with a centre the sprite is drawn at centre + its offset.
void render_local_projectile(view_data *view, mesh_region *region, bool reflection, bool shadow_only,
    const local_projectile_group_data *group, int32_t projectile_index, const world_point3d *center, int16_t type,
    fixed_fraction group_opacity, short_fixed horizontal_scale, short_fixed vertical_scale);
// The sprite's own opacity by its group's transfer mode, or 0xFFFF (-1) for full opacity.
fixed_fraction compute_opacity_from_transfer_mode(int32_t projectile_index, int16_t type);

// ---- what the fire's mirror groups read and mark of a group
// The identifier of a live group, or NONE for a free or out-of-range slot.
int16_t get_local_projectile_group_identifier(int16_t group_index);
// The group's data flags (_group_is_never_visible_flag ...); 0 for a group that is not live.
uint8_t get_local_projectile_group_flags(int16_t group_index);
void set_local_projectile_group_flags(int16_t group_index, uint8_t flags);
// The collection and stain sequence of a live group's type; false when it has no stain.
bool get_local_projectile_group_stain(int16_t group_index, int16_t *collection_index, int16_t *sequence_index);

} // namespace vesk
