// local_projectiles.h: presentation-only projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_local_projectiles();

void initialize_local_projectiles_for_new_map();
void dispose_local_projectiles_from_old_map();
void saved_game_update_local_projectile_groups(int32_t ticks);

// A request for a new group; the definition decides the durations and transitions.
struct new_local_projectile_group_data {
    int16_t type;
    uint16_t flags;
    world_point3d center;
    int32_t duration;
    int32_t startup_transition_time;
    int32_t ending_transition_time;
    int16_t central_object_index;
    int16_t central_object_identifier;
    int16_t bounds_object_index;
    int16_t bounds_object_identifier;
    fixed_fraction group_opacity;
    angle yaw;
    int16_t color_table_index;
    int16_t pad;
};

int16_t new_local_projectile_group(const new_local_projectile_group_data *request);
// NONE keeps a group of stationary sprites, made one by one.
void set_local_projectile_group_target_number(int16_t group_index, int16_t target_number);
int16_t new_stationary_local_projectile(int16_t group_index, const world_point3d *location);

void new_local_projectile_group_palette_entry(marker_palette_entry *entry);
int16_t new_local_projectile_group_from_marker(marker_data *marker);
void delete_local_projectile_group(int16_t group_index);

struct view_data;
struct mesh_region;

// Once per rendered frame, in this order: the history kept, the projectiles advanced by the game ticks that passed,
// their drawn positions interpolated, then their surfaces built.
void record_local_projectile_history();
void update_local_projectiles(int32_t game_ticks_elapsed);
void interpolate_local_projectile_history();
void build_local_projectiles_surface_list(view_data *view, mesh_region *region);

// ---- what the fire's mirror groups read and mark of a group
enum : uint8_t {
    _group_is_never_visible_flag = 1,
    _group_is_mirror_group_flag = 2,
    _group_is_internal_fire_group_flag = 4,
};
// The identifier of a live group, or NONE for a free or out-of-range slot.
int16_t get_local_projectile_group_identifier(int16_t group_index);
// The group's data flags (above); 0 for a group that is not live.
uint8_t get_local_projectile_group_flags(int16_t group_index);
void set_local_projectile_group_flags(int16_t group_index, uint8_t flags);
// The collection and stain sequence of a live group's type; false when it has no stain.
bool get_local_projectile_group_stain(int16_t group_index, int16_t *collection_index, int16_t *sequence_index);

} // namespace vesk
