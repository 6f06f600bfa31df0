// projectiles.h: projectiles.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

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

} // namespace vesk
