// projectiles.h: projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"
#include "world/world.h"

namespace vesk {

struct marker_data;
struct marker_palette_entry;

void initialize_projectiles();

void initialize_projectiles_for_new_map();
void dispose_projectiles_from_old_map();
void initialize_internal_projectiles_for_new_map();
void update_projectiles();

void new_projectile_palette_entry(marker_palette_entry *entry);
int16_t new_projectile_from_marker(marker_data *marker);


enum : uint32_t {
    _projectile_remains_after_detonation_flag = 1u << 17,
    _projectile_passes_through_target_flag = 1u << 18,
};
// The definition flags of a projectile in flight.
uint32_t get_projectile_definition_flags(int16_t projectile_index);
// Forgets the unit a projectile in flight aims at.
void clear_projectile_target(int16_t projectile_index);

enum : uint16_t {
    _projectile_detonates_immediately_flag = 1,
};

struct new_projectile_data {
    int16_t type;
    uint16_t flags;
    world_location3d location;
    short_fixed damage_scale;
    int16_t owner_monster_index;
    int16_t owner_projectile_index;
    int16_t owner_object_index;
    int16_t target_monster_index;
    int16_t padding;
    world_point3d target_location;
};

struct new_projectile_group_data {
    uint32_t flags;
    int16_t type;
    int16_t owner_object_index;
    int16_t bounds_object_index;
    int16_t owner_monster_index;
    world_point3d epicenter;
    world_distance velocity;
    world_vector3d vector;
    int16_t padding;
};

int16_t new_projectile(new_projectile_data *data);
void new_projectile_group(const new_projectile_group_data *data);

} // namespace vesk
